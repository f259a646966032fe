/*
 * Drives whole client frames with network updates inside them and judges what each update drew,
 * spawned or printed. Every beam kind has a sprite material of its own, and the frame helper adds
 * up the meshes drawn with each, so beams that overlap in time stay distinguishable. Two bullets
 * are created first because the entity beams attach to them, and their movement also feeds the
 * follow beam and the bubble trail that the later particle check relies on. The steps therefore
 * depend on their order, and the end releases the entities and puts the local player index back.
 */
#include "host/tereceiverssession_beams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "render/spritematerialbinding.h"

namespace host {

namespace {

// Indexes no other part of the session uses.
constexpr int32_t kBulletIndex = 2032;
constexpr int32_t kSecondBulletIndex = 2034;
constexpr int32_t kTracelineIndex = 2033;
// A prefix: kind k gets a material of this name plus its number and a model with ".spr" added, so
// kind 3 uses "sprites/tebeam3" and "sprites/tebeam3.spr".
constexpr const char* kBeamMaterial = "sprites/tebeam";
// Where the beams, the bullet and the traceline are placed: in the level's
// visible leaves and inside its view box, which ends at x = 192.
const Vector kStage(-100.0f, 0.0f, 32.0f);
// Same draws on every run, whatever ran before.
constexpr int32_t kBeamEventSeed = 55;

// The fields the beam kinds share, nested as a base class table. The model is the one value that
// differs between kinds here, and it is what ties the drawn meshes back to the event.
ServerProp BaseBeam(int32_t model) {
    return ServerProp::Table("baseclass",
                             {ServerProp::Int("m_nModelIndex", model), ServerProp::Int("m_nHaloIndex", 0),
                              ServerProp::Int("m_nStartFrame", 0), ServerProp::Int("m_nFrameRate", 100),
                              ServerProp::Float("m_fLife", 0.5f), ServerProp::Float("m_fWidth", 4.0f),
                              ServerProp::Float("m_fEndWidth", 4.0f), ServerProp::Int("m_nFadeLength", 0),
                              ServerProp::Float("m_fAmplitude", 0.0f), ServerProp::Int("m_nSpeed", 25),
                              ServerProp::Int("r", 255), ServerProp::Int("g", 128), ServerProp::Int("b", 64),
                              ServerProp::Int("a", 255), ServerProp::Int("m_nFlags", 0)});
}

// The list is taken by value, so the insert changes a local copy and each caller lists just the
// fields of its own kind. The base table goes in front of them.
ServerPropList WithBase(int32_t model, ServerPropList own) {
    own.insert(own.begin(), BaseBeam(model));
    return own;
}

ServerProp At(const char* name, const Vector& v) { return ServerProp::Vec(name, v.x, v.y, v.z); }

// An entity beam ends only at entities with a model: the bullets carry
// one of their own, and are not drawn themselves (effect bit 0x20).
int32_t g_BulletModel = 0;

// The model index is read from g_BulletModel on each call, so the bullet's sprite has to be
// registered before the first one. The fields sit two base class tables deep, and a move sends the
// model and the effects again along with the origin.
ServerPropList BulletAt(const Vector& v) {
    return {ServerProp::Table(
        "baseclass", {ServerProp::Table(
                         "baseclass", {At("m_vecOrigin", v), ServerProp::Int("m_nModelIndex", g_BulletModel),
                                       ServerProp::Int("m_fEffects", 0x20)})})};
}

}  // namespace

bool RunTempEntityBeamsSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                               std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    // The beam kinds not listed here are checked by their own event instead: a null result from
    // FireTempEntity makes the beam part fail.
    const char* const kNeeded[] = {"CTEBeamPoints",  "CTEBeamSpline", "CTEGrubwingDust",
                                   "CTEFireBullets", "CWaterBullet",  "CTestTraceline"};
    for (const char* name : kNeeded) {
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: beam and small temp entities: no class \"%s\": FAIL\n", name);
            return false;
        }
    }
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    engine.random.ClearQueue();
    engine.random.SetSeed(kBeamEventSeed);

    // One sprite per beam kind, filled as the client would at load, so that
    // each kind's meshes can be told apart from the others' still alive.
    constexpr int kBeamKinds = 7;
    // Static because the engine's model entries are given a pointer to each binding through
    // spriteData and are not removed at the end, so the bindings have to outlive this call.
    static CSpriteMaterialBinding s_sprites[kBeamKinds];
    const IMaterial* beamMaterials[kBeamKinds] = {};
    int32_t models[kBeamKinds] = {};
    for (int k = 0; k < kBeamKinds; ++k) {
        const std::string name = std::string(kBeamMaterial) + std::to_string(k);
        // Static storage keeps the values of an earlier call, so each binding starts over from its
        // defaults before it gets its material.
        s_sprites[k] = CSpriteMaterialBinding{};
        s_sprites[k].m_material = engine.materialSystem.AddMaterial(name);
        // The pointer is kept as the key by which the mesh log is searched for this kind.
        beamMaterials[k] = s_sprites[k].m_material;
        models[k] = engine.modelInfo.AddSprite((name + ".spr").c_str(), Vector(-4, -4, -4), Vector(4, 4, 4));
        engine.modelInfo.Edit(models[k])->spriteData = &s_sprites[k];
    }
    static CSpriteMaterialBinding s_bulletSprite;
    s_bulletSprite = CSpriteMaterialBinding{};
    s_bulletSprite.m_material = engine.materialSystem.AddMaterial("sprites/tebullet");
    g_BulletModel = engine.modelInfo.AddSprite("sprites/tebullet.spr", Vector(-2, -2, -2), Vector(2, 2, 2));
    engine.modelInfo.Edit(g_BulletModel)->spriteData = &s_bulletSprite;
    for (const char* name : {"effects/bubble", "effects/splash2", "particle/particle_smokegrenade",
                             "shadertest/wireframevertexcolor"})
        engine.materialSystem.AddMaterial(name);

    // Receives the local player index that was in force before, for the end of the session to put
    // back.
    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: beam and small temp entities: no local player: FAIL\n");
        return false;
    }

    ClientViewRect rect{0, 0, 1024, 768};
    // One frame; `send` runs inside its network stages. Each kind's meshes
    // the frame drew add to its count.
    int beamMeshes[kBeamKinds] = {};
    const EngineFrameParts parts{client, engine, &net, &rect};
    // RunEngineFrame calls `send` through sendUpdates, and afterwards the log is searched once per
    // sprite. The counts accumulate over every frame run through here, so a beam still alive while
    // a later kind is fired goes on adding to its own total.
    const auto frame = [&](const auto& send) {
        RunEngineFrame(parts, {.snapshot = true, .sendUpdates = send});
        int all = 0;
        for (int k = 0; k < kBeamKinds; ++k) {
            const int n = MeshDrawsOf(engine, beamMaterials[k]);
            beamMeshes[k] += n;
            all += n;
        }
        return all;
    };
    // An empty frame first, so that a main view has been rendered before its origin is read. The
    // fire bullets event uses that origin later.
    frame([] {});
    const Vector eye = engine.renderView.MainViewOrigin();
    // Inside the level's visible leaves and view box, where the leaf system
    // draws what it holds; `forward` is the view's way along +x.
    const Vector forward(1.0f, 0.0f, 0.0f);
    const Vector side(0.0f, 1.0f, 0.0f);
    const Vector ahead = kStage;

    // Two water bullets: entities for the entity beams to end at. The beams
    // run from the far one towards the view, the way a laser shows.
    const int particlesBefore = LiveParticles(dump);
    // Both bullets are created in one frame, at (-100, 0, 32) and 60 units further along x at
    // (-40, 0, 32). The flag is set inside the callback, and false fails the whole beam check,
    // since several kinds attach to them.
    bool bulletMade = false;
    frame([&] {
        bulletMade = net.CreateEntity("CWaterBullet", kBulletIndex, 1, BulletAt(ahead)) != nullptr &&
                     net.CreateEntity("CWaterBullet", kSecondBulletIndex, 1,
                                      BulletAt(ahead + forward * 60.0f)) != nullptr;
    });

    struct BeamEvent {
        const char* serverClass;
        ServerPropList props;
    };
    // Row k must use models[k]: the mesh totals are read by the same index, and a mismatch would
    // credit one kind with another's drawing. The points beam runs 80 units, from (-100, -40, 32)
    // to (-100, 40, 32). The entity and point beam names a bullet for its start and 0 as its end
    // entity, with its end given as the point (-100, 40, 52).
    const BeamEvent beams[kBeamKinds] = {
        {"CTEBeamPoints", WithBase(models[0], {At("m_vecStartPoint", ahead - side * 40.0f),
                                               At("m_vecEndPoint", ahead + side * 40.0f)})},
        {"CTEBeamEntPoint",
         WithBase(models[1], {ServerProp::Int("m_nStartEntity", kBulletIndex),
                              ServerProp::Int("m_nEndEntity", 0), At("m_vecStartPoint", Vector()),
                              At("m_vecEndPoint", ahead + side * 40.0f + Vector(0, 0, 20))})},
        {"CTEBeamEnts", WithBase(models[2], {ServerProp::Int("m_nStartEntity", kSecondBulletIndex),
                                             ServerProp::Int("m_nEndEntity", kBulletIndex)})},
        {"CTEBeamLaser", WithBase(models[3], {ServerProp::Int("m_nStartEntity", kSecondBulletIndex),
                                              ServerProp::Int("m_nEndEntity", kBulletIndex)})},
        {"CTEBeamRing", WithBase(models[4], {ServerProp::Int("m_nStartEntity", kSecondBulletIndex),
                                             ServerProp::Int("m_nEndEntity", kBulletIndex)})},
        {"CTEBeamRingPoint",
         WithBase(models[5], {At("m_vecCenter", ahead), ServerProp::Float("m_flStartRadius", 10.0f),
                              ServerProp::Float("m_flEndRadius", 40.0f)})},
        {"CTEBeamFollow", WithBase(models[6], {ServerProp::Int("m_iEntIndex", kBulletIndex)})},
    };
    bool beamsOk = bulletMade;
    // Each kind takes three frames: one that sends the event, one with the first bullet moved 20
    // units along y, and one with it back. Because it returns, every kind is fired with the
    // bullets in the same places; the seven kinds run 21 frames in all.
    for (int k = 0; k < kBeamKinds; ++k) {
        const BeamEvent& beam = beams[k];
        bool fired = false;
        frame([&] { fired = net.FireTempEntity(beam.serverClass, beam.props) != nullptr; });
        // A beam drawn from the frame after; a follow beam once its entity
        // has moved.
        frame([&] { net.UpdateEntity(kBulletIndex, BulletAt(ahead + side * 20.0f)); });
        frame([&] { net.UpdateEntity(kBulletIndex, BulletAt(ahead)); });
        beamsOk = beamsOk && fired;
    }
    std::string beamReport;
    // Judged after all the kinds have fired, so each total has had the later frames to grow in. A
    // single mesh is enough, as the totals depend on how many frames a beam stays alive.
    for (int k = 0; k < kBeamKinds; ++k) {
        beamsOk = beamsOk && beamMeshes[k] > 0;
        beamReport += std::string(" \"") + beams[k].serverClass + "\" " + std::to_string(beamMeshes[k]);
    }
    std::fprintf(out, "client: beam temp entities, meshes of each one's sprite while it lived:%s: %s\n",
                 beamReport.c_str(), beamsOk ? "ok" : "FAIL");

    // The spline only reports.
    std::string splineText;
    {
        // The capture has to exist before the frame that prints, and the inner scope ends it once
        // its lines have been searched.
        ModuleSpewCapture spew;
        // The level is remembered, raised to 1 for this one frame and put back straight after it,
        // so later steps print at whatever level was set before.
        const int developer = Spew_GetDeveloperLevel();
        Spew_SetDeveloperLevel(1);
        frame([&] {
            std::vector<ServerProp> points;
            // Gives the names "000" to "004", with the points 10 units apart along y, from 0 to
            // 40. The 5 sent as m_nPoints has to agree with the number of elements built here.
            for (int i = 0; i < 5; ++i) {
                char element[16];
                std::snprintf(element, sizeof element, "%03d", i);  // the array's element names
                points.push_back(ServerProp::Vec(element, ahead.x, ahead.y + 10.0f * i, ahead.z));
            }
            net.FireTempEntity("CTEBeamSpline",
                               {ServerProp::Int("m_nPoints", 5), ServerProp::Array("m_vecPoints", points)});
        });
        Spew_SetDeveloperLevel(developer);
        // The last matching line is kept. Without a match the text stays empty and the check below
        // fails.
        for (const std::string& line : spew.Lines())
            if (line.find("Beam spline") != std::string::npos) splineText = line;
    }
    const bool splineOk = splineText.find("Beam spline with 5 points received") != std::string::npos;
    std::fprintf(out, "client: \"CTEBeamSpline\" of 5 points printed \"%s\" and nothing more: %s\n",
                 splineText.c_str(), splineOk ? "ok" : "FAIL");

    // The bullet's moves above left their bubble trail; the dust adds its
    // burst; fire bullets add nothing.
    const int afterTrail = LiveParticles(dump);
    frame([&] {
        net.FireTempEntity("CTEGrubwingDust", {ServerProp::Table("baseclass", {}), At("m_vecOrigin", ahead),
                                               ServerProp::Vec("m_vecAngles", 0, 0, 0),
                                               ServerProp::Int("m_bBlockedSpawner", 0)});
    });
    const int afterDust = LiveParticles(dump);
    int afterBullets = afterDust;
    frame([&] {
        net.FireTempEntity("CTEFireBullets",
                           {At("m_vecOrigin", eye), ServerProp::Float("m_vecAngles[0]", 0.0f),
                            ServerProp::Float("m_vecAngles[1]", 0.0f), ServerProp::Int("m_iWeaponID", 1),
                            ServerProp::Int("m_iMode", 0), ServerProp::Int("m_iSeed", 7),
                            ServerProp::Int("m_iPlayer", 0), ServerProp::Float("m_flSpread", 0.01f)});
        // Read inside the callback, right after the event, because the rest of the frame could add
        // or expire particles and the check needs an exact match with afterDust.
        afterBullets = LiveParticles(dump);
    });
    // The trail and the dust must each raise the count and the bullets must leave it alone: 0, 12,
    // 20, 20 passes, while 0, 12, 20, 21 does not.
    const bool particlesOk =
        afterTrail > particlesBefore && afterDust > afterTrail && afterBullets == afterDust;
    std::fprintf(
        out,
        "client: live particles: %d before, %d after the water bullet's trail, %d after grubwing dust, "
        "%d after fire bullets (nothing visible): %s\n",
        particlesBefore, afterTrail, afterDust, afterBullets, particlesOk ? "ok" : "FAIL");

    // The traceline looks ahead at a block placed for it, then from inside
    // it; its line and boxes stand in the mesh log.
    const TraceWorld::BoxId block = engine.trace.AddWorldBox(
        ahead + forward * 120.0f - Vector(20, 20, 20), ahead + forward * 120.0f + Vector(20, 20, 20), 1);
    // The block is 40 units wide around x = 20, so it fills x = 0 to 40. With zero angles the
    // traceline at x = -100 looks along +x and meets the near face 100 units ahead.
    bool tracelineMade = false;
    frame([&] {
        tracelineMade =
            net.CreateEntity("CTestTraceline", kTracelineIndex, 1,
                             {At("m_vecOrigin", ahead), ServerProp::Float("m_angRotation[0]", 0.0f),
                              ServerProp::Float("m_angRotation[1]", 0.0f),
                              ServerProp::Float("m_angRotation[2]", 0.0f)}) != nullptr;
    });
    struct Drawn {
        int lines = 0, green = 0, red = 0;
    };
    // Draws the traceline directly, outside a frame. The mesh log is cleared first so that just
    // its own meshes are counted, and again afterwards so that they do not turn up in a later
    // search. A missing entity draws nothing and leaves the counts at 0, which fails the check.
    const auto drawLine = [&] {
        Drawn drawn;
        IClientEntity* line = entities->GetClientEntity(kTracelineIndex);
        FakeMesh& mesh = engine.materialSystem.Mesh();
        mesh.ClearDraws();
        if (line) line->GetRenderPart()->DrawModel(1);
        for (int32_t i = 0; i < mesh.DrawCount(); ++i) {
            const FakeMeshDraw& d = mesh.DrawAt(i);
            if (d.vertices.empty()) continue;
            // Each mesh is sorted by its first vertex. A box is a mesh of 24 vertices with one of
            // red and green at 255 and the other at 0; a white line has both at 255, so it cannot
            // be taken for a box.
            const FakeMeshVertex& v = d.vertices[0];
            if (d.kind == MATERIAL_LINES && v.color == 0xFFFFFFFFu) ++drawn.lines;
            if (d.vertices.size() == 24 && v.Green() == 255 && v.Red() == 0) ++drawn.green;
            if (d.vertices.size() == 24 && v.Red() == 255 && v.Green() == 0) ++drawn.red;
        }
        mesh.ClearDraws();
        return drawn;
    };
    const Drawn atBlock = drawLine();
    // Moves the traceline to x = 20, the middle of the block. The update needs a frame, so that
    // the new origin has reached the entity before it is drawn again.
    frame([&] { net.UpdateEntity(kTracelineIndex, {At("m_vecOrigin", ahead + forward * 120.0f)}); });
    const Drawn inBlock = drawLine();
    // Taken away after the second draw, which still needs it in place.
    engine.trace.RemoveBox(block);
    // Facing the block, one green box and no red one is demanded. From inside, the line and one
    // red box are demanded, and the green count is printed without being judged.
    const bool tracelineOk = tracelineMade && atBlock.lines == 1 && atBlock.green == 1 && atBlock.red == 0 &&
                             inBlock.lines == 1 && inBlock.red == 1;
    std::fprintf(
        out,
        "client: \"CTestTraceline\" facing a block drew %d white line(s), %d green and %d red box(es); "
        "from inside it %d line(s), %d green and %d red box(es): %s\n",
        atBlock.lines, atBlock.green, atBlock.red, inBlock.lines, inBlock.green, inBlock.red,
        tracelineOk ? "ok" : "FAIL");

    net.ReleaseEntity(kTracelineIndex);
    net.ReleaseEntity(kBulletIndex);
    net.ReleaseEntity(kSecondBulletIndex);
    net.ReleaseEntity(kLocalPlayerIndex);
    // Put back after the session's own player is released, so that whatever runs next finds the
    // index it had before.
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    std::fprintf(
        out,
        "client: beam and small temp entities: the mesh log and the particle counts stand in for the "
        "screen\n");
    return beamsOk && splineOk && particlesOk && tracelineOk;
}

}  // namespace host
