// The base of the particle temp entities (show line, sparks, gauss bursts,
// the game's sprays and explosions): a receiver of one origin. Its own event
// draws nothing. Unlike other receivers the engine may also make it as an
// entity; such an object sits on the dynamic list until the next level
// start.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEParticleSystem)

class C_TEParticleSystem : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEParticleSystem)

    // Create function of the class record: a new object on the dynamic list,
    // null when it cannot be allocated.
    static IClientNetworkable* CreateObject(int32_t entityIndex, int32_t serialNumber);

    C_TEParticleSystem() = default;
    void PostDataUpdate(int32_t) override {}

    Vector m_vecOrigin;  // received as three floats

protected:
    explicit C_TEParticleSystem(DynamicObject tag) : C_BaseTempEntity(tag) {}
};
