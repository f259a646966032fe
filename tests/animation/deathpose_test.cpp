// The death pose a character's ragdoll starts from: the death sequence at
// its frame, a little ahead along the body's motion, with the entity's own
// animation, place and cached bones given back afterwards; and the bone
// list the tools receive.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/bonelist.h"
#include "animation/c_baseanimating.h"
#include "animation/deathpose.h"
#include "engine/enginetools.h"
#include "entities/c_ai_basenpc.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "host/toolframework.h"
#include "lattice/keyvalues.h"
#include "tests/animation/studiotestenv.h"
#include "tests/host/studiobuilder.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studiotest;

// Sequence 0 "idle", sequence 1 "die"; one root bone, a child ten units up
// and a bone nothing uses.
StudioModelBuilder CharacterModel(const char* name) {
    StudioModelBuilder m(name);
    BoneDesc root = MakeBone("root", -1, Vector(0, 0, 0));
    root.flags = studio::bone::kUsedByHitbox;
    BoneDesc head = MakeBone("head", 0, Vector(0, 0, 10));
    head.flags = studio::bone::kUsedByHitbox;
    BoneDesc spare = MakeBone("spare", 0, Vector(3, 0, 0));
    spare.flags = 0;
    m.AddBone(root);
    m.AddBone(head);
    m.AddBone(spare);
    AnimDesc anim;
    anim.name = "still";
    anim.frames = 1;
    anim.boneData = RawBoneRecords({0, 1, 2});
    m.AddAnimation(anim);
    for (const char* label : {"idle", "die"}) {
        SequenceDesc seq;
        seq.label = label;
        m.AddSequence(seq);
    }
    return m;
}

// What each pose build saw, and an interpolation that moves the body to a
// chosen place for each time asked.
struct PoseSeen {
    int32_t sequence;
    float cycle;
    Vector at;
    bool noInterp;
};

class DyingNPC : public C_AI_BaseNPC {
public:
    void BlendPose(CStudioHeader* hdr, Vector* pos, Quaternion* q, float t, int32_t mask) override {
        poses.push_back({GetSequence(), GetCycle(), GetWorldPosition(), (m_fEffects & EF_NOINTERP) != 0});
        C_AI_BaseNPC::BlendPose(hdr, pos, q, t, mask);
    }
    bool InterpolateToTime(float time) override {
        interpolatedTo.push_back(time);
        if (time == deathTime) SetWorldPosition(placeAtDeathTime);
        if (time == nowTime) SetWorldPosition(placeNow);
        return true;
    }
    // The tools' posts already made when the record is taken back, and
    // whether the record still held its bone list then.
    void FinishToolRecord(KeyValues* record) override {
        postsBeforeFinish = tools ? static_cast<int32_t>(tools->Posts().size()) : -1;
        auto* state = static_cast<BaseAnimatingRecordingState_t*>(record->GetPtr("baseanimating"));
        listAtFinish = state && state->m_pBoneList;
        C_AI_BaseNPC::FinishToolRecord(record);
    }
    std::vector<PoseSeen> poses;
    std::vector<float> interpolatedTo;
    const host::FakeClientEngineTools* tools = nullptr;
    int32_t postsBeforeFinish = -2;
    bool listAtFinish = false;
    float deathTime = -1.0f;
    float nowTime = -1.0f;
    Vector placeAtDeathTime;
    Vector placeNow;
};

void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class DeathPoseTest : public AnimatingStoreTest {
protected:
    DyingNPC* Spawn(const char* name) {
        m_npcs.push_back(std::make_unique<DyingNPC>());
        DyingNPC* npc = PutModel(m_npcs.back().get(), name, CharacterModel(name), Vector(100, 0, 0));
        npc->deathTime = 4.9f;
        npc->nowTime = engine.globals.curtime;
        npc->ChangeSequence(0);
        npc->ChangeCycle(0.25f);
        return npc;
    }

    std::vector<std::unique_ptr<DyingNPC>> m_npcs;
};

TEST_F(DeathPoseTest, TheDeathFramePosesTheDeathSequenceAheadAlongTheMotionAndRestoresTheEntity) {
    DyingNPC* npc = Spawn("npc.mdl");
    npc->m_iDeathPose = 1;
    npc->m_iDeathFrame = 3;
    // Interpolated to the death time the body stands 10 units further along
    // x: it carries on n^2 x frame time = 100 x 0.015 = 1.5 units more.
    npc->placeAtDeathTime = Vector(110, 0, 0);
    npc->placeNow = Vector(120, 0, 0);

    Matrix3x4 out[MAXSTUDIOBONES];
    ASSERT_TRUE(npc->BonesAtTimeKeepCache(out, npc->deathTime));

    ASSERT_EQ(npc->poses.size(), 2u);
    // Frame 3 of six: half way through the death sequence, not interpolated.
    EXPECT_EQ(npc->poses[0].sequence, 1);
    EXPECT_FLOAT_EQ(npc->poses[0].cycle, 0.5f);
    EXPECT_TRUE(npc->poses[0].noInterp);
    ExpectNear(npc->poses[0].at, Vector(111.5f, 0, 0));
    ExpectNear(Origin(out[0]), Vector(111.5f, 0, 0));
    ExpectNear(Origin(out[1]), Vector(111.5f, 0, 10));

    // Then the entity's own animation again, rebuilt at the current time.
    EXPECT_EQ(npc->poses[1].sequence, 0);
    EXPECT_FLOAT_EQ(npc->poses[1].cycle, 0.25f);
    ExpectNear(npc->poses[1].at, Vector(120, 0, 0));
    EXPECT_EQ(npc->interpolatedTo, (std::vector<float>{npc->deathTime, npc->nowTime}));
    EXPECT_EQ(npc->GetSequence(), 0);
    EXPECT_FLOAT_EQ(npc->GetCycle(), 0.25f);
    EXPECT_EQ(npc->m_fEffects & EF_NOINTERP, 0);
}

TEST_F(DeathPoseTest, ABodyAtRestIsPosedWhereItStands) {
    DyingNPC* npc = Spawn("still.mdl");
    npc->m_iDeathPose = 1;
    npc->m_iDeathFrame = 0;
    npc->placeAtDeathTime = Vector(100, 0, 0);
    npc->placeNow = Vector(100, 0, 0);
    Matrix3x4 out[MAXSTUDIOBONES];
    ASSERT_TRUE(npc->BonesAtTimeKeepCache(out, npc->deathTime));
    ASSERT_FALSE(npc->poses.empty());
    EXPECT_FLOAT_EQ(npc->poses[0].cycle, 0.0f);
    ExpectNear(Origin(out[0]), Vector(100, 0, 0));
}

TEST_F(DeathPoseTest, NoDeathSequenceGivesTheEntitysOwnPoseAtThatTime) {
    DyingNPC* npc = Spawn("alive.mdl");
    npc->m_iDeathPose = -1;
    npc->m_iDeathFrame = 3;
    npc->placeAtDeathTime = Vector(110, 0, 0);
    npc->placeNow = Vector(120, 0, 0);
    Matrix3x4 out[MAXSTUDIOBONES];
    ASSERT_TRUE(npc->BonesAtTimeKeepCache(out, npc->deathTime));

    // Its own sequence and cycle, where interpolation put it, no lead; the
    // cache is rebuilt at the same time and nothing else is touched.
    ASSERT_EQ(npc->poses.size(), 2u);
    for (const PoseSeen& seen : npc->poses) {
        EXPECT_EQ(seen.sequence, 0);
        EXPECT_FLOAT_EQ(seen.cycle, 0.25f);
        EXPECT_FALSE(seen.noInterp);
        ExpectNear(seen.at, Vector(110, 0, 0));
    }
    ExpectNear(Origin(out[1]), Vector(110, 0, 10));
    EXPECT_EQ(npc->interpolatedTo, (std::vector<float>{npc->deathTime}));
}

TEST_F(DeathPoseTest, NoEntityNoBones) {
    Matrix3x4 out[MAXSTUDIOBONES];
    EXPECT_FALSE(Studio_SetupDeathPoseBones(nullptr, out, 1.0f, 1, 3));
}

// ---- bone lists --------------------------------------------------------------

TEST(BoneList, OnlyAListMadeByAllocIsFreedByRelease) {
    qmtest::SpewCapture spew;
    CBoneList* made = CBoneList::Alloc();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsAllocated());
    EXPECT_EQ(made->m_nBones, 0);
    for (int32_t i = 0; i < CBoneList::kMaxBones; ++i) {
        EXPECT_EQ(made->m_vecPos[i], Vector());
        EXPECT_EQ(made->m_quatRot[i].w, 0.0f);
    }
    made->Release();  // the leak checker would report it otherwise
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);

    // One kept inside another record: warned about, never deleted (the
    // sanitiser would catch a delete of this automatic object).
    CBoneList kept;
    kept.m_nBones = 2;
    kept.Release();
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Called Release() on CBoneList not allocated via Alloc() method\n");
    EXPECT_EQ(kept.m_nBones, 2);
}

TEST_F(DeathPoseTest, ToolRecordingHandsOverBonesRelativeToTheirParentsAndReleasesThemWithTheRecord) {
    DyingNPC* npc = Spawn("recorded.mdl");
    npc->SetWorldRotation(QAngle(0, 90, 0));
    KeyValues* record = new KeyValues("entity_state");
    npc->GetToolRecordingState(record);
    auto* state = static_cast<BaseAnimatingRecordingState_t*>(record->GetPtr("baseanimating"));
    ASSERT_NE(state, nullptr);
    CBoneList* list = state->m_pBoneList;
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsAllocated());
    EXPECT_EQ(list->m_nBones, 3);
    EXPECT_EQ(npc->m_BoneAccessor.m_ReadableBones, BONE_USED_BY_ANYTHING);
    // The root sits at the entity's own place and turn.
    ExpectNear(list->m_vecPos[0], Vector(0, 0, 0));
    EXPECT_NEAR(std::abs(list->m_quatRot[0].w), 1.0f, 1e-5f);
    // The head, ten units above its parent whichever way the body faces.
    ExpectNear(list->m_vecPos[1], Vector(0, 0, 10));
    EXPECT_NEAR(std::abs(list->m_quatRot[1].w), 1.0f, 1e-5f);
    // A bone nothing uses: zero offset, no turn.
    ExpectNear(list->m_vecPos[2], Vector(0, 0, 0));
    EXPECT_EQ(list->m_quatRot[2].w, 1.0f);

    // Releasing the record frees the list (the leak checker sees it) and no
    // later reader finds it.
    npc->FinishToolRecord(record);
    EXPECT_EQ(state->m_pBoneList, nullptr);
    record->Destroy();
}

// The tools see the bone list: the record is posted before the follow-up
// hook releases it.
TEST_F(DeathPoseTest, ARecordedFrameIsPostedWithItsBoneListBeforeTheListIsReleased) {
    engine.MakeCurrent();
    FactoryPair kept;
    kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
    FactoryList_Keep(kept);
    ASSERT_TRUE(GetToolFrameworkClient()->Init());

    DyingNPC* npc = Spawn("posted.mdl");
    npc->tools = &engine.tools;
    npc->m_bRecordingForTools = 1;
    npc->RecordToolState();

    ASSERT_EQ(engine.tools.Posts().size(), 1u);
    const host::ToolMessageNode* state = engine.tools.Posts()[0].tree.Find("baseanimating");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isPointer);
    EXPECT_EQ(npc->postsBeforeFinish, 1);
    EXPECT_TRUE(npc->listAtFinish);

    engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
    GetToolFrameworkClient()->Init();
    FactoryList_Keep(FactoryPair());
}

}  // namespace
