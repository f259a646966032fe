/*
 * Answers requests by exact version string with the address of one shared object per interface,
 * built on first use.
 */
#include "host/enginefactory.h"

#include <cstring>

#include "engine/interface.h"

namespace host {

FakeEngineCvar& EngineCvar() {
    static FakeEngineCvar s_cvar;
    return s_cvar;
}

FakeFileSystem& EngineFileSystem() {
    static FakeFileSystem s_fileSystem;
    return s_fileSystem;
}

void* EngineFactory(const char* name, int32_t* returnCode) {
    void* object = nullptr;
    // Cast to the interface before becoming void*, so the caller can cast the address straight
    // back to that interface.
    if (name && std::strcmp(name, CVAR_INTERFACE_VERSION) == 0)
        object = static_cast<ICvar*>(&EngineCvar());
    else if (name && std::strcmp(name, FILESYSTEM_INTERFACE_VERSION) == 0)
        object = static_cast<IFileSystem*>(&EngineFileSystem());
    if (returnCode) *returnCode = object ? IFACE_OK : IFACE_FAILED;
    return object;
}

}  // namespace host
