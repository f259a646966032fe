// The system's registry, read through advapi32.
#include "os/registry.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace os {

namespace {

// Only the value 1 selects the machine root; 0 and other numbers read from the current user.
HKEY RootKey(int32_t root) { return root == kRegistryLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

class SystemLayer final : public RegistryLayer {
public:
    bool QueryValue(int32_t root, const char* key, const char* value, uint32_t& type, uint8_t* data,
                    uint32_t& size) override {
        HKEY opened = nullptr;
        if (::RegOpenKeyA(RootKey(root), key, &opened) != ERROR_SUCCESS) return false;
        DWORD valueType = 0;
        // The same variable carries the buffer's capacity in and the value's length out. For a
        // value too large for the buffer the call fails, yet the needed length still reaches the
        // caller through `size`.
        DWORD bytes = size;
        const LONG result = ::RegQueryValueExA(opened, value, nullptr, &valueType, data, &bytes);
        ::RegCloseKey(opened);
        type = static_cast<uint32_t>(valueType);
        size = static_cast<uint32_t>(bytes);
        return result == ERROR_SUCCESS;
    }
};

}  // namespace

RegistryLayer* SystemRegistryLayer() {
    static SystemLayer layer;
    return &layer;
}

}  // namespace os
