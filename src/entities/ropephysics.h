// A small fixed-step particle integrator for ropes and other hanging
// strands, independent of the rigid-body physics module.
//
// CSimplePhysics advances nodes with position-based (Verlet) steps at a fixed
// time step and interpolates between the last two steps for drawing; a
// helper object supplies the force on each node and the constraints run
// after each step. CBaseRopePhysics is that helper for a chain of nodes
// joined by springs; CRopePhysics<N> carries its own storage for N nodes.
#pragma once
#include <cstdint>

#include "math/vector.h"

class CSimplePhysics {
public:
    // 36 bytes; the array belongs to the user.
    struct Node {
        Vector m_vPos;        // after the last completed step
        Vector m_vPrevPos;    // before it
        Vector m_vSmoothPos;  // between the two at the frame's time; what is drawn
    };

    class IHelper {
    public:
        // The force on node `index` for the next step (units/s^2).
        virtual void NodeForce(Node* nodes, int32_t index, Vector* force) = 0;
        // Moves nodes back within their limits after a step.
        virtual void Constrain(Node* nodes, int32_t count) = 0;

    protected:
        ~IHelper() = default;
    };

    CSimplePhysics() { Reset(); }

    // The clock back to 0 at the default step of 1/30 s.
    void Reset();
    // The clock back to 0 at `timeStep` seconds a step.
    void SetStep(float timeStep);

    // Runs every step due by the accumulated time (each followed by the
    // helper's constraints), then places every node's drawn position between
    // its last two steps. The clock runs from its last reset, so a long pause
    // is caught up step by step in one call.
    void Advance(Node* nodes, int32_t count, IHelper* helper, float frameTime, float damping);

    float Time() const { return m_flPredictedTime; }
    int32_t CompletedSteps() const { return m_iCurStep; }
    float TimeStep() const { return m_flTimeStep; }

private:
    float m_flPredictedTime = 0.0f;  // seconds since the last reset
    int32_t m_iCurStep = 0;          // steps completed since the last reset
    float m_flTimeStep = 0.0f;       // seconds
    float m_flTimeStepMul = 0.0f;    // half the squared step: turns a force into a displacement
};

// Springs pull the neighbouring nodes of a chain toward a common length;
// forces and any further constraints (gravity, wind, fixed ends) come from a
// delegate the rope's owner supplies.
class CBaseRopePhysics : public CSimplePhysics::IHelper {
public:
    struct Spring {
        Vector* m_pNodeA;  // a node's position, inside the node array
        Vector* m_pNodeB;
    };

    // The integrator's step for ropes (seconds).
    static constexpr float kTimeStep = 0.02f;
    static constexpr int32_t kConstraintPasses = 3;
    // Each step keeps this share of the last step's motion.
    static constexpr float kDamping = 0.98f;

    // `capacity` nodes, capacity - 1 springs and capacity - 1 rest lengths;
    // all three arrays stay the caller's. Every node starts at the origin and
    // all of them are bound.
    CBaseRopePhysics(CSimplePhysics::Node* nodes, int32_t capacity, Spring* springs, float* restLengths);
    CBaseRopePhysics(const CBaseRopePhysics&) = delete;
    CBaseRopePhysics& operator=(const CBaseRopePhysics&) = delete;

    // Uses the first `count` nodes, joined by count - 1 springs. A count
    // beyond the storage is held at the storage; a negative one is 0.
    void BindNodes(int32_t count);
    // A length not above 0 becomes 0, which pulls every stretched spring
    // down to a point.
    void SetSpringLength(float length);
    void Configure(float springLength, CSimplePhysics::IHelper* delegate);
    void ResetClock();
    void Step(float frameTime);

    void NodeForce(CSimplePhysics::Node* nodes, int32_t index, Vector* force) override;
    void Constrain(CSimplePhysics::Node* nodes, int32_t count) override;

    CSimplePhysics::Node* Nodes() const { return m_pNodes; }
    int32_t NodeCount() const { return m_nNodes; }
    int32_t Capacity() const { return m_nCapacity; }
    const Spring* Springs() const { return m_pSprings; }
    const float* RestLengths() const { return m_pRestLengths; }
    float SpringLength() const { return m_flSpringLength; }
    const CSimplePhysics& Integrator() const { return m_Physics; }

private:
    void SetRestLengths();

    CSimplePhysics::IHelper* m_pDelegate = nullptr;  // borrowed; null: no force, no extra constraint
    CSimplePhysics::Node* m_pNodes;                  // borrowed
    int32_t m_nNodes = 0;                            // bound nodes, 0..m_nCapacity
    Spring* m_pSprings;                              // borrowed; m_nCapacity - 1 entries
    float m_flSpringLength = 1.0f;                   // units
    float m_flSpringLengthSquared = 1.0f;
    float* m_pRestLengths;  // borrowed; squared rest length of each spring
    CSimplePhysics m_Physics;
    int32_t m_nCapacity;  // nodes the storage holds
};

namespace rope_detail {
// Constructed before the rope object so its arrays exist when the rope binds
// its springs to them.
template <int N>
struct RopeStorage {
    static_assert(N >= 2, "a rope has at least one spring");
    CSimplePhysics::Node m_Nodes[N];
    CBaseRopePhysics::Spring m_Springs[N - 1];
    float m_RestLengths[N - 1];
};
}  // namespace rope_detail

template <int N>
class CRopePhysics : private rope_detail::RopeStorage<N>, public CBaseRopePhysics {
public:
    CRopePhysics() : CBaseRopePhysics(this->m_Nodes, N, this->m_Springs, this->m_RestLengths) {}
};
