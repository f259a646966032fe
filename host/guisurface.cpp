/*
 * Carries out the toolkit's drawing calls by shifting them from panel pixels to screen pixels,
 * logging them as ops and, when rasterising is on, painting them into an image. The panel pushed
 * last supplies the offset and clip, and the colour, font, pen, texture and alpha set beforehand
 * apply to the draws that follow. BeginFrame comes first in a frame because it empties the log,
 * its text and the panel stack. Panels are reached through a small tree interface, here
 * implemented over the panel service. Textures come from generated pictures or TGA files, while
 * popups, window states, cursor shapes and web views are kept as plain records that Forget partly
 * clears.
 */
#include "host/guisurface.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/filesystem.h"
#include "engine/materialsystem.h"
#include "host/fakeinputdevices.h"
#include "host/fakemesh.h"
#include "host/guilocalize.h"
#include "host/samename.h"
#include "host/screencalls.h"
#include "host/tgareader.h"

namespace host {

namespace {

// Texture files larger than this are refused before reading: a 4096-square
// 32-bit picture with its header fits.
constexpr uint32_t kMaxTextureFileBytes = 4096u * 4096u * 4u + 1024u;

// Ops and text a frame keeps before the log counts instead; room enough for
// the benchmark's scene without growing after the first frame.
constexpr size_t kLogReserve = 4096;

}  // namespace

// ---- The panel service as the tree ---------------------------------------------

class GuiSurface::ServiceTree final : public SurfacePanels {
public:
    // The service is borrowed and must outlive the tree. The module name is copied, with null read
    // as an empty name.
    ServiceTree(tessel::IPanelService& panels, const char* moduleName)
        : m_panels(panels), m_module(moduleName ? moduleName : "") {}

    // Only handle 0 counts as unknown here; for any other handle the answers of the service are
    // taken as they come.
    bool Placement(tessel::PanelHandle panel, PanelPlacement& out) override {
        if (panel == 0) return false;
        m_panels.GetAbsPos(panel, out.x, out.y);
        m_panels.GetSize(panel, out.wide, out.tall);
        m_panels.GetInset(panel, out.insetLeft, out.insetTop, out.insetRight, out.insetBottom);
        m_panels.GetClipRect(panel, out.clip.x0, out.clip.y0, out.clip.x1, out.clip.y1);
        return true;
    }
    void PaintTree(tessel::PanelHandle panel) override { m_panels.PaintTraverse(panel, true, true); }
    // The force flag is dropped: the walk visits the whole tree either way, and each client is
    // asked to apply what it has pending.
    void SolveTree(tessel::PanelHandle panel, bool) override { Solve(panel, 0); }

private:
    // Deeper trees than this are not walked: a cycle a broken tree might
    // hold cannot recurse forever.
    static constexpr int kMaxDepth = 256;

    // Walks parent first. A panel that yields no client for this module is passed over, but its
    // children are still visited.
    void Solve(tessel::PanelHandle panel, int depth) {
        if (panel == 0 || depth > kMaxDepth) return;
        if (tessel::IClientPanel* client = m_panels.GetClientPanel(panel, m_module.c_str()))
            client->ApplyPendingScheme();
        // The count is read after the panel has applied its scheme, so children it adds while
        // doing so are visited in this same walk.
        const int32_t children = m_panels.GetChildCount(panel);
        for (int32_t i = 0; i < children; ++i) Solve(m_panels.GetChild(panel, i), depth + 1);
    }

    tessel::IPanelService& m_panels;
    std::string m_module;
};

// A null service detaches the tree. m_panels is the pointer the drawing code tests, and it must
// follow m_serviceTree, which owns the object; otherwise it would point at a destroyed tree after
// a second attach.
void GuiSurface::AttachPanelService(tessel::IPanelService* panels, const char* moduleName) {
    m_serviceTree = panels ? std::make_unique<ServiceTree>(*panels, moduleName) : nullptr;
    m_panels = m_serviceTree.get();
}

// Formats the text, hands it to the drawer at once and then keeps it for the record. Text beyond
// 1023 bytes is cut by the buffer, and an empty or failed format is still drawn and kept as an
// empty string.
void FakeMatSystemSurface::DrawColoredText(uint32_t font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b,
                                           int32_t a, const char* format, ...) {
    if (!format) return;
    ColoredText text{font, x, y, r, g, b, a, {}};
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written > 0) text.text = buffer;
    // The drawer runs before the text is stored because push_back moves it away. Drawing does not
    // depend on the cap: once kMaxKeptTexts are kept, later texts are drawn but only counted.
    if (m_drawer) m_drawer(text);
    if (m_texts.size() < kMaxKeptTexts)
        m_texts.push_back(std::move(text));
    else
        ++m_dropped;
}

GuiSurface::GuiSurface() {
    m_image.Resize(m_wide, m_tall);
    // The drawer holds this surface's address, so the surface has to stay where it was built for
    // as long as m_drawing may call it.
    m_drawing.SetDrawer([this](const FakeMatSystemSurface::ColoredText& text) { DrawScreenText(text); });
    m_log.reserve(kLogReserve);
    m_logText.reserve(kLogReserve * 8);
}

GuiSurface::~GuiSurface() = default;

// A refused size leaves the old one in force. With rasterising off only the numbers change;
// SetRasterise sizes the image when it is turned on.
bool GuiSurface::SetScreenSize(int32_t wide, int32_t tall) {
    if (wide <= 0 || tall <= 0 || wide > kMaxScreenSide || tall > kMaxScreenSide) {
        std::fprintf(stderr, "surface: screen %d x %d refused\n", wide, tall);
        return false;
    }
    m_wide = wide;
    m_tall = tall;
    if (m_rasterise) m_image.Resize(wide, tall);
    return true;
}

void GuiSurface::SetRasterise(bool on) {
    m_rasterise = on;
    if (on) m_image.Resize(m_wide, m_tall);
}

void GuiSurface::SetProportionalBase(int32_t wide, int32_t tall) {
    if (wide <= 0 || tall <= 0 || wide > kMaxScreenSide || tall > kMaxScreenSide) return;
    m_baseWide = wide;
    m_baseTall = tall;
}

void GuiSurface::BeginFrame() {
    // The log and its text are cleared together, since text ops point into m_logText by position.
    // Ops copied from an earlier frame can no longer be resolved.
    m_log.clear();
    m_textFlushes.clear();
    m_logText.clear();
    // Pushes left unbalanced by the last frame are dropped here, so they cannot offset or clip
    // this one.
    m_depth = 0;
    if (m_rasterise) m_image.Clear(m_background);
}

void GuiSurface::SetFeature(int32_t feature, bool supported) {
    if (feature == tessel::SURFACE_FEATURE_ESCAPE_KEY ||
        feature == tessel::SURFACE_FEATURE_MINIMIZE_MAXIMIZE ||
        feature == tessel::SURFACE_FEATURE_WEB_VIEW_DRAWS_ITSELF)
        m_features[feature] = supported;
}

bool GuiSurface::SupportsFeature(int32_t feature) {
    return feature >= 0 && feature < static_cast<int32_t>(sizeof(m_features)) && m_features[feature];
}

// ---- Contexts -------------------------------------------------------------

GuiSurface::Context GuiSurface::Current() const {
    // With no panel current, coordinates are screen pixels and the clip is the whole screen.
    // DrawScreenText relies on this by setting the depth to 0 for a moment.
    if (m_depth == 0) return {0, 0, 0, {0, 0, m_wide, m_tall}};
    // Pushes beyond the stack's room have no entry to read, so they draw under an empty clip
    // instead of borrowing the last stored panel's place.
    if (m_depth > kMaxContextDepth) return {0, 0, 0, {}};
    return m_stack[m_depth - 1];
}

void GuiSurface::PushMakeCurrent(tessel::PanelHandle panel, bool useInsets) {
    // The depth grows even when the stack is full, so that each pop still matches its push. Once
    // the extra pushes are popped, the stored contexts are current again.
    ++m_depth;
    if (m_depth > kMaxContextDepth) {
        if (m_depth == kMaxContextDepth + 1) std::fprintf(stderr, "surface: make-current stack full\n");
        return;
    }
    Context& c = m_stack[m_depth - 1];
    // The entry is reset before the look-up because the slot may hold an earlier panel's offset
    // and clip. An empty clip stays if the look-up fails.
    c = {panel, 0, 0, {}};
    PanelPlacement place;
    // An unknown panel draws nowhere, but its pop still balances.
    if (!m_panels || !m_panels->Placement(panel, place)) return;
    // The insets move only the origin. The clip comes from the placement in screen pixels, cut to
    // the screen, and is the same with or without them.
    c.offsetX = place.x + (useInsets ? place.insetLeft : 0);
    c.offsetY = place.y + (useInsets ? place.insetTop : 0);
    c.clip = place.clip.Intersect({0, 0, m_wide, m_tall});
}

void GuiSurface::PopMakeCurrent(tessel::PanelHandle panel) {
    // A surplus pop is reported and ignored, which keeps the depth from going below zero. The
    // panel named is not compared with the one on top of the stack.
    if (m_depth == 0) {
        std::fprintf(stderr, "surface: pop of panel %u with nothing current\n", static_cast<unsigned>(panel));
        return;
    }
    --m_depth;
}

// Only the alpha is scaled; the colour channels pass unchanged. An alpha of 255 at a multiplier of
// 0.5 gives 127.5, which rounds to 128.
Rgba GuiSurface::Effective(Color colour) const {
    const float a = std::round(static_cast<float>(colour.a()) * m_alpha);
    return {static_cast<uint8_t>(colour.r()), static_cast<uint8_t>(colour.g()),
            static_cast<uint8_t>(colour.b()), static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f))};
}

void GuiSurface::SetAlphaMultiplier(float alpha) {
    // Not-a-number scales to nothing rather than reaching the pixels.
    m_alpha = alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

// Logs the shape in screen pixels but before clipping, with the clip beside it, so a reader of the
// log can tell a hidden draw from one never made. The current texture and font are stamped on
// every op, whether or not its kind uses them.
void GuiSurface::Record(SurfaceOp::Kind kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        const Context& c, Rgba colour) {
    SurfaceOp op;
    op.kind = kind;
    op.x0 = x0;
    op.y0 = y0;
    op.x1 = x1;
    op.y1 = y1;
    op.clip = c.clip;
    op.colour = colour;
    op.panel = c.panel;
    op.texture = m_texture;
    op.font = m_font;
    m_log.push_back(op);
}

namespace {

// Context pixels to screen pixels, held inside 32 bits.
int32_t Shift(int32_t v, int32_t offset) {
    // The sum is taken in 64 bits because overflow of a signed 32-bit sum is undefined. INT32_MAX
    // shifted by 10 stays INT32_MAX.
    const int64_t s = static_cast<int64_t>(v) + offset;
    return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Drawing --------------------------------------------------------------

void GuiSurface::DrawFilledRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const Context c = Current();
    const PixelRect r{Shift(x0, c.offsetX), Shift(y0, c.offsetY), Shift(x1, c.offsetX), Shift(y1, c.offsetY)};
    const Rgba colour = Effective(m_colour);
    // The op is logged whether or not pixels are painted, so the log reads the same with
    // rasterising off.
    Record(SurfaceOp::Kind::Fill, r.x0, r.y0, r.x1, r.y1, c, colour);
    if (m_rasterise) m_image.FillRect(r, c.clip, colour);
}

void GuiSurface::DrawOutlinedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const Context c = Current();
    const PixelRect r{Shift(x0, c.offsetX), Shift(y0, c.offsetY), Shift(x1, c.offsetX), Shift(y1, c.offsetY)};
    const Rgba colour = Effective(m_colour);
    Record(SurfaceOp::Kind::Outline, r.x0, r.y0, r.x1, r.y1, c, colour);
    if (m_rasterise) m_image.OutlineRect(r, c.clip, colour);
}

void GuiSurface::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const Context c = Current();
    const int32_t sx0 = Shift(x0, c.offsetX), sy0 = Shift(y0, c.offsetY);
    const int32_t sx1 = Shift(x1, c.offsetX), sy1 = Shift(y1, c.offsetY);
    const Rgba colour = Effective(m_colour);
    Record(SurfaceOp::Kind::Line, sx0, sy0, sx1, sy1, c, colour);
    if (m_rasterise) m_image.Line(sx0, sy0, sx1, sy1, c.clip, colour);
}

void GuiSurface::DrawPolyLine(const int32_t* x, const int32_t* y, int32_t count) {
    if (!x || !y || count < 2) return;
    // Each point but the first ends one segment, so four points log three separate line ops. Fewer
    // than two points draw nothing.
    for (int32_t i = 1; i < count; ++i) DrawLine(x[i - 1], y[i - 1], x[i], y[i]);
}

// Draws at the pen and moves it on. A glyph without pixels still advances by its a + b + c widths.
// With a context offset of 100, a pen at 10 and two characters 8 and 7 wide, drawing runs from 110
// to 125 and the pen ends at 25.
void GuiSurface::PrintGlyphs(const char16_t* text, int32_t length) {
    const Context c = Current();
    const Rgba colour = Effective(m_textColour);
    const int32_t startX = Shift(m_penX, c.offsetX), startY = Shift(m_penY, c.offsetY);
    int32_t x = startX;
    for (int32_t i = 0; i < length; ++i) {
        int32_t a = 0, b = 0, w = 0;
        m_fonts.CharABC(m_font, text[i], a, b, w);
        if (m_rasterise) {
            const GuiFonts::Glyph glyph = m_fonts.GlyphOf(m_font, text[i]);
            if (glyph.mask.pixels)
                m_image.Mask(x + glyph.left, startY + glyph.top, glyph.mask, c.clip, colour);
        }
        x = Shift(x, a + b + w);
    }
    // One op covers the whole run: from the start to the advanced pen, and one font height down.
    // It is logged after the loop because its right edge is known only then.
    Record(SurfaceOp::Kind::Text, startX, startY, x, Shift(startY, m_fonts.Tall(m_font)), c, colour);
    // Record stamped the current texture, which text does not use. The start must be taken before
    // the text is appended, so that it marks this run's first character.
    m_log.back().texture = -1;
    m_log.back().textStart = static_cast<uint32_t>(m_logText.size());
    m_log.back().textLength = static_cast<uint32_t>(length);
    m_logText.append(text, static_cast<size_t>(length));
    // Only the distance covered is added, not x itself: x is in screen pixels, while the pen stays
    // in the panel's pixels.
    m_penX = Shift(m_penX, x - startX);
}

void GuiSurface::DrawPrintText(const char16_t* text, int32_t length, int32_t) {
    if (!text || length <= 0) return;
    PrintGlyphs(text, length);
}

void GuiSurface::DrawUnicodeChar(char16_t character) { PrintGlyphs(&character, 1); }

void GuiSurface::DrawScreenText(const FakeMatSystemSurface::ColoredText& text) {
    char16_t wide[1024];
    // The size is passed in bytes, not characters. Text that converts to nothing returns here,
    // before any state is changed.
    const int32_t length = GuiLocalize::Utf8ToWide(text.text.c_str(), wide, static_cast<int32_t>(sizeof(wide)));
    if (length <= 0) return;
    // Screen pixels: drawn as if no panel were current, then the panel's
    // own text state comes back.
    const int32_t depth = m_depth;
    const HFont font = m_font;
    const Color colour = m_textColour;
    const int32_t penX = m_penX, penY = m_penY;
    auto byte = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Only the depth is changed, so the stored contexts stay intact and become current again when
    // it is put back. The alpha multiplier is not set aside and still scales this text.
    m_depth = 0;
    m_font = text.font;
    m_textColour = Color(byte(text.r), byte(text.g), byte(text.b), byte(text.a));
    m_penX = text.x;
    m_penY = text.y;
    PrintGlyphs(wide, length);
    m_depth = depth;
    m_font = font;
    m_textColour = colour;
    m_penX = penX;
    m_penY = penY;
}

// The start is checked before the subtraction, as these are unsigned numbers and a start past the
// end would wrap to a huge remainder. An op that is not text, or whose range does not fit, gives
// an empty string.
std::u16string GuiSurface::LogText(const SurfaceOp& op) const {
    if (op.kind != SurfaceOp::Kind::Text || op.textStart > m_logText.size() ||
        op.textLength > m_logText.size() - op.textStart)
        return {};
    return m_logText.substr(op.textStart, op.textLength);
}

int32_t GuiSurface::GetCharacterWidth(HFont font, char16_t character) {
    int32_t a = 0, b = 0, c = 0;
    m_fonts.CharABC(font, character, a, b, c);
    return a + b + c;
}

// ---- Textures -------------------------------------------------------------

int32_t GuiSurface::CreateNewTextureID(bool) {
    if (static_cast<int32_t>(m_textures.size()) >= kMaxTextures) {
        std::fprintf(stderr, "surface: texture table full\n");
        return -1;
    }
    m_textures.emplace_back();
    // The size after the append is the new entry's id.
    return static_cast<int32_t>(m_textures.size());
}

GuiSurface::Texture* GuiSurface::FindTexture(int32_t id) {
    if (id <= 0 || id > static_cast<int32_t>(m_textures.size())) return nullptr;
    return &m_textures[static_cast<size_t>(id - 1)];
}

int32_t GuiSurface::DrawGetTextureId(const char* fileName) {
    if (!fileName) return -1;
    // Names are compared exactly, case included, and the lowest id wins when two entries hold the
    // same file. Entries not yet given a file are skipped.
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (!m_textures[i].fileName.empty() && m_textures[i].fileName == fileName)
            return static_cast<int32_t>(i + 1);
    return -1;
}

bool GuiSurface::DrawGetTextureFile(int32_t id, char* fileName, int32_t bytes) {
    const Texture* t = FindTexture(id);
    if (!t || t->fileName.empty() || !fileName || bytes <= 0) return false;
    // One byte is kept for the terminator and a longer name is cut: a buffer of 8 takes at most 7
    // characters.
    const size_t n = std::min(t->fileName.size(), static_cast<size_t>(bytes) - 1);
    std::memcpy(fileName, t->fileName.data(), n);
    fileName[n] = '\0';
    return true;
}

// The pixels must be exactly four bytes for each of wide x tall; a 2 x 2 picture needs 16. A name
// registered again, in any case, replaces the earlier picture, but entries already loaded keep
// their own copy until they are reloaded.
bool GuiSurface::AddGeneratedTexture(const std::string& fileName, int32_t wide, int32_t tall,
                                     const std::vector<uint8_t>& rgba) {
    if (fileName.empty() || wide <= 0 || tall <= 0 || wide > kMaxScreenSide || tall > kMaxScreenSide ||
        rgba.size() != static_cast<size_t>(wide) * static_cast<size_t>(tall) * 4)
        return false;
    Texture& t = m_generated[LowerCaseName(fileName)];
    t.fileName = fileName;
    t.wide = wide;
    t.tall = tall;
    t.rgba = rgba;
    return true;
}

bool GuiSurface::LoadTexture(Texture& texture, const std::string& fileName) {
    // Generated pictures win over files of the same name and are found whatever the case.
    auto generated = m_generated.find(LowerCaseName(fileName));
    if (generated != m_generated.end()) {
        texture = generated->second;
        // The name as asked for replaces the registered spelling, so that the exact comparisons in
        // DrawGetTextureId and DrawSetTextureFile match later.
        texture.fileName = fileName;
        return true;
    }
    // The entry is emptied before the file is tried, so a failed load leaves the name without
    // pixels. Draws with it are then logged but not painted.
    texture = {};
    texture.fileName = fileName;
    // Names come without the extension as the toolkit writes them.
    std::string path = fileName;
    // A name such as "menu/logo" is opened as "menu/logo.tga", while one already ending in ".tga"
    // is left alone. The entry keeps the name without the addition.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".tga") != 0) path += ".tga";
    FsHandle file = m_files ? m_files->Open(path.c_str(), "rb", nullptr) : nullptr;
    if (!file) {
        // The set remembers each path, so a texture asked for every frame is reported once.
        if (m_missingReported.insert(path).second)
            std::fprintf(stderr, "surface: no texture file \"%s\"\n", path.c_str());
        return false;
    }
    const uint32_t size = m_files->Size(file);
    // The limit is tested before the buffer is allocated. It also keeps the size well inside
    // int32_t for the casts below.
    if (size > kMaxTextureFileBytes) {
        m_files->Close(file);
        std::fprintf(stderr, "surface: texture file \"%s\" too large\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes(size);
    const int32_t read = size ? m_files->Read(bytes.data(), static_cast<int32_t>(size), file) : 0;
    m_files->Close(file);
    TgaImage image;
    std::string error;
    // A short read stops before the decoder runs, which leaves the error text empty; that is how
    // the message tells the two cases apart.
    if (read != static_cast<int32_t>(size) || !ReadTga(bytes.data(), bytes.size(), image, error)) {
        std::fprintf(stderr, "surface: texture \"%s\" refused: %s\n", path.c_str(),
                     error.empty() ? "short read" : error.c_str());
        return false;
    }
    texture.wide = image.wide;
    texture.tall = image.tall;
    texture.rgba = std::move(image.rgba);
    return true;
}

void GuiSurface::DrawSetTextureFile(int32_t id, const char* fileName, int32_t, bool forceReload) {
    Texture* t = FindTexture(id);
    if (!t || !fileName) return;
    // A repeated call costs nothing once the pixels are loaded. An entry whose load failed has
    // none, so the next call tries again.
    if (!forceReload && t->fileName == fileName && !t->rgba.empty()) return;
    LoadTexture(*t, fileName);
}

void GuiSurface::DrawGetTextureSize(int32_t id, int32_t& wide, int32_t& tall) {
    const Texture* t = FindTexture(id);
    wide = t ? t->wide : 0;
    tall = t ? t->tall : 0;
}

void GuiSurface::DrawTexturedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const Context c = Current();
    const PixelRect r{Shift(x0, c.offsetX), Shift(y0, c.offsetY), Shift(x1, c.offsetX), Shift(y1, c.offsetY)};
    const Rgba colour = Effective(m_colour);
    Record(SurfaceOp::Kind::Textured, r.x0, r.y0, r.x1, r.y1, c, colour);
    // An unknown texture, or one without pixels, is still logged above; only the painting is
    // skipped.
    const Texture* t = FindTexture(m_texture);
    if (m_rasterise && t && !t->rgba.empty())
        m_image.TexturedRect(r, c.clip, {t->rgba.data(), t->wide, t->tall}, colour);
}

void GuiSurface::DrawTexturedSubRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float s0, float t0,
                                     float s1, float t1) {
    const Context c = Current();
    const PixelRect r{Shift(x0, c.offsetX), Shift(y0, c.offsetY), Shift(x1, c.offsetX), Shift(y1, c.offsetY)};
    const Rgba colour = Effective(m_colour);
    Record(SurfaceOp::Kind::Textured, r.x0, r.y0, r.x1, r.y1, c, colour);
    const Texture* t = FindTexture(m_texture);
    if (m_rasterise && t && !t->rgba.empty())
        m_image.TexturedSubRect(r, c.clip, {t->rgba.data(), t->wide, t->tall}, s0, t0, s1, t1, colour);
}

// The bounding box is logged as the op's rectangle, while the polygon itself is painted from
// shifted copies, so the caller's corners stay untouched.
void GuiSurface::DrawTexturedPolygon(int32_t count, const tessel::SurfaceVertex* corners) {
    if (count < 3 || !corners) return;
    const Context c = Current();
    float minX = corners[0].x, minY = corners[0].y, maxX = corners[0].x, maxY = corners[0].y;
    std::vector<tessel::SurfaceVertex> shifted(corners, corners + count);
    for (tessel::SurfaceVertex& v : shifted) {
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x);
        maxY = std::max(maxY, v.y);
        v.x += static_cast<float>(c.offsetX);
        v.y += static_cast<float>(c.offsetY);
    }
    const Rgba colour = Effective(m_colour);
    // Rounding outward makes the box cover part pixels. Corners from x 1.2 to 3.5 with an offset
    // of 10 give 1 to 4, logged as 11 to 14.
    Record(SurfaceOp::Kind::Textured, Shift(static_cast<int32_t>(std::floor(minX)), c.offsetX),
           Shift(static_cast<int32_t>(std::floor(minY)), c.offsetY),
           Shift(static_cast<int32_t>(std::ceil(maxX)), c.offsetX),
           Shift(static_cast<int32_t>(std::ceil(maxY)), c.offsetY), c, colour);
    const Texture* t = FindTexture(m_texture);
    if (m_rasterise && t && !t->rgba.empty())
        m_image.TexturedPolygon(shifted.data(), count, c.clip, {t->rgba.data(), t->wide, t->tall}, colour);
}

// ---- Screen, popups and windows ---------------------------------------------

void GuiSurface::GetWorkspaceBounds(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) {
    // A workspace counts as set only when both its sides are positive; otherwise the whole screen
    // is the workspace.
    if (m_workspace[2] > 0 && m_workspace[3] > 0) {
        x = m_workspace[0];
        y = m_workspace[1];
        wide = m_workspace[2];
        tall = m_workspace[3];
        return;
    }
    x = 0;
    y = 0;
    wide = m_wide;
    tall = m_tall;
}

void GuiSurface::CreatePopup(tessel::PanelHandle panel, bool minimised, bool, bool, bool, bool) {
    if (panel == 0) return;
    // A panel made a popup again keeps its place in the order; only its minimised state is
    // renewed. The marker runs on every call, after the lists are up to date.
    if (std::find(m_popups.begin(), m_popups.end(), panel) == m_popups.end()) m_popups.push_back(panel);
    // This creates the window entry that SetMinimized, FlashWindow and SetTitle look for. For
    // panels without one, those calls do nothing.
    m_windows[panel].minimised = minimised;
    if (m_popupMarker) m_popupMarker(panel);
}

// The end of the list is the front. With popups 5, 6, 7, moving 5 to the front gives 6, 7, 5, and
// moving 7 to the back gives 7, 5, 6. A panel that is not a popup is not added.
void GuiSurface::MovePopup(tessel::PanelHandle panel, bool toFront) {
    auto it = std::find(m_popups.begin(), m_popups.end(), panel);
    if (it == m_popups.end()) return;
    m_popups.erase(it);
    if (toFront)
        m_popups.push_back(panel);
    else
        m_popups.insert(m_popups.begin(), panel);
}

// The host has no operating-system windows to activate, so front and top
// differ only in what an engine would do with the keyboard focus.
void GuiSurface::MovePopupToFront(tessel::PanelHandle panel) { MovePopup(panel, true); }
void GuiSurface::MovePopupToTop(tessel::PanelHandle panel) { MovePopup(panel, true); }
void GuiSurface::MovePopupToBack(tessel::PanelHandle panel) { MovePopup(panel, false); }

tessel::PanelHandle GuiSurface::GetPopup(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_popups.size())) return 0;
    return m_popups[static_cast<size_t>(index)];
}

bool GuiSurface::IsPopup(tessel::PanelHandle panel) const {
    return std::find(m_popups.begin(), m_popups.end(), panel) != m_popups.end();
}

// Drops the handle from the popups, the window entries and the root, so that none of them goes on
// naming the panel.
void GuiSurface::ForgetPanel(tessel::PanelHandle panel) {
    m_popups.erase(std::remove(m_popups.begin(), m_popups.end(), panel), m_popups.end());
    m_windows.erase(panel);
    if (m_root == panel) m_root = 0;
}

void GuiSurface::SetMinimized(tessel::PanelHandle panel, bool minimised) {
    auto it = m_windows.find(panel);
    if (it != m_windows.end()) it->second.minimised = minimised;
}

bool GuiSurface::IsMinimized(tessel::PanelHandle panel) {
    auto it = m_windows.find(panel);
    return it != m_windows.end() && it->second.minimised;
}

void GuiSurface::PrepareWindowRevert(tessel::PanelHandle panel, int32_t state) {
    m_revertNotices.emplace_back(panel, state);
}

void GuiSurface::FlashWindow(tessel::PanelHandle panel, bool state) {
    auto it = m_windows.find(panel);
    if (it != m_windows.end()) it->second.flashing = state;
}

bool GuiSurface::IsFlashing(tessel::PanelHandle panel) const {
    auto it = m_windows.find(panel);
    return it != m_windows.end() && it->second.flashing;
}

void GuiSurface::SetTitle(tessel::PanelHandle panel, const char16_t* title) {
    auto it = m_windows.find(panel);
    if (it != m_windows.end()) it->second.title = title ? title : u"";
}

std::u16string GuiSurface::Title(tessel::PanelHandle panel) const {
    auto it = m_windows.find(panel);
    return it == m_windows.end() ? std::u16string() : it->second.title;
}

void GuiSurface::PaintTraverse(tessel::PanelHandle panel) {
    if (m_panels) m_panels->PaintTree(panel);
}

void GuiSurface::SolveTree(tessel::PanelHandle panel, bool force) {
    if (m_panels) m_panels->SolveTree(panel, force);
}

bool GuiSurface::IsCursorWithinWindow(int32_t x, int32_t y) {
    // The right and bottom edges are outside: on a 640-wide screen, x 639 is within and 640 is
    // not.
    return m_cursorInWindow && x >= 0 && y >= 0 && x < m_wide && y < m_tall;
}

void GuiSurface::SetCursorShape(int32_t shape) {
    // The history holds changes only: a shape set again is not added, and at the cap the oldest is
    // dropped to make room.
    if (m_cursorShapes.empty() || m_cursorShapes.back() != shape) {
        if (m_cursorShapes.size() >= kCursorHistory) m_cursorShapes.erase(m_cursorShapes.begin());
        m_cursorShapes.push_back(shape);
    }
    m_cursor = shape;
}

// ---- Recorded only ----------------------------------------------------------

tessel::IImage* GuiSurface::GetIconImageForFullPath(const char* fullPath) {
    m_icons.push_back(fullPath ? fullPath : "");
    return nullptr;
}

tessel::IWebView* GuiSurface::CreateWebView(tessel::IHTMLEvents* events, tessel::PanelHandle panel) {
    // The record shares ownership of the view, and the caller gets a plain pointer. That pointer
    // holds until the record is erased.
    auto view = std::make_shared<FakeWebView>(this, events, panel);
    m_webViews.push_back({events, panel, 0, true, view});
    return view.get();
}

void GuiSurface::RefreshWebView(tessel::IWebView* view) {
    for (WebViewRecord& record : m_webViews)
        if (record.view.get() == view) {
            ++record.refreshes;
            record.view->NoteRefresh();
        }
}

// Only marks the record and tells the view, so the pointer stays valid and the deletion can still
// be read afterwards. The live test keeps a second delete from being noted again.
// ForgetDeletedWebViews lets the record go.
void GuiSurface::DeleteWebView(tessel::IWebView* view) {
    for (WebViewRecord& record : m_webViews)
        if (record.view.get() == view && record.live) {
            record.live = false;
            record.view->NoteDeleted();
        }
}

void GuiSurface::ForgetDeletedWebViews() {
    m_webViews.erase(std::remove_if(m_webViews.begin(), m_webViews.end(),
                                    [](const WebViewRecord& record) { return !record.live; }),
                     m_webViews.end());
}

void GuiSurface::Forget() {
    m_log.clear();
    m_textFlushes.clear();
    m_logText.clear();
    m_drawing.ClearTexts();
    m_cursorShapes.clear();
    m_sounds.clear();
    m_queries.clear();
    m_icons.clear();
    m_revertNotices.clear();
    // Views not yet deleted keep their records, since their callers may still hold the pointers;
    // only what those views have noted is cleared. Textures, popups and window states are not
    // records of this kind and stay.
    ForgetDeletedWebViews();
    for (const WebViewRecord& record : m_webViews) record.view->Forget();
}

bool GuiSurface::HoldsNothing() const {
    if (!m_log.empty() || !m_textFlushes.empty() || !m_logText.empty() || !m_drawing.HoldsNothing() ||
        !m_cursorShapes.empty() || !m_sounds.empty() || !m_queries.empty() || !m_icons.empty() ||
        !m_revertNotices.empty())
        return false;
    // A deleted view still on record counts as something held, while a live one counts only if it
    // has notes of its own.
    for (const WebViewRecord& record : m_webViews)
        if (!record.live || !record.view->HoldsNothing()) return false;
    return true;
}

FakeWebView* GuiSurface::WebViewOf(tessel::PanelHandle panel) const {
    // Searched from the newest, so a panel that made several views gets its last one. Deleted
    // views are found too until they are forgotten.
    for (auto it = m_webViews.rbegin(); it != m_webViews.rend(); ++it)
        if (it->panel == panel) return it->view.get();
    return nullptr;
}

void* GuiSurface::QueryInterface(const char* version) {
    // The query is noted before it is judged, so refused and unknown versions are on record as
    // well.
    m_queries.push_back(version ? version : "");
    if (m_refuse || !version || std::strcmp(version, MAT_SYSTEM_SURFACE_INTERFACE_VERSION) != 0)
        return nullptr;
    // The cast fixes the address to that of the interface before it becomes void*, because the
    // caller can only turn it back into the interface type.
    return static_cast<IMatSystemSurface*>(&m_drawing);
}

bool GuiSurface::IsCursorVisible() { return m_cursorState && m_cursorState->visible; }
bool GuiSurface::IsCursorLocked() { return m_cursorState && m_cursorState->locked; }

// Nothing is painted: the call goes to the screen log with its matrix and sizes, and is dropped
// when no log is attached.
void GuiSurface::DrawPanelIn3DSpace(tessel::PanelHandle panel, const Matrix4x4& panelToWorld,
                                    int32_t pixelWide, int32_t pixelTall, float worldWide, float worldTall) {
    if (!m_screenLog) return;
    ScreenCall call;
    call.kind = ScreenCall::Kind::Paint3D;
    call.panel = panel;
    call.matrix = panelToWorld;
    call.a = pixelWide;
    call.b = pixelTall;
    call.worldWide = worldWide;
    call.worldTall = worldTall;
    m_screenLog->Add(call);
}

}  // namespace host

// ---- Material-system line meshes ------------------------------------------

namespace host {

// Paints line meshes straight into the image, reading vertex positions as screen pixels. No panel
// offset or alpha multiplier is applied, and no op is logged. Other materials and mesh kinds are
// ignored.
void GuiSurface::DrawMeshLines(const FakeMeshDraw& draw) {
    if (!m_rasterise || draw.kind != MATERIAL_LINES || !draw.material) return;
    const char* name = draw.material->GetName();
    if (!name || std::strcmp(name, "tessel/white") != 0) return;
    const PixelRect screen{0, 0, m_wide, m_tall};
    const size_t vertexCount = draw.vertices.size();
    // Each pair of indexes is one segment, and an odd one left at the end is dropped: five indexes
    // draw two lines.
    for (size_t i = 0; i + 1 < draw.indexes.size(); i += 2) {
        const size_t a = draw.indexes[i];
        const size_t b = draw.indexes[i + 1];
        // A pair that names a vertex outside the mesh is skipped on its own; the pairs after it
        // are still drawn.
        if (a >= vertexCount || b >= vertexCount) continue;
        const FakeMeshVertex& v0 = draw.vertices[a];
        const FakeMeshVertex& v1 = draw.vertices[b];
        // The whole segment takes its first vertex's colour; the second vertex gives only a
        // position.
        const Rgba colour{v0.Red(), v0.Green(), v0.Blue(), v0.Alpha()};
        m_image.Line(static_cast<int32_t>(std::floor(v0.position[0])), static_cast<int32_t>(std::floor(v0.position[1])),
                     static_cast<int32_t>(std::floor(v1.position[0])), static_cast<int32_t>(std::floor(v1.position[1])),
                     screen, colour);
    }
}

}  // namespace host
