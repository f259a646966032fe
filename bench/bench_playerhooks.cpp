// The player's per-command hooks as prediction re-runs them: one update may
// replay up to 89 commands, each storing the buttons, running the weapon
// hooks before and after the move, stepping the footsteps and the entities
// the player simulates. Reports the time per command and the allocations
// per 89-command update, which must be none.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloccount.h"
#include "engine/enginesound.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/movehelper.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/footstepsurfaces.h"

extern IPhysicsSurfaceProps* g_pPhysicsSurfaceProps;

namespace {

constexpr int32_t kCommandsPerUpdate = 89;

class BenchWeapon : public C_BaseCombatWeapon {
public:
    bool IsClientPredicted() const override { return true; }
    bool TakeOut() override { return true; }
    bool HasAmmoAtAll() override { return true; }
    void KeepIdealActivity() override { ++hooks; }
    void ThinkAfterFrame() override { ++hooks; }
    int64_t hooks = 0;
};

// The engine's sound side without storage: the host's recorder keeps every
// sound in growing lists, which would count against the module here.
class CountingEngineSound final : public IEngineSound {
public:
    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    float GetSoundDuration(const char*) override { return 0.0f; }
    void EmitSound(IRecipientFilter&, int32_t, int32_t, const char*, float, int32_t, int32_t, int32_t,
                   const Vector*, const Vector*, const CUtlVector<Vector>*, bool, float, int32_t) override {
        ++emitted;
    }
    void Reserved5() override {}
    void Reserved6() override {}
    void StopSound(int32_t, int32_t, const char*) override {}
    void SetPlayerSoundEffect(int32_t, int32_t, bool) override {}
    void EmitAmbientSound(const char*, float, int32_t, int32_t, float) override {}
    void SetRoomType(IRecipientFilter&, int32_t) override {}
    void SetPlayerDSP(IRecipientFilter&, int32_t, bool) override {}
    int64_t emitted = 0;
};

void BM_PlayerCommandHooks(benchmark::State& state) {
    host::FakeEngine engine;
    host::FakePhysicsSurfaceProps surfaces;
    const host::FootstepSurfaces steps = host::AddFootstepSurfaces(surfaces, engine.soundEmitter);
    CMoveHelperClient helper;
    C_MultiplayRules rules;
    g_pGlobals = &engine.globals;
    g_pEngineTrace = &engine.trace;
    CountingEngineSound sound;
    g_pEngineSound = &sound;
    // The host's sound-script module only looks names up here.
    g_pSoundEmitter = &engine.soundEmitter;
    g_pPhysicsSurfaceProps = &surfaces;
    engine.globals.frametime = 1.0f / 64.0f;
    engine.globals.interval_per_tick = 1.0f / 64.0f;
    engine.globals.maxClients = 1;
    engine.globals.curtime = 10.0f;

    // Released through the entity list, which deletes them.
    C_BasePlayer& player = *new C_BasePlayer;
    BenchWeapon& weapon = *new BenchWeapon;
    if (!player.InitNetworked(1, 1) || !weapon.InitNetworked(10, 1)) {
        state.SkipWithError("the entity list refused the player or the weapon");
        return;
    }
    C_BasePlayer::SetLocalPlayer(&player);
    player.m_MoveType = MOVETYPE_WALK;
    player.m_fFlags = FL_ONGROUND;
    player.m_hMyWeapons[0] = weapon.GetOwnHandle();
    player.SwitchToWeapon(&weapon);
    const PhysSurfaceMoveRecord* concrete = surfaces.GetSurfaceMoveRecord(steps.concrete);

    auto runUpdate = [&] {
        for (int32_t i = 0; i < kCommandsPerUpdate; ++i) {
            player.StoreButtonMask((i & 1) ? 0x1 : 0x0);
            player.UpdateItemsBeforeFrame();
            player.UpdateFootsteps(concrete, Vector(), Vector(250, 0, 0));
            player.RunSimulatedEntities();
            player.UpdateItemsAfterFrame();
        }
    };
    // Warm up: whatever the first run sets up stays.
    runUpdate();
    if (sound.emitted == 0) state.SkipWithError("no footstep sounded");

    const int64_t allocsBefore = BenchAllocations();
    int64_t updates = 0;
    for (auto _ : state) {
        runUpdate();
        ++updates;
    }
    benchmark::DoNotOptimize(weapon.hooks);
    state.counters["allocs_per_update"] =
        static_cast<double>(BenchAllocations() - allocsBefore) / static_cast<double>(updates);
    state.SetItemsProcessed(updates * kCommandsPerUpdate);

    C_BasePlayer::SetLocalPlayer(nullptr);
    weapon.NetworkRelease();
    player.NetworkRelease();
    g_pPhysicsSurfaceProps = nullptr;
    g_pSoundEmitter = nullptr;
    g_pEngineSound = nullptr;
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
}
BENCHMARK(BM_PlayerCommandHooks);

}  // namespace

BENCHMARK_MAIN();
