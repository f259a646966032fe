// A private copy of the client module for tests that need the module's
// statics as they are right after loading.
#pragma once
#include <filesystem>
#include <random>
#include <string>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/hostmodule.h"

namespace testhost {

// A private copy of the client module: loading a file of another path gives
// a fresh module with its own statics.
class FreshClient {
public:
    FreshClient() {
        // Other test runs may copy the module at the same time: the folder
        // name is drawn at random and must be new.
        static std::random_device s_random;
        do {
            m_dir = std::filesystem::temp_directory_path() / ("qm_client_copy_" + std::to_string(s_random()));
        } while (!std::filesystem::create_directory(m_dir));
        const std::string file = std::string("client") + os::SharedLibrarySuffix();
        std::filesystem::copy_file(std::filesystem::path(host::DefaultBinDir()) / file, m_dir / file,
                                   std::filesystem::copy_options::overwrite_existing);
        m_loaded = m_module.Load(m_dir.string(), "client");
        m_client =
            m_loaded ? static_cast<IBaseClientDLL*>(m_module.Get(CLIENT_DLL_INTERFACE_VERSION)) : nullptr;
    }
    ~FreshClient() {
        m_module.Unload();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    bool Loaded() const { return m_loaded && m_client; }
    const std::string& Error() const { return m_module.Error(); }
    IBaseClientDLL* operator->() const { return m_client; }

    int32_t Init(host::FakeEngine& engine) {
        engine.MakeCurrent();
        // The surface files are read at start-up only.
        host::SurfaceSandbox surfaces(engine.fileSystem);
        return m_client->Init(host::FakeEngine::AppSystemFactory(), host::FakeEngine::PhysicsFactory(),
                              &engine.globals);
    }

private:
    std::filesystem::path m_dir;
    host::HostModule m_module;
    bool m_loaded = false;
    IBaseClientDLL* m_client = nullptr;
};

}  // namespace testhost
