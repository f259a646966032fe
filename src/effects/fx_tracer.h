// Tracers and near misses: the bright streak a tracer bullet draws from the
// muzzle to where it ended, and the whiz a bullet makes passing close to
// the listener's head, rate-limited by one game system.
#pragma once
#include <cstdint>

#include "frame/gamesystem.h"
#include "math/vector.h"

class CEffectData;

// Effect-record flags of "Tracer".
constexpr int32_t TRACER_FLAG_WHIZ = 0x1;
constexpr int32_t TRACER_FLAG_USEATTACHMENT = 0x2;

// Whiz types ("TracerSound" takes the record's whole flags as one).
constexpr int32_t TRACER_TYPE_DEFAULT = 0x1;
constexpr int32_t TRACER_TYPE_GUNSHIP = 0x2;
constexpr int32_t TRACER_TYPE_STRIDER = 0x4;
constexpr int32_t TRACER_TYPE_WATERBULLET = 0x10;

// Units per second of a tracer whose record gives no speed.
constexpr float kDefaultTracerSpeed = 5000.0f;
// Shots shorter than this (units) are too short to show a streak.
constexpr float kMinTracerDistance = 256.0f;

// The record's start, or where the shooter's attachment is when the record
// asks for it (the first-person view model's, for the local player's own
// weapon) and the attachment can be read.
Vector GetTracerOrigin(const CEffectData& data);
// The streak from start to end at speed (units per second); the near-miss
// sound of a default bullet as well when makeWhiz is set.
void FX_Tracer(const Vector& start, const Vector& end, float speed, bool makeWhiz);
// The local player's own tracer: a brief strip from near the eye towards
// the record's origin. It never whizzes.
void FX_PlayerTracer(const Vector& start, const CEffectData& data);
// The near-miss sound of a bullet from start to end, when it passes close
// enough to the main view and no other whiz is pausing the next one.
void FX_TracerWhiz(const Vector& start, const Vector& end, int32_t type);

class CBulletWhizTimer final : public CAutoGameSystem {
public:
    CBulletWhizTimer() : CAutoGameSystem("CBulletWhizTimer") {}
    // A new level lets the first whiz play at once.
    void LevelInitBeforeEntities() override { m_flNextWhizTime = 0.0f; }

    float NextWhizTime() const { return m_flNextWhizTime; }
    void SetNextWhizTime(float time) { m_flNextWhizTime = time; }

private:
    float m_flNextWhizTime = 0.0f;  // seconds, client time
};

CBulletWhizTimer& BulletWhizTimer();
