// Small temp entities that pass what they receive to one operation of
// another service: metal sparks, ricochets and energy splashes go to the
// effects interface; bubbles, bubble trails, fizz and the removal of a
// player's attached sprites go to the local temp entities. The large funnel
// draws its own particles, and the impact event receives its fields and
// draws nothing.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "effects/c_te_particlesystem.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEMetalSparks)
DECLARE_NET_RECV_TABLE(DT_TEArmorRicochet)
DECLARE_NET_RECV_TABLE(DT_TEEnergySplash)
DECLARE_NET_RECV_TABLE(DT_TEBubbles)
DECLARE_NET_RECV_TABLE(DT_TEBubbleTrail)
DECLARE_NET_RECV_TABLE(DT_TEFizz)
DECLARE_NET_RECV_TABLE(DT_TELargeFunnel)
DECLARE_NET_RECV_TABLE(DT_TEKillPlayerAttachments)
DECLARE_NET_RECV_TABLE(DT_TEImpact)

// The funnel's grid: x and y from -256 in steps of 24 up to 248, 22 each.
constexpr int32_t kFunnelHalfWidth = 256;
constexpr int32_t kFunnelStep = 24;
constexpr int32_t kFunnelParticles = 22 * 22;

class C_TEMetalSparks : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEMetalSparks)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecPos;
    Vector m_vecDir;
};

class C_TEArmorRicochet : public C_TEMetalSparks {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEArmorRicochet)
    void PostDataUpdate(int32_t updateType) override;
};

class C_TEEnergySplash : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEEnergySplash)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecPos;
    Vector m_vecDir;
    // Received as one byte, which may hold any value: a bool read from it
    // would be undefined.
    uint8_t m_bExplosive = 0;
};

class C_TEBubbles : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBubbles)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecMins;
    Vector m_vecMaxs;
    float m_fHeight = 0.0f;  // how far the bubbles rise, units
    int32_t m_nModelIndex = 0;
    int32_t m_nCount = 0;
    float m_fSpeed = 0.0f;  // sideways drift, units/s
};

class C_TEBubbleTrail : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBubbleTrail)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecMins;         // the trail's start
    Vector m_vecMaxs;         // and end
    float m_flWaterZ = 0.0f;  // the surface the bubbles rise to
    int32_t m_nModelIndex = 0;
    int32_t m_nCount = 0;
    float m_fSpeed = 0.0f;
};

class C_TEFizz : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEFizz)
    // Nothing, and no message, when the index names no entity.
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_nEntity = 0;  // a brush entity's index
    int32_t m_nModelIndex = 0;
    int32_t m_nDensity = 0;
    int32_t m_nCurrent = 0;
};

// m_vecOrigin of the base is where the funnel meets.
class C_TELargeFunnel : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TELargeFunnel)
    void PostDataUpdate(int32_t updateType) override;
    // The particles: flying into the origin from a grid around it, or out
    // of it when reversed.
    void CreateFunnel();

    int32_t m_nModelIndex = 0;  // sent, not drawn with
    int32_t m_nReversed = 0;
};

class C_TEKillPlayerAttachments : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEKillPlayerAttachments)
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_nPlayer = 0;  // entity index of a player
};

// Received and kept; nothing on this client draws it.
class C_TEImpact : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEImpact)
    void PostDataUpdate(int32_t) override {}
    // Two hooks a game may fill for its own impacts; empty here.
    virtual void PlayImpactSound(int32_t) {}
    virtual void PerformCustomEffects(int32_t, int32_t) {}

    Vector m_vecOrigin;
    Vector m_vecNormal;
    int32_t m_iType = -1;  // none until the server says
    uint8_t m_ucFlags = 0;
};
