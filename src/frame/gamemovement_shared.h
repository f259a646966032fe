// Helpers the movement's source files share (gamemovement_walk.cpp and
// gamemovement_special.cpp); not for callers of the movement.
#pragma once
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

namespace movementshared {

// A surface steeper than this (normal z below it) is a wall to slide down,
// not ground to stand on.
constexpr float kMinStandableNormalZ = 0.7f;

inline float Length(const Vector& v) { return g_FastMath.Sqrt(DotProduct(v, v)); }

// A zero vector stays zero; answers the old length.
inline float Normalize(Vector& v) { return g_FastMath.Normalize(v); }

inline C_BaseEntity* GroundOf(const C_BasePlayer* player) {
    return ClientEntityList().BaseEntityFromHandle(player->m_hGroundEntity);
}

inline bool OnGround(const C_BasePlayer* player) { return GroundOf(player) != nullptr; }

// Movement only runs inside a frame, with the globals record bound.
inline float MoveFrameTime() { return g_pGlobals->frametime; }

}  // namespace movementshared
