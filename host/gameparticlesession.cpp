/*
 * Sends particle sources and one-shot bursts through a network layer of its own, then checks what
 * the client made of them. Spore counts are read from the entities themselves, the other counts
 * from the output of the effect dump command. The local player must exist first, because the
 * sources are placed by their distance from it. Each check only lowers a flag, so the later stages
 * still run and report. At the end the sources are released, enough frames run for the remaining
 * particles to die, and the former local player index is restored.
 */
#include "host/gameparticlesession.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "game/world/c_explosion.h"
#include "game/world/secretion.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"

namespace host {

namespace {

// The local player stands at the origin; the sources sit at the chosen
// distances from it, on indexes no other part of the session uses.
constexpr int32_t kNearSporeIndex = 2020;
constexpr int32_t kFarSporeIndex = 2021;
constexpr int32_t kSecretionIndex = 2022;
constexpr float kNearDistance = 400.0f;
constexpr float kFarDistance = 2000.0f;  // beyond the sources' 1500
constexpr int32_t kGameParticleSeed = 78;
constexpr int kParticleReportedFrames = 6;
// Spots for the probe, away from the level's boxes and the other sessions'.
const Vector kOpenSpace(6000.0f, 6000.0f, 6000.0f);
// The spots lie 500 apart and the probe boxes reach only 64 to each side, so an explosion can meet
// no box but its own.
const Vector kOverFloor(6500.0f, 6000.0f, 6000.0f);
const Vector kUnderCeiling(7000.0f, 6000.0f, 6000.0f);

ServerPropList Explosion(int32_t kind, const Vector& at) {
    // The origin travels as three separate floats inside the base class's table, while the kind is
    // a property of the explosion itself.
    return {ServerProp::Table("baseclass", {ServerProp::Float("m_vecOrigin[0]", at.x),
                                            ServerProp::Float("m_vecOrigin[1]", at.y),
                                            ServerProp::Float("m_vecOrigin[2]", at.z)}),
            ServerProp::Int("m_type", kind)};
}

// Live particles of the spore source at `index`; -1 when it is not one.
int SporeParticles(IClientEntityList* entities, int32_t index, bool* culled = nullptr) {
    IClientEntity* entity = entities->GetClientEntity(index);
    C_BaseEntity* base = entity ? entity->GetEntityBase() : nullptr;
    // The label check is what makes the cast below valid. On -1 the culled flag is left untouched,
    // so the caller must set it beforehand. The caller's tests want more than 0 near and exactly 0
    // far, so a missing source fails either one.
    if (!base || std::string(base->GetTypeLabel()) != "C_spore") return -1;
    auto* spore = static_cast<C_spore*>(base);
    if (culled) *culled = spore->State().culled;
    return spore->GetBinding().GetLiveParticleCount();
}

}  // namespace

bool RunGameParticleSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                            std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    // The classes and the dump command are checked before anything is created, so these early
    // returns have nothing to release.
    for (const char* name : {"secretion", "spore", "spray_system", "explosion"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: game particles: no networked class \"%s\": FAIL\n", name);
            return false;
        }
    if (!dump || !entities) {
        std::fprintf(out, "client: game particles: no effect dump: FAIL\n");
        return false;
    }
    for (const char* name :
         {"particle/spore", "particle/particle_noisesphere", "particle/particle_smokegrenade"})
        engine.materialSystem.AddMaterial(name);
    // Queued values are dropped and the seed fixed, so that the random draws, and with them the
    // reported counts, repeat from run to run.
    engine.random.ClearQueue();
    engine.random.SetSeed(kGameParticleSeed);

    int32_t localBefore = 0;
    // localBefore receives the local player index that was set before. It is put back at the end,
    // so whatever runs next sees its own player again.
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: game particles: no local player: FAIL\n");
        return false;
    }
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&]() { RunEngineFrame(parts, {.snapshot = true}); };
    frame();

    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    const bool made =
        net.CreateEntity("spore", kNearSporeIndex, 1,
                         {BaseClassOriginProp(Vector(kNearDistance, 0, 0)), ServerProp::Int("m_type", 2),
                          ServerProp::Float("m_spawn_rate", 32.0f)}) &&
        net.CreateEntity("spore", kFarSporeIndex, 1,
                         {BaseClassOriginProp(Vector(kFarDistance, 0, 0)), ServerProp::Int("m_type", 2),
                          ServerProp::Float("m_spawn_rate", 32.0f)}) &&
        net.CreateEntity("secretion", kSecretionIndex, 1, {BaseClassOriginProp(Vector(0, kNearDistance, 0))});
    // The chain stops at the first burst that fails. The ones after it are then not sent, and the
    // count check fails along with it.
    const bool fired =
        net.FireTempEntity("spray_system", {ServerProp::Vec("m_vecOrigin", 0, -kNearDistance, 0),
                                            ServerProp::Vec("m_color", 0.4f, 0.8f, 0.2f)}) != nullptr &&
        net.FireTempEntity("explosion", Explosion(1, kOpenSpace)) != nullptr &&
        net.FireTempEntity("explosion", Explosion(2, kOpenSpace)) != nullptr &&
        net.FireTempEntity("explosion", Explosion(3, kOpenSpace)) != nullptr &&
        net.FireTempEntity("explosion", Explosion(4, kOpenSpace)) != nullptr;
    // Both counts are taken before the next frame runs, so they show what the bursts created,
    // before any particle could age or expire. The four explosions share one effect name, hence a
    // single sum: 74 + 41 + 76 + 41 = 232.
    const int sprayMade = DumpedParticlesOf(dump, "spray_system");
    const int smokeMade = DumpedParticlesOf(dump, "qm_explosion_smoke");
    // 48 puffs; 74, 41, 76 and 41 particles for the four kinds.
    const bool burstsOk = made && fired && sprayMade == 48 && smokeMade == 74 + 41 + 76 + 41;
    std::fprintf(out,
                 "client: game particles: a spray made %d puff(s), four explosions %d smoke particle(s)%s\n",
                 sprayMade, smokeMade, burstsOk ? "" : " NOT AS EXPECTED");

    bool nearOk = true;
    bool farOk = true;
    for (int n = 1; n <= kParticleReportedFrames; ++n) {
        frame();
        bool farCulled = false;
        const int nearSpores = SporeParticles(entities, kNearSporeIndex);
        const int farSpores = SporeParticles(entities, kFarSporeIndex, &farCulled);
        // The near source has to hold live particles in each reported frame; one empty frame fails
        // it for good.
        nearOk = nearOk && nearSpores > 0;
        // Zero particles alone would also fit a source that simply had not spawned yet, so the
        // culled flag is required as well.
        farOk = farOk && farSpores == 0 && farCulled;
        std::fprintf(out,
                     "client: game particles: frame %d: spores %d near, %d far%s; secretion %d; spray %d; "
                     "explosion smoke %d\n",
                     n, nearSpores, farSpores, farCulled ? " (culled)" : "",
                     DumpedParticlesOf(dump, "C_secretion"), DumpedParticlesOf(dump, "spray_system"),
                     DumpedParticlesOf(dump, "qm_explosion_smoke"));
    }
    // The secretion is judged once, after the last reported frame, so it may start later than the
    // near spores.
    const bool secretionOk = DumpedParticlesOf(dump, "C_secretion") > 0;

    // The surface probe: open space, a floor 8 units below and a ceiling 8
    // units above.
    const TraceWorld::BoxId floor =
        engine.trace.AddWorldBox(kOverFloor + Vector(-64, -64, -24), kOverFloor + Vector(64, 64, -8), 1);
    const TraceWorld::BoxId ceiling =
        engine.trace.AddWorldBox(kUnderCeiling + Vector(-64, -64, 8), kUnderCeiling + Vector(64, 64, 24), 1);
    struct Probe {
        const char* where;
        Vector at;
        // Open space and a floor both expect a normal straight up; only the ceiling turns it to
        // -1.
        float normalZ;
    } probes[] = {{"open space", kOpenSpace, 1.0f},
                  {"over a floor", kOverFloor, 1.0f},
                  {"under a ceiling", kUnderCeiling, -1.0f}};
    bool probeOk = true;
    for (const Probe& p : probes) {
        IClientNetworkable* n = net.FireTempEntity("explosion", Explosion(1, p.at));
        if (!n) {
            probeOk = false;
            continue;
        }
        const C_explosion::record& r = static_cast<C_explosion*>(n)->m_record;
        // Checking z is enough for a unit normal: within 0.0001 of 1 or -1, the sideways part
        // stays below about 0.015.
        const bool ok = std::fabs(r.normal.z - p.normalZ) < 1e-4f;
        probeOk = probeOk && ok;
        std::fprintf(
            out,
            "client: game particles: explosion %s: normal (%.2f, %.2f, %.2f), scale %.2f, spread %.4f%s\n",
            p.where, r.normal.x, r.normal.y, r.normal.z, r.scale, r.spread, ok ? "" : " NOT AS EXPECTED");
    }
    // The trace world is shared with the rest of the session, so the probe's boxes go as soon as
    // the last explosion has been traced.
    engine.trace.RemoveBox(floor);
    engine.trace.RemoveBox(ceiling);

    for (int32_t index : {kNearSporeIndex, kFarSporeIndex, kSecretionIndex}) net.ReleaseEntity(index);
    // Rounded, because the tick interval seldom divides a second evenly: an interval of 0.015
    // gives 67 ticks, and so 268 frames in the loop below.
    const int ticksPerSecond = static_cast<int>(std::lround(1.0f / engine.globals.interval_per_tick));
    for (int t = 0; t < 4 * ticksPerSecond; ++t) frame();
    // This counts effects and not particles, so an effect that lingers empty fails as well.
    const bool goneOk =
        DumpedEffectCount(dump, "C_spore") == 0 && DumpedEffectCount(dump, "C_secretion") == 0 &&
        DumpedEffectCount(dump, "spray_system") == 0 && DumpedEffectCount(dump, "qm_explosion_smoke") == 0;
    const bool ok = burstsOk && nearOk && farOk && secretionOk && probeOk && goneOk;
    std::fprintf(
        out,
        "client: game particles: the near spores spawned, the far ones stayed culled, all gone after: %s\n",
        ok ? "ok" : "FAIL");

    // The player goes last, because the frames above still run with it as the local player.
    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok;
}

}  // namespace host
