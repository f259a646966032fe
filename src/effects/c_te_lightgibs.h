// Three temp entities that hand their event to one service each: the break
// model throws gibs from the local temp-entity pool, the dynamic light takes
// a light from the engine, and the glow sprite is a looping local sprite.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEBreakModel)
DECLARE_NET_RECV_TABLE(DT_TEDynamicLight)
DECLARE_NET_RECV_TABLE(DT_TEGlowSprite)

class C_TEBreakModel : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBreakModel)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    QAngle m_angRotation;
    Vector m_vecSize;      // units, the box the gibs start in
    Vector m_vecVelocity;  // units/s
    int32_t m_nRandomization = 0;  // units/s of spread on the velocity
    int32_t m_nModelIndex = 0;
    int32_t m_nCount = 0;   // 0: as many as the size asks for
    float m_fTime = 0.0f;   // seconds of life
    int32_t m_nFlags = 0;   // only the low byte is used
};

class C_TEDynamicLight : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEDynamicLight)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    float m_fRadius = 0.0f;  // units
    int32_t r = 0, g = 0, b = 0;  // 0..255
    int32_t exponent = 0;         // power of two on the colour
    float m_fTime = 0.0f;         // seconds of life
    float m_fDecay = 0.0f;        // radius lost per second
};

class C_TEGlowSprite : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEGlowSprite)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    int32_t m_nModelIndex = 0;
    float m_fScale = 0.0f;
    float m_fLife = 0.0f;       // seconds
    int32_t m_nBrightness = 0;  // 0..255
};

// The key of the light a received dynamic light takes: above any entity's
// index, so that it never takes over an entity's own light.
constexpr int32_t kTempEntityDynamicLightKey = 0x10000000;
