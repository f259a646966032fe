// Render bounds, shadow kind and the hitbox boxes of animated entities,
// through the host's model store.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <memory>
#include <vector>

#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "math/matrix.h"
#include "render/clientleafsystem.h"
#include "tests/animation/studiotestenv.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace {

using namespace studiotest;

// Checks the boxes, shadow kinds and attached placement that animated entities report, with models
// built in memory. AnimatingDrawTest spawns a DrawProbe at (100, 0, 0), so an answer in world
// space differs from one in the entity's frame, and the probe's setters put effect bits and hitbox
// sets in place directly. AttachedPlacementTest sets up its own fake engine instead and works with
// heap entities that its teardown releases through the client entity list. Many output vectors
// start from odd values, which shows whether a call wrote them or left them alone.
class DrawProbe : public C_BaseAnimating {
public:
    void SetEffects(int32_t effects) { m_fEffects = effects; }
    void SetHitboxSet(int32_t set) { m_nHitboxSet = set; }
};

// The label names the corner in a failure message, since a failure is reported at these lines and
// not at the caller's.
void ExpectNear(const Vector& got, const Vector& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

// Two bones: "root" at the entity's origin and "head" 10 units up. Set 0
// has a unit cube on the root and a box reaching 4 units along the head's
// x axis; set 1 is empty.
StudioModelBuilder HitboxModel() {
    StudioModelBuilder m("hitboxes.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("head", 0, Vector(0, 0, 10)));
    AnimDesc anim;
    anim.name = "idle";
    anim.frames = 1;
    anim.boneData = RawBoneRecords({0, 1});
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    seq.flags = studio::seq::kLooping;
    // Narrower than the hull the bounds tests set, but taller (20 against 8), so a merged box
    // shows which source each side came from.
    seq.bbMin = Vector(-3, -3, 0);
    seq.bbMax = Vector(3, 3, 20);
    m.AddSequence(seq);
    HitboxSetDesc set;
    // The first number is the bone: 0 for the root, 1 for the head.
    set.hitboxes.push_back({0, 1, Vector(-1, -1, -1), Vector(1, 1, 1)});
    set.hitboxes.push_back({1, 2, Vector(0, -1, -1), Vector(4, 1, 1)});
    m.AddHitboxSet(set);
    HitboxSetDesc empty;
    empty.name = "empty";
    m.AddHitboxSet(empty);
    return m;
}

class AnimatingDrawTest : public AnimatingStoreTest {
protected:
    // Destroys the entities while the base fixture is still set up; the vector itself would not
    // let go of them until after the base teardown.
    void TearDown() override {
        entities.clear();
        AnimatingStoreTest::TearDown();
    }

    // The vector keeps ownership; the pointer is good until teardown.
    DrawProbe* Spawn(const char* name, const StudioModelBuilder& model) {
        entities.push_back(std::make_unique<DrawProbe>());
        return PutModel(entities.back().get(), name, model, Vector(100, 0, 0));
    }

    std::vector<std::unique_ptr<DrawProbe>> entities;
};

// ---- render bounds ------------------------------------------------------

TEST_F(AnimatingDrawTest, RenderBoundsTakeTheViewBoxElseTheHullWidenedByTheSequence) {
    struct Case {
        const char* what;
        Vector viewMin, viewMax;
        int32_t sequence;
        Vector mins, maxs;
    };
    // The merge goes per component. For the first case, mins are min(-8,-3), min(-1,-3), min(-2,0)
    // = (-8, -3, -2), and maxs are max(1,3), max(1,3), max(1,20) = (3, 3, 20). A sequence outside
    // the model gives a zero box, even with a view box set; the model has one sequence, so 1 is
    // already outside.
    const Case cases[] = {
        // Hull (-5,-5,0)..(5,5,8) in every model; the sequence box is
        // (-3,-3,0)..(3,3,20).
        {"view box set", Vector(-8, -1, -2), Vector(1, 1, 1), 0, Vector(-8, -3, -2), Vector(3, 3, 20)},
        {"view box zero: hull", Vector(0, 0, 0), Vector(0, 0, 0), 0, Vector(-5, -5, 0), Vector(5, 5, 20)},
        // Only one corner of the view box zero still counts as a view box.
        {"view min zero", Vector(0, 0, 0), Vector(9, 9, 9), 0, Vector(-3, -3, 0), Vector(9, 9, 20)},
        {"no sequence", Vector(-8, -1, -2), Vector(1, 1, 1), -1, Vector(0, 0, 0), Vector(0, 0, 0)},
        {"sequence past the model", Vector(-8, -1, -2), Vector(1, 1, 1), 1, Vector(0, 0, 0), Vector(0, 0, 0)},
        {"negative sequence", Vector(-8, -1, -2), Vector(1, 1, 1), -7, Vector(0, 0, 0), Vector(0, 0, 0)},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StudioModelBuilder m = HitboxModel();
        m.SetHull(Vector(-5, -5, 0), Vector(5, 5, 8));
        m.SetViewBox(c.viewMin, c.viewMax);
        char name[32];
        // Each case has different boxes, so its model is stored under a name of its own.
        std::snprintf(name, sizeof(name), "bounds%d.mdl", n++);
        DrawProbe* e = Spawn(name, m);
        e->ChangeSequence(c.sequence);
        // Starting from 7 shows that the zero results are written and not left over.
        Vector mins(7, 7, 7), maxs(7, 7, 7);
        e->GetRenderBounds(mins, maxs);
        ExpectNear(mins, c.mins, "mins");
        ExpectNear(maxs, c.maxs, "maxs");
        // The leaf system reaches the same answer through the renderable.
        Vector rmins, rmaxs;
        e->GetDrawBounds(rmins, rmaxs);
        ExpectNear(rmins, c.mins, "renderable mins");
        ExpectNear(rmaxs, c.maxs, "renderable maxs");
    }
}

// The boxes are the engine's answer: it reads them from the file it
// registers, and what it answers counts, not the header the module holds.
TEST_F(AnimatingDrawTest, RenderBoundsTakeTheBoxesTheModelInformationAnswers) {
    StudioModelBuilder m = HitboxModel();
    m.SetHull(Vector(-5, -5, 0), Vector(5, 5, 8));
    m.SetViewBox(Vector(-8, -1, -2), Vector(1, 1, 1));
    DrawProbe* e = Spawn("boxes.mdl", m);
    e->ChangeSequence(0);
    const model_t* model = e->GetModelObject();
    Vector mins, maxs;
    // First makes sure the engine's model information reports the boxes of the file, so that the
    // changes below are the one difference.
    engine.modelInfo.GetModelHullBox(model, mins, maxs);
    ExpectNear(mins, Vector(-5, -5, 0), "file hull mins");
    ExpectNear(maxs, Vector(5, 5, 8), "file hull maxs");
    engine.modelInfo.GetModelViewBox(model, mins, maxs);
    ExpectNear(mins, Vector(-8, -1, -2), "file view mins");
    ExpectNear(maxs, Vector(1, 1, 1), "file view maxs");

    // Edit gives access to the engine's own entry, so its answer can be changed while the model's
    // header stays as built.
    model_t* entry = engine.modelInfo.Edit(engine.modelInfo.GetModelIndex("boxes.mdl"));
    ASSERT_NE(entry, nullptr);
    // This box does not even touch the sequence box, and the result spans both: from -30 up to (3,
    // 3, 20). With the header's view box, the mins would have been (-8, -3, -2).
    entry->viewMins = Vector(-30, -30, -30);
    entry->viewMaxs = Vector(-20, -20, -20);
    e->GetRenderBounds(mins, maxs);
    ExpectNear(mins, Vector(-30, -30, -30), "answered view box, widened");
    ExpectNear(maxs, Vector(3, 3, 20), "answered view box, widened");

    // With both corners zero, there is no view box and the hull takes over. Its top of 2 is below
    // the sequence's 20, so z ends at 20.
    entry->viewMins = entry->viewMaxs = Vector();
    entry->hullMins = Vector(-20, -20, -1);
    entry->hullMaxs = Vector(20, 20, 2);
    e->GetRenderBounds(mins, maxs);
    ExpectNear(mins, Vector(-20, -20, -1), "answered hull, widened");
    ExpectNear(maxs, Vector(20, 20, 20), "answered hull, widened");

    // Other kinds of model have no such boxes.
    const int32_t sprite = engine.modelInfo.AddSprite("sprites/boxes.kmt", Vector(1, 1, 1), Vector(2, 2, 2));
    // The entry gets a hull on purpose, so the zero answer comes from the kind of model and not
    // from an empty field.
    engine.modelInfo.Edit(sprite)->hullMaxs = Vector(4, 4, 4);
    engine.modelInfo.GetModelHullBox(engine.modelInfo.GetModel(sprite), mins, maxs);
    ExpectNear(maxs, Vector(0, 0, 0), "sprite hull");
    engine.modelInfo.GetModelViewBox(nullptr, mins, maxs);
    ExpectNear(mins, Vector(0, 0, 0), "no model");
}

TEST_F(AnimatingDrawTest, RenderBoundsWithoutAModelAreZero) {
    // Never given a model, so there is neither a box nor a sequence to read; the outputs must
    // still be written.
    DrawProbe e;
    Vector mins(7, 7, 7), maxs(7, 7, 7);
    e.GetRenderBounds(mins, maxs);
    ExpectNear(mins, Vector(0, 0, 0), "mins");
    ExpectNear(maxs, Vector(0, 0, 0), "maxs");
}

// ---- shadow kind ----------------------------------------------------------

TEST_F(AnimatingDrawTest, ShadowKind) {
    enum Extra { kNothing, kPose, kController, kIKChain };
    struct Case {
        const char* what;
        Extra extra;
        int32_t effects;
        ShadowType_t kind;
    };
    // Pose parameters, bone controllers and IK chains each raise the kind from 2 to 3 on their
    // own. The no-shadow case uses a model that would otherwise be 3, which shows that the effect
    // bit wins.
    const Case cases[] = {
        {"plain model", kNothing, 0, 2},
        {"pose parameters", kPose, 0, 3},
        {"bone controller", kController, 0, 3},
        {"IK chain", kIKChain, 0, 3},
        {"no shadow effect", kPose, EF_NOSHADOW, 0},
        {"no draw effect", kNothing, EF_NODRAW, 0},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StudioModelBuilder m("shadow.mdl");
        // Each bone hangs from the one before, which gives the IK chain its three linked joints.
        // The other cases share the same skeleton, so the extra is what differs.
        m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
        m.AddBone(MakeBone("knee", 0, Vector(0, 0, 5)));
        m.AddBone(MakeBone("foot", 1, Vector(0, 0, 5)));
        AnimDesc anim;
        anim.name = "idle";
        anim.frames = 1;
        anim.boneData = RawBoneRecords({0, 1, 2});
        m.AddAnimation(anim);
        SequenceDesc seq;
        seq.label = "idle";
        m.AddSequence(seq);
        if (c.extra == kPose) m.AddPoseParameter({"aim", -1.0f, 1.0f, 0.0f});
        if (c.extra == kController) {
            BoneControllerDesc controller;
            controller.bone = 1;
            m.AddBoneController(controller);
        }
        if (c.extra == kIKChain) {
            IKChainDesc chain;
            chain.name = "leg";
            chain.bones[0] = 0;
            chain.bones[1] = 1;
            chain.bones[2] = 2;
            m.AddIKChain(chain);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "shadow%d.mdl", n++);
        DrawProbe* e = Spawn(name, m);
        e->SetEffects(c.effects);
        EXPECT_EQ(e->ShadowKind(), c.kind);
        // Both calls must agree in each case.
        EXPECT_EQ(e->GetShadowKind(), c.kind);
    }
}

TEST_F(AnimatingDrawTest, ShadowKindWithoutAModelIsNone) {
    DrawProbe e;
    EXPECT_EQ(e.ShadowKind(), 0);
}

// ---- hitbox boxes ---------------------------------------------------------

TEST_F(AnimatingDrawTest, HitboxBoxesInWorldAndEntityFrames) {
    DrawProbe* e = Spawn("hitboxes.mdl", HitboxModel());
    // A quarter turn: the head box's 4 units along its x axis point along
    // world y, but stay along x in the entity's own frame.
    e->SetWorldRotation(QAngle(0, 90, 0));
    // The turn came after the spawn; dropping cached bones makes the boxes come from matrices with
    // the new rotation.
    e->InvalidateBoneCache();

    Vector mins, maxs;
    ASSERT_TRUE(e->HitboxWorldBox(mins, maxs));
    // The root's cube covers x 99..101, y -1..1 and z -1..1. The turned head box covers x 99..101,
    // y 0..4 and z 9..11, and the two together give this box.
    ExpectNear(mins, Vector(99, -1, -1), "world mins");
    ExpectNear(maxs, Vector(101, 4, 11), "world maxs");

    ASSERT_TRUE(e->HitboxEntityBox(mins, maxs));
    // Without the turn, the head box spans x 0..4, so the union with the cube runs from -1 to 4 in
    // x and stays within -1..1 in y.
    ExpectNear(mins, Vector(-1, -1, -1), "entity mins");
    ExpectNear(maxs, Vector(4, 1, 11), "entity maxs");
}

TEST_F(AnimatingDrawTest, HitboxBoneMatricesPointAtTheCachedBones) {
    DrawProbe* e = Spawn("hitboxes.mdl", HitboxModel());
    // One slot per bone of the model. The null start values show that both were filled in.
    const uint8_t* bones[2] = {nullptr, nullptr};
    ASSERT_TRUE(e->GetHitboxBoneMatrices(bones));
    for (int32_t b = 0; b < 2; ++b) {
        ASSERT_NE(bones[b], nullptr) << b;
        Matrix3x4 m;
        // The pointers are to raw bytes, so the matrix is read out through the cache's own reader.
        CBoneCache::ReadMatrix(bones[b], m);
        // Column 3 is the translation: both bones share the entity's x of 100, and the head is 10
        // higher.
        EXPECT_NEAR(m[0][3], 100.0f, 1e-3f) << b;
        EXPECT_NEAR(m[2][3], b == 0 ? 0.0f : 10.0f, 1e-3f) << b;
    }
}

// A hitbox set the server names outside the model, or one without hitboxes,
// answers no boxes and leaves the caller's values alone.
TEST_F(AnimatingDrawTest, HitboxSetWithoutHitboxesGivesNothing) {
    DrawProbe* e = Spawn("hitboxes.mdl", HitboxModel());
    // Set 1 exists but is empty, 2 is the first one past the end, and the negative values must be
    // turned away before they are used as an index.
    for (int32_t set : {1, 2, 99, -1, INT32_MIN}) {
        SCOPED_TRACE(set);
        e->SetHitboxSet(set);
        // Three different numbers, so that swapped components would show as well.
        const Vector sentinel(7, 8, 9);
        Vector mins = sentinel, maxs = sentinel;
        EXPECT_FALSE(e->HitboxWorldBox(mins, maxs));
        EXPECT_FALSE(e->HitboxEntityBox(mins, maxs));
        ExpectNear(mins, sentinel, "mins untouched");
        ExpectNear(maxs, sentinel, "maxs untouched");
        const uint8_t* bones[2] = {nullptr, nullptr};
        EXPECT_FALSE(e->GetHitboxBoneMatrices(bones));
    }
}

TEST_F(AnimatingDrawTest, HitboxQueriesWithoutAModelFail) {
    DrawProbe e;
    Vector mins(7, 7, 7), maxs(7, 7, 7);
    EXPECT_FALSE(e.HitboxWorldBox(mins, maxs));
    EXPECT_FALSE(e.HitboxEntityBox(mins, maxs));
    const uint8_t* bones[1] = {nullptr};
    EXPECT_FALSE(e.GetHitboxBoneMatrices(bones));
    ExpectNear(mins, Vector(7, 7, 7), "mins untouched");
}

}  // namespace

namespace {

// ---- placement on a followed entity ------------------------------------------

class AttachedPlacementTest : public ::testing::Test {
protected:
    // The engine is created and bound first, because the entities made in the test reach it
    // through the bound interfaces. The world and the worker model must be registered before an
    // entity is given that model by name.
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        m_engine->globals.curtime = 1.0f;
        qmtest::BindEngineInterfaces(*m_engine);
        DirtySpatialPartitionEntityList().Init();
        m_engine->modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        m_engine->modelInfo.AddStudio("models/ant_worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
    }
    // Undoes SetUp in reverse. Queued data changes are delivered while their entities still exist,
    // then the entities are released, then the lists they were in, and the engine interfaces are
    // unbound last.
    void TearDown() override {
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        C_BaseEntity::ReleaseEmptyEntityLists();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        qmtest::UnbindEngineInterfaces();
    }
    std::unique_ptr<host::FakeEngine> m_engine;
};

class PlacedProbe : public C_BaseAnimating {
public:
    void SetEffects(int32_t effects) { m_fEffects = effects; }
};

// Bone merged with 0x80 sits at the parent's centre with its render angles;
// any other case without a bone match takes the parent's origin.
TEST_F(AttachedPlacementTest, FastCulledBoneMergeSitsAtTheParentsCentre) {
    struct Case {
        int32_t effects;
        bool centre;
    };
    for (const Case c :
         {Case{EF_BONEMERGE | 0x80, true}, Case{0x80, false}, Case{EF_BONEMERGE, false}, Case{0, false}}) {
        SCOPED_TRACE(c.effects);
        // Not deleted here: once set up as client entities, they are released by the fixture's
        // teardown, also when an ASSERT ends the test early.
        auto* parent = new C_BaseEntity;
        ASSERT_TRUE(parent->InitClientOnly("models/ant_worker.mdl", RENDER_GROUP_OPAQUE_ENTITY));
        parent->SetWorldPosition(Vector(10, 20, 30));
        parent->SetWorldRotation(QAngle(0, 45, 0));
        // The centre of this box is (0, 0, 8), so the centre of the parent is at z = 30 + 8 = 38.
        // It lies on the z axis, so the yaw of 45 does not move it.
        parent->SetBoxSize(Vector(-8, -8, 0), Vector(8, 8, 16));
        auto* child = new PlacedProbe;
        ASSERT_TRUE(child->InitClientOnly("models/ant_worker.mdl", RENDER_GROUP_OPAQUE_ENTITY));
        child->SetNetworkMoveParent(parent);
        child->SetEffects(c.effects);
        // Values that neither outcome can produce, so an output left unwritten fails the check.
        Vector origin(-1, -1, -1);
        QAngle angles(-1, -1, -1);
        child->GetAttachedOriginAndAngles(parent, origin, angles);
        // Both bits are needed for the centre; with either one alone, the parent's origin comes
        // back. The yaw is the parent's in all four cases.
        ExpectNear(origin, c.centre ? Vector(10, 20, 38) : Vector(10, 20, 30), "origin");
        EXPECT_NEAR(angles.y, 45.0f, 1e-3f);
    }
}

}  // namespace
