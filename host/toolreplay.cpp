/*
 * Copies a recorded message tree recursively into fresh key-values and lends that copy to the
 * client for a single call.
 */
#include "host/toolreplay.h"

#include "engine/clientinterfaces.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

void FillNode(KeyValues* node, const ToolMessageNode& kept, int32_t depth) {
    // A pointer wins over text, and a node with children gets no text of its own even if one was
    // kept.
    if (kept.isPointer) {
        node->SetPtr(nullptr, reinterpret_cast<void*>(kept.pointer));
    } else if (kept.children.empty()) {
        node->SetString(nullptr, kept.value.c_str());
    }
    // The kept trees are cut at the same depth when they are copied.
    if (depth >= 32) return;
    // The root is depth 0, so a node at depth 32 still gets its value but loses its children.
    for (const ToolMessageNode& child : kept.children) {
        KeyValues* sub = new KeyValues(child.name.c_str());
        FillNode(sub, child, depth + 1);
        node->AppendChild(sub);
    }
}

}  // namespace

KeyValues* ToolTreeToKeyValues(const ToolMessageNode& tree) {
    KeyValues* root = new KeyValues(tree.name.c_str());
    FillNode(root, tree, 0);
    return root;
}

void ReplayToolTree(IClientTools& clientTools, const ToolMessageNode& tree) {
    KeyValues* record = ToolTreeToKeyValues(tree);
    clientTools.TriggerTempEntity(record);
    // The tree is owned here, so the record is valid only during the call above.
    record->Destroy();
}

}  // namespace host
