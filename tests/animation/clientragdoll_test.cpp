// Client ragdolls through the host: an animated entity turns into one on
// render effect 23 from the network and back, the pose record blends into
// animation, and the ragdoll pushes, fades, animates its joint friction,
// sets its face, and refuses a hostile saved record; a ragdoll the entity
// list has no slot for leaves the entity as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/c_clientragdoll.h"
#include "animation/ragdollinfo.h"
#include "animation/studio.h"
#include "animation/studio_pose.h"
#include "effects/c_entitydissolve.h"
#include "effects/c_entityflame.h"
#include "effects/c_firesmoke.h"
#include "effects/c_ropekeyframe.h"
#include "engine/clientinterfaces.h"
#include "engine/enginetrace.h"
#include "engine/physics.h"
#include "entities/physics.h"
#include "entities/ragdoll.h"
#include "entities/ragdollregistry.h"
#include "entities/ragdollretirement.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/physsaverestore.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/netlayer.h"
#include "host/savegame.h"
#include "lattice/convar.h"
#include "math/matrix.h"
#include "support/testsupport.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace {

using host::ServerProp;
using host::ServerPropList;
using namespace studiotest;

// Compares each component on its own. A failure is reported from inside this helper, which is why
// the loops that call it set a SCOPED_TRACE to name the case.
void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Three elements on "bones10"'s bones 0, 3 and 7, a chain of two
// constraints, and friction animated from 10 to 50 over 1 s in, 2 s held
// and 1 s out.
constexpr const char* kCollisionText =
    "solid { index 0 name \"bone0\" mass 10 }\n"
    "solid { index 1 name \"bone3\" mass 10 }\n"
    "solid { index 2 name \"bone7\" mass 10 }\n"
    "ragdollconstraint { parent 0 child 1 xfriction 1 yfriction 1 zfriction 1 }\n"
    "ragdollconstraint { parent 1 child 2 xfriction 1 yfriction 1 zfriction 1 }\n"
    "animatedfriction { animfrictionmin 10 animfrictionmax 50 animfrictiontimein 1 "
    "animfrictiontimehold 2 animfrictiontimeout 1 }\n";

// Binds a fake engine to the client's global interface pointers and registers a ten-bone model
// with three collision solids. Tests drive entities by sending network updates through net and
// then look at the ragdolls that result. Since so much of this is global, whatever SetUp changes
// has to be put back in TearDown or it leaks into the next test.
class ClientRagdollTest : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(engine);
        g_pPhysics = &engine.physicsModule;
        g_pPhysicsCollision = &engine.physicsCollision;
        g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
        g_pDebugOverlay = &engine.debugOverlay;
        // The friction test counts its ramp from this time, so its steps start at 5.
        engine.globals.curtime = 5.0f;
        engine.globals.realtime = 5.0f;
        engine.globals.frametime = 0.02f;
        engine.globals.tickcount = 300;
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
        PhysicsSystem().LevelInitBeforeEntities();
        PhysicsSystem().LevelInitAfterEntities();
        // The retirement list is global. Starting it afresh lets a test expect a count of exactly
        // 1 after making one ragdoll.
        s_RagdollLRU.LevelInitBeforeEntities();

        StudioModelBuilder builder = BonesTenModel();
        // The face test expects one weight for each of these three.
        builder.SetFlexDescCount(3);
        // The hitboxes on bones 3 and 7 name the collision solids of those bones.
        builder.Bone(3).physicsBone = 1;
        // These numbers match the solid indices in kCollisionText, where "bone3" is solid 1 and
        // "bone7" is solid 2.
        builder.Bone(7).physicsBone = 2;
        BuiltModel built = builder.Build();
        model = engine.modelInfo.Studio().Register("bones10.mdl", std::move(built.bytes),
                                                   std::move(built.blocks));
        for (CPhysCollide*& solid : solids)
            solid = engine.physicsCollision.BBoxToCollide(Vector(-1, -1, -1), Vector(1, 1, 1));
        collision.solidCount = 3;
        collision.solids = solids;
        collision.keyValues = kCollisionText;
        // The model keeps a pointer to the fixture's own member, so a test can still change the
        // data, or take it away, after registering.
        engine.modelInfo.Edit(model)->collisionData = &collision;
    }
    void TearDown() override {
        // Ragdolls go while the physics environment still exists, because their objects live in
        // it. The list is a copy, so releasing entries does not disturb a running iterator.
        for (C_ClientRagdoll* r : Ragdolls()) r->Release();
        // Covers the slots that tests use, whether or not an entity is still in them.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        s_RagdollLRU.LevelInitBeforeEntities();
        BecameRagdollRegistry_Clear();
        PhysicsSystem().LevelShutdownBeforeEntities();
        PhysicsSystem().LevelShutdownAfterEntities();
        // Puts the convar back for the tests that follow, as one of them sets it.
        g_ragdoll_fadespeed.SetString("600");
        C_BaseAnimating::SetBoneAccess(false, false);
        // The interface pointers are cleared after the physics system has shut down, not before.
        g_pPhysics = nullptr;
        g_pPhysicsCollision = nullptr;
        g_pPhysicsSurfaceProps = nullptr;
        g_pDebugOverlay = nullptr;
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    // Creates the entity the way a server message would, with model and origin in the base class
    // table. Returns null if the class is wrong or creation failed, so callers must check.
    C_BaseAnimating* Create(int32_t index) {
        auto* e = dynamic_cast<C_BaseAnimating*>(net.CreateEntity(
            "CBaseAnimating", index, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                             ServerProp::Vec("m_vecOrigin", 100.0f, 0.0f, 0.0f)})}));
        // Changes are queued and not acted on during the update itself. Without this call the
        // entity would not yet have reacted to what was sent.
        DataChangedQueue_Deliver();
        return e;
    }
    // The skin is sent along so that a repeated message can differ in something other than the
    // render effect. Returns whether the update was accepted, not whether a ragdoll was made.
    bool SendRenderFx(int32_t index, int32_t fx, float skin = 0) {
        const bool ok =
            net.UpdateEntity(index, {ServerProp::Table("baseclass", {ServerProp::Int("m_nRenderFX", fx)}),
                                     ServerProp::Int("m_nSkin", static_cast<int32_t>(skin))});
        DataChangedQueue_Deliver();
        return ok;
    }
    // Collects the ragdolls by walking the whole entity list, so that a ragdoll no test asked for
    // is noticed too.
    static std::vector<C_ClientRagdoll*> Ragdolls() {
        std::vector<C_ClientRagdoll*> out;
        ClientEntityIterator it;
        while (C_BaseEntity* e = it.Next())
            if (auto* r = dynamic_cast<C_ClientRagdoll*>(e)) out.push_back(r);
        return out;
    }
    // Hands the animated entity back through owner and returns its ragdoll. The result is null
    // unless exactly one ragdoll exists afterwards, so it cannot be used while another is still
    // alive.
    C_ClientRagdoll* MakeRagdoll(C_BaseAnimating*& owner) {
        owner = Create(1);
        if (!owner || !SendRenderFx(1, kRenderFxRagdoll)) return nullptr;
        std::vector<C_ClientRagdoll*> all = Ragdolls();
        return all.size() == 1 ? all[0] : nullptr;
    }
    // Asks by handle, because the entity's pointer may already be dangling when a test wants to
    // know.
    static bool Alive(const EHandle& handle) {
        return ClientEntityList().BaseEntityFromHandle(handle) != nullptr;
    }

    host::FakeEngine engine;
    // Declared after engine and therefore destroyed before it.
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    int32_t model = -1;
    CPhysCollide* solids[3] = {};
    PhysCollisionData collision{};
};

// ---------------------------------------------------------------------------
// Start and end

TEST_F(ClientRagdollTest, RenderEffect23ArrivingTwiceMakesOneRagdollThatTakesOverTheEntity) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    // Without an instance made beforehand there would be nothing to hand over, and the checks
    // below would compare two invalid slots.
    owner->EnsureModelInstance();
    const ModelInstanceSlot_t instance = owner->GetModelInstanceSlot();
    ASSERT_NE(instance, MODEL_INSTANCE_INVALID);

    ASSERT_TRUE(SendRenderFx(1, kRenderFxRagdoll));
    // The new skin makes this a real change while the effect stays at 23, so a second ragdoll
    // would appear if the effect's value alone triggered one.
    ASSERT_TRUE(SendRenderFx(1, kRenderFxRagdoll, 1));
    std::vector<C_ClientRagdoll*> ragdolls = Ragdolls();
    ASSERT_EQ(ragdolls.size(), 1u);
    C_ClientRagdoll* r = ragdolls[0];

    // The entity is hidden instead of removed, and the physics ragdoll belongs to the new entity,
    // not to the one it came from.
    EXPECT_NE(owner->m_fEffects & EF_NODRAW, 0);
    EXPECT_EQ(owner->m_pRagdoll, nullptr);
    ASSERT_NE(r->m_pRagdoll, nullptr);
    EXPECT_EQ(r->m_pRagdoll->RagdollBoneCount(), 3);
    EXPECT_EQ(r->m_nRenderFX, kRenderFxRagdoll);
    EXPECT_STREQ(r->m_ClassNameText, "client_ragdoll");
    EXPECT_STREQ(r->GetModelFileName(), "bones10.mdl");
    // The model instance, and the decals on it, went over to the ragdoll.
    EXPECT_EQ(r->GetModelInstanceSlot(), instance);
    EXPECT_EQ(owner->GetModelInstanceSlot(), MODEL_INSTANCE_INVALID);
    // The renderer keeps its own note of who owns an instance, and it has to change together with
    // the two slots.
    EXPECT_EQ(engine.modelRender.OwnerOf(instance), static_cast<IClientRenderable*>(r));
    // Retirement keeps it; the impact effects know it is new.
    EXPECT_TRUE(r->m_bFadeOut);
    EXPECT_FALSE(r->m_bImportant);
    EXPECT_EQ(s_RagdollLRU.ListCount(), 1);
    EXPECT_TRUE(EntityBecameRagdollThisTick(r));
    // It shows its ragdoll: the element 0 object is its physics object and
    // its render position is that object's.
    EXPECT_TRUE(r->IsShowingRagdoll());
    EXPECT_EQ(r->GetPhysicsObject(), r->m_pRagdoll->ElementObject(0));
    ExpectNear(r->GetRenderPosition(), r->m_pRagdoll->GetOrigin());
    EXPECT_EQ(r->GetCollisionResponse(), 2);
    IPhysicsObject* list[8] = {};
    // The result is the number of objects written, limited by the size of the array: three fit
    // into eight, and with room for two just two are reported.
    EXPECT_EQ(r->DravixListObjects(list, 8), 3);
    EXPECT_EQ(r->DravixListObjects(list, 2), 2);
}

TEST_F(ClientRagdollTest, DroppingBackFrom23ClearsTheOwnedRagdollAndRestoresTheCollisionBox) {
    C_BaseAnimating* e = Create(1);
    ASSERT_NE(e, nullptr);
    // The state of an entity that shows a ragdoll of its own is set by hand, so that the update to
    // 0 is seen as leaving effect 23.
    e->m_nRenderFX = kRenderFxRagdoll;
    e->m_builtRagdoll = 1;
    e->m_pRagdoll = new CRagdoll;
    e->m_vecPreRagdollMins = Vector(-4, -4, 0);
    e->m_vecPreRagdollMaxs = Vector(4, 4, 70);
    // The box as the ragdoll would have left it. It differs from the saved one, so the restore is
    // visible.
    e->SetBoxSize(Vector(-30, -30, -30), Vector(30, 30, 30));

    ASSERT_TRUE(SendRenderFx(1, 0));
    EXPECT_EQ(e->m_pRagdoll, nullptr);
    EXPECT_EQ(e->m_builtRagdoll, 0);
    EXPECT_EQ(e->GetBoundsMins(), Vector(-4, -4, 0));
    EXPECT_EQ(e->GetBoundsMaxs(), Vector(4, 4, 70));
    EXPECT_TRUE(Ragdolls().empty());
}

TEST_F(ClientRagdollTest, AModelWithoutCollisionDataGivesAnEmptyRagdollAndTheEntityStaysHidden) {
    engine.modelInfo.Edit(model)->collisionData = nullptr;
    C_BaseAnimating* owner = nullptr;
    // The ragdoll entity is still made and counted, so this succeeds. It simply holds no physics
    // ragdoll.
    C_ClientRagdoll* r = MakeRagdoll(owner);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_pRagdoll, nullptr);
    EXPECT_FALSE(r->IsShowingRagdoll());
    EXPECT_NE(owner->m_fEffects & EF_NODRAW, 0);
}

// A ragdoll is a client-only entity: with every such slot taken it is not
// made, and the entity keeps its cables, stays drawn and tries again on the
// next update, which makes it once a slot is free.
TEST_F(ClientRagdollTest, ARagdollRefusedAClientOnlySlotLeavesTheEntityAsItWas) {
    // This gives the model two cables, whose owner shows below which of the two entities holds
    // them.
    engine.modelInfo.Edit(model)->keyValueText = CablesKeyValues();
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->RopeCount(), 2);
    // Counts the ropes alive anywhere, so that cables destroyed and made again on the way would
    // not go unnoticed as long as the number differs.
    const int32_t ropes = C_RopeKeyframe::LiveCount();

    qmtest::SpewCapture spew;
    std::vector<C_BaseEntity*> fillers;
    // Takes client-only slots until one is refused. The refused entity never got a slot and is
    // released on the spot, while the others are kept to hold theirs.
    for (;;) {
        auto* filler = new C_BaseEntity;
        if (!filler->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY)) {
            filler->NetworkRelease();
            break;
        }
        fillers.push_back(filler);
    }
    ASSERT_EQ(spew.Count(SpewType::Warning), 1) << "the list is full";

    ASSERT_TRUE(SendRenderFx(1, kRenderFxRagdoll));
    EXPECT_TRUE(Ragdolls().empty());
    EXPECT_EQ(owner->RopeCount(), 2);
    EXPECT_EQ(C_RopeKeyframe::LiveCount(), ropes);
    // Still 0, which is what lets the next update try again even though the effect is 23 already.
    EXPECT_EQ(owner->m_builtRagdoll, 0);
    EXPECT_EQ(owner->m_fEffects & EF_NODRAW, 0);

    // With the fillers gone the same message is sent again, and this time the ragdoll finds a
    // slot.
    for (C_BaseEntity* filler : fillers) filler->NetworkRelease();
    ASSERT_TRUE(SendRenderFx(1, kRenderFxRagdoll));
    ASSERT_EQ(Ragdolls().size(), 1u);
    EXPECT_EQ(owner->RopeCount(), 0) << "the ragdoll has the cables now";
    EXPECT_EQ(Ragdolls()[0]->RopeCount(), 2);
    EXPECT_NE(owner->m_fEffects & EF_NODRAW, 0);
}

// ---------------------------------------------------------------------------
// The pose record

TEST_F(ClientRagdollTest, ThePoseRecordBlendsFullyBackToAnimationIn02SecondsThenLapses) {
    C_BaseAnimating* e = Create(1);
    ASSERT_NE(e, nullptr);
    // Fills the bone cache, from which the lifted pose is copied below.
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    CStudioHeader* hdr = e->GetStudioHeader();
    // The ragdoll lay 10 units higher than the animation stands.
    std::vector<Matrix3x4> lifted(e->m_CachedBoneData.Base(), e->m_CachedBoneData.Base() + 10);
    // Row 2, column 3 is the z part of a bone's position. Lifting each bone by the same amount
    // keeps the bones unchanged relative to one another.
    for (Matrix3x4& m : lifted) m[2][3] += 10.0f;
    // StoreRagdollPose reads bones through an accessor, which is pointed at the lifted copy in
    // place of the entity's own cache.
    CBoneAccessor accessor;
    accessor.m_pAnimating = e;
    accessor.m_pBones = lifted.data();
    // The root is stored relative to the entity, so the entity's transform has to be current when
    // the record is taken.
    e->RecomputeWorldTransform();
    e->StoreRagdollPose(10, e->GetWorldTransform(), accessor);
    ASSERT_NE(e->m_pRagdollInfo, nullptr);
    ASSERT_TRUE(e->m_pRagdollInfo->m_bActive);
    EXPECT_EQ(e->m_pRagdollInfo->m_nNumBones, 10);
    ExpectNear(e->m_pRagdollInfo->m_rgBonePos[0], Vector(0, 0, 10));  // root, against the entity
    // The lift does not show here, because the parent was raised by the same 10 units.
    ExpectNear(e->m_pRagdollInfo->m_rgBonePos[1], Vector(2, 0, 0));   // child, against its parent

    struct Case {
        float after;
        float rootZ;
        bool activeAfter;
    };
    const Case cases[] = {{0.0f, 10.0f, true}, {0.1f, 5.0f, true}, {0.2f, 0.0f, true}, {0.25f, 0.0f, false}};
    // The record's share falls in a straight line over 0.2 s: after 0.1 s half of the 10 units is
    // left. At exactly 0.2 s the share is 0 but the record is still active, and it lapses on the
    // first blend after that. The cases therefore have to run in rising time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        Vector pos[MAXSTUDIOBONES];
        Quaternion q[MAXSTUDIOBONES];
        // The blend writes into pos and q, so each case starts again from the unblended pose.
        Studio_DefaultPose(hdr, pos, q);
        e->BlendFromRagdollPose(hdr, pos, q, engine.globals.curtime + c.after);
        EXPECT_NEAR(pos[0].z, c.rootZ, 1e-4f);
        EXPECT_EQ(e->m_pRagdollInfo->m_bActive, c.activeAfter);
    }

    // Through bone setup, a fresh record is half blended after 0.1 s; no
    // interpolation drops it.
    e->StoreRagdollPose(10, e->GetWorldTransform(), accessor);
    // Makes the bones cached earlier in the test stale, so that SetupBones works them out again
    // with the new record.
    C_BaseAnimating::BumpBoneSetupCounter();
    Matrix3x4 bones[10];
    ASSERT_TRUE(e->SetupBones(bones, 10, BONE_USED_BY_ANYTHING, engine.globals.curtime + 0.1f));
    EXPECT_NEAR(Matrix3x4_GetOrigin(bones[0]).z, 5.0f, 1e-3f);
    // An update flagged for no interpolation throws the record away at once, even though its 0.2 s
    // are not over.
    ASSERT_TRUE(
        net.UpdateEntity(1, {ServerProp::Table("baseclass", {ServerProp::Int("m_fEffects", EF_NOINTERP)})}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(e->m_pRagdollInfo, nullptr);
}

// ---------------------------------------------------------------------------
// The client ragdoll

TEST_F(ClientRagdollTest, Damage64PushesTheCentreAndOtherDamagePushesAtTheHitPoint) {
    C_BaseAnimating* owner = nullptr;
    C_ClientRagdoll* r = MakeRagdoll(owner);
    ASSERT_NE(r, nullptr);
    auto* object = static_cast<host::FakePhysicsObject*>(r->GetPhysicsObject());
    ASSERT_NE(object, nullptr);
    // Making the ragdoll may already have applied forces, so the checks count from here.
    const size_t before = object->AppliedForces().size();

    // The hit point is start plus fraction times the way: 0 + 0.5 × 2 = 1 on y. The push goes the
    // way the trace runs.
    TraceResult trace;
    trace.startpos = Vector(0, 0, 0);
    trace.endpos = Vector(0, 2, 0);
    trace.fraction = 0.5f;
    r->ShowImpactAtTrace(trace, 64, nullptr);
    ASSERT_EQ(object->AppliedForces().size(), before + 1);
    EXPECT_FALSE(object->AppliedForces().back().atPosition);
    ExpectNear(object->AppliedForces().back().force, Vector(0, 1000, 0));

    // 65 contains the bit of 64 and still gets the other treatment, so the damage value is
    // compared as a whole and not tested for a bit.
    r->ShowImpactAtTrace(trace, 65, nullptr);
    ASSERT_EQ(object->AppliedForces().size(), before + 2);
    EXPECT_TRUE(object->AppliedForces().back().atPosition);
    ExpectNear(object->AppliedForces().back().force, Vector(0, 4000, 0));
    ExpectNear(object->AppliedForces().back().position, Vector(0, 1, 0));
}

// A shot that hits a limb's hitbox pushes that limb's element, not the root.
TEST_F(ClientRagdollTest, AHitboxHitMakesItsElementThePhysicsObjectThatTheImpactPushes) {
    C_BaseAnimating* owner = nullptr;
    C_ClientRagdoll* r = MakeRagdoll(owner);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->IsShowingRagdoll());
    ASSERT_EQ(r->m_pRagdoll->RagdollBoneCount(), 3);
    auto* root = static_cast<host::FakePhysicsObject*>(r->m_pRagdoll->ElementObject(0));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(r->GetPhysicsObject(), root);
    const size_t rootForces = root->AppliedForces().size();

    // Straight down onto bone 7; the limbs may lie across each other, so the
    // limb hit is the one whose box the ray meets first. Both hitboxes sit on
    // limbs (elements 1 and 2), never on the root.
    Vector bone7;
    QAngle angles;
    r->GetBoneTransform(7, bone7, angles);
    // The ray runs 100 units straight down, with bone 7 at its middle.
    RaySweep ray;
    ray.Init(bone7 + Vector(0, 0, 50), bone7 - Vector(0, 0, 50));
    TraceResult trace;
    // Besides filling the trace, a hit also changes which element the ragdoll reports as its
    // physics object. The checks below rely on this call having come first.
    ASSERT_TRUE(r->TestHitboxes(ray, 0xFFFFFFFF, trace));
    ASSERT_LT(trace.fraction, 1.0f);
    ASSERT_TRUE(trace.physicsbone == 1 || trace.physicsbone == 2) << trace.physicsbone;
    auto* limb = static_cast<host::FakePhysicsObject*>(r->m_pRagdoll->ElementObject(trace.physicsbone));
    ASSERT_NE(limb, nullptr);
    const size_t limbForces = limb->AppliedForces().size();
    // The impact pushes whatever GetPhysicsObject returns, so the hit has to be recorded here
    // before the force is applied.
    EXPECT_EQ(r->GetPhysicsObject(), limb);
    EXPECT_EQ(r->m_pRagdoll->ElementObject(0), root) << "the root element is kept";

    // 65 takes the branch that pushes at the hit point, and the count shows that exactly one force
    // reached the limb and none the root.
    r->ShowImpactAtTrace(trace, 65, nullptr);
    EXPECT_EQ(limb->AppliedForces().size(), limbForces + 1);
    EXPECT_EQ(root->AppliedForces().size(), rootForces);
}

TEST_F(ClientRagdollTest, AFadingRagdollAtAlpha10ReachesZeroAndIsReleasedOnTheNextThink) {
    C_BaseAnimating* owner = nullptr;
    C_ClientRagdoll* r = MakeRagdoll(owner);
    ASSERT_NE(r, nullptr);
    // Taken while the ragdoll is alive, since r must not be used once the second think has
    // released it.
    const EHandle handle = r->GetOwnHandle();
    // One think takes off 600 × 0.02 = 12, more than the 10 left, so the alpha has to stop at 0
    // and not wrap round.
    r->SetRenderTintAlpha(10);
    g_ragdoll_fadespeed.SetString("600");
    engine.globals.frametime = 0.02f;
    r->RemoveSelf();  // the retirement's removal starts the fade
    EXPECT_TRUE(r->m_bFadingOut);
    // The first think brings the alpha to 0 and marks the ragdoll for release, but leaves it
    // alive.
    r->RunClientThink();
    ASSERT_TRUE(Alive(handle));
    EXPECT_EQ(r->m_clrRender[3], 0);
    EXPECT_EQ(r->m_nRenderMode, 4);
    EXPECT_TRUE(r->m_bReleaseRagdoll);
    r->RunClientThink();
    EXPECT_FALSE(Alive(handle));
}

TEST_F(ClientRagdollTest, JointFrictionRampsUpHoldsAndRampsDown) {
    C_BaseAnimating* owner = nullptr;
    C_ClientRagdoll* r = MakeRagdoll(owner);
    ASSERT_NE(r, nullptr);
    // Element 0 is the root and has no joint to a parent, so element 1 is the first with a
    // constraint.
    auto* joint = static_cast<host::FakeConstraint*>(r->m_pRagdoll->Record().list[1].pConstraint);
    ASSERT_NE(joint, nullptr);

    struct Step {
        float time;
        int32_t state;
        int32_t friction;
    };
    // From t = 5: ramp in to 6, hold to 8, ramp out to 9.
    const Step steps[] = {
        {5.0f, C_ClientRagdoll::kFrictionRampUp, 10},   {5.5f, C_ClientRagdoll::kFrictionRampUp, 30},
        {6.0f, C_ClientRagdoll::kFrictionHold, 50},     {7.0f, C_ClientRagdoll::kFrictionHold, 50},
        {8.1f, C_ClientRagdoll::kFrictionRampDown, 50}, {8.85f, C_ClientRagdoll::kFrictionRampDown, 20},
        {9.2f, C_ClientRagdoll::kFrictionDone, 10},
    };
    // Halfway through the ramp in, friction is 10 + 0.5 × 40 = 30. The ramp out is timed from the
    // think that notices the end of the hold, here 8.1 and not 8. At 8.85 it has run 0.75 s,
    // giving 50 - 0.75 × 40 = 20, and by 9.2 it is over. Each step builds on the state the one
    // before it left.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        engine.globals.curtime = s.time;
        r->RunClientThink();
        EXPECT_EQ(r->m_iFrictionAnimState, s.state);
        EXPECT_EQ(r->m_iCurrentFriction, s.friction);
        // The value must also arrive at the joint itself, not just in the ragdoll's own field.
        ASSERT_FALSE(joint->frictionCalls.empty());
        EXPECT_FLOAT_EQ(joint->frictionCalls.back().first, 0.0f);
        EXPECT_FLOAT_EQ(joint->frictionCalls.back().second, static_cast<float>(s.friction));
    }
    // Once done, no joint is touched again.
    const size_t calls = joint->frictionCalls.size();
    engine.globals.curtime = 10.0f;
    r->RunClientThink();
    EXPECT_EQ(joint->frictionCalls.size(), calls);
}

TEST_F(ClientRagdollTest, TheFaceIsNeutralAndTheEyesLookStraightAhead) {
    C_BaseAnimating* owner = nullptr;
    C_ClientRagdoll* r = MakeRagdoll(owner);
    ASSERT_NE(r, nullptr);
    // Sets both the weights and the view target, which the fake renderer keeps for the checks
    // below.
    r->PrepareFlexWeights();
    EXPECT_EQ(engine.modelRender.FlexWeights(), std::vector<float>(3, 0.0f));
    ASSERT_TRUE(engine.modelRender.HasViewTarget());
    Matrix3x4 eyes;
    ASSERT_TRUE(r->GetAttachmentMatrix(r->GetEyeAttachment(), eyes));
    Vector expected;
    // The target lies 1000 units along the eye attachment's own x axis. At that distance small
    // rounding errors in the rotation grow, hence the wider tolerance in the comparison.
    Matrix3x4_TransformPoint(Vector(1000, 0, 0), eyes, expected);
    ExpectNear(engine.modelRender.ViewTarget(), expected, 1e-2f);
}

TEST_F(ClientRagdollTest, ARestoredRecordThatCannotBeTrustedReleasesTheRagdollOnItsNextThink) {
    struct Case {
        const char* what;
        int32_t count;
        int32_t parentOfSecond;
    };
    // The first three cases have a harmless parent and a bad count. The last one has a valid count
    // of 2 and a parent index that points outside it.
    const Case cases[] = {
        {"no elements", 0, -1},
        {"count past the element array", 25, -1},
        {"negative count", -3, -1},
        {"parent outside the elements", 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Creating the entity by name gives it an empty ragdoll record, which the test fills in by
        // hand as a load would.
        C_BaseEntity* made = C_BaseEntity::CreateEntityFromName("client_ragdoll");
        auto* r = dynamic_cast<C_ClientRagdoll*>(made);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->m_pRagdoll, nullptr) << "made for restoring into";
        // Gives the entity its place in the entity list. Without that there would be no handle to
        // tell afterwards whether it is gone.
        ASSERT_TRUE(r->InitClientOnly("bones10.mdl", 0));
        const EHandle handle = r->GetOwnHandle();
        // This reference is good only until OnGameRestored, which drops the ragdoll that holds the
        // record.
        RagdollRecord& record = r->m_pRagdoll->Record();
        IPhysicsEnvironment* env = ClientPhysics().environment;
        // Two real objects are made in every case, including those whose count says 0 or less.
        // Cleaning up by the count alone would leave them behind.
        for (int32_t i = 0; i < 2; ++i)
            record.list[i].pObject = env->CreateObject(solids[0], 0, Vector(), QAngle(), nullptr);
        record.list[1].parentIndex = c.parentOfSecond;
        record.listCount = c.count;
        // Taken with the two objects already in place, so the count has to fall by exactly 2.
        const int32_t objectsBefore = static_cast<host::FakePhysicsEnvironment*>(env)->ObjectCount();

        // The record is judged here, but the entity itself just gets marked, and its next think
        // does the release.
        r->OnGameRestored();
        EXPECT_TRUE(r->m_bReleaseRagdoll);
        EXPECT_EQ(r->m_pRagdoll, nullptr);
        r->RunClientThink();
        EXPECT_FALSE(Alive(handle));
        // Whatever the count said, the two objects went with the record.
        EXPECT_EQ(static_cast<host::FakePhysicsEnvironment*>(env)->ObjectCount(), objectsBefore - 2);
    }
}

// ---------------------------------------------------------------------------
// Saved games

int32_t EntityCapabilities(C_BaseEntity* entity) { return entity->GetCapabilityBits(); }

// The engine's part of a saved game over the fixture's level: the client's
// entity and physics blocks, as its start-up adds them.
class ClientRagdollSaveTest : public ClientRagdollTest {
protected:
    void SetUp() override {
        ClientRagdollTest::SetUp();
        // The engine's collision data numbers its solids.
        for (int32_t i = 0; i < 3; ++i) solids[i]->index = i;
        // The model table is global and may still hold models from an earlier test, which were
        // numbered for other pointers.
        PhysSaveRestoreManager()->ForgetAllModels();
        // The query is a static of the entity list, so the previous one is kept and put back in
        // TearDown.
        m_previousQuery = CClientEntityList::SetCapabilityQuery(&EntityCapabilities);
        g_pGameSaveRestoreBlockSet->AddBlockHandler(EntitySaveBlockHandler());
        g_pGameSaveRestoreBlockSet->AddBlockHandler(PhysicsSaveBlockHandler());
        // The client is fetched by interface name, as an engine would do it, so that saving and
        // loading go through its public entry points.
        m_client = static_cast<IBaseClientDLL*>(CreateInterface(CLIENT_DLL_INTERFACE_VERSION, nullptr));
        ASSERT_NE(m_client, nullptr);
    }
    // Undoes SetUp in reverse: the block handlers and the query go first, and the base fixture's
    // entities and physics after them.
    void TearDown() override {
        g_pGameSaveRestoreBlockSet->RemoveBlockHandler(PhysicsSaveBlockHandler());
        g_pGameSaveRestoreBlockSet->RemoveBlockHandler(EntitySaveBlockHandler());
        CClientEntityList::SetCapabilityQuery(m_previousQuery);
        PhysSaveRestoreManager()->ForgetAllModels();
        ClientRagdollTest::TearDown();
    }
    // Looks the environment up on each call instead of storing it, and casts to the fake because
    // the object count exists just there.
    host::FakePhysicsEnvironment* Env() const {
        return static_cast<host::FakePhysicsEnvironment*>(ClientPhysics().environment);
    }

    IBaseClientDLL* m_client = nullptr;
    BaseEntityCapabilityQuery m_previousQuery = nullptr;
};

// A ragdoll is saved with its elements' objects, which a load makes again
// from the model's collision data where they lay; a saved record that
// cannot be trusted (however it got into the file) gives a ragdoll that
// releases itself, and the objects the load made go with it.
TEST_F(ClientRagdollSaveTest, ARagdollComesBackFromASavedGameUnlessItsRecordCannotBeTrusted) {
    struct Case {
        const char* what;
        int32_t count;         // the record's element count as saved
        int32_t parentOfLast;  // element 2's parent as saved
        bool comesBack;
    };
    const Case cases[] = {
        {"as built", 3, 1, true},
        {"count past the element array", 25, 1, false},
        {"negative count", -2, 1, false},
        {"parent outside the elements", 3, 9, false},
        // Element 2's object comes back in a slot the count leaves out.
        {"an object past the count", 2, 1, false},
    };
    // Each case runs a whole save and load in the same fixture, so it has to end with the entity
    // and the ragdoll gone, or MakeRagdoll would fail in the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C_BaseAnimating* owner = nullptr;
        C_ClientRagdoll* r = MakeRagdoll(owner);
        ASSERT_NE(r, nullptr);
        RagdollRecord& record = r->m_pRagdoll->Record();
        ASSERT_EQ(record.listCount, 3);
        // Where the elements lay when the game was saved; the last one asleep.
        const Vector lay[3] = {Vector(5, 6, 7), Vector(15, 6, 7), Vector(25, 6, 2)};
        // Positions and a turn of 90 degrees that the model's default pose would not produce, so a
        // ragdoll built afresh cannot pass for a restored one.
        for (int32_t i = 0; i < 3; ++i)
            record.list[i].pObject->SetPosition(lay[i], QAngle(0.0f, 90.0f, 0.0f), true);
        // Just one of the three sleeps, which shows that the state is saved for each object and
        // not for the ragdoll as a whole.
        record.list[2].pObject->Sleep();
        // The live record is altered just for the save, so the bad values reach the file by the
        // normal path.
        record.listCount = c.count;
        record.list[2].parentIndex = c.parentOfLast;

        host::SavedClientGame save;
        std::string error;
        ASSERT_TRUE(host::SaveClientGame(m_client, engine, save, &error)) << error;
        // The true values go back in before the release, so that the ragdoll is taken apart with
        // the record it was built with.
        record.listCount = 3;
        record.list[2].parentIndex = 1;
        // The level goes before the load: the ragdoll, its entity and their
        // objects with them.
        r->Release();
        ASSERT_TRUE(net.ReleaseEntity(1));
        DataChangedQueue_Deliver();
        // Counted after the release, this is the environment without any part of the ragdoll, and
        // the results below are measured against it.
        const int32_t objectsBefore = Env()->ObjectCount();

        host::ClientRestoreCounts counts;
        ASSERT_TRUE(host::RestoreClientGame(m_client, engine, &ClientEntityList(), save, counts, &error))
            << error;
        // Memory taken from the engine for the save data has to be given back by the time the load
        // ends.
        EXPECT_EQ(engine.engineClient.SaveAllocations(), engine.engineClient.SaveFrees());
        std::vector<C_ClientRagdoll*> back = Ragdolls();
        ASSERT_EQ(back.size(), 1u);
        C_ClientRagdoll* restored = back[0];
        const EHandle handle = restored->GetOwnHandle();
        if (!c.comesBack) {
            EXPECT_TRUE(restored->m_bReleaseRagdoll);
            EXPECT_EQ(restored->m_pRagdoll, nullptr);
            // The objects that the load made are gone already, before the entity gets its think.
            EXPECT_EQ(Env()->ObjectCount(), objectsBefore);
            restored->RunClientThink();
            EXPECT_FALSE(Alive(handle));
            continue;
        }
        ASSERT_NE(restored->m_pRagdoll, nullptr);
        const RagdollRecord& again = restored->m_pRagdoll->Record();
        ASSERT_EQ(again.listCount, 3);
        ASSERT_EQ(Env()->ObjectCount(), objectsBefore + 3);
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            IPhysicsObject* object = again.list[i].pObject;
            ASSERT_NE(object, nullptr);
            Vector at;
            QAngle angles;
            object->GetPosition(&at, &angles);
            ExpectNear(at, lay[i]);
            EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
            // The objects point back at the restored entity, not at the one that was saved.
            EXPECT_EQ(object->GetGameData(), static_cast<C_BaseEntity*>(restored));
            EXPECT_EQ(object->IsAsleep(), i == 2);
            // Made again from the model's own collision data.
            EXPECT_EQ(object->GetCollide(), solids[i]);
            // The chain as built: element 0 has parent -1, element 1 has 0 and element 2 has 1.
            EXPECT_EQ(again.list[i].parentIndex, i - 1);
        }
        EXPECT_EQ(restored->GetPhysicsObject(), again.list[0].pObject);
        // The entity's own position follows element 0 after the load.
        ExpectNear(restored->GetWorldPosition(), lay[0]);
        // Back in retirement (which forgets the ragdoll released before the
        // load at its next update), and it goes on thinking.
        s_RagdollLRU.Update(0.0f);
        EXPECT_EQ(s_RagdollLRU.ListCount(), 1);
        EXPECT_EQ(s_RagdollLRU.RagdollCount(), 1);
        restored->RunClientThink();
        EXPECT_TRUE(Alive(handle));
        // Brings the object count back to where it was, which checks that the restored ragdoll
        // owns its objects and also clears the way for the next case.
        restored->Release();
        EXPECT_EQ(Env()->ObjectCount(), objectsBefore);
    }
}

TEST_F(ClientRagdollTest, AFlameOrDissolveOnTheEntityGoesOverToItsRagdoll) {
    C_BaseAnimating* owner = Create(1);
    ASSERT_NE(owner, nullptr);
    auto* flame = new C_EntityFlame;
    ASSERT_TRUE(flame->InitClientOnly(nullptr, 1));
    flame->m_hEntAttached = owner->GetOwnHandle();
    // Attaching is what gives the flame its fires, so it has to come before the ramps are set.
    ASSERT_TRUE(flame->AttachToHitBoxes());
    ASSERT_NE(flame->Fire(2), nullptr);
    // Three values that differ from the default ramp, so a copied ramp can be told from a new one.
    flame->Fire(2)->m_flScaleEnd = 3.0f;
    flame->Fire(2)->m_flScaleTimeStart = 4.0f;
    flame->Fire(2)->m_flScaleTimeEnd = 5.0f;
    // A fire that is gone passes on the default ramp.
    flame->Fire(0)->NetworkRelease();
    // The effect entity is how the change into a ragdoll finds the flame, so it must be set before
    // the render effect is sent.
    owner->SetEffectEntity(flame);

    ASSERT_TRUE(SendRenderFx(1, kRenderFxRagdoll));
    std::vector<C_ClientRagdoll*> ragdolls = Ragdolls();
    ASSERT_EQ(ragdolls.size(), 1u);
    C_ClientRagdoll* r = ragdolls[0];
    auto* burning = dynamic_cast<C_EntityFlame*>(ClientEntityList().BaseEntityFromHandle(r->m_hEffectEntity));
    ASSERT_NE(burning, nullptr);
    // The ragdoll gets a flame of its own instead of taking over the entity's.
    EXPECT_NE(burning, flame);
    EXPECT_NE(r->m_fFlags & kFlagRagdollBurning, 0);
    EXPECT_EQ(burning->m_hEntAttached, r->GetOwnHandle());
    EXPECT_EQ(burning->GetHierarchyParent(), r);
    // The ragdoll's own fires carry on the donor's ramps.
    ASSERT_NE(burning->Fire(2), nullptr);
    ASSERT_NE(burning->Fire(0), nullptr);
    EXPECT_FLOAT_EQ(burning->Fire(2)->m_flScaleEnd, 3.0f);
    EXPECT_FLOAT_EQ(burning->Fire(2)->m_flScaleTimeEnd, 5.0f);
    // The donor's fire 0 was released before the change, so there was no ramp to copy. The
    // ragdoll's fire 0 exists all the same and has the defaults 0.2, 1 and 2.
    EXPECT_FLOAT_EQ(burning->Fire(0)->m_flScaleEnd, 0.2f);
    EXPECT_FLOAT_EQ(burning->Fire(0)->m_flScaleTimeStart, 1.0f);
    EXPECT_FLOAT_EQ(burning->Fire(0)->m_flScaleTimeEnd, 2.0f);
    EXPECT_EQ(burning->Fire(0)->GetOwningEntity(), burning);

    // Saved, the ragdoll keeps its flame's values.
    r->RefreshWorldState();
    EXPECT_FLOAT_EQ(r->m_flScaleTimeEnd[2], 5.0f);
    // Released, the ragdoll takes its flame along.
    const EHandle burningHandle = burning->GetOwnHandle();
    // Taken before the release, because the flame and its fires cannot be asked afterwards.
    const EHandle fireHandle = burning->m_hFires[0];
    r->Release();
    EXPECT_FALSE(Alive(burningHandle));
    EXPECT_FALSE(Alive(fireHandle));
    // The entity's first flame was not consumed by the change, so it is left to the test to
    // release.
    flame->NetworkRelease();
}

}  // namespace
