// Bone setup of animated entities through the host's model store: what a
// period builds, what it copies out, the access warning, attachments, the
// root-bone effects and the bone cache.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/bonecache.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "animation/studio_procbones.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "tests/animation/studiotestenv.h"
#include "tests/host/studiobuilder.h"
#include "tests/support/testsupport.h"
#include "trellis/trellis.h"

// Drives entity bone setup with small models built in memory and checks the results through masks,
// matrices and captured messages. A test spawns a ProbeAnimating through BoneSetupTest, asks it
// for bones with a mask and a time, then compares the number of BlendPose calls: a higher count
// means bones were built, an unchanged one means the request was met from bones already there. The
// bone setup counter, the bone access flags and the engine's globals are shared by all entities,
// so tests bump the counter to open a new period and move the clock by hand.
extern ConVar cl_SetupAllBones;

namespace {

using namespace studiotest;

// Counts the builds and attachment setups bone setup runs.
class ProbeAnimating : public C_BaseAnimating {
public:
    // Counts the call, keeps the mask and then runs the real blend, so the bones still come out
    // right. The mask is the one bone setup settled on, which can be wider than the one the test
    // asked for.
    void BlendPose(CStudioHeader* hdr, Vector* pos, Quaternion* q, float t, int32_t mask) override {
        ++blends;
        lastBlendMask = mask;
        C_BaseAnimating::BlendPose(hdr, pos, q, t, mask);
    }
    // Does not forward to the base. ThreeBoneModel has a single attachment, so with it one count
    // equals one pass over the attachments.
    void AdjustAttachment(int32_t, Vector&, QAngle&) override { ++attachmentSetups; }
    // Answers from a plain member so that a test can put printf conversions into the name that
    // ends up in a message.
    const char* GetClassTypeName() const override { return className; }

    int32_t blends = 0;
    int32_t lastBlendMask = 0;
    int32_t attachmentSetups = 0;
    const char* className = "C_BaseAnimating";
};

// Bone 0 serves hitboxes and attachments, bone 1 only hitboxes, bone 2 only
// attachments; the attachment "tip" sits one unit along bone 2's x axis.
StudioModelBuilder ThreeBoneModel() {
    StudioModelBuilder m("three.mdl");
    BoneDesc root = MakeBone("root", -1, Vector(0, 0, 0));
    // The root carries both flags because it is the parent of both other bones: a build for either
    // mask needs its matrix first.
    root.flags = studio::bone::kUsedByHitbox | studio::bone::kUsedByAttachment;
    BoneDesc hit = MakeBone("hit", 0, Vector(0, 0, 10));
    hit.flags = studio::bone::kUsedByHitbox;
    BoneDesc hand = MakeBone("hand", 0, Vector(5, 0, 0));
    hand.flags = studio::bone::kUsedByAttachment;
    m.AddBone(root);
    m.AddBone(hit);
    m.AddBone(hand);
    AnimDesc anim;
    anim.name = "idle";
    anim.frames = 1;
    anim.boneData = RawBoneRecords({0, 1, 2});
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    seq.flags = studio::seq::kLooping;
    m.AddSequence(seq);
    AttachmentDesc tip;
    tip.name = "tip";
    tip.bone = 2;
    // Column 3 of a matrix row holds the translation, so this is 1 along x. With the hand at x =
    // 5, the tip lies at x = 6 in the entity's frame.
    tip.local[0][3] = 1.0f;
    m.AddAttachment(tip);
    return m;
}

void ExpectNear(const Vector& a, const Vector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class BoneSetupTest : public AnimatingStoreTest {
protected:
    // The entities go before the base fixture is torn down; left to the destructor, they would
    // outlive it. The console variable is global to the process, so a value of 1 would carry over
    // into later tests.
    void TearDown() override {
        entities.clear();
        cl_SetupAllBones.SetIntValue(0);
        AnimatingStoreTest::TearDown();
    }

    // The returned pointer is owned by the entities vector and stays valid until that is cleared;
    // growing the vector moves the unique_ptrs, not the objects. The default place at x = 100
    // keeps world positions apart from positions in the entity's frame.
    ProbeAnimating* Spawn(const char* name, const StudioModelBuilder& model,
                          const Vector& at = Vector(100, 0, 0)) {
        entities.push_back(std::make_unique<ProbeAnimating>());
        return PutModel(entities.back().get(), name, model, at);
    }

    std::vector<std::unique_ptr<ProbeAnimating>> entities;
};

// ---- the period ---------------------------------------------------------------

TEST_F(BoneSetupTest, RequestsInOnePeriodAddUpAndAttachmentsAreSetUpOnce) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    const float t = engine.globals.curtime;

    // A null array with capacity -1 asks for the build alone, without a copy.
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ATTACHMENT, t));
    EXPECT_EQ(e->blends, 1);
    EXPECT_EQ(e->lastBlendMask, BONE_USED_BY_ATTACHMENT);
    EXPECT_EQ(e->m_BoneAccessor.m_ReadableBones, BONE_USED_BY_ATTACHMENT);
    EXPECT_EQ(e->attachmentSetups, 1);

    Matrix3x4 out[3];
    // Asks for the hitbox bones alone, yet the copy hands out all three matrices: bone 2 is still
    // good from the first request, and the readable mask becomes the union of both.
    ASSERT_TRUE(e->SetupBones(out, 3, BONE_USED_BY_HITBOX, t));
    EXPECT_EQ(e->blends, 2);
    EXPECT_EQ(e->m_BoneAccessor.m_ReadableBones, BONE_USED_BY_HITBOX | BONE_USED_BY_ATTACHMENT);
    EXPECT_EQ(e->attachmentSetups, 1) << "attachments became readable with the first request";
    // The entity stands at (100, 0, 0), so "hit" at z = 10 gives (100, 0, 10) and "hand" at x = 5
    // gives (105, 0, 0).
    ExpectNear(Origin(out[1]), Vector(100, 0, 10));
    ExpectNear(Origin(out[2]), Vector(105, 0, 0));

    // Both again: nothing to build.
    ASSERT_TRUE(e->SetupBones(nullptr, -1, 0x300, t));
    EXPECT_EQ(e->blends, 2);

    // Next period: the first request builds everything the last one needed.
    C_BaseAnimating::BumpBoneSetupCounter();
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ATTACHMENT, t));
    // The request named attachments alone, but 0x300 is the union of the two masks asked for in
    // the period before. That is why the hitbox request below needs no further blend and the count
    // stops at 3.
    EXPECT_EQ(e->lastBlendMask, 0x300);
    EXPECT_EQ(e->attachmentSetups, 2);
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_HITBOX, t));
    EXPECT_EQ(e->blends, 3);

    // An invalidated entity rebuilds inside the same period.
    e->InvalidateBoneCache();
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_HITBOX, t));
    // The counter was not bumped here, so the extra blend comes from the invalidation alone.
    EXPECT_EQ(e->blends, 4);
}

TEST_F(BoneSetupTest, SetupAllBonesAndToolRecordingBuildEveryBone) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    cl_SetupAllBones.SetIntValue(1);
    // The request names the hitbox bones, and the variable widens it to the full mask.
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_HITBOX, engine.globals.curtime));
    EXPECT_EQ(e->lastBlendMask, BONE_USED_BY_ANYTHING);
    EXPECT_EQ(e->m_BoneAccessor.m_ReadableBones, BONE_USED_BY_ANYTHING);

    cl_SetupAllBones.SetIntValue(0);
    // A second entity with no earlier builds, spawned after the variable is back at 0, so the wide
    // mask can come from its recording flag and nothing else.
    ProbeAnimating* recorded = Spawn("three_b.mdl", ThreeBoneModel());
    recorded->m_bRecordingForTools = 1;
    ASSERT_TRUE(recorded->SetupBones(nullptr, -1, BONE_USED_BY_HITBOX, engine.globals.curtime));
    EXPECT_EQ(recorded->lastBlendMask, BONE_USED_BY_ANYTHING);
}

// The output array: never written past its capacity; a too-small one is
// refused after the build, and the cached bones stay valid.
TEST_F(BoneSetupTest, OutputCapacity) {
    struct Case {
        int32_t capacity;
        bool result;
        int32_t written;  // leading matrices copied
        const char* warning;
    };
    const Case cases[] = {
        {2, false, 0, "SetupBones: invalid bone array size (2 - needs 3)\n"},
        {0, false, 0, "SetupBones: invalid bone array size (0 - needs 3)\n"},
        {-1, true, 0, ""},
        {3, true, 3, ""},
        {128, true, 3, ""},
    };
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Each case starts a new period. Otherwise the bones built by the case before would be
        // copied and the build would not be tested.
        C_BaseAnimating::BumpBoneSetupCounter();
        // 130 matrices are more than the largest capacity in the table, so a write past the end
        // lands in memory the test owns and is seen.
        std::vector<Matrix3x4> out(130);
        // 777 marks a matrix as untouched; no bone of this model has that value in its rotation
        // part.
        for (Matrix3x4& m : out) m[0][0] = 777.0f;
        qmtest::SpewCapture spew;
        EXPECT_EQ(e->SetupBones(out.data(), c.capacity, BONE_USED_BY_ANYTHING, engine.globals.curtime),
                  c.result);
        EXPECT_EQ(spew.Text(SpewType::Warning), c.warning);
        // For capacity 3, entries 0 to 2 must have lost the mark and 3 to 129 must still have it.
        // For -1, which asks for no copy, all 130 keep it although the pointer is valid.
        for (int32_t i = 0; i < 130; ++i) EXPECT_EQ(out[i][0][0] == 777.0f, i >= c.written) << i;
        // Built either way: the next request of the period is a copy.
        const int32_t blends = e->blends;
        Matrix3x4 again[3];
        // Succeeds even after a refused case, because the refusal concerns the caller's array and
        // not the bones.
        EXPECT_TRUE(e->SetupBones(again, 3, BONE_USED_BY_ANYTHING, engine.globals.curtime));
        EXPECT_EQ(e->blends, blends);
        ExpectNear(Origin(again[1]), Vector(100, 0, 10));
    }
}

TEST_F(BoneSetupTest, SequenceOutsideTheModel) {
    struct Case {
        int32_t sequence;
        bool result;
        int32_t after;
    };
    // -1 means no sequence: setup fails and leaves the field alone. Other values outside the
    // model, such as 99 or -7, are set back to sequence 0 and the build goes on.
    const Case cases[] = {{-1, false, -1}, {99, true, 0}, {-7, true, 0}, {0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        // Setup writes to m_nSequence and leaves built bones behind, so each case gets a fresh
        // entity.
        ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
        e->m_nSequence = c.sequence;
        EXPECT_EQ(e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime), c.result);
        EXPECT_EQ(e->m_nSequence, c.after);
        entities.clear();
    }
}

TEST_F(BoneSetupTest, ModelOverTheBoneLimitFailsWithOneWarning) {
    // The capture opens before the model is spawned, so a warning given while loading would count
    // towards the one allowed below.
    qmtest::SpewCapture spew;
    ProbeAnimating* e = Spawn("many.mdl", ManyBoneModel(129));
    Matrix3x4 out[MAXSTUDIOBONES];
    EXPECT_FALSE(e->SetupBones(out, MAXSTUDIOBONES, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    // Opens a new period so that the second call has to try again. The three failing calls
    // together may warn once.
    C_BaseAnimating::BumpBoneSetupCounter();
    EXPECT_FALSE(e->SetupBones(out, MAXSTUDIOBONES, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    EXPECT_FALSE(e->BonesAtTime(out, engine.globals.curtime));
    EXPECT_EQ(spew.Count(SpewType::Warning), 1) << spew.AllText();
    // The refusal must come before the entity's own bone array grows to the size of the model.
    EXPECT_LE(e->m_CachedBoneData.Count(), MAXSTUDIOBONES);
}

// ---- bone access ----------------------------------------------------------------

TEST_F(BoneSetupTest, AccessWarningOncePerSecondWhileRunning) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    // A class name with conversions must come out as text.
    e->className = "C_Probe%s%n";
    // The developer level is global and decides whether developer messages come out, so it is
    // raised for this test and put back at the end.
    const int previousLevel = Spew_GetDeveloperLevel();
    Spew_SetDeveloperLevel(1);
    // The first argument is for normal models, the second for view models. This entity is a normal
    // one, so its access is refused.
    C_BaseAnimating::SetBoneAccess(false, true);

    qmtest::SpewCapture spew;
    engine.globals.realtime = 100.0f;
    EXPECT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime))
        << "setup still runs";
    const std::string expected = "*** ERROR: Bone access not allowed (entity " +
                                 std::to_string(e->GetEntityIndex()) + ":C_Probe%s%n)\n";
    EXPECT_EQ(spew.Text(SpewType::DevMessage), expected);

    // Half a second after the first message at 100.0, so the count stays at 1.
    engine.globals.realtime = 100.5f;
    e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime);
    EXPECT_EQ(spew.Count(SpewType::DevMessage), 1);

    // Exactly one second after the first message already counts as the next second.
    engine.globals.realtime = 101.0f;
    e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime);
    EXPECT_EQ(spew.Count(SpewType::DevMessage), 2);

    // Paused: no message, but the second still counts.
    engine.globals.frametime = 0.0f;
    engine.globals.realtime = 103.0f;
    e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime);
    engine.globals.frametime = 0.015f;
    // The silent request at 103.0 moved the time mark, so 103.5 is half a second later and stays
    // quiet. Measured from the last printed message at 101.0, it would have warned.
    engine.globals.realtime = 103.5f;
    e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime);
    EXPECT_EQ(spew.Count(SpewType::DevMessage), 2);

    // The view-model flag applies only to view models.
    C_BaseAnimating::SetBoneAccess(true, false);
    // Far more than a second later, so the silence comes from the flags and not from the
    // once-per-second rule.
    engine.globals.realtime = 110.0f;
    e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime);
    EXPECT_EQ(spew.Count(SpewType::DevMessage), 2);
    Spew_SetDeveloperLevel(previousLevel);
}

TEST(BoneAccess, PushPopAndSet) {
    // A set also empties the stack, so the depth checked below starts at 0 whatever ran before in
    // this process.
    C_BaseAnimating::SetBoneAccess(true, false);
    C_BaseAnimating::PushBoneAccess(true, true, "outer");
    C_BaseAnimating::PushBoneAccess(false, false, "inner");
    EXPECT_EQ(C_BaseAnimating::BoneAccessDepth(), 2);
    EXPECT_FALSE(C_BaseAnimating::NormalModelBonesAllowed());
    // A pop brings back the flags that held before its push: leaving "inner" returns to (true,
    // true), leaving "outer" to (true, false).
    C_BaseAnimating::PopBoneAccess("inner");
    EXPECT_TRUE(C_BaseAnimating::NormalModelBonesAllowed());
    EXPECT_TRUE(C_BaseAnimating::ViewModelBonesAllowed());
    C_BaseAnimating::PopBoneAccess("outer");
    EXPECT_TRUE(C_BaseAnimating::NormalModelBonesAllowed());
    EXPECT_FALSE(C_BaseAnimating::ViewModelBonesAllowed());
    // An unmatched pop keeps the flags.
    C_BaseAnimating::PopBoneAccess("stray");
    EXPECT_TRUE(C_BaseAnimating::NormalModelBonesAllowed());

    C_BaseAnimating::PushBoneAccess(false, true, "left open");
    C_BaseAnimating::SetBoneAccess(false, false);
    EXPECT_EQ(C_BaseAnimating::BoneAccessDepth(), 0) << "a set drops what was pushed";
    C_BaseAnimating::PopBoneAccess("late");
    EXPECT_FALSE(C_BaseAnimating::ViewModelBonesAllowed());

    // Compared with a value read just before, since other tests in the same process have already
    // moved the counter.
    const uint32_t before = C_BaseAnimating::BoneSetupCounter();
    C_BaseAnimating::BumpBoneSetupCounter();
    EXPECT_EQ(C_BaseAnimating::BoneSetupCounter(), before + 1);
}

// ---- attachments ------------------------------------------------------------------

TEST_F(BoneSetupTest, AttachmentQueries) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    e->SetWorldRotation(QAngle(0, 90, 0));
    struct Case {
        int32_t index;
        bool found;
    };
    // Attachment numbers start at 1, so with one attachment 0 and 2 are the nearest misses on
    // either side.
    const Case cases[] = {{0, false}, {2, false}, {-1, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The odd start values show that a failed query writes its outputs too: it answers with
        // the entity's own position and yaw.
        Vector origin(-1, -1, -1);
        QAngle angles(-1, -1, -1);
        EXPECT_EQ(e->GetAttachmentTransform(c.index, origin, angles), c.found);
        if (c.found) {
            // Bone 2 at 5 units along the entity's forward (now +y), the tip
            // one more.
            ExpectNear(origin, Vector(100, 6, 0));
            EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
        } else {
            ExpectNear(origin, e->GetWorldPosition());
            EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
        }
    }
    Vector local;
    QAngle localAngles;
    // The same attachment in the entity's frame: 5 for the bone plus 1 for the tip, with the
    // quarter turn left out.
    ASSERT_TRUE(e->GetAttachmentOriginAngles(1, local, localAngles));
    ExpectNear(local, Vector(6, 0, 0));
    EXPECT_NEAR(localAngles.y, 0.0f, 1e-3f);
    EXPECT_FALSE(e->SetAttachment(2, Vector(), QAngle()));
}

TEST_F(BoneSetupTest, WorldAlignedAttachmentKeepsWorldAxes) {
    StudioModelBuilder m = ThreeBoneModel();
    AttachmentDesc aligned;
    aligned.name = "aligned";
    aligned.bone = 2;
    aligned.flags = studio::attach::kWorldAlign;
    aligned.local[0][3] = 1.0f;
    m.AddAttachment(aligned);
    ProbeAnimating* e = Spawn("aligned.mdl", m);
    e->SetWorldRotation(QAngle(0, 90, 0));
    Matrix3x4 world;
    // Number 2 is the second attachment, behind "tip".
    ASSERT_TRUE(e->GetAttachmentMatrix(2, world));
    ExpectNear(Origin(world), Vector(100, 6, 0));
    // The position still follows the turned bone. Without the flag, the quarter turn would make
    // both of these elements cos 90 = 0.
    EXPECT_NEAR(world[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(world[1][1], 1.0f, 1e-5f);
}

// ---- root-bone effects ----------------------------------------------------------

// Hands out scripted values and records each draw.
class ScriptedRandom final : public IUniformRandomStream {
public:
    void SetSeed(int32_t) override {}
    float RandomFloat(float low, float high) override {
        // The bounds are cut to whole numbers to keep the text free of float formatting, so F(1,1)
        // stands for a range whose ends both start with 1.
        calls +=
            "F(" + std::to_string(static_cast<int>(low)) + "," + std::to_string(static_cast<int>(high)) + ")";
        // With the script used up, the low bound is returned, which is inside the range asked for.
        return floats.empty() ? low : Take(floats);
    }
    int32_t RandomInt(int32_t low, int32_t high) override {
        calls += "I(" + std::to_string(low) + "," + std::to_string(high) + ")";
        return ints.empty() ? low : Take(ints);
    }
    // Removes and returns the first scripted value. The list must not be empty, which both callers
    // check first.
    template <class T>
    static T Take(std::vector<T>& v) {
        const T x = v.front();
        v.erase(v.begin());
        return x;
    }
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::string calls;
};

// Follows the draws: a first draw of 0 from 0..49 picks the scaling, where the next draw maps 0 to
// row 0 and 1 to row 2. A first draw of 5 leads to a second chance from 0..49, where 0 picks the
// shift, giving 1 + 3 = 4 in row 1. With 5 and then 7, neither happens and the matrix stays as it
// was.
TEST_F(BoneSetupTest, RootBoneJitterDrawsInOrder) {
    struct Case {
        std::vector<int32_t> ints;
        std::vector<float> floats;
        const char* calls;
        int32_t row;        // changed row, -1 none
        float scale;        // rotation scale of that row
        float translation;  // added to that row's translation
    };
    const Case cases[] = {
        {{0, 1}, {1.25f}, "I(0,49)I(0,1)F(1,1)", 2, 1.25f, 0.0f},
        {{0, 0}, {1.25f}, "I(0,49)I(0,1)F(1,1)", 0, 1.25f, 0.0f},
        {{5, 0, 1, 1}, {3.0f}, "I(0,49)I(0,49)I(0,1)F(-10,10)I(0,2)", 1, 1.0f, 3.0f},
        {{5, 7}, {}, "I(0,49)I(0,49)", -1, 1.0f, 0.0f},
    };
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    // Both effect values must draw in the same order and give the same result.
    for (uint8_t fx : {uint8_t{15}, uint8_t{16}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.calls);
            ScriptedRandom random;
            random.ints = c.ints;
            random.floats = c.floats;
            InstallUniformRandomStream(&random);
            e->m_nRenderFX = fx;
            Matrix3x4 m;
            // With ones everywhere, a changed element reads directly as its scale, or as 1 plus
            // its shift.
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t k = 0; k < 4; ++k) m[r][k] = 1.0f;
            e->ApplyRootBoneEffects(m);
            // The stream lives on this loop's stack, so it is taken out before it goes out of
            // scope.
            InstallUniformRandomStream(nullptr);
            EXPECT_EQ(random.calls, c.calls);
            for (int32_t r = 0; r < 3; ++r) {
                EXPECT_FLOAT_EQ(m[r][0], r == c.row ? c.scale : 1.0f);
                EXPECT_FLOAT_EQ(m[r][2], r == c.row ? c.scale : 1.0f);
                EXPECT_FLOAT_EQ(m[r][3], r == c.row ? 1.0f + c.translation : 1.0f);
            }
        }
    }
}

// The y row grows with the time since m_flAnimTime: 0.05 s gives a factor of 1.5, and 3 s stops at
// the cap of 2. The width scale applies to x and y and leaves the height alone.
TEST_F(BoneSetupTest, StretchAndWidthScale) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    e->m_nRenderFX = 17;
    e->m_flAnimTime = engine.globals.curtime - 0.05f;
    Matrix3x4 m;
    Matrix3x4_SetIdentity(m);
    e->ApplyRootBoneEffects(m);
    EXPECT_NEAR(m[1][1], 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(m[0][0], 1.0f);

    e->m_flAnimTime = engine.globals.curtime - 3.0f;
    // The effects multiply the matrix in place; without the reset, the 1.5 left from before would
    // turn the expected 2 into 3.
    Matrix3x4_SetIdentity(m);
    e->ApplyRootBoneEffects(m);
    EXPECT_FLOAT_EQ(m[1][1], 2.0f) << "capped";

    e->m_nRenderFX = 0;
    e->m_flModelWidthScale = 0.5f;
    Matrix3x4_SetIdentity(m);
    e->ApplyRootBoneEffects(m);
    EXPECT_FLOAT_EQ(m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m[1][1], 0.5f);
    EXPECT_FLOAT_EQ(m[2][2], 1.0f);
}

// The voice's mouth value drives the "mouth" pose parameter: capped for
// the parameter, uncapped in the interpolation history.
TEST_F(BoneSetupTest, MouthPoseFollowsTheVoice) {
    StudioModelBuilder m = ThreeBoneModel();
    // "aim" comes first so that "mouth" has index 1, which shows the parameter is found by name
    // and its neighbour is left alone.
    m.AddPoseParameter({"aim", 0.0f, 1.0f, 0.0f});
    m.AddPoseParameter({"mouth", 0.0f, 10.0f, 0.0f});
    ProbeAnimating* e = Spawn("mouth.mdl", m);
    e->m_mouth.m_nFlags = 1;
    struct Case {
        uint8_t open;
        float encoded;
        float history;
    };
    // The value is mouthopen / 64: 32 gives 0.5, and 128 gives 2, which is stored as 1 in the
    // parameter and as 2 in the history.
    const Case cases[] = {{32, 0.5f, 0.5f}, {0, 0.0f, 0.0f}, {128, 1.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        e->m_mouth.mouthopen = c.open;
        // Without a new period, the bones of the case before would still do and the mouth would
        // not be read again.
        C_BaseAnimating::BumpBoneSetupCounter();
        ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime));
        EXPECT_NEAR(e->m_flPoseParameter[1], c.encoded, 1e-5f);
        EXPECT_FLOAT_EQ(e->m_flPoseParameter[0], 0.0f);
        // An empty history would let the loop below pass without checking anything.
        ASSERT_GT(e->m_iv_flPoseParameter.HistoryCount(), 0);
        for (int32_t i = 0; i < e->m_iv_flPoseParameter.HistoryCount(); ++i)
            EXPECT_FLOAT_EQ(e->m_iv_flPoseParameter.HistoryValues(i)[1], c.history) << "entry " << i;
    }
    // Without the flag the parameter is the network's.
    e->m_mouth.m_nFlags = 0;
    e->m_flPoseParameter[1] = 0.25f;
    C_BaseAnimating::BumpBoneSetupCounter();
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    EXPECT_FLOAT_EQ(e->m_flPoseParameter[1], 0.25f);
}

// ---- bone cache and bone transforms --------------------------------------------

TEST_F(BoneSetupTest, BoneTransformFromTheCacheOrTheEntity) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    // A received force bone may be anything; outside the hitbox bones the
    // entity's own placement answers.
    struct Case {
        int32_t bone;
        Vector origin;
    };
    // Bone 2 really lies at x = 105 but is no hitbox bone, so the entity's own (100, 0, 0) comes
    // back. Bone 1 shows an answer from the cache. The last three indexes lie outside the model.
    const Case cases[] = {
        {1, Vector(100, 0, 10)}, {0, Vector(100, 0, 0)},   {2, Vector(100, 0, 0)},
        {3, Vector(100, 0, 0)},  {500, Vector(100, 0, 0)}, {-4, Vector(100, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        e->m_nForceBone = c.bone;
        Vector origin;
        QAngle angles;
        e->GetBoneTransform(e->m_nForceBone, origin, angles);
        ExpectNear(origin, c.origin);
    }
}

// The cache ages by curtime and not by setup period: bumping the counter alone does not refresh
// it.
TEST_F(BoneSetupTest, BoneCacheIsReusedWhileFreshAndRefreshedAfter) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    CBoneCache* cache = e->GetBoneCache(nullptr);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->BoneMask(), BONE_USED_BY_HITBOX);
    EXPECT_EQ(cache->CachedBoneCount(), 2) << "bone 0 and the hitbox bone";
    const int32_t blends = e->blends;

    C_BaseAnimating::BumpBoneSetupCounter();
    engine.globals.curtime += 0.05f;
    EXPECT_EQ(e->GetBoneCache(nullptr), cache);
    EXPECT_EQ(e->blends, blends) << "fresh within 0.1 s";

    engine.globals.curtime += 0.2f;
    // The move makes a stale answer visible: the hitbox bone must come out at the new place plus
    // its own 10 units of height.
    e->SetWorldPosition(Vector(0, 50, 0));
    CBoneCache* again = e->GetBoneCache(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(e->blends, blends + 1);
    EXPECT_FLOAT_EQ(again->ValidTime(), engine.globals.curtime);
    Matrix3x4 hit;
    ASSERT_TRUE(again->CachedMatrix(1, hit));
    ExpectNear(Origin(hit), Vector(0, 50, 10));
}

// ---- bones at a time -----------------------------------------------------------

TEST_F(BoneSetupTest, BonesAtTimeKeepCacheLeavesTheCacheBuilt) {
    ProbeAnimating* e = Spawn("three.mdl", ThreeBoneModel());
    // Sized for the largest model, because these calls take no capacity.
    Matrix3x4 out[MAXSTUDIOBONES];
    ASSERT_TRUE(e->BonesAtTimeKeepCache(out, engine.globals.curtime));
    EXPECT_EQ(e->blends, 2) << "once for the caller, once to rebuild the entity's own";
    EXPECT_EQ(e->m_BoneAccessor.m_ReadableBones, BONE_USED_BY_ANYTHING);
    ExpectNear(Origin(out[1]), Vector(100, 0, 10));
    ASSERT_TRUE(e->BonesAtTime(out, engine.globals.curtime));
    EXPECT_EQ(e->blends, 2) << "already readable";
}

// ---- procedural bones -----------------------------------------------------------

TEST_F(BoneSetupTest, ProceduralBoneReplacesTheLocalStep) {
    // "eye" (always procedural) aims its x axis from 5 up on the root at
    // "target", 10 units along the root's y.
    StudioModelBuilder m("eye.mdl");
    // The aim rule runs in the root's frame, so the target must come before the eye for its matrix
    // to be ready.
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("target", 0, Vector(0, 10, 0)));
    BoneDesc eye = MakeBone("eye", 0, Vector(0, 0, 5));
    eye.flags = studio::bone::kUsedByAnything | studio::bone::kFlagAlwaysProcedural;
    eye.procType = studio::proc::kAimAtBone;
    AimDesc aim;
    aim.parent = 0;
    aim.aim = 1;
    aim.basePos = Vector(0, 0, 5);
    eye.procData = AimData(aim);
    m.AddBone(eye);
    AnimDesc anim;
    anim.name = "idle";
    anim.boneData = RawBoneRecords({0, 1, 2});
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);

    ProbeAnimating* e = Spawn("eye.mdl", m);
    Matrix3x4 out[3];
    ASSERT_TRUE(e->SetupBones(out, 3, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    ExpectNear(Origin(out[2]), Vector(100, 0, 5));
    // From (0, 0, 5) to (0, 10, 0) is (0, 10, -5), whose length is the root of 100 + 25. The x
    // axis is column 0, read down the three rows.
    const float len = std::sqrt(125.0f);
    ExpectNear(Vector(out[2][0][0], out[2][1][0], out[2][2][0]), Vector(0, 10 / len, -5 / len));
}

}  // namespace
