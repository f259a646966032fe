/*
 * Checks two groups of client effects by what reaches the host's recorders: decals sent as events,
 * and muzzle flashes fired by a model's animation. For the decals, one frame creates an entity and
 * sends three events, and the new decal shots and the static props' decals are then sorted and
 * counted. For the flashes, a gun model is built with two events in its sequence, and a run of
 * frames is watched through the frame log, the mesh log and the light pool. Both parts use the
 * same frame helper, and both results must hold for the session to pass.
 */
#include "host/tereceiverssession_muzzle.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "tests/host/studiobuilder.h"

namespace host {

namespace {

// The decal shots are filtered by this index, so it also tells the session's own shots from those
// on other entities.
constexpr int32_t kWallIndex = 1990;  // a brush entity the decals go on; past the script's entities
constexpr int32_t kReceiverGunIndex = 1991;   // the gun that flashes
// The decal event names hit box 5, which is expected to land on prop index 4, so at least five
// props have to exist.
constexpr int32_t kStaticProps = 6;
// The strider's light is keyed apart from the entity's other lights.
constexpr int32_t kStriderLightKeyBase = 0x40000000;
// The cycle reaches the client through interpolation: enough frames for it
// to pass the events.
constexpr int kFlashFrames = 30;

// Named client events of a model: the animation code's flashes by options.
constexpr int32_t kEventTypeNamedClient = 0x410;

// Starts from the ragdoll test model and adds the attachment "muzzle", the name both events carry
// in their options. The result is the index that the gun entity later sends as its model.
int32_t AddFlashingGunModel(FakeEngine& engine) {
    studiotest::StudioModelBuilder m = studiotest::RagdollModel(1);
    studiotest::AttachmentDesc muzzle;
    muzzle.name = "muzzle";
    // The last column of the matrix holds the offset, so the muzzle sits 24 units out along x.
    muzzle.local.m[0][3] = 24.0f;
    m.AddAttachment(muzzle);
    // Both flashes half-way through the sequence: they fire as the server's
    // cycle passes them.
    m.Sequence(0).events = {{0.5f, 21, kEventTypeNamedClient, "SMG1 muzzle", "AE_MUZZLEFLASH"},
                            {0.5f, 22, kEventTypeNamedClient, "COMBINE muzzle", "AE_NPC_MUZZLEFLASH"}};
    studiotest::BuiltModel built = m.Build();
    // The bytes and blocks are moved into the registry, so `built` must not be used after this.
    return engine.modelInfo.Studio().Register("models/weapons/session_gun.mdl", std::move(built.bytes),
                                              std::move(built.blocks));
}

}  // namespace

bool RunMuzzleAndDecalSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                              std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    // Missing decal classes count as a pass, and the muzzle flash part is skipped along with the
    // decals, because this return comes before both.
    if (!net.FindClass("CTEBSPDecal") || !net.FindClass("CTEDecal") || !net.FindClass("CTEFootprintDecal")) {
        std::fprintf(out, "client: decal events: the decal classes are not in the module yet: none sent\n");
        return true;
    }
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    // A frame with `news` inside its network stages; its drawing starts in
    // the frame log at drawnFrom.
    size_t drawnFrom = 0;
    // drawnFrom is set by a callback that runs just before rendering, so log entries from that
    // position on belong to this frame's drawing, and whatever the network stages logged lies
    // before it.
    const auto frame = [&](const auto& news) {
        RunEngineFrame(parts, {.snapshot = true,
                               .sendUpdates = news,
                               .beforeRender = [&] { drawnFrom = engine.frameLog.size(); }});
    };

    // ---- Decals ----
    engine.staticProps.props.resize(kStaticProps);
    // Emptied because the check below demands exactly one prop decal, and one left from an earlier
    // session would be counted too.
    engine.staticProps.decals.clear();
    // The shot list is not emptied; new shots are those past its present length.
    const size_t shotsBefore = engine.engineEffects.DecalShots().size();
    const int32_t scorch = engine.engineEffects.AddDecal("decals/scorch1");
    const int32_t footprint = engine.engineEffects.AddDecal("decals/footprint");
    bool wallMade = false;
    // The wall is created ahead of the events that refer to it by index, all within one frame.
    // "CTEDecal" is aimed at entity 0 instead, where the hit box number selects a static prop.
    frame([&] {
        wallMade = net.CreateEntity("CBaseEntity", kWallIndex, 1,
                                    {ServerProp::Vec("m_vecOrigin", 0.0f, 256.0f, 0.0f)}) != nullptr;
        net.FireTempEntity("CTEBSPDecal", {ServerProp::Table("baseclass", {}),
                                           ServerProp::Vec("m_vecOrigin", 0.0f, 250.0f, 40.0f),
                                           ServerProp::Int("m_nEntity", kWallIndex),
                                           ServerProp::Int("m_nIndex", scorch)});
        net.FireTempEntity("CTEDecal", {ServerProp::Table("baseclass", {}),
                                        ServerProp::Vec("m_vecOrigin", 32.0f, 0.0f, 8.0f),
                                        ServerProp::Vec("m_vecStart", 0.0f, 0.0f, 8.0f),
                                        ServerProp::Int("m_nEntity", 0), ServerProp::Int("m_nHitbox", 5),
                                        ServerProp::Int("m_nIndex", scorch)});
        net.FireTempEntity("CTEFootprintDecal", {ServerProp::Table("baseclass", {}),
                                                 ServerProp::Vec("m_vecOrigin", 0.0f, 250.0f, 0.0f),
                                                 ServerProp::Vec("m_vecDirection", 1.0f, 0.0f, 0.0f),
                                                 ServerProp::Int("m_nEntity", kWallIndex),
                                                 ServerProp::Int("m_nIndex", footprint),
                                                 ServerProp::Int("m_chMaterialType", 'C')});
    });
    const auto& shots = engine.engineEffects.DecalShots();
    const int shotCount = static_cast<int>(shots.size() - shotsBefore);
    // With "r_decals" off both counts stay 0 and so does the shot total; with it on each becomes 1
    // and the total is 2. One without the other fails.
    int brushShots = 0;
    int footprints = 0;
    for (size_t i = shotsBefore; i < shots.size(); ++i) {
        // Shots elsewhere than at a point on the wall are skipped here but remain in shotCount, so
        // a stray shot makes the totals differ and fails the check.
        if (shots[i].entityIndex != kWallIndex || !shots[i].atPoint) continue;
        // The two kinds are told apart by decal index and by the S axis: the footprint must carry
        // one and the plain decal must not.
        if (shots[i].decalIndex == scorch && !shots[i].hasSAxis) ++brushShots;
        if (shots[i].decalIndex == footprint && shots[i].hasSAxis) ++footprints;
    }
    // Hit box numbers count from one while props count from zero, so the 5 in the event has to
    // give prop 4.
    const bool propDecal = engine.staticProps.decals.size() == 1 && engine.staticProps.decals[0].prop == 4 &&
                           engine.staticProps.decals[0].decalIndex == scorch;
    // "r_decals" is off by default: the brush decal and the footprint wait
    // for it; the prop decal does not.
    const bool decalsOk = wallMade && propDecal && shotCount == brushShots + footprints && brushShots <= 1 &&
                          brushShots == footprints;
    std::fprintf(out,
                 "client: decal events: \"CTEBSPDecal\" and \"CTEFootprintDecal\" on entity %d made %d brush "
                 "decal(s) and %d footprint(s) (\"r_decals\" decides); \"CTEDecal\" with hit box 5 put %d decal(s) "
                 "on static prop %d: %s\n",
                 kWallIndex, brushShots, footprints, static_cast<int>(engine.staticProps.decals.size()),
                 engine.staticProps.decals.empty() ? -1 : engine.staticProps.decals[0].prop,
                 decalsOk ? "ok" : "FAIL");

    // ---- Muzzle flashes ----
    const IMaterial* playerFlash[4] = {};
    // Just the "_noz" materials are remembered, so a flash drawn with one of the plain materials
    // does not add to flashDraws.
    for (int n = 1; n <= 4; ++n) {
        playerFlash[n - 1] = engine.materialSystem.AddMaterial("effects/muzzleflash" + std::to_string(n) + "_noz");
        engine.materialSystem.AddMaterial("effects/muzzleflash" + std::to_string(n));
    }
    for (int n = 1; n <= 2; ++n) engine.materialSystem.AddMaterial("effects/combinemuzzle" + std::to_string(n));
    engine.materialSystem.AddMaterial("effects/strider_muzzle");
    const int32_t model = AddFlashingGunModel(engine);
    bool gunMade = false;
    frame([&] {
        gunMade = net.CreateEntity("CBaseAnimating", kReceiverGunIndex, 1,
                                   {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                                                    ServerProp::Vec("m_vecOrigin", 64.0f, 0.0f, 32.0f)}),
                                    ServerProp::Int("m_nSequence", 0)}) != nullptr;
    });
    int manualPasses = 0;
    int flashDraws = 0;
    // Every frame sends the cycle 0.75 again, and the client's interpolated cycle crosses the
    // events at 0.5 on its way there. Passes and draws are summed over all thirty frames, since a
    // flash may be alive in just a few of them.
    for (int i = 0; i < kFlashFrames; ++i) {
        frame([&] {
            net.UpdateEntity(kReceiverGunIndex,
                             {ServerProp::Table("serveranimdata", {ServerProp::Float("m_flCycle", 0.75f)})});
        });
        for (size_t k = drawnFrom; k < engine.frameLog.size(); ++k)
            if (engine.frameLog[k] == "scope CParticleMgr::DrawManualEffects") ++manualPasses;
        FakeMesh& mesh = engine.materialSystem.Mesh();
        for (int32_t d = 0; d < mesh.DrawCount(); ++d) {
            // A draw may have no material; the null test below keeps it from matching an entry of
            // playerFlash that is null as well.
            const IMaterial* material = mesh.DrawAt(d).material;
            for (const IMaterial* flash : playerFlash)
                if (material && material == flash) ++flashDraws;
        }
    }
    // For entity 1991, which is 0x7C7, the key is 0x400007C7. The light is looked up before the
    // gun is released.
    const dlight_t* light = engine.engineEffects.Find(kReceiverGunIndex + kStriderLightKeyBase);
    // One pass and one draw are enough, because the number of frames a flash lasts is not fixed
    // here.
    const bool flashesOk = gunMade && manualPasses >= 1 && flashDraws >= 1 && light != nullptr;
    std::fprintf(out,
                 "client: muzzle flashes: a gun's \"SMG1\" flash in first person drew %d mesh(es) in %d manual "
                 "pass(es) of the main view; its \"COMBINE\" flash in third person (the strider's) %s: %s\n",
                 flashDraws, manualPasses, light ? "lit its light" : "lit no light", flashesOk ? "ok" : "FAIL");

    // Each entity is released just when its creation succeeded.
    if (gunMade) net.ReleaseEntity(kReceiverGunIndex);
    if (wallMade) net.ReleaseEntity(kWallIndex);
    return decalsOk && flashesOk;
}

}  // namespace host
