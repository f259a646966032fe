// The parameters of a client effect dispatched by name; the same record
// travels on the network as "DT_EffectData".
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "math/vector.h"

class IClientRenderable;
class C_BaseEntity;

class CEffectData {
public:
    CEffectData();

    // What the entity handle names in the client entity list: its renderable
    // part, the entity, its index; null (or -1) when the handle does not
    // resolve.
    IClientRenderable* ResolveRenderable() const;
    C_BaseEntity* ResolveEntity() const;
    int32_t ResolveEntityIndex() const;

    Vector m_vOrigin;
    Vector m_vStart;
    Vector m_vNormal;
    QAngle m_vAngles;
    int32_t m_fFlags = 0;
    EHandle m_hEntity;  // networked as "entindex"; none by default
    float m_flScale = 1.0f;
    float m_flMagnitude = 0.0f;
    float m_flRadius = 0.0f;
    int32_t m_nAttachmentIndex = 0;
    int16_t m_nSurfaceProp = 0;
    int32_t m_nMaterial = 0;
    int32_t m_nDamageType = 0;
    int32_t m_nHitBox = 0;
    uint8_t m_nColor = 0;
    int32_t m_iEffectName = 0;
};
