// Text printed in the centre of the screen, in white.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "hud/globalpanels.h"

// The label that draws the text comes with the HUD's panels; until then the
// centre print keeps the last text it was given, so what would be shown can
// be read back.
class CCenterPrint : public ICenterPrint, public CGlobalPanelRecord {
public:
    // Characters kept, terminator included; a longer text is cut.
    static constexpr int32_t kMaxChars = 1024;

    // Shows the text (wide characters, terminated); null shows nothing.
    void Print(const char16_t* text);
    // The same for 8-bit text, converted as the localisation service does.
    void Print(const char* text) override;
    // Ends the shown text.
    void Clear() { m_szText[0] = u'\0'; }

    // What is shown now; empty when nothing.
    const char16_t* ShownText() const { return m_szText; }
    int32_t PrintCount() const { return m_nPrints; }

private:
    char16_t m_szText[kMaxChars] = {};
    int32_t m_nPrints = 0;
};

ICenterPrint* Get_CenterPrintInterface();
CCenterPrint* Get_CenterPrint();
