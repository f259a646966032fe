/*
 * Collects one frame's text as a list of small steps (pen moves, font changes, coloured
 * characters) and replays it in a single paint. Calls reach the global interface object, which
 * passes them to its panel while one exists and otherwise does nothing or answers zeros. The panel
 * appends a step per call, and Paint walks the steps in order with a running pen and font, then
 * empties the list. Order therefore matters: a position or font applies to the characters queued
 * after it. The current font is also what text is measured with, and it outlives the frame.
 */
#include "hud/textmessagepanel.h"

#include <cstdint>

#include "hud/hudmanager.h"
#include "lattice/color.h"
#include "tessel/toolkit.h"

namespace {

CTextMessage g_TextMessage;
// Stands in for the panel's list, so that Items() can return a reference even when there is no
// panel.
const CUtlVector<TextMessageItem> g_NoItems;

// Pen positions are kept in 16 bits; a far-off one stays far off rather
// than wrapping onto the screen.
int16_t PenCoordinate(int32_t value) {
    // For example 40000 becomes 32767, where a plain cast would wrap it to -25536.
    return static_cast<int16_t>(value < INT16_MIN ? INT16_MIN : value > INT16_MAX ? INT16_MAX : value);
}

}  // namespace

// Both accessors answer the same object; the second keeps the concrete type, for callers that need
// the panel or its items.
ITextMessage* Get_TextMessage() { return &g_TextMessage; }
CTextMessage* Get_TextMessagePanel() { return &g_TextMessage; }

// ============================================================================
// The panel
// ============================================================================

CTextMessagePanel::CTextMessagePanel(tessel::PanelHandle parent) : tessel::Panel(nullptr, "CTextMessagePanel") {
    // The base is built without a parent because the parent arrives as a handle, not as a pointer.
    ReparentToHandle(parent);
    CoverScreen();
    SetShown(false);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
    SetCursorShape(tessel::kCursorNone);
    SetBackgroundPainted(false);
    // The font is read once, here: a later change of the global does not reach this panel.
    m_hCurrentFont = m_hDefaultFont = g_hCenterPrintFont;
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), kTickMs);
}

// Without a surface the size stays 0 by 0.
void CTextMessagePanel::CoverScreen() {
    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    SetRect(0, 0, wide, tall);
}

void CTextMessagePanel::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    // Repeated after the base class has applied the scheme, so that the background stays off
    // whatever the scheme set.
    SetBackgroundPainted(false);
    CoverScreen();
}

// Brings visibility back in line with the list; NewItem and Paint already switch it at the moment
// the list changes.
void CTextMessagePanel::Tick() { SetShown(m_Items.Count() > 0); }

// The pointer leads into the list's own storage, which a later append may move, so callers fill
// the item at once and do not keep it.
TextMessageItem* CTextMessagePanel::NewItem(uint8_t kind) {
    if (m_Items.Count() >= kMaxItems) return nullptr;
    TextMessageItem item;
    item.kind = kind;
    const int32_t at = m_Items.Append(item);
    SetShown(true);
    return &m_Items[at];
}

void CTextMessagePanel::SetPosition(int32_t x, int32_t y) {
    if (TextMessageItem* item = NewItem(TextMessageItem::kPosition)) {
        item->x = PenCoordinate(x);
        item->y = PenCoordinate(y);
    }
}

void CTextMessagePanel::AddChar(int32_t r, int32_t g, int32_t b, int32_t a, char16_t ch) {
    if (TextMessageItem* item = NewItem(TextMessageItem::kCharacter)) {
        item->character = ch;
        item->r = ColourByte(r);
        item->g = ColourByte(g);
        item->b = ColourByte(b);
        item->a = ColourByte(a);
    }
}

void CTextMessagePanel::SetFont(HFont font) {
    // Set even when the list is full and the font step is dropped, because the measuring methods
    // read it.
    m_hCurrentFont = font;
    if (TextMessageItem* item = NewItem(TextMessageItem::kFont)) item->font = font;
}

// Goes through SetFont, so the return to the default is queued as a step too.
void CTextMessagePanel::SetDefaultFont() { SetFont(m_hDefaultFont); }

// Adds up the three widths of each byte on one line; a line break is measured like any other
// character. Null text has width 0 but still gets the font's height.
void CTextMessagePanel::GetTextSize(int32_t& wide, int32_t& tall, const char* text) {
    wide = tall = 0;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface || !m_hCurrentFont) return;
    for (const char* p = text ? text : ""; *p; ++p) {
        int32_t a = 0, b = 0, c = 0;
        // The cast through unsigned char keeps bytes above 127 positive: 0xE9 asks for 233, not
        // for a sign-extended 65513.
        surface->GetCharABCwide(m_hCurrentFont, static_cast<char16_t>(static_cast<unsigned char>(*p)), a, b, c);
        wide += a + b + c;
    }
    tall = surface->GetFontTall(m_hCurrentFont);
}

int32_t CTextMessagePanel::GetCharMetrics(int32_t (*table)[4], HFont font) {
    if (!font) font = m_hCurrentFont;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    // Without a font or a surface the table is left untouched.
    if (!font || !surface) return 0;
    if (table) {
        // Codes 0 to 127 are asked for as themselves; 200 becomes -56 and so asks for 65480.
        for (int32_t code = 0; code < 256; ++code) {
            // The engine's tables are indexed by the byte, but the surface is
            // asked with the byte as a signed 8-bit value, as the engine's
            // own text code does.
            const auto asked = static_cast<char16_t>(static_cast<int8_t>(static_cast<uint8_t>(code)));
            int32_t a = 0, b = 0, c = 0;
            surface->GetCharABCwide(font, asked, a, b, c);
            table[code][0] = a;
            table[code][1] = b;
            table[code][2] = c;
            table[code][3] = a + b + c;
        }
    }
    return surface->GetFontTall(font);
}

void CTextMessagePanel::Paint() {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (surface) {
        HFont font = m_hCurrentFont;
        surface->DrawSetTextFont(font);
        int32_t penX = 0, penY = 0;
        for (const TextMessageItem& item : m_Items) {
            switch (item.kind) {
                case TextMessageItem::kPosition:
                    penX = item.x;
                    penY = item.y;
                    break;
                case TextMessageItem::kFont:
                    font = item.font;
                    surface->DrawSetTextFont(font);
                    break;
                case TextMessageItem::kCharacter: {
                    // Without a font nothing is drawn and the pen stays put.
                    if (!font) break;
                    // Blanks and control codes take their room but draw nothing.
                    if (item.character > 32) {
                        surface->DrawSetTextColor(Color(item.r, item.g, item.b, item.a));
                        surface->DrawSetTextPos(penX, penY);
                        surface->DrawUnicodeChar(static_cast<char16_t>(item.character));
                    }
                    int32_t a = 0, b = 0, c = 0;
                    surface->GetCharABCwide(font, static_cast<char16_t>(item.character), a, b, c);
                    // Widths of 1, 7 and 1 move the pen 9 pixels; the height never changes here,
                    // so a new line needs its own position step.
                    penX += a + b + c;
                    break;
                }
                default:
                    break;
            }
        }
    }
    // Done even without a surface, or the undrawn steps would carry over into the next frame.
    m_Items.RemoveAll();
    SetShown(false);
}

// ============================================================================
// The interface object
// ============================================================================

void CTextMessage::Create(uint32_t parent) {
    // A second Create replaces the panel instead of leaking the first.
    Destroy();
    m_pPanel = new CTextMessagePanel(parent);
}

void CTextMessage::Destroy() {
    if (!m_pPanel) return;
    // Taken off its parent before deletion.
    m_pPanel->ReparentToHandle(0);
    delete m_pPanel;
    m_pPanel = nullptr;
}

void CTextMessage::SetPosition(int32_t x, int32_t y) {
    if (m_pPanel) m_pPanel->SetPosition(x, y);
}

void CTextMessage::AddChar(int32_t r, int32_t g, int32_t b, int32_t a, char16_t ch) {
    if (m_pPanel) m_pPanel->AddChar(r, g, b, a, ch);
}

void CTextMessage::GetTextSize(int32_t& wide, int32_t& tall, const char* text) {
    wide = tall = 0;
    if (m_pPanel) m_pPanel->GetTextSize(wide, tall, text);
}

int32_t CTextMessage::GetCharMetrics(int32_t (*table)[4], HFont font) {
    return m_pPanel ? m_pPanel->GetCharMetrics(table, font) : 0;
}

void CTextMessage::SetFont(HFont font) {
    if (m_pPanel) m_pPanel->SetFont(font);
}

void CTextMessage::SetDefaultFont() {
    if (m_pPanel) m_pPanel->SetDefaultFont();
}

const CUtlVector<TextMessageItem>& CTextMessage::Items() const { return m_pPanel ? m_pPanel->Items() : g_NoItems; }
