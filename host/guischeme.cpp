/*
 * Turns scheme texts into tables of colours, strings, fonts and borders, and answers the panels'
 * look-ups from them. GuiSchemeService keeps the schemes by tag and hands out their place in the
 * list plus one as the handle; its loading calls all end in Install, which has GuiScheme::Load
 * rebuild the tables, with or without the stock text beneath. Names are compared without regard to
 * case, and an unknown one is reported and answered with a fallback. Sizes and fonts depend on the
 * surface, which is asked at each look-up, while border colours are fixed when the scheme loads.
 * Borders and images draw through that same surface.
 */
#include "host/guischeme.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/filesystem.h"
#include "host/guisurface.h"
#include "host/samename.h"
#include "host/stockscheme.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

// Up to `count` whole numbers separated by spaces; answers how many were
// read. Each is held to +-100000, far beyond any colour, inset or offset.
int ReadInts(const char* text, int32_t* out, int count) {
    // Places in out that no number was read for keep what the caller put there, so callers fill in
    // their defaults first.
    int n = 0;
    const char* p = text ? text : "";
    while (n < count) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        char* end = nullptr;
        const long long v = std::strtoll(p, &end, 10);
        // Reading ends at the first thing that is no number: "10 20x 30" gives 10 and 20 and
        // answers 2.
        if (end == p) break;
        // strtoll stops at the limits of its type for an overlong number, and the clamp then makes
        // the cast to 32 bits exact.
        out[n++] = static_cast<int32_t>(std::clamp<long long>(v, -100000, 100000));
        p = end;
    }
    return n;
}

// A name that stays below the folder it is looked up in: not absolute
// (no leading separator, no drive), no ".." part.
bool RelativeInsideFolder(const char* name) {
    // Both kinds of separator count on every platform, and a colon is refused wherever it stands.
    if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            // The terminator ends a part as a separator does, so a trailing ".." is caught too.
            // "a/../b" is refused, while "a/..b" passes because its part is three characters long.
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == '\0') break;
            part = p + 1;
        }
    }
    return true;
}

// Replaces the entry of the same name (without regard to case) or adds one.
template <typename Entry, typename Name>
Entry& Upsert(std::vector<Entry>& entries, const std::string& name, Name nameOf) {
    // A replaced entry keeps its place in the list. The reference points into the vector and holds
    // until the next addition, so callers assign the whole entry at once, its name included.
    for (Entry& e : entries)
        if (SameName(nameOf(e), name.c_str())) return e;
    entries.emplace_back();
    return entries.back();
}

}  // namespace

// ---- Misses ---------------------------------------------------------------

void SchemeMisses::Add(const char* kind, const char* name, const std::string& scheme) {
    std::string line = std::string(kind) + " \"" + name + "\" in scheme \"" + scheme + "\"";
    // Panels ask for the same names again and again; a line already held is not repeated.
    for (const std::string& held : m_lines)
        if (held == line) return;
    // Once the list is full, a miss it does not hold adds to the count every time it recurs, so
    // m_dropped counts requests and not distinct names.
    if (m_lines.size() >= kMaxKept) {
        ++m_dropped;
        return;
    }
    m_lines.push_back(std::move(line));
}

// ---- Borders --------------------------------------------------------------

void GuiBorder::GetInset(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    // Same order as the numbers in the scheme's "inset" text; Load has held them to 0..64.
    left = m_inset[0];
    top = m_inset[1];
    right = m_inset[2];
    bottom = m_inset[3];
}

// Takes just the size from the placement and draws from (0, 0), so the panel must already be
// current on the surface.
void GuiBorder::Paint(tessel::PanelHandle panel) {
    PanelPlacement place;
    if (!m_surface.PlacementOf(panel, place)) return;
    PaintRect(0, 0, place.wide, place.tall);
}

// Line i of a side is one pixel thick and lies i pixels in from that edge; x1 and y1 are just past
// the rectangle. The offsets shorten a line at its two ends: in a rectangle 50 high, a left line
// with offsets 1 and 2 covers rows 1 to 47.
void GuiBorder::PaintRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (size_t i = 0; i < m_sides[0].size(); ++i) {
        const Line& l = m_sides[0][i];
        const int32_t x = x0 + static_cast<int32_t>(i);
        m_surface.DrawSetColor(l.colour);
        m_surface.DrawFilledRect(x, y0 + l.startOffset, x + 1, y1 - l.endOffset);
    }
    for (size_t i = 0; i < m_sides[1].size(); ++i) {
        const Line& l = m_sides[1][i];
        const int32_t y = y0 + static_cast<int32_t>(i);
        m_surface.DrawSetColor(l.colour);
        m_surface.DrawFilledRect(x0 + l.startOffset, y, x1 - l.endOffset, y + 1);
    }
    for (size_t i = 0; i < m_sides[2].size(); ++i) {
        const Line& l = m_sides[2][i];
        const int32_t x = x1 - 1 - static_cast<int32_t>(i);
        m_surface.DrawSetColor(l.colour);
        m_surface.DrawFilledRect(x, y0 + l.startOffset, x + 1, y1 - l.endOffset);
    }
    // Sides are painted left, top, right, bottom, so where lines without offsets meet in a corner
    // the later side's colour shows.
    for (size_t i = 0; i < m_sides[3].size(); ++i) {
        const Line& l = m_sides[3][i];
        const int32_t y = y1 - 1 - static_cast<int32_t>(i);
        m_surface.DrawSetColor(l.colour);
        m_surface.DrawFilledRect(x0 + l.startOffset, y, x1 - l.endOffset, y + 1);
    }
}

// ---- Schemes --------------------------------------------------------------

GuiScheme::~GuiScheme() = default;

// Destroys the borders and strings that GetBorder and GetResourceString have handed out pointers
// to; callers must ask again after a scheme is reloaded.
void GuiScheme::Clear() {
    m_colours.clear();
    m_settings.clear();
    m_strings.clear();
    m_fonts.clear();
    m_borders.clear();
}

// Three numbers are enough and alpha is then 255; "300 -5 20" becomes 255, 0, 20, 255. Anything
// with fewer is taken as a name. When false is answered, out is untouched.
bool GuiScheme::ParseColour(const char* text, Color& out) const {
    int32_t v[4] = {0, 0, 0, 255};
    const int n = ReadInts(text, v, 4);
    if (n >= 3) {
        out = Color(std::clamp(v[0], 0, 255), std::clamp(v[1], 0, 255), std::clamp(v[2], 0, 255),
                    std::clamp(v[3], 0, 255));
        return true;
    }
    // Looks among the colours read so far, so an entry in "Colors" may name one that stands before
    // it but not one after it.
    for (const NamedColour& c : m_colours)
        if (SameName(c.name, text)) {
            out = c.colour;
            return true;
        }
    return false;
}

// Goes through all the texts once per section, since settings need the finished colours and
// borders need the finished settings. The old tables are dropped first, so a text that fails to
// parse leaves the scheme empty, though it keeps the new file name.
bool GuiScheme::Load(const char* fileName, const std::string& text, const std::string* base) {
    Clear();
    m_fileName = fileName ? fileName : "";
    // The base first, then the text: a later entry replaces an earlier one.
    std::vector<KeyValues*> roots;
    // The trees must be given back on both ways out, the failed parse and the end.
    const auto release = [&roots] {
        for (KeyValues* r : roots) r->Destroy();
    };
    for (const std::string* source : {base, &text}) {
        if (!source) continue;
        KeyValues* root = new KeyValues("Scheme");
        // Listed before it is parsed, so that release also reaches a tree whose text failed.
        roots.push_back(root);
        if (!root->LoadFromText(m_fileName.c_str(), source->c_str())) {
            release();
            std::fprintf(stderr, "scheme: \"%s\" is not a scheme\n", m_fileName.c_str());
            return false;
        }
    }
    const auto named = [](const NamedColour& c) -> const std::string& { return c.name; };
    for (KeyValues* root : roots) {
        KeyValues* colours = root->FindKey("Colors");
        for (KeyValues* c = colours ? colours->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
            Color colour;
            // An entry whose value is neither numbers nor a known colour is left out without a
            // report.
            if (ParseColour(c->StringAt(nullptr, ""), colour)) Upsert(m_colours, c->NameText(), named) = {c->NameText(), colour};
        }
    }
    // Settings may name a colour; they are resolved once the colours are in.
    // A colour a later text names stands over a setting of that name an
    // earlier one gave (a scene's "Colors" entry over the stock's setting).
    const auto eraseSetting = [this](const std::string& name) {
        m_settings.erase(std::remove_if(m_settings.begin(), m_settings.end(),
                                        [&name](const NamedColour& e) { return SameName(e.name, name.c_str()); }),
                         m_settings.end());
    };
    // GetColor asks the settings before the colours. If the stock sets X to red and a scene's
    // "Colors" makes X blue, the old setting has to go or X would stay red.
    for (KeyValues* root : roots) {
        // The settings held so far are all earlier texts'.
        KeyValues* colours = root->FindKey("Colors");
        for (KeyValues* c = colours ? colours->GetFirstChild() : nullptr; c; c = c->GetNextSibling())
            eraseSetting(c->NameText());
        KeyValues* settings = root->FindKey("BaseSettings");
        for (KeyValues* s = settings ? settings->GetFirstChild() : nullptr; s; s = s->GetNextSibling()) {
            const std::string name = s->NameText();
            const std::string value = s->StringAt(nullptr, "");
            Color colour;
            // A setting that names a colour keeps the resolved value, not the name.
            if (ParseColour(value.c_str(), colour)) {
                Upsert(m_settings, name, named) = {name, colour};
            } else {
                // A text that is no colour stops a base's colour of that name
                // from answering for it.
                eraseSetting(name);
            }
            // Every setting is also kept as written, colours included, so GetResourceString
            // answers with the original text where GetColor answers with the colour.
            Upsert(m_strings, name, [](const auto& e) -> const std::string& { return e.first; }) = {name, value};
        }
    }
    for (KeyValues* root : roots) {
        KeyValues* fonts = root->FindKey("Fonts");
        for (KeyValues* f = fonts ? fonts->GetFirstChild() : nullptr; f; f = f->GetNextSibling()) {
            // The first size block stands for the font.
            KeyValues* first = f->GetFirstChild();
            // A font without a size block adds nothing, and an earlier text's font of that name
            // stays.
            if (!first) continue;
            FontEntry entry;
            entry.name = f->NameText();
            entry.base = first->StringAt("name", "Default");
            // A block without "tall" counts as 16; the clamp keeps any other size within what
            // GuiFonts allows.
            entry.tall = std::clamp(first->IntAt("tall", 16), GuiFonts::kMinTall, GuiFonts::kMaxTall);
            Upsert(m_fonts, entry.name, [](const FontEntry& e) -> const std::string& { return e.name; }) = entry;
        }
    }
    // Borders last, so that their colours are the settings as they end.
    std::vector<KeyValues*> borderBlocks;
    // The blocks are gathered before any border is built, so one that a later text replaces
    // reports no missing colours. A replacement is whole: sides the later block leaves out are not
    // taken from the earlier one.
    for (KeyValues* root : roots) {
        KeyValues* borders = root->FindKey("Borders");
        for (KeyValues* b = borders ? borders->GetFirstChild() : nullptr; b; b = b->GetNextSibling()) {
            bool replaced = false;
            for (KeyValues*& held : borderBlocks)
                if (SameName(held->NameText(), b->NameText())) held = b, replaced = true;
            if (!replaced) borderBlocks.push_back(b);
        }
    }
    static const char* const kSides[4] = {"Left", "Top", "Right", "Bottom"};
    for (KeyValues* b : borderBlocks) {
        auto border = std::make_unique<GuiBorder>(m_surface, b->NameText());
        int32_t inset[4] = {};
        // Missing numbers stay 0: "2 2" insets the left and top by 2 and the right and bottom not
        // at all.
        ReadInts(b->StringAt("inset", ""), inset, 4);
        for (int i = 0; i < 4; ++i) border->m_inset[i] = std::clamp(inset[i], 0, 64);
        border->m_backgroundType = std::clamp(b->IntAt("backgroundtype", 0), 0, 2);
        for (int side = 0; side < 4; ++side) {
            KeyValues* lines = b->FindKey(kSides[side]);
            // A side that is missing gets no lines, and entries past kMaxLines are ignored.
            for (KeyValues* l = lines ? lines->GetFirstChild() : nullptr;
                 l && border->m_sides[side].size() < GuiBorder::kMaxLines; l = l->GetNextSibling()) {
                GuiBorder::Line line;
                const char* colourName = l->StringAt("color", "");
                bool found = false;
                // Settings come first, as in GetColor, then written numbers or a name from
                // "Colors". The colour is copied into the line, so painting looks nothing up.
                for (const NamedColour& s : m_settings)
                    if (SameName(s.name, colourName)) line.colour = s.colour, found = true;
                if (!found && !ParseColour(colourName, line.colour)) {
                    Miss("border colour", colourName);
                    // White keeps a line with an unknown colour visible.
                    line.colour = Color(255, 255, 255, 255);
                }
                int32_t offset[2] = {};
                ReadInts(l->StringAt("offset", ""), offset, 2);
                line.startOffset = std::clamp(offset[0], 0, 4096);
                line.endOffset = std::clamp(offset[1], 0, 4096);
                border->m_sides[side].push_back(line);
            }
        }
        m_borders.push_back(std::move(border));
    }
    // borderBlocks points into these trees, so they can go only after the last border is built.
    release();
    return true;
}

// A null name gives the fallback without being reported as a miss.
Color GuiScheme::GetColor(const char* name, Color fallback) {
    if (!name) return fallback;
    for (const NamedColour& s : m_settings)
        if (SameName(s.name, name)) return s.colour;
    for (const NamedColour& c : m_colours)
        if (SameName(c.name, name)) return c.colour;
    // A colour written out ("r g b a"), as a panel's default may be.
    Color written;
    int32_t parts[4] = {};
    // With the names used up, this asks for at least three numbers: "255 0 0" gives opaque red,
    // while "255 0" is a miss.
    if (ReadInts(name, parts, 4) >= 3 && ParseColour(name, written)) return written;
    Miss("colour", name);
    return fallback;
}

// The text belongs to the scheme and lasts until its next load. An unknown name gives an empty
// string, not null.
const char* GuiScheme::GetResourceString(const char* name) {
    if (!name) return "";
    for (const auto& entry : m_strings)
        if (SameName(entry.first, name)) return entry.second.c_str();
    Miss("resource string", name);
    return "";
}

tessel::IBorder* GuiScheme::GetBorder(const char* name) {
    for (auto& b : m_borders)
        if (SameName(b->Name(), name)) return b.get();
    Miss("border", name);
    return nullptr;
}

// Only the heights count, so a wide screen does not stretch anything. On a screen 768 high with a
// base of 480, 10 becomes 16 and 7 becomes 11, the fraction being cut off.
int32_t GuiScheme::Scale(int32_t value) const {
    if (m_identity) return value;
    int32_t wide = 0, tall = 0, baseWide = 0, baseTall = 0;
    m_surface.GetScreenSize(wide, tall);
    m_surface.GetProportionalBase(baseWide, baseTall);
    if (baseTall <= 0) return value;
    // Multiplied in 64 bits, as a large value times the height may not fit in 32.
    const int64_t v = static_cast<int64_t>(value) * tall / baseTall;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The reverse of Scale, though cutting off twice can lose one: with heights 768 and 480, 7 scales
// to 11 and comes back as 6.
int32_t GuiScheme::Normalise(int32_t value) const {
    if (m_identity) return value;
    int32_t wide = 0, tall = 0, baseWide = 0, baseTall = 0;
    m_surface.GetScreenSize(wide, tall);
    m_surface.GetProportionalBase(baseWide, baseTall);
    if (tall <= 0) return value;
    const int64_t v = static_cast<int64_t>(value) * baseTall / tall;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

HFont GuiScheme::GetFont(const char* name, bool proportional) {
    if (!name) return 0;
    for (const FontEntry& f : m_fonts) {
        if (!SameName(f.name, name)) continue;
        // Taken from the present screen size on every call, so after a change of size a
        // proportional font must be asked for again.
        const int32_t tall = proportional ? Scale(f.tall) : f.tall;
        // A ready font named at its own size is that font, so the handle a
        // panel keeps is the one the surface hands out by name.
        if (SameName(f.name, f.base.c_str())) {
            const HFont ready = m_surface.Fonts().Find(f.base.c_str());
            if (ready && m_surface.Fonts().NominalTall(ready) == tall) return ready;
        }
        // Each size of a scheme font is a surface font of its own name.
        const std::string sized = m_tag + "/" + f.name + "/" + std::to_string(tall);
        return m_surface.Fonts().Add(sized.c_str(), f.base.c_str(), tall);
    }
    // The surface's ready font of that name stands in, but a shipped scheme
    // names each font it is asked for.
    Miss("font", name);
    // The miss is reported even when the surface has the font, and the proportional flag plays no
    // part here.
    return m_surface.Fonts().Find(name);
}

const char* GuiScheme::GetFontName(HFont font) { return m_surface.Fonts().Name(font); }

// ---- The service ------------------------------------------------------------

GuiSchemeService::GuiSchemeService(GuiSurface& surface) : m_surface(surface) {
    // Comes first and so holds handle 1, the scheme that the proportional calls fall back on. Its
    // empty file name keeps ReloadSchemes off it.
    Install("Default", "", StockSchemeText(), false);
}

GuiSchemeService::~GuiSchemeService() = default;

GuiScheme* GuiSchemeService::Get(tessel::SchemeHandle scheme) {
    // Handles run from 1 to the number of schemes, and 0 stands for none.
    if (scheme == 0 || scheme > m_schemes.size()) return nullptr;
    return m_schemes[scheme - 1].get();
}

// A tag already known is loaded again in place, so handles and GuiScheme pointers held by panels
// stay good. The limit on schemes applies to new tags alone. A null or empty tag gives 0.
tessel::SchemeHandle GuiSchemeService::Install(const char* tag, const char* fileName, const std::string& text,
                                               bool overStock) {
    if (!tag || !*tag) return 0;
    tessel::SchemeHandle handle = GetScheme(tag);
    if (!handle) {
        if (m_schemes.size() >= kMaxSchemes) return 0;
        m_schemes.push_back(std::make_unique<GuiScheme>(m_surface, tag, &m_misses));
        // Read after the push, so the size is the new scheme's index plus one.
        handle = static_cast<tessel::SchemeHandle>(m_schemes.size());
    }
    // With overStock the stock text is read first and the given text replaces its entries by name,
    // so a scheme need hold just what differs.
    Get(handle)->Load(fileName, text, overStock ? &StockSchemeText() : nullptr);
    return handle;
}

tessel::SchemeHandle GuiSchemeService::LoadSchemeFromText(const char* tag, const std::string& text) {
    return Install(tag, "", text, false);
}

tessel::SchemeHandle GuiSchemeService::LoadSchemeOverStock(const char* tag, const std::string& text) {
    return Install(tag, "", text, true);
}

tessel::SchemeHandle GuiSchemeService::AddIdentityScheme(const char* tag, const std::string& text) {
    const tessel::SchemeHandle handle = Install(tag, "", text, false);
    // Setting this after the load is enough, since Load does not read it; Scale and Normalise do.
    // It also outlasts later loads under the tag, as Clear leaves it alone.
    if (GuiScheme* s = Get(handle)) s->m_identity = true;
    return handle;
}

// Each failure returns before Install, so a scheme already loaded under the tag keeps its tables
// when the file is missing, too large or cut short.
tessel::SchemeHandle GuiSchemeService::LoadSchemeFromFile(const char* tag, const char* fileName) {
    if (!m_files || !fileName) return 0;
    FsHandle file = m_files->Open(fileName, "rb", nullptr);
    if (!file) {
        std::fprintf(stderr, "scheme: no file \"%s\"\n", fileName);
        return 0;
    }
    const uint32_t size = m_files->Size(file);
    // Checked before the text is allocated at the size the file reports.
    if (size > kMaxFileBytes) {
        m_files->Close(file);
        std::fprintf(stderr, "scheme: \"%s\" too large\n", fileName);
        return 0;
    }
    std::string text(size, '\0');
    // An empty file is not read at all and goes on as an empty text over the stock.
    const int32_t read = size ? m_files->Read(text.data(), static_cast<int32_t>(size), file) : 0;
    m_files->Close(file);
    // A short read is refused, as half a text could parse into a scheme with sections missing.
    if (read != static_cast<int32_t>(size)) return 0;
    return Install(tag, fileName, text, true);
}

tessel::SchemeHandle GuiSchemeService::GetScheme(const char* name) {
    for (size_t i = 0; i < m_schemes.size(); ++i)
        if (SameName(m_schemes[i]->Tag(), name)) return static_cast<tessel::SchemeHandle>(i + 1);
    return 0;
}

tessel::IScheme* GuiSchemeService::GetIScheme(tessel::SchemeHandle scheme) { return Get(scheme); }

int32_t GuiSchemeService::GetProportionalScaledValueEx(tessel::SchemeHandle scheme, int32_t value) {
    // An unknown handle, 0 included, is scaled by the first scheme, which the constructor puts
    // there.
    GuiScheme* s = Get(scheme);
    return (s ? s : m_schemes[0].get())->Scale(value);
}

int32_t GuiSchemeService::GetProportionalNormalizedValueEx(tessel::SchemeHandle scheme, int32_t value) {
    GuiScheme* s = Get(scheme);
    return (s ? s : m_schemes[0].get())->Normalise(value);
}

// Takes the id the surface already has for the file, and makes a new one if there is none. If that
// fails too, the id stays negative, the size is 0 by 0 and Paint draws nothing.
GuiSchemeImage::GuiSchemeImage(GuiSurface& surface, const char* fileName)
    : m_surface(surface), m_fileName(fileName) {
    m_texture = m_surface.DrawGetTextureId(fileName);
    if (m_texture < 0) {
        m_texture = m_surface.CreateNewTextureID(false);
        if (m_texture >= 0) m_surface.DrawSetTextureFile(m_texture, fileName, 0, false);
    }
    GetNaturalSize(m_wide, m_tall);
}

void GuiSchemeImage::GetNaturalSize(int32_t& wide, int32_t& tall) {
    // Zeroed first, so the caller's values are set even when there is no texture.
    wide = tall = 0;
    if (m_texture >= 0) m_surface.DrawGetTextureSize(m_texture, wide, tall);
}

void GuiSchemeImage::Paint() {
    if (m_texture < 0) return;
    m_surface.DrawSetColor(m_colour);
    m_surface.DrawSetTexture(m_texture);
    m_surface.DrawTexturedRect(m_x, m_y, m_x + m_wide, m_y + m_tall);
}

// One image per file name, kept for the run: callers hold the pointer as
// long as they like, as they would a scheme's.
tessel::IImage* GuiSchemeService::GetImage(const char* name, bool) {
    // Notes every request before any check, so repeated, refused and empty names are in the list
    // too.
    m_images.push_back(name ? name : "");
    if (!name || !*name || !RelativeInsideFolder(name)) return nullptr;
    for (auto& image : m_imageTable)
        if (image->FileName() == name) return image.get();
    // Images are not dropped to make room, since callers may still hold them. Those already in the
    // table were answered above and are not affected by the limit.
    if (m_imageTable.size() >= kMaxImages) {
        std::fprintf(stderr, "scheme: image table full, \"%s\" refused\n", name);
        return nullptr;
    }
    m_imageTable.push_back(std::make_unique<GuiSchemeImage>(m_surface, name));
    // The table may move its unique_ptrs as it grows; the image itself stays where it is.
    return m_imageTable.back().get();
}

void GuiSchemeService::ReloadSchemes() {
    ++m_reloads;
    // Walking the list while loading works because every tag here is already known, so Install
    // adds no scheme and the list does not move.
    for (auto& s : m_schemes) {
        // Schemes given as text have no file to read again and keep their tables.
        if (s->FileName().empty()) continue;
        // Copies, so that the names passed on do not point into the scheme being rebuilt.
        const std::string tag = s->Tag(), file = s->FileName();
        LoadSchemeFromFile(tag.c_str(), file.c_str());
    }
}

}  // namespace host
