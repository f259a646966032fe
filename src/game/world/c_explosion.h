// The game's explosion: a temporary event of one of four kinds, sent by the
// server or fired locally by the temp-entity system. Its one object bursts
// three groups of smoke particles (core puffs, fast sparks and a ring) into
// an explosion emitter, shaped by what surfaces lie around the blast.
#pragma once
#include <cstdint>

#include "effects/c_te_particlesystem.h"
#include "math/vector.h"

class CParticleRenderIterator;
class CParticleSimulateIterator;

DECLARE_NET_RECV_TABLE(DT_explosion)

class C_explosion : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_explosion)

    // The shape of the last burst, probed from its surroundings.
    struct record {
        Vector position;
        Vector normal{0.0f, 0.0f, 1.0f};  // away from nearby surfaces; up in open space
        float scale = 2.0f;               // 1 + how much the probes found; 2 in open space
        float spread = 0.7f;              // 1 - 0.15 x scale: tighter near walls
    };

    // Kinds 1..4; any other draws nothing.
    static constexpr int32_t kKinds = 4;
    // Probe length of the surface search, units.
    static constexpr float kProbeLength = 32.0f;

    C_explosion() = default;

    // Bursts the received kind at the received origin.
    void PostDataUpdate(int32_t updateType) override;

    // Fills the one object with the kind and position and bursts it.
    static void create_at(int32_t kind, const Vector& position);

    // One direction of the blast probe: a line trace of `length` units from
    // the position along the direction against solids; answers
    // h = 1 - fraction and turns the direction into -direction x h, so that
    // a wall close by pushes the blast away from it.
    static float probe_direction(const Vector& position, Vector& direction, float length);

    // The one object's record: the last burst's, whoever fired it.
    static const record& last_record();

    // ---- Added at the end of the table ----
    virtual void DrawParticles(CParticleRenderIterator*) {}
    // Lets go of every particle of the list it is handed.
    virtual void StepParticles(CParticleSimulateIterator* iterator);

    uint8_t m_type = 0;  // explosion kind 1..4
    record m_record;     // filled by each burst
};

// The surface probe of the game's explosion record: `length`-unit probes
// along the six axes; the normal points away from what they found and the
// record's scale becomes 1 + their sum (straight up and 2 in open space).
// The blast-direction search of the effects is the one implementation.
void ProbeExplosionSurface(const Vector& position, float length, Vector& normal, float& recordScale);
