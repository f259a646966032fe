// The spray burst: a temporary event that throws 48 puffs of mist out of a
// small box around its origin, tinted by the received colour, into a spray
// emitter that slows them on every step.
#pragma once
#include <cstdint>

#include "effects/c_te_particlesystem.h"
#include "math/vector.h"

class CParticleSimulateIterator;

DECLARE_NET_RECV_TABLE(DT_spray_system)

class c_spray_system : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(c_spray_system)

    static constexpr int32_t kParticles = 48;
    static constexpr float kLifetime = 2.0f;  // seconds

    c_spray_system() = default;
    void PostDataUpdate(int32_t updateType) override;

    // ---- Added at the end of the table ----
    virtual bool IsSimulationWanted() { return true; }
    virtual void SetSimulationWanted(bool) {}
    virtual void StepParticles(CParticleSimulateIterator*) {}

    // m_vecOrigin (the base's) is the burst centre.
    Vector m_vecAngles;       // received, not used
    Vector m_color;           // 0..1 per channel
    float m_duration = 0.0f;  // received, not used
};
