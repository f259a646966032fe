// The crossbow bolt's impact, fired by name as "BoltImpact": it pins the
// first ragdoll bone behind the impact point to the world, plays the skewer
// sound and leaves a bolt model in the surface; and "Sparkle", a one-shot
// burst of the sparkler's white sparks.
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "engine/spatialpartition.h"
#include "math/vector.h"

struct SimpleParticle;

// Bolt effect constants.
constexpr uint32_t kBoltSkyTraceMask = 0x400B;          // what the sky probe stops at
constexpr uint32_t kBoltRagdollTraceMask = 0x46004003;  // what the ray is clipped with per entity
constexpr int32_t kBoltPartitionList = 8;               // the list ragdoll bones are in
constexpr uint16_t kBoltSurfaceFlagSky = 0x4;
constexpr float kBoltSkyProbeLength = 16.0f;  // units ahead of the impact
constexpr float kBoltPinReach = 128.0f;       // units behind the impact searched for a ragdoll
constexpr float kBoltModelSetBack = 8.0f;     // units the bolt model sits back from the impact
constexpr const char* kBoltModelName = "models/crossbow_bolt.mdl";
constexpr const char* kBoltSkewerSound = "Weapon_Crossbow.BoltSkewer";
// In single player the bolt lives until its die time is cleared.
constexpr float kBoltSinglePlayerLife = 1.0f;
constexpr int32_t kBoltSinglePlayerFlags = 0x400000;
constexpr float kBoltMultiplayerLife = 30.0f;

// Pins the first ragdoll bone the ray from the impact backwards meets; the
// enumeration stops there.
class CRagdollBoltEnumerator final : public IPartitionEnumerator {
public:
    CRagdollBoltEnumerator(const RaySweep& ray, const Vector& hitPosition)
        : m_rayShot(ray), m_vWorld(hitPosition) {}
    PartitionIteration EnumElement(IHandleEntity* element) override;

private:
    RaySweep m_rayShot;  // from the impact point backwards
    Vector m_vWorld;     // the impact point
};

// Nothing when the surface ahead is sky; else pins a ragdoll behind the
// point (if any) and leaves a bolt model.
void PinRagdollToWorld(const Vector& origin, const Vector& direction);
// A bolt model set back from the impact, facing along the direction.
void SpawnBoltModel(const Vector& origin, const Vector& direction);

// The sparkler's spark: white, opaque, shrinking from the scale's size to
// nothing, thrown at 4..8 units/s times the scale in a random direction,
// living 0.25..0.5 s. The caller sets the alphas it wants afterwards.
void FillSparklerParticle(SimpleParticle* particle, float scale);
