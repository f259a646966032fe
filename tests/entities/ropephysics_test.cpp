// The rope integrator: fixed steps against the frame's time, interpolation
// between the last two steps, springs that only pull, the delegate's forces
// and constraints, storage bounds and a step that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "entities/ropephysics.h"
#include "plinth/memalloc.h"

namespace {

using Node = CSimplePhysics::Node;

// A constant force on every node; counts what the integrator asks.
class ConstantForce final : public CSimplePhysics::IHelper {
public:
    explicit ConstantForce(const Vector& force) : m_force(force) {}
    void NodeForce(Node*, int32_t, Vector* force) override {
        ++forces;
        *force = m_force;
    }
    void Constrain(Node*, int32_t count) override {
        ++constraints;
        lastCount = count;
    }
    int32_t forces = 0;
    int32_t constraints = 0;
    int32_t lastCount = -1;

private:
    Vector m_force;
};

void ExpectNear(const Vector& actual, const Vector& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

float Distance(const Vector& a, const Vector& b) {
    const Vector d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// ---- CSimplePhysics ----------------------------------------------------------

TEST(SimplePhysics, StepsAreDueByTheCeilingOfAccumulatedTimeAndDrawnPositionsInterpolate) {
    CSimplePhysics physics;
    EXPECT_FLOAT_EQ(physics.TimeStep(), 1.0f / 30.0f);
    physics.SetStep(0.02f);

    Node nodes[5];
    ConstantForce helper(Vector(0.0f, 0.0f, -100.0f));
    physics.Advance(nodes, 5, &helper, 0.05f, 1.0f);

    // ceiling(0.05 / 0.02) = 3 steps, each asking every node once and
    // constraining once.
    EXPECT_EQ(physics.CompletedSteps(), 3);
    EXPECT_EQ(helper.forces, 15);
    EXPECT_EQ(helper.constraints, 3);
    EXPECT_EQ(helper.lastCount, 5);
    // Half the squared step turns the force into a displacement per step
    // (0.0002 x -100 = -0.02) on top of the carried motion: -0.02, -0.06,
    // -0.12 after the three steps.
    for (const Node& node : nodes) {
        EXPECT_NEAR(node.m_vPrevPos.z, -0.06f, 1e-6f);
        EXPECT_NEAR(node.m_vPos.z, -0.12f, 1e-6f);
        // 0.05 lies halfway into the third step.
        EXPECT_NEAR(node.m_vSmoothPos.z, -0.09f, 1e-6f);
    }
}

TEST(SimplePhysics, AZeroFrameTimeRunsNoStepAndOnlyReinterpolates) {
    CSimplePhysics physics;
    physics.SetStep(0.02f);
    Node nodes[6];
    ConstantForce helper(Vector(1.0f, 0.0f, 0.0f));
    physics.Advance(nodes, 6, &helper, 0.05f, 0.98f);
    const int32_t forces = helper.forces;
    const int32_t constraints = helper.constraints;

    // Someone moved the nodes between frames (an attachment, say): the drawn
    // positions follow at the same fraction, the simulation does not step.
    for (Node& node : nodes) {
        node.m_vPrevPos = Vector(0.0f, 2.0f, 0.0f);
        node.m_vPos = Vector(0.0f, 4.0f, 0.0f);
    }
    physics.Advance(nodes, 6, &helper, 0.0f, 0.98f);
    EXPECT_EQ(helper.forces, forces);
    EXPECT_EQ(helper.constraints, constraints);
    EXPECT_EQ(physics.CompletedSteps(), 3);
    for (const Node& node : nodes) ExpectNear(node.m_vSmoothPos, Vector(0.0f, 3.0f, 0.0f));

    // A fresh clock and no time: the drawn position is the current one.
    CSimplePhysics fresh;
    Node one;
    one.m_vPrevPos = Vector(1.0f, 1.0f, 1.0f);
    one.m_vPos = Vector(2.0f, 2.0f, 2.0f);
    fresh.Advance(&one, 1, &helper, 0.0f, 0.98f);
    EXPECT_EQ(fresh.CompletedSteps(), 0);
    ExpectNear(one.m_vSmoothPos, one.m_vPos);
}

TEST(SimplePhysics, DampingScalesTheCarriedMotion) {
    CSimplePhysics physics;
    physics.SetStep(0.02f);
    Node node;
    node.m_vPrevPos = Vector(0.0f, 0.0f, 0.0f);
    node.m_vPos = Vector(1.0f, 0.0f, 0.0f);
    ConstantForce none(Vector(0.0f, 0.0f, 0.0f));
    physics.Advance(&node, 1, &none, 0.01f, 0.98f);  // one step
    ExpectNear(node.m_vPos, Vector(1.98f, 0.0f, 0.0f));
    ExpectNear(node.m_vPrevPos, Vector(1.0f, 0.0f, 0.0f));
}

TEST(SimplePhysics, ALongPauseIsCaughtUpStepByStepAndResetRestartsTheClock) {
    CSimplePhysics physics;
    physics.SetStep(0.02f);
    Node node;
    ConstantForce helper(Vector(0.0f, 0.0f, 0.0f));
    physics.Advance(&node, 1, &helper, 0.5f, 0.98f);
    physics.Advance(&node, 1, &helper, 2.0f, 0.98f);
    EXPECT_EQ(helper.constraints, physics.CompletedSteps());
    EXPECT_GE(physics.CompletedSteps(), 125);

    physics.Reset();
    EXPECT_EQ(physics.CompletedSteps(), 0);
    EXPECT_EQ(physics.Time(), 0.0f);
    EXPECT_FLOAT_EQ(physics.TimeStep(), 1.0f / 30.0f);
}

// ---- CBaseRopePhysics ----------------------------------------------------------

TEST(RopePhysics, ConstructionZeroesTheNodesAndJoinsNeighboursWithUnitSprings) {
    CRopePhysics<10> rope;
    EXPECT_EQ(rope.NodeCount(), 10);
    EXPECT_EQ(rope.SpringLength(), 1.0f);
    EXPECT_FLOAT_EQ(rope.Integrator().TimeStep(), 0.02f);
    for (int32_t i = 0; i < 10; ++i) {
        ExpectNear(rope.Nodes()[i].m_vPos, Vector());
        ExpectNear(rope.Nodes()[i].m_vPrevPos, Vector());
    }
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(rope.Springs()[i].m_pNodeA, &rope.Nodes()[i].m_vPos);
        EXPECT_EQ(rope.Springs()[i].m_pNodeB, &rope.Nodes()[i + 1].m_vPos);
        EXPECT_FLOAT_EQ(rope.RestLengths()[i], 1.0f / 9.0f);
    }
}

TEST(RopePhysics, SpringLengthSetsEveryRestLengthAndNeverGoesNegative) {
    struct Case {
        int32_t nodes;
        float length;
        float stored;
        float rest;  // squared, per spring
    };
    const Case cases[] = {
        {4, 3.0f, 3.0f, 3.0f},   // 9 / 3
        {10, 3.0f, 3.0f, 1.0f},  // 9 / 9
        {2, 0.5f, 0.5f, 0.25f},  // one spring carries it all
        {4, -2.0f, 0.0f, 0.0f},  // below 0 becomes 0
        {4, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CRopePhysics<10> rope;
        rope.BindNodes(c.nodes);
        rope.SetSpringLength(c.length);
        EXPECT_EQ(rope.SpringLength(), c.stored) << c.nodes << " nodes, length " << c.length;
        for (int32_t i = 0; i < c.nodes - 1; ++i) EXPECT_FLOAT_EQ(rope.RestLengths()[i], c.rest) << c.nodes;
    }
}

TEST(RopePhysics, BindingMoreNodesThanTheStorageHoldsIsHeldAtTheStorage) {
    CRopePhysics<10> rope;
    rope.BindNodes(64);
    EXPECT_EQ(rope.NodeCount(), 10);
    rope.BindNodes(-3);
    EXPECT_EQ(rope.NodeCount(), 0);
    rope.BindNodes(6);
    EXPECT_EQ(rope.NodeCount(), 6);
    // The bound springs still lie inside the storage (the sanitiser build
    // would catch a write past it) and a step moves only bound nodes.
    rope.Nodes()[8].m_vPos = Vector(5.0f, 0.0f, 0.0f);
    rope.Nodes()[8].m_vPrevPos = Vector(4.0f, 0.0f, 0.0f);
    rope.Step(0.1f);
    ExpectNear(rope.Nodes()[8].m_vPos, Vector(5.0f, 0.0f, 0.0f));
}

TEST(RopePhysics, StretchedSpringsPullBackToTheirLengthAndSlackOnesStayAlone) {
    CRopePhysics<4> rope;
    rope.BindNodes(2);
    rope.Configure(1.0f, nullptr);
    Node* nodes = rope.Nodes();

    // Stretched to 3 about x = 1: both ends move halfway, around the middle.
    nodes[0].m_vPos = Vector(-0.5f, 0.0f, 0.0f);
    nodes[1].m_vPos = Vector(2.5f, 0.0f, 0.0f);
    rope.Constrain(nodes, 2);
    ExpectNear(nodes[0].m_vPos, Vector(0.5f, 0.0f, 0.0f));
    ExpectNear(nodes[1].m_vPos, Vector(1.5f, 0.0f, 0.0f));

    // Shorter than its length: left alone.
    nodes[0].m_vPos = Vector(0.0f, 0.0f, 0.0f);
    nodes[1].m_vPos = Vector(0.0f, 0.25f, 0.0f);
    rope.Constrain(nodes, 2);
    ExpectNear(nodes[0].m_vPos, Vector(0.0f, 0.0f, 0.0f));
    ExpectNear(nodes[1].m_vPos, Vector(0.0f, 0.25f, 0.0f));

    // Along a chain three passes bring every spring close to its length.
    rope.BindNodes(4);
    for (int32_t i = 0; i < 4; ++i) nodes[i].m_vPos = Vector(3.0f * static_cast<float>(i), 0.0f, 0.0f);
    rope.Constrain(nodes, 4);
    for (int32_t i = 0; i < 3; ++i) EXPECT_LT(Distance(nodes[i].m_vPos, nodes[i + 1].m_vPos), 2.0f) << i;
}

TEST(RopePhysics, SpringLengthZeroCollapsesAStretchedSpringToItsMidpointInOnePass) {
    // A delegate that looks at the nodes after the first pass.
    class FirstPass final : public CSimplePhysics::IHelper {
    public:
        void NodeForce(Node*, int32_t, Vector* force) override { *force = Vector(); }
        void Constrain(Node* nodes, int32_t) override {
            if (passes++ == 0) {
                a = nodes[0].m_vPos;
                b = nodes[1].m_vPos;
                c = nodes[2].m_vPos;
                d = nodes[3].m_vPos;
            }
        }
        int32_t passes = 0;
        Vector a, b, c, d;
    } probe;

    CRopePhysics<4> rope;
    rope.Configure(0.0f, &probe);
    Node* nodes = rope.Nodes();
    // Two separate stretched springs (0-1 and 2-3) around a middle one
    // already at zero length after the first collapse.
    nodes[0].m_vPos = Vector(0.0f, 0.0f, 0.0f);
    nodes[1].m_vPos = Vector(4.0f, 2.0f, 0.0f);
    nodes[2].m_vPos = Vector(2.0f, 1.0f, 0.0f);
    nodes[3].m_vPos = Vector(2.0f, 1.0f, 8.0f);
    rope.Constrain(nodes, 4);

    EXPECT_EQ(probe.passes, 3);
    ExpectNear(probe.a, Vector(2.0f, 1.0f, 0.0f));
    ExpectNear(probe.b, Vector(2.0f, 1.0f, 0.0f));
    ExpectNear(probe.c, Vector(2.0f, 1.0f, 4.0f));
    ExpectNear(probe.d, Vector(2.0f, 1.0f, 4.0f));
}

TEST(RopePhysics, OneNodeHasNoSpringsButStillFeelsTheDelegatesForce) {
    ConstantForce gravity(Vector(0.0f, 0.0f, -100.0f));
    CRopePhysics<10> rope;
    rope.BindNodes(1);
    rope.Configure(0.0f, &gravity);
    rope.Nodes()[1].m_vPos = Vector(7.0f, 0.0f, 0.0f);  // unbound
    rope.Step(0.01f);                                   // one step
    EXPECT_EQ(gravity.forces, 1);
    // No springs: only the delegate's constraint runs, once per pass.
    EXPECT_EQ(gravity.constraints, 3);
    ExpectNear(rope.Nodes()[0].m_vPos, Vector(0.0f, 0.0f, -0.02f));
    ExpectNear(rope.Nodes()[1].m_vPos, Vector(7.0f, 0.0f, 0.0f));
}

TEST(RopePhysics, WithoutADelegateThereIsNoForceAndResetClockRestartsAtTheRopeStep) {
    CRopePhysics<10> rope;
    rope.Nodes()[3].m_vPos = Vector(0.0f, 0.0f, 0.1f);
    rope.Nodes()[3].m_vPrevPos = Vector(0.0f, 0.0f, 0.1f);
    rope.Step(0.02f);
    // At rest and unforced: nothing moves.
    ExpectNear(rope.Nodes()[3].m_vPos, Vector(0.0f, 0.0f, 0.1f));
    EXPECT_EQ(rope.Integrator().CompletedSteps(), 1);

    rope.ResetClock();
    EXPECT_EQ(rope.Integrator().CompletedSteps(), 0);
    EXPECT_EQ(rope.Integrator().Time(), 0.0f);
    EXPECT_FLOAT_EQ(rope.Integrator().TimeStep(), 0.02f);
}

TEST(RopePhysics, AStepAllocatesNothingEvenWhenCatchingUp) {
    ConstantForce gravity(Vector(0.0f, 0.0f, -386.0f));
    CRopePhysics<10> rope;
    rope.Configure(2.0f, &gravity);
    rope.Step(0.016f);
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    for (int32_t frame = 0; frame < 50; ++frame) rope.Step(0.016f);
    rope.Step(3.0f);  // a long pause: 150 steps in one call
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs - before, 0);
}

}  // namespace
