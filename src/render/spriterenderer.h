// What every entity that carries a sprite shares: glow fading by pixel
// visibility and distance, the sprite's axes by orientation, and the quad
// itself. The sprite entity, the fire sprites, the plasma sprite and the
// local temporary entities inherit it; the tools draw their sprites with it.
#pragma once
#include <cstdint>

#include "effects/pixelvis.h"
#include "lattice/convar.h"
#include "math/vector.h"

class C_BaseEntity;
class CSpriteMaterialBinding;
struct model_t;

// Render modes and effect the sprite drawing tells apart.
constexpr int32_t kSpriteRenderNormal = 0;
constexpr int32_t kSpriteRenderGlow = 3;
constexpr int32_t kSpriteRenderWorldGlow = 9;  // glows without keeping its screen size
constexpr int32_t kSpriteRenderFxNoDissipation = 14;

class C_SpriteRenderer {
public:
    C_SpriteRenderer() = default;
    virtual ~C_SpriteRenderer() = default;

    // 0..1: how strongly a glow at `position` shows. Unless the effect is
    // 14 (no dissipation), it fades past 1200 units and, for glow mode 3,
    // *scale grows with distance so that the glow keeps its screen size.
    virtual float GetGlowFactor(CSpriteMaterialBinding* sprite, const Vector& position, int32_t renderMode,
                                int32_t renderFx, int32_t alpha, float* scale);

    // 1 when drawn. `attachedTo` (may be null) moves the sprite to its
    // attachment `attachment`; the axes still come from `origin`.
    int32_t DrawSprite(C_BaseEntity* entity, const model_t* model, const Vector& origin, const QAngle& angles,
                       float frame, C_BaseEntity* attachedTo, int32_t attachment, int32_t renderMode,
                       int32_t renderFx, int32_t alpha, int32_t red, int32_t green, int32_t blue, float scale,
                       float hdrColorScale = 1.0f);

    // False (nothing to draw) for an orientation seen edge-on or unknown.
    static bool GetSpriteAxes(int32_t orientation, const Vector& origin, const QAngle& angles, Vector& forward,
                              Vector& right, Vector& up);
    // One quad of the sprite's current frame around `origin`. A scale of 0
    // or less draws the sprite at its own size.
    static void DrawSpriteModelQuad(C_BaseEntity* entity, CSpriteMaterialBinding* sprite, const Vector& origin,
                                    float scale, float frame, int32_t renderMode, int32_t red, int32_t green,
                                    int32_t blue, int32_t alpha, const Vector& forward, const Vector& right,
                                    const Vector& up, float hdrColorScale);

protected:
    // The glow factor asked through `handle` (null: by line of sight alone)
    // with a proxy of that size (the sprite entity sends its own).
    static float GlowFactorFor(PixelVisHandle* handle, float proxySize, CSpriteMaterialBinding* sprite,
                               const Vector& position, int32_t renderMode, int32_t renderFx, int32_t alpha,
                               float* scale);

    PixelVisHandle m_queryHandle = 0;
};

extern ConVar r_drawsprites;
