// The explosion temp entity: the flash overlay, the explosion effect on land
// or in water, and the push it gives ragdolls within its radius.
#pragma once
#include <cstdint>

#include "effects/c_te_particlesystem.h"
#include "engine/spatialpartition.h"
#include "lattice/utlvector.h"
#include "math/vector.h"
#include "render/glowoverlay.h"

class C_BaseEntity;
class CParticleSimulateIterator;

DECLARE_NET_RECV_TABLE(DT_TEExplosion)

// Explosion flags read here, as the server sends them.
constexpr int32_t kExplosionFlagNoFlash = 0x40;
// Point contents of water: an explosion there throws water, not fire.
constexpr int32_t kExplosionWaterContents = 0x20;
// Damage type of the push a ragdoll takes from a blast.
constexpr int32_t kExplosionPushDamageType = 64;
// What the ray from a blast to a ragdoll is stopped by.
constexpr uint32_t kExplosionPushMask = 0x600400Bu;
// The partition list of the ragdolls' bones.
constexpr int32_t kExplosionRagdollList = 8;

class C_TEExplosion : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEExplosion)

    C_TEExplosion() = default;
    void PostDataUpdate(int32_t updateType) override;

    // Two operations kept for their place after the base's: the first does
    // nothing; the second removes every particle the iteration yields.
    virtual void ReservedParticleSlot(int32_t) {}
    virtual void RemoveParticles(CParticleSimulateIterator* iterator);

    // The whole event on the current fields: tool record, ragdoll push,
    // flash and explosion effect.
    void Explode();

    int32_t m_nModelIndex = 0;
    float m_fScale = 0.0f;
    int32_t m_nFrameRate = 0;  // frames/s; recorded only
    int32_t m_nFlags = 0;      // kExplosionFlag... bits
    Vector m_vecNormal;        // recorded only
    char m_chMaterialType = 0x43;
    int32_t m_nRadius = 0;     // units
    int32_t m_nMagnitude = 0;  // push at the centre, falling to 0 at the radius
    // Not received: every TE_Explosion call stores its own, and received
    // explosions keep the last one stored.
    bool m_bAffectRagdolls = true;
};

// The flash of an explosion: one warping sprite whose colour fades to black
// over a tenth of a second while it grows, then the overlay ends.
class CExplosionOverlay : public CWarpOverlay {
public:
    static constexpr float kLife = 0.1f;         // seconds
    static constexpr float kGrowthRate = 16.0f;  // size units/s, both sizes

    // Ages the flash by the frame time; false once its life is over.
    bool ShouldKeep() override;

    float m_flTime = 0.0f;  // seconds since creation
    Vector m_vecBaseColor;  // 0..1 per channel, the sprite's colour at creation
};

// Gathers the entities whose partition elements lie within a blast's sphere
// and, when destroyed, pushes each one the blast reaches unblocked.
class CRagdollExplosionEnumerator final : public IPartitionEnumerator {
public:
    CRagdollExplosionEnumerator(const Vector& origin, float radius, float magnitude);
    ~CRagdollExplosionEnumerator();
    CRagdollExplosionEnumerator(const CRagdollExplosionEnumerator&) = delete;
    CRagdollExplosionEnumerator& operator=(const CRagdollExplosionEnumerator&) = delete;

    PartitionIteration EnumElement(IHandleEntity* element) override;
    const char* GetDebugName() const { return "CRagdollExplosionEnumerator"; }

    int32_t Count() const { return m_Entities.Count(); }

    // The push an entity `distance` away takes: magnitude at the centre,
    // falling linearly to 0 at the radius. Pushes of 1 or less are not given.
    static float ForceAt(float distance, float radius, float magnitude);

private:
    CUtlVector<C_BaseEntity*> m_Entities;  // borrowed; gathered this call only
    Vector m_vecOrigin;
    float m_flMagnitude;
    float m_flRadius;
};

// Removes every particle the iteration yields.
void RemoveAllIteratedParticles(CParticleSimulateIterator* iterator);
