#include "hud/centerprint.h"

#include "frame/interface.h"
#include "tessel/toolkit.h"

namespace {
CCenterPrint g_CenterPrint;
}

ICenterPrint* Get_CenterPrintInterface() { return &g_CenterPrint; }
CCenterPrint* Get_CenterPrint() { return &g_CenterPrint; }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CCenterPrint, ICenterPrint, VCENTERPRINT_INTERFACE_VERSION, g_CenterPrint);

void CCenterPrint::Print(const char16_t* text) {
    ++m_nPrints;
    int32_t n = 0;
    if (text)
        for (; n < kMaxChars - 1 && text[n] != u'\0'; ++n) m_szText[n] = text[n];
    m_szText[n] = u'\0';
}

void CCenterPrint::Print(const char* text) {
    char16_t wide[kMaxChars] = {};
    if (text) {
        if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
            localize->ConvertNarrowToWide(text, wide, sizeof wide);
        } else {
            for (int32_t n = 0; n < kMaxChars - 1 && text[n] != '\0'; ++n)
                wide[n] = static_cast<char16_t>(static_cast<uint8_t>(text[n]));
        }
    }
    Print(static_cast<const char16_t*>(wide));
}
