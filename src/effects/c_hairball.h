// A client-only test object: a furry ball that wanders through the level,
// turning and bouncing off walls, its hairs hanging on the rope integrator.
// Made twenty at a time by "CreateHairball".
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/ropephysics.h"

class IMaterial;

class C_Hairball : public C_BaseEntity {
public:
    static constexpr float kSphereRadius = 20.0f;
    static constexpr int32_t kHairs = 100;
    static constexpr int32_t kNodesPerHair = 3;
    static constexpr float kSpringLength = 10.0f;
    static constexpr float kTimeStep = 0.05f;  // seconds a simulation step
    static constexpr float kDamping = 0.98f;

    C_Hairball();

    const char* GetClassTypeName() const override { return "C_Hairball"; }
    const char* GetTypeLabel() const override { return "C_Hairball"; }

    bool WantsToDraw() override { return true; }
    int32_t DrawModel(int32_t flags) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    const Vector& LocalRoot(int32_t hair) const { return m_HairPositions[hair]; }
    const Vector& WorldRoot(int32_t hair) const { return m_TransformedHairPositions[hair]; }
    const CSimplePhysics::Node& NodeAt(int32_t i) const { return m_Nodes[i]; }

    IMaterial* m_pMaterial = nullptr;  // null: draws nothing
    // Motion: while m_flSitStillTime > 0 the ball waits; -1 while it moves.
    float m_flSitStillTime = -1.0f;
    Vector m_vVel;
    float m_flSpinDuration = 1.0f;
    float m_flCurSpinTime = 0.0f;
    float m_flSpinRateX = 0.0f;  // pitch turn speed
    float m_flSpinRateY = 0.0f;  // yaw turn speed
    bool m_bFirstThink = true;

private:
    class CHairballDelegate final : public CSimplePhysics::IHelper {
    public:
        explicit CHairballDelegate(C_Hairball* ball) : m_pParent(ball) {}
        void NodeForce(CSimplePhysics::Node* nodes, int32_t index, Vector* force) override;
        void Constrain(CSimplePhysics::Node* nodes, int32_t count) override;

    private:
        C_Hairball* m_pParent;
    };

    void Turn(float dt);
    void Move(float dt);

    Vector m_HairPositions[kHairs];             // the ball's own space
    Vector m_TransformedHairPositions[kHairs];  // world space, this frame
    CSimplePhysics::Node m_Nodes[kHairs * kNodesPerHair];
    CSimplePhysics m_Physics;
    CHairballDelegate m_Delegate{this};
};

// The console command's work: twenty hairballs 300 units ahead of the
// local player. Answers how many were made.
int32_t CreateHairballs();
