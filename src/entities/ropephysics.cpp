/*
 * Moves a chain of nodes in fixed time steps and pulls neighbours together when they drift too far
 * apart. Step hands the rope's nodes to Advance, which calls back into the rope for the force on
 * each node and, after each step, for the constraints; the rope consults its delegate for both.
 * Springs hold pointers straight into the node array, so that array must stay in place while the
 * rope is in use.
 */
#include "entities/ropephysics.h"

#include <cmath>

namespace {

constexpr float kDefaultTimeStep = 1.0f / 30.0f;

inline void Lerp(CSimplePhysics::Node& node, float fraction) {
    node.m_vSmoothPos = node.m_vPrevPos + (node.m_vPos - node.m_vPrevPos) * fraction;
}

}  // namespace

// ---- CSimplePhysics --------------------------------------------------------

void CSimplePhysics::Reset() { SetStep(kDefaultTimeStep); }

void CSimplePhysics::SetStep(float timeStep) {
    // Time and step count must be cleared together, since Advance runs the difference between
    // them.
    m_flPredictedTime = 0.0f;
    m_iCurStep = 0;
    m_flTimeStep = timeStep;
    m_flTimeStepMul = timeStep * timeStep * 0.5f;
}

void CSimplePhysics::Advance(Node* nodes, int32_t count, IHelper* helper, float frameTime, float damping) {
    if (!nodes || count <= 0 || m_flTimeStep <= 0.0f) return;

    m_flPredictedTime += frameTime;
    // Rounds up, so the steps reach or pass the frame's time. At 0.02 s a step and 0.05 s on the
    // clock, 2.5 becomes 3 steps; the fraction below is then (0.05 - 0.04) / 0.02 = 0.5, halfway
    // through the third.
    const int32_t target = static_cast<int32_t>(std::ceil(m_flPredictedTime / m_flTimeStep));
    const int32_t steps = target - m_iCurStep;

    for (int32_t step = 0; step < steps; ++step) {
        for (int32_t i = 0; i < count; ++i) {
            Vector force;
            // Nodes before i have already moved in this step when the helper is asked about node
            // i.
            if (helper) helper->NodeForce(nodes, i, &force);
            Node& node = nodes[i];
            const Vector old = node.m_vPos;
            const Vector delta = node.m_vPos - node.m_vPrevPos;
            // The distance covered in the last step stands in for velocity; no velocity is stored.
            node.m_vPos = node.m_vPos + delta * damping + force * m_flTimeStepMul;
            node.m_vPrevPos = old;
        }
        if (helper) helper->Constrain(nodes, count);
    }
    m_iCurStep = target;

    // The drawn positions sit where the frame's time falls inside the last
    // step, so motion stays smooth at any frame rate.
    const float fraction = (m_flPredictedTime - static_cast<float>(target - 1) * m_flTimeStep) / m_flTimeStep;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lerp(nodes[i], fraction);
        Lerp(nodes[i + 1], fraction);
        Lerp(nodes[i + 2], fraction);
        Lerp(nodes[i + 3], fraction);
    }
    for (; i < count; ++i) Lerp(nodes[i], fraction);
}

// ---- CBaseRopePhysics ------------------------------------------------------

CBaseRopePhysics::CBaseRopePhysics(CSimplePhysics::Node* nodes, int32_t capacity, Spring* springs,
                                   float* restLengths)
    : m_pNodes(nodes),
      m_pSprings(springs),
      m_pRestLengths(restLengths),
      m_nCapacity(capacity < 0 ? 0 : capacity) {
    m_Physics.SetStep(kTimeStep);
    for (int32_t i = 0; i < m_nCapacity; ++i) m_pNodes[i] = CSimplePhysics::Node{};
    BindNodes(m_nCapacity);
}

void CBaseRopePhysics::BindNodes(int32_t count) {
    // The count may come from a designer's segment count: the springs and
    // rest lengths must never be written past the storage.
    if (count > m_nCapacity) count = m_nCapacity;
    if (count < 0) count = 0;
    m_nNodes = count;
    if (count < 2) return;
    for (int32_t i = 0; i < count - 1; ++i) {
        m_pSprings[i].m_pNodeA = &m_pNodes[i].m_vPos;
        m_pSprings[i].m_pNodeB = &m_pNodes[i + 1].m_vPos;
    }
    SetRestLengths();
}

void CBaseRopePhysics::SetRestLengths() {
    if (m_nNodes < 2) return;
    const float rest = m_flSpringLengthSquared / static_cast<float>(m_nNodes - 1);
    for (int32_t i = 0; i < m_nNodes - 1; ++i) m_pRestLengths[i] = rest;
}

void CBaseRopePhysics::SetSpringLength(float length) {
    // Written as a negated test so that a NaN length also becomes 0.
    if (!(length > 0.0f)) length = 0.0f;
    m_flSpringLength = length;
    m_flSpringLengthSquared = length * length;
    SetRestLengths();
}

void CBaseRopePhysics::Configure(float springLength, CSimplePhysics::IHelper* delegate) {
    SetSpringLength(springLength);
    m_pDelegate = delegate;
}

// Clears only the clock; the nodes keep their positions and the motion between them.
void CBaseRopePhysics::ResetClock() { m_Physics.SetStep(kTimeStep); }

void CBaseRopePhysics::Step(float frameTime) {
    m_Physics.Advance(m_pNodes, m_nNodes, this, frameTime, kDamping);
}

void CBaseRopePhysics::NodeForce(CSimplePhysics::Node* nodes, int32_t index, Vector* force) {
    if (m_pDelegate) {
        m_pDelegate->NodeForce(nodes, index, force);
    } else {
        *force = Vector();
    }
}

void CBaseRopePhysics::Constrain(CSimplePhysics::Node* nodes, int32_t count) {
    // The springs follow the bound node count, not the count passed in.
    const int32_t springs = m_nNodes > 1 ? m_nNodes - 1 : 0;
    for (int32_t pass = 0; pass < kConstraintPasses; ++pass) {
        for (int32_t i = 0; i < springs; ++i) {
            Vector& a = *m_pSprings[i].m_pNodeA;
            Vector& b = *m_pSprings[i].m_pNodeB;
            const Vector d = a - b;
            const float limit = m_flSpringLengthSquared != 0.0f ? m_flSpringLengthSquared : m_pRestLengths[i];
            const float lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
            // Springs only pull: a slack spring is left alone.
            if (lengthSquared > limit) {
                // Each end takes half of the excess. With a length of 10 and nodes 14 apart, u is
                // about 0.286 and each end moves 2, leaving them 10 apart. The root cannot be 0
                // here, as its square is above a limit of at least 0.
                const float u = 1.0f - m_flSpringLength / std::sqrt(lengthSquared);
                const Vector half = d * (0.5f * u);
                a = a - half;
                b = b + half;
            }
        }
        // Runs after each pass, so a node the delegate holds in place is put back before the
        // springs pull again.
        if (m_pDelegate) m_pDelegate->Constrain(nodes, count);
    }
}
