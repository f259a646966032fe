// The engine's sound system as a listener: before it mixes an entity's
// sound it asks the entity where the sound comes from, for the place the
// listener stands.
#pragma once
#include "math/vector.h"

class IClientEntity;

namespace host {

struct SpatialAnswer {
    bool given = false;  // false: the entity gave nothing (a dormant one)
    Vector origin;
    QAngle angles;
    float radius = 0.0f;  // units
};

// Asks for origin, angles and radius at once, the values pre-filled with a
// marker so a field the entity leaves alone shows.
SpatialAnswer AskSpatialInfo(IClientEntity& entity, const Vector& listener);

}  // namespace host
