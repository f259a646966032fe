/*
 * Sends the client a dust brush, asks it for a single puff, and judges both by the particle counts
 * in the client's own effect dump. A local player is networked first and one frame is run, after
 * which the cloud is placed relative to the main view. The cloud then runs for three simulated
 * seconds with a count after each, the puff is fired and counted, and the cloud is removed to see
 * its motes go. The previous local player index is restored at the end, so the order of setup and
 * cleanup matters.
 */
#include "host/dustsession.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"

namespace host {

namespace {

constexpr int32_t kCloudIndex = 2;
// The same draws on every run and build, whatever ran before.
constexpr int32_t kDustSeed = 58;
// Longer than the 2 s a mote may live, so the last count is taken when the earliest motes are due
// to have died and been replaced.
constexpr int kDustSeconds = 3;
// Motes per second, living 1..2 s: some 60 live once the cloud is full.
constexpr int32_t kSpawnRate = 40;
// A puff of size 16 is 8 particles.
constexpr float kPuffSize = 16.0f;
constexpr int kPuffParticles = 8;

}  // namespace

bool RunDustSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                    FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    auto* effects = static_cast<IEffects*>(module.Get(IEFFECTS_INTERFACE_VERSION));
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    if (!effects || !dump || !net.FindClass("CFunc_Dust")) {
        std::fprintf(out, "client: dust: no effects interface, effect dump or dust class: FAIL\n");
        return false;
    }
    for (const char* name : {"particle/sparkles", "particle/particle_smokegrenade", "particle/particle_noisesphere"})
        engine.materialSystem.AddMaterial(name);
    engine.random.ClearQueue();
    engine.random.SetSeed(kDustSeed);

    // The effects interface draws only for a local player.
    int32_t localBefore = 0;
    // On success localBefore holds the index to put back when the session ends.
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: dust: no local player to show it to: FAIL\n");
        return false;
    }

    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&]() { RunEngineFrame(parts, {.snapshot = true}); };
    // Lets the client run once with the local player present before the view is read to place the
    // cloud.
    frame();

    // The cloud: a 128-unit brush in front of the main view, solid
    // throughout, whose motes drift down slowly.
    const Vector at = engine.renderView.MainViewOrigin() + MainViewAheadLevel(engine) * 200.0f;
    // The box is given in world coordinates, as no origin is sent with the entity: a centre of
    // (200, 0, 64) gives mins (136, -64, 0) and maxs (264, 64, 128).
    const Vector mins = at - Vector(64, 64, 64);
    const Vector maxs = at + Vector(64, 64, 64);
    // The snapshot is opened by hand because the cloud is made between frames and not from a
    // frame's update callback.
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    const bool made = net.CreateEntity(
        "CFunc_Dust", kCloudIndex, 1,
        {ServerProp::Int("m_Color", static_cast<int32_t>(0xFF6080A0u)), ServerProp::Int("m_SpawnRate", kSpawnRate),
         ServerProp::Float("m_flSizeMin", 1.0f), ServerProp::Float("m_flSizeMax", 2.0f),
         ServerProp::Int("m_LifetimeMin", 1), ServerProp::Int("m_LifetimeMax", 2), ServerProp::Int("m_DustFlags", 1),
         ServerProp::Int("m_SpeedMax", 4), ServerProp::Int("m_DistMax", 2048), ServerProp::Float("m_FallSpeed", 2.0f),
         ServerProp::Table("m_Collision", {ServerProp::Vec("m_vecMins", mins.x, mins.y, mins.z),
                                           ServerProp::Vec("m_vecMaxs", maxs.x, maxs.y, maxs.z),
                                           ServerProp::Int("m_nSolidType", 2)})});
    // The player already exists here, so it is released and the old index put back before leaving.
    if (!made) {
        net.ReleaseEntity(kLocalPlayerIndex);
        engine.engineClient.SetLocalPlayerIndex(localBefore);
        std::fprintf(out, "client: dust: the cloud was not made: FAIL\n");
        return false;
    }

    bool ok = true;
    // Rounded to whole frames: at 0.015 s a tick, 1 / 0.015 is 66.7, so a "second" is 67 frames.
    const int ticksPerSecond = static_cast<int>(std::lround(1.0f / engine.globals.interval_per_tick));
    for (int second = 1; second <= kDustSeconds; ++second) {
        for (int t = 0; t < ticksPerSecond; ++t) frame();
        const int motes = DumpedParticlesOf(dump, "C_Func_Dust");
        // One empty count makes the result false for good, though the remaining seconds still run
        // and print.
        ok = ok && motes > 0;
        std::fprintf(out, "client: dust: cloud after %d s: %d live mote(s)\n", second, motes);
    }

    effects->Dust(at, Vector(0, 0, 1), kPuffSize, 20.0f);
    // Dumped straight after the call with no frame between, so no particle has had time to expire.
    const int puff = DumpedParticlesOf(dump, "dust");
    const bool puffOk = puff == kPuffParticles;
    std::fprintf(out, "client: dust: a puff of size %.0f made %d particle(s): %s\n", static_cast<double>(kPuffSize),
                 puff, puffOk ? "ok" : "FAIL");

    net.ReleaseEntity(kCloudIndex);
    // The release reaches the client with this frame's snapshot; a dump taken before it would
    // still list the cloud.
    frame();
    const bool goneOk = DumpedEffectCount(dump, "C_Func_Dust") == 0;
    std::fprintf(out, "client: dust: the cloud's motes went with it: %s\n", goneOk ? "ok" : "FAIL");
    std::fprintf(out, "client: dust: cloud of %d motes/s: %s\n", kSpawnRate, ok ? "ok" : "FAIL");

    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok && puffOk && goneOk;
}

}  // namespace host
