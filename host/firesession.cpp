/*
 * Runs three stages on one network layer and one engine clock: a local player, a smoking fire,
 * then a flame attached to that player. Frames run between the server-side changes, and the
 * client's effect dump is read to count what they left. The player has to exist first, because the
 * flame carries its handle. A stage that fails does not stop the later ones, so each prints its
 * own verdict and the answer is all three together. The releases and the restored player index at
 * the end leave the engine ready for another session.
 */
#include "host/firesession.h"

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

// The entity indexes used to create, update and release the two entities. They must differ from
// each other and from kLocalPlayerIndex, since all three entities exist at once during the flame
// stage.
constexpr int32_t kFireIndex = 2;
constexpr int32_t kFlameIndex = 3;
// The same draws on every run and build, whatever ran before.
constexpr int32_t kFireSeed = 60;
constexpr int kFireSeconds = 2;
constexpr int kFlameSteps = 10;
constexpr float kFlameStep = 40.0f;  // units the burning player moves a tick

}  // namespace

bool RunFireSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                    FakeEngine& engine, std::FILE* out) {
    (void)module;
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    // The command and both classes are checked before anything is added to the engine, so this
    // failure needs no clean-up.
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    if (!dump || !net.FindClass("CFireSmoke") || !net.FindClass("CEntityFlame")) {
        std::fprintf(out, "client: fire: no effect dump or fire classes: FAIL\n");
        return false;
    }
    for (const char* name : {"particle/SmokeStack", "sprites/flamelet1", "sprites/flamelet2", "sprites/flamelet3",
                             "sprites/flamelet4", "sprites/flamelet5"})
        engine.materialSystem.AddMaterial(name);
    // One sprite serves as both the fire's flame model and its from-above model.
    const int32_t flameModel = engine.modelInfo.AddSprite("sprites/fire1.kmt", Vector(-16, -16, -16), Vector(16, 16, 16));
    engine.random.ClearQueue();
    engine.random.SetSeed(kFireSeed);

    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: fire: no local player: FAIL\n");
        return false;
    }
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&]() { RunEngineFrame(parts, {.snapshot = true}); };
    frame();

    // The fire: full size at once, smoking, in front of the main view.
    const Vector at = engine.renderView.MainViewOrigin() + MainViewAheadLevel(engine) * 200.0f;
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    const bool fireMade =
        net.CreateEntity("CFireSmoke", kFireIndex, 1,
                         {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)}),
                          ServerProp::Float("m_flScale", 1.0f), ServerProp::Float("m_flScaleTime", -1.0f),
                          ServerProp::Int("m_nFlags", 0x01 | 0x02), ServerProp::Int("m_nFlameModelIndex", flameModel),
                          ServerProp::Int("m_nFlameFromAboveModelIndex", flameModel)}) != nullptr;
    // Starting from fireMade makes a failed creation print FAIL below even though the loop is then
    // skipped.
    bool smokeOk = fireMade;
    // Rounded, not truncated: an interval of 0.015 gives 66.67, so 67 frames make a second.
    const int ticksPerSecond = static_cast<int>(std::lround(1.0f / engine.globals.interval_per_tick));
    for (int second = 1; second <= kFireSeconds && fireMade; ++second) {
        for (int t = 0; t < ticksPerSecond; ++t) frame();
        const int smoke = DumpedParticlesOf(dump, "C_FireSmoke::m_pSmokeEmitter");
        // Every second has to show smoke; a later good count cannot make up for an empty one.
        smokeOk = smokeOk && smoke > 0;
        std::fprintf(out, "client: fire: smoke after %d s: %d live particle(s)\n", second, smoke);
    }
    std::fprintf(out, "client: fire: a smoking fire: %s\n", smokeOk ? "ok" : "FAIL");

    // The flame on the player, which moves 40 units a tick.
    const uint32_t playerHandle = NetworkHandle(kLocalPlayerIndex, 1);
    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    const bool flameMade =
        net.CreateEntity("CEntityFlame", kFlameIndex, 1,
                         {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)}),
                          ServerProp::Float("m_flSize", 4.0f),
                          ServerProp::Int("m_hEntAttached", static_cast<int32_t>(playerHandle))}) != nullptr;
    // Each pass runs a frame before it sends the next position, so the flame is first seen at its
    // starting point. Step 1 sends at.x + 40 and step 10 sends at.x + 400.
    for (int step = 1; step <= kFlameSteps && flameMade; ++step) {
        frame();
        net.UpdateEntity(kFlameIndex, {ServerProp::Table(
                                          "baseclass", {ServerProp::Vec("m_vecOrigin", at.x + kFlameStep * step,
                                                                        at.y, at.z)})});
    }
    // The last position was sent after the loop's final frame, so one more frame is needed before
    // counting.
    frame();
    const int flamelets = DumpedParticlesOf(dump, "C_EntityFlame::Create");
    const bool flameOk = flameMade && flamelets > 0;
    std::fprintf(out, "client: fire: a flame moving %.0f units a tick left %d particle(s): %s\n",
                 static_cast<double>(kFlameStep), flamelets, flameOk ? "ok" : "FAIL");

    // Both entities go before the wait, which is then 2.5 s of frames: 67 a second gives 67 * 5 /
    // 2 = 167. A shorter wait could count smoke that is still fading.
    net.ReleaseEntity(kFireIndex);
    net.ReleaseEntity(kFlameIndex);
    // The last smoke lives 2 s at most.
    for (int t = 0; t < ticksPerSecond * 5 / 2; ++t) frame();
    // Counts effects, not particles, so an emitter that outlives its last particle also fails.
    const bool goneOk = DumpedEffectCount(dump, "C_FireSmoke::m_pSmokeEmitter") == 0 &&
                        DumpedEffectCount(dump, "C_EntityFlame::Create") == 0;
    std::fprintf(out, "client: fire: the smoke went with its fire and the flame: %s\n", goneOk ? "ok" : "FAIL");

    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return smokeOk && flameOk && goneOk;
}

}  // namespace host
