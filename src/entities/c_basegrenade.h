// A thrown explosive: a combat character that carries its damage, blast
// radius and thrower, and the detonation step the game's grenades share.
#pragma once
#include <cstdint>

#include "entities/c_basecombatcharacter.h"
#include "entities/ehandle.h"
#include "math/vector.h"

struct TraceResult;

DECLARE_NET_RECV_TABLE(DT_BaseGrenade)

class C_BaseGrenade : public C_BaseCombatCharacter {
public:
    // The trace a detonation looks for the ground with.
    static constexpr uint32_t kDetonationMask = 0x600400Bu;
    static constexpr float kDetonationRise = 8.0f;   // units above the origin
    static constexpr float kDetonationDrop = 24.0f;  // units below it
    // The damage type a detonation explodes with: a blast.
    static constexpr int32_t kBlastDamageType = 64;

    C_BaseGrenade();
    ~C_BaseGrenade() override;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CBaseGrenade"; }  // 13
    const char* GetTypeLabel() const override { return "C_BaseGrenade"; }     // 16
    datadesc_t* GetPredictionFieldList() override;                            // 17
    // The entity's own blood colour, not the character's.
    int32_t GetBleedColor() override { return C_BaseEntity::GetBleedColor(); }  // 26
    // Caches the explosion's script sound.
    void LoadAssets() override;  // 30

    // ---- Added operations, in this order ----
    // What the explosion does with the ground trace; nothing on the client.
    virtual void Explode(TraceResult* trace, int32_t damageType);
    // Clears the think, traces down for the ground and explodes there.
    virtual void TraceAndExplode();
    virtual Vector GetBlastImpulse() { return Vector(0.0f, 0.0f, 0.0f); }
    virtual void ReservedGrenadeSlot1() {}
    virtual void DetonateNow();
    virtual float GetScreenShakeAmplitude() { return 25.0f; }
    virtual float GetScreenShakeRadius() { return 750.0f; }
    virtual float GetBlastDamage() { return m_flDamage; }
    virtual float GetBlastRadius() { return m_DmgRadius; }
    // Both setters write only a change.
    virtual void SetBlastDamage(float damage);
    virtual void SetBlastRadius(float radius);
    virtual void ReservedGrenadeSlot2() {}
    virtual void ReservedGrenadeSlot3() {}
    virtual void ReservedGrenadeSlot4() {}
    virtual void ReservedGrenadeSlot5() {}

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    static C_BaseEntity* CreateFromMap();

    // ---- Fields ----
    bool m_bReservedFlag = false;
    bool m_bIsLive = false;      // armed
    float m_DmgRadius = 100.0f;  // units
    int32_t m_iReserved = 0;
    float m_flDamage = 0.0f;
    EHandle m_hThrower;  // -1: none
};
