/*
 * Runs a smoke trail, a rocket and a spore cloud as networked entities and judges them by the
 * particles the client's own effect dump reports. The entities are created in one snapshot ahead
 * of the main view, then frames are run tick by tick while the rocket climbs, with a count taken
 * after each simulated second. Releasing the entities and running further frames shows whether
 * their effects end. Failures are printed to the given stream and folded into the returned result,
 * and the local player index found at the start is put back at the end.
 */
#include "host/trailsession.h"

#include <cmath>
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"

namespace host {

namespace {

constexpr int32_t kSmokeIndex = 2;
constexpr int32_t kRocketIndex = 3;
constexpr int32_t kSporeIndex = 4;
// The same draws on every run and build, whatever ran before.
constexpr int32_t kTrailSeed = 59;
constexpr int kTrailSeconds = 2;
// Units the rocket flies each tick: fast enough to lay smoke every tick.
constexpr float kRocketStep = 30.0f;

}  // namespace

bool RunTrailSession(const HostModule&, IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                     std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    if (!dump || !net.FindClass("SmokeTrail") || !net.FindClass("RocketTrail") || !net.FindClass("SporeExplosion")) {
        std::fprintf(out, "client: trails: no effect dump or trail classes: FAIL\n");
        return false;
    }
    // Registered before the first frame and before any trail entity exists, so the materials are
    // there by the time an effect can ask for them.
    for (const char* name : {"particle/particle_smokegrenade", "particle/particle_noisesphere", "particle/fire",
                             "effects/muzzleflash1", "effects/muzzleflash2", "effects/muzzleflash3",
                             "effects/muzzleflash4"})
        engine.materialSystem.AddMaterial(name);
    engine.random.ClearQueue();
    engine.random.SetSeed(kTrailSeed);

    int32_t localBefore = 0;
    // The call fills localBefore with the index to restore once the session is over.
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: trails: no local player: FAIL\n");
        return false;
    }
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&]() { RunEngineFrame(parts, {.snapshot = true}); };
    frame();

    // In front of the main view, within the spore cloud's clip distance.
    const Vector ahead = MainViewAheadLevel(engine);
    const Vector at = engine.renderView.MainViewOrigin() + ahead * 200.0f;
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    // The origin sits two baseclass tables down in each of the three classes, so one helper builds
    // the nesting for creation and for the rocket's updates.
    const auto origin = [](const Vector& v) {
        return ServerProp::Table("baseclass",
                                 {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", v.x, v.y, v.z)})});
    };
    // The chain stops at the first entity that fails; made is then false, the timed loop is
    // skipped and the session reports failure, but the releases below still run.
    const bool made =
        net.CreateEntity("SmokeTrail", kSmokeIndex, 1,
                         {origin(at), ServerProp::Float("m_SpawnRate", 20.0f),
                          ServerProp::Float("m_ParticleLifetime", 1.5f)}) &&
        net.CreateEntity("RocketTrail", kRocketIndex, 1,
                         {origin(at), ServerProp::Float("m_StartSize", 8.0f),
                          ServerProp::Float("m_ParticleLifetime", 0.5f), ServerProp::Float("m_flFlareScale", 1.0f)}) &&
        net.CreateEntity("SporeExplosion", kSporeIndex, 1, {origin(at + Vector(0, 0, 32))});
    bool ok = made;
    bool rocketOk = made;
    // Rounded to the nearest whole tick: an interval of 0.015 s gives 66.67, so 67 frames stand
    // for a second.
    const int ticksPerSecond = static_cast<int>(std::lround(1.0f / engine.globals.interval_per_tick));
    Vector rocketAt = at;
    for (int second = 1; made && second <= kTrailSeconds; ++second) {
        for (int t = 0; t < ticksPerSecond; ++t) {
            // Straight up, so the distance from the start grows by 30 units a tick: 67 ticks carry
            // it 2010 units.
            rocketAt = rocketAt + Vector(0, 0, kRocketStep);
            net.UpdateEntity(kRocketIndex, {origin(rocketAt)});
            frame();
        }
        const int smoke = DumpedParticlesOf(dump, "smokeTrail");
        const int spores = DumpedParticlesOf(dump, "C_SporeExplosion");
        ok = ok && smoke > 0 && spores > 0;
        // The particle total above could come from one effect alone. Trail and rocket both dump
        // under this name, so exactly two effects are required to show that each is alive.
        rocketOk = rocketOk && DumpedEffectCount(dump, "smokeTrail") == 2;
        std::fprintf(out, "client: trails: after %d s: %d smoke particle(s) of trail and rocket, %d spore(s)\n",
                     second, smoke, spores);
    }

    for (int32_t index : {kSmokeIndex, kRocketIndex, kSporeIndex}) net.ReleaseEntity(index);
    // Three seconds of frames outlast the 1.5 s and 0.5 s particle lifetimes set above, giving
    // particles already laid time to expire before the count must reach zero.
    for (int t = 0; t < 3 * ticksPerSecond; ++t) frame();
    const bool goneOk = DumpedEffectCount(dump, "smokeTrail") == 0 && DumpedEffectCount(dump, "C_SporeExplosion") == 0;
    std::fprintf(out, "client: trails: the trails' particles went with them: %s\n", goneOk ? "ok" : "FAIL");
    std::fprintf(out, "client: trails: smoke trail, rocket and spore cloud: %s\n", ok && rocketOk ? "ok" : "FAIL");

    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok && rocketOk && goneOk;
}

}  // namespace host
