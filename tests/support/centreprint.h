// What the centre print shows now: its label's text while the print has not
// run out; empty before the label exists, once cleared or timed out.
#pragma once
#include <cstdint>
#include <string>

#include "hud/centerprint.h"

namespace qmtest {

inline std::u16string CentrePrintShown(float now) {
    CCenterStringLabel* label = Get_CenterPrint()->GetLabel();
    if (!label || label->GetExpiryTime() <= now) return u"";
    char16_t text[1024];
    label->GetText(text, static_cast<int32_t>(sizeof text));
    return text;
}

}  // namespace qmtest
