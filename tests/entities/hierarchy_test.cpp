// The move-parent hierarchy and transforms: the recompute switch and its
// stack, dirty marking only on change, parenting from the network, with the
// world pose kept and by attaching, refusal of cycles, release of a parent,
// attachments and their failure path, velocities through moving parents,
// the aim-entity passes and the small queries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/c_baseanimating.h"
#include "collisiontestenv.h"
#include "host/fakephysics.h"
#include "plinth/dbg.h"
#include "render/clientshadowmgr.h"
#include "support/testsupport.h"

using qmtest::CollisionEntity;
using qmtest::ExpectVector;

namespace {

// Slack for expected values that went through a rotation, since float sines and cosines leave a
// small error. Where a test asks for plain equality instead, the value should have been copied or
// set, not computed through a matrix.
constexpr float kTol = 1e-3f;
// The two flags that mean a cached world pose or world velocity may not be trusted. Checks mask
// with this so that other bits in m_iEFlags cannot disturb an equality comparison.
constexpr int32_t kStaleBits = EFL_DIRTY_ABSTRANSFORM | EFL_DIRTY_ABSVELOCITY;

// Compares component by component with no wrapping, so -180 and 180 count as 360 apart. Expected
// angles must therefore be written in the range the entity stores, such as 10 rather than 370. A
// tolerance of zero demands the same value.
void ExpectAngles(const QAngle& actual, const QAngle& expected, float tolerance = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A parent that answers for attachment 1 only, and counts the questions.
class AttachmentParent : public CollisionEntity {
public:
    // The count goes up before the refusal, so a question about an attachment this parent lacks is
    // counted too. On refusal both outputs are left as they were, which leaves the caller to find
    // its own pose.
    bool GetAttachmentPose(int32_t attachment, Vector& origin, QAngle& angles) override {
        ++queries;
        if (attachment != 1) return false;
        origin = attachmentOrigin;
        angles = attachmentAngles;
        return true;
    }
    int queries = 0;
    // Both values are in world space. With the parent at (10, 0, 0) and this at (10, 0, 50), a
    // child is expected around z 50 and x 10, so the parent's own position is not added again.
    Vector attachmentOrigin;
    QAngle attachmentAngles;
};

// A parent whose bone-merge answer differs from its own pose.
class MergeSource : public CollisionEntity {};
// The override sits on the child, which is the one asked for its merged pose, and it ignores the
// parent passed in. That gives a fixed answer without any skeleton.
class MergedChild : public CollisionEntity {
public:
    void GetAttachedOriginAndAngles(C_BaseEntity*, Vector& origin, QAngle& angles) override {
        ++merges;
        origin = mergeOrigin;
        angles = mergeAngles;
    }
    // Tells a real recompute from an answer out of the cached pose, as only the former calls the
    // override.
    int merges = 0;
    Vector mergeOrigin;
    QAngle mergeAngles;
};

class HierarchyTest : public qmtest::CollisionWorld {
protected:
    // The recompute switch is static and so shared by all tests in the process. Setting it here
    // keeps a test that ended with it off from freezing the poses of the next one.
    void SetUp() override {
        CollisionWorld::SetUp();
        C_BaseEntity::SetAbsRecomputeEnabled(true);
    }
    // The developer level is global as well. The cycle tests raise it to 1, and resetting it here
    // covers them even when an ASSERT leaves the test body early.
    void TearDown() override {
        Spew_SetDeveloperLevel(0);
        CollisionWorld::TearDown();
    }

    // Creates an entity, hands its ownership to m_entities and returns a reference that stays
    // valid until the fixture lets it go: later additions may move the owning pointers, but not
    // the objects. The index must be unused within the test. The pose is set before the entity has
    // a parent, so it is at first both the local and the world pose.
    template <class T>
    T& Add(int32_t index, const Vector& origin = Vector(), const QAngle& angles = QAngle()) {
        auto entity = std::make_unique<T>();
        // Taken before the move, because the unique_ptr is null afterwards.
        T& e = *entity;
        m_entities.push_back(std::move(entity));
        e.Enter(index);
        e.SetPose(origin, angles);
        return e;
    }

    // Recomputes everything so that later staleness shows up as bits.
    static void Settle(C_BaseEntity& e) { e.RefreshWorldState(); }
};

// ---------------------------------------------------------------------------
// Recompute switch

TEST_F(HierarchyTest, RecomputeStackHoldsEightSavedValuesAndIgnoresAnyMore) {
    C_BaseEntity::SetAbsRecomputeEnabled(true);
    // Pushes alternate so every saved value differs from the one above it.
    for (int32_t i = 0; i < 8; ++i) {
        // Each push saves the current value and then applies the new one. Even pushes set false
        // and odd ones true, so push 7, the last that fits, leaves the switch on.
        C_BaseEntity::PushAbsRecomputeEnabled(i % 2 == 0 ? false : true);
        EXPECT_EQ(C_BaseEntity::IsAbsRecomputeEnabled(), i % 2 != 0) << "push " << i;
    }
    // Ninth push: ignored, neither saved nor applied.
    C_BaseEntity::PushAbsRecomputeEnabled(false);
    // The ignored push asked for false while the switch was on, so applying it would show here.
    EXPECT_TRUE(C_BaseEntity::IsAbsRecomputeEnabled());
    // Unwinds from the top. The first pop must give false, the value push 6 had set. Had the ninth
    // push been saved, that pop would give true instead and every later one would be a step
    // behind.
    for (int32_t i = 7; i >= 0; --i) {
        C_BaseEntity::PopAbsRecomputeEnabled();
        // The value before push i.
        const bool expected = i == 0 ? true : (i - 1) % 2 != 0;
        EXPECT_EQ(C_BaseEntity::IsAbsRecomputeEnabled(), expected) << "pop back to before push " << i;
    }
    // Empty stack: a pop changes nothing.
    C_BaseEntity::SetAbsRecomputeEnabled(false);
    // Popping the empty stack is tried with the switch off and then on, because a pop that fell
    // back to a fixed value would pass one of the two by chance.
    C_BaseEntity::PopAbsRecomputeEnabled();
    EXPECT_FALSE(C_BaseEntity::IsAbsRecomputeEnabled());
    C_BaseEntity::SetAbsRecomputeEnabled(true);
    C_BaseEntity::PopAbsRecomputeEnabled();
    EXPECT_TRUE(C_BaseEntity::IsAbsRecomputeEnabled());
}

TEST_F(HierarchyTest, DisabledRecomputationAnswersTheLastComputedPose) {
    CollisionEntity& parent = Add<CollisionEntity>(1, Vector(10, 0, 0));
    CollisionEntity& child = Add<CollisionEntity>(2);
    child.SetParent(&parent);
    child.SetParentRelativePosition(Vector(1, 0, 0));
    // This query is needed before the switch goes off: it fills the cache with (11, 0, 0), the
    // answer expected while recomputation is disabled.
    ExpectVector(child.GetWorldPosition(), Vector(11, 0, 0));

    C_BaseEntity::PushAbsRecomputeEnabled(false);
    // The setters still store the local values and mark the poses stale while the switch is off.
    // Only the recompute inside the getters is held back.
    parent.SetParentRelativePosition(Vector(20, 0, 0));
    parent.SetParentRelativeRotation(QAngle(0, 45, 0));
    ExpectVector(parent.GetWorldPosition(), Vector(10, 0, 0));
    ExpectAngles(parent.GetWorldRotation(), QAngle());
    ExpectVector(child.GetWorldPosition(), Vector(11, 0, 0));
    EXPECT_TRUE(child.m_iEFlags & EFL_DIRTY_ABSTRANSFORM) << "still stale, for when it is allowed";
    C_BaseEntity::PopAbsRecomputeEnabled();

    // Sine and cosine of 45 degrees. The child's local (1, 0, 0) turns to (d, d, 0) and is added
    // to the parent's new origin (20, 0, 0).
    const float d = 0.70710678f;
    ExpectVector(child.GetWorldPosition(), Vector(20 + d, d, 0), kTol);
    ExpectAngles(child.GetWorldRotation(), QAngle(0, 45, 0));
}

// ---------------------------------------------------------------------------
// Setters mark only on change

TEST_F(HierarchyTest, LocalSettersMarkStaleOnlyWhenAValueChanges) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer. Each
        // one can be called twice with the same value.
        void (*set)(C_BaseEntity&);
        int32_t bits;       // what the first call marks on the entity
        int32_t childBits;  // and on its child
    };
    // Turning moves the children and changes their velocity, not the
    // entity's own.
    const Case cases[] = {
        {"origin", [](C_BaseEntity& e) { e.SetParentRelativePosition(Vector(1, 2, 3)); },
         EFL_DIRTY_ABSTRANSFORM, EFL_DIRTY_ABSTRANSFORM},
        {"origin axis", [](C_BaseEntity& e) { e.SetParentRelativePositionAxis(2, 5.0f); },
         EFL_DIRTY_ABSTRANSFORM, EFL_DIRTY_ABSTRANSFORM},
        {"angles", [](C_BaseEntity& e) { e.SetParentRelativeRotation(QAngle(0, 30, 0)); },
         EFL_DIRTY_ABSTRANSFORM, kStaleBits},
        // 370 degrees is stored as 10, so a second 370 is no change.
        {"angle axis", [](C_BaseEntity& e) { e.SetParentRelativeRotationAxis(1, 370.0f); },
         EFL_DIRTY_ABSTRANSFORM, kStaleBits},
        {"velocity", [](C_BaseEntity& e) { e.SetParentRelativeVelocity(Vector(0, 0, 9)); },
         EFL_DIRTY_ABSVELOCITY, EFL_DIRTY_ABSVELOCITY},
        {"angular velocity", [](C_BaseEntity& e) { e.SetAngularVelocity(Vector(0, 0, 90)); }, 0, 0},
    };
    // Runs on across the cases, because the entities of earlier cases stay in the world until
    // teardown and still hold their indices.
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionEntity& parent = Add<CollisionEntity>(index++);
        CollisionEntity& child = Add<CollisionEntity>(index++);
        child.SetParent(&parent);
        Settle(parent);
        Settle(child);
        // The check after the setter compares whole masks, so a bit left over from parenting would
        // be taken for one the setter marked.
        ASSERT_EQ(parent.m_iEFlags & kStaleBits, 0);
        ASSERT_EQ(child.m_iEFlags & kStaleBits, 0);

        c.set(parent);
        EXPECT_EQ(parent.m_iEFlags & kStaleBits, c.bits);
        EXPECT_EQ(child.m_iEFlags & kStaleBits, c.childBits);

        // Clears the bits of the first call. Otherwise the second call could not be seen to mark
        // nothing.
        Settle(parent);
        Settle(child);
        c.set(parent);
        EXPECT_EQ(parent.m_iEFlags & kStaleBits, 0) << "the same value again marks nothing";
        EXPECT_EQ(child.m_iEFlags & kStaleBits, 0);
    }
    // Each case adds a parent and then a child, so element 6 is the parent of the fourth case, the
    // one that set 370 on the yaw axis. It must hold exactly 370 - 360 = 10.
    EXPECT_EQ(static_cast<CollisionEntity&>(*m_entities[6]).GetParentRelativeRotation().y, 10.0f);
}

TEST_F(HierarchyTest, SameLocalOriginTwiceQueuesNoPartitionMove) {
    CollisionEntity& e = MakeSolid(1, Vector(0, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    e.SetParentRelativePosition(Vector(5, 0, 0));
    EXPECT_EQ(DirtyCount(), 1);
    // Empties the queue, so that the zero below speaks for the second, equal set alone and not for
    // the move still waiting from the first.
    Flush();
    ASSERT_EQ(DirtyCount(), 0);
    e.SetParentRelativePosition(Vector(5, 0, 0));
    EXPECT_EQ(DirtyCount(), 0);
}

// ---------------------------------------------------------------------------
// World poses through parents

TEST_F(HierarchyTest, ChildPoseFollowsTurnedParent) {
    // A yaw of 90 degrees turns the child's local x axis onto world y, so its local (1, 0, 0) ends
    // at (10, 0, 0) + (0, 1, 0) = (10, 1, 0).
    CollisionEntity& parent = Add<CollisionEntity>(1, Vector(10, 0, 0), QAngle(0, 90, 0));
    CollisionEntity& child = Add<CollisionEntity>(2);
    child.SetParent(&parent);
    child.SetParentRelativePosition(Vector(1, 0, 0));
    child.SetParentRelativeRotation(QAngle());
    ExpectVector(child.GetWorldPosition(), Vector(10, 1, 0), kTol);
    // Zero local angles without attachment: the parent's angles exactly.
    EXPECT_EQ(child.GetWorldRotation(), parent.GetWorldRotation());

    child.SetParentRelativeRotation(QAngle(0, 10, 0));
    ExpectAngles(child.GetWorldRotation(), QAngle(0, 100, 0));

    // World setters write the local values back through the parent.
    child.SetWorldPosition(Vector(10, 0, 5));
    // The offset from the parent is (0, 0, 5). It lies along the axis of the parent's yaw, so
    // turning it back leaves it alone.
    ExpectVector(child.GetParentRelativePosition(), Vector(0, 0, 5), kTol);
    child.SetWorldRotation(QAngle(0, 90, 0));
    // A world rotation equal to the parent's must give local angles of exactly zero, hence no
    // tolerance. Small leftovers from a matrix round trip would lose the exact match with the
    // parent's angles checked above.
    EXPECT_EQ(child.GetParentRelativeRotation(), QAngle());
    child.SetWorldRotation(QAngle(0, 120, 0));
    ExpectAngles(child.GetParentRelativeRotation(), QAngle(0, 30, 0));
    // The two rotation changes must not have moved the child, whose local origin is still (0, 0,
    // 5).
    ExpectVector(child.GetWorldPosition(), Vector(10, 0, 5), kTol);
}

TEST_F(HierarchyTest, UnparentedAnglesAreNormalisedOnce) {
    CollisionEntity& e = Add<CollisionEntity>(1);
    // Each component is brought back by one full turn: 190 - 360 = -170, -200 + 360 = 160 and 540
    // - 360 = 180. The last shows that a half turn stays +180 and does not flip to -180.
    e.SetParentRelativeRotation(QAngle(190, -200, 540));
    ExpectAngles(e.GetWorldRotation(), QAngle(-170, 160, 180));
}

TEST_F(HierarchyTest, KeepPoseReparentingRewritesOnlyTheLocalValues) {
    CollisionEntity& parent = Add<CollisionEntity>(1, Vector(100, 0, 0), QAngle(0, 90, 0));
    parent.SetWorldVelocity(Vector(5, 0, 0));
    CollisionEntity& child = Add<CollisionEntity>(2, Vector(1, 2, 3), QAngle(0, 30, 0));
    child.SetWorldVelocity(Vector(0, 7, 0));

    // Unlike SetParent, which leaves the local values alone and so may move the child in the
    // world, this call holds the world values and derives new local ones from them.
    child.SetMoveParentKeepPlace(&parent);
    EXPECT_EQ(child.GetHierarchyParent(), &parent);
    ExpectVector(child.GetWorldPosition(), Vector(1, 2, 3));
    ExpectAngles(child.GetWorldRotation(), QAngle(0, 30, 0), 0.0f);
    ExpectVector(child.GetWorldVelocity(), Vector(0, 7, 0));
    // The offset from the parent is (1, 2, 3) - (100, 0, 0) = (-99, 2, 3). Turning it back by 90
    // degrees maps (x, y) to (y, -x), which gives (2, 99, 3).
    ExpectVector(child.GetParentRelativePosition(), Vector(2, 99, 3), kTol);
    ExpectAngles(child.GetParentRelativeRotation(), QAngle(0, -60, 0));
    // Velocity is made relative the same way: (0, 7, 0) - (5, 0, 0) = (-5, 7, 0), turned back to
    // (7, 5, 0).
    ExpectVector(child.GetParentRelativeVelocity(), Vector(7, 5, 0), kTol);

    // A full recompute from the new local values lands on the same pose.
    child.m_iEFlags |= kStaleBits;
    // With the stale bits forced on, this can no longer be answered from the world values that
    // reparenting left in place. It now checks that the derived local values really lead back to
    // them, within rounding.
    ExpectVector(child.GetWorldPosition(), Vector(1, 2, 3), kTol);
    ExpectAngles(child.GetWorldRotation(), QAngle(0, 30, 0));
    ExpectVector(child.GetWorldVelocity(), Vector(0, 7, 0), kTol);

    // Leaving a parent by this call keeps the pose too: the local values take over the world
    // values. An aim index of -1 means the entity is no longer on the aim list, where parented
    // entities have an entry.
    child.SetMoveParentKeepPlace(nullptr);
    EXPECT_EQ(child.GetHierarchyParent(), nullptr);
    EXPECT_EQ(child.m_AimEntsIndex, -1);
    ExpectVector(child.GetParentRelativePosition(), child.GetWorldPosition());
    ExpectVector(child.GetParentRelativeVelocity(), child.GetWorldVelocity());
    ExpectVector(child.GetWorldPosition(), Vector(1, 2, 3), kTol);
}

TEST_F(HierarchyTest, ChildrenOfAReleasedParentTakeTheirLocalPoseAsWorldPose) {
    // Allocated bare and kept out of m_entities, because its release is the step under test. The
    // pointer is not used after NetworkRelease.
    auto* parent = new CollisionEntity;
    parent->Enter(1);
    parent->SetPose(Vector(10, 0, 0), QAngle(0, 90, 0));
    CollisionEntity& child = Add<CollisionEntity>(2);
    CollisionEntity& sibling = Add<CollisionEntity>(3);
    CollisionEntity& grandchild = Add<CollisionEntity>(4);
    child.SetParent(parent);
    sibling.SetParent(parent);
    grandchild.SetParent(&child);
    child.SetParentRelativePosition(Vector(1, 0, 0));
    child.SetParentRelativeVelocity(Vector(0, 3, 0));
    sibling.SetParentRelativeRotation(QAngle(0, 15, 0));
    grandchild.SetParentRelativePosition(Vector(0, 0, 2));
    // These queries fill the world poses, so the values checked after the release cannot simply be
    // left from before the first computation. The grandchild adds its local (0, 0, 2) to the
    // child's (10, 1, 0).
    ExpectVector(child.GetWorldPosition(), Vector(10, 1, 0), kTol);
    ExpectVector(grandchild.GetWorldPosition(), Vector(10, 1, 2), kTol);

    parent->NetworkRelease();

    // The grandchild is in this list although its own parent was not released: the whole subtree
    // comes apart, not just the direct children.
    for (CollisionEntity* e : {&child, &sibling, &grandchild}) {
        EXPECT_EQ(e->GetHierarchyParent(), nullptr);
        EXPECT_EQ(e->GetFirstHierarchyChild(), nullptr);
        EXPECT_EQ(e->m_AimEntsIndex, -1);
        // Compared exactly, as an entity without a parent has one pose and its world values must
        // equal the local ones bit for bit.
        EXPECT_EQ(e->GetWorldPosition(), e->GetParentRelativePosition());
        EXPECT_EQ(e->GetWorldRotation(), e->GetParentRelativeRotation());
        EXPECT_EQ(e->GetWorldVelocity(), e->GetParentRelativeVelocity());
    }
    // The entities jump, and that is the rule being held: the child goes from (10, 1, 0) to its
    // local (1, 0, 0), and the grandchild below from (10, 1, 2) to (0, 0, 2).
    ExpectVector(child.GetWorldPosition(), Vector(1, 0, 0));
    ExpectAngles(sibling.GetWorldRotation(), QAngle(0, 15, 0), 0.0f);
    ExpectVector(grandchild.GetWorldPosition(), Vector(0, 0, 2));
}

TEST_F(HierarchyTest, LinksKeepPeersAndTheAimListConsistent) {
    CollisionEntity& parent = Add<CollisionEntity>(1);
    CollisionEntity& a = Add<CollisionEntity>(2);
    CollisionEntity& b = Add<CollisionEntity>(3);
    CollisionEntity& c = Add<CollisionEntity>(4);
    a.SetParent(&parent);
    b.SetParent(&parent);
    c.SetParent(&parent);
    // Newest first.
    EXPECT_EQ(parent.GetFirstHierarchyChild(), &c);
    // The peers run c, b, a, while the aim list is in order of parenting: a at 0, b at 1, c at 2.
    // The two orders are independent, so the removal below has to mend both.
    EXPECT_EQ(c.GetNextHierarchyPeer(), &b);
    EXPECT_EQ(b.GetNextHierarchyPeer(), &a);
    EXPECT_EQ(a.GetNextHierarchyPeer(), nullptr);
    EXPECT_EQ(a.m_AimEntsIndex, 0);
    EXPECT_EQ(c.m_AimEntsIndex, 2);

    // Removal from the middle joins the peers; the last aim entry moves
    // into the freed place.
    a.SetParent(nullptr);
    EXPECT_EQ(parent.GetFirstHierarchyChild(), &c);
    EXPECT_EQ(c.GetNextHierarchyPeer(), &b);
    // a was the last peer, so b becomes the tail. Its link back to c is not affected.
    EXPECT_EQ(b.GetNextHierarchyPeer(), nullptr);
    EXPECT_EQ(b.m_HierarchyPrevPeer, c.GetOwnHandle());
    EXPECT_EQ(a.m_AimEntsIndex, -1);
    // c held the last aim entry, 2, and moves to place 0, which a left. Its stored index must
    // follow the move or a later removal would take out the wrong entry. b keeps 1.
    EXPECT_EQ(c.m_AimEntsIndex, 0);
    EXPECT_EQ(b.m_AimEntsIndex, 1);

    c.SetParent(nullptr);
    EXPECT_EQ(parent.GetFirstHierarchyChild(), &b);
    // c was the head of the peers. With it gone b is first, so the parent must point at b and b
    // must lose its handle to a previous peer.
    EXPECT_FALSE(b.m_HierarchyPrevPeer.IsValid());
    EXPECT_EQ(b.GetHierarchyRoot(), &parent);
    EXPECT_EQ(parent.GetHierarchyRoot(), &parent);
}

// ---------------------------------------------------------------------------
// Cycles

TEST_F(HierarchyTest, CyclicParentIsRefusedWithOneWarningAndNothingChanges) {
    // The three routes by which an entity can get a parent. Each changes different state around
    // the link, so each has to refuse a cycle before touching any of it.
    enum class Way { Network, KeepPlace, Attach };
    struct Case {
        const char* name;
        Way way;
        int target;  // 0 the entity itself, 1 its child, 2 its grandchild
    };
    const Case cases[] = {
        {"network, self", Way::Network, 0},
        {"network, child", Way::Network, 1},
        {"network, grandchild", Way::Network, 2},
        {"keep place, self", Way::KeepPlace, 0},
        {"keep place, grandchild", Way::KeepPlace, 2},
        {"attach, child", Way::Attach, 1},
    };
    // Developer warnings are counted below, so the developer level is raised for them. TearDown
    // sets it back.
    Spew_SetDeveloperLevel(1);
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionEntity& top = Add<CollisionEntity>(index++);
        CollisionEntity& a = Add<CollisionEntity>(index++, Vector(1, 2, 3));
        CollisionEntity& b = Add<CollisionEntity>(index++);
        CollisionEntity& cc = Add<CollisionEntity>(index++);
        // Builds the chain top, a, b, cc, and the refused call is then made on a. Since a already
        // has a valid parent, the test can tell keeping the old link from merely dropping the new
        // one.
        a.SetParent(&top);
        b.SetParent(&a);
        cc.SetParent(&b);
        // Clears the stale bits that parenting left on a, so that any found after the refused call
        // come from that call.
        Settle(a);
        const Vector localBefore = a.GetParentRelativePosition();
        const uint8_t moveTypeBefore = a.m_MoveType;
        CollisionEntity* target = c.target == 0 ? &a : c.target == 1 ? &b : &cc;

        // Created inside the loop and after the chain is linked, so that it counts the warnings of
        // this one attempt.
        qmtest::SpewCapture spew;
        switch (c.way) {
            case Way::Network:
                a.SetParent(target);
                break;
            case Way::KeepPlace:
                a.SetMoveParentKeepPlace(target);
                break;
            case Way::Attach:
                // A successful attach would set MOVETYPE_NONE. Starting from another value shows
                // that the refusal came before the move type was changed.
                a.m_MoveType = 3;
                a.AttachToEntity(target, true);
                break;
        }
        EXPECT_EQ(spew.Count(SpewType::DevWarning), 1);
        EXPECT_EQ(a.GetHierarchyParent(), &top);
        EXPECT_EQ(b.GetHierarchyParent(), &a);
        EXPECT_EQ(cc.GetHierarchyParent(), &b);
        EXPECT_EQ(top.GetFirstHierarchyChild(), &a);
        EXPECT_EQ(a.GetFirstHierarchyChild(), &b);
        EXPECT_EQ(cc.GetHierarchyRoot(), &top);
        EXPECT_EQ(a.GetParentRelativePosition(), localBefore);
        EXPECT_EQ(a.m_MoveType, c.way == Way::Attach ? 3 : moveTypeBefore);
        // The attach case asks for bone merge, so this bit would be set if the effects were
        // changed ahead of the cycle check.
        EXPECT_EQ(a.m_fEffects & EF_BONEMERGE, 0);
        EXPECT_EQ(a.m_iEFlags & kStaleBits, 0) << "a refused link marks nothing";
        // Walks over the tree still end.
        top.InvalidateTransformsRecursive(POSITION_CHANGED);
        // The query climbs from a through its parents, which with a loop in the links would not
        // end. top lies at the origin, so the expected world position equals the local one.
        ExpectVector(a.GetWorldPosition(), Vector(1, 2, 3));
    }
}

TEST_F(HierarchyTest, NetworkUpdateNamingADescendantKeepsTheOldParent) {
    CollisionEntity& top = Add<CollisionEntity>(1, Vector(100, 0, 0));
    CollisionEntity& e = Add<CollisionEntity>(2);
    CollisionEntity& child = Add<CollisionEntity>(3);
    CollisionEntity& other = Add<CollisionEntity>(4, Vector(0, 50, 0));
    e.SetParent(&top);
    child.SetParent(&e);

    Spew_SetDeveloperLevel(1);
    qmtest::SpewCapture spew;
    // The origin arrives in the same update as the bad parent and is still applied. The expected
    // child position (101, 0, 0) is top's 100 plus this 1, the child's own local origin being
    // zero.
    e.m_vecNetworkOrigin = Vector(1, 0, 0);
    e.m_hNetworkMoveParent = child.GetOwnHandle();
    e.PostDataUpdate(DATA_UPDATE_DATATABLE_CHANGED);
    EXPECT_EQ(spew.Count(SpewType::DevWarning), 1);
    EXPECT_EQ(e.GetHierarchyParent(), &top);
    EXPECT_EQ(child.GetHierarchyParent(), &e);
    ExpectVector(child.GetWorldPosition(), Vector(101, 0, 0));

    // The next update's valid parent is taken.
    e.m_hNetworkMoveParent = other.GetOwnHandle();
    e.PostDataUpdate(DATA_UPDATE_DATATABLE_CHANGED);
    // The capture has run since the first update, so a total still at 1 means that the valid
    // parent caused no further warning.
    EXPECT_EQ(spew.Count(SpewType::DevWarning), 1);
    EXPECT_EQ(e.GetHierarchyParent(), &other);
    EXPECT_EQ(top.GetFirstHierarchyChild(), nullptr);
    // The local origin (1, 0, 0) stays and is now added to the new parent's (0, 50, 0). The child
    // follows although nothing was set on it.
    ExpectVector(child.GetWorldPosition(), Vector(1, 50, 0));
}

// ---------------------------------------------------------------------------
// Attachments and bone merge

TEST_F(HierarchyTest, AttachmentPoseOrFallbackToTheParentTransform) {
    AttachmentParent& parent = Add<AttachmentParent>(1, Vector(10, 0, 0));
    parent.attachmentOrigin = Vector(10, 0, 50);
    parent.attachmentAngles = QAngle(0, 90, 0);
    CollisionEntity& child = Add<CollisionEntity>(2);
    child.SetParent(&parent);
    child.SetParentRelativePosition(Vector(1, 0, 0));

    struct Case {
        uint8_t attachment;
        Vector origin;
        QAngle angles;
    };
    // The local origin is (1, 0, 0) in all cases. The attachment at (10, 0, 50) with yaw 90 turns
    // it to (0, 1, 0), giving (10, 1, 50). The parent's own unturned transform gives (10, 0, 0) +
    // (1, 0, 0) = (11, 0, 0).
    const Case cases[] = {
        {1, Vector(10, 1, 50), QAngle(0, 90, 0)},  // the attachment's pose
        {2, Vector(11, 0, 0), QAngle()},           // the parent lacks it: its own transform
        {0, Vector(11, 0, 0), QAngle()},           // none asked: the parent is not queried
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attachment));
        parent.queries = 0;
        child.m_iParentAttachment = c.attachment;
        // The attachment index is written straight to the field, so the cached pose has to be
        // marked stale by hand or the query would repeat the previous case's answer.
        child.InvalidateTransformsRecursive(POSITION_CHANGED);
        ExpectVector(child.GetWorldPosition(), c.origin, kTol);
        ExpectAngles(child.GetWorldRotation(), c.angles);
        // Position and rotation are both read above, but one recompute fills both, so the parent
        // is asked once and not twice.
        EXPECT_EQ(parent.queries, c.attachment != 0 ? 1 : 0);
    }
}

TEST_F(HierarchyTest, ParentBuildingBonesLeavesAttachedChildStale) {
    AttachmentParent& parent = Add<AttachmentParent>(1);
    CollisionEntity& child = Add<CollisionEntity>(2);
    child.SetParent(&parent);
    // While this bit is set on the parent, a child on an attachment must not settle on a pose. It
    // stays stale so that a later query tries again.
    parent.AddFlagBits(0x8);

    child.m_iParentAttachment = 1;
    child.InvalidateTransformsRecursive(POSITION_CHANGED);
    // Called for its effect alone. The returned position is ignored and only the stale bit is
    // checked.
    child.GetWorldPosition();
    EXPECT_TRUE(child.m_iEFlags & EFL_DIRTY_ABSTRANSFORM);

    // Without an attachment the parent's plain transform is enough, so the same parent bit no
    // longer holds the child back. The child is still stale from the query above, which is why no
    // new invalidation is needed here.
    child.m_iParentAttachment = 0;
    child.GetWorldPosition();
    EXPECT_FALSE(child.m_iEFlags & EFL_DIRTY_ABSTRANSFORM);

    parent.RemoveFlagBits(0x8);
    child.m_iParentAttachment = 1;
    // The query without attachment cleared the stale bit, so it must be set again before the last
    // one can prove anything.
    child.InvalidateTransformsRecursive(POSITION_CHANGED);
    child.GetWorldPosition();
    EXPECT_FALSE(child.m_iEFlags & EFL_DIRTY_ABSTRANSFORM);
}

TEST_F(HierarchyTest, AttachingFollowsWithoutMovementOrSolidityAndDetachingUndoesIt) {
    CollisionEntity& parent = Add<CollisionEntity>(1, Vector(0, 0, 40), QAngle(0, 45, 0));
    CollisionEntity& e = Add<CollisionEntity>(2, Vector(5, 5, 5), QAngle(10, 0, 0));
    // Both start at values other than the ones expected later, so that the changes made by
    // attaching and detaching can be seen.
    e.m_MoveType = 3;
    e.m_MoveCollide = 2;

    e.AttachToEntity(&parent, true);
    EXPECT_TRUE(e.IsAttachedToEntity());
    EXPECT_EQ(e.GetAttachedToEntity(), &parent);
    EXPECT_EQ(e.m_MoveType, MOVETYPE_NONE);
    EXPECT_TRUE(e.Collision().GetSolidBits() & SOLIDBIT_NOT_SOLID);
    // Attaching zeroes the local pose, so the entity snaps onto the parent at (0, 0, 40) and does
    // not keep its former (5, 5, 5).
    EXPECT_EQ(e.GetParentRelativePosition(), Vector());
    EXPECT_EQ(e.GetParentRelativeRotation(), QAngle());
    ExpectVector(e.GetWorldPosition(), Vector(0, 0, 40));
    EXPECT_EQ(e.GetWorldRotation(), QAngle(0, 45, 0));

    e.AttachToEntity(nullptr, false);
    EXPECT_FALSE(e.IsAttachedToEntity());
    EXPECT_EQ(e.GetAttachedToEntity(), nullptr);
    EXPECT_EQ(e.GetHierarchyParent(), nullptr);
    EXPECT_EQ(e.m_fEffects & EF_BONEMERGE, 0);
    EXPECT_FALSE(e.Collision().GetSolidBits() & SOLIDBIT_NOT_SOLID);
    // Detaching does not bring back the earlier move type 3. Code that wants the entity to move
    // again has to set a type itself.
    EXPECT_EQ(e.m_MoveType, MOVETYPE_NONE);
    EXPECT_EQ(e.m_MoveCollide, 0);
    // Detaching keeps the place the entity was carried to, not the one it had before it was
    // attached.
    ExpectVector(e.GetWorldPosition(), Vector(0, 0, 40), kTol);

    // Without bone merge it follows but is not "attached".
    CollisionEntity& plain = Add<CollisionEntity>(3);
    plain.AttachToEntity(&parent, false);
    EXPECT_EQ(plain.GetHierarchyParent(), &parent);
    EXPECT_FALSE(plain.IsAttachedToEntity());
}

TEST_F(HierarchyTest, AimPassesMarkAndRecomputeOnlyTheFollowers) {
    MergeSource& parent = Add<MergeSource>(1, Vector(0, 0, 10));
    MergedChild& merged = Add<MergedChild>(2);
    MergedChild& animated = Add<MergedChild>(3);
    MergedChild& plain = Add<MergedChild>(4);
    // Parenting puts all three on the aim list. The passes then choose among them by effect bits,
    // which is why plain, with neither bit, must stay untouched.
    merged.SetParent(&parent);
    animated.SetParent(&parent);
    plain.SetParent(&parent);
    merged.AddEffectBits(EF_BONEMERGE);
    animated.AddEffectBits(EF_PARENT_ANIMATES);
    merged.mergeOrigin = Vector(3, 4, 5);
    merged.mergeAngles = QAngle(0, 0, 20);
    for (MergedChild* e : {&merged, &animated, &plain}) Settle(*e);
    // An ASSERT, because the count of 2 expected further down builds on exactly one merge so far.
    ASSERT_EQ(merged.merges, 1) << "bone merge takes the parent's answer";
    ExpectVector(merged.GetWorldPosition(), Vector(3, 4, 5));
    EXPECT_EQ(merged.GetWorldRotation(), QAngle(0, 0, 20));

    C_BaseEntity::MarkAimEntsDirty();
    EXPECT_TRUE(merged.m_iEFlags & EFL_DIRTY_ABSTRANSFORM);
    EXPECT_TRUE(animated.m_iEFlags & EFL_DIRTY_ABSTRANSFORM);
    EXPECT_FALSE(plain.m_iEFlags & EFL_DIRTY_ABSTRANSFORM);

    // Changed between the two passes so that a recomputed pose differs from the cached (3, 4, 5).
    merged.mergeOrigin = Vector(6, 6, 6);
    C_BaseEntity::CalcAimEntPositions();
    EXPECT_EQ(merged.merges, 2);
    EXPECT_FALSE(merged.m_iEFlags & EFL_DIRTY_ABSTRANSFORM);
    // Reads the field and not the getter, since a getter would recompute a stale pose itself and
    // hide a pass that did nothing.
    EXPECT_EQ(merged.m_vecAbsOrigin, Vector(6, 6, 6));
    EXPECT_TRUE(animated.m_iEFlags & EFL_DIRTY_ABSTRANSFORM) << "left for its next query";
}

// ---------------------------------------------------------------------------
// Staleness details

TEST_F(HierarchyTest, TurningRebuildsTheSurroundingBoxOnlyWhenRotationChangesIt) {
    struct Case {
        uint16_t solidBits;
        uint8_t surround;
        uint8_t solidKind;
        bool rebuilds;
    };
    // Rotation matters when the surrounding box is derived from something that turns. A turned box
    // under SURROUND_COLLISION_BOX rebuilds, but the same box with SOLIDBIT_WORLD_ALIGNED does
    // not, nor does it with a specified or rotation-expanded surround. A specified surround
    // rebuilds once SOLIDBIT_ROOT_PARENT_ALIGNED is set. Hitboxes and owner-supplied boxes rebuild
    // even with SOLID_KIND_NONE.
    const Case cases[] = {
        {SOLIDBIT_ROOT_PARENT_ALIGNED, SURROUND_SPECIFIED, SOLID_KIND_NONE, true},
        {0, SURROUND_COLLISION_BOX, SOLID_KIND_TURNED_BOX, true},
        {0, SURROUND_BEST_COLLISION_BOX, SOLID_KIND_PHYSICS, true},
        {0, SURROUND_COLLISION_BOX_ONLY, SOLID_KIND_AXIS_BOX, false},
        {0, SURROUND_COLLISION_BOX, SOLID_KIND_NONE, false},
        {SOLIDBIT_WORLD_ALIGNED, SURROUND_COLLISION_BOX, SOLID_KIND_TURNED_BOX, false},
        {0, SURROUND_SPECIFIED, SOLID_KIND_TURNED_BOX, false},
        {0, SURROUND_ROTATION_EXPANDED, SOLID_KIND_TURNED_BOX, false},
        {0, SURROUND_HITBOXES, SOLID_KIND_NONE, true},
        {0, SURROUND_BY_OWNER, SOLID_KIND_NONE, true},
    };
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.solidBits << " surround " << int(c.surround)
                                        << " kind " << int(c.solidKind));
        CollisionEntity& e = Add<CollisionEntity>(index++);
        e.Collision().SetSolidKind(c.solidKind);
        e.Collision().SetSolidBits(c.solidBits);
        e.Collision().SetSurroundingBoxKind(c.surround);
        // Cleared last, after the collision setters, so that a box bit those may have set is not
        // taken for an effect of the turn.
        e.m_iEFlags &= ~(EFL_DIRTY_SURROUNDING_BOX | EFL_DIRTY_SURROUNDING_BOX_CHANGE);
        ClientShadowMgr()->ClearRecordedCalls();

        e.InvalidateTransformsRecursive(ANGLES_CHANGED);
        EXPECT_EQ((e.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX) != 0, c.rebuilds);
        // Either way the shadow is queued once: with the partition move, or
        // on its own.
        EXPECT_EQ(ClientShadowMgr()->TotalCalls(CClientShadowMgr::Op::QueueRenderable), 1);
        // Turning leaves the entity's own velocity valid, so of the two stale bits only the
        // transform one is set.
        EXPECT_EQ(e.m_iEFlags & kStaleBits, EFL_DIRTY_ABSTRANSFORM);
    }
}

TEST_F(HierarchyTest, NewPoseAloneReachesOnlyChildrenOnBonesOrAttachments) {
    CollisionEntity& parent = Add<CollisionEntity>(1);
    CollisionEntity& plain = Add<CollisionEntity>(2);
    CollisionEntity& onAttachment = Add<CollisionEntity>(3);
    CollisionEntity& merged = Add<CollisionEntity>(4);
    for (CollisionEntity* e : {&plain, &onAttachment, &merged}) e->SetParent(&parent);
    onAttachment.m_iParentAttachment = 1;
    merged.AddEffectBits(EF_BONEMERGE);

    // A new animation pose concerns just the children placed by bones or attachments. Combined
    // with a velocity change it must reach every child, and plain then gets both stale bits as
    // well.
    for (int32_t flags : {ANIMATION_CHANGED, ANIMATION_CHANGED | VELOCITY_CHANGED}) {
        SCOPED_TRACE(flags);
        // Settled again each round, or the bits from the first round would satisfy the second.
        for (CollisionEntity* e : {&parent, &plain, &onAttachment, &merged}) Settle(*e);
        parent.InvalidateTransformsRecursive(flags);
        EXPECT_EQ(onAttachment.m_iEFlags & kStaleBits, kStaleBits);
        EXPECT_EQ(merged.m_iEFlags & kStaleBits, kStaleBits);
        EXPECT_EQ(plain.m_iEFlags & kStaleBits, flags == ANIMATION_CHANGED ? 0 : kStaleBits);
    }
}

// ---------------------------------------------------------------------------
// Velocities

TEST_F(HierarchyTest, VelocityThroughAMovingTurnedParent) {
    CollisionEntity& parent = Add<CollisionEntity>(1, Vector(), QAngle(0, 90, 0));
    parent.SetWorldVelocity(Vector(10, 0, 0));
    CollisionEntity& child = Add<CollisionEntity>(2);
    child.SetParent(&parent);
    child.SetParentRelativeVelocity(Vector(1, 0, 0));
    // The local velocity is turned by the parent's yaw of 90 degrees and added to the parent's
    // own: (10, 0, 0) + (0, 1, 0) = (10, 1, 0).
    ExpectVector(child.GetWorldVelocity(), Vector(10, 1, 0), kTol);

    // The parent speeding up reaches the child at its next query.
    parent.SetWorldVelocity(Vector(20, 0, 0));
    // The child is marked at once but computed only when asked, so its cached velocity must not be
    // read directly in between.
    EXPECT_TRUE(child.m_iEFlags & EFL_DIRTY_ABSVELOCITY);
    ExpectVector(child.GetWorldVelocity(), Vector(20, 1, 0), kTol);

    // And the parent turning.
    parent.SetParentRelativeRotation(QAngle(0, 180, 0));
    // At yaw 180 the local (1, 0, 0) points backwards: (20, 0, 0) + (-1, 0, 0) = (19, 0, 0).
    ExpectVector(child.GetWorldVelocity(), Vector(19, 0, 0), kTol);

    // A world velocity is taken back into the parent's frame.
    child.SetWorldVelocity(Vector(20, 0, 3));
    ExpectVector(child.GetParentRelativeVelocity(), Vector(0, 0, 3), kTol);
    // Forces a recompute from the local velocity, which proves that the value written back is
    // right and not just that the world value was stored.
    child.m_iEFlags |= EFL_DIRTY_ABSVELOCITY;
    ExpectVector(child.GetWorldVelocity(), Vector(20, 0, 3), kTol);
}

TEST_F(HierarchyTest, ImpulsesGoToTheWorldVelocityOrThePhysicsObject) {
    CollisionEntity& e = Add<CollisionEntity>(1);
    e.SetWorldVelocity(Vector(1, 0, 0));
    Settle(e);

    e.AddVelocityImpulse(Vector());
    EXPECT_EQ(e.m_iEFlags & kStaleBits, 0) << "zero impulse does nothing";
    e.AddVelocityImpulse(Vector(0, 2, 0));
    ExpectVector(e.GetWorldVelocity(), Vector(1, 2, 0));

    CPhysCollide box;
    box.maxs = Vector(1, 1, 1);
    // Declared after the box because it is given the box's address: locals are destroyed in
    // reverse order, so the box outlives the object.
    host::FakePhysicsObject object(&box, 0, Vector(), QAngle(), nullptr, false);
    e.m_MoveType = MOVETYPE_VPHYSICS;
    e.m_PhysicsBody = &object;
    e.AddVelocityImpulse(Vector(0, 0, 4));
    Vector objectVelocity;
    object.GetVelocity(&objectVelocity, nullptr);
    ExpectVector(objectVelocity, Vector(0, 0, 4));
    // For a physics mover the impulse goes to the object alone. The entity's own velocity is not
    // raised as well, which would count the impulse twice.
    ExpectVector(e.GetWorldVelocity(), Vector(1, 2, 0));
    // The object is a local of this test while the entity lives on until teardown, so the pointer
    // must be cleared before the test ends.
    e.m_PhysicsBody = nullptr;
    e.AddVelocityImpulse(Vector(0, 0, 4));  // a physics mover without object: nothing
    ExpectVector(e.GetWorldVelocity(), Vector(1, 2, 0));
}

TEST_F(HierarchyTest, VelocityProxySetsTheLocalVelocity) {
    CollisionEntity& e = Add<CollisionEntity>(1);
    Settle(e);
    NetReceiveProxyData data{};
    data.m_Value.m_Vector[0] = 1.5f;
    data.m_Value.m_Vector[1] = -2.0f;
    data.m_Value.m_Vector[2] = 300.0f;
    data.m_Value.m_Type = DPT_Vector;
    // The cast selects the C_BaseEntity part of the entity, which the language does not promise to
    // start at the same address as the CollisionEntity. The call goes through the proxy, not the
    // setter, to show that a received value marks the velocity stale too.
    C_BaseEntity::RecvProxy_LocalVelocity(&data, static_cast<C_BaseEntity*>(&e), &e.m_vecVelocity);
    EXPECT_EQ(e.GetParentRelativeVelocity(), Vector(1.5f, -2.0f, 300.0f));
    EXPECT_TRUE(e.m_iEFlags & EFL_DIRTY_ABSVELOCITY);
    // Without a parent the world velocity is the local one, so the three received floats must come
    // back unchanged.
    EXPECT_EQ(e.GetWorldVelocity(), Vector(1.5f, -2.0f, 300.0f));
}

// ---------------------------------------------------------------------------
// Small queries

TEST_F(HierarchyTest, AxisVectorsAreTheTransformColumnsWithRightNegated) {
    CollisionEntity& e = Add<CollisionEntity>(1, Vector(), QAngle(0, 90, 0));
    Vector forward, right, up;
    e.GetAxisVectors(&forward, &right, &up);
    ExpectVector(forward, Vector(0, 1, 0), kTol);
    // At yaw 90 the second column of the transform, the left axis, is (-1, 0, 0). Negating it
    // gives right as (1, 0, 0).
    ExpectVector(right, Vector(1, 0, 0), kTol);
    ExpectVector(up, Vector(0, 0, 1), kTol);
    // Pitched up: up leans back.
    e.SetParentRelativeRotation(QAngle(-90, 0, 0));
    // Outputs are optional: a null pointer skips that axis. Negative pitch looks up, so at -90
    // forward becomes world up and up points backwards along -x.
    e.GetAxisVectors(&forward, nullptr, &up);
    ExpectVector(forward, Vector(0, 0, 1), kTol);
    ExpectVector(up, Vector(-1, 0, 0), kTol);
}

TEST_F(HierarchyTest, WorldCenterAnswersFromARingOfTemporaries) {
    CollisionEntity& e = Add<CollisionEntity>(1, Vector(10, 0, 0));
    e.Collision().SetSolidKind(SOLID_KIND_AXIS_BOX);
    e.Collision().SetCollisionBox(Vector(0, 0, 0), Vector(2, 4, 6));
    // Kept as a reference and not copied, because where the answer lives is what is tested. The
    // box centre (1, 2, 3) plus the origin (10, 0, 0) gives (11, 2, 3).
    const Vector& first = e.GetWorldCenter();
    ExpectVector(first, Vector(11, 2, 3));
    e.SetWorldPosition(Vector(0, 0, 0));
    const Vector& second = e.GetWorldCenter();
    ExpectVector(second, Vector(1, 2, 3));
    // Two answers in a row must not share storage, or comparing two centres in one expression
    // would compare a value with itself. A ring reuses its slots in time, so callers that keep a
    // centre should copy it.
    EXPECT_NE(&first, &second);
    // An earlier answer survives the next query.
    ExpectVector(first, Vector(11, 2, 3));
}

TEST_F(HierarchyTest, MotionExpandsBoundsByTheLengthOfTheMove) {
    CollisionEntity& e = Add<CollisionEntity>(1);
    Vector mins(-1, -2, -3), maxs(1, 2, 3);
    // The move is (3, 4, 0), of length 5. Every side grows by that full length, even along z where
    // nothing moved: -3 - 5 = -8 and 3 + 5 = 8. The bounds are changed in place.
    e.ExpandBoundsByMotion(mins, maxs, Vector(1, 1, 1), Vector(4, 5, 1));
    ExpectVector(mins, Vector(-6, -7, -8));
    ExpectVector(maxs, Vector(6, 7, 8));
}

TEST_F(HierarchyTest, RestoreMarksTheWholePoseStale) {
    CollisionEntity& parent = Add<CollisionEntity>(1);
    CollisionEntity& child = Add<CollisionEntity>(2);
    child.SetParent(&parent);
    Settle(parent);
    Settle(child);
    // After a restore the cached world values cannot be relied on, so both bits are set on the
    // entity and passed down to the child, whose world pose and velocity depend on the parent's.
    parent.OnRestore();
    EXPECT_EQ(parent.m_iEFlags & kStaleBits, kStaleBits);
    EXPECT_EQ(child.m_iEFlags & kStaleBits, kStaleBits);
}

}  // namespace
