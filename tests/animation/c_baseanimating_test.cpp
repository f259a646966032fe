// The animated entity through the host: created by its class record from a
// model in the host's store, updated by the network layer; its model
// binding, sequences, poses, ropes and the handling of hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "effects/c_ropekeyframe.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"
#include "tests/support/testsupport.h"

namespace {

using host::ServerProp;
using host::ServerPropList;
using namespace studiotest;

// NaN compares false with everything, so a plain range clamp can let it through. It and the
// infinities are sent as received values in the last test of the file.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The tolerance is absolute and applies to each axis by itself. At coordinates near 118
// neighbouring floats lie about 8e-6 apart, so 1e-4 leaves room for a few rounding steps in the
// bone chain.
void ExpectNear(const Vector& a, const Vector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Gives each test a bound engine with fixed clocks and a network layer over the entity list. That
// list, the data-changed queue and the bone setup settings outlive the fixture object, so TearDown
// has to put them back. A test registers a model, creates an entity from it with Create and then
// changes it with Update.
class AnimatingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Done at both ends of a test, because several tests register a model under the same name,
        // "bones10.mdl", each in its own store.
        Studio_ForgetModelChecks();
        // The interfaces are bound before any entity exists and unbound only after TearDown has
        // released the entities, since creating and releasing them runs entity code.
        qmtest::BindEngineInterfaces(engine);
        engine.globals.curtime = 5.0f;
        engine.globals.realtime = 10.0f;
        engine.globals.frametime = 0.015f;
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
    }
    void TearDown() override {
        // Covers indices 1 to 7 whether or not the test created or already released them, and
        // ignores the results. A test that used index 8 or above would leave its entity in the
        // shared list for the next test.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        // Empties the queue after the releases and while the engine is still bound, so that no
        // pending notification reaches the next test.
        DataChangedQueue_Deliver();
        C_BaseAnimating::SetBoneAccess(false, false);
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
    }

    // Builds a fresh copy of the model's bytes and hands their ownership to the host's store. The
    // returned index belongs to this fixture's engine and is the value to send as m_nModelIndex.
    int32_t Register(const StudioModelBuilder& model, const char* name) {
        BuiltModel built = model.Build();
        return engine.modelInfo.Studio().Register(name, std::move(built.bytes), std::move(built.blocks));
    }

    // A networked entity of the model, created and its update delivered.
    C_BaseAnimating* Create(int32_t index, int32_t modelIndex, ServerPropList props = {}) {
        // The model index and origin belong to the base class's table, so they are nested under
        // "baseclass" and come after the caller's own properties. The list is taken by value, so
        // the caller's copy stays as it was. The origin at x = 100 is part of every bone position
        // expected later.
        props.push_back(ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", modelIndex),
                                                        ServerProp::Vec("m_vecOrigin", 100.0f, 0.0f, 0.0f)}));
        // The cast gives null when creation fails and also when the entity is of another class, so
        // callers check the pointer before using it.
        auto* e = dynamic_cast<C_BaseAnimating*>(net.CreateEntity("CBaseAnimating", index, 1, props));
        DataChangedQueue_Deliver();
        return e;
    }
    // Delivers the queue even when the update fails, and returns the network layer's own result,
    // so that a refused update shows up at the caller's ASSERT_TRUE.
    bool Update(int32_t index, const ServerPropList& props) {
        const bool ok = net.UpdateEntity(index, props);
        DataChangedQueue_Deliver();
        return ok;
    }

    // Declared before the network layer and therefore destroyed after it.
    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

// ---------------------------------------------------------------------------
// The class record and its tables

TEST(AnimatingTables, TheReceiveTableHas22PropertiesInOrder) {
    // This test runs without the fixture: it only looks up the class record, so no engine is bound
    // and no entity is networked.
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    NetClassEntry* entry = net.FindClass("CBaseAnimating");
    ASSERT_NE(entry, nullptr);
    const NetReceiveTable* table = entry->m_pRecvTable;
    std::vector<std::string> names;
    // A property marked as inside an array only describes the element type of the array property
    // that uses it. Leaving those out gives the 22 names, so m_nProps itself can be larger than
    // 22.
    for (int32_t i = 0; i < table->m_nProps; ++i)
        if (!table->m_pProps[i].m_bInsideArray) names.push_back(table->m_pProps[i].m_pVarName);
    const std::vector<std::string> expected = {"baseclass",
                                               "m_nSequence",
                                               "m_nForceBone",
                                               "m_vecForce",
                                               "m_nSkin",
                                               "m_nBody",
                                               "m_nHitboxSet",
                                               "m_flModelWidthScale",
                                               "m_flPoseParameter",
                                               "m_flPlaybackRate",
                                               "m_flEncodedController",
                                               "m_bClientSideAnimation",
                                               "m_bClientSideFrameReset",
                                               "m_nNewSequenceParity",
                                               "m_nResetEventsParity",
                                               "m_nMuzzleFlashParity",
                                               "m_hLightingOrigin",
                                               "m_hLightingOriginRelative",
                                               "serveranimdata",
                                               "m_fadeMinDist",
                                               "m_fadeMaxDist",
                                               "m_flFadeScale"};
    EXPECT_EQ(names, expected);
    EXPECT_STREQ(table->m_pNetTableName, "DT_BaseAnimating");

    // The entity is a temporary that is gone after this statement, so the checks below rely on the
    // field list belonging to the class and not to the object.
    datadesc_t* desc = C_BaseAnimating().GetPredictionFieldList();
    ASSERT_EQ(desc->m_nFields, 10);
    // The fields are picked by position, so adding or moving a field in the prediction list means
    // changing the indices here as well as the count of 10.
    EXPECT_STREQ(desc->m_pFields[5].m_pName, "m_flEncodedController");
    EXPECT_EQ(desc->m_pFields[5].m_nCount, 4);
    EXPECT_FLOAT_EQ(desc->m_pFields[5].m_flTolerance, 0.02f);
    EXPECT_EQ(desc->m_pFields[2].m_Flags, 0x0500);
    EXPECT_EQ(desc->m_pFields[6].m_Flags, 0x0002);
    EXPECT_EQ(desc->m_pFields[9].m_Type, FIELD_CHARACTER);
}

// ---------------------------------------------------------------------------
// Creation through the host

TEST_F(AnimatingTest, ACreatedEntityGetsItsHeaderBonesAttachmentsAndRopes) {
    const int32_t model = Register(BonesTenModel(), "bones10.mdl");
    // The key values must be in place before Create, because the ropes are made while the entity
    // takes its model.
    engine.modelInfo.Edit(model)->keyValueText = CablesKeyValues();
    // The count covers the ropes of the whole process, so the test compares against its value
    // beforehand and not against zero.
    const int32_t ropesBefore = C_RopeKeyframe::LiveCount();
    C_BaseAnimating* e = Create(1, model, {ServerProp::Int("m_nSequence", 1)});
    ASSERT_NE(e, nullptr);

    ASSERT_NE(e->GetStudioHeader(), nullptr);
    EXPECT_EQ(e->m_CachedBoneData.Count(), 10);
    EXPECT_EQ(e->m_Attachments.Count(), 1);
    EXPECT_EQ(e->GetEyeAttachment(), 1);
    EXPECT_NE(e->m_iEFlags & 0x40000, 0);
    EXPECT_EQ(e->MouthRecord()->m_nFlags & 1, 1) << "the model has a \"mouth\" pose parameter";
    EXPECT_EQ(e->m_nPrevSequence, 1);

    Matrix3x4 bones[10];
    ASSERT_TRUE(e->SetupBones(bones, 10, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    // The entity stands at x = 100 and the last bone lies 18 units further along x, which gives
    // 118. The attachment checked below sits one unit above that bone.
    ExpectNear(Origin(bones[9]), Vector(118, 0, 0));
    Vector origin;
    QAngle angles;
    ASSERT_TRUE(e->GetAttachmentTransform(1, origin, angles));
    ExpectNear(origin, Vector(118, 0, 1));

    // Two ropes from "Cables": the first with its values, the second with
    // the defaults.
    ASSERT_EQ(e->RopeCount(), 2);
    EXPECT_EQ(C_RopeKeyframe::LiveCount(), ropesBefore + 2);
    // The rope list is walked by index from its head, and its order is that of the entries in the
    // key values. The casts hold because the entity puts its ropes there.
    auto* first = static_cast<C_RopeKeyframe*>(e->m_Ropes[e->m_Ropes.Head()]);
    auto* second = static_cast<C_RopeKeyframe*>(e->m_Ropes[e->m_Ropes.Next(e->m_Ropes.Head())]);
    EXPECT_EQ(first->m_nSegments, 6);
    EXPECT_EQ(first->NodeCount(), 6);
    EXPECT_FLOAT_EQ(first->m_Width, 2.0f);
    // Attachment numbers start at 1, which leaves 0 free to mean that no attachment was found.
    EXPECT_EQ(first->m_iStartAttachment, 1) << "looked up by name";
    EXPECT_EQ(first->m_iEndAttachment, 0) << "a name the model lacks";
    EXPECT_EQ(first->m_RopeFlags, ROPE_NO_GRAVITY | ROPE_SIMULATE);
    EXPECT_EQ(first->m_RopeLength, 40);
    EXPECT_FLOAT_EQ(first->m_TextureScale, 3.0f);
    EXPECT_EQ(first->m_fLockedPoints, ROPE_LOCK_START_POINT | ROPE_LOCK_END_POINT);
    EXPECT_EQ(first->m_hStartPoint.Get(), static_cast<IHandleEntity*>(e));
    EXPECT_EQ(first->m_hEndPoint.Get(), static_cast<IHandleEntity*>(e));
    EXPECT_EQ(second->m_nSegments, 2) << "no segment count: the fewest nodes";
    EXPECT_FLOAT_EQ(second->m_Width, 0.5f);
    EXPECT_EQ(second->m_RopeFlags, ROPE_SIMULATE);
    EXPECT_FLOAT_EQ(second->m_TextureScale, 4.0f);

    // Released with the entity.
    ASSERT_TRUE(net.ReleaseEntity(1));
    // The ropes are gone as soon as ReleaseEntity returns, without a delivery of the data-changed
    // queue in between.
    EXPECT_EQ(C_RopeKeyframe::LiveCount(), ropesBefore);
}

// The parity changes when the server starts a sequence anew, which the sequence number alone can't
// show when the same one is replayed. The entity compares the received parity with the one it last
// took in, and restarts the cycle's history if they differ.
TEST_F(AnimatingTest, ANewSequenceParityRestartsTheCycleHistoryEvenWithTheSameSequence) {
    const int32_t model = Register(BonesTenModel(), "bones10.mdl");
    C_BaseAnimating* e = Create(1, model, {ServerProp::Int("m_nNewSequenceParity", 1)});
    ASSERT_NE(e, nullptr);
    // Bone setup takes the parity in.
    ASSERT_TRUE(e->SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    // Two different cycles in the history.
    e->m_flCycle = 0.2f;
    // RecordChange samples m_flCycle as it stands, so the value has to be set before each call.
    // With 0.2 and then 0.6 recorded, the previous sample is 0.2 until a restart overwrites it.
    e->m_iv_flCycle.RecordChange(1.0f);
    e->m_flCycle = 0.6f;
    e->m_iv_flCycle.RecordChange(2.0f);
    ASSERT_NE(e->m_iv_flCycle.GetPrev(), nullptr);
    ASSERT_FLOAT_EQ(e->m_iv_flCycle.GetPrev()[0], 0.2f);

    // Same sequence, same parity: the history stays.
    ASSERT_TRUE(Update(1, {ServerProp::Int("m_nNewSequenceParity", 1)}));
    EXPECT_FLOAT_EQ(e->m_iv_flCycle.GetPrev()[0], 0.2f);

    // The update carries neither a sequence nor a cycle, so the parity going from 1 to 2 is the
    // only possible trigger. The cycle is still 0.6, and the restart writes that into the older
    // sample too.
    ASSERT_TRUE(Update(1, {ServerProp::Int("m_nNewSequenceParity", 2)}));
    EXPECT_EQ(e->m_nSequence, 0);
    EXPECT_FLOAT_EQ(e->m_iv_flCycle.GetPrev()[0], 0.6f) << "the history restarted at the current cycle";
}

TEST_F(AnimatingTest, TheServersCycleIsDiscardedOnlyUnderClientSideAnimation) {
    const int32_t model = Register(BonesTenModel(), "bones10.mdl");
    struct Case {
        int32_t clientSide;
        float expected;
    };
    // Both cases use entity index 2, so each pass ends by releasing the entity and delivering the
    // queue before the index is taken again.
    for (const Case c : {Case{1, 0.3f}, Case{0, 0.9f}}) {
        C_BaseAnimating* e = Create(2, model, {ServerProp::Int("m_bClientSideAnimation", c.clientSide)});
        ASSERT_NE(e, nullptr);
        e->m_flCycle = 0.3f;  // where the client's own advance has it
        // The cycle travels in the nested "serveranimdata" table. With client-side animation on,
        // the received 0.9 is dropped and the local 0.3 stays; with it off, 0.9 is taken.
        ASSERT_TRUE(Update(2, {ServerProp::Table("serveranimdata", {ServerProp::Float("m_flCycle", 0.9f)})}));
        EXPECT_FLOAT_EQ(e->m_flCycle, c.expected) << c.clientSide;
        // A handle of -1 means that the entity is not in the list of client-side animated
        // entities, so membership has to follow the flag.
        EXPECT_EQ(e->m_ClientSideAnimationListHandle != -1, c.clientSide == 1);
        ASSERT_TRUE(net.ReleaseEntity(2));
        DataChangedQueue_Deliver();
    }
}

TEST_F(AnimatingTest, InterpolatorsFollowTheModelWithAtMostFourControllers) {
    StudioModelBuilder builder = BonesTenModel();
    for (int32_t i = 0; i < 6; ++i) {
        BoneControllerDesc c;
        c.bone = i;
        c.type = i == 1 ? 0x8 : 0x1;  // controller 1 rotates
        // A controller value is stored as a fraction of its range, so 0.0 in -10..10 becomes (0 +
        // 10) / 20 = 0.5, the value checked at the end.
        c.start = -10.0f;
        c.end = 10.0f;
        // The six controllers get slots 0, 1, 2, 3, 0, 1. Slot 1 is thus shared by the rotating
        // controller 1 and the non-rotating controller 5, and it is still expected to loop.
        c.inputField = i % 4;  // four input slots; the last two share theirs
        builder.AddBoneController(c);
    }
    const int32_t model = Register(builder, "controllers.mdl");
    C_BaseAnimating* e = Create(1, model);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_iv_flEncodedController.GetElementCount(), 4);
    EXPECT_FALSE(e->m_iv_flEncodedController.IsLooping(0));
    EXPECT_TRUE(e->m_iv_flEncodedController.IsLooping(1));
    EXPECT_EQ(e->m_iv_flPoseParameter.GetElementCount(), 2);
    EXPECT_EQ(e->m_iv_flCycle.GetElementCount(), 1);
    // Every controller was set to the encoding of 0.0 (mid-range).
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(e->m_flEncodedController[i], 0.5f) << i;
}

TEST_F(AnimatingTest, ClientOnlyEntitiesStartAtPoseZeroAndNetworkedOnesKeepTheServersPoses) {
    const int32_t model = Register(BonesTenModel(), "bones10.mdl");

    C_BaseAnimating local;
    // Both values start away from the expected ones, so the checks fail if taking the model leaves
    // the poses alone.
    local.m_flPoseParameter[0] = 0.9f;
    local.m_flPoseParameter[1] = 0.9f;
    local.SetModelObject(engine.modelInfo.GetModel(model));
    EXPECT_FLOAT_EQ(local.m_flPoseParameter[0], 0.5f) << "\"aim\" -45..45 encodes 0 at the middle";
    EXPECT_FLOAT_EQ(local.m_flPoseParameter[1], 0.0f) << "\"mouth\" 0..1 encodes 0 at the start";

    // Both array elements carry the name "m_flPoseParameter[0]"; their position in the list
    // decides the index they land in. The values 0.25 and 0.75 differ from the encodings of zero,
    // 0.5 and 0, so a reset on creation would show.
    C_BaseAnimating* networked =
        Create(1, model,
               {ServerProp::Array("m_flPoseParameter", {ServerProp::Float("m_flPoseParameter[0]", 0.25f),
                                                        ServerProp::Float("m_flPoseParameter[0]", 0.75f)})});
    ASSERT_NE(networked, nullptr);
    EXPECT_FLOAT_EQ(networked->m_flPoseParameter[0], 0.25f);
    EXPECT_FLOAT_EQ(networked->m_flPoseParameter[1], 0.75f);
}

// ---------------------------------------------------------------------------
// Sequences and poses from the model

TEST_F(AnimatingTest, SequenceTimingAndPoseQueriesReadTheModel) {
    const int32_t model = Register(BonesTenModel(), "bones10.mdl");
    C_BaseAnimating* e = Create(1, model);
    ASSERT_NE(e, nullptr);

    EXPECT_EQ(e->FindSequence("wave"), 1);
    // Failed lookups differ by kind: sequences and pose parameters give -1, while attachments give
    // 0 as long as the entity has a model.
    EXPECT_EQ(e->FindSequence("absent"), -1);
    EXPECT_TRUE(e->IsSequenceLooping(0));
    EXPECT_FALSE(e->IsSequenceLooping(1));
    EXPECT_FLOAT_EQ(e->SequenceDuration(0), 1.0f);  // 10 frame steps at 10 fps
    EXPECT_FLOAT_EQ(e->SequenceCycleRate(0), 1.0f);
    EXPECT_FLOAT_EQ(e->SequenceGroundSpeed(0), 0.0f);

    // The model spells the name "mouth", so this lookup shows that case is ignored.
    EXPECT_EQ(e->FindPoseParameter("MOUTH"), 1);
    EXPECT_EQ(e->FindPoseParameter("absent"), -1);
    // The call returns the value after clamping but stores its fraction of the range: 90 is held
    // at 45, and (45 + 45) / 90 = 1.0 goes into the array.
    EXPECT_FLOAT_EQ(e->SetPoseParameter("aim", 90.0f), 45.0f) << "held at the end of its range";
    EXPECT_FLOAT_EQ(e->m_flPoseParameter[0], 1.0f);
    // An index outside the array stores nothing and returns the value unclamped. The -1 of a
    // failed name lookup can therefore be passed straight on.
    EXPECT_FLOAT_EQ(e->SetPoseParameter(-1, 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(e->SetPoseParameter(C_BaseAnimating::kPoseParameters, 7.0f), 7.0f);
    float start = 0.0f, end = 0.0f;
    EXPECT_TRUE(e->PoseParameterLimits(0, start, end));
    EXPECT_FLOAT_EQ(start, -45.0f);
    EXPECT_FLOAT_EQ(end, 45.0f);
    // The model has two pose parameters, so index 2 is the first one past them. The limits are
    // still written, as 0 and 1, and a caller that ignores the result doesn't read stale values.
    EXPECT_FALSE(e->PoseParameterLimits(2, start, end));
    EXPECT_FLOAT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 1.0f);
    EXPECT_EQ(e->FindBone("bone7"), 7);
    EXPECT_EQ(e->FindAttachment("eyes"), 1);
    EXPECT_EQ(e->FindAttachment("absent"), 0);

    // ResetSequenceTiming bumps both 3-bit parities and restores the rate.
    e->m_nNewSequenceParity = 7;
    e->m_nResetEventsParity = 3;
    e->m_flPlaybackRate = 2.0f;
    // Three bits count from 0 to 7, so the parity at 7 wraps to 0 and the one at 3 becomes 4. Only
    // a difference matters to the reader, so the wrap does no harm.
    e->ResetSequenceTiming();
    EXPECT_EQ(e->m_nNewSequenceParity, 0);
    EXPECT_EQ(e->m_nResetEventsParity, 4);
    EXPECT_FLOAT_EQ(e->m_flPlaybackRate, 1.0f);

    // An entity without a model has its own fallback results, and two of them differ from a failed
    // lookup in a model: -1 for an attachment and 0 for a pose parameter.
    C_BaseAnimating bare;
    EXPECT_EQ(bare.FindAttachment("eyes"), -1);
    EXPECT_EQ(bare.FindPoseParameter("aim"), 0);
    EXPECT_FLOAT_EQ(bare.SequenceDuration(0), 0.1f);
    EXPECT_FALSE(bare.SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, 0.0f));
}

// ---------------------------------------------------------------------------
// Hostile values

TEST_F(AnimatingTest, ASequenceOutsideTheModelIsReportedAndResetByBoneSetup) {
    const int32_t model = Register(BonesTenModel(), "bones10.mdl");
    // The model's sequences are 0 and 1, so 2 is the first index past the end; the others are far
    // beyond it and below zero.
    for (int32_t sequence : {2, 1000000, -7}) {
        C_BaseAnimating* e = Create(1, model, {ServerProp::Int("m_nSequence", sequence)});
        ASSERT_NE(e, nullptr);
        {
            qmtest::SpewCapture spew;
            // Returns the same 0.1 seconds as an entity without a model, so the duration stays
            // above zero for code that divides by it. The capture covers just this call.
            EXPECT_FLOAT_EQ(e->SequenceDuration(sequence), 0.1f);
            EXPECT_NE(spew.AllText().find("C_BaseAnimating::SequenceDuration( " + std::to_string(sequence) +
                                          " ) out of range\n"),
                      std::string::npos);
        }
        EXPECT_EQ(e->ActivityOfSequence(sequence), -1);
        EXPECT_FALSE(e->IsSequenceLooping(sequence));
        EXPECT_FLOAT_EQ(e->SequenceCycleRate(sequence), 0.0f);
        Matrix3x4 bones[10];
        // Bone setup doesn't fail on the bad sequence; it falls back to sequence 0 and writes that
        // into the entity.
        EXPECT_TRUE(e->SetupBones(bones, 10, BONE_USED_BY_ANYTHING, engine.globals.curtime)) << sequence;
        EXPECT_EQ(e->m_nSequence, 0) << sequence;
        ASSERT_TRUE(net.ReleaseEntity(1));
        DataChangedQueue_Deliver();
    }
}

TEST_F(AnimatingTest, AHitboxSetOutsideTheModelMeansNoHitboxes) {
    const int32_t model = Register(BonesTenModel(), "bones10.mdl");
    C_BaseAnimating* e = Create(1, model);
    ASSERT_NE(e, nullptr);
    for (int32_t set : {1, -1, 0x7fffffff}) {
        ASSERT_TRUE(Update(1, {ServerProp::Int("m_nHitboxSet", set)}));
        EXPECT_FALSE(e->HitboxSetInUse().IsValid()) << set;
    }
    // Going back to set 0 on the same entity shows that the bad indices left nothing behind: the
    // set is looked up from the current value.
    ASSERT_TRUE(Update(1, {ServerProp::Int("m_nHitboxSet", 0)}));
    ASSERT_TRUE(e->HitboxSetInUse().IsValid());
    EXPECT_EQ(e->HitboxSetInUse().NumHitboxes(), 2);
    EXPECT_EQ(e->HitboxSetInUse().Hitbox(1).Bone(), 7);
}

TEST_F(AnimatingTest, PoseParametersAndControllersThatAreNotNumbersReadZeroAndStayInRange) {
    StudioModelBuilder builder = BonesTenModel();
    BoneControllerDesc c;
    c.bone = 1;
    c.type = 0x1;
    c.start = -10.0f;
    c.end = 10.0f;
    builder.AddBoneController(c);
    const int32_t model = Register(builder, "hostile.mdl");
    C_BaseAnimating* e = Create(1, model);
    ASSERT_NE(e, nullptr);

    struct Case {
        float received;
        float read;
    };
    // Infinities read as 0 like NaN and are not clamped to an end of the range, whereas finite
    // values are: 7 becomes 1 and -3 becomes 0.
    const Case cases[] = {{kNaN, 0.0f}, {kInf, 0.0f},  {-kInf, 0.0f},
                          {7.0f, 1.0f}, {-3.0f, 0.0f}, {0.25f, 0.25f}};
    for (const Case& k : cases) {
        ASSERT_TRUE(Update(
            1,
            {ServerProp::Array("m_flPoseParameter", {ServerProp::Float("m_flPoseParameter[0]", k.received),
                                                     ServerProp::Float("m_flPoseParameter[0]", k.received)}),
             ServerProp::Array("m_flEncodedController",
                               {ServerProp::Float("m_flEncodedController[0]", k.received)})}));
        float poses[C_BaseAnimating::kPoseParameters];
        float controllers[C_BaseAnimating::kBoneControllers];
        e->CopyPoseParameters(poses);
        e->CopyBoneControllers(controllers);
        EXPECT_EQ(poses[0], k.read) << k.received;
        EXPECT_EQ(poses[1], k.read) << k.received;
        EXPECT_EQ(controllers[0], k.read) << k.received;

        // Each pass asks for the same time, so without the bump the bones of the pass before could
        // be reused and the new values would never reach the pose.
        C_BaseAnimating::BumpBoneSetupCounter();
        Matrix3x4 bones[10];
        ASSERT_TRUE(e->SetupBones(bones, 10, BONE_USED_BY_ANYTHING, engine.globals.curtime));
        for (const Matrix3x4& m : bones)
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 4; ++col) EXPECT_TRUE(std::isfinite(m[r][col])) << k.received;
    }
}

}  // namespace
