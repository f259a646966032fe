#include "host/session.h"

#include <cstring>

#include "engine/clientinterfaces.h"
#include "engine/materialproxy.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/inputscript.h"
#include "host/interfacenames.h"
#include "plinth/commandline.h"
#include "plinth/memalloc.h"

namespace host {

namespace {

bool IsMaterialProxyName(const char* name) {
    const char* suffix = IMATERIAL_PROXY_INTERFACE_VERSION;
    size_t n = std::strlen(name), s = std::strlen(suffix);
    return n > s && std::strcmp(name + n - s, suffix) == 0;
}

// Starts the client the way the engine does, runs one level and shuts the
// client down, reporting each phase. True when every phase went as the
// engine expects and start-up's memory came back.
bool RunLifecycle(const HostModule& client, std::FILE* out) {
    auto* clientDll = static_cast<IBaseClientDLL*>(client.Get(CLIENT_DLL_INTERFACE_VERSION));
    if (!clientDll) {
        std::fprintf(out, "client: no \"%s\" to start\n", CLIENT_DLL_INTERFACE_VERSION);
        return false;
    }
    FakeEngine engine;
    engine.globals.maxClients = 8;

    const MemAllocStats before = g_pMemAlloc->GetTagStats("client");
    const int32_t started =
        clientDll->Init(FakeEngine::AppSystemFactory(), FakeEngine::PhysicsFactory(), &engine.globals);
    std::fprintf(out, "client: start-up %s (%zu names asked of the application factory, %zu of the physics "
                      "factory, %d console variables and commands registered)\n",
                 started == 1 ? "ok" : "FAILED", engine.app.Log().size(), engine.physics.Log().size(),
                 engine.console.Count());
    if (started != 1) return false;

    clientDll->LevelInitBeforeEntities(kSessionMap);
    clientDll->LevelInitAfterEntities();
    std::fprintf(out, "client: level \"%s\" started (%zu console commands issued)\n", kSessionMap,
                 engine.engineClient.Commands().size());
    const bool inputOk = RunInputScript(clientDll, engine, out);
    clientDll->ShutdownLevel();
    std::fprintf(out, "client: level ended\n");
    clientDll->Shutdown();
    const MemAllocStats after = g_pMemAlloc->GetTagStats("client");
    std::fprintf(out, "client: shut down; %lld blocks live before start-up, %lld after shutdown (%d kept until "
                      "unload), model-cache locks %d taken, %d released\n",
                 static_cast<long long>(before.liveBlocks), static_cast<long long>(after.liveBlocks),
                 kClientBlocksKeptUntilUnload, engine.modelCache.Begins(), engine.modelCache.Ends());
    return inputOk && after.liveBlocks == before.liveBlocks + kClientBlocksKeptUntilUnload &&
           engine.modelCache.Begins() == engine.modelCache.Ends() && engine.modelCache.Unbalanced() == 0;
}

}  // namespace

int RunDefaultSession(const SessionOptions& options, std::FILE* out) {
    CommandLine_Plinth()->SetCommandLine(options.commandLine.c_str());
    const std::string binDir = options.binDir.empty() ? DefaultBinDir() : options.binDir;

    HostModule client;
    if (!client.Load(binDir, "client")) {
        std::fprintf(out, "qmhost: cannot load the client module: %s\n", client.Error().c_str());
        std::fprintf(out, "session finished: failed\n");
        return 1;
    }
    std::fprintf(out, "qmhost: loaded %s\n", client.Path().c_str());

    const MemAllocStats before = g_pMemAlloc->GetTagStats("client");
    int answered = 0, proxies = 0;
    for (int i = 0; i < kClientInterfaceNameCount; ++i) {
        const char* name = kClientInterfaceNames[i];
        int32_t code = -1;
        void* object = client.Get(name, &code);
        const bool ok = object && code == IFACE_OK;
        answered += ok ? 1 : 0;
        if (options.verbose || !ok)
            std::fprintf(out, "  %-42s %s\n", name, ok ? "ok" : "MISSING");
        // Proxy factories make a new object per call: hand it straight back.
        if (ok && IsMaterialProxyName(name)) {
            static_cast<IMaterialProxy*>(object)->Release();
            ++proxies;
        }
    }
    const MemAllocStats after = g_pMemAlloc->GetTagStats("client");
    std::fprintf(out, "client: %d of %d interface names answered (%d material proxies made and released)\n",
                 answered, kClientInterfaceNameCount, proxies);
    std::fprintf(out, "client: %lld allocations under tag \"client\", %lld blocks live before and %lld after\n",
                 static_cast<long long>(after.totalAllocs - before.totalAllocs),
                 static_cast<long long>(before.liveBlocks), static_cast<long long>(after.liveBlocks));

    int32_t code = -1;
    const bool unknownRejected = client.Get("vclient013", &code) == nullptr && code == IFACE_FAILED;
    std::fprintf(out, "client: unknown name \"vclient013\" %s\n", unknownRejected ? "rejected" : "ACCEPTED");

    const bool lifecycleOk = RunLifecycle(client, out);
    const bool ok = answered == kClientInterfaceNameCount && unknownRejected &&
                    after.liveBlocks == before.liveBlocks && lifecycleOk;
    client.Unload();
    std::fprintf(out, "session finished: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

}  // namespace host
