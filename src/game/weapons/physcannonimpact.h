// The physics jaw's impact effect, "PhyscannonImpact".
#pragma once
#include "math/vector.h"
#include "render/beams.h"

class CEffectData;
class C_BaseEntity;

// Sparks at the jaw's tip for another player's jaw; for the local player's,
// sparks at the struck point and a beam to it from the view model's tip.
// Nothing unless the data names a weapon with a tip attachment.
void PhyscannonImpact(const CEffectData& data);

// The beam the local player's jaw draws from the start entity's tip to `end`.
BeamDesc PhyscannonImpact_BeamDesc(C_BaseEntity* start, const Vector& end);
