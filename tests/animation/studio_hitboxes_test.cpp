// Traces against hitboxes: the nearest box wins whatever the set's order, a
// start inside a box is start-solid, the contents mask picks the bones, and
// an animated entity's collision test dispatches on its solid flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "animation/studio_hitboxes.h"
#include "engine/enginetrace.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "tests/animation/studiotestenv.h"
#include "tests/host/studiobuilder.h"

namespace {

using namespace studiotest;

// These tests shoot rays at a two-bone model placed on an entity at x = 100 and check which hitbox
// is reported and with what data. Most go through the fixture's Trace, which selects a hitbox set,
// fetches the entity's bone matrices and calls Studio_TraceHitboxes directly. The last test calls
// the entity's TestCollision instead, where the solid flags decide whether hitboxes are consulted
// at all. The set must be selected before either call, because the entity's current set is what
// gets traced.
constexpr int32_t kHeadContents = 0x2;

// Opens two inputs of the entity to the tests: the hitbox set, and the solid flags through an
// overridden getter.
class TraceProbe : public C_BaseAnimating {
public:
    void SetHitboxSet(int32_t set) { m_nHitboxSet = set; }
    // Solid flags otherwise arrive only from the server.
    int32_t GetSolidBits() const override { return solidBits; }
    int32_t solidBits = 0;
};

// "root" at the entity's origin (contents 1) and "head" 10 units up
// (contents 2). Set 0: a small and a large box around the root, small
// first; set 1: the same two, large first; set 2: one box on the head.
StudioModelBuilder TraceModel() {
    StudioModelBuilder m("trace.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    BoneDesc head = MakeBone("head", 0, Vector(0, 0, 10));
    head.contents = kHeadContents;
    // An arbitrary value that the trace must copy into its result when the head is hit.
    head.physicsBone = 3;
    m.AddBone(head);
    AnimDesc anim;
    anim.name = "idle";
    anim.frames = 1;
    // Both bones get a record in the single frame.
    anim.boneData = RawBoneRecords({0, 1});
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);
    // The fields are bone, hit group, minimum and maximum corner. The groups 1 and 2 tell the two
    // boxes apart whatever their index in a set.
    const HitboxDesc small{0, 1, Vector(-1, -1, -1), Vector(1, 1, 1)};
    const HitboxDesc large{0, 2, Vector(-3, -3, -3), Vector(3, 3, 3)};
    HitboxSetDesc smallFirst;
    smallFirst.hitboxes = {small, large};
    m.AddHitboxSet(smallFirst);
    HitboxSetDesc largeFirst;
    largeFirst.name = "large first";
    largeFirst.hitboxes = {large, small};
    m.AddHitboxSet(largeFirst);
    HitboxSetDesc headSet;
    headSet.name = "head";
    headSet.hitboxes = {{1, 7, Vector(-1, -1, -1), Vector(1, 1, 1)}};
    m.AddHitboxSet(headSet);
    return m;
}

class HitboxTraceTest : public AnimatingStoreTest {
protected:
    void SetUp() override {
        // The base has to be set up first, since PutModel relies on it.
        AnimatingStoreTest::SetUp();
        entity = std::make_unique<TraceProbe>();
        // This puts the root at (100, 0, 0) and the head at (100, 0, 10) in the world.
        PutModel(entity.get(), "trace.mdl", TraceModel(), Vector(100, 0, 0));
    }
    void TearDown() override {
        // The entity goes before the base is torn down, so it never outlives what the base set up
        // for it.
        entity.reset();
        AnimatingStoreTest::TearDown();
    }

    // Traces set `set` of the entity's model directly.
    bool Trace(int32_t set, const Vector& from, const Vector& to, int32_t mask, TraceResult& tr) {
        entity->SetHitboxSet(set);
        // One matrix pointer per bone; the array must have room for both bones of the model.
        const uint8_t* bones[2] = {nullptr, nullptr};
        // An ASSERT would not compile here, as it returns without a value and this function
        // returns bool.
        EXPECT_TRUE(entity->GetHitboxBoneMatrices(bones));
        TraceRay ray;
        ray.Init(from, to);
        return Studio_TraceHitboxes(ray, entity->GetStudioHeader(), entity->HitboxSetInUse(), bones, mask,
                                    tr);
    }

    std::unique_ptr<TraceProbe> entity;
};

// The large box encloses the small one, so its face is met first. Running the same ray against
// both orders rules out a trace that keeps the first or the last box it hits.
TEST_F(HitboxTraceTest, NearestOfOverlappingBoxesWhateverTheOrder) {
    struct Case {
        int32_t set;
        int32_t hitbox;  // index of the large box in the set
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.set);
        TraceResult tr;
        ASSERT_TRUE(Trace(c.set, Vector(90, 0, 0), Vector(110, 0, 0), 0x1, tr));
        EXPECT_EQ(tr.hitbox, c.hitbox);
        EXPECT_EQ(tr.hitgroup, 2);
        // The large box starts at 100 - 3 = 97, and (97 - 90) / 20 = 0.35. The small one starts at
        // 99 and would give 0.45.
        EXPECT_NEAR(tr.fraction, 0.35f, 1e-4f);
        EXPECT_NEAR(tr.endpos.x, 97.0f, 1e-3f);
        EXPECT_NEAR(tr.planeNormal.x, -1.0f, 1e-4f);
        // The distance is the normal times the hit point: -1 × 97 = -97.
        EXPECT_NEAR(tr.planeDist, -97.0f, 1e-3f);
        EXPECT_EQ(tr.planeType, 3);
        // The root's own contents, 1, with one more bit set by the trace.
        EXPECT_EQ(tr.contents, 0x1 | 0x40000000);
        EXPECT_EQ(tr.startsolid, 0);
    }
}

TEST_F(HitboxTraceTest, LineStartingInsideIsStartSolid) {
    TraceResult tr;
    // The start is the centre of both boxes, so there is no entry face to report and the fraction
    // is 0.
    ASSERT_TRUE(Trace(0, Vector(100, 0, 0), Vector(110, 0, 0), 0x1, tr));
    EXPECT_EQ(tr.startsolid, 1);
    EXPECT_EQ(tr.fraction, 0.0f);
}

TEST_F(HitboxTraceTest, ContentsMaskPicksTheBones) {
    struct Case {
        const char* what;
        Vector from, to;
        int32_t mask;
        bool hit;
    };
    // The first two rays are identical and differ only in the mask, 1 against the head's contents
    // 2. The third passes y = 20 with every mask bit set, so only its path can make it miss.
    const Case cases[] = {
        {"head outside the mask", Vector(90, 0, 10), Vector(110, 0, 10), 0x1, false},
        {"head in the mask", Vector(90, 0, 10), Vector(110, 0, 10), kHeadContents, true},
        {"line missing every box", Vector(90, 20, 10), Vector(110, 20, 10), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceResult tr;
        EXPECT_EQ(Trace(2, c.from, c.to, c.mask, tr), c.hit);
        if (c.hit) {
            // The index counts within the set, and set 2 holds one box.
            EXPECT_EQ(tr.hitbox, 0);
            EXPECT_EQ(tr.hitgroup, 7);
            EXPECT_EQ(tr.physicsbone, 3);
            EXPECT_EQ(tr.contents, kHeadContents | 0x40000000);
        } else {
            // A miss leaves the whole line travelled.
            EXPECT_EQ(tr.fraction, 1.0f);
        }
    }
}

TEST_F(HitboxTraceTest, CollisionTestFollowsTheSolidFlags) {
    // "result" is what TestCollision returns and "hit" is what the trace holds. They part in the
    // last case.
    struct Case {
        const char* what;
        uint16_t solidFlags;
        bool box;
        Vector from, to;
        bool result;
        bool hit;
    };
    // Bit 0x1 turns on the hitbox test for rays and 0x2 the one for boxes. A ray that misses
    // returns false even with its bit set, while a box with its bit returns true without a hit.
    const Case cases[] = {
        {"ray without custom ray test", 0x0, false, Vector(90, 0, 0), Vector(110, 0, 0), false, false},
        {"ray hitting a hitbox", 0x1, false, Vector(90, 0, 0), Vector(110, 0, 0), true, true},
        {"ray missing every hitbox", 0x1, false, Vector(90, 30, 0), Vector(110, 30, 0), false, false},
        {"box without custom box test", 0x1, true, Vector(90, 30, 0), Vector(110, 30, 0), false, false},
        // A box sweep is handled even though the hitboxes never see it.
        {"box with custom box test", 0x2, true, Vector(90, 30, 0), Vector(110, 30, 0), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set directly, as this test bypasses the fixture's Trace.
        entity->SetHitboxSet(0);
        entity->solidBits = c.solidFlags;
        TraceRay ray;
        if (c.box)
            ray.InitBox(c.from, c.to, Vector(-1, -1, -1), Vector(1, 1, 1));
        else
            ray.Init(c.from, c.to);
        // Fresh for each case, so a hit from the previous one cannot carry over.
        TraceResult tr;
        EXPECT_EQ(entity->TestCollision(ray, 0x1, tr), c.result);
        EXPECT_EQ(tr.HitSomething(), c.hit);
        if (c.hit) {
            // The surface fields are checked only on a hit, when the entity's test has filled them
            // in.
            EXPECT_STREQ(tr.surfaceName, "**studio**");
            EXPECT_EQ(tr.surfaceFlags, 0x8000);
        }
    }
}

}  // namespace
