/*
 * Answers glow and axis queries from the arguments alone, and copies each quad request into one
 * shared record beside a running count. Each draw overwrites the record, so a caller has to read
 * it before the next one.
 */
#include "effects/spritedrawhelpers.h"

#include "math/mathlib.h"

namespace {
// Render effect whose glow is the visible fraction times alpha, unscaled.
constexpr int32_t kRenderFxNoDissipation = 14;

SpriteQuadRecord g_lastQuad;
int32_t g_quadCount = 0;
}  // namespace

// Only the no-dissipation effect looks at alpha: 51 gives 0.2, while any other effect gives 1 even
// at alpha 0. The scale is left untouched.
float Sprite_GlowBlend(PixelVisQueryParams&, PixelVisHandle*, int32_t, int32_t renderFx, int32_t alpha,
                       float*) {
    // Fully visible and within full-strength distance.
    if (renderFx == kRenderFxNoDissipation) return static_cast<float>(alpha) / 255.0f;
    return 1.0f;
}

void GetSpriteAxes(int32_t, const Vector&, const QAngle& angles, Vector& forward, Vector& right, Vector& up) {
    QAngle_ToBasis(angles, &forward, &right, &up);
}

void DrawSpriteModelQuad(C_BaseEntity* entity, CSpriteMaterialBinding* sprite, const Vector& origin,
                         float scale, float frame, int32_t renderMode, int32_t r, int32_t g, int32_t b,
                         int32_t a, const Vector& forward, const Vector& right, const Vector& up,
                         float colorScale) {
    g_lastQuad.entity = entity;
    g_lastQuad.sprite = sprite;
    g_lastQuad.origin = origin;
    g_lastQuad.scale = scale;
    g_lastQuad.frame = frame;
    g_lastQuad.renderMode = renderMode;
    g_lastQuad.rgba[0] = r;
    g_lastQuad.rgba[1] = g;
    g_lastQuad.rgba[2] = b;
    g_lastQuad.rgba[3] = a;
    g_lastQuad.forward = forward;
    g_lastQuad.right = right;
    g_lastQuad.up = up;
    g_lastQuad.colorScale = colorScale;
    // Never reset, so callers wanting the quads of one pass compare counts before and after.
    ++g_quadCount;
}

int32_t SpriteQuad_Count() { return g_quadCount; }
// The reference is to the shared record, so its contents change with later draws.
const SpriteQuadRecord& SpriteQuad_Last() { return g_lastQuad; }
