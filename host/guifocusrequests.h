// The focus requests that reach the engine's root panels
// (HostInput::RequestKeyFocus), counted whatever the popup rule then makes
// of them: the rule gives a shown popup the focus anyway, so only the count
// tells a control that stopped asking. Counted for the whole process; tests
// compare the count before and after what they do.
#pragma once
#include <cstdint>

#include "engine/tessel.h"

namespace host {

int32_t RootFocusRequests();
// The panel the last request named; 0 before any or once that panel is freed.
tessel::PanelHandle LastRootFocusRequest();

}  // namespace host
