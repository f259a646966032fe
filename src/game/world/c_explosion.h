// The game's explosion temp entity: one static object with the explosion's
// kind and origin, drawn when the server sends one or when the temp-entity
// system fires one locally.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_explosion {
public:
    // Fills the one object with the kind and position and bursts it.
    // Stand-in: the burst comes with the game's effects; until then every
    // call is recorded.
    static void create_at(int32_t kind, const Vector& position);

    // One direction of the blast probe: a line trace of `length` units from
    // the position along the direction against solids; answers
    // h = 1 - fraction and turns the direction into -direction x h, so that
    // a wall close by pushes the blast away from it.
    static float probe_direction(const Vector& position, Vector& direction, float length);

    uint8_t m_type = 0;  // explosion kind 1..4
    Vector m_vecOrigin;

    static C_explosion& Instance();
    // Bursts since the last clear.
    static int32_t BurstCount();
    static void ClearBursts();
};

// The surface probe of the game's explosion record: `length`-unit probes
// along the six axes; the normal points away from what they found and the
// record's scale becomes 1 + their sum (straight up and 2 in open space).
void ProbeExplosionSurface(const Vector& position, float length, Vector& normal, float& recordScale);
