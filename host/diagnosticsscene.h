// The client scene "diagnostics": the developer read-outs over an empty
// screen, fed by a scripted net channel and a steady frame clock.
#pragma once

#include "host/clientscenes.h"

namespace host::diagnosticsscene {

ClientScene Scene();

}  // namespace host::diagnosticsscene
