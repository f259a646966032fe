// The client scene "diagnostics": the developer read-outs over an empty
// screen, fed by a scripted net channel and a steady frame clock.
#pragma once

#include "host/clientscenes.h"

namespace host {

// Puts the scene's client scheme (the inspector's colours) in place before
// the module starts.
void DiagnosticsScene_Prepare(FakeEngine& engine);
bool DiagnosticsScene_Build(ClientSceneContext& context);
void DiagnosticsScene_Frame(ClientSceneContext& context, int frame);
void DiagnosticsScene_Teardown(ClientSceneContext& context);

}  // namespace host
