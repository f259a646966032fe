// The flashlight's projection as the shadow manager builds it from the
// owner's flashlight state.
#pragma once
#include "engine/enginerender.h"
#include "math/matrix4x4.h"
#include "math/vector.h"

// The light's right and up for a unit direction: taken across the world's
// up axis, or across +y when the light points nearly straight up or down.
void Flashlight_BuildBasis(const Vector& direction, Vector& right, Vector& up);
// Perspective texture projection (the field of view both ways, near and far
// distance) times the light's view (rows right, up, direction, placed at
// the state's position): world points in the light's volume map into 0..1.
void Flashlight_BuildWorldToTexture(const FlashlightState_t& state, Matrix4x4& worldToTexture);
// The twelve edges of the light's volume as red debug lines for one frame,
// depth-tested; nothing when the matrix cannot be inverted.
void Flashlight_DrawFrustum(const Matrix4x4& worldToTexture);
