// Networked ragdolls through the host: element poses received into bone
// matrices, the overlay sequence, the bone mask, the attached kind's
// hostile indexes, the receive tables and the became-ragdoll registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/studio.h"
#include "animation/studio_pose.h"
#include "engine/physics.h"
#include "entities/c_serverragdoll.h"
#include "entities/physics.h"
#include "entities/ragdollregistry.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "math/matrix.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"
#include "tests/support/testsupport.h"

namespace {

using host::ServerProp;
using host::ServerPropList;
using namespace studiotest;

// Compares axis by axis, so a failure shows which of x, y and z is off. The default tolerance of
// 0.001 leaves room for float rounding in positions built up through a chain of bone matrices.
void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

constexpr int32_t kBones = 10;

// Per-bone records without channels: every bone keeps its default.
std::vector<uint8_t> StillBoneRecords(int32_t bones) {
    // Each bone adds four bytes, and the third is 4, the size of one record, on all bones but the
    // last, where it is 0. Ten bones give 40 bytes, with that closing 0 at byte 38. The index is
    // stored in one byte, so the count must stay within 256.
    std::vector<uint8_t> out;
    for (int32_t b = 0; b < bones; ++b) {
        out.push_back(static_cast<uint8_t>(b));
        out.push_back(0);
        out.push_back(b + 1 == bones ? 0 : 4);
        out.push_back(0);
    }
    return out;
}

// "ragchain": ten bones in a chain, 2 units apart along x; bone 7 is used
// only by attachments. Sequence 0 "idle"; sequence 1 "overlay" weighs bone
// 3 at 0 and every other bone at 1.
StudioModelBuilder RagdollChainModel() {
    StudioModelBuilder m("ragchain.mdl");
    for (int32_t b = 0; b < kBones; ++b) {
        // Bone 0 gets parent -1 and no offset; each later bone sits 2 units along its parent's x
        // axis. In the reference pose bone b therefore lies at x = 2b, which gives the 6 expected
        // for bone 3 and the 18 for bone 9 in the tests below.
        BoneDesc bone =
            MakeBone(("bone" + std::to_string(b)).c_str(), b - 1, b == 0 ? Vector() : Vector(2, 0, 0));
        // The assignment replaces whatever flags MakeBone gave, so this one bone drops out under a
        // mask that lacks the attachment bit. The mask test depends on that, because bone 7 also
        // carries element 2.
        if (b == 7) bone.flags = BONE_USED_BY_ATTACHMENT;
        m.AddBone(bone);
    }
    for (const char* label : {"idle", "overlay"}) {
        AnimDesc anim;
        anim.name = std::string(label) + "_anim";
        anim.frames = 11;
        anim.fps = 10.0f;
        anim.boneData = StillBoneRecords(kBones);
        SequenceDesc seq;
        seq.label = label;
        seq.flags = studio::seq::kLooping;
        // The sequence refers to its animation by the index AddAnimation returns, so the animation
        // has to be added before the sequence. The grid has a single cell, so there is nothing to
        // blend between.
        seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
        if (std::string(label) == "overlay") {
            // All ten weights are filled before bone 3 is cleared, since indexing an empty vector
            // would be out of bounds. Bone 3 is an element bone, so a zero weight there shows up
            // as the received position being kept.
            seq.weights.assign(kBones, 1.0f);
            seq.weights[3] = 0.0f;
        }
        m.AddSequence(seq);
    }
    return m;
}

// Three elements on bones 0, 3 and 7.
constexpr const char* kChainCollisionText =
    "solid { index 0 name \"bone0\" mass 10 }\n"
    "solid { index 1 name \"bone3\" mass 10 }\n"
    "solid { index 2 name \"bone7\" mass 10 }\n";

// Binds a fake engine, registers the chain model with three solids and opens bone access, so that
// Create can bring ragdolls in through the network layer as a server would send them. The clock
// stands at 5 seconds and tick 100 until a test moves it.
class ServerRagdollTest : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(engine);
        g_pPhysicsCollision = &engine.physicsCollision;
        engine.globals.curtime = 5.0f;
        engine.globals.frametime = 0.1f;
        engine.globals.tickcount = 100;
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
        BuiltModel built = RagdollChainModel().Build();
        model = engine.modelInfo.Studio().Register("ragchain.mdl", std::move(built.bytes),
                                                   std::move(built.blocks));
        // The count matches the three solid blocks in kChainCollisionText, whose names tie
        // elements 0, 1 and 2 to bones 0, 3 and 7. The entries of solids stay null, as these tests
        // look at poses and not at collision shapes.
        collision.solidCount = 3;
        collision.moduleFlags = 0;
        collision.solids = solids;
        collision.keyValues = kChainCollisionText;
        // The model keeps a pointer to this data, not a copy. That is why collision and solids are
        // fixture members, which live as long as the engine is in use by a test.
        engine.modelInfo.Edit(model)->collisionData = &collision;
    }
    void TearDown() override {
        // Entities go first, while the engine interfaces are still bound, and the queue is drained
        // after them so that no notice is left for the next test. The loop covers indexes 1 to 7,
        // more than any test here fills, and ignores the result for empty ones.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        BecameRagdollRegistry_Clear();
        C_BaseAnimating::SetBoneAccess(false, false);
        g_pPhysicsCollision = nullptr;
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    // Element i at (100 + 10 i, 0, 50), rotated 90 degrees in yaw.
    static ServerPropList PoseProps(int32_t modelIndex, int32_t overlay, float blendWeight) {
        std::vector<ServerProp> positions, angles;
        for (int32_t i = 0; i < kServerRagdollElements; ++i) {
            positions.push_back(ServerProp::Vec("", 100.0f + 10.0f * i, 0.0f, 50.0f));
            angles.push_back(ServerProp::Vec("", 0.0f, 90.0f, 0.0f));
        }
        return {ServerProp::Table(
                    "baseclass",
                    {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", modelIndex)})}),
                ServerProp::Array("m_ragAngles", angles), ServerProp::Array("m_ragPos", positions),
                ServerProp::Float("m_flBlendWeight", blendWeight),
                ServerProp::Int("m_nOverlaySequence", overlay)};
    }

    // Creates the entity and delivers the queued data-changed notices before returning, so callers
    // get a ragdoll that has already reacted to its first data. The result is null if the class
    // name yields another kind of entity, hence the assertion after each call. By default no
    // overlay runs: sequence -1 at weight 0.
    C_ServerRagdoll* Create(const char* className, int32_t index, int32_t overlay = -1, float blend = 0.0f) {
        ServerPropList props = PoseProps(model, overlay, blend);
        // The attached kind's table holds the ragdoll's as its base.
        if (std::string(className) == "CRagdollPropAttached") props = {ServerProp::Table("baseclass", props)};
        auto* e = dynamic_cast<C_ServerRagdoll*>(net.CreateEntity(className, index, 1, props));
        DataChangedQueue_Deliver();
        return e;
    }

    // Members are built in this order and destroyed in reverse, so the engine exists before the
    // network layer and outlives it.
    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    int32_t model = -1;
    CPhysCollide* solids[3] = {};
    PhysCollisionData collision{};
};

// ---------------------------------------------------------------------------

TEST(ServerRagdollTables, PropertiesInOrderBehindTheirPlaceholders) {
    // Lists a table's property names in order. Entries marked as inside an array are left out:
    // they describe an array's element, and the array itself has its own entry. Comparing whole
    // vectors then checks order and count as well as names.
    auto names = [](const NetReceiveTable* table) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < table->m_nProps; ++i)
            if (!table->m_pProps[i].m_bInsideArray) out.push_back(table->m_pProps[i].m_pVarName);
        return out;
    };
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    NetClassEntry* prop = net.FindClass("CRagdollProp");
    NetClassEntry* attached = net.FindClass("CRagdollPropAttached");
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(attached, nullptr);
    EXPECT_STREQ(prop->m_pRecvTable->m_pNetTableName, "DT_Ragdoll");
    EXPECT_STREQ(attached->m_pRecvTable->m_pNetTableName, "DT_Ragdoll_Attached");
    EXPECT_EQ(names(prop->m_pRecvTable),
              (std::vector<std::string>{"baseclass", "m_ragAngles", "m_ragPos", "m_hUnragdoll",
                                        "m_flBlendWeight", "m_nOverlaySequence"}));
    EXPECT_EQ(names(attached->m_pRecvTable),
              (std::vector<std::string>{"baseclass", "m_boneIndexAttached", "m_ragdollAttachedObjectIndex",
                                        "m_attachmentPointBoneSpace", "m_attachmentPointRagdollSpace"}));
    // The placeholder sits just before the first property, outside the table.
    EXPECT_STREQ(prop->m_pRecvTable->m_pProps[-1].m_pVarName, "should_never_see_this");
    EXPECT_STREQ(attached->m_pRecvTable->m_pProps[-1].m_pVarName, "should_never_see_this");
}

TEST_F(ServerRagdollTest, ElementsTakeTheirReceivedPoseAndTheOtherBonesFollowTheirParents) {
    C_ServerRagdoll* e = Create("CRagdollProp", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetClassTypeName(), "C_ServerRagdoll");
    ASSERT_EQ(e->ElementCount(), 3);
    EXPECT_EQ(e->ElementBone(0), 0);
    EXPECT_EQ(e->ElementBone(1), 3);
    EXPECT_EQ(e->ElementBone(2), 7);
    EXPECT_FLOAT_EQ(e->m_flFadeScale, 1.0f);

    Matrix3x4 bones[kBones];
    // The mask takes in bones of every use, so bone 7 is set up here too, although only
    // attachments use it.
    ASSERT_TRUE(e->SetupBones(bones, kBones, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    ExpectNear(Matrix3x4_GetOrigin(bones[0]), Vector(100, 0, 50));
    ExpectNear(Matrix3x4_GetOrigin(bones[3]), Vector(110, 0, 50));
    ExpectNear(Matrix3x4_GetOrigin(bones[7]), Vector(120, 0, 50));
    // Bone 4 hangs 2 units along bone 3's x axis, which yaw 90 turns onto y.
    ExpectNear(Matrix3x4_GetOrigin(bones[4]), Vector(110, 2, 50));
}

TEST_F(ServerRagdollTest, AnOverlayBoneOfWeightZeroStaysOnTheRagdollPose) {
    // Overlay sequence 1 is sent with a target weight of 1. Creation does not jump to that target;
    // the weight the pose uses has to be stepped up by the calls below.
    C_ServerRagdoll* e = Create("CRagdollProp", 1, 1, 1.0f);
    ASSERT_NE(e, nullptr);
    // The current weight approaches the target at 5 per second.
    engine.globals.frametime = 0.1f;
    // Each call moves the weight by 5 times the frame time, here 5 * 0.1 = 0.5. The first call
    // gives 0.5 and the second reaches the target of 1.0.
    e->UpdateLightEffects();
    EXPECT_FLOAT_EQ(e->CurrentBlendWeight(), 0.5f);
    e->UpdateLightEffects();
    EXPECT_FLOAT_EQ(e->CurrentBlendWeight(), 1.0f);

    // The weight has changed but curtime has not, so the counter is bumped to have the next
    // SetupBones work out a new pose.
    C_BaseAnimating::BumpBoneSetupCounter();
    Matrix3x4 bones[kBones];
    ASSERT_TRUE(e->SetupBones(bones, kBones, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    ExpectNear(Matrix3x4_GetOrigin(bones[3]), Vector(110, 0, 50));
    // Bone 0 is animated by the overlay: the model's reference pose at the
    // entity's origin, not element 0's received position.
    ExpectNear(Matrix3x4_GetOrigin(bones[0]), e->GetWorldPosition());
}

TEST_F(ServerRagdollTest, AnElementWhoseBoneIsOutsideTheMaskIsNotWritten) {
    C_ServerRagdoll* e = Create("CRagdollProp", 1);
    ASSERT_NE(e, nullptr);
    // Called with no output array and a count of -1, this only fills the entity's own bone cache.
    // The size check that follows guards the loop below, which writes to all ten cached matrices.
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    ASSERT_EQ(e->m_CachedBoneData.Count(), kBones);
    Matrix3x4 sentinel;
    Matrix3x4_SetIdentity(sentinel);
    // An x of -7 occurs in no pose of this test, so a bone whose origin still reads (-7, 0, 0)
    // afterwards was not written.
    sentinel[0][3] = -7.0f;
    for (int32_t i = 0; i < kBones; ++i) e->m_CachedBoneData[i] = sentinel;

    Vector pos[MAXSTUDIOBONES];
    Quaternion q[MAXSTUDIOBONES];
    CStudioHeader* hdr = e->GetStudioHeader();
    Studio_DefaultPose(hdr, pos, q);
    Matrix3x4 parent;
    Matrix3x4_SetIdentity(parent);
    // BuildTransformations is called directly, because it writes into the cache that now holds the
    // sentinels. Bone 3 passes the hitbox mask and takes element 1's position; bone 7 is the
    // target of element 2 but fails the mask, so its sentinel must survive.
    e->BuildTransformations(hdr, pos, q, parent, BONE_USED_BY_HITBOX, nullptr);
    ExpectNear(Matrix3x4_GetOrigin(e->m_CachedBoneData[3]), Vector(110, 0, 50));
    ExpectNear(Matrix3x4_GetOrigin(e->m_CachedBoneData[7]), Vector(-7, 0, 0));  // attachment-only bone, hitbox mask
}

TEST_F(ServerRagdollTest, AModelWithoutCollisionDataHasNoElements) {
    // The data is removed before the entity is created, and the spew capture is also in place by
    // then, because the error is printed during creation.
    engine.modelInfo.Edit(model)->collisionData = nullptr;
    qmtest::SpewCapture spew;
    C_ServerRagdoll* e = Create("CRagdollProp", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ElementCount(), 0);
    EXPECT_NE(spew.AllText().find(
                  "*** ERROR: C_ServerRagdoll::InitModel: ragchain.mdl missing vcollide data ***\n"),
              std::string::npos);
    // It draws the animation pose.
    Matrix3x4 bones[kBones];
    ASSERT_TRUE(e->SetupBones(bones, kBones, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    // With no elements the chain keeps its animated pose, which puts bone 3 at 3 * 2 = 6 units
    // along x from the entity.
    ExpectNear(Matrix3x4_GetOrigin(bones[3]), e->GetWorldPosition() + Vector(6, 0, 0));
}

TEST_F(ServerRagdollTest, AnAttachedRagdollHangsFromItsParentBoneOnlyWithIndexesInRange) {
    auto* parent = dynamic_cast<C_BaseAnimating*>(net.CreateEntity(
        "CBaseAnimating", 2, 1,
        {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                         ServerProp::Vec("m_vecOrigin", 0.0f, 0.0f, 200.0f)})}));
    DataChangedQueue_Deliver();
    ASSERT_NE(parent, nullptr);

    struct Case {
        const char* what;
        int32_t element;
        int32_t parentBone;
        bool applied;
    };
    // The limits are tried at their first bad value: the ragdoll has three elements, so 3 is one
    // past the end, and the parent has ten bones, so kBones is too. Negative indexes are tried for
    // both. One index stays valid in each refused case, so the refusal can only come from the
    // other.
    const Case cases[] = {
        {"in range", 1, 9, true},           {"element past the count", 3, 9, false},
        {"negative element", -1, 9, false}, {"bone past the parent's", 1, kBones, false},
        {"negative bone", 1, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The class name passed to Create decides the kind, which makes the downcast valid. Should
        // Create return null, the cast keeps it null and the next line stops the test.
        auto* e = static_cast<C_ServerRagdollAttached*>(Create("CRagdollPropAttached", 1));
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(net.UpdateEntity(1, {ServerProp::Int("m_ragdollAttachedObjectIndex", c.element),
                                         ServerProp::Int("m_boneIndexAttached", c.parentBone),
                                         ServerProp::Vec("m_attachmentPointBoneSpace", 1.0f, 0.0f, 0.0f)}));
        DataChangedQueue_Deliver();
        // The parent is set by hand after the attachment values have arrived, and the bone counter
        // is bumped after that, so the bones are set up with both in place.
        e->SetNetworkMoveParent(parent);
        C_BaseAnimating::BumpBoneSetupCounter();
        Matrix3x4 bones[kBones];
        ASSERT_TRUE(e->SetupBones(bones, kBones, BONE_USED_BY_ANYTHING, engine.globals.curtime));
        if (c.applied) {
            // Parent bone 9 sits at (18, 0, 200); one unit along it is the
            // attach point, where element 1's bone now lies.
            ExpectNear(Matrix3x4_GetOrigin(bones[3]), Vector(19, 0, 200));
            ExpectNear(e->GetWorldPosition(), Vector(19, 0, 200));
        } else {
            // A refused index leaves the ragdoll on its received pose, so bone 3 stays at element
            // 1's position instead of moving to the parent.
            ExpectNear(Matrix3x4_GetOrigin(bones[3]), Vector(110, 0, 50));
        }
        // The link to the parent is undone before the entity is released. The parent lives on
        // through all cases, while index 1 is freed here and filled again by the next one.
        e->SetNetworkMoveParent(nullptr);
        ASSERT_TRUE(net.ReleaseEntity(1));
        DataChangedQueue_Deliver();
    }
}

TEST_F(ServerRagdollTest, TheBecameRagdollRegistryForgetsAtTheNextTick) {
    C_ServerRagdoll* a = Create("CRagdollProp", 1);
    C_ServerRagdoll* b = Create("CRagdollProp", 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The note is made at tick 100, the value set in SetUp, and answers only for the entity that
    // was noted.
    NoteEntityBecameRagdoll(a);
    EXPECT_TRUE(EntityBecameRagdollThisTick(a));
    EXPECT_FALSE(EntityBecameRagdollThisTick(b));
    engine.globals.tickcount = 101;
    EXPECT_FALSE(EntityBecameRagdollThisTick(a));
    // Noting b at tick 101 must not bring back a, which was noted at tick 100. Entries from an
    // earlier tick are gone, not just hidden until the next note.
    NoteEntityBecameRagdoll(b);
    EXPECT_FALSE(EntityBecameRagdollThisTick(a));
    EXPECT_TRUE(EntityBecameRagdollThisTick(b));
}

}  // namespace
