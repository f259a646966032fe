// One movement command of a player walking forward at 400 on a floor beside
// a wall, in the host's trace world of about a dozen solids. Reports the
// traces and allocations per command; once the touch list has grown a
// command allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloccount.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/movehelper.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"

namespace {

class BenchPlayer : public C_BasePlayer {
public:
    BenchPlayer() {
        index = 1;
        ClientEntityList().AddNetworkableEntity(this, 1);
    }
};

void BM_MovePlayerWalk(benchmark::State& state) {
    host::FakeEngine engine;
    g_pGlobals = &engine.globals;
    g_pEngineTrace = &engine.trace;
    engine.globals.frametime = 0.015f;
    engine.globals.interval_per_tick = 0.015f;
    engine.globals.curtime = 1.0f;
    engine.globals.maxClients = 1;
    engine.trace.AttachEntityList(&ClientEntityList());
    C_MultiplayRules rules;

    // The floor, the wall the player walks along, and scenery around them.
    engine.trace.AddWorldBox(Vector(-2048, -2048, -16), Vector(2048, 2048, 0), CONTENTS_SOLID);
    engine.trace.AddWorldBox(Vector(-2048, 40, 0), Vector(2048, 56, 128), CONTENTS_SOLID);
    for (int32_t i = 0; i < 10; ++i) {
        const float x = -1800.0f + 360.0f * static_cast<float>(i);
        engine.trace.AddWorldBox(Vector(x, -400, 0), Vector(x + 64, -336, 64 + 8.0f * i), CONTENTS_SOLID);
    }

    BenchPlayer player;
    player.m_iHealth = 100;
    player.SetMovementKind(MOVETYPE_WALK, 0);
    player.m_Local.m_flStepSize = 18.0f;
    player.m_Local.m_bAllowAutoMovement = true;
    CUserCmd command;
    player.SetCurrentCommand(&command);

    PlayerMoveState move;
    move.playerHandle = player.GetOwnHandle();
    move.viewAngles = QAngle(0, 20, 0);  // into the wall a little: it slides
    move.angles = move.viewAngles;
    move.forwardMove = 400.0f;
    move.clientMaxSpeed = 320.0f;

    const Vector start(-1500, 0, 0);
    auto reset = [&] {
        move.origin = start;
        move.velocity = Vector();
    };
    reset();
    // Warm up: the touch list grows to what a command needs.
    for (int32_t i = 0; i < 64; ++i) g_pGameMovement->MovePlayer(&player, &move);
    reset();

    const int32_t tracesBefore = engine.trace.Traces();
    const int64_t allocsBefore = BenchAllocations();
    int64_t commands = 0;
    for (auto _ : state) {
        ++command.number;
        g_pGameMovement->MovePlayer(&player, &move);
        if (move.origin.x > 1500.0f) reset();
        ++commands;
    }
    state.counters["traces_per_cmd"] =
        static_cast<double>(engine.trace.Traces() - tracesBefore) / static_cast<double>(commands);
    state.counters["allocs_per_cmd"] =
        static_cast<double>(BenchAllocations() - allocsBefore) / static_cast<double>(commands);

    player.SetCurrentCommand(nullptr);
    engine.trace.AttachEntityList(nullptr);
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
}
BENCHMARK(BM_MovePlayerWalk);

}  // namespace

BENCHMARK_MAIN();
