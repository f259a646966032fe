// The numbered text menu a server opens with "ShowMenu": lines of text, some
// of them numbered items the player picks with the number keys; the choice
// goes back as "menuselect <n>". Opening, the chosen item's pulse and
// closing are events of the HUD's animation script.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"
#include "lattice/utlvector.h"

class CBitStreamReader;

struct CHudMenuLine_t {
    int32_t menuitem = 0;   // item number; 0 for a plain text line
    int32_t startchar = 0;  // first character in the displayed text
    int32_t length = 0;     // characters
    int32_t pixels = 0;     // width in its font
    int32_t height = 0;     // its font's height
};

class CHudMenu : public CHudElement, public tessel::Panel {
public:
    // The text as the server sent it, terminator included; longer text is cut.
    static constexpr int32_t kRawTextBytes = 512;
    // The text with its "#" names expanded, before it is cut to the raw size.
    static constexpr int32_t kExpandedTextBytes = 1024;
    // The displayed text in wide characters, terminator included.
    static constexpr int32_t kDisplayChars = 512;
    // One message's piece of the text, terminator included.
    static constexpr int32_t kPieceBytes = 2048;

    CHudMenu();
    QM_HUD_PANEL_MAPS();

    void Init() override;
    // Empties the raw text; a menu on screen stays.
    void Reset() override;
    // Hides the menu once its close time (engine real time) has come.
    bool WantsToDraw() override;

    // On screen and still taking a choice.
    bool IsMenuOpen() const { return m_bMenuDisplayed && m_bMenuTakesInput; }
    // Key n picks item n when the menu's slots allow it.
    void SelectMenuItem(int32_t n);
    void OnShowMenuMessage(CBitStreamReader& reader);
    // Splits the displayed text into lines and measures them.
    void ProcessText();

    int32_t LineCount() const { return m_Processed.Count(); }
    const CHudMenuLine_t& LineAt(int32_t i) const { return m_Processed[i]; }
    int32_t MenuWidth() const { return m_nMaxPixels; }
    int32_t MenuHeight() const { return m_nHeight; }
    bool IsDisplayed() const { return m_bMenuDisplayed; }
    int32_t ValidSlots() const { return m_bitsValidSlots; }
    float CloseTime() const { return m_flShutoffTime; }
    int32_t SelectedItem() const { return m_nSelectedItem; }
    // The module's two text buffers.
    static const char* RawText();
    static const char16_t* DisplayedText();

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

private:
    // Draws the characters one by one: the text is the server's and is
    // never a format.
    void PaintChars(const char16_t* text, int32_t count, HFont font, Color colour, int32_t x, int32_t y);

    CUtlVector<CHudMenuLine_t> m_Processed;
    int32_t m_nMaxPixels = 0;  // widest line
    int32_t m_nHeight = 0;     // sum of line heights
    bool m_bMenuDisplayed = false;
    int32_t m_bitsValidSlots = 0;   // bit n - 1: key n picks an item
    float m_flShutoffTime = -1.0f;  // engine real time; -1 no limit
    int32_t m_fWaitingForMore = 0;  // the last message announced more text
    int32_t m_nSelectedItem = -1;
    bool m_bMenuTakesInput = false;

public:
    // Animation variables.
    float m_flOpenCloseTime = 0.0f;  // seconds
    float m_flBlur = 0.0f;           // extra pulsing draws of the chosen item
    float m_flTextScan = 0.0f;       // share of each item line revealed, 0..1
    float m_flAlphaOverride = 0.0f;  // published for scripts; not read here
    float m_flSelectionAlphaOverride = 0.0f;
    HFont m_hTextFont = 0;
    HFont m_hItemFont = 0;
    HFont m_hItemFontPulsing = 0;
    Color m_MenuColor;
    Color m_ItemColor;
    Color m_BoxColor;
};

// The element's factory in the HUD's creation list.
CHudElement* CreateHudMenu();
