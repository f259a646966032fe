#include "host/ragdollsession.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "host/engineframe.h"
#include "host/fakecvar.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "tests/host/studiobuilder.h"

namespace host {

namespace {

// The model: a chain of five bones, one solid each, joined by four
// constraints, with animated joint friction.
constexpr int32_t kRagdollBones = 5;
constexpr const char* kRagdollModelName = "models/ants/fallen.mdl";
// Network indexes from here on: the level's own entities are gone by now.
constexpr int32_t kFirstRagdollIndex = 2020;
// The render effect that makes an animated entity a client ragdoll.
constexpr int32_t kRagdollRenderFx = 23;
// Each entity stands this high, its bones above it, so that its ragdoll
// falls onto the ground plane; the ragdolls stand this far apart along x so
// that no two of them touch.
constexpr float kStandHeight = 32.0f;
constexpr float kSpacing = 64.0f;
// The host's physics module puts an object to sleep once it has stayed put
// for this many steps (0.3 s).
constexpr int kStillStepsToSleep = 20;
// Frames the first ragdoll is given to fall asleep (9 s), and any ragdoll to
// fade out and go once retired (3 s).
constexpr int kMostSettleFrames = 600;
constexpr int kMostFadeFrames = 200;
// The view sees the blend whole until a ragdoll starts to fade.
constexpr int32_t kOpaqueBlend = 255;

// One ragdoll as the engine knows it: found through the model instance its
// entity handed over, then followed by its own handle and the physics
// objects that carry it as their game data.
struct TrackedRagdoll {
    EHandle handle;                    // the ragdoll's; resolves while it lives
    const void* body = nullptr;        // the game data its physics objects carry
    int32_t elements = 0;              // physics objects made for it
    int32_t constraints = 0;           // constraints joining them
    int fadeFrame = -1;                // step frame its blend first fell below whole
    int releaseFrame = -1;             // step frame it was gone
    int32_t blend = kOpaqueBlend;      // as the view saw it last
    int32_t objectsAfterRelease = -1;  // its physics objects still there then
};

class RagdollStep {
public:
    RagdollStep(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine)
        : m_client(client),
          m_entities(entities),
          m_engine(engine),
          m_net(client->GetClientClassList(), entities, &engine.globals,
                engine.engineClient.LastTimeStampSlot()) {}

    ClientNetworkLayer& Net() { return m_net; }
    FakePhysicsEnvironment* Environment() const { return m_engine.physicsModule.Environment(); }
    // Frames run by the step so far.
    int Frames() const { return m_frames; }
    float Seconds(int frames) const {
        return static_cast<float>(frames) * m_engine.globals.interval_per_tick;
    }

    // One frame as the engine runs it, numbered on from the last: the HUD
    // update runs the module's game systems, ragdoll retirement among them,
    // and the render's start the thinks and the physics step; the server's
    // part in the network stages, when it sent something. Then `rendered`,
    // when given, and the view updates the blend of each ragdoll still there.
    void Frame(const std::function<void(ClientNetworkLayer&)>& server = nullptr,
               const std::function<void()>& rendered = nullptr) {
        ++m_frames;
        RunEngineFrame({m_client, m_engine, &m_net, &m_rect},
                       {.clock = FrameClock::kLevelFrame,
                        .frame = m_engine.globals.framecount + 1,
                        .snapshot = static_cast<bool>(server),
                        .sendUpdates = [&] { server(m_net); }});
        if (rendered) rendered();
        for (TrackedRagdoll& r : m_ragdolls) Watch(r);
        if (!m_blendsOut) return;
        std::fprintf(m_blendsOut, "  ragdoll: step frame %4d: blends", m_frames);
        for (const TrackedRagdoll& r : m_ragdolls) {
            if (r.releaseFrame >= 0)
                std::fprintf(m_blendsOut, " gone");
            else
                std::fprintf(m_blendsOut, " %d", r.blend);
        }
        std::fprintf(m_blendsOut, "\n");
    }
    // With a stream, each frame prints the blend the view saw of every
    // ragdoll.
    void SetVerboseBlends(std::FILE* out) { m_blendsOut = out; }

    // The server sends an animated entity of the model, the engine gives it
    // a model instance as a first draw would, then the server marks it with
    // render effect 23. Null when no ragdoll took the entity's instance.
    TrackedRagdoll* Make(int32_t model, int32_t index, float x) {
        bool sent = false;
        Frame([&](ClientNetworkLayer& net) {
            sent =
                net.CreateEntity(
                    "CBaseAnimating", index, 1,
                    {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                                     ServerProp::Vec("m_vecOrigin", x, 0.0f, kStandHeight)}),
                     ServerProp::Int("m_nSequence", 0)}) != nullptr;
        });
        IClientEntity* entity = sent ? m_entities->GetClientEntity(index) : nullptr;
        if (!entity) return nullptr;
        m_made.push_back(index);
        IClientRenderable* own = entity->GetRenderPart();
        own->EnsureModelInstance();
        const ModelInstanceSlot_t instance = own->GetModelInstanceSlot();
        bool made = false;
        Frame(
            [&](ClientNetworkLayer& net) {
                net.UpdateEntity(
                    index,
                    {ServerProp::Table("baseclass", {ServerProp::Int("m_nRenderFX", kRagdollRenderFx)})});
            },
            [&] {
                // The entity handed its model instance to the ragdoll.
                IClientRenderable* ragdoll = m_engine.modelRender.OwnerOf(instance);
                if (!ragdoll || ragdoll == own) return;
                IClientUnknown* unknown = ragdoll->GetOwnerUnknown();
                TrackedRagdoll tracked;
                tracked.handle = unknown->GetOwnHandle();
                tracked.body = unknown->GetEntityBase();
                tracked.elements = ObjectsOf(tracked.body);
                tracked.constraints = ConstraintsOf(tracked.body);
                m_ragdolls.push_back(tracked);
                made = true;
            });
        if (!made) return nullptr;
        m_ownerHidden = m_ownerHidden && !own->WantsToDraw();
        return &m_ragdolls.back();
    }

    bool Alive(const TrackedRagdoll& r) const {
        return m_entities->GetClientEntityFromHandle(r.handle) != nullptr;
    }
    // The ragdoll's physics objects that are asleep.
    int32_t AsleepOf(const void* body) const {
        int32_t asleep = 0;
        FakePhysicsEnvironment* env = Environment();
        for (int i = 0; env && i < env->ObjectCount(); ++i)
            if (env->Object(i)->GetGameData() == body && env->Object(i)->IsAsleep()) ++asleep;
        return asleep;
    }
    int32_t ObjectsOf(const void* body) const {
        int32_t count = 0;
        FakePhysicsEnvironment* env = Environment();
        for (int i = 0; env && i < env->ObjectCount(); ++i)
            if (env->Object(i)->GetGameData() == body) ++count;
        return count;
    }
    int32_t ConstraintsOf(const void* body) const {
        int32_t count = 0;
        FakePhysicsEnvironment* env = Environment();
        for (int i = 0; env && i < env->ConstraintCount(); ++i)
            if (env->Constraint(i)->child->GetGameData() == body) ++count;
        return count;
    }
    // The first constraint made for the ragdoll; null when none.
    FakeConstraint* FirstConstraintOf(const void* body) const {
        FakePhysicsEnvironment* env = Environment();
        for (int i = 0; env && i < env->ConstraintCount(); ++i)
            if (env->Constraint(i)->child->GetGameData() == body) return env->Constraint(i);
        return nullptr;
    }
    // The lowest and highest of the ragdoll's elements, in z.
    void Heights(const void* body, float& lowest, float& highest) const {
        bool any = false;
        FakePhysicsEnvironment* env = Environment();
        for (int i = 0; env && i < env->ObjectCount(); ++i) {
            if (env->Object(i)->GetGameData() != body) continue;
            Vector at;
            env->Object(i)->GetPosition(&at, nullptr);
            lowest = any && lowest < at.z ? lowest : at.z;
            highest = any && highest > at.z ? highest : at.z;
            any = true;
        }
    }

    std::vector<TrackedRagdoll>& Ragdolls() { return m_ragdolls; }
    const std::vector<int32_t>& Made() const { return m_made; }
    bool OwnersHidden() const { return m_ownerHidden; }

private:
    // What the view sees of a ragdoll this frame: its blend while it lives;
    // once it is gone, whether its physics objects went with it.
    void Watch(TrackedRagdoll& r) {
        if (r.releaseFrame >= 0) return;
        IClientEntity* entity = m_entities->GetClientEntityFromHandle(r.handle);
        if (!entity) {
            r.releaseFrame = m_frames;
            r.objectsAfterRelease = ObjectsOf(r.body);
            return;
        }
        IClientRenderable* renderable = entity->GetRenderPart();
        renderable->UpdateFxBlend();
        r.blend = renderable->ReadFxBlend();
        if (r.fadeFrame < 0 && r.blend < kOpaqueBlend) r.fadeFrame = m_frames;
    }

    IBaseClientDLL* m_client;
    IClientEntityList* m_entities;
    FakeEngine& m_engine;
    ClientViewRect m_rect{0, 0, 1024, 768};
    ClientNetworkLayer m_net;
    int m_frames = 0;
    bool m_ownerHidden = true;
    std::FILE* m_blendsOut = nullptr;
    std::vector<TrackedRagdoll> m_ragdolls;
    std::vector<int32_t> m_made;  // networked entities sent, in order
};

}  // namespace

bool RunRagdolls(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, bool verbose,
                 std::FILE* out) {
    FakePhysicsEnvironment* env = engine.physicsModule.Environment();
    if (!env) {
        std::fprintf(out, "ragdoll: the client made no physics environment: FAIL\n");
        return false;
    }
    RagdollStep step(client, entities, engine);
    if (!step.Net().FindClass("CBaseAnimating")) {
        std::fprintf(out, "ragdoll: no networked class \"CBaseAnimating\": FAIL\n");
        return false;
    }
    CvarEntry maxCount;
    if (!engine.console.Describe("g_ragdoll_maxcount", maxCount)) {
        std::fprintf(out, "ragdoll: no console variable \"g_ragdoll_maxcount\": FAIL\n");
        return false;
    }

    // The model and its collision data, which the engine hands out by model.
    studiotest::BuiltModel built = studiotest::RagdollModel(kRagdollBones).Build();
    const int32_t model =
        engine.modelInfo.Studio().Register(kRagdollModelName, std::move(built.bytes), std::move(built.blocks));
    studiotest::RagdollCollision collision(
        kRagdollBones, studiotest::RagdollCollisionText(kRagdollBones, true, studiotest::RagdollFrictionBlock()));
    engine.modelInfo.Edit(model)->collisionData = collision.Data();

    const int objectsBefore = env->ObjectCount();
    const int groupsBefore = env->GroupCount();
    const int constraintsBefore = env->ConstraintCount();
    const int underConstraintBefore = env->ObjectsDestroyedUnderConstraint();
    const int rejectedBefore = env->RejectedDestroys();
    const int32_t instancesBefore = engine.modelRender.LiveInstances();
    const int stillBefore = env->SleepAfterStillSteps();
    env->SetSleepAfterStillSteps(kStillStepsToSleep);

    // Module messages print where they arose.
    std::optional<ModuleSpewCapture> spew(std::in_place);
    auto printLines = [&] { spew->PrintNew(out, "  ragdoll: client: "); };

    // ---- The first ragdoll falls, lies still and sleeps ----
    bool ok = true;
    std::vector<int> madeAt;  // step frame each ragdoll was made in
    TrackedRagdoll* first = step.Make(model, kFirstRagdollIndex, 0.0f);
    madeAt.push_back(step.Frames());
    printLines();
    if (!first) {
        std::fprintf(out, "ragdoll: entity %d of \"%s\" with render effect %d became NO RAGDOLL: FAIL\n",
                     kFirstRagdollIndex, kRagdollModelName, kRagdollRenderFx);
        ok = false;
    } else {
        std::fprintf(
            out,
            "ragdoll: entity %d of \"%s\" with render effect %d became a client ragdoll of %d elements "
            "(%d physics objects, %d constraints), taking over the entity's model instance; the "
            "entity %s\n",
            kFirstRagdollIndex, kRagdollModelName, kRagdollRenderFx, kRagdollBones, first->elements, first->constraints,
            step.OwnersHidden() ? "no longer draws" : "STILL DRAWS");
        const void* body = first->body;
        float low = 0.0f, high = 0.0f;
        step.Heights(body, low, high);
        const float startLow = low, startHigh = high;
        int landedAt = -1, asleepAt = -1;
        float frictionLeast = 0.0f, frictionMost = 0.0f;
        bool frictionSeen = false;
        FakeConstraint* joint = step.FirstConstraintOf(body);
        size_t frictionCalls = 0;
        for (int i = 0; i < kMostSettleFrames && asleepAt < 0 && step.Alive(*first); ++i) {
            step.Frame();
            step.Heights(body, low, high);
            const int32_t asleep = step.AsleepOf(body);
            const int since = step.Frames() - madeAt[0];
            if (landedAt < 0 && high == low) landedAt = since;
            if (asleep == first->elements) asleepAt = since;
            for (; joint && frictionCalls < joint->frictionCalls.size(); ++frictionCalls) {
                const float friction = joint->frictionCalls[frictionCalls].second;
                frictionLeast = frictionSeen && frictionLeast < friction ? frictionLeast : friction;
                frictionMost = frictionSeen && frictionMost > friction ? frictionMost : friction;
                frictionSeen = true;
            }
            if (verbose)
                std::fprintf(out, "  ragdoll: %4d frames on: elements from z %.2f to %.2f, %d of %d asleep\n",
                             since, static_cast<double>(low), static_cast<double>(high), asleep,
                             first->elements);
            printLines();
        }
        const float lastFriction =
            joint && !joint->frictionCalls.empty() ? joint->frictionCalls.back().second : 0.0f;
        std::fprintf(
            out,
            "ragdoll: its elements fell (z %.2f to %.2f after the first step) and lay on the ground "
            "at z %.2f %d frames on; its joint friction went from %.0f up to %.0f and back to %.0f\n",
            static_cast<double>(startLow), static_cast<double>(startHigh), static_cast<double>(low), landedAt,
            static_cast<double>(frictionLeast), static_cast<double>(frictionMost),
            static_cast<double>(lastFriction));
        if (asleepAt >= 0)
            std::fprintf(out,
                         "ragdoll: all %d elements asleep %d frames (%.2f s) after it became a ragdoll\n",
                         first->elements, asleepAt, static_cast<double>(step.Seconds(asleepAt)));
        else
            std::fprintf(out, "ragdoll: NOT ASLEEP after %d frames\n", kMostSettleFrames);
        ok = ok && first->elements == kRagdollBones && first->constraints == kRagdollBones - 1 && step.OwnersHidden() &&
             landedAt >= 0 && asleepAt >= 0 && frictionSeen && frictionMost > frictionLeast &&
             lastFriction == frictionLeast;
    }

    // ---- More ragdolls than allowed: the oldest go ----
    // Each later ragdoll takes the count one further past the limit, and the
    // retirement's next update fades out the oldest while every one is in
    // view; it releases itself once faded.
    engine.console.Execute(("g_ragdoll_maxcount " + std::to_string(kSessionRagdollLimit)).c_str());
    step.SetVerboseBlends(verbose ? out : nullptr);
    for (int n = 1; ok && n < kSessionRagdolls; ++n) {
        if (!step.Make(model, kFirstRagdollIndex + n, kSpacing * static_cast<float>(n))) {
            std::fprintf(out, "ragdoll: entity %d became NO RAGDOLL: FAIL\n", kFirstRagdollIndex + n);
            ok = false;
        }
        madeAt.push_back(step.Frames());
        printLines();
    }
    for (int i = 0; ok && i < kMostFadeFrames; ++i) step.Frame();
    printLines();
    std::vector<TrackedRagdoll>& all = step.Ragdolls();
    const int retired = kSessionRagdolls - kSessionRagdollLimit;
    if (ok) {
        std::fprintf(out, "ragdoll: \"g_ragdoll_maxcount\" %d, then %d more ragdolls one after another\n",
                     kSessionRagdollLimit, kSessionRagdolls - 1);
        for (int n = 0; n < kSessionRagdolls; ++n) {
            const TrackedRagdoll& r = all[static_cast<size_t>(n)];
            if (n >= retired) {
                const bool kept = r.fadeFrame < 0 && r.releaseFrame < 0;
                std::fprintf(out, "ragdoll:   ragdoll %d: %s\n", n + 1, kept ? "kept" : "NOT KEPT");
                ok = ok && kept;
                continue;
            }
            // Ragdoll n + 1 goes once ragdoll n + 1 + limit is made.
            const int over = madeAt[static_cast<size_t>(n + kSessionRagdollLimit)];
            const bool went =
                r.fadeFrame > over && r.releaseFrame > r.fadeFrame && r.objectsAfterRelease == 0;
            if (r.releaseFrame < 0)
                std::fprintf(out, "ragdoll:   ragdoll %d: NOT RETIRED\n", n + 1);
            else
                std::fprintf(
                    out,
                    "ragdoll:   ragdoll %d: retired %d frame(s) after ragdoll %d was made, faded out "
                    "in %d frames and released itself; physics objects left: %d\n",
                    n + 1, r.fadeFrame - over, n + 1 + kSessionRagdollLimit, r.releaseFrame - r.fadeFrame,
                    r.objectsAfterRelease);
            ok = ok && went;
        }
    }

    // ---- A limit of none retires the rest ----
    engine.console.Execute("g_ragdoll_maxcount 0");
    const int noneFrom = step.Frames();
    for (int i = 0; ok && i < kMostFadeFrames; ++i) step.Frame();
    printLines();
    if (ok) {
        int rest = 0, sameFrame = 0, objectsLeft = 0, fadeFrames = -1;
        bool sameFade = true;
        for (int n = retired; n < kSessionRagdolls; ++n) {
            const TrackedRagdoll& r = all[static_cast<size_t>(n)];
            if (r.releaseFrame < 0) continue;
            ++rest;
            sameFrame += r.fadeFrame == noneFrom + 1 ? 1 : 0;
            objectsLeft += r.objectsAfterRelease;
            sameFade = sameFade && (fadeFrames < 0 || fadeFrames == r.releaseFrame - r.fadeFrame);
            fadeFrames = r.releaseFrame - r.fadeFrame;
        }
        std::fprintf(
            out,
            "ragdoll: \"g_ragdoll_maxcount\" 0: %d of the %d left retired at the next update, faded out "
            "in %d frames and released themselves; physics objects left: %d\n",
            sameFrame, kSessionRagdollLimit, fadeFrames, objectsLeft);
        ok =
            rest == kSessionRagdollLimit && sameFrame == kSessionRagdollLimit && sameFade && objectsLeft == 0;
    }
    step.SetVerboseBlends(nullptr);

    // The server drops the entities the ragdolls came from.
    for (int32_t index : step.Made()) step.Frame([&](ClientNetworkLayer& net) { net.ReleaseEntity(index); });
    printLines();
    engine.console.Execute(("g_ragdoll_maxcount " + maxCount.value).c_str());
    env->SetSleepAfterStillSteps(stillBefore);
    spew.reset();
    engine.modelInfo.Edit(model)->collisionData = nullptr;

    int released = 0;
    for (const TrackedRagdoll& r : all) released += r.releaseFrame >= 0 && r.objectsAfterRelease == 0 ? 1 : 0;
    const bool physicsClean = env->ObjectCount() == objectsBefore &&
                              env->ConstraintCount() == constraintsBefore &&
                              env->GroupCount() == groupsBefore &&
                              env->ObjectsDestroyedUnderConstraint() == underConstraintBefore &&
                              env->RejectedDestroys() == rejectedBefore;
    const bool instancesClean = engine.modelRender.LiveInstances() == instancesBefore;
    std::fprintf(
        out,
        "ragdoll: %d of %d ragdolls released themselves; the physics module's objects, constraints and "
        "groups %s, the model renderer's instances %s\n",
        released, static_cast<int>(all.size()), physicsClean ? "as before" : "LEFT BEHIND",
        instancesClean ? "as before" : "LEFT BEHIND");
    return ok && released == kSessionRagdolls && static_cast<int>(all.size()) == kSessionRagdolls &&
           physicsClean && instancesClean;
}

}  // namespace host
