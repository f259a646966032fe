/*
 * Tests the client's steam, spark and dispatch effects by playing the server's part. It networks a
 * local player, a steam jet and a sparkler into the client, runs a second of frames and reads the
 * live particle counts back through the client's own dump command. Then it fires two effect
 * dispatches, looks for new particles and a newly loaded model, releases the jet and the sparkler,
 * and checks that the steam has gone. Each check prints its own line, and the result is true when
 * all five hold.
 */
#include "host/steamjetsession.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"

namespace host {

namespace {

constexpr int32_t kJetIndex = 2;
constexpr int32_t kSparklerIndex = 3;
// The same draws on every run and build, whatever ran before.
constexpr int32_t kSteamJetSeed = 61;
constexpr int32_t kSparkleBurst = 64;

}  // namespace

bool RunSteamJetSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                        FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    // Tested before the local player is made, so this exit has no entity to release.
    if (!dump || !net.FindClass("CSteamJet") || !net.FindClass("CSparkler") ||
        !net.FindClass("CTEEffectDispatch")) {
        std::fprintf(out, "client: steam: no effect dump or no jet, sparkler or dispatch class: FAIL\n");
        return false;
    }
    (void)module;
    for (const char* name : {"particle/particle_smokegrenade", "sprites/heatwave", "effects/yellowflare"})
        if (!engine.materialSystem.Material(name)) engine.materialSystem.AddMaterial(name);
    engine.random.ClearQueue();
    engine.random.SetSeed(kSteamJetSeed);

    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: steam: no local player to show it to: FAIL\n");
        return false;
    }
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&]() { RunEngineFrame(parts, {.snapshot = true}); };
    // The main view's origin and direction are read just below, so a frame has to run first.
    frame();

    // Everything 200 units in front of the main view.
    const Vector ahead = MainViewAheadLevel(engine);
    // A quarter turn in the horizontal plane: ahead (1, 0) gives across (0, 1), so the sparkler
    // stands 40 units beside the jet.
    const Vector across(-ahead.y, ahead.x, 0.0f);
    const Vector at = engine.renderView.MainViewOrigin() + ahead * 200.0f;

    net.BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
    bool made =
        net.CreateEntity("CSteamJet", kJetIndex, 1,
                         {ServerProp::Table("baseclass", {ServerProp::Table("baseclass", {OriginProp(at)})}),
                          ServerProp::Float("m_Rate", 26.0f), ServerProp::Int("m_bEmit", 1)}) != nullptr;
    // The sparkler is not tried once the jet has failed, as one failure already ends the session.
    made = made &&
           net.CreateEntity("CSparkler", kSparklerIndex, 1,
                            {ServerProp::Table("baseclass", {OriginProp(at + across * 40.0f)}),
                             ServerProp::Int("m_bEmit", 1), ServerProp::Float("m_flScale", 2.0f)}) != nullptr;
    if (!made) {
        for (int32_t i : {kJetIndex, kSparklerIndex, kLocalPlayerIndex}) net.ReleaseEntity(i);
        engine.engineClient.SetLocalPlayerIndex(localBefore);
        std::fprintf(out, "client: steam: the jet or the sparkler was not made: FAIL\n");
        return false;
    }

    // A second of frames.
    const int ticksPerSecond = static_cast<int>(std::lround(1.0f / engine.globals.interval_per_tick));
    // With a tick of 0.015 s, 1 / 0.015 = 66.7 rounds to 67 frames.
    for (int t = 0; t < ticksPerSecond; ++t) frame();
    const int steam = DumpedParticlesOf(dump, "C_SteamJet");
    const int sparks = DumpedParticlesOf(dump, "env_sparkler");
    const bool steamOk = steam > 0;
    const bool sparksOk = sparks > 0;
    std::fprintf(out, "client: steam: a seen jet after 1 s: %d live particle(s): %s\n", steam,
                 steamOk ? "ok" : "FAIL");
    std::fprintf(out, "client: steam: a sparkler after 1 s: %d live spark(s): %s\n", sparks,
                 sparksOk ? "ok" : "FAIL");

    // The server's burst and a bolt into open space, by name.
    FakeNetworkStringTable* names = EffectDispatchTable(engine, client);
    // The fields come by value, so the index of the effect's name can be appended to them before
    // they are moved into the event's table.
    const auto dispatch = [&](const char* name, ServerPropList fields) {
        fields.push_back(ServerProp::Int("m_iEffectName", names->AddString(name)));
        net.FireTempEntity("CTEEffectDispatch", {ServerProp::Table("m_EffectData", std::move(fields))});
    };
    // Both marks are taken before the dispatches, because the sparkler or an earlier session may
    // already have left sparks or loaded models that must not count.
    const int sparklesBefore = DumpedParticlesOf(dump, "Sparkle");
    const size_t modelsBefore = engine.engineClient.modelsLoaded.size();
    dispatch("Sparkle", {ServerProp::Float("m_vOrigin[0]", at.x), ServerProp::Float("m_vOrigin[1]", at.y),
                         ServerProp::Float("m_vOrigin[2]", at.z), ServerProp::Float("m_flScale", 1.0f)});
    dispatch("BoltImpact", {ServerProp::Float("m_vOrigin[0]", at.x), ServerProp::Float("m_vOrigin[1]", at.y),
                            ServerProp::Float("m_vOrigin[2]", at.z), ServerProp::Vec("m_vNormal", ahead.x, ahead.y, ahead.z)});
    // No frame has run since the dispatch, so no spark has had time to die and the count can be
    // compared exactly.
    const int sparkles = DumpedParticlesOf(dump, "Sparkle") - sparklesBefore;
    bool boltLoaded = false;
    for (size_t i = modelsBefore; i < engine.engineClient.modelsLoaded.size(); ++i)
        boltLoaded = boltLoaded || engine.engineClient.modelsLoaded[i] == "models/crossbow_bolt.mdl";
    const bool burstOk = sparkles == kSparkleBurst;
    std::fprintf(out, "client: steam: \"Sparkle\" made %d spark(s): %s\n", sparkles, burstOk ? "ok" : "FAIL");
    std::fprintf(out, "client: steam: \"BoltImpact\" into open space left a bolt model: %s\n",
                 boltLoaded ? "ok" : "FAIL");

    for (int32_t i : {kJetIndex, kSparklerIndex}) net.ReleaseEntity(i);
    frame();
    // This counts effects, not particles: an effect that outlived its jet without a live particle
    // still fails. The frame above comes after the release, so the client has had a chance to drop
    // it.
    const bool goneOk = DumpedEffectCount(dump, "C_SteamJet") == 0;
    std::fprintf(out, "client: steam: the jet's steam went with it: %s\n", goneOk ? "ok" : "FAIL");

    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return steamOk && sparksOk && burstOk && boltLoaded && goneOk;
}

}  // namespace host
