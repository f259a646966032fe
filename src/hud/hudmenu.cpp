/*
 * Carries a server's text menu from its network message to the screen and sends the player's
 * choice back. OnShowMenuMessage gathers the text piece by piece in g_szMenuString and, after the
 * last piece, turns it into wide characters that ProcessText splits into measured lines. The lines
 * hold offsets into the wide buffer, not text, so buffer and lines have to change together before
 * Paint uses them. SelectMenuItem and a message with no slots both start a timed close, and
 * WantsToDraw ends the display when that time comes.
 */
#include "hud/hudmenu.h"

#include <cstring>
#include <new>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "hud/hudsize.h"
#include "hud/hudtextmessage.h"
#include "lattice/bitstream.h"
#include "lattice/strtools.h"
#include "tessel/animationcontroller.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace {

// The menu text lives in the module, as one menu is shown at a time.
char g_szMenuString[CHudMenu::kRawTextBytes];
char16_t g_szPrelocalisedMenuString[CHudMenu::kDisplayChars];

void ShowMenu_OnMessage(CBitStreamReader& reader) {
    // The cast gives null when the HUD has no element of this name or it is of another type, and
    // the message is then dropped.
    if (auto* menu = dynamic_cast<CHudMenu*>(g_HudManager.FindHudElement("CHudMenu"))) menu->OnShowMenuMessage(reader);
}

// Extra draws of the chosen item in the pulsing font.
constexpr int32_t kMaxPulseDraws = 16;

// A decimal number as a wide "%d" reads it (leading white space, a sign),
// held at the ends of the int range rather than wrapping. `text` is
// terminated; false when no digit follows.
bool ParseItemNumber(const char16_t* text, int32_t& out) {
    while (*text && IsCLocaleSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Returns before `out` is written, so the caller's value survives a failed parse; ProcessText
    // relies on this.
    if (*text < '0' || *text > '9') return false;
    int64_t value = 0;
    // One above INT32_MAX, so that negating the cap gives exactly INT32_MIN; a positive value at
    // the cap is brought down to INT32_MAX below. Capping after each digit keeps the next
    // multiplication by ten within 64 bits.
    constexpr int64_t kLimit = static_cast<int64_t>(INT32_MAX) + 1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    out = static_cast<int32_t>(value);
    return true;
}

// Copies at most `size` - 1 bytes of `text` after what `buffer` holds.
void AppendBounded(char* buffer, int32_t size, const char* text) {
    const size_t used = std::strlen(buffer);
    // `buffer` must hold a terminated string shorter than `size`, or this subtraction wraps. With
    // 500 of 512 bytes used, room is 11 and the last byte is left for the terminator.
    size_t room = static_cast<size_t>(size) - 1 - used;
    size_t n = 0;
    while (n < room && text[n]) {
        buffer[used + n] = text[n];
        ++n;
    }
    buffer[used + n] = 0;
}

}  // namespace

// Gives null rather than an exception when the allocation fails, so the caller has to test the
// result.
CHudElement* CreateHudMenu() { return new (std::nothrow) CHudMenu; }

QM_HUD_PANEL_MAPS_DEFINE(CHudMenu, "CHudMenu", tessel::Panel)

CHudMenu::CHudMenu() : CHudElement("CHudMenu"), tessel::Panel(nullptr, "HudMenu") {
    GetMessageMap();
    // A local static is initialised once, so the first menu constructed registers the variables
    // and a later one does not add them again.
    static const bool s_variables = [this] {
        tessel::AnimationVarMap* map = GetAnimationMap();
        using tessel::AddAnimationVar;
        AddAnimationVar<&CHudMenu::m_flOpenCloseTime>(map, "OpenCloseTime", "m_flOpenCloseTime", "float", "1");
        AddAnimationVar<&CHudMenu::m_flBlur>(map, "Blur", "m_flBlur", "float", "0");
        AddAnimationVar<&CHudMenu::m_flTextScan>(map, "TextScane", "m_flTextScan", "float", "1");
        AddAnimationVar<&CHudMenu::m_flAlphaOverride>(map, "Alpha", "m_flAlphaOverride", "float", "255.0");
        AddAnimationVar<&CHudMenu::m_flSelectionAlphaOverride>(map, "SelectionAlpha", "m_flSelectionAlphaOverride",
                                                              "float", "255.0");
        AddAnimationVar<&CHudMenu::m_hTextFont>(map, "TextFont", "m_hTextFont", "tessel::HFont", "MenuTextFont");
        AddAnimationVar<&CHudMenu::m_hItemFont>(map, "ItemFont", "m_hItemFont", "tessel::HFont", "MenuItemFont");
        AddAnimationVar<&CHudMenu::m_hItemFontPulsing>(map, "ItemFontPulsing", "m_hItemFontPulsing",
                                                       "tessel::HFont", "MenuItemFontPulsing");
        AddAnimationVar<&CHudMenu::m_MenuColor>(map, "MenuColor", "m_MenuColor", "Color", "MenuColor");
        AddAnimationVar<&CHudMenu::m_ItemColor>(map, "MenuItemColor", "m_ItemColor", "Color", "ItemColor");
        AddAnimationVar<&CHudMenu::m_BoxColor>(map, "MenuBoxColor", "m_BoxColor", "Color", "MenuBoxBg");
        return true;
    }();
    (void)s_variables;
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

const char* CHudMenu::RawText() { return g_szMenuString; }
const char16_t* CHudMenu::DisplayedText() { return g_szPrelocalisedMenuString; }

// ---- Lifecycle -----------------------------------------------------------------

void CHudMenu::Init() {
    Get_UserMessages()->HookMessage("ShowMenu", &ShowMenu_OnMessage);
    m_bMenuTakesInput = false;
    m_bMenuDisplayed = false;
    m_bitsValidSlots = 0;
    m_Processed.RemoveAll();
    m_nMaxPixels = 0;
    m_nHeight = 0;
    Reset();
}

void CHudMenu::Reset() {
    g_szMenuString[0] = 0;
    // Makes the next piece start a new text instead of joining the one just cleared.
    m_fWaitingForMore = 0;
}

bool CHudMenu::WantsToDraw() {
    if (!CHudElement::WantsToDraw() || !m_bMenuDisplayed) return false;
    // A shutoff time of 0 or below means no limit. This query itself switches the menu off, and as
    // IsMenuOpen tests m_bMenuDisplayed too, a menu that has timed out no longer counts as open.
    if (m_flShutoffTime > 0.0f && m_flShutoffTime <= engineglobals::RealTime()) {
        m_bMenuDisplayed = false;
        return false;
    }
    return true;
}

// ---- Message and selection -----------------------------------------------------

void CHudMenu::OnShowMenuMessage(CBitStreamReader& reader) {
    const int32_t slots = reader.ReadSignedShort();
    const int32_t displayTime = reader.ReadSignedByte();
    const int32_t more = static_cast<int32_t>(reader.ReadByte());
    // Read whole before anything changes: a cut message leaves the menu alone.
    static char s_piece[kPieceBytes];
    s_piece[0] = 0;
    if (slots != 0) reader.ReadString(s_piece, sizeof s_piece);
    if (reader.overflowed) return;

    m_bitsValidSlots = slots;
    // The animation's time is added to the server's seconds: 10 received at real time 100 with
    // m_flOpenCloseTime 1 gives 111.
    m_flShutoffTime = displayTime > 0 ? static_cast<float>(displayTime) + m_flOpenCloseTime + engineglobals::RealTime() : -1.0f;

    if (slots != 0) {
        // A piece joins the earlier text only if the message before it announced more; otherwise
        // it replaces that text.
        if (m_fWaitingForMore) {
            AppendBounded(g_szMenuString, sizeof g_szMenuString, s_piece);
        } else {
            g_szMenuString[0] = 0;
            AppendBounded(g_szMenuString, sizeof g_szMenuString, s_piece);
        }
        if (!more) {
            StartHudEvent("MenuOpen");
            // Forgets the previous menu's choice, or Paint would pulse the line with the same
            // number in this one.
            m_nSelectedItem = -1;
            char expanded[kExpandedTextBytes];
            const char* names = hudtextmessage ? hudtextmessage->ExpandMessageNames(g_szMenuString) : g_szMenuString;
            V_CopyN(expanded, names ? names : "", sizeof expanded);
            for (char* c = expanded; *c; ++c)
                if (*c == '\r') *c = '\n';
            // The displayed text holds what the raw text could.
            expanded[kRawTextBytes - 1] = 0;
            g_szPrelocalisedMenuString[0] = 0;
            if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
                // The size passed is in bytes, not characters.
                localize->ConvertNarrowToWide(expanded, g_szPrelocalisedMenuString, sizeof g_szPrelocalisedMenuString);
            } else {
                // Without a localiser each byte becomes one character. The cast to unsigned char
                // prevents sign extension: 0xE9 becomes 0x00E9, not 0xFFE9.
                int32_t n = 0;
                for (; expanded[n] && n < kDisplayChars - 1; ++n)
                    g_szPrelocalisedMenuString[n] = static_cast<unsigned char>(expanded[n]);
                g_szPrelocalisedMenuString[n] = 0;
            }
            ProcessText();
        }
        m_bMenuDisplayed = true;
        m_bMenuTakesInput = true;
    } else {
        m_bMenuTakesInput = false;
        // Input stops at once, but the menu stays displayed while the closing animation plays.
        m_flShutoffTime = m_flOpenCloseTime + engineglobals::RealTime();
        StartHudEvent("MenuClose");
    }
    // Stored last, since the code above still needs the previous message's value.
    m_fWaitingForMore = more;
}

// Item n is bit n - 1 of the slots: with 0x0005, items 1 and 3 are accepted and 2 is ignored.
// m_bMenuTakesInput is not tested here; IsMenuOpen answers that.
void CHudMenu::SelectMenuItem(int32_t n) {
    // Slots are 32 bits wide once sign-extended; no key reaches past them.
    if (n < 1 || n > 32 || !(static_cast<uint32_t>(m_bitsValidSlots) & (1u << (n - 1)))) return;
    char command[32];
    V_FormatN(command, sizeof command, "menuselect %d\n", static_cast<int>(n));
    if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
    m_nSelectedItem = n;
    StartHudEvent("MenuPulse");
    m_bMenuTakesInput = false;
    m_flShutoffTime = m_flOpenCloseTime + engineglobals::RealTime();
    StartHudEvent("MenuClose");
}

// ---- Lines ---------------------------------------------------------------------

void CHudMenu::ProcessText() {
    // Starts from nothing because ApplyScheme calls this again for the same text; the lines would
    // otherwise double.
    m_Processed.RemoveAll();
    m_nMaxPixels = 0;
    m_nHeight = 0;
    const char16_t* text = g_szPrelocalisedMenuString;
    int32_t menuitem = 0;
    int32_t i = 0;
    while (i < kDisplayChars && text[i]) {
        // The buffer is terminated, so a non-zero character has a successor.
        if (text[i] == '-' && text[i + 1] == '>') {
            // In "->1. Yes" the item is 1 and the line begins after the arrow, so its digit is
            // still shown. If no number follows, menuitem stays as it was.
            ParseItemNumber(text + i + 2, menuitem);
            i += 2;
        }
        const int32_t start = i;
        while (i < kDisplayChars && text[i] && text[i] != '\n') ++i;
        // Empty lines are not stored, so they take up no height.
        if (i > start) {
            CHudMenuLine_t line;
            line.menuitem = menuitem;
            line.startchar = start;
            line.length = i - start;
            m_Processed.Append(line);
            menuitem = 0;
        }
        if (i < kDisplayChars && text[i] == '\n') ++i;
    }

    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    for (int32_t l = 0; l < m_Processed.Count(); ++l) {
        CHudMenuLine_t& line = m_Processed[l];
        // Must be the font Paint draws the line in, as these sizes set the box and the line
        // spacing.
        const HFont font = line.menuitem != 0 ? m_hItemFont : m_hTextFont;
        line.pixels = 0;
        line.height = surface ? surface->GetFontTall(font) : 0;
        if (surface)
            for (int32_t c = 0; c < line.length; ++c)
                line.pixels += surface->GetCharacterWidth(font, text[line.startchar + c]);
        if (line.pixels > m_nMaxPixels) m_nMaxPixels = line.pixels;
        m_nHeight += line.height;
    }
}

// ---- Scheme and paint ----------------------------------------------------------

void CHudMenu::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    GetPosition(x, y);
    Get_HudSize(wide, tall);
    SetRect(0, y, wide, tall - y);
    // Widths and heights depend on the fonts, so they are measured again after a scheme change.
    ProcessText();
}

void CHudMenu::PaintChars(const char16_t* text, int32_t count, HFont font, Color colour, int32_t x, int32_t y) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(colour);
    // The position is set once per run; the surface is left to advance it from character to
    // character.
    surface->DrawSetTextPos(x, y);
    for (int32_t i = 0; i < count; ++i) surface->DrawUnicodeChar(text[i]);
}

void CHudMenu::Paint() {
    if (!m_bMenuDisplayed) return;
    const float selectionAlpha = m_flSelectionAlphaOverride / 255.0f;
    // The 20 is the box's padding, 10 on each side. On a screen 480 high, 100 pixels of lines
    // start at 180 and the box reaches from 170 to 290.
    int32_t y = static_cast<int32_t>(static_cast<float>(Get_ScreenHeight() - m_nHeight - 20) * 0.5f);
    DrawCorneredBox(10, y - 10, m_nMaxPixels + 20, m_nHeight + 20, m_BoxColor, selectionAlpha, false);

    Color itemColour = m_ItemColor;
    Color textColour = m_MenuColor;
    // The local copies are scaled, not the animation variables, which would otherwise grow fainter
    // with each frame.
    itemColour[3] = static_cast<uint8_t>(static_cast<float>(itemColour.a()) * selectionAlpha);
    textColour[3] = static_cast<uint8_t>(static_cast<float>(textColour.a()) * selectionAlpha);

    const char16_t* text = g_szPrelocalisedMenuString;
    constexpr int32_t x = 20;
    for (int32_t l = 0; l < m_Processed.Count(); ++l) {
        const CHudMenuLine_t& line = m_Processed[l];
        const bool item = line.menuitem != 0;
        const Color colour = item ? itemColour : textColour;
        int32_t count = line.length;
        if (item) {
            // Items are revealed from the left: at 0.5 a line of 9 characters draws 4. The clamps
            // keep a script value outside 0..1 from reading beyond the line.
            count = static_cast<int32_t>(static_cast<float>(line.length) * m_flTextScan);
            if (count < 0) count = 0;
            if (count > line.length) count = line.length;
        }
        const char16_t* chars = text + line.startchar;
        PaintChars(chars, count, item ? m_hItemFont : m_hTextFont, colour, x, y);
        if (m_nSelectedItem >= 0 && line.menuitem == m_nSelectedItem) {
            // A script's blur past the cap would otherwise stall the frame (at
            // 2^24 subtracting 1 no longer changes a float).
            float blur = m_flBlur;
            for (int32_t draws = 0; blur > 0.0f && draws < kMaxPulseDraws; blur -= 1.0f, ++draws) {
                Color pulse = colour;
                // The fraction left over becomes one fainter draw: a blur of 2.5 gives two draws
                // at full alpha and one at half.
                if (blur < 1.0f) pulse[3] = static_cast<uint8_t>(static_cast<float>(pulse.a()) * blur);
                PaintChars(chars, count, m_hItemFontPulsing, pulse, x, y);
            }
        }
        y += line.height;
    }
}
