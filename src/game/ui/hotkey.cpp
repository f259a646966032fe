#include "game/ui/hotkey.h"

#include "lattice/strtools.h"

namespace qm::input {

namespace {
// Room for the prefix and three decimal numbers with their signs.
constexpr int32_t kAtomNameSize = 256;
}  // namespace

hotkey::~hotkey() { unregister(); }

bool hotkey::set(os::WindowHandle target, uint32_t modifiers, uint32_t virtual_key) {
    unregister();
    char name[kAtomNameSize];
    // The handle's value as a number: the system's handles fit 32 bits.
    V_FormatN(name, sizeof name, "qm_input_hotkey_%i%i%i",
              static_cast<int32_t>(reinterpret_cast<intptr_t>(target)), static_cast<int32_t>(modifiers),
              static_cast<int32_t>(virtual_key));
    os::IWindowHostService& windows = os::WindowHostService();
    id = static_cast<int32_t>(windows.AddGlobalAtom(name));
    window = target;
    return windows.RegisterHotKey(window, id, modifiers, virtual_key);
}

bool hotkey::set(os::WindowHandle target, uint32_t virtual_key) { return set(target, 0, virtual_key); }

void hotkey::unregister() {
    if (!window) return;
    os::WindowHostService().UnregisterHotKey(window, id);
    window = nullptr;
}

}  // namespace qm::input
