// A module loaded the way the engine loads it: by file, then its single
// export CreateInterface.
#pragma once
#include <string>

#include "engine/interface.h"
#include "os/os.h"

namespace host {

class HostModule {
public:
    HostModule() = default;
    ~HostModule() { Unload(); }
    HostModule(const HostModule&) = delete;
    HostModule& operator=(const HostModule&) = delete;

    // Loads "<dir>/<name><platform suffix>". False with a reason in Error().
    bool Load(const std::string& dir, const std::string& name);
    void Unload();

    bool IsLoaded() const { return m_lib != nullptr; }
    CreateInterfaceFn Factory() const { return m_factory; }
    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

    // Asks the module for an interface; the return code goes to `returnCode` when given.
    void* Get(const char* name, int32_t* returnCode = nullptr) const;

private:
    os::LibraryHandle m_lib = nullptr;
    CreateInterfaceFn m_factory = nullptr;
    std::string m_path;
    std::string m_error;
};

// Folder holding the built modules and programs.
std::string DefaultBinDir();

}  // namespace host
