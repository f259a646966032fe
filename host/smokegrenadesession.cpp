/*
 * Puts a movie explosion, a fire and a smoke grenade into the client one after another as
 * networked entities, runs frames and judges each by the particle counts from the client's effect
 * dump. Positions come from the view of a first frame, so the local player and that frame must
 * precede all effects. The grenade is also judged by the fog quads in the mesh log, which is
 * cleared just before each measured frame. A stage that fails doesn't stop the later ones; the
 * results are combined at the end, after the player is released and the old local index restored.
 */
#include "host/smokegrenadesession.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"

namespace host {

namespace {

constexpr int32_t kExplosionIndex = 2;
constexpr int32_t kSmokeFireIndex = 3;
constexpr int32_t kGrenadeIndex = 4;
// The same draws on every run and build, whatever ran before.
constexpr int32_t kSmokeGrenadeSeed = 60;
// The grenade's fade starts long after the session has looked.
constexpr float kGrenadeFadeStart = 60.0f;
constexpr float kGrenadeFadeEnd = 70.0f;
// The first stage: fill the grid as soon as the effect starts.
constexpr int32_t kStageFill = 1;

// The strongest smoke overlay the last frame drew (0 for none): its quad is
// drawn with the fog material, the opacity in the vertex alpha.
int32_t OverlayAlpha(FakeEngine& engine) {
    IMaterial* fog = engine.materialSystem.Material("particle/screenspace_fog");
    FakeMesh& mesh = engine.materialSystem.Mesh();
    int32_t alpha = 0;
    // Takes the maximum over all logged draws, so the log has to be cleared right before the frame
    // to be measured, or older overlays would count too.
    for (int32_t d = 0; d < mesh.DrawCount(); ++d) {
        const FakeMeshDraw& draw = mesh.DrawAt(d);
        if (draw.material != fog) continue;
        for (const FakeMeshVertex& v : draw.vertices) alpha = std::max<int32_t>(alpha, v.Alpha());
    }
    return alpha;
}

}  // namespace

bool RunSmokeGrenadeSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                            std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    // Checked before any entity or material is added, so this early return leaves nothing to undo.
    if (!dump || !net.FindClass("MovieExplosion") || !net.FindClass("CParticleFire") ||
        !net.FindClass("ParticleSmokeGrenade")) {
        std::fprintf(out, "client: smoke: no effect dump or no explosion, fire or grenade class: FAIL\n");
        return false;
    }
    for (const char* name : {"particle/particle_sphere", "particle/particle_fire", "particle/particle_smokegrenade",
                             "particle/particle_smokegrenade1"})
        if (!engine.materialSystem.Material(name)) engine.materialSystem.AddMaterial(name);
    // Values still queued by an earlier phase would get in ahead of the seeded ones, so both steps
    // are needed for repeatable draws.
    engine.random.ClearQueue();
    engine.random.SetSeed(kSmokeGrenadeSeed);

    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: smoke: no local player to show it to: FAIL\n");
        return false;
    }
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&]() { RunEngineFrame(parts, {.snapshot = true}); };
    // The view origin and direction read below are those of a rendered frame, so one has to run
    // with the new player first.
    frame();
    // Rounded, not cut: an interval of 0.015 gives 66.67 and so 67 frames, which makes seconds(1)
    // last 1.005 s and never fall a frame short there.
    const int ticksPerSecond = static_cast<int>(std::lround(1.0f / engine.globals.interval_per_tick));
    const auto seconds = [&](int n) {
        for (int t = 0; t < n * ticksPerSecond; ++t) frame();
    };

    const Vector ahead = MainViewAheadLevel(engine);
    // A quarter turn in the level plane: ahead (1, 0, 0) gives across (0, 1, 0).
    const Vector across(-ahead.y, ahead.x, 0.0f);
    const Vector eye = engine.renderView.MainViewOrigin();
    const Vector at = eye + ahead * 200.0f;

    // A movie explosion: three seconds of fireballs of one second each.
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    bool ok = net.CreateEntity("MovieExplosion", kExplosionIndex, 1, {BaseClassOriginProp(at)}) != nullptr;
    seconds(1);
    const int fireballs = DumpedParticlesOf(dump, "C_MovieExplosion");
    // One second plus these three makes four: three of emission and one for the last fireball to
    // burn out, so a count above zero now means that something outlived its time.
    seconds(3);
    const int fireballsAfter = DumpedParticlesOf(dump, "C_MovieExplosion");
    const bool explosionOk = ok && fireballs > 0 && fireballsAfter == 0;
    std::fprintf(out, "client: smoke: a movie explosion: %d fireball(s) after 1 s, %d after 4 s: %s\n", fireballs,
                 fireballsAfter, explosionOk ? "ok" : "FAIL");
    net.ReleaseEntity(kExplosionIndex);

    // A fire aimed down at a floor to the viewer's side.
    const Vector fireAt = at + across * 60.0f;
    // The slab reaches from 48 to 32 units below the fire's origin and 128 to each side, so the
    // downward direction of the fire meets its top after 32 units.
    const TraceWorld::BoxId floor = engine.trace.AddWorldBox(
        fireAt + Vector(-128.0f, -128.0f, -48.0f), fireAt + Vector(128.0f, 128.0f, -32.0f), TraceWorld::kContentsSolid);
    // The entity is created between frames, so it gets a snapshot of its own, stamped with the
    // current tick and time.
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    ok = net.CreateEntity("CParticleFire", kSmokeFireIndex, 1,
                          {ServerProp::Vec("m_vOrigin", fireAt.x, fireAt.y, fireAt.z),
                           ServerProp::Vec("m_vDirection", 0.0f, 0.0f, -1.0f)}) != nullptr;
    seconds(2);
    const int flames = DumpedParticlesOf(dump, "C_ParticleFire");
    const bool fireOk = ok && flames > 0;
    std::fprintf(out, "client: smoke: a fire on the floor after 2 s: %d flame(s): %s\n", flames,
                 fireOk ? "ok" : "FAIL");
    net.ReleaseEntity(kSmokeFireIndex);
    frame();
    // The floor goes only after a frame has run without the fire entity, so the fire never runs a
    // frame without its floor.
    engine.trace.RemoveBox(floor);

    // A smoke grenade at rest round the viewer's eye: the grid fills at once
    // and, as it spreads past the eye, greys the screen.
    engine.materialSystem.Mesh().ClearDraws();
    frame();
    // The baseline must be 0: only then can the overlay measured later be put down to the grenade.
    const int32_t clearAlpha = OverlayAlpha(engine);
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    ok = net.CreateEntity(
             "ParticleSmokeGrenade", kGrenadeIndex, 1,
             {BaseClassOriginProp(eye), ServerProp::Float("m_flSpawnTime", engine.globals.curtime),
              ServerProp::Float("m_FadeStartTime", engine.globals.curtime + kGrenadeFadeStart),
              ServerProp::Float("m_FadeEndTime", engine.globals.curtime + kGrenadeFadeEnd),
              ServerProp::Int("m_CurrentStage", kStageFill)}) != nullptr;
    seconds(1);
    // Drops the draws of the second just run, so that the alpha comes from one single frame.
    engine.materialSystem.Mesh().ClearDraws();
    frame();
    const int32_t smokeAlpha = OverlayAlpha(engine);
    const int smoke = DumpedParticlesOf(dump, "C_ParticleSmokeGrenade");
    const bool grenadeOk = ok && smoke > 0 && clearAlpha == 0 && smokeAlpha > 0;
    std::fprintf(out, "client: smoke: a grenade round the viewer after 1 s: %d smoke particle(s), "
                 "screen overlay alpha %d (before it: %d): %s\n",
                 smoke, smokeAlpha, clearAlpha, grenadeOk ? "ok" : "FAIL");

    net.ReleaseEntity(kGrenadeIndex);
    frame();
    // Counts effects, not particles: an effect left behind with no particles would still fail
    // here.
    const bool goneOk = DumpedEffectCount(dump, "C_MovieExplosion") == 0 &&
                        DumpedEffectCount(dump, "C_ParticleFire") == 0 &&
                        DumpedEffectCount(dump, "C_ParticleSmokeGrenade") == 0;
    std::fprintf(out, "client: smoke: the explosion, fire and grenade went with their entities: %s\n",
                 goneOk ? "ok" : "FAIL");

    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return explosionOk && fireOk && grenadeOk && goneOk;
}

}  // namespace host
