/*
 * Keeps short pieces of screen text in a fixed pool and draws them from a full-screen panel that
 * takes no input. The draw calls of the interface object go through one helper, which formats the
 * text, finds an id for it and hands both to the panel. The panel moves an item from its free list
 * to the end of its active list; painting draws the active list and then returns expired items to
 * the free list. Create must come first: without a panel a draw only answers the x it was given.
 */
#include "hud/messagechars.h"

#include <cstdio>
#include <cstring>

#include "engine/globals.h"
#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "lattice/color.h"
#include "tessel/toolkit.h"

namespace {

CMessageChars g_MessageChars;

// Removed strings are dated this far back, so that the next paint both
// draws them and finds them expired.
constexpr float kRemovedAge = 1000.0f;

}  // namespace

IMessageChars* Get_MessageCharsInterface() { return &g_MessageChars; }
CMessageChars* Get_MessageChars() { return &g_MessageChars; }

// Walks the first real conversion as printf would: flags, width, precision, length, then the
// letter. "%d: %s" and "100%% %hi" give true, "%5.2f" and "%ld" give false. Add reads an int from
// the arguments on the strength of this answer, so a doubtful format must give false.
bool MessageChars_FormatStartsWithInt(const char* format) {
    if (!format) return false;
    const char* p = format;
    for (;;) {
        p = std::strchr(p, '%');
        if (!p) return false;  // no conversion at all
        ++p;
        if (*p != '%') break;
        ++p;  // "%%" prints a percent sign and reads nothing
    }
    // A position ("%1$d") is refused: the first argument read need not be
    // the first one passed.
    const char* digits = p;
    while (*digits >= '0' && *digits <= '9') ++digits;
    if (*digits == '$') return false;
    while (*p && std::strchr("-+ #0'", *p)) ++p;
    if (*p == '*') return true;  // the width is read first, as an int
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
        ++p;
        if (*p == '*') return true;
        while (*p >= '0' && *p <= '9') ++p;
    }
    // Only lengths that still pass an int: "h" and "hh" are promoted to
    // int; "l", "ll", "j", "z", "t" and the others may be wider.
    while (*p == 'h') ++p;
    // strchr also finds the terminating zero, so without the first test a format ending in a lone
    // '%' would pass for an integer conversion.
    return *p != '\0' && std::strchr("diouxXc", *p) != nullptr;
}

// ============================================================================
// The panel
// ============================================================================

CMessageCharsPanel::CMessageCharsPanel(tessel::PanelHandle parent) : tessel::Panel(nullptr, "CMessageCharsPanel") {
    ReparentToHandle(parent);
    CoverScreen();
    SetShown(true);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
    SetCursorShape(tessel::kCursorNone);
    SetBackgroundPainted(false);
    // Clear links the items into the free list, without which AddText would find none. It also
    // hides the panel, hence the second SetShown(true).
    Clear();
    SetShown(true);
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), kTickMs);
}

CMessageCharsPanel::~CMessageCharsPanel() = default;

void CMessageCharsPanel::CoverScreen() {
    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    SetRect(0, 0, wide, tall);
}

void CMessageCharsPanel::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
    if (scheme) m_hDefaultFont = scheme->GetFont("Default", false);
    CoverScreen();
}

// Hides the panel once the active list is empty. AddText shows it again at once, so a one-frame
// string need not wait for a tick.
void CMessageCharsPanel::Tick() { SetShown(m_nActive > 0); }

int32_t CMessageCharsPanel::TextWidth(HFont font, const char* text) const {
    if (!g_pMatSystemSurface || !font || !text) return 0;
    int32_t wide = 0;
    // Each byte is widened through unsigned char: 0xE9 must become 0x00E9, where a signed char
    // would give 0xFFE9 and the width of another character.
    for (const char* p = text; *p; ++p)
        wide += g_pMatSystemSurface->GetCharacterWidth(font, static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return wide;
}

int32_t CMessageCharsPanel::AddText(float time, HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b,
                                    int32_t a, const char* text, int32_t id) {
    if (m_nFreeHead < 0) return x;
    if (!text) text = "";
    const int16_t at = m_nFreeHead;
    Item& item = m_Items[at];
    // The free list moves on before item.next is overwritten below; the other way round the rest
    // of the free list would be lost.
    m_nFreeHead = item.next;

    const size_t length = std::strlen(text);
    item.text = std::make_unique<char[]>(length + 1);
    std::memcpy(item.text.get(), text, length + 1);
    item.x = x;
    item.y = y;
    item.r = ColourByte(r);
    item.g = ColourByte(g);
    item.b = ColourByte(b);
    item.a = ColourByte(a);
    item.font = font ? font : m_hDefaultFont;
    // With the clock at 12.0, a time of 2.5 expires at 14.5. A time of 0 stores 0, which the first
    // paint finds expired right after drawing it.
    item.expiry = time != 0.0f ? engineglobals::Now() + time : 0.0f;
    item.id = id;
    item.next = -1;
    if (m_nActiveTail >= 0)
        m_Items[m_nActiveTail].next = at;
    else
        m_nActiveHead = at;
    m_nActiveTail = at;
    ++m_nActive;
    SetShown(true);
    // Measured with item.font, not the argument, so that a font of 0 gives the width of the
    // default font it is drawn in.
    return x + TextWidth(item.font, item.text.get());
}

// Draws the whole list before it expires anything, so even a string that is already out of date
// appears once.
void CMessageCharsPanel::Paint() {
    for (int16_t i = m_nActiveHead; i >= 0; i = m_Items[i].next) {
        const Item& item = m_Items[i];
        // The text is drawn as it is: it was formatted once already and may
        // hold a '%' of its own.
        if (g_pMatSystemSurface)
            g_pMatSystemSurface->DrawColoredText(item.font, item.x, item.y, item.r, item.g, item.b, item.a, "%s",
                                                 item.text.get());
    }
    const float now = engineglobals::Now();
    int16_t previous = -1;
    for (int16_t i = m_nActiveHead; i >= 0;) {
        Item& item = m_Items[i];
        // Read before the item joins the free list, because that overwrites item.next and the walk
        // would continue among free items.
        const int16_t next = item.next;
        if (item.expiry <= now) {
            if (previous >= 0)
                m_Items[previous].next = next;
            else
                m_nActiveHead = next;
            // When the last active item goes, the tail falls back to the one before it, or to -1
            // when the list is empty, which AddText takes as the sign to set the head.
            if (m_nActiveTail == i) m_nActiveTail = previous;
            item.text.reset();
            item.next = m_nFreeHead;
            m_nFreeHead = i;
            --m_nActive;
        } else {
            previous = i;
        }
        i = next;
    }
}

// Only dates the strings back; Paint does the unlinking. An id of 0 matches every string whose
// format did not start with an int, as well as those whose first int was 0.
void CMessageCharsPanel::RemoveStringsByID(int32_t id) {
    const float past = engineglobals::Now() - kRemovedAge;
    for (int16_t i = m_nActiveHead; i >= 0; i = m_Items[i].next)
        if (m_Items[i].id == id) m_Items[i].expiry = past;
}

void CMessageCharsPanel::GetTextLength(HFont font, int32_t& wide, int32_t& tall, const char* text) {
    if (!font) {
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        tessel::IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
        font = scheme ? scheme->GetFont("Default", false) : m_hDefaultFont;
    }
    wide = TextWidth(font, text);
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    tall = surface && font ? surface->GetFontTall(font) : 0;
}

// Drops all strings at once, without the last draw that RemoveStringsByID allows. The free list
// then runs 0, 1, 2 and so on to the last item, which ends it with -1.
void CMessageCharsPanel::Clear() {
    for (int32_t i = 0; i < kMaxStrings; ++i) {
        m_Items[i].text.reset();
        m_Items[i].next = static_cast<int16_t>(i + 1 < kMaxStrings ? i + 1 : -1);
    }
    m_nFreeHead = 0;
    m_nActiveHead = m_nActiveTail = -1;
    m_nActive = 0;
    SetShown(false);
}

// ============================================================================
// The interface object
// ============================================================================

void CMessageChars::Create(uint32_t parent) {
    // A second Create replaces the panel, and its strings go with the old one.
    Destroy();
    m_pPanel = new CMessageCharsPanel(parent);
}

void CMessageChars::Destroy() {
    if (!m_pPanel) return;
    m_pPanel->ReparentToHandle(0);
    delete m_pPanel;
    m_pPanel = nullptr;
}

int32_t CMessageChars::Add(float time, HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                           const char* format, va_list args) {
    if (!m_pPanel || !format) return x;
    int32_t id = 0;
    if (MessageChars_FormatStartsWithInt(format)) {
        va_list peek;
        // Reading the id advances the list it reads from, so it is done on a copy; vsnprintf still
        // needs args from the first argument.
        va_copy(peek, args);
        id = va_arg(peek, int);
        va_end(peek);
    }
    char text[CMessageCharsPanel::kMaxStringBytes];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
    return m_pPanel->AddText(time, font, x, y, r, g, b, a, text, id);
}

int32_t CMessageChars::DrawString(HFont font, int32_t x, int32_t y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t end = Add(0.0f, font, x, y, CMessageCharsPanel::kDefaultShade, CMessageCharsPanel::kDefaultShade,
                            CMessageCharsPanel::kDefaultShade, 255, format, args);
    va_end(args);
    return end;
}

int32_t CMessageChars::DrawStringColored(HFont font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                                         const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t end = Add(0.0f, font, x, y, r, g, b, a, format, args);
    va_end(args);
    return end;
}

int32_t CMessageChars::DrawStringForTime(float time, HFont font, int32_t x, int32_t y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t end = Add(time, font, x, y, CMessageCharsPanel::kDefaultShade, CMessageCharsPanel::kDefaultShade,
                            CMessageCharsPanel::kDefaultShade, 255, format, args);
    va_end(args);
    return end;
}

int32_t CMessageChars::DrawStringForTimeColored(float time, HFont font, int32_t x, int32_t y, int32_t r, int32_t g,
                                                int32_t b, int32_t a, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t end = Add(time, font, x, y, r, g, b, a, format, args);
    va_end(args);
    return end;
}

void CMessageChars::RemoveStringsByID(int32_t id) {
    if (m_pPanel) m_pPanel->RemoveStringsByID(id);
}

void CMessageChars::GetStringLength(HFont font, int32_t* wide, int32_t* tall, const char* format, ...) {
    int32_t w = 0, t = 0;
    if (m_pPanel && format) {
        // The same buffer size as in Add, so a long string is measured as cut as it would be
        // drawn.
        char text[CMessageCharsPanel::kMaxStringBytes];
        va_list args;
        va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
        va_end(args);
        m_pPanel->GetTextLength(font, w, t, text);
    }
    // Either pointer may be null. Without a panel or a format the zeros are still written.
    if (wide) *wide = w;
    if (tall) *tall = t;
}

void CMessageChars::Clear() {
    if (m_pPanel) m_pPanel->Clear();
}
