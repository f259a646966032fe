/*
 * Maps integer handles to records of a file name, a path id and the joined panels. Each public
 * function goes through Find, except creation and destruction, which work on the map itself; a
 * handle that finds nothing gives a neutral answer instead of an error. Panel pointers are
 * borrowed, so a panel has to leave before it dies.
 */
#include "tessel/keybindingscontext.h"

#include <map>
#include <string>

#include "lattice/utlvector.h"

namespace tessel {

namespace {

struct Context {
    std::string fileName;
    std::string pathId;
    bool hasPathId = false;
    CUtlVector<Panel*> panels;  // borrowed: each panel leaves in its destructor
};

struct Registry {
    std::map<KeyBindingsContextHandle, Context> contexts;
    KeyBindingsContextHandle next = 0;
};

// Built on first use, so the order in which static objects are initialised does not matter.
Registry& Contexts() {
    static Registry registry;
    return registry;
}

// The pointer stays good while other contexts come and go, because map entries do not move;
// erasing this context ends it.
Context* Find(KeyBindingsContextHandle context) {
    auto& contexts = Contexts().contexts;
    const auto found = contexts.find(context);
    return found == contexts.end() ? nullptr : &found->second;
}

}  // namespace

KeyBindingsContextHandle CreateKeyBindingsContext(const char* fileName, const char* pathId) {
    Registry& registry = Contexts();
    // Handles are never reused, so a stale one cannot name a later context.
    if (registry.next == INT32_MAX) return kInvalidKeyBindingsContext;
    const KeyBindingsContextHandle handle = registry.next++;
    Context& context = registry.contexts[handle];
    context.fileName = fileName ? fileName : "";
    // Remembered apart from the text so that a null path id and an empty one stay distinct.
    context.hasPathId = pathId != nullptr;
    context.pathId = pathId ? pathId : "";
    return handle;
}

void DestroyKeyBindingsContext(KeyBindingsContextHandle context) { Contexts().contexts.erase(context); }

// The text belongs to the context: copy it if it must outlive DestroyKeyBindingsContext.
const char* KeyBindingsContextFileName(KeyBindingsContextHandle context) {
    const Context* c = Find(context);
    return c ? c->fileName.c_str() : "";
}

const char* KeyBindingsContextPathId(KeyBindingsContextHandle context) {
    const Context* c = Find(context);
    return c && c->hasPathId ? c->pathId.c_str() : nullptr;
}

void JoinKeyBindingsContext(KeyBindingsContextHandle context, Panel* panel) {
    Context* c = Find(context);
    if (c && panel && !c->panels.Contains(panel)) c->panels.Append(panel);
}

void LeaveKeyBindingsContext(KeyBindingsContextHandle context, Panel* panel) {
    if (Context* c = Find(context)) c->panels.RemoveFirstEqual(panel);
}

int32_t KeyBindingsContextPanelCount(KeyBindingsContextHandle context) {
    const Context* c = Find(context);
    return c ? c->panels.Count() : 0;
}

bool KeyBindingsContextHasPanel(KeyBindingsContextHandle context, Panel* panel) {
    const Context* c = Find(context);
    return c && c->panels.Contains(panel);
}

}  // namespace tessel
