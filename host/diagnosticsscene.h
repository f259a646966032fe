// The client scene "diagnostics": the developer read-outs over an empty
// screen, fed by a scripted net channel and a steady frame clock.
#pragma once

#include "host/clientscenes.h"

namespace host {

bool DiagnosticsScene_Build(ClientSceneContext& context);
void DiagnosticsScene_Frame(ClientSceneContext& context, int frame);
void DiagnosticsScene_Teardown(ClientSceneContext& context);

}  // namespace host
