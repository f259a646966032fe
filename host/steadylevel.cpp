/*
 * Runs the session's level for a number of frames and measures the client module's time and
 * allocations once the level has settled. SteadyLevel::Start initialises the client on a set of
 * engine fakes and enters the level, RunFrame drives one frame and stores its two times, and Stop
 * undoes as much as Start got done. World owns the engine the client was initialised with, so it
 * has to outlive the client's shutdown. RunSteadySession loads the module, drives the frames and
 * turns the steady ones into the printed figures.
 */
#include "host/steadylevel.h"

#include <algorithm>
#include <string>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "host/decalscript.h"
#include "host/engineframe.h"
#include "host/entityscript.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/hostmedia.h"
#include "host/hostmodule.h"
#include "host/leafscene.h"
#include "host/netlayer.h"
#include "host/postprocesstargets.h"
#include "host/session.h"
#include "os/directory.h"
#include "plinth/commandline.h"
#include "plinth/memalloc.h"

namespace host {

namespace {

// The entities' model; the session's level has it.
constexpr const char* kSteadyEntityModel = "models/ants/worker.mdl";

}  // namespace

// Members are destroyed from last to first, so the entity script goes before the network layer it
// refers to, and the engine goes after everything built on it.
struct SteadyLevel::World {
    FakeEngine engine;
    SurfaceSandbox surfaces{engine.fileSystem};
    LeafScene scene;
    std::unique_ptr<ClientNetworkLayer> net;
    std::unique_ptr<EntityScript> entities;
    ClientViewRect rect{0, 0, 1024, 768};
    bool levelEntered = false;
};

SteadyLevel::SteadyLevel(const HostModule& client) : m_client(client) {}

SteadyLevel::~SteadyLevel() { Stop(); }

// The output may be null, which silences the messages. A failure after the client's Init leaves
// the world in place, and Stop, at the latest from the destructor, takes it down.
bool SteadyLevel::Start(int32_t entities, std::FILE* out) {
    m_pClientDll = static_cast<IBaseClientDLL*>(m_client.Get(CLIENT_DLL_INTERFACE_VERSION));
    if (!m_pClientDll) {
        if (out) std::fprintf(out, "client: no \"%s\" to start\n", CLIENT_DLL_INTERFACE_VERSION);
        return false;
    }
    m_world = std::make_unique<World>();
    FakeEngine& engine = m_world->engine;
    // Nothing here reads what the fakes record, and every record would be
    // written inside the module's time.
    engine.KeepCallLogs(false);
    engine.shadowMgr.logProjections = false;
    engine.globals.maxClients = kSessionPlayerSlots;
    AddLevelRenderTargets(engine.materialSystem);
    WriteDecalScript(m_world->surfaces.Root());
    os::UseDirectoryLayer(engine.fileSystem.FolderLayer());
    if (m_pClientDll->Init(FakeEngine::AppSystemFactory(), FakeEngine::PhysicsFactory(), &engine.globals) !=
        1) {
        if (out) std::fprintf(out, "client: start-up FAILED\n");
        // With the world gone, Stop returns at once, so a client that refused Init is not sent a
        // Shutdown.
        m_world.reset();
        return false;
    }
    m_started = true;

    m_world->scene.BuildLevel(engine, kSessionMap);
    AddLevelMaterials(engine);
    m_pClientDll->LevelInitBeforeEntities(kSessionMap);
    m_pClientDll->LevelInitAfterEntities();
    m_world->scene.Enter(static_cast<IClientLeafSystem*>(m_client.Get(CLIENTLEAFSYSTEM_INTERFACE_VERSION)));
    // Tells Stop that there is a level to leave; set only when both level hooks have run and the
    // scene has been entered.
    m_world->levelEntered = true;

    auto* entityList = static_cast<IClientEntityList*>(m_client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION));
    m_world->net =
        std::make_unique<ClientNetworkLayer>(m_pClientDll->GetClientClassList(), entityList, &engine.globals,
                                             engine.engineClient.LastTimeStampSlot());
    engine.trace.AttachEntityList(entityList);
    // With no entities asked for there is no script at all: the frames still run and network
    // updates are still counted, but nothing is sent in them.
    if (entities > 0) {
        if (!m_world->net->FindClass(kScriptServerClass)) {
            if (out) std::fprintf(out, "client: no networked class \"%s\"\n", kScriptServerClass);
            return false;
        }
        const int32_t model = engine.modelInfo.GetModelIndex(kSteadyEntityModel);
        Vector mins, maxs;
        engine.modelInfo.GetModelBounds(engine.modelInfo.GetModel(model), mins, maxs);
        m_world->entities = std::make_unique<EntityScript>(*m_world->net, entities, kSessionPlayerSlots + 1,
                                                           model, mins, maxs);
        m_world->entities->SetStaysInView(false);
    }
    // Attached last, so that the set-up above runs without the timer.
    m_world->net->SetModuleTimer(&m_timer);
    return true;
}

// The limit itself does not count as steady. With a tick of 0.5 s and 2 s to settle, frame 4 gives
// 2.0 and is not steady, while frame 5 is the first that is. Without a world the tick is 0.
bool SteadyLevel::IsSteadyFrame(int32_t frame) const {
    const float tick = m_world ? m_world->engine.globals.interval_per_tick : 0.0f;
    return static_cast<float>(frame) * tick > kSessionSettleSeconds;
}

void SteadyLevel::RunFrame() {
    if (!m_world) return;
    FakeEngine& engine = m_world->engine;
    const int64_t frameStart = SteadyNanos();
    // Cleared for each frame, so the time read at the end is this frame's alone.
    m_timer.Reset();
    ++m_frame;
    const EngineFrameParts parts{m_pClientDll, engine, m_world->net.get(), &m_world->rect, &m_world->scene,
                                 &m_timer};
    const int32_t frame = m_frame;
    RunEngineFrame(parts, {.clock = FrameClock::kLevelFrame,
                               .frame = frame,
                           .snapshot = IsNetworkFrame(frame),
                           .sendUpdates =
                               [&] {
                                   // Counted before use, so the script receives the number of
                                   // updates that went before this one.
                                   ++m_updates;
                                   if (m_world->entities) m_world->entities->Update(m_updates - 1, frame);
                               },
                           // The per-frame records the fakes keep in any case (the
                           // mesh's draws the frame empties itself), emptied with
                           // their storage kept, so that none grows inside a later
                           // timed call.
                           .beforeRender =
                               [&] {
                                   engine.renderView.ClearFullScreenQuads();
                                   engine.tools.Forget();
                               }});
    m_lastModule = m_timer.Nanos();
    // This span encloses all that the timer measured, so the caller can subtract the module's time
    // from it to get the host's share.
    m_lastFrame = SteadyNanos() - frameStart;
}

// A running total, not a per-frame figure: callers take the difference between two readings.
int64_t SteadyLevel::ModuleAllocations() const { return g_pMemAlloc->GetTagStats("client").totalAllocs; }

FakeEngine* SteadyLevel::Engine() { return m_world ? &m_world->engine : nullptr; }

int32_t SteadyLevel::Refused() const {
    return m_world && m_world->entities ? m_world->entities->Refused() : 0;
}

// May be called repeatedly or after a Start that failed halfway, since each step checks whether
// its counterpart was reached. The order matters: the entities are released while the level is
// still up, the level is left before the client shuts down, and the world is destroyed last
// because the client was given pointers into it.
void SteadyLevel::Stop() {
    if (!m_world) return;
    if (m_world->net) m_world->net->SetModuleTimer(nullptr);
    if (m_world->entities) m_world->entities->ReleaseAll();
    if (m_world->levelEntered) {
        m_world->scene.Leave();
        m_pClientDll->ShutdownLevel();
    }
    m_world->engine.trace.AttachEntityList(nullptr);
    if (m_started) m_pClientDll->Shutdown();
    m_started = false;
    m_world.reset();
}

// Takes its own copy because the selection below reorders the values. An empty list returns the
// summary as constructed and avoids a division by zero.
FrameTimeSummary SummariseFrameTimes(std::vector<int64_t> nanos) {
    FrameTimeSummary summary;
    if (nanos.empty()) return summary;
    double sum = 0.0;
    for (int64_t n : nanos) sum += static_cast<double>(n);
    summary.meanMs = sum / static_cast<double>(nanos.size()) / 1e6;
    // Nearest rank: the smallest value with at least 99 % of the frames at
    // or below it.
    const size_t rank = (nanos.size() * 99 + 99) / 100;
    // The rank is 99 % of the count, rounded up: 100 frames give 9999 / 100 = 99 and so index 98,
    // 150 frames give rank 149, and a single frame gives rank 1. It is thus at least 1, and
    // subtracting 1 cannot wrap around.
    std::nth_element(nanos.begin(), nanos.begin() + static_cast<std::ptrdiff_t>(rank - 1), nanos.end());
    summary.p99Ms = static_cast<double>(nanos[rank - 1]) / 1e6;
    return summary;
}

int RunSteadySession(const SessionOptions& options, std::FILE* out) {
    // An explicit count of 0 is honoured here, whereas a frame count of zero or less falls back to
    // the default.
    const int entities = options.netEntities.value_or(kSessionViewEntities);
    const int frames = options.frames > 0 ? options.frames : kSessionFrames;
    CommandLine_Plinth()->SetCommandLine(options.commandLine.c_str());
    UseMediaStandIns();
    HostModule client;
    if (!client.Load(options.binDir.empty() ? DefaultBinDir() : options.binDir, "client")) {
        std::fprintf(out, "qmhost: cannot load the client module: %s\n", client.Error().c_str());
        std::fprintf(out, "session finished: failed\n");
        return 1;
    }
    bool ok = false;
    {
        // The enclosing block ends this object's life before the module is unloaded, because its
        // destructor still calls into the client.
        SteadyLevel level(client);
        if (level.Start(entities, out)) {
            std::vector<int64_t> module, host;
            module.reserve(static_cast<size_t>(frames));
            host.reserve(static_cast<size_t>(frames));
            int64_t allocsBefore = 0;
            int32_t firstSteady = 0;
            for (int32_t frame = 1; frame <= frames; ++frame) {
                // The loop's counter stands for the level's own frame number, so each pass must
                // run exactly one frame.
                const bool steady = level.IsSteadyFrame(frame);
                if (steady && !firstSteady) {
                    firstSteady = frame;
                    // Read just before the first steady frame runs, so that frame's allocations
                    // are included and those of start-up and settling are not.
                    allocsBefore = level.ModuleAllocations();
                }
                level.RunFrame();
                if (!steady) continue;
                module.push_back(level.LastModuleNanos());
                host.push_back(level.LastFrameNanos() - level.LastModuleNanos());
            }
            const int64_t steadyAllocs = firstSteady ? level.ModuleAllocations() - allocsBefore : 0;
            const FrameTimeSummary moduleTimes = SummariseFrameTimes(module);
            const FrameTimeSummary hostTimes = SummariseFrameTimes(host);
            std::fprintf(out, "client: steady level: %d networked entities, %d frames, %d network updates\n",
                         entities, frames, level.Updates());
            if (firstSteady) {
                std::fprintf(out,
                             "client: per steady frame (%d to %d): client module %.3f ms mean, %.3f ms 99th "
                             "percentile; host %.3f ms mean\n",
                             firstSteady, frames, moduleTimes.meanMs, moduleTimes.p99Ms, hostTimes.meanMs);
                std::fprintf(out,
                             "client: %lld allocations under tag \"client\" in the steady frames %d to %d\n",
                             static_cast<long long>(steadyAllocs), firstSteady, frames);
            } else {
                std::fprintf(out, "client: no steady frames (the level ran no longer than %.1f s)\n",
                             static_cast<double>(kSessionSettleSeconds));
            }
            // The verdict rests on the refused entities alone: the times and allocations are only
            // reported, and a run too short for steady frames can still pass. A failed Start
            // leaves it false.
            ok = level.Refused() == 0;
        }
    }
    client.Unload();
    std::fprintf(out, "session finished: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

}  // namespace host
