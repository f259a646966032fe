// The shot record, the line and box traces every entity uses, and the
// console variables of bullets and traces. The firing itself, impacts,
// decals, blood and tracers are operations of C_BaseEntity
// (c_baseentity_bullets.cpp).
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "math/vector.h"

class C_BaseEntity;
class ConVar;
class IHandleEntity;

// BulletShotInfo flags.
constexpr uint32_t kShotFirstAlongAim = 0x1;       // the first of several bullets goes exactly along the aim
constexpr uint32_t kShotNoDamageInWater = 0x2;     // bullets that hit water deal no damage
constexpr uint32_t kShotWaterImpactEffects = 0x4;  // bullets that hit water still make impact effects

// What bullets trace against, and the same plus the two liquids.
constexpr uint32_t kMaskShot = 0x46004003u;
constexpr uint32_t kMaskShotWater = 0x46004033u;
// The two liquid kinds: slime 0x10 and water 0x20.
constexpr int32_t kContentsLiquid = 0x30;
constexpr int32_t kContentsSlime = 0x10;

struct BulletShotInfo {
    int32_t m_iShots = 1;
    Vector m_vecSrc;
    Vector m_vecDirShooting;
    Vector m_vecSpread;            // x along the right vector, y along the up vector
    float m_flDistance = 8192.0f;  // units
    int32_t m_iAmmoType = -1;      // index into the ammunition table; -1 none
    int32_t m_iTracerFreq = 4;     // every n-th bullet draws a tracer; 0 none
    int32_t m_iDamage = 0;         // per bullet; 0 asks the game rules
    int32_t m_iPlayerDamage = 0;   // to players; 0: the ammunition's when its flag 2 is set
    uint32_t m_nFlags = 0;         // kShot... bits
    float m_flDamageForceScale = 1.0f;
    C_BaseEntity* m_pAttacker = nullptr;             // credited; null: the firing entity. Borrowed.
    C_BaseEntity* m_pAdditionalIgnoreEnt = nullptr;  // bullets pass through it. Borrowed.
};

// The next of 128 static vectors, wrapping: for callers that hand back a
// reference to a value computed on the spot. A vector stays valid until 127
// more have been taken.
Vector& AllocTempVector();

// The collision group of a trace that meets every entity.
constexpr int32_t kNoCollisionGroup = 0;
// Water and slime: what a trace looking for a liquid's surface stops at.
constexpr uint32_t kLiquidMask = 0x4030;

// Traces through the engine's trace service; while "r_visualizetraces" is
// set each is drawn through the debug overlay, red for lines and yellow for
// boxes.
void Trace_Line(const Vector& start, const Vector& end, uint32_t mask, IHandleEntity* ignore,
                int32_t collisionGroup, TraceResult* result);
void Trace_LineFiltered(const Vector& start, const Vector& end, uint32_t mask, ITraceFilter* filter,
                        TraceResult* result);
void Trace_HullFiltered(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs,
                        uint32_t mask, ITraceFilter* filter, TraceResult* result);
void Trace_Hull(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs, uint32_t mask,
                IHandleEntity* ignore, int32_t collisionGroup, TraceResult* result);
// A prepared ray; drawn red.
void Trace_Ray(const RaySweep& ray, uint32_t mask, IHandleEntity* ignore, int32_t collisionGroup,
               TraceResult* result);


extern ConVar ai_shot_bias_min;
extern ConVar ai_shot_bias_max;
extern ConVar ai_debug_shoot_positions;
extern ConVar qx2_episodic;
extern ConVar r_visualizetraces;
