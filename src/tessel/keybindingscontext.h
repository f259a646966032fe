// Key-bindings contexts: a module-wide registry, by handle, of the key
// binding files panels share. Each context holds the file's name, the path
// id it is read under and the panels that joined it. Reading binding files
// is not done here; panels only report the file's name and path id.
#pragma once
#include <cstdint>

namespace tessel {

class Panel;

using KeyBindingsContextHandle = int32_t;
constexpr KeyBindingsContextHandle kInvalidKeyBindingsContext = -1;

// A new context; the texts are copied, a null path id stays null.
KeyBindingsContextHandle CreateKeyBindingsContext(const char* fileName, const char* pathId);
// Forgets the context; its panels keep the stale handle, which names nothing.
void DestroyKeyBindingsContext(KeyBindingsContextHandle context);

// Empty text and null for a handle that names no context.
const char* KeyBindingsContextFileName(KeyBindingsContextHandle context);
const char* KeyBindingsContextPathId(KeyBindingsContextHandle context);

// A panel joins a context once; leaving one it is not in does nothing.
void JoinKeyBindingsContext(KeyBindingsContextHandle context, Panel* panel);
void LeaveKeyBindingsContext(KeyBindingsContextHandle context, Panel* panel);
// Panels in the context, 0 for a handle that names none.
int32_t KeyBindingsContextPanelCount(KeyBindingsContextHandle context);
bool KeyBindingsContextHasPanel(KeyBindingsContextHandle context, Panel* panel);

}  // namespace tessel
