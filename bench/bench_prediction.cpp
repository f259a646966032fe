// One prediction update that re-runs the local player's unacknowledged
// commands (10, and the ring's most, 89) from the last state the server
// confirmed, on a small world of about a dozen solids; beside it, a bare
// movement command of a player on the same world, so the per-command cost
// of prediction's own work shows. The client is started once through its
// interface object and driven by the host's prediction session, whose
// server never acknowledges anything while the benchmark runs.
//
// Each update restores the player and runs every command again
// ("cl_pred_optimize" 0 makes each update take the full path). Counters:
// commands per update, allocations per update after the first (should be
// 0), and the time per command (CPU seconds).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "alloccount.h"
#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "frame/cdll_client_int.h"
#include "frame/cliententitylist.h"
#include "frame/gamemovement.h"
#include "frame/interface.h"
#include "frame/prediction.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/predictionsession.h"

namespace {

constexpr int32_t kSolid = host::TraceWorld::kContentsSolid;
// Frames a command would take to reach the server: far more than any run.
constexpr int32_t kNeverArrives = 1 << 20;

// The started client, its level and the small world; made once for the
// program, as start-up runs once per module.
struct PredictionBench {
    host::FakeEngine engine;
    host::SurfaceSandbox surfaces{engine.fileSystem};
    CQXClient* client = nullptr;
    IPrediction* predictionInterface = nullptr;
    IGameMovement* movement = nullptr;
    IClientEntityList* entities = nullptr;
    bool started = false;
    bool ok = false;

    ~PredictionBench() {
        if (!started) return;
        engine.trace.AttachEntityList(nullptr);
        client->ShutdownLevel();
        client->Shutdown();
    }

    PredictionBench() {
        engine.MakeCurrent();
        // Several player slots: the level start leaves prediction on.
        engine.globals.maxClients = 8;
        client = CQXClient_Get();
        if (client->Init(host::FakeEngine::AppSystemFactory(), host::FakeEngine::PhysicsFactory(),
                         &engine.globals) != 1)
            return;
        started = true;
        client->LevelInitBeforeEntities("qm_bench");
        client->LevelInitAfterEntities();
        predictionInterface =
            static_cast<IPrediction*>(CreateInterface(VCLIENT_PREDICTION_INTERFACE_VERSION, nullptr));
        movement = static_cast<IGameMovement*>(CreateInterface(INTERFACENAME_GAMEMOVEMENT, nullptr));
        entities =
            static_cast<IClientEntityList*>(CreateInterface(VCLIENTENTITYLIST_INTERFACE_VERSION, nullptr));
        engine.trace.AttachEntityList(entities);
        // The floor, a wall along the walk, and scenery around them.
        engine.trace.AddWorldBox(Vector(-2048, -2048, -16), Vector(2048, 2048, 0), kSolid);
        engine.trace.AddWorldBox(Vector(-2048, 40, 0), Vector(2048, 56, 128), kSolid);
        for (int32_t i = 0; i < 10; ++i) {
            const float x = -1800.0f + 360.0f * static_cast<float>(i);
            engine.trace.AddWorldBox(Vector(x, -400, 0), Vector(x + 64, -336, 64 + 8.0f * i), kSolid);
        }
        ok = predictionInterface && movement && entities;
    }
};

PredictionBench& Bench() {
    static PredictionBench s_bench;
    return s_bench;
}

void BM_PredictionUpdate(benchmark::State& state) {
    PredictionBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("the client did not start");
        return;
    }
    const int32_t commands = static_cast<int32_t>(state.range(0));
    host::PredictionSessionSettings settings;
    settings.start = Vector(-1500, 0, 0);
    settings.latencyFrames = kNeverArrives;
    settings.updateEvery = 1;
    host::PredictionSession session(bench.client, bench.predictionInterface, bench.movement, bench.entities,
                                    bench.engine, settings);
    if (!session.Start()) {
        state.SkipWithError("the session did not start");
        return;
    }
    bench.engine.console.Execute("cl_pred_optimize 0");
    // The player stands, then walks into the wall a little so it slides:
    // `commands` commands wait for the server.
    host::PredictionInput walk;
    walk.forward = true;
    walk.yaw = 22.5f;
    session.Frames(commands, walk);
    const host::PredictionStep last = session.Steps().back();
    IPrediction* prediction = bench.predictionInterface;
    auto* predictor = static_cast<CPrediction*>(prediction);
    // The first update may grow what later ones reuse.
    prediction->UpdatePrediction(last.startFrame, true, last.incomingAcknowledged, last.outgoingCommand);
    bench.engine.trace.Forget();

    int64_t updates = 0;
    int32_t ran = 0;
    const int64_t allocsBefore = BenchAllocations();
    for (auto _ : state) {
        prediction->UpdatePrediction(last.startFrame, true, last.incomingAcknowledged, last.outgoingCommand);
        ran = predictor->GetLastCommandsRun();
        ++updates;
        // The engine's record of traced rays would grow without end; emptied,
        // it keeps its storage.
        bench.engine.trace.Forget();
    }
    const int64_t allocs = BenchAllocations() - allocsBefore;
    if (ran != commands) state.SkipWithError("the update did not re-run every command");
    state.counters["commands"] = ran;
    state.counters["allocs/update"] =
        updates ? static_cast<double>(allocs) / static_cast<double>(updates) : 0.0;
    state.counters["time/command"] =
        benchmark::Counter(static_cast<double>(updates) * static_cast<double>(ran),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    bench.engine.console.Execute("cl_pred_optimize 2");
    session.Stop();
}
BENCHMARK(BM_PredictionUpdate)->Arg(10)->Arg(89)->Unit(benchmark::kMicrosecond);

// The same walk as one bare movement command on a player the benchmark
// owns: what a command costs without prediction around it.
void BM_BareMovePlayer(benchmark::State& state) {
    PredictionBench& bench = Bench();
    if (!bench.ok) {
        state.SkipWithError("the client did not start");
        return;
    }
    host::PredictionSessionSettings settings;
    settings.start = Vector(-1500, 0, 0);
    host::PredictionSession session(bench.client, bench.predictionInterface, bench.movement, bench.entities,
                                    bench.engine, settings);
    if (!session.Start()) {
        state.SkipWithError("the session did not start");
        return;
    }
    C_BasePlayer* player = session.ClientPlayer();
    CUserCmd command;
    player->SetCurrentCommand(&command);
    PlayerMoveState move;
    move.playerHandle = player->GetOwnHandle();
    move.viewAngles = QAngle(0, 22.5f, 0);
    move.angles = move.viewAngles;
    move.absViewAngles = move.viewAngles;
    move.forwardMove = 500.0f;
    move.clientMaxSpeed = player->m_flMaxspeed;
    const Vector start(-1500, 0, 0);
    auto reset = [&] {
        move.origin = start;
        move.velocity = Vector();
    };
    reset();
    for (int32_t i = 0; i < 64; ++i) bench.movement->MovePlayer(player, &move);
    reset();
    bench.engine.trace.Forget();
    int64_t commands = 0;
    const int64_t allocsBefore = BenchAllocations();
    for (auto _ : state) {
        ++command.number;
        bench.movement->MovePlayer(player, &move);
        bench.engine.trace.Forget();
        if (++commands % 89 == 0) reset();
    }
    player->SetCurrentCommand(nullptr);
    state.counters["allocs/command"] =
        commands ? static_cast<double>(BenchAllocations() - allocsBefore) / static_cast<double>(commands)
                 : 0.0;
    state.counters["time/command"] = benchmark::Counter(
        static_cast<double>(commands), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    session.Stop();
}
BENCHMARK(BM_BareMovePlayer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
