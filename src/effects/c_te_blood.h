// The blood temp entities: a sprite at a wound (the spray and drop sprite of
// the local temp entities with a small burst of blood particles) and a stream
// of blood particles that arcs away from its origin and drips.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "effects/c_te_particlesystem.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEBloodSprite)
DECLARE_NET_RECV_TABLE(DT_TEBloodStream)

// Particles of the stream's first pass, the jet itself.
constexpr int32_t kBloodStreamJetParticles = 100;
// The sprite sits this far along its direction from the wound, so that it
// is not buried in the surface that bled.
constexpr float kBloodSpriteLift = 4.0f;

class C_TEBloodSprite : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBloodSprite)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecOrigin;                  // the wound
    Vector m_vecDirection;               // of the spray
    int32_t r = 0, g = 0, b = 0, a = 0;  // 0..255 as sent; held to it before use
    int32_t m_nDropModel = 0;
    int32_t m_nSprayModel = 0;
    int32_t m_nSize = 0;
};

// m_vecOrigin of the base is where the stream starts.
class C_TEBloodStream : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEBloodStream)
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecDirection;
    int32_t r = 0, g = 0, b = 0, a = 0;
    int32_t m_nAmount = 0;  // strength: the jet's speed and the drips' count
};
