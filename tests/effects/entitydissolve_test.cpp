// The dissolve on a client ragdoll and from the server: its three phase
// fractions, the parent's colour, the float's motion controller and its
// motion event, the end (released with the ragdoll, or only hidden), the
// sparks, glows and arcs it draws off the parent's hit boxes, and the
// "TeslaHitboxes" and "TeslaZap" effects on the same animated model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/c_clientragdoll.h"
#include "beamrecorder.h"
#include "effects/c_entitydissolve.h"
#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/fx_tesla.h"
#include "effects/particlemgr.h"
#include "engine/clientinterfaces.h"
#include "engine/physics.h"
#include "entities/effectdata.h"
#include "entities/physics.h"
#include "entities/ragdollregistry.h"
#include "entities/ragdollretirement.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/netlayer.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/glowoverlay.h"
#include "render/viewvectors.h"
#include "support/effectparticles.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace {

using host::ServerProp;
using namespace studiotest;

// Three elements on "bones10"'s bones 0, 3 and 7.
constexpr const char* kCollisionText =
    "solid { index 0 name \"bone0\" mass 10 }\n"
    "solid { index 1 name \"bone3\" mass 10 }\n"
    "solid { index 2 name \"bone7\" mass 10 }\n"
    "ragdollconstraint { parent 0 child 1 xfriction 1 yfriction 1 zfriction 1 }\n"
    "ragdollconstraint { parent 1 child 2 xfriction 1 yfriction 1 zfriction 1 }\n";

constexpr float kStart = 5.0f;  // client seconds the fixture's dissolves start at

// The fixture binds a fake engine to the global interface pointers for one test and unbinds it
// afterwards. Entities arrive as network updates through net, and queued changes are delivered by
// hand. The code under test therefore sees the same create, update and release steps as in the
// game, while time moves only when a test sets it.
class DissolveTest : public ::testing::Test {
protected:
    // The interfaces are bound before anything that draws on them: materials and the clock come
    // before the particle manager, and the physics system starts before an entity can ask for a
    // ragdoll. TearDown has to undo whatever is added here, because these globals outlive the
    // fixture.
    void SetUp() override {
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(engine);
        g_pEngineTrace = &engine.trace;
        g_pEngineEffects = &engine.engineEffects;
        g_pPhysics = &engine.physicsModule;
        g_pPhysicsCollision = &engine.physicsCollision;
        g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
        materials = g_pMaterialSystem = &engine.materialSystem;
        for (const char* name : {"effects/spark", "effects/combinemuzzle2", "effects/tesla_glow_noz",
                                 "effects/combinemuzzle1_nocull", "effects/combinemuzzle2_nocull"})
            engine.materialSystem.AddMaterial(name);
        engine.modelInfo.AddSprite("sprites/blueglow1.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
        // A fixed seed makes the random picks of hit boxes, sizes and delays repeat from run to
        // run. The tests still check ranges rather than exact picks.
        engine.random.SetSeed(21);
        SetTime(kStart);
        engine.globals.frametime = 0.02f;
        engine.globals.interval_per_tick = 0.015f;
        engine.globals.tickcount = 300;
        ParticleMgr()->Init(kMaxTotalParticles, &engine.materialSystem);
        View_ResetRecords();
        View_SetMainView(Vector(100, -200, 0), QAngle());
        View_SetupCurrentView(Vector(100, -200, 0), QAngle(0, 90, 0), 0);
        // Bone access is opened for the whole test, since hit box and attachment positions are
        // asked for directly and not from within a render pass. TearDown closes it again.
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
        PhysicsSystem().LevelInitBeforeEntities();
        PhysicsSystem().LevelInitAfterEntities();
        s_RagdollLRU.LevelInitBeforeEntities();

        BuiltModel built = BonesTenModel().Build();
        // The index returned here is what Create sends as m_nModelIndex, so the model has to be
        // registered before the first entity is made.
        model = engine.modelInfo.Studio().Register("bones10.mdl", std::move(built.bytes),
                                                   std::move(built.blocks));
        for (CPhysCollide*& solid : solids)
            solid = engine.physicsCollision.BBoxToCollide(Vector(-1, -1, -1), Vector(1, 1, 1));
        // This count has to agree with the three solid blocks in kCollisionText, whose indices 0
        // to 2 pick entries of the solids array. A fourth element needs a change in all three
        // places.
        collision.solidCount = 3;
        collision.solids = solids;
        collision.keyValues = kCollisionText;
        // The model info is handed the address of a fixture member, so collision, the solids array
        // and the text must stay in place for as long as a ragdoll can be built from the model.
        engine.modelInfo.Edit(model)->collisionData = &collision;
    }
    // Entities go first, while physics, particles and the engine pointers are still there for
    // their cleanup to use. The pointers are set to null only after the managers have shut down.
    void TearDown() override {
        // Ragdolls returns a finished list, so releasing its entries does not disturb an iterator
        // that is still walking the entity list.
        for (C_ClientRagdoll* r : Ragdolls()) r->Release();
        // The range covers the indices in use here, 1 for the owner and 5 for the server's
        // dissolve. An index used by a new test must stay below 8 or be released by that test.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        ClientSideEffects().RemoveAllEffects();
        ParticleMgr()->Term();
        s_RagdollLRU.LevelInitBeforeEntities();
        BecameRagdollRegistry_Clear();
        PhysicsSystem().LevelShutdownBeforeEntities();
        PhysicsSystem().LevelShutdownAfterEntities();
        C_BaseAnimating::SetBoneAccess(false, false);
        View_ResetRecords();
        engine.random.ClearQueue();
        materials = g_pMaterialSystem = nullptr;
        g_pPhysics = nullptr;
        g_pPhysicsCollision = nullptr;
        g_pPhysicsSurfaceProps = nullptr;
        g_pEngineEffects = nullptr;
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    // Only the two clocks move. Frame time and tick count keep their SetUp values, so a test that
    // needs another frame length has to set it separately.
    void SetTime(float t) {
        engine.globals.curtime = t;
        engine.globals.realtime = t;
    }
    // Makes the entity as the server would, with model and origin in the nested base class table,
    // and delivers the change so that the entity is set up on return. The result is null if the
    // created class is not an animating one, hence the ASSERT after each call.
    C_BaseAnimating* Create(int32_t index) {
        auto* e = dynamic_cast<C_BaseAnimating*>(net.CreateEntity(
            "CBaseAnimating", index, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                             ServerProp::Vec("m_vecOrigin", 100.0f, 0.0f, 0.0f)})}));
        DataChangedQueue_Deliver();
        return e;
    }
    static std::vector<C_ClientRagdoll*> Ragdolls() {
        std::vector<C_ClientRagdoll*> out;
        ClientEntityIterator it;
        while (C_BaseEntity* e = it.Next())
            if (auto* r = dynamic_cast<C_ClientRagdoll*>(e)) out.push_back(r);
        return out;
    }
    // The ragdoll is not created directly: entity 1 is made first, then an update gives it the
    // ragdoll render effect, and delivering that update brings the client ragdoll into the entity
    // list. Null comes back unless exactly one ragdoll exists, so a leftover one fails the test
    // rather than being mistaken for the new one.
    C_ClientRagdoll* MakeRagdoll() {
        if (!Create(1)) return nullptr;
        net.UpdateEntity(
            1, {ServerProp::Table("baseclass", {ServerProp::Int("m_nRenderFX", kRenderFxRagdoll)})});
        DataChangedQueue_Deliver();
        std::vector<C_ClientRagdoll*> all = Ragdolls();
        return all.size() == 1 ? all[0] : nullptr;
    }
    // A dissolve from the server on entity `parent`, of the given kind and
    // timings (fade-out start, fade-out length).
    C_EntityDissolve* ServerDissolve(C_BaseEntity* parent, int32_t type, float fadeOutStart,
                                     float fadeOutLength) {
        // Entity index 5 is fixed, so a test wanting a second dissolve must release the first. The
        // fade-in (0 to 0.5) and the model fade-out (1 to 2) are the same for each caller; only
        // the final fade-out varies.
        auto* d = dynamic_cast<C_EntityDissolve*>(net.CreateEntity(
            "CEntityDissolve", 5, 1,
            {ServerProp::Float("m_flStartTime", kStart), ServerProp::Float("m_flFadeOutStart", fadeOutStart),
             ServerProp::Float("m_flFadeOutLength", fadeOutLength),
             ServerProp::Float("m_flFadeOutModelStart", 1.0f),
             ServerProp::Float("m_flFadeOutModelLength", 1.0f), ServerProp::Float("m_flFadeInStart", 0.0f),
             ServerProp::Float("m_flFadeInLength", 0.5f), ServerProp::Int("m_nDissolveType", type),
             ServerProp::Vec("m_vDissolverOrigin", 1.0f, 2.0f, 3.0f), ServerProp::Int("m_nMagnitude", 250)}));
        DataChangedQueue_Deliver();
        // The parent is attached after the first update has been delivered, so that update runs
        // without one. Passing null leaves the dissolve unattached.
        if (d && parent) d->SetNetworkMoveParent(parent);
        return d;
    }
    // Looks the entity up by handle, so it can be asked after the object has been deleted, when a
    // raw pointer could no longer be touched.
    static bool Alive(const EHandle& handle) {
        return ClientEntityList().BaseEntityFromHandle(handle) != nullptr;
    }
    // The cast holds because SetUp put the fake physics module behind g_pPhysics, so the client's
    // environment comes from the fake.
    host::FakePhysicsEnvironment* Env() {
        return static_cast<host::FakePhysicsEnvironment*>(ClientPhysics().environment);
    }
    // The cast is unchecked: it relies on everything the dissolve emits under this name being a
    // SimpleParticle. A new particle type under the same name would have to be filtered out here.
    static std::vector<SimpleParticle*> DissolveParticles() {
        std::vector<SimpleParticle*> out;
        for (Particle* p : effecttest::ParticlesNamed("C_EntityDissolve"))
            out.push_back(static_cast<SimpleParticle*>(p));
        return out;
    }

    // Members are destroyed in reverse order, so the engine, declared first, outlives the network
    // layer and the beam recorder below it.
    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    BeamRecorder beams;
    int32_t model = -1;
    CPhysCollide* solids[3] = {};
    PhysCollisionData collision{};
};

// ---------------------------------------------------------------------------
// Phases and the parent's colour on a client ragdoll

TEST_F(DissolveTest, AClientRagdollsDissolveTakesTheRagdollValuesAndItsFractionsFollowThem) {
    C_ClientRagdoll* ragdoll = MakeRagdoll();
    ASSERT_NE(ragdoll, nullptr);
    C_EntityDissolve* d = CreateRagdollDissolve(ragdoll, kStart);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetHierarchyParent(), ragdoll);
    EXPECT_FALSE(d->m_bLinkedToServerEnt);
    EXPECT_EQ(d->m_nDissolveType, C_EntityDissolve::kDissolveRagdollFloat);
    EXPECT_FLOAT_EQ(d->m_flFadeOutStart, 2.0f);
    EXPECT_FLOAT_EQ(d->m_flFadeOutLength, 0.0f);
    // The model's fade covers the last tenth of a second before the end, 1.9 to 2.0. At 1.95 the
    // remaining part is (2.0 - 1.95) / 0.1 = 0.5, which the table below expects.
    EXPECT_FLOAT_EQ(d->m_flFadeOutModelStart, 1.9f);
    EXPECT_FLOAT_EQ(d->m_flFadeOutModelLength, 0.1f);
    EXPECT_FLOAT_EQ(d->m_flFadeInStart, 0.0f);
    EXPECT_FLOAT_EQ(d->m_flFadeInLength, 1.0f);

    struct Case {
        float t;  // seconds after the start
        float fadeIn, fadeOut, model;
    };
    // The fade-out has no length, so it is a step: still 1 at exactly 2.0 and 0 just after, at
    // 2.001. The model's fraction has already reached 0 at 2.0, so the ragdoll is invisible before
    // the dissolve ends.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 1.0f},  // neither inside the fade-in's open window nor before it
        {0.25f, 0.25f, 1.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}, {1.5f, 1.0f, 1.0f, 1.0f},
        {1.95f, 1.0f, 1.0f, 0.5f},  {2.0f, 1.0f, 1.0f, 0.0f}, {2.001f, 1.0f, 0.0f, 0.0f},
        {9.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        SetTime(kStart + c.t);
        EXPECT_NEAR(d->FadeInFraction(), c.fadeIn, 1e-3f);
        EXPECT_NEAR(d->FadeOutFraction(), c.fadeOut, 1e-6f);
        // Dividing by a length of 0.1 enlarges the clock's rounding error tenfold, so this
        // tolerance is wider. The fade-out above takes only the values 0 and 1 here and can be
        // held tightly.
        EXPECT_NEAR(d->ModelFadeOutFraction(), c.model, 2e-3f);
    }
}

TEST_F(DissolveTest, TheParentDarkensOverTheFadeInThenTurnsTransparent) {
    C_ClientRagdoll* ragdoll = MakeRagdoll();
    ASSERT_NE(ragdoll, nullptr);
    C_EntityDissolve* d = CreateRagdollDissolve(ragdoll, kStart);
    ASSERT_NE(d, nullptr);
    struct Case {
        float t;
        uint8_t shade, alpha;
    };
    // The shade is what the fade-in leaves over: at 0.5 s, (1 - 0.5) x 255 = 127.5, cut to 127. It
    // is black from 1.0 on, and only then does the alpha follow the model's fraction: at 1.95, 0.5
    // x 255 gives about 127.
    const Case cases[] = {{0.5f, 127, 255}, {1.0f, 0, 255}, {1.5f, 0, 255}, {1.95f, 0, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        SetTime(kStart + c.t);
        d->RunClientThink();
        EXPECT_EQ(ragdoll->m_nRenderMode, 1);
        EXPECT_EQ(ragdoll->m_clrRender[0], c.shade);
        EXPECT_EQ(ragdoll->m_clrRender[1], c.shade);
        EXPECT_EQ(ragdoll->m_clrRender[2], c.shade);
        EXPECT_NEAR(ragdoll->m_clrRender[3], c.alpha, 1);
    }
    // The model's fade-out below 0.2 switches the core on.
    EXPECT_FALSE(d->m_bCoreExplode);
    // Here the model's fraction is (2.0 - 1.99) / 0.1 = 0.1, under the limit. The last case of the
    // loop, at 1.95, had 0.5 and left the flag off.
    SetTime(kStart + 1.99f);
    d->RunClientThink();
    EXPECT_TRUE(d->m_bCoreExplode);
}

TEST_F(DissolveTest, AtTwoSecondsTheClientDissolveEndsAndTakesItsRagdollAlong) {
    C_ClientRagdoll* ragdoll = MakeRagdoll();
    ASSERT_NE(ragdoll, nullptr);
    C_EntityDissolve* d = CreateRagdollDissolve(ragdoll, kStart);
    ASSERT_NE(d, nullptr);
    // Handles are taken now because both objects are deleted during the test, and only a handle
    // can be asked about afterwards.
    const EHandle dissolve = d->GetOwnHandle();
    const EHandle body = ragdoll->GetOwnHandle();

    // Floating: one controller holding every element of the ragdoll.
    SetTime(kStart + 0.1f);
    d->RunClientThink();
    ASSERT_EQ(Env()->MotionControllerCount(), 1);
    EXPECT_EQ(Env()->MotionController(0)->CountObjects(), 3);
    // The cast matters: with several base classes the IMotionEvent part may lie at another address
    // than the dissolve itself, and the controller stores the pointer to that part.
    EXPECT_EQ(Env()->MotionController(0)->handler, static_cast<IMotionEvent*>(d));
    // A second think must find the controller it already has. Making one on each think would
    // attach the same three objects again and multiply the lift.
    d->RunClientThink();
    EXPECT_EQ(Env()->MotionControllerCount(), 1);

    // Exactly at 2.0 the fade-out fraction is still 1, so this think must neither end the dissolve
    // nor mark the ragdoll.
    SetTime(kStart + 2.0f);
    d->RunClientThink();
    EXPECT_TRUE(Alive(dissolve));
    EXPECT_FALSE(ragdoll->m_bReleaseRagdoll);

    SetTime(kStart + 2.01f);
    // This think deletes the dissolve, so d must not be used from here on. Its motion controller
    // has to go with it, because the controller's handler points into the deleted object.
    d->RunClientThink();
    EXPECT_FALSE(Alive(dissolve));
    EXPECT_EQ(Env()->MotionControllerCount(), 0);
    // An ASSERT rather than an EXPECT, since the next lines use the ragdoll pointer. The dissolve
    // only marks the ragdoll for release; the ragdoll deletes itself in its own think.
    ASSERT_TRUE(Alive(body));
    EXPECT_TRUE(ragdoll->m_bReleaseRagdoll);
    ragdoll->RunClientThink();
    EXPECT_FALSE(Alive(body));
}

TEST_F(DissolveTest, AServerDissolveThinksFromItsFirstUpdateAndOnlyHidesAtTheEnd) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    C_EntityDissolve* d = ServerDissolve(owner, C_EntityDissolve::kDissolveElectrical, 1.0f, 0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetNetClassEntry()->GetName(), "CEntityDissolve");
    EXPECT_TRUE(d->m_bLinkedToServerEnt);
    EXPECT_FLOAT_EQ(d->m_flStartTime, kStart);
    // The first arc is due at the start time itself, so the first draw does not have to wait out a
    // delay.
    EXPECT_FLOAT_EQ(d->m_flNextArcTime, kStart);
    EXPECT_FLOAT_EQ(d->m_flFadeOutLength, 0.5f);
    EXPECT_FLOAT_EQ(d->m_flFadeInLength, 0.5f);
    EXPECT_EQ(d->m_nDissolveType, 1);
    EXPECT_EQ(d->m_vDissolverOrigin, Vector(1, 2, 3));
    EXPECT_EQ(d->m_nMagnitude, 250);
    EXPECT_NE(d->GetThinkSlot(), INVALID_THINK_HANDLE);

    // Not a ragdoll kind, not a ragdoll parent: nothing floats.
    SetTime(kStart + 0.2f);
    d->RunClientThink();
    EXPECT_EQ(Env()->MotionControllerCount(), 0);

    // The fade-out runs from 1.0 to 1.5, so 1.6 is past the end. Since the server owns this
    // entity, the client takes it out of rendering but leaves the object alive until the server
    // removes it.
    SetTime(kStart + 1.6f);
    // The render handle must be valid beforehand, otherwise the check after the think would pass
    // without the think having done anything.
    ASSERT_NE(d->LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    d->RunClientThink();
    EXPECT_EQ(d->LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_TRUE(Alive(d->GetOwnHandle()));
}

TEST_F(DissolveTest, TheRagdollKindOnAParentThatIsNoRagdollMakesNoController) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    C_EntityDissolve* d = ServerDissolve(owner, C_EntityDissolve::kDissolveRagdollFloat, 2.0f, 1.0f);
    ASSERT_NE(d, nullptr);
    SetTime(kStart + 0.5f);
    d->RunClientThink();
    EXPECT_EQ(Env()->MotionControllerCount(), 0);
    // Without a parent the think does nothing at all.
    d->SetNetworkMoveParent(nullptr);
    // The earlier think may have changed the old parent's render mode. Setting it back to 0 makes
    // any write through a stale parent visible in the check below.
    owner->m_nRenderMode = 0;
    d->RunClientThink();
    EXPECT_EQ(owner->m_nRenderMode, 0);
}

// ---------------------------------------------------------------------------
// The float

TEST_F(DissolveTest, TheMotionEventLiftsAndHoldsTheRiseNearFiftyUnitsASecond) {
    C_ClientRagdoll* ragdoll = MakeRagdoll();
    ASSERT_NE(ragdoll, nullptr);
    C_EntityDissolve* d = CreateRagdollDissolve(ragdoll, kStart);
    ASSERT_NE(d, nullptr);
    IPhysicsObject* objects[4];
    // The array has room for four although the ragdoll has three elements. The first one is
    // enough, as Simulate is called directly for a single object.
    ASSERT_GT(ragdoll->DravixListObjects(objects, 4), 0);
    IPhysicsObject* object = objects[0];

    struct Case {
        Vector velocity;
        float dt;
        float speedAfter;  // |velocity + linear x dt|
    };
    // sv_gravity 800 lifts by 816 a second; above 50 the push brakes, by at
    // most 40 a step.
    const Case cases[] = {
        {Vector(0, 0, 0), 0.02f, 16.32f},   {Vector(0, 0, 60), 0.02f, 50.0f},
        {Vector(0, 0, 100), 0.02f, 76.32f}, {Vector(60, 0, 0), 0.02f, 50.0f},
        {Vector(0, 0, 30), 0.0f, 30.0f},  // a step of no length moves nothing, and stays finite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocity.x << " " << c.velocity.z << " dt " << c.dt);
        object->SetVelocity(&c.velocity, nullptr);
        // Filled with nines so that an output Simulate leaves unwritten is noticed. The angular
        // part has to come back as zero: the float adds no turning.
        Vector linear(9, 9, 9), angular(9, 9, 9);
        EXPECT_EQ(d->Simulate(nullptr, object, c.dt, linear, angular), 3);
        EXPECT_EQ(angular, Vector(0, 0, 0));
        EXPECT_TRUE(std::isfinite(linear.x) && std::isfinite(linear.y) && std::isfinite(linear.z));
        EXPECT_NEAR(Vector_Length(c.velocity + linear * c.dt), c.speedAfter, 1e-3f);
    }
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(DissolveTest, ADrawStreamsOneGlowPerHitboxAndSomeSparksWhileFadingIn) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    // Fade-out of no length: the spark sizes do not divide by it.
    C_EntityDissolve* d = ServerDissolve(owner, C_EntityDissolve::kDissolveElectricalLight, 2.0f, 0.0f);
    ASSERT_NE(d, nullptr);
    // A quarter second into the half-second fade-in gives a fraction of 0.5.
    SetTime(kStart + 0.25f);  // fade-in 0.5: glows = 1 per hit box
    EXPECT_EQ(d->DrawModel(1), 1);
    std::vector<SimpleParticle*> particles = DissolveParticles();
    int glows = 0;
    for (SimpleParticle* p : particles) {
        ASSERT_TRUE(std::isfinite(p->m_Pos.x));
        // Glows and sparks share one emitter and are told apart by life time alone. The exact
        // comparison works as long as glows get the literal 0.1f; sparks live at least 0.3.
        if (p->m_flDieTime == 0.1f) {
            ++glows;
            EXPECT_GE(p->m_uchStartSize, 8);
            EXPECT_LE(p->m_uchStartSize, 12);
        } else {
            EXPECT_GE(p->m_flDieTime, 0.3f);
            EXPECT_LE(p->m_flDieTime, 0.5f);
            EXPECT_GE(p->m_uchStartSize, 4);
            EXPECT_LE(p->m_uchStartSize, 6);
        }
    }
    // The model has two hit boxes, on bones 3 and 7, so one glow for each makes two. The number of
    // sparks is random and only has an upper limit.
    EXPECT_EQ(glows, 2);
    EXPECT_LE(particles.size(), 2u + 4u);
    // Type 2 arcs while the fraction is under 0.99: three beams from bones.
    ASSERT_EQ(beams.Count(), 3);
    for (const BeamRecorder::Call& call : beams.Calls()) {
        EXPECT_EQ(call.operation, "CreateBeamEntityPoint(desc)");
        EXPECT_EQ(call.desc.m_nType, BeamTesla);
        EXPECT_STREQ(call.desc.m_pszModelName, "sprites/lgtning.kmt");
        EXPECT_EQ(call.desc.m_nSegments, 18);
        EXPECT_FLOAT_EQ(call.desc.m_flAmplitude, 24.0f);
        EXPECT_GE(call.desc.m_flWidth, 8.0f);
        EXPECT_LE(call.desc.m_flWidth, 14.0f);
        // Nothing to land on: the arc reaches out 192 units along the last try.
        EXPECT_GT(Vector_Length(call.desc.m_vecEnd - call.desc.m_vecStart), 100.0f);
    }
    // The next arc waits 0.3 + 0.7 x the eased time left.
    EXPECT_GT(d->m_flNextArcTime, kStart + 0.25f + 0.3f);
    EXPECT_LE(d->m_flNextArcTime, kStart + 0.25f + 1.0f + 1e-4f);
    // The clock has not moved, and the next arc lies at least 0.3 s ahead, so this second draw
    // adds particles at most and the beam count stays at three.
    EXPECT_EQ(d->DrawModel(1), 1);
    EXPECT_EQ(beams.Count(), 3);
}

TEST_F(DissolveTest, ArcDelaysStayDefinedWhenTheFadeOutStartsAtOnce) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    struct Case {
        int32_t type;
        float delay;
    };
    // Nothing left to count down: the quickest delay of each kind.
    const Case cases[] = {{C_EntityDissolve::kDissolveElectrical, 2.0f * 0.015f},
                          {C_EntityDissolve::kDissolveElectricalLight, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        C_EntityDissolve* d = ServerDissolve(owner, c.type, 0.0f, 1.0f);
        ASSERT_NE(d, nullptr);
        d->m_flFadeInStart = -1.0f;  // keep the fade-out fraction short of 0.99
        SetTime(kStart + 0.5f);
        ASSERT_EQ(d->DrawModel(1), 1);
        EXPECT_NEAR(d->m_flNextArcTime, kStart + 0.5f + c.delay, 1e-4f);
        // The next round creates its dissolve at the same index 5, so this one has to be gone
        // first.
        net.ReleaseEntity(5);
        DataChangedQueue_Deliver();
    }
}

TEST_F(DissolveTest, NothingIsDrawnWithoutAFrameAParentOrReadiness) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    C_EntityDissolve* d = ServerDissolve(owner, C_EntityDissolve::kDissolveElectrical, 2.0f, 1.0f);
    ASSERT_NE(d, nullptr);
    SetTime(kStart + 0.25f);
    // Each cause is set alone and put back before the next one, so every refused draw has a single
    // reason.
    engine.globals.frametime = 0.0f;
    EXPECT_EQ(d->DrawModel(1), 0);
    engine.globals.frametime = 0.02f;
    d->m_bDrawReady = 0;
    EXPECT_EQ(d->DrawModel(1), 0);
    d->m_bDrawReady = 1;
    d->SetNetworkMoveParent(nullptr);
    EXPECT_EQ(d->DrawModel(1), 0);
    // No emitter has been created either: a refused draw returns before it sets anything up.
    EXPECT_EQ(d->m_pEmitter.Get(), nullptr);
    EXPECT_EQ(beams.Count(), 0);

    // The bounds: the parent's own, else an empty box at the origin.
    d->SetWorldPosition(Vector(7, 8, 9));
    // The boxes start with other values, so bounds that GetDrawBounds leaves unwritten would fail
    // the comparison.
    Vector mins(1, 1, 1), maxs(2, 2, 2);
    d->GetDrawBounds(mins, maxs);
    EXPECT_EQ(mins, Vector(7, 8, 9));
    EXPECT_EQ(maxs, Vector(7, 8, 9));
    d->SetNetworkMoveParent(owner);
    Vector parentMins, parentMaxs;
    owner->GetDrawBounds(parentMins, parentMaxs);
    d->GetDrawBounds(mins, maxs);
    EXPECT_EQ(mins, parentMins);
    EXPECT_EQ(maxs, parentMaxs);
}

// ---------------------------------------------------------------------------
// Tesla effects on an animated entity

TEST_F(DissolveTest, TeslaHitboxesDrawsRoundedMagnitudeArcsWithAFlickeringLight) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    CEffectData data;
    data.m_hEntity = owner->GetOwnHandle();
    // The magnitude is rounded to a number of arcs. 0.4 becomes 0, and with no arcs no light is
    // allocated either.
    data.m_flMagnitude = 0.4f;
    DispatchEffect("TeslaHitboxes", data);
    EXPECT_EQ(beams.Count(), 0);
    EXPECT_TRUE(engine.engineEffects.ElightAllocations().empty());

    // Rounds up to 3, where cutting would give 2.
    data.m_flMagnitude = 2.6f;
    DispatchEffect("TeslaHitboxes", data);
    ASSERT_EQ(beams.Count(), 3);  // nothing near to arc out to
    for (const BeamRecorder::Call& call : beams.Calls()) {
        const BeamDesc& b = call.desc;
        EXPECT_EQ(b.m_pStartEnt, owner);
        EXPECT_EQ(b.m_pEndEnt, owner);
        // With the UseHitboxes flag the attachment fields carry hit box numbers counted from 1, so
        // the model's two boxes allow 1 and 2.
        EXPECT_GE(b.m_nStartAttachment, 1);
        EXPECT_LE(b.m_nStartAttachment, 2);
        EXPECT_GE(b.m_nEndAttachment, 1);
        EXPECT_LE(b.m_nEndAttachment, 2);
        EXPECT_EQ(b.m_nFlags, BeamFlags::UseHitboxes);
        EXPECT_FLOAT_EQ(b.m_flLife, 0.01f);
        EXPECT_FLOAT_EQ(b.m_flHaloScale, 8.0f);
        EXPECT_EQ(b.m_nSegments, 32);
        EXPECT_FLOAT_EQ(b.m_flRed, 255.0f);
    }
    // The key is made from the entity's index, so the three arcs ask for a light under the same
    // key and refresh one light instead of piling up three.
    const int32_t key = owner->GetEntityIndex() + 0x10000000;
    EXPECT_EQ(engine.engineEffects.ElightAllocations(), std::vector<int32_t>(3, key));
    const dlight_t* light = engine.engineEffects.FindElight(key);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->r, 235);
    EXPECT_EQ(light->b, 255);
    EXPECT_EQ(light->exponent, 4);
    EXPECT_GE(light->radius, 32.0f);
    EXPECT_LE(light->radius, 128.0f);
    // A decay of ten times the radius brings the light to nothing in 0.1 s, whatever radius was
    // drawn, which matches its die time.
    EXPECT_FLOAT_EQ(light->decay, light->radius * 10.0f);
    EXPECT_FLOAT_EQ(light->die, kStart + 0.1f);
    // The light is moved by up to 32 units on each axis, so the farthest it can get is a corner of
    // that cube, 32 x the square root of 3, about 55.4.
    EXPECT_LE(Vector_Length(light->origin - owner->GetWorldCenter()), 32.0f * 1.7321f + 1e-3f);

    // Inside a box every arc also reaches out to a wall.
    beams.Clear();
    const Vector c = owner->GetWorldCenter();
    // Six boxes leave a hollow cube reaching 40 units from the centre to each side. Whichever way
    // an arc is tried, it hits a wall nearby.
    engine.trace.AddWorldBox(c + Vector(-200, -200, -200), c + Vector(200, 200, -40), 1);
    engine.trace.AddWorldBox(c + Vector(-200, -200, 40), c + Vector(200, 200, 200), 1);
    engine.trace.AddWorldBox(c + Vector(40, -200, -40), c + Vector(200, 200, 40), 1);
    engine.trace.AddWorldBox(c + Vector(-200, -200, -40), c + Vector(-40, 200, 40), 1);
    engine.trace.AddWorldBox(c + Vector(-40, 40, -40), c + Vector(40, 200, 40), 1);
    engine.trace.AddWorldBox(c + Vector(-40, -200, -40), c + Vector(40, -40, 40), 1);
    data.m_flMagnitude = 1.0f;
    DispatchEffect("TeslaHitboxes", data);
    // One arc between hit boxes and one out to the wall. The order matters to the checks below,
    // which take the second call as the outward one.
    ASSERT_EQ(beams.Count(), 2);
    const BeamDesc& out = beams.Calls()[1].desc;
    EXPECT_EQ(out.m_pEndEnt, nullptr);
    EXPECT_EQ(out.m_nStartAttachment, beams.Calls()[0].desc.m_nStartAttachment);
    EXPECT_FLOAT_EQ(out.m_flLife, 0.05f);
    // A point on the cube's walls lies between 40 (middle of a face) and about 69.3 (a corner)
    // from the centre, so 40 with a tolerance of 30 covers every landing point.
    EXPECT_NEAR(Vector_Length(out.m_vecEnd - c), 40.0f, 30.0f);
}

TEST_F(DissolveTest, TeslaZapRunsFromTheEntitysAttachmentToThePoint) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    CEffectData data;
    data.m_hEntity = owner->GetOwnHandle();
    data.m_nAttachmentIndex = 1;
    data.m_vOrigin = Vector(5, 6, 7);
    data.m_flScale = 3.5f;
    DispatchEffect("TeslaZap", data);
    ASSERT_EQ(beams.Count(), 1);
    const BeamDesc& b = beams.Last()->desc;
    EXPECT_EQ(beams.Last()->operation, "CreateBeamEntityPoint(desc)");
    EXPECT_EQ(b.m_nType, BeamTesla);
    EXPECT_EQ(b.m_pStartEnt, owner);
    EXPECT_EQ(b.m_nStartAttachment, 1);
    EXPECT_EQ(b.m_pEndEnt, nullptr);
    EXPECT_EQ(b.m_vecEnd, Vector(5, 6, 7));
    EXPECT_FLOAT_EQ(b.m_flWidth, 3.5f);
    EXPECT_STREQ(b.m_pszModelName, "sprites/physbeam.kmt");
    EXPECT_FLOAT_EQ(b.m_flLife, 0.3f);

    // No entity: no zap.
    beams.Clear();
    // A default handle refers to no entity. The other fields still hold a valid zap, so the
    // missing entity alone is what stops it.
    data.m_hEntity = EHandle();
    DispatchEffect("TeslaZap", data);
    EXPECT_EQ(beams.Count(), 0);
}

// ---------------------------------------------------------------------------
// Records from anywhere

TEST_F(DissolveTest, TheFourEffectsTakeSeededRandomRecordsInStride) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    std::mt19937 rng(61);
    // Half the draws are whole numbers from -128 to 127, which reach the ordinary paths; the rest
    // are raw bit patterns. Copying with memcpy is the defined way to read an integer's bits as a
    // float.
    const auto anyFloat = [&]() {
        if (rng() & 1) return static_cast<float>(static_cast<int8_t>(rng() & 0xFF));
        const uint32_t bits = static_cast<uint32_t>(rng());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;  // NaN, infinities and huge values among them
    };
    const char* const kNames[] = {"GunshipImpact", "CommandPointer", "TeslaHitboxes", "TeslaZap"};
    // The overlays form a linked list walked by index, from Head until InvalidIndex. Only
    // CImpactOverlay entries are counted, since other kinds of glow may be in the list.
    auto& overlays = GlowOverlaySystem().m_GlowOverlays;
    const auto impacts = [&]() {
        int n = 0;
        for (uint16_t i = overlays.Head(); i != overlays.InvalidIndex(); i = overlays.Next(i))
            n += dynamic_cast<CImpactOverlay*>(overlays[i]) ? 1 : 0;
        return n;
    };
    // Flashes other tests left behind count apart.
    const int before = impacts();
    int flashes = 0;
    for (int shot = 0; shot < 400; ++shot) {
        CEffectData data;
        data.m_vOrigin = Vector(anyFloat(), anyFloat(), anyFloat());
        data.m_flMagnitude = anyFloat();
        data.m_flScale = anyFloat();
        data.m_nAttachmentIndex = static_cast<int32_t>(rng());
        data.m_nColor = static_cast<uint8_t>(rng() & 0xFF);
        switch (rng() % 3) {
            case 0:
                data.m_hEntity = owner->GetOwnHandle();
                break;
            case 1:
                // A random handle will nearly always name no entity, and the default case leaves
                // the handle empty, so about a third of the records refer to the real owner.
                data.m_hEntity = EHandle::FromInt(static_cast<uint32_t>(rng()));
                break;
            default:
                break;
        }
        const char* name = kNames[rng() % 4];
        const int32_t beamsBefore = beams.Count();
        DispatchEffect(name, data);
        const int32_t made = beams.Count() - beamsBefore;
        // A gunship impact makes its flash whatever the record holds, while the command pointer
        // makes one only for colours 0 to 3. Both are independent of the entity handle.
        if (std::strcmp(name, "GunshipImpact") == 0 ||
            (std::strcmp(name, "CommandPointer") == 0 && data.m_nColor <= 3))
            ++flashes;
        // Two beams an arc at most, never more arcs than the pool keeps.
        EXPECT_LE(made, 2 * kBeamPoolSize) << name;
        // Beams mean that the handle resolved to the owner. Each arc gives at least one beam, so
        // the number made cannot be below the arc count worked out from the same magnitude.
        if (std::strcmp(name, "TeslaHitboxes") == 0 && made > 0) {
            EXPECT_EQ(data.m_hEntity, owner->GetOwnHandle());
            EXPECT_GE(made, TeslaHitboxArcCount(data.m_flMagnitude));
        }
    }
    EXPECT_EQ(impacts() - before, flashes);
    EXPECT_GT(flashes, 0);
    // Spent in one long pass: every flash goes.
    engine.globals.frametime = 0.2f;
    CGlowOverlay::DrawOverlays(false);
    EXPECT_EQ(impacts(), 0);
}

}  // namespace
