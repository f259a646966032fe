/*
 * Plays a dissolve and a handful of named electric effects through the client and checks what they
 * ask of the fake engine. Server changes are made inside a frame's callback, so each batch reaches
 * the client as one snapshot, while frames without a callback just let time pass. The first half
 * compares the physics environment's object and controller counts with those taken before the
 * entities existed; the second reads the entity-light log from the point where it began. Both
 * verdicts are printed, and both must hold for a true result.
 */
#include "host/dissolvesession.h"

#include <cstdint>
#include <functional>
#include <utility>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "tests/host/studiobuilder.h"

namespace host {

namespace {

constexpr const char* kModelName = "models/ants/dissolving.mdl";
// Network indexes no other part of the session uses.
constexpr int32_t kBodyIndex = 2040;
constexpr int32_t kDissolveIndex = 2041;
constexpr int32_t kTargetIndex = 2042;
constexpr int32_t kRenderFxRagdoll = 23;
// The client's ragdoll dissolve ends 2 s on; frames allowed for it (3 s).
constexpr int kMostDissolveFrames = 200;
// "TeslaHitboxes" of this magnitude draws three arcs.
constexpr float kArcMagnitude = 2.6f;
constexpr int32_t kArcs = 3;
// The entity lights are keyed by the entity's index and this.
constexpr int32_t kArcLightKey = 0x10000000;
// Three elements on the model's bones 0, 3 and 7.
constexpr int32_t kElements = 3;
// Three solids in a chain, 0 to 1 and 1 to 2. The number of solids must agree with kElements,
// which is passed along with this text and is also the object count the motion controller is
// checked against.
constexpr const char* kCollisionText =
    "solid { index 0 name \"bone0\" mass 10 }\n"
    "solid { index 1 name \"bone3\" mass 10 }\n"
    "solid { index 2 name \"bone7\" mass 10 }\n"
    "ragdollconstraint { parent 0 child 1 xfriction 1 yfriction 1 zfriction 1 }\n"
    "ragdollconstraint { parent 1 child 2 xfriction 1 yfriction 1 zfriction 1 }\n";
constexpr int32_t kDissolveSeed = 61;

}  // namespace

bool RunDissolveSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                        std::FILE* out) {
    FakePhysicsEnvironment* env = engine.physicsModule.Environment();
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals,
                           engine.engineClient.LastTimeStampSlot());
    // Tested before the model is registered or lent its collision data, so this exit has nothing
    // of that to undo.
    if (!env || !net.FindClass("CEntityDissolve") || !net.FindClass("CTEEffectDispatch")) {
        std::fprintf(out, "dissolve: no physics environment, dissolve class or dispatch event: FAIL\n");
        return false;
    }
    // Clearing the queue as well as setting the seed keeps draws left by earlier steps out of this
    // one.
    engine.random.ClearQueue();
    engine.random.SetSeed(kDissolveSeed);
    studiotest::BuiltModel built = studiotest::BonesTenModel().Build();
    // The built buffers are handed over here, so `built` must not be relied on afterwards.
    const int32_t model =
        engine.modelInfo.Studio().Register(kModelName, std::move(built.bytes), std::move(built.blocks));
    studiotest::RagdollCollision collision(kElements, kCollisionText);
    // The collision object lives on this function's stack, so the model may refer to its data only
    // while the function runs; the field is set back to null before the return.
    engine.modelInfo.Edit(model)->collisionData = collision.Data();
    // The client's own dissolve is made with this sprite.
    engine.modelInfo.AddSprite("sprites/blueglow1.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));

    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    // A callback gives the frame a snapshot holding the callback's updates. Passing nullptr makes
    // an empty std::function, which tests false, so that frame carries no snapshot at all.
    const auto frame = [&](const std::function<void()>& server) {
        RunEngineFrame(parts, {.snapshot = static_cast<bool>(server), .sendUpdates = server});
    };
    // Stands ahead of the first frame so that the closing PrintNew can show what the client
    // printed during both halves.
    ModuleSpewCapture spew;

    // ---- A dissolving entity becomes a ragdoll ----
    const int objectsBefore = env->ObjectCount();
    // Doubles as the index of the first controller made later: with 2 controllers beforehand, the
    // ragdoll's is looked up as number 2, counting from zero.
    const int controllersBefore = env->MotionControllerCount();
    bool sent = false;
    frame([&] {
        // Read when the updates are sent, so the dissolve's start time belongs to the frame that
        // delivers it.
        const float now = engine.globals.curtime;
        // The 1 passed at creation has to match the 1 in the NetworkHandle calls, or the handles
        // would not name these entities. The dissolve is tried only if its body was made.
        sent = net.CreateEntity("CBaseAnimating", kBodyIndex, 1,
                                {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                                                 OriginProp(Vector(0.0f, 0.0f, 32.0f))})}) &&
               net.CreateEntity(
                   "CEntityDissolve", kDissolveIndex, 1,
                   {ServerProp::Table(
                        "baseclass",
                        {ServerProp::Int("moveparent", static_cast<int32_t>(NetworkHandle(kBodyIndex, 1)))}),
                    ServerProp::Float("m_flStartTime", now), ServerProp::Float("m_flFadeOutStart", 2.0f),
                    ServerProp::Float("m_flFadeOutModelStart", 1.9f),
                    ServerProp::Float("m_flFadeOutModelLength", 0.1f),
                    ServerProp::Float("m_flFadeInLength", 1.0f), ServerProp::Int("m_nDissolveType", 0)});
    });
    // Comes one frame after creation, when both entities have already been sent, and delivers the
    // dissolve's handle and the ragdoll effect in the same update. A failure of the first batch is
    // kept in `sent` and skips this one.
    frame([&] {
        sent = sent &&
               net.UpdateEntity(
                   kBodyIndex,
                   {ServerProp::Table(
                       "baseclass", {ServerProp::Int("m_hEffectEntity",
                                                     static_cast<int32_t>(NetworkHandle(kDissolveIndex, 1))),
                                     ServerProp::Int("m_nRenderFX", kRenderFxRagdoll)})});
    });
    // -1 means "not seen yet" for both the object count and the release frame. If the frames run
    // out first, releasedAt is still -1 and the verdict fails.
    int floatedWith = -1, controllerFrames = 0, releasedAt = -1;
    for (int i = 0; i < kMostDissolveFrames && releasedAt < 0; ++i) {
        frame(nullptr);
        if (env->MotionControllerCount() > controllersBefore) {
            ++controllerFrames;
            // Taken once, on the first frame the extra controller is seen, so later changes to its
            // object list don't alter the result.
            if (floatedWith < 0) floatedWith = env->MotionController(controllersBefore)->CountObjects();
        } else if (controllerFrames > 0 && env->ObjectCount() == objectsBefore) {
            // Release needs a controller to have been seen and then gone, with the object count
            // back at its starting value. Without the controllerFrames test, a frame before the
            // ragdoll existed would look the same as one after its release.
            releasedAt = i;
        }
    }
    // One tick per frame turns the count into time: 120 frames at 0.015 s print as 1.80 s. The
    // figure is reported but not judged.
    const float seconds = static_cast<float>(controllerFrames) * engine.globals.interval_per_tick;
    const bool dissolveOk = sent && floatedWith == kElements && releasedAt >= 0;
    std::fprintf(
        out,
        "dissolve: a dissolving entity became a ragdoll that floated on one motion controller holding %d "
        "of its %d elements for %.2f s, then was released with its physics objects: %s\n",
        floatedWith, kElements, static_cast<double>(seconds), dissolveOk ? "ok" : "FAIL");
    // The dissolve is released ahead of the body that its moveparent names.
    frame([&] {
        net.ReleaseEntity(kDissolveIndex);
        net.ReleaseEntity(kBodyIndex);
    });

    // ---- The electric effects by name ----
    FakeNetworkStringTable* names = EffectDispatchTable(engine, client);
    // Events carry a table index instead of a name, so the name is put in the table first. The
    // field list is taken by value because the index is appended to it.
    const auto dispatch = [&](const char* name, ServerPropList fields) {
        fields.push_back(ServerProp::Int("m_iEffectName", names->AddString(name)));
        net.FireTempEntity("CTEEffectDispatch", {ServerProp::Table("m_EffectData", std::move(fields))});
    };
    // The log holds every earlier request too; counting from this size leaves out lights asked for
    // before this half.
    const size_t lightsBefore = engine.engineEffects.ElightAllocations().size();
    // The target gets a frame of its own so that it has been sent before the events refer to it by
    // entindex.
    frame([&] {
        net.CreateEntity("CBaseAnimating", kTargetIndex, 1,
                         {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                                          OriginProp(Vector(0.0f, 64.0f, 32.0f))})});
    });
    frame([&] {
        dispatch("TeslaZap",
                 {ServerProp::Int("entindex", kTargetIndex), ServerProp::Float("m_flScale", 4.0f)});
        dispatch("TeslaHitboxes", {ServerProp::Int("entindex", kTargetIndex),
                                   ServerProp::Float("m_flMagnitude", kArcMagnitude)});
        dispatch("GunshipImpact", {ServerProp::Float("m_vOrigin[2]", 16.0f)});
        dispatch("CommandPointer",
                 {ServerProp::Float("m_vOrigin[2]", 16.0f), ServerProp::Int("m_nColor", 2)});
    });
    int arcLights = 0;
    const auto& lights = engine.engineEffects.ElightAllocations();
    // Requests are counted in the log because the pool keeps one record per key: three arcs on
    // entity 2042 all ask for key 268437498 and share a single light.
    for (size_t i = lightsBefore; i < lights.size(); ++i)
        arcLights += lights[i] == kTargetIndex + kArcLightKey ? 1 : 0;
    // Looked up before another frame can expire the light. Since the arcs share the record, its
    // colour is the one left by the last of them.
    const dlight_t* light = engine.engineEffects.FindElight(kTargetIndex + kArcLightKey);
    const bool arcsOk = arcLights == kArcs && light && light->r == 235 && light->b == 255;
    std::fprintf(
        out,
        "dissolve: \"TeslaHitboxes\" of magnitude %.1f asked for %d entity light(s) (colour 235 235 255); "
        "\"TeslaZap\", \"GunshipImpact\" and \"CommandPointer\" ran; their beams and glow overlays are "
        "recorded by the client's managers, not drawn: %s\n",
        static_cast<double>(kArcMagnitude), arcLights, arcsOk ? "ok" : "FAIL");
    frame([&] { net.ReleaseEntity(kTargetIndex); });
    spew.PrintNew(out, "  dissolve: client: ");
    // Must happen before `collision` goes out of scope, because the registered model outlives this
    // function.
    engine.modelInfo.Edit(model)->collisionData = nullptr;
    return dissolveOk && arcsOk;
}

}  // namespace host
