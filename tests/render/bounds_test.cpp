// World bounds of renderables: the local box at the render pose, and a
// bone-merged follower's bounds taken from its parent.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/c_baseentity.h"
#include "frame/frameentities.h"
#include "host/hostrenderable.h"
#include "leaftestenv.h"
#include "math/matrix.h"

using qmtest::LeafSystemTest;

namespace {

void ExpectBox(const Vector& mins, const Vector& maxs, const Vector& wantMins, const Vector& wantMaxs) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(mins[axis], wantMins[axis], 1e-4f) << "min " << axis;
        EXPECT_NEAR(maxs[axis], wantMaxs[axis], 1e-4f) << "max " << axis;
    }
}

// An entity whose renderable part has a box and a pose, and that can follow
// another by bone merge.
class BoundsEntity : public qmtest::FrameEntity {
public:
    BoundsEntity(const Vector& origin, const Vector& mins, const Vector& maxs)
        : FrameEntity("bounds"), m_renderOrigin(origin), m_mins(mins), m_maxs(maxs) {
        Enter();
    }
    const Vector& GetRenderPosition() override { return m_renderOrigin; }
    const QAngle& GetRenderRotation() override { return m_renderAngles; }
    void GetDrawBounds(Vector& mins, Vector& maxs) override {
        mins = m_mins;
        maxs = m_maxs;
    }
    // Deliberately not the local box at the origin, so the two rules differ.
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override {
        mins = m_renderOrigin + m_mins - Vector(1.0f, 1.0f, 1.0f);
        maxs = m_renderOrigin + m_maxs + Vector(1.0f, 1.0f, 1.0f);
    }

    void FollowBoneMerged(BoundsEntity& parent, const Vector& offset) {
        SetParent(&parent);
        m_fEffects |= EF_BONEMERGE;
        m_MoveType = MOVETYPE_NONE;
        m_vecOrigin = offset;
    }

    Vector m_renderOrigin;
    QAngle m_renderAngles;
    Vector m_mins, m_maxs;
};

TEST(RenderableBoundsTest, LocalBoxAtTheRenderOriginWithoutAngles) {
    host::HostRenderable r(Vector(10.0f, 20.0f, 30.0f), Vector(-1.0f, -2.0f, -3.0f),
                           Vector(4.0f, 5.0f, 6.0f));
    Vector mins, maxs;
    ComputeRenderableWorldBounds(&r, mins, maxs);
    EXPECT_EQ(mins, Vector(9.0f, 18.0f, 27.0f));
    EXPECT_EQ(maxs, Vector(14.0f, 25.0f, 36.0f));
}

TEST(RenderableBoundsTest, TurnedBoxTakesTheAxisAlignedBoxOfItsCorners) {
    host::HostRenderable r(Vector(10.0f, 20.0f, 30.0f), Vector(-1.0f, -2.0f, -3.0f),
                           Vector(4.0f, 5.0f, 6.0f));
    r.SetAngles(QAngle(0.0f, 90.0f, 0.0f));
    Vector mins, maxs;
    ComputeRenderableWorldBounds(&r, mins, maxs);
    // A quarter turn about z takes x to y and y to -x.
    ExpectBox(mins, maxs, Vector(5.0f, 19.0f, 27.0f), Vector(12.0f, 24.0f, 36.0f));
}

TEST(RenderableBoundsTest, ABoneMergedFollowerTakesItsParentsBoundsGrownByItsReach) {
    BoundsEntity parent(Vector(100.0f, 0.0f, 0.0f), Vector(-10.0f, -10.0f, 0.0f),
                        Vector(10.0f, 10.0f, 40.0f));
    BoundsEntity weapon(Vector(500.0f, 500.0f, 500.0f), Vector(-2.0f, -2.0f, -2.0f),
                        Vector(3.0f, 3.0f, 3.0f));
    BoundsEntity sight(Vector(0.0f, 0.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f));
    Vector mins, maxs;

    // Not following: its own box.
    ComputeRenderableWorldBounds(&weapon, mins, maxs);
    ExpectBox(mins, maxs, Vector(498.0f, 498.0f, 498.0f), Vector(503.0f, 503.0f, 503.0f));

    // Reach: the longest of |mins| (3.46), |maxs| (5.20) and the offset (10).
    weapon.FollowBoneMerged(parent, Vector(0.0f, 6.0f, 8.0f));
    ASSERT_TRUE(weapon.IsAttachedToEntity());
    ComputeRenderableWorldBounds(&weapon, mins, maxs);
    ExpectBox(mins, maxs, Vector(80.0f, -20.0f, -10.0f), Vector(120.0f, 20.0f, 50.0f));

    // Two links up: the reaches add (sight's reach is 1).
    sight.FollowBoneMerged(weapon, Vector(0.0f, 0.0f, 0.5f));
    ComputeRenderableWorldBounds(&sight, mins, maxs);
    ExpectBox(mins, maxs, Vector(79.0f, -21.0f, -11.0f), Vector(121.0f, 21.0f, 51.0f));

    // A follower that moves by itself is not attached.
    weapon.m_MoveType = MOVETYPE_VPHYSICS;
    ComputeRenderableWorldBounds(&weapon, mins, maxs);
    ExpectBox(mins, maxs, Vector(498.0f, 498.0f, 498.0f), Vector(503.0f, 503.0f, 503.0f));
}

// An entity posed by its own place and angles, with a box off its origin.
class PosedEntity : public qmtest::FrameEntity {
public:
    PosedEntity() : FrameEntity("posed") { Enter(); }
    void GetDrawBounds(Vector& mins, Vector& maxs) override {
        mins = Vector(-3.0f, -5.0f, 0.5f);
        maxs = Vector(7.25f, 5.0f, 11.0f);
    }
};

// The box of the local bounds under the matrix of the render pose, worked
// out from the pose itself.
void PoseBox(IClientRenderable& r, Vector& mins, Vector& maxs) {
    Vector localMins, localMaxs;
    r.GetDrawBounds(localMins, localMaxs);
    Matrix3x4 toWorld;
    QAngle_ToMatrix3x4WithOrigin(r.GetRenderRotation(), r.GetRenderPosition(), toWorld);
    Bounds_Transform(toWorld, localMins, localMaxs, mins, maxs);
}

TEST(RenderableBoundsTest, AnEntitysBoxIsThatOfItsRenderPoseBitForBit) {
    PosedEntity entity;
    PosedEntity parent;
    parent.SetParentRelativePosition(Vector(40.0f, -8.5f, 3.0f));
    parent.SetParentRelativeRotation(QAngle(5.0f, 33.3f, 0.0f));
    struct Step {
        const char* what;
        void (*apply)(PosedEntity& entity, PosedEntity& parent);
    };
    const Step steps[] = {
        {"placed and turned",
         [](PosedEntity& e, PosedEntity&) {
             e.SetParentRelativePosition(Vector(10.3f, -7.1f, 2.2f));
             e.SetParentRelativeRotation(QAngle(12.5f, 97.25f, -3.75f));
         }},
        {"moved",
         [](PosedEntity& e, PosedEntity&) { e.SetParentRelativePosition(Vector(-200.7f, 3.9f, 64.0f)); }},
        {"turned past a half turn by the world setter",
         [](PosedEntity& e, PosedEntity&) { e.SetWorldRotation(QAngle(0.0f, 370.0f, 0.0f)); }},
        // Written straight into the entity, the way received data is: the
        // transform is built from 370 degrees, the pose reports 10.
        {"angles written out of range",
         [](PosedEntity& e, PosedEntity&) {
             e.m_angRotation = QAngle(-20.0f, 370.0f, 190.0f);
             e.InvalidateTransformsRecursive(ANGLES_CHANGED);
         }},
        {"following a turned parent", [](PosedEntity& e, PosedEntity& p) { e.SetParent(&p); }},
        {"parent turned again",
         [](PosedEntity&, PosedEntity& p) { p.SetParentRelativeRotation(QAngle(0.0f, -120.0f, 45.0f)); }},
    };
    for (const Step& step : steps) {
        step.apply(entity, parent);
        // Twice: once with the transform to work out, once with it current.
        for (int pass = 0; pass < 2; ++pass) {
            Vector mins, maxs, wantMins, wantMaxs;
            entity.GetDrawBoundsInWorld(mins, maxs);
            PoseBox(entity, wantMins, wantMaxs);
            EXPECT_EQ(mins, wantMins) << step.what << ", pass " << pass;
            EXPECT_EQ(maxs, wantMaxs) << step.what << ", pass " << pass;
        }
    }
    entity.SetParent(nullptr);
}

TEST_F(LeafSystemTest, ABoneMergedFollowerIsFiledByItsParentsWorldBounds) {
    BoundsEntity parent(CellCentre(2, 2), Vector(-10.0f, -10.0f, -10.0f), Vector(10.0f, 10.0f, 10.0f));
    BoundsEntity weapon(CellCentre(7, 7), Vector(-1.0f, -1.0f, -1.0f), Vector(1.0f, 1.0f, 1.0f));
    // Reach 60 round the parent's world box (which grows it by 1 more).
    weapon.FollowBoneMerged(parent, Vector(0.0f, 0.0f, 60.0f));
    system->RegisterRenderable(&weapon, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    std::set<int32_t> expected;
    for (int32_t x = 1; x <= 3; ++x)
        for (int32_t y = 1; y <= 3; ++y) expected.insert(Leaf(x, y));
    EXPECT_EQ(LeavesOf(weapon.LeafHandleRef()), expected);
    system->UnregisterRenderable(weapon.LeafHandleRef());
}

}  // namespace
