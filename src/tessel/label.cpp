/*
 * Draws a row of images, among them the label's own text, aligned as one block inside the panel.
 * Settings and the scheme supply text, font and colours; DoLayout sizes the text image, and
 * DrawContent walks the list from the origin that ComputeContentOrigin finds. The text image is
 * owned apart from the list, which only borrows it at m_nTextImageIndex; -1 there means it is not
 * listed. Hotkeys, mouse presses and focus requests are passed on to an associated panel.
 */
#include "tessel/label.h"

#include <cctype>
#include <cwctype>
#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Entries an image list may grow to: indexes come from code and layout
// tables, and a stray large one must not allocate without bound.
constexpr int32_t kMaxImageEntries = 256;

// Alignment codes run row by row: 0 to 2 top, 3 to 5 middle, 6 to 8 bottom, each row going left,
// centre, right. Code 5 is therefore right and middle.
bool IsLeftCode(int32_t code) { return code == 0 || code == 3 || code == 6; }
bool IsRightCode(int32_t code) { return code == 2 || code == 5 || code == 8; }
bool IsCentredCode(int32_t code) { return code == 1 || code == 4 || code == 7; }
bool IsMiddleRow(int32_t code) { return code >= 3 && code <= 5; }
bool IsBottomRow(int32_t code) { return code >= 6 && code <= 8; }

// The text must not be null; the extra byte carries the terminator along.
std::unique_ptr<char[]> CopyOf(const char* text) {
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    auto copy = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
    std::memcpy(copy.get(), text, static_cast<size_t>(length) + 1);
    return copy;
}

// Null when there is no scheme service, so callers test the result before asking for a font.
IScheme* SchemeOf(Panel& panel) {
    ISchemeService* schemes = GetSchemeService();
    return schemes ? schemes->GetIScheme(panel.GetScheme()) : nullptr;
}

}  // namespace

// ---- Construction and maps ----

Label::Label(Panel* parent, const char* name, const char* text) : Panel(parent, name) { Construct(text); }

Label::Label(Panel* parent, const char* name, const char16_t* text) : Panel(parent, name) {
    // Construct creates the text image that SetText writes to, so it has to run first.
    Construct("");
    SetText(text);
}

void Label::Construct(const char* text) {
    // The three maps are made and linked by the first label of the run.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    m_pTextImage = std::make_unique<TextImage>(text);
    m_pTextImage->SetColor(Color(0, 0, 0, 0));
    // The text starts as entry 0 and the only entry, the state DoLayout handles in its first
    // branch.
    ImageEntry entry;
    entry.image = m_pTextImage.get();
    m_Images.Append(entry);
    m_nTextImageIndex = 0;
}

Label::~Label() {
    // The list holds a bare pointer to the text image, so it is emptied before that image is
    // freed.
    m_Images.RemoveAll();
    m_pTextImage.reset();
}

MessageMap* Label::GetMessageMap() {
    // The lambda runs once, for the first label that asks; later calls return the same map. Asking
    // the panel for its map inside the link call makes sure the base map exists first. The two
    // maps below work the same way.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("Label");
        LinkMessageMap(m, Panel::GetMessageMap(), &LabelClassName);
        using T = MessageParamType;
        AddMessageBinding<&Label::OnSetTextMessage>(m, "SetText", T::KeyValues);
        AddMessageBinding<&Label::OnHotkeyMessage>(m, "Hotkey");
        AddMessageBinding<&Label::OnDialogVariablesMessage>(m, "DialogVariables", T::KeyValues);
        return m;
    }();
    return map;
}

AnimationVarMap* Label::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("Label");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &LabelClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* Label::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("Label");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &LabelClassName);
        return m;
    }();
    return map;
}

// ---- Text and hotkey ----

void Label::SetText(const char16_t* text) {
    m_pTextImage->SetText(text);
    SetHotkeyChar(FindHotkeyChar(text ? text : u""));
    ScheduleLayout();
    Repaint();
}

void Label::SetText(const char* text) {
    if (!text) text = "";
    m_pTextImage->SetText(text);
    // A leading '#' marks a localisation token. Its hotkey comes from the translated text, not
    // from the token's name; without a translation there is none.
    if (text[0] == '#') {
        ILocalizeService* localize = GetLocalizeService();
        const char16_t* localised = localize ? localize->Find(text) : nullptr;
        SetHotkeyChar(localised ? FindHotkeyChar(localised) : 0);
    } else {
        // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
        SetHotkeyChar(static_cast<char16_t>(static_cast<unsigned char>(FindHotkeyChar(text))));
    }
    ScheduleLayout();
    Repaint();
}

void Label::GetText(char16_t* buffer, int32_t bytes) { m_pTextImage->GetText(buffer, bytes); }

void Label::GetText(char* buffer, int32_t bytes) { m_pTextImage->GetText(buffer, bytes); }

// Answers the first letter or digit after a single '&', in lower case, or 0. "&File" gives 'f';
// "Save && &Quit" skips the doubled pair and gives 'q'; in "A & B" the space does not count, so
// the result is 0.
char16_t Label::FindHotkeyChar(const char16_t* text) {
    if (!text) return 0;
    for (const char16_t* p = text; *p; ++p) {
        if (*p != u'&') continue;
        if (p[1] == u'&') {
            ++p;  // a literal ampersand
            continue;
        }
        // After an '&' at the very end this reads the terminator, which the zero test rejects.
        const wint_t next = static_cast<wint_t>(p[1]);
        if (next && std::iswalnum(next)) return static_cast<char16_t>(std::towlower(next));
    }
    return 0;
}

char Label::FindHotkeyChar(const char* text) {
    if (!text) return 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '&') continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        const unsigned char next = static_cast<unsigned char>(p[1]);
        if (next && std::isalnum(next)) return static_cast<char>(std::tolower(next));
    }
    return 0;
}

// Stored as given, while PanelForHotkey lower-cases the key pressed, so callers must pass letters
// in lower case.
void Label::SetHotkeyChar(char16_t character) { m_chHotkey = character; }

Panel* Label::PanelForHotkey(char16_t key) {
    const wint_t k = static_cast<wint_t>(key);
    if (std::iswalnum(k)) key = static_cast<char16_t>(std::towlower(k));
    // A stored 0 means no hotkey and must not match a key of 0.
    return m_chHotkey && key == m_chHotkey ? this : nullptr;
}

// ---- Simple setters ----

void Label::SetTextAlignment(int32_t code) {
    m_nAlignment = code;
    Repaint();
}

void Label::SetTextOffset(int32_t x, int32_t y) {
    m_nTextOffsetX = x;
    m_nTextOffsetY = y;
    // The offset is taken from the drawing width: 200 wide with an offset of 10 leaves 190.
    m_pTextImage->SetDrawWidth(GetWidth() - x);
}

void Label::SetDisabledTextColor1(Color colour) { m_DisabledColor1 = colour; }
void Label::SetDisabledTextColor2(Color colour) { m_DisabledColor2 = colour; }
Color Label::GetDisabledTextColor1() { return m_DisabledColor1; }
Color Label::GetDisabledTextColor2() { return m_DisabledColor2; }

// 1 is dull, 2 bright, anything else normal. Only the number is kept here; ApplyScheme turns it
// into a colour.
void Label::SetTextTone(int32_t tone) {
    if (tone == m_nTextTone) return;
    m_nTextTone = tone;
    ScheduleLayout();
}

void Label::SetTextFont(HFont font) {
    m_pTextImage->SetTextFont(font);
    Repaint();
}

HFont Label::GetTextFont() { return m_pTextImage->GetTextFont(); }

// Kept as a handle, with 0 for none. The label itself is refused, as OnRequestFocus would
// otherwise send the request straight back to it.
void Label::SetAssociate(Panel* panel) { m_hAssociate = panel && panel != this ? panel->GetHandle() : 0; }

Panel* Label::GetAssociate() { return m_hAssociate ? Panel::FromHandle(m_hAssociate) : nullptr; }

void Label::SetEnabled(bool state) { Panel::SetEnabled(state); }

void Label::SetForegroundColor(Color colour) {
    if (colour == Panel::GetForegroundColor()) return;
    Panel::SetForegroundColor(colour);
    m_pTextImage->SetColor(colour);
    Repaint();
}

Color Label::GetForegroundColor() { return Panel::GetForegroundColor(); }

// ---- Image list ----

int32_t Label::AppendImage(IImage* image, int32_t gap) {
    // A full list answers -1, so the result needs checking before it is used as an index.
    if (m_Images.Count() >= kMaxImageEntries) return -1;
    ImageEntry entry;
    entry.image = image;
    entry.gap = static_cast<int16_t>(gap);
    const int32_t index = m_Images.Append(entry);
    ScheduleLayout();
    return index;
}

void Label::ReserveImageSlots(int32_t index) {
    if (index >= kMaxImageEntries) return;
    while (m_Images.Count() <= index) m_Images.Append(ImageEntry{});
}

void Label::PutImage(int32_t index, IImage* image, int32_t gap) {
    if (index < 0 || index >= kMaxImageEntries) return;
    // Gaps in the numbering are filled with empty entries: index 5 in a list of 2 adds entries 2
    // to 5, and measuring and painting skip those without an image. The reference below is taken
    // only afterwards, because growing the list can move its entries.
    ReserveImageSlots(index);
    ImageEntry& entry = m_Images[index];
    // Putting the same image again costs no layout, so callers may repeat it freely.
    if (entry.image == image && entry.gap == gap) return;
    entry.image = image;
    entry.gap = static_cast<int16_t>(gap);
    ScheduleLayout();
}

void Label::SetImageGap(int32_t index, int32_t gap) {
    if (index < 0 || index >= m_Images.Count() || m_Images[index].gap == gap) return;
    m_Images[index].gap = static_cast<int16_t>(gap);
    ScheduleLayout();
}

IImage* Label::ImageAt(int32_t index) {
    return index >= 0 && index < m_Images.Count() ? m_Images[index].image : nullptr;
}

int32_t Label::ImageCount() { return m_Images.Count(); }

void Label::RemoveAllImages() {
    m_Images.RemoveAll();
    // The text image itself lives on, unlisted: it is not painted and DoLayout leaves it alone
    // until ResetToTextOnly or MoveTextImage lists it again.
    m_nTextImageIndex = -1;
}

void Label::ResetToTextOnly() {
    RemoveAllImages();
    m_nTextImageIndex = AppendImage(m_pTextImage.get(), 0);
}

// DrawContent applies each value only when it is 0 or more, so a negative one switches that limit
// off.
void Label::SetImageClip(int32_t index, int32_t x, int32_t widthLimit) {
    if (index < 0 || index >= m_Images.Count()) return;
    m_Images[index].fixedX = static_cast<int16_t>(x);
    m_Images[index].widthLimit = static_cast<int16_t>(widthLimit);
}

TextImage* Label::TextImageOf() { return m_pTextImage.get(); }

void Label::MoveTextImage(int32_t index) {
    if (index == m_nTextImageIndex || index < 0 || index >= kMaxImageEntries) return;
    ReserveImageSlots(index);
    // The old entry is emptied so the text is not painted twice. The entry itself stays, which
    // keeps the other images' numbers unchanged.
    if (m_nTextImageIndex >= 0 && m_nTextImageIndex < m_Images.Count()) m_Images[m_nTextImageIndex].image = nullptr;
    m_Images[index].image = m_pTextImage.get();
    m_nTextImageIndex = index;
}

// ---- Measuring and layout ----

void Label::ComputeContentOrigin(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    // Finds the box around the whole row from the summed widths and gaps and the tallest image.
    // With 200 pixels inside and a total of 80, a centred row gets x0 = 60 and x1 = 140, and a
    // right-aligned one x0 = 120.
    int32_t wide = 0, tall = 0;
    GetInnerSize(wide, tall);
    int32_t total = 0, highest = 0;
    bool anyWider = false;
    for (int32_t i = 0; i < m_Images.Count(); ++i) {
        IImage* image = m_Images[i].image;
        if (!image) continue;
        int32_t w = 0, t = 0;
        image->GetSize(w, t);
        total += w + m_Images[i].gap;
        if (t > highest) highest = t;
        if (w > wide) anyWider = true;
    }
    // Content that cannot fit starts at the left so its beginning shows.
    const int32_t code = m_nAlignment;
    x0 = 0;
    if (!anyWider) {
        if (IsCentredCode(code)) x0 = (wide - total) / 2;
        else if (IsRightCode(code)) x0 = wide - total;
    }
    y0 = 0;
    if (IsMiddleRow(code)) y0 = (tall - highest) / 2;
    else if (IsBottomRow(code)) y0 = tall - highest;
    x1 = x0 + total;
    y1 = y0 + highest;
}

void Label::MeasureContent(int32_t& wide, int32_t& tall) {
    // Measuring may be asked for before any scheme was applied; the default font gives the text a
    // size to measure.
    if (!m_pTextImage->GetTextFont()) {
        if (IScheme* scheme = SchemeOf(*this)) m_pTextImage->SetTextFont(scheme->GetFont("Default", IsProportional()));
    }
    int32_t x0, y0, x1, y1;
    ComputeContentOrigin(x0, y0, x1, y1);
    int32_t imageWide = 0, imageTall = 0, contentWide = 0, contentTall = 0;
    // DoLayout may have made the text image narrower than its text, so its present width is
    // swapped for the width the full content needs.
    m_pTextImage->GetSize(imageWide, imageTall);
    m_pTextImage->GetContentSize(contentWide, contentTall);
    int32_t gaps = 0;
    for (int32_t i = 0; i < m_Images.Count(); ++i) gaps += m_Images[i].gap;
    wide = m_nTextOffsetX + (x1 - x0) - imageWide + contentWide + gaps;
    tall = m_nTextOffsetY + (y1 - y0);
    if (contentTall > tall) tall = contentTall;
}

void Label::FitToContent() {
    int32_t wide = 0, tall = 0;
    MeasureContent(wide, tall);
    SetDimensions(wide, tall);
}

void Label::NotifySizeChanged(int32_t wide, int32_t tall) {
    ScheduleLayout();
    Panel::NotifySizeChanged(wide, tall);
}

void Label::DoLayout() {
    const int32_t available = GetWidth() - m_nTextOffsetX;
    // With only the text listed, 100 pixels and an offset of 10 leave 90: content of 120 is cut to
    // 90, content of 50 keeps 50 unless wrapping, which takes the full 90.
    if (m_Images.Count() == 1 && m_nTextImageIndex == 0) {
        int32_t contentWide = 0, contentTall = 0;
        m_pTextImage->GetContentSize(contentWide, contentTall);
        const int32_t wide = m_bWrap || available < contentWide ? available : contentWide;
        m_pTextImage->SetSize(wide, contentTall);
        return;
    }
    if (m_nTextImageIndex < 0) return;
    // With other images present, the text gets the width they leave over: 200 available and icons
    // of 16 and 24 leave 160.
    int32_t others = 0;
    for (int32_t i = 0; i < m_Images.Count(); ++i) {
        if (i == m_nTextImageIndex || !m_Images[i].image) continue;
        int32_t w = 0, t = 0;
        m_Images[i].image->GetSize(w, t);
        others += w;
    }
    // When the others already overfill the label, the text keeps its last size rather than getting
    // a negative width.
    if (available - others < 0) return;
    int32_t w = 0, t = 0;
    m_pTextImage->GetSize(w, t);
    m_pTextImage->SetSize(available - others, t);
}

// ---- Painting ----

bool Label::FocusInsideAssociate() {
    IInputService* input = GetInputService();
    IPanelService* panels = GetPanelService();
    if (!input || !panels || !m_hAssociate) return false;
    const PanelHandle focus = input->GetFocus();
    // Focus on the associate or anywhere beneath it counts, so the label also lights up for a
    // control with inner parts.
    return focus && (focus == m_hAssociate || panels->HasParent(focus, m_hAssociate));
}

void Label::DrawContent() {
    int32_t x0, y0, x1, y1;
    ComputeContentOrigin(x0, y0, x1, y1);
    // ReadSettings stores just a name, since the sibling may not exist yet at that point. It is
    // looked up on the first paint, once: the name is dropped even if no sibling was found.
    if (m_pszAssociateName) {
        Panel* sibling = LookupSibling(m_pszAssociateName.get());
        m_hAssociate = sibling && sibling != this ? sibling->GetHandle() : 0;
        m_pszAssociateName.reset();
    }
    const int32_t code = m_nAlignment;
    int32_t x = x0;
    const int32_t y = m_nTextOffsetY + y0;
    for (int32_t i = 0; i < m_Images.Count(); ++i) {
        const ImageEntry& entry = m_Images[i];
        IImage* image = entry.image;
        if (!image) continue;
        // The running x takes the entry's gap before the image and its width after it.
        // Left-aligned with a text offset of 5, a 16-pixel icon at 0 is followed by text with gap
        // 4 at 16 + 4 + 5 = 25.
        x += entry.gap;
        const bool isText = i == m_nTextImageIndex;
        // Centred text takes no horizontal offset; on the right the offset pushes the text
        // inwards.
        if (isText) {
            if (IsLeftCode(code)) x += m_nTextOffsetX;
            else if (IsRightCode(code)) x -= m_nTextOffsetX;
        }
        // A fixed position replaces the running one, so the images after it continue from there.
        if (entry.fixedX >= 0) x = entry.fixedX;
        int32_t w = 0, h = 0;
        image->GetSize(w, h);
        int32_t imageY = y;
        // Images lower than the tallest are centred against it in the middle row: 10 in a row of
        // 20 moves down 5.
        if (IsMiddleRow(code) && h < y1 - y0) imageY = y + (y1 - h - y0) / 2;
        image->SetPosition(x, imageY);
        if (entry.widthLimit >= 0 && w > entry.widthLimit) {
            image->SetSize(entry.widthLimit, h);
            // The next image starts where the limited one ends, not where it would have ended at
            // full size.
            w = entry.widthLimit;
        }
        if (isText && !IsEnabled()) {
            // Embossed: a shadow one pixel down and right, then the face.
            // The surface batches text, so the shadow is flushed first or
            // it could land on top of the face.
            image->SetPosition(x + 1, imageY + 1);
            image->SetColor(m_DisabledColor1);
            image->Draw();
            if (ISurfaceService* surface = GetSurfaceService()) surface->DrawFlushText();
            image->SetPosition(x, imageY);
            image->SetColor(m_DisabledColor2);
            image->Draw();
        } else if (isText) {
            // The colour is set at every paint because focus can move without this label being
            // told.
            image->SetColor(FocusInsideAssociate() ? m_SelectedColor : Panel::GetForegroundColor());
            image->Draw();
        } else {
            image->Draw();
        }
        x += w;
    }
}

void Label::DrawDashes(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dash, int32_t gap) {
    ISurfaceService* surface = GetSurfaceService();
    const int32_t step = dash + gap;
    // A step of 0 or less would never reach the end.
    if (!surface || dash <= 0 || step <= 0) return;
    // Dashes run along the longer side, downwards when both are equal, and the last is cut at the
    // end. From 0 to 13 with dash 4 and gap 2 they cover 0 to 4, 6 to 10 and 12 to 13.
    if (x1 - x0 > y1 - y0) {
        for (int32_t x = x0; x <= x1; x += step) surface->DrawFilledRect(x, y0, x + dash < x1 ? x + dash : x1, y1);
    } else {
        for (int32_t y = y0; y <= y1; y += step) surface->DrawFilledRect(x0, y, x1, y + dash < y1 ? y + dash : y1);
    }
}

// ---- Scheme ----

void Label::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    if (scheme) {
        // A font named in the settings wins; the default fills in only when the text image still
        // has none.
        if (m_pszFontName) m_pTextImage->SetTextFont(scheme->GetFont(m_pszFontName.get(), IsProportional()));
        if (!m_pTextImage->GetTextFont()) m_pTextImage->SetTextFont(scheme->GetFont("Default", IsProportional()));
    }
    // The font has to be set by now, as the unwrapped size is measured from it. Wrapped text takes
    // the panel's width instead, less the offset.
    if (m_bWrap) {
        m_pTextImage->SetSize(GetWidth() - m_nTextOffsetX, GetHeight());
    } else {
        m_pTextImage->ResizeToContent();
    }
    // Images other than the text are dropped while their entries and gaps stay. A derived class
    // that shows images must put them back after calling this.
    for (int32_t i = 0; i < m_Images.Count(); ++i)
        if (i != m_nTextImageIndex) m_Images[i].image = nullptr;
    m_DisabledColor1 = LookupSchemeColor("Label.DisabledFgColor1", scheme);
    m_DisabledColor2 = LookupSchemeColor("Label.DisabledFgColor2", scheme);
    SetBackgroundColor(LookupSchemeColor("Label.BgColor", scheme));
    const char* toneKey = m_nTextTone == 1   ? "Label.TextDullColor"
                          : m_nTextTone == 2 ? "Label.TextBrightColor"
                                             : "Label.TextColor";
    SetForegroundColor(LookupSchemeColor(toneKey, scheme));
    m_SelectedColor = LookupSchemeColor("Label.SelectedTextColor", scheme);
}

// ---- Settings ----

const char* Label::AlignmentName(int32_t code) { return code >= 0 && code <= 8 ? kAlignmentNames[code] : "west"; }

// Ignores case. -1 for null or an unknown name lets ReadSettings keep the current alignment.
int32_t Label::AlignmentCode(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < 9; ++i)
        if (V_CompareNoCase(name, kAlignmentNames[i]) == 0) return i;
    return -1;
}

void Label::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    if (!settings) return;

    // Without the key the present text stays, so a layout can leave text set in code alone.
    if (settings->FindKey("labelText")) {
        const char* text = settings->GetString("labelText", "");
        const size_t length = std::strlen(text);
        char token[256];
        // "%score%" is registered as "var_%score%" and shown through the token "#var_%score%". The
        // length test keeps a lone "%" from counting as both ends.
        if (length >= 2 && text[0] == '%' && text[length - 1] == '%') {
            // A dialog-variable reference becomes a token of its own, so the
            // variables can fill it every time they change.
            char16_t wide[256];  // 512 bytes
            wide[0] = u'\0';
            char name[256];
            V_FormatN(name, static_cast<int32_t>(sizeof(name)), "var_%s", text);
            ILocalizeService* localize = GetLocalizeService();
            if (localize) {
                localize->ConvertNarrowToWide(text, wide, static_cast<int32_t>(sizeof(wide)));
                localize->AddString(name, wide, "");
            }
            V_FormatN(token, static_cast<int32_t>(sizeof(token)), "#var_%s", text);
            text = token;
        }
        SetText(text);
    }

    const int32_t code = AlignmentCode(settings->GetString("textAlignment", ""));
    if (code >= 0) m_nAlignment = code;

    const char* associate = settings->GetString("associate", "");
    if (*associate) m_pszAssociateName = CopyOf(associate);

    // Dull wins if both are set, and with neither the tone goes back to normal.
    if (settings->GetInt("dulltext", 0) == 1) SetTextTone(1);
    else if (settings->GetInt("brighttext", 0) == 1) SetTextTone(2);
    else SetTextTone(0);

    const char* font = settings->GetString("font", "");
    IScheme* scheme = SchemeOf(*this);
    if (*font) {
        // The name is kept even when no scheme is at hand, so that ApplyScheme can look the font
        // up later.
        m_pszFontName = CopyOf(font);
        if (scheme) SetTextFont(scheme->GetFont(font, IsProportional()));
    } else if (m_pszFontName) {
        // Settings without a font undo an earlier named one; a font set only in code has no name
        // here and is left alone.
        m_pszFontName.reset();
        if (scheme) SetTextFont(scheme->GetFont("Default", IsProportional()));
    }

    m_bWrap = settings->GetInt("wrap", 0) > 0;
    m_pTextImage->SetWrap(m_bWrap);
    ScheduleLayout(true);
}

void Label::WriteSettings(KeyValues* settings) {
    Panel::WriteSettings(settings);
    if (!settings) return;
    char text[256];
    m_pTextImage->GetUnresolvedText(text, static_cast<int32_t>(sizeof(text)));
    // Undoes the token made in ReadSettings: "#var_%score%" is written as "%score%", so reading it
    // back builds the same token again.
    const char* shown = V_CompareNoCaseN(text, "#var_", 5) == 0 ? text + 5 : text;
    settings->SetString("labelText", shown);
    settings->SetString("textAlignment", AlignmentName(m_nAlignment));
    if (Panel* associate = GetAssociate()) settings->SetString("associate", associate->GetName());
    settings->SetInt("dulltext", m_nTextTone == 1 ? 1 : 0);
    settings->SetInt("brighttext", m_nTextTone == 2 ? 1 : 0);
    if (m_pszFontName) settings->SetString("font", m_pszFontName.get());
    settings->SetInt("wrap", m_bWrap ? 1 : 0);
}

const char* Label::DescribeSettings() {
    // The buffer is static, so the returned text outlives the call and must not be freed.
    static char description[1024];
    V_FormatN(description, static_cast<int32_t>(sizeof(description)),
              "%s, string labelText, string associate, alignment textAlignment, int wrap, int dulltext, int "
              "brighttext, string font",
              Panel::DescribeSettings());
    return description;
}

// ---- Messages and focus ----

void Label::OnSetTextMessage(KeyValues* message) {
    KeyValues* text = message ? message->FindKey("text") : nullptr;
    if (!text) return;
    // Narrow and wide texts take different SetText paths: only the narrow one treats a leading '#'
    // as a token. Other value types are ignored.
    switch (text->GetValueType()) {
        case KeyValues::TYPE_STRING: SetText(text->GetString()); break;
        case KeyValues::TYPE_WSTRING: SetText(text->GetWString()); break;
        default: break;
    }
}

void Label::FocusAssociate() {
    // In build mode a press on the label must not move focus away to the associate.
    if (Panel* associate = GetAssociate(); associate && !IsBuildModeActive()) associate->RequestFocus(0);
}

void Label::OnHotkeyMessage() { FocusAssociate(); }

void Label::HandleMousePressed(int32_t) { FocusAssociate(); }

void Label::OnRequestFocus(PanelHandle subFocus, PanelHandle defaultPanel) {
    // Only a request for the label itself is redirected; one for a child goes up through the panel
    // as normal.
    if (subFocus == GetHandle() && GetAssociate() && !IsBuildModeActive()) {
        GetAssociate()->RequestFocus(0);
        return;
    }
    Panel::OnRequestFocus(subFocus, defaultPanel);
}

bool Label::QueryValues(KeyValues* outputData) {
    if (outputData && V_CompareNoCase(outputData->GetName(), "GetText") == 0) {
        char16_t text[256];
        // The size is given in bytes, 512 here for 256 characters. Queries with another name go to
        // the panel.
        m_pTextImage->GetText(text, static_cast<int32_t>(sizeof(text)));
        outputData->SetWString("text", text);
        return true;
    }
    return Panel::QueryValues(outputData);
}

void Label::OnDialogVariablesMessage(KeyValues* message) {
    const int32_t token = m_pTextImage->GetTokenIndex();
    ILocalizeService* localize = GetLocalizeService();
    // A negative index means the text came from no token, so there is nothing for the variables to
    // fill.
    if (token < 0 || !localize) return;
    char16_t text[1024];
    text[0] = u'\0';
    localize->ConstructString(text, static_cast<int32_t>(sizeof(text)), token, message);
    // The wide SetText takes the built string literally and also works out its hotkey again.
    SetText(text);
}

}  // namespace tessel
