/*
 * Loads one shared library and hands out its interfaces through the factory it exports. Load must
 * succeed before Get can reach the module; a failed Load leaves nothing loaded and its reason in
 * Error().
 */
#include "host/hostmodule.h"

namespace host {

bool HostModule::Load(const std::string& dir, const std::string& name) {
    Unload();
    m_path = dir + "/" + name + os::SharedLibrarySuffix();
    char error[512];
    m_lib = os::LoadSharedLibrary(m_path.c_str(), error, sizeof error);
    if (!m_lib) {
        m_error = error;
        return false;
    }
    m_factory = reinterpret_cast<CreateInterfaceFn>(os::FindSymbol(m_lib, CREATEINTERFACE_PROCNAME));
    if (!m_factory) {
        m_error = m_path + " has no export " CREATEINTERFACE_PROCNAME;
        // Unload leaves the path and the error text, so the reason survives.
        Unload();
        return false;
    }
    m_error.clear();
    return true;
}

void HostModule::Unload() {
    if (m_lib) os::UnloadSharedLibrary(m_lib);
    m_lib = nullptr;
    // Cleared with the library, so that a later Get reports IFACE_FAILED instead of calling into
    // unloaded code.
    m_factory = nullptr;
}

void* HostModule::Get(const char* name, int32_t* returnCode) const {
    if (!m_factory) {
        if (returnCode) *returnCode = IFACE_FAILED;
        return nullptr;
    }
    return m_factory(name, returnCode);
}

std::string DefaultBinDir() {
#ifdef _WIN32
    // A Windows tree is built on another system, so the build's folder means
    // nothing where it runs; the modules lie beside the program instead.
    char path[1024];
    if (os::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&DefaultBinDir), path, sizeof path)) {
        std::string dir(path);
        const size_t sep = dir.find_last_of("\\/");
        // Cuts at the last separator of either kind: "D:\run\host.exe" gives "D:\run".
        if (sep != std::string::npos) return dir.substr(0, sep);
    }
    return ".";
#else
    return QM_BIN_DIR;
#endif
}

}  // namespace host
