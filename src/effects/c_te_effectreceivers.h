// Temp entities that hand their event to another service as it arrives: the
// muzzle flash and the smoke of the effects interface, and the thrown physics
// prop, the animated sprite and the sprite spray of the local temp entities.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEMuzzleFlash)
DECLARE_NET_RECV_TABLE(DT_TEPhysicsProp)
DECLARE_NET_RECV_TABLE(DT_TESmoke)
DECLARE_NET_RECV_TABLE(DT_TESprite)
DECLARE_NET_RECV_TABLE(DT_TESpriteSpray)

class C_TEMuzzleFlash : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEMuzzleFlash)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    QAngle m_vecAngles;
    float m_flScale = 1.0f;  // a flash the server sent without a scale is full size
    int32_t m_nType = 0;
};

class C_TEPhysicsProp : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEPhysicsProp)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    QAngle m_angRotation;
    Vector m_vecVelocity;  // units/s
    int32_t m_nModelIndex = 0;
    int32_t m_nSkin = 0;
    int32_t m_nFlags = 0;  // bit 0: the prop breaks at once
    int32_t m_nEffects = 0;
};

class C_TESmoke : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TESmoke)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    int32_t m_nModelIndex = 0;
    float m_fScale = 0.0f;
    int32_t m_nFrameRate = 0;  // frames/s
};

class C_TESprite : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TESprite)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    int32_t m_nModelIndex = 0;
    float m_fScale = 0.0f;
    int32_t m_nBrightness = 0;  // 0..255
};

class C_TESpriteSpray : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TESpriteSpray)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;
    Vector m_vecDirection;
    int32_t m_nModelIndex = 0;
    float m_fNoise = 0.0f;  // spread, hundredths
    int32_t m_nCount = 0;
    int32_t m_nSpeed = 0;  // units/s x 5
};

// A received float scaled and turned into an integer: NaN gives 0 and values
// past the integer range stop at its ends, where a bare conversion would be
// undefined.
int32_t TE_ScaledToInt(float value, float factor);
