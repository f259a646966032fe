// The shapes beams are drawn as: a noisy line that can fork, a noisy line
// with fade and sine options, a spline through points, a flat disk, a
// flared cylinder band, a ring, a trail of points, a curve, and the halo
// quad at a beam's end. They share one prologue (binding the sprite's
// material), one noise scheme (a table of offsets sampled along the beam)
// and one way of making geometry (strips through CBeamSegDraw or vertices
// through CMeshWriter).
#pragma once
#include <cstdint>

#include "math/vector.h"

struct model_t;
class IMaterial;
class CSpriteMaterialBinding;

// Beam flags the shapes read.
constexpr int32_t FBEAM_SINENOISE = 0x10;
constexpr int32_t FBEAM_FADEIN = 0x40;
constexpr int32_t FBEAM_FADEOUT = 0x80;
// The noisy line's texture runs once along the beam whatever its length.
constexpr int32_t FBEAM_TEXTURE_ONCE = 0x200;

// Nested forks a forked line draws at most. The fork rule alone never stops
// once the end width is above about 2.8: each fork's start width tends to a
// fixed point above 1.
constexpr int32_t kBeamMaxForkDepth = 4;

// What every shape is drawn with.
struct BeamShapeParams {
    int32_t cap = 128;               // segment cap M; the noise table holds this many floats
    const float* noise = nullptr;    // offsets in beam widths
    const model_t* model = nullptr;  // the beam's sprite model
    float frame = 0.0f;              // animation frame, truncated
    int32_t renderMode = 0;
    float startWidth = 0.0f;  // world units
    float endWidth = 0.0f;    // world units
    float amplitude = 0.0f;   // noise scale
    float a = 0.0f;           // phase; a x b is the texture scroll
    float b = 0.0f;
    int32_t segments = 0;  // N
    int32_t flags = 0;
    Vector color;             // 0..1 each
    float fadeLength = 0.0f;  // world units
    float hdrScale = 1.0f;
};

// One point of a trail; the list runs newest first and ends at a null next.
struct BeamTrailPoint {
    BeamTrailPoint* next = nullptr;
    float dieTime = 0.0f;  // client seconds
    Vector position;
    Vector velocity;  // always zero: trail points stay where they were dropped
};

// The manager's generator that refills a noise table (table, length, scale).
using BeamNoiseFn = void (*)(float* table, int32_t length, float scale);

// Binds the sprite's material (or the wireframe one) with the frame and
// render mode; the sprite, or null when the model has none or it has no
// material.
CSpriteMaterialBinding* BeamShape_BindMaterial(const model_t* model, float frame, int32_t renderMode);
// One quad of half-size `size` around origin in the current view's plane.
void BeamShape_HaloQuad(IMaterial* material, const Vector& origin, float size, const Vector& color,
                        float hdrScale);
void BeamShape_Halo(const model_t* model, float frame, int32_t renderMode, const Vector& origin, float size,
                    const Vector& color, float hdrScale);
// A unit direction across the beam in the view plane.
Vector BeamShape_Perpendicular(const Vector& delta);
void BeamShape_NoisePoint(Vector& out, int32_t i, int32_t tableLength, const float* table,
                          const Vector& start, const Vector& delta, const Vector& perpendicular,
                          int32_t segments, float a, float amplitude, float fraction, int32_t flags);
// Brightness 0..1 at fraction f along a beam for fade fraction F.
float BeamShape_Brightness(float f, float fadeFraction, int32_t flags);

// depth: forks above this one (0 for the beam itself).
void BeamShape_ForkedLine(const BeamShapeParams& params, const Vector& start, const Vector& delta,
                          int32_t depth = 0);
void BeamShape_NoisyLine(const BeamShapeParams& params, const Vector& start, const Vector& delta);
// Through `count` control points; a halo model draws a halo of haloSize at
// the last one.
void BeamShape_Spline(const BeamShapeParams& params, const Vector* points, int32_t count,
                      const model_t* haloModel, float haloSize);
void BeamShape_Disk(const BeamShapeParams& params, const Vector& center, const Vector& size);
void BeamShape_Cylinder(const BeamShapeParams& params, const Vector& center, const Vector& size);
// The table is refilled through `refill` as the ring goes round.
void BeamShape_Ring(const BeamShapeParams& params, float* noise, BeamNoiseFn refill, const Vector& start,
                    const Vector& delta);
void BeamShape_Trail(const BeamShapeParams& params, const BeamTrailPoint* head, float fadeTime, float now);
void BeamShape_Curve(const BeamShapeParams& params, const Vector& p0, const Vector& p1, const Vector& p2);
// The curve by its other name: a uniform-width strip from start through
// control to end, with the texture scrolled by `scroll`, onto the material
// bound last.
void Beam_DrawQuadratic(const Vector& start, const Vector& control, const Vector& end, float width,
                        const Vector& color, float scroll);

// The segment count a ring asked for `segments` uses under cap M.
int32_t BeamShape_RingSegments(int32_t segments, int32_t cap);
