// Bone merging: the name match between a follower's model and the followed
// model, the bone mask the followed entity must build, the performance
// warning, rebuilding on change, the copy of merged matrices, and the local
// transform of a bone at an animation's first frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/bonemerge.h"
#include "tests/animation/studioposeenv.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studiotest;

// Checks bone merging on small models built in memory. Helpers assemble a followed body and its
// followers, MergeWorld registers them with a fake engine and hands back bound headers, and the
// tests pass those headers to CFollowBoneMap::MatchModels before they read pairs, copy matrices or
// ask for a placement. The headers belong to the MergeWorld, so it has to outlive the map's use of
// them. The last test needs no map and calls Studio_BoneLocalAtFirstFrame directly on a model with
// two sequences.
constexpr int32_t kMerge = studio::bone::kUsedByBoneMerge;
constexpr int32_t kLod0 = studio::bone::kUsedByVertexLod0;

// The flags replace whatever MakeBone set, so a bone carries exactly the bits its test names.
BoneDesc Bone(const char* name, int32_t parent, int32_t flags, const Vector& pos = Vector(0, 0, 0)) {
    BoneDesc b = MakeBone(name, parent, pos);
    b.flags = flags;
    return b;
}

// The model checks want at least one animation and one sequence.
void AddIdle(StudioModelBuilder& m) {
    AnimDesc idle;
    idle.name = "idle";
    m.AddAnimation(idle);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);
}

// The followed model: "spine" lacks the bone-merge flag, "hand" has it.
StudioModelBuilder BodyModel() {
    StudioModelBuilder m("body.mdl");
    // The order of these calls fixes the indexes the tests expect as followedBone: root 0, spine
    // 1, hand 2.
    m.AddBone(Bone("root", -1, kLod0 | kMerge));
    m.AddBone(Bone("spine", 0, kLod0));
    m.AddBone(Bone("hand", 1, kLod0 | kMerge));
    AddIdle(m);
    return m;
}

StudioModelBuilder FollowerModel(const char* name, std::vector<const char*> bones) {
    StudioModelBuilder m(name);
    int32_t parent = -1;
    // The post-increment chains the bones: the first gets parent -1, the second parent 0, the
    // third parent 1. Each one sits 10 units above its parent and has the merge flag, so a warning
    // can only stem from a flag missing on the followed side.
    for (const char* b : bones) m.AddBone(Bone(b, parent++, kLod0 | kMerge, Vector(0, 0, 10)));
    AddIdle(m);
    return m;
}

// Binds several models at once (each test model gets its own wrapper).
class MergeWorld {
public:
    // The global points into this object, and the destructor clears it, so two worlds must not be
    // alive at once: the later one would take the global over, and the first to go would null it
    // for both.
    MergeWorld() { g_pModelInfo = &engine.modelInfo; }
    ~MergeWorld() {
        g_pModelInfo = nullptr;
        Studio_ForgetModelChecks();
    }
    // Registering a model outdates every bound header, so all are bound
    // again; each keeps its address.
    CStudioHeader* Bind(const StudioModelBuilder& model, const char* name) {
        const BuiltModel built = model.Build();
        m_indexes.push_back(engine.modelInfo.Studio().Register(name, built.bytes, built.blocks));
        // The vector holds pointers, so when it grows the headers themselves stay where they are
        // and pointers returned by earlier calls remain usable.
        m_headers.push_back(std::make_unique<CStudioHeader>(&engine.modelCache));
        for (size_t i = 0; i < m_headers.size(); ++i)
            m_headers[i]->Bind(engine.modelInfo.GetStudioModel(engine.modelInfo.GetModel(m_indexes[i])));
        // One header that failed to bind makes the whole call return null, even if the newly added
        // model is fine.
        for (const auto& hdr : m_headers)
            if (!hdr->IsValid()) return nullptr;
        return m_headers.back().get();
    }

    // Declared before the headers, which were given a pointer to its modelCache. Members are
    // destroyed in reverse order, so the headers go while the cache still exists.
    host::FakeEngine engine;

private:
    std::vector<int32_t> m_indexes;
    std::vector<std::unique_ptr<CStudioHeader>> m_headers;
};

// Only its address is used: the map never calls into the entities here.
C_BaseAnimating* FakeFollowed() {
    // Being static, the tag gives the same address on every call, so repeated MatchModels calls
    // see one unchanged followed entity.
    static int s_tag;
    return reinterpret_cast<C_BaseAnimating*>(&s_tag);
}

TEST(FollowBoneMap, MatchGivesPairsBitsMaskAndWarnsPerUnflaggedFollowedBone) {
    struct Case {
        const char* model;
        std::vector<const char*> bones;
        std::vector<std::pair<int16_t, int16_t>> pairs;
        int32_t mask;
        std::vector<std::string> warnedBones;
    };
    // Pairs are {owner bone, followed bone}. In gun.mdl, "hand" is the follower's bone 1 and the
    // body's bone 2, hence {1, 2}. All its matches are flagged, so the mask stays kMerge; a single
    // unflagged match, as in vest.mdl, widens it to kUsedByAnything.
    const Case cases[] = {
        {"nothing.mdl", {"cap", "brim"}, {}, 0, {}},
        {"gun.mdl", {"grip", "hand", "barrel"}, {{1, 2}}, kMerge, {}},
        // Case-insensitive names; "spine" lacks the flag on the followed side.
        {"vest.mdl",
         {"ROOT", "strap", "Spine", "hand"},
         {{0, 0}, {2, 1}, {3, 2}},
         studio::bone::kUsedByAnything,
         {"spine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        MergeWorld world;
        CStudioHeader* body = world.Bind(BodyModel(), "body.mdl");
        CStudioHeader* owner = world.Bind(FollowerModel(c.model, c.bones), c.model);
        ASSERT_NE(body, nullptr);
        ASSERT_NE(owner, nullptr);

        CFollowBoneMap map;
        map.Attach(nullptr);
        // Capturing starts after both models are bound, so the text compared below holds only what
        // is printed from MatchModels on.
        qmtest::SpewCapture spew;
        map.MatchModels(FakeFollowed(), body, owner);

        EXPECT_EQ(map.FollowedBoneMask(), c.mask);
        ASSERT_EQ(map.MergedBones().Count(), static_cast<int32_t>(c.pairs.size()));
        for (size_t k = 0; k < c.pairs.size(); ++k) {
            EXPECT_EQ(map.MergedBones()[static_cast<int32_t>(k)].ownerBone, c.pairs[k].first);
            EXPECT_EQ(map.MergedBones()[static_cast<int32_t>(k)].followedBone, c.pairs[k].second);
        }
        // One byte per eight bones plus one: 4 bones give 4 / 8 + 1 = 1 byte, and 8 bones would
        // give 2.
        ASSERT_EQ(map.MergedBits().Count(), static_cast<int32_t>(c.bones.size()) / 8 + 1);
        for (int32_t i = 0; i < static_cast<int32_t>(c.bones.size()); ++i) {
            bool merged = false;
            for (const auto& p : c.pairs) merged = merged || p.first == i;
            EXPECT_EQ(map.IsBoneMerged(i), merged) << "bone " << i;
        }
        EXPECT_EQ(map.HasMergedBones(), !c.pairs.empty());

        std::string expected;
        // The warning uses the followed model's spelling, "spine", although the follower calls its
        // bone "Spine". The full text is compared, so a missing, extra or reordered warning fails,
        // and a case without warned bones demands silence.
        for (const std::string& bone : c.warnedBones)
            expected += "Performance warning: Mark bone '" + bone +
                        "' in model 'body.mdl' as being used by bone merge in the .qc!\n";
        EXPECT_EQ(spew.Text(SpewType::Warning), expected);
    }
}

TEST(FollowBoneMap, RebuildsOnlyWhenTheFollowedEntityOrAHeaderChanges) {
    MergeWorld world;
    CStudioHeader* body = world.Bind(BodyModel(), "body.mdl");
    CStudioHeader* vest = world.Bind(FollowerModel("vest.mdl", {"spine"}), "vest.mdl");
    CStudioHeader* gun = world.Bind(FollowerModel("gun.mdl", {"grip", "hand"}), "gun.mdl");
    ASSERT_TRUE(body && vest && gun);

    CFollowBoneMap map;
    qmtest::SpewCapture spew;
    // The body's "spine" is unflagged, so each real rebuild of this pair would warn again. That
    // makes the warning count a counter of rebuilds.
    map.MatchModels(FakeFollowed(), body, vest);
    map.MatchModels(FakeFollowed(), body, vest);
    // The unchanged match is kept: one warning, not two.
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_TRUE(map.IsBoneMerged(0));

    // The owner's model changed: the old match is gone, the new one built.
    map.MatchModels(FakeFollowed(), body, gun);
    EXPECT_EQ(map.OwnerHeader(), gun);
    EXPECT_FALSE(map.IsBoneMerged(0));
    EXPECT_TRUE(map.IsBoneMerged(1));
    EXPECT_EQ(map.FollowedBoneMask(), kMerge);
    // The body's "hand" is flagged, so the rebuild for the gun adds no warning and the running
    // total stays at one.
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);

    // Losing the followed entity empties the map and forgets both headers.
    map.MatchModels(nullptr, body, gun);
    EXPECT_EQ(map.Followed(), nullptr);
    EXPECT_EQ(map.FollowedHeader(), nullptr);
    EXPECT_EQ(map.OwnerHeader(), nullptr);
    EXPECT_EQ(map.FollowedBoneMask(), 0);
    EXPECT_FALSE(map.HasMergedBones());
    EXPECT_FALSE(map.IsBoneMerged(1));
}

// No rotation, with the offset in the fourth column, so one x value is enough to tell which matrix
// was copied.
Matrix3x4 Translation(float x, float y, float z) {
    Matrix3x4 m = IdentityMatrix();
    m[0][3] = x, m[1][3] = y, m[2][3] = z;
    return m;
}

TEST(FollowBoneMap, CopiesOnlyMergedBonesInTheMaskAndNothingWithoutAMatch) {
    MergeWorld world;
    CStudioHeader* body = world.Bind(BodyModel(), "body.mdl");
    StudioModelBuilder vestModel("vest.mdl");
    vestModel.AddBone(Bone("root", -1, kLod0 | kMerge));
    vestModel.AddBone(Bone("strap", 0, kLod0 | kMerge));
    // This bone lacks kLod0 while the body's "hand" has it. The first run below expects no copy,
    // which shows that the owner's flags, not the followed bone's, are tested against the mask.
    vestModel.AddBone(Bone("hand", 1, studio::bone::kUsedByAttachment | kMerge));
    AddIdle(vestModel);
    CStudioHeader* vest = world.Bind(vestModel, "vest.mdl");
    CStudioHeader* hat = world.Bind(FollowerModel("hat.mdl", {"cap"}), "hat.mdl");
    ASSERT_TRUE(body && vest && hat);

    // The x offset identifies the source: 1 is root, 2 is spine, 3 is hand. A -9 left in the
    // result means the slot was never written.
    const Matrix3x4 followed[3] = {Translation(1, 0, 0), Translation(2, 0, 0), Translation(3, 0, 0)};
    const Matrix3x4 untouched = Translation(-9, -9, -9);
    // Each run matches with a fresh map. The length of expectedX also sizes the owner's matrix
    // array, so it must equal the owner's bone count: 3 for the vest, 1 for the hat.
    auto run = [&](CStudioHeader* owner, int32_t mask, std::vector<float> expectedX) {
        CFollowBoneMap map;
        map.MatchModels(FakeFollowed(), body, owner);
        std::vector<Matrix3x4> own(expectedX.size(), untouched);
        map.CopyMatchedBonesFrom(followed, 3, own.data(), static_cast<int32_t>(own.size()), mask);
        for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(own[i][0][3], expectedX[i]) << "bone " << i;
    };
    run(vest, kLod0, {1, -9, -9});                                   // hand's flags miss the mask
    run(vest, kLod0 | studio::bone::kUsedByAttachment, {1, -9, 3});  // strap has no match
    run(hat, studio::bone::kUsedByAnything, {-9});                   // no common name: mask 0, no copy
}

TEST(FollowBoneMap, PlacementUndoesTheFirstMergedBonesLocalTransform) {
    MergeWorld world;
    CStudioHeader* body = world.Bind(BodyModel(), "body.mdl");
    // The follower's "hand" sits 10 units up from its own origin at rest.
    StudioModelBuilder gunModel = FollowerModel("gun.mdl", {"hand"});
    CStudioHeader* gun = world.Bind(gunModel, "gun.mdl");
    ASSERT_TRUE(body && gun);

    CFollowBoneMap map;
    Vector origin;
    QAngle angles;
    // Before any match there is no merged bone to place by, so the call must report failure.
    EXPECT_FALSE(map.PlacementFrom(Translation(0, 0, 0), 0, origin, angles));
    map.MatchModels(FakeFollowed(), body, gun);

    // The followed hand: yawed 90 degrees, at (100, 0, 0).
    Matrix3x4 hand;
    QAngle_ToMatrix3x4WithOrigin(QAngle(0, 90, 0), Vector(100, 0, 0), hand);
    ASSERT_TRUE(map.PlacementFrom(hand, 0, origin, angles));
    // The placement is the hand's matrix times the inverse of the local one. The inverse moves by
    // (0, 0, -10), and a yaw leaves z alone, so (100, 0, 0) becomes (100, 0, -10) with the 90
    // degree yaw kept.
    EXPECT_NEAR(origin.x, 100.0f, 1e-4f);
    EXPECT_NEAR(origin.y, 0.0f, 1e-4f);
    EXPECT_NEAR(origin.z, -10.0f, 1e-4f);
    EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
    EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
}

// ---- Studio_BoneLocalAtFirstFrame -------------------------------------------

void ExpectMatrixNear(const Matrix3x4& got, const Quaternion& q, const Vector& pos, const char* what) {
    Matrix3x4 want;
    Quaternion_ToMatrix3x4WithOrigin(q, pos, want);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[r][c], want[r][c], 2e-3f) << what << " [" << r << "][" << c << "]";
}

TEST(StudioBoneLocalAtFirstFrame, RecordsOfWeightedBonesElseDefaultsOrIdentityForDeltas) {
    MergeWorld world;
    StudioModelBuilder m("arm.mdl");
    m.AddBone(MakeBone("root", -1, Vector(1, 2, 3)));
    // Elbow and wrist have rest rotations that differ from each other and from identity, so a
    // default can't be mistaken for the delta result.
    m.AddBone(MakeBone("elbow", 0, Vector(0, 0, 10), EulerRadians(0, 0, 0.25f)));
    m.AddBone(MakeBone("wrist", 1, Vector(0, 0, 8), EulerRadians(0, 0, 0.5f)));

    const Quaternion bent = AboutZ(30.0f);
    BoneTrack rootTrack;
    rootTrack.bone = 0;
    rootTrack.rawRotation = true;
    rootTrack.rotation = bent;
    rootTrack.rawPosition = true;
    rootTrack.position = Vector(4, 8, 2);
    // The elbow gets the root's values, which differ from its rest position (0, 0, 10). If its
    // zero weight were overlooked, the result would be (4, 8, 2) and the case would fail.
    BoneTrack elbowTrack = rootTrack;
    elbowTrack.bone = 1;

    AnimDesc pose;
    pose.name = "pose";
    pose.boneData = EncodeBoneAnims(m, {rootTrack, elbowTrack});
    m.AddAnimation(pose);
    // Copied from the pose, then given its own flags and a record for the root only, which leaves
    // the wrist without one.
    AnimDesc delta = pose;
    delta.name = "delta";
    delta.flags = studio::anim::kDelta;
    delta.boneData = EncodeBoneAnims(m, {rootTrack});
    m.AddAnimation(delta);

    SequenceDesc s0;
    s0.label = "pose";
    s0.grid = {0};
    // Weights go by bone: root 1, elbow 0, wrist 1. The wrist is weighted but has no record, so it
    // reaches the default by another route than the elbow.
    s0.weights = {1.0f, 0.0f, 1.0f};  // the elbow's record is ignored
    m.AddSequence(s0);
    SequenceDesc s1;
    s1.label = "delta";
    s1.grid = {1};
    s1.flags = studio::seq::kDelta;
    m.AddSequence(s1);

    CStudioHeader* hdr = world.Bind(m, "arm.mdl");
    ASSERT_NE(hdr, nullptr);
    const StudioBone elbow = hdr->Bone(1);
    const StudioBone wrist = hdr->Bone(2);

    struct Case {
        int32_t sequence, bone;
        Quaternion q;
        Vector pos;
        const char* what;
    };
    const Quaternion identity(0, 0, 0, 1);
    // The model has sequences 0 and 1 and bones 0 to 2, so bone 3 is the first index past the end.
    const Case cases[] = {
        {0, 0, bent, Vector(4, 8, 2), "record of a weighted bone"},
        {0, 1, elbow.Quat(), elbow.Pos(), "weight 0: the default"},
        {0, 2, wrist.Quat(), wrist.Pos(), "no record: the default"},
        {1, 0, bent, Vector(4, 8, 2), "delta record"},
        {1, 2, identity, Vector(0, 0, 0), "delta without a record: identity"},
        // Out of range inputs read nothing past the model.
        {7, 0, identity, Vector(0, 0, 0), "sequence past the model"},
        {-1, 0, identity, Vector(0, 0, 0), "negative sequence"},
        {0, 3, identity, Vector(0, 0, 0), "bone past the model"},
    };
    for (const Case& c : cases) {
        // Prefilled with an offset no case expects, so a call that returns without writing fails,
        // also for the out-of-range inputs, which must yield identity.
        Matrix3x4 out = Translation(99, 99, 99);
        Studio_BoneLocalAtFirstFrame(hdr, c.sequence, 0, c.bone, out);
        ExpectMatrixNear(out, c.q, c.pos, c.what);
    }
}

}  // namespace
