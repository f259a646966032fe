// One system-wide hot key registered on a window: the media keys reach the
// music player through these even while the game has the focus.
#pragma once
#include <cstdint>

#include "os/windowhost.h"

namespace qm::input {

class hotkey {
public:
    hotkey() = default;
    // Unregisters the key. The global atom stays: the system keeps atoms
    // for the session, and the same name gives the same one again.
    virtual ~hotkey();

    // Registers the key on the window under a global atom named after the
    // window handle, the modifiers and the virtual key ("qm_input_hotkey_%i%i%i",
    // decimal numbers run together), unregistering a previous registration
    // first. The window and the atom are kept even when registration fails
    // (another program holds the key); the result says whether it worked.
    bool set(os::WindowHandle window, uint32_t modifiers, uint32_t virtual_key);
    // The form the music player uses: no modifier keys.
    bool set(os::WindowHandle window, uint32_t virtual_key);
    // Unregisters the key when a window is kept, and forgets the window.
    void unregister();
    // The identifier the hot-key message carries: the atom, 0 before the
    // first registration.
    int32_t get_id() const { return id; }

    hotkey(const hotkey&) = delete;
    hotkey& operator=(const hotkey&) = delete;

private:
    int32_t id = 0;                     // global atom, zero-extended
    os::WindowHandle window = nullptr;  // null when not registered
};

}  // namespace qm::input
