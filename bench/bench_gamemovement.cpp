// Movement commands in the host's movement box world grown to 10, 100 and
// 1000 brushes: the shared movement walking (the yardstick), the game's
// movement walking, climbing a wall and flying, and a 90-command replay of
// a walk into a wall, a climb, a wall jump and a flight. Reports the traces
// and allocations per command: a steady command allocates nothing; a
// command that lands the player on something new (after the bench puts it
// back, or in the replay) takes the entity model's ground link, in the
// shared movement as in the game's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "alloccount.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/kbutton.h"
#include "frame/movehelper.h"
#include "frame/usercmd.h"
#include "game/movement.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/gamemoveworld.h"

namespace {

constexpr float kFrameTime = 1.0f / 64.0f;

class SharedPlayer : public C_BasePlayer {
public:
    void EmitFootstep(const Vector&, const PhysSurfaceMoveRecord*, float, bool) override {}
};

class GamePlayer : public c_qm_player {
public:
    void EmitFootstep(const Vector&, const PhysSurfaceMoveRecord*, float, bool) override {}
};

// The engine, the world and one player at entity index 1.
template <typename Player>
class Bench {
public:
    explicit Bench(int32_t brushes) : m_world(MakeWorld(brushes)) {
        g_pMoveHelper = &m_world.Helper();
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_worldEntity), 0);
        m_worldEntity.index = 0;
        player.index = 1;
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&player), 1);
        player.m_iHealth = 100;
        player.SetMovementKind(MOVETYPE_WALK, 0);
        player.m_Local.m_flStepSize = 18.0f;
        player.m_Local.m_bAllowAutoMovement = true;
        player.SetCurrentCommand(&command);
        move.playerHandle = player.GetOwnHandle();
    }
    ~Bench() {
        player.SetCurrentCommand(nullptr);
        ClientEntityList().RemoveEntityByHandle(player.GetOwnHandle());
        ClientEntityList().RemoveEntityByHandle(m_worldEntity.GetOwnHandle());
        g_pMoveHelper = nullptr;
        m_engine.trace.AttachEntityList(nullptr);
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }
    void Place(const Vector& origin, const QAngle& view) {
        move.origin = origin;
        move.velocity = Vector();
        move.viewAngles = view;
        move.angles = view;
        player.SetWorldPosition(origin);
    }
    void Command(IGameMovement& movement, float forward, int32_t buttons) {
        ++command.number;
        move.forwardMove = forward;
        move.sideMove = 0.0f;
        move.buttons = buttons;
        // Only the movement counts: putting the player back is the host's.
        const int64_t before = BenchAllocations();
        movement.MovePlayer(&player, &move);
        commandAllocs += BenchAllocations() - before;
        player.SetWorldPosition(move.origin);
        m_engine.globals.curtime += kFrameTime;
    }
    int32_t Traces() const { return m_engine.trace.Traces(); }

    Player player;
    PlayerMoveState move;
    CUserCmd command;
    int64_t commandAllocs = 0;  // inside MovePlayer, over the bench's life

private:
    host::GameMoveWorld& MakeWorld(int32_t brushes) {
        g_pGlobals = &m_engine.globals;
        g_pEngineTrace = &m_engine.trace;
        m_engine.globals.frametime = kFrameTime;
        m_engine.globals.interval_per_tick = kFrameTime;
        m_engine.globals.curtime = 1.0f;
        m_engine.globals.maxClients = 1;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        m_worldStorage = std::make_unique<host::GameMoveWorld>(m_engine);
        m_worldStorage->AddScenery(brushes);
        return *m_worldStorage;
    }

    host::FakeEngine m_engine;
    C_MultiplayRules m_rules;
    std::unique_ptr<host::GameMoveWorld> m_worldStorage;
    host::GameMoveWorld& m_world;
    C_BaseEntity m_worldEntity;
};

void Report(benchmark::State& state, int32_t traces, int64_t allocs, int64_t commands) {
    state.counters["traces_per_cmd"] = static_cast<double>(traces) / static_cast<double>(commands);
    state.counters["allocs_per_cmd"] = static_cast<double>(allocs) / static_cast<double>(commands);
    state.counters["brushes"] = static_cast<double>(state.range(0));
}

void MakeWorker(c_qm_player& p) {
    p.m_current_class = 1;
    p.m_status = 5;
    p.m_iTeamNum = 2;
    p.m_stamina = 1.0e9f;
    p.update_caste_hull();
    p.m_vecViewOffset = p.hull().standing_view;
}

// Walking the open floor, back to the start every 400 commands.
template <typename Player, typename Movement>
void Walk(benchmark::State& state, bool game) {
    Bench<Player> bench(static_cast<int32_t>(state.range(0)));
    Movement movement;
    if constexpr (std::is_base_of_v<c_qm_player, Player>) MakeWorker(bench.player);
    (void)game;
    const Vector start(-3000.0f, 3000.0f, 0.0f);
    auto reset = [&] { bench.Place(start, QAngle(0, 0, 0)); };
    reset();
    for (int32_t i = 0; i < 64; ++i) bench.Command(movement, 200.0f, BTN_FORWARD);
    reset();
    const int32_t traces = bench.Traces();
    const int64_t allocs = bench.commandAllocs;
    int64_t commands = 0;
    for (auto _ : state) {
        bench.Command(movement, 200.0f, BTN_FORWARD);
        if (++commands % 400 == 0) reset();
    }
    Report(state, bench.Traces() - traces, bench.commandAllocs - allocs, commands);
}

void BM_SharedWalk(benchmark::State& state) { Walk<SharedPlayer, CGameMovement>(state, false); }
void BM_GameWalk(benchmark::State& state) { Walk<GamePlayer, qm::movement>(state, true); }

// On the plain wall, climbing while looking up; back down every 64 commands
// (the two commands that walk it back onto the wall count too).
void BM_GameWall(benchmark::State& state) {
    Bench<GamePlayer> bench(static_cast<int32_t>(state.range(0)));
    qm::movement movement;
    MakeWorker(bench.player);
    const Vector start(host::GameMoveWorld::kWallX - 29.0f, 0.0f, 0.0f);
    auto reset = [&] {
        bench.player.SetMovementKind(MOVETYPE_WALK, 0);
        bench.player.m_wall_normal = Vector(0, 0, 1);
        bench.Place(start, QAngle(0, 0, 0));
        bench.Command(movement, 0.0f, 0);
        bench.Command(movement, 200.0f, BTN_FORWARD);  // attaches
        bench.move.viewAngles = QAngle(-60, 0, 0);
    };
    reset();
    for (int32_t i = 0; i < 64; ++i) bench.Command(movement, 200.0f, BTN_FORWARD);
    reset();
    const int32_t traces = bench.Traces();
    const int64_t allocs = bench.commandAllocs;
    int64_t commands = 0;
    for (auto _ : state) {
        bench.Command(movement, 200.0f, BTN_FORWARD);
        if (++commands % 64 == 0) reset();
    }
    Report(state, bench.Traces() - traces, bench.commandAllocs - allocs, commands);
}

// Flying forward high over the floor, jump held half the time.
void BM_GameFlight(benchmark::State& state) {
    Bench<GamePlayer> bench(static_cast<int32_t>(state.range(0)));
    qm::movement movement;
    MakeWorker(bench.player);
    bench.player.m_current_class = 4;
    bench.player.update_caste_hull();
    bench.player.m_fly = 1;
    auto reset = [&] {
        bench.player.SetMovementKind(MOVETYPE_FLYGRAVITY, 0);
        bench.player.SetGroundEntity(nullptr);
        bench.Place(Vector(-3000.0f, 3000.0f, 2000.0f), QAngle(0, 0, 0));
    };
    reset();
    for (int32_t i = 0; i < 256; ++i) bench.Command(movement, 200.0f, (i & 16) ? BTN_JUMP : 0);
    reset();
    const int32_t traces = bench.Traces();
    const int64_t allocs = bench.commandAllocs;
    int64_t commands = 0;
    for (auto _ : state) {
        bench.Command(movement, 200.0f, (commands & 16) ? BTN_JUMP : 0);
        if (++commands % 256 == 0) reset();
    }
    Report(state, bench.Traces() - traces, bench.commandAllocs - allocs, commands);
}

// Ninety commands: a walk into the wall, a climb, a wall jump, a flight
// back down.
void BM_GameReplay90(benchmark::State& state) {
    Bench<GamePlayer> bench(static_cast<int32_t>(state.range(0)));
    qm::movement movement;
    MakeWorker(bench.player);
    bench.player.m_current_class = 4;
    bench.player.update_caste_hull();
    bench.player.m_fly = 1;
    const Vector start(host::GameMoveWorld::kWallX - 300.0f, 0.0f, 0.0f);
    auto replay = [&] {
        bench.player.SetMovementKind(MOVETYPE_WALK, 0);
        bench.player.m_wall_normal = Vector(0, 0, 1);
        bench.Place(start, QAngle(0, 0, 0));
        for (int32_t i = 0; i < 30; ++i) bench.Command(movement, 200.0f, BTN_FORWARD);
        bench.move.viewAngles = QAngle(-60, 0, 0);
        for (int32_t i = 0; i < 30; ++i) bench.Command(movement, 200.0f, BTN_FORWARD);
        bench.Command(movement, 0.0f, 0);
        for (int32_t i = 0; i < 29; ++i) bench.Command(movement, 0.0f, BTN_JUMP);
    };
    replay();
    const int64_t allocs = bench.commandAllocs;
    const int32_t traces = bench.Traces();
    int64_t commands = 0;
    for (auto _ : state) {
        replay();
        commands += 90;
    }
    Report(state, bench.Traces() - traces, bench.commandAllocs - allocs, commands);
}

BENCHMARK(BM_SharedWalk)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_GameWalk)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_GameWall)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_GameFlight)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_GameReplay90)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
