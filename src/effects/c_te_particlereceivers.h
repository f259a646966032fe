// The particle temp entities of this module: the show line, a dotted line of
// points the server draws for debugging, and sparks.
#pragma once
#include <cstdint>

#include "effects/c_te_particlesystem.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEShowLine)
DECLARE_NET_RECV_TABLE(DT_TESparks)

// Spacing of the show line's points, units.
constexpr float kShowLineSpacing = 3.0f;
// How long each point stands, seconds.
constexpr float kShowLineLife = 30.0f;

class C_TEShowLine : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEShowLine)
    // Points from m_vecOrigin to m_vecEnd. A line longer than the particle
    // budget stops where the budget does; one of no finite length draws
    // nothing.
    void PostDataUpdate(int32_t updateType) override;

    Vector m_vecEnd;
};

class C_TESparks : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TESparks)
    void PostDataUpdate(int32_t updateType) override;

    int32_t m_nMagnitude = 0;
    int32_t m_nTrailLength = 0;
    Vector m_vecDir;
};
