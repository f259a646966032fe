// Handing a kept tool message back to the client: the tools replay the
// "TempEntity" records they were sent through the client tools' temp-entity
// entry, as the engine's tools do when they play a recording.
#pragma once

#include "host/toolframework.h"

class KeyValues;
class IClientTools;

namespace host {

// A fresh key-value tree of the kept one: values as their text (the client
// reads text as a number when it asks for one), pointer values as
// pointers. The caller destroys the tree.
KeyValues* ToolTreeToKeyValues(const ToolMessageNode& tree);

// Rebuilds the tree and hands it to the client tools' replay entry.
void ReplayToolTree(IClientTools& clientTools, const ToolMessageNode& tree);

}  // namespace host
