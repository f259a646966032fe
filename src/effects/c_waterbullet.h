// The water bullet: a networked round moving under water that leaves a
// trail of bubbles and small splashes along the way it came since the last
// update.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_WaterBullet)

class C_WaterBullet : public C_BaseAnimating {
public:
    // Bubbles per unit travelled between two updates.
    static constexpr float kBubblesPerUnit = 0.2f;
    // Each step of the trail makes two particles; more steps than the
    // particle budget holds could never all be drawn, so a teleport or a far
    // jump makes at most this many.
    static constexpr int32_t kMaxTrailSteps = kMaxTotalParticles / 2;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CWaterBullet"; }
    const char* GetTypeLabel() const override { return "C_WaterBullet"; }

    // On creation: the bubble emitter, and the trail's first point.
    void OnDataChanged(int32_t updateType) override;
    // The trail from the previous position to the one just received, then
    // the animated entity's own update.
    void PostDataUpdate(int32_t updateType) override;

    // Steps of a trail of length `length`: one per five units, at least one,
    // at most kMaxTrailSteps; 0 (nothing drawn) for a length that is not a
    // finite number.
    static int32_t TrailSteps(float length);

    CSimpleEmitter* BubbleEmitter() const { return m_pEmitter.Get(); }
    const Vector& PreviousPosition() const { return m_vecLastOrigin; }

private:
    void EmitTrail(const Vector& current);

    CSmartPtr<CSimpleEmitter> m_pEmitter;  // made on creation, released with the entity
    Vector m_vecLastOrigin;                // where the last trail ended
};
