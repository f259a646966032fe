// What every sprite drawer shares: the glow blend of a pixel-visibility
// query, the sprite's axes by orientation, and the quad itself.
//
// Stand-ins until the sprite renderer and pixel visibility exist: the glow
// sees every point fully visible and near, the axes follow the angles
// whatever the orientation, and the quad is recorded rather than drawn.
#pragma once
#include <cstdint>

#include "effects/pixelvis.h"
#include "math/vector.h"

class C_BaseEntity;
class CSpriteMaterialBinding;


// 0..1; may change *scale so the glow keeps its size on screen.
float Sprite_GlowBlend(PixelVisQueryParams& params, PixelVisHandle* handle, int32_t renderMode,
                       int32_t renderFx, int32_t alpha, float* scale);
void GetSpriteAxes(int32_t orientation, const Vector& origin, const QAngle& angles, Vector& forward,
                   Vector& right, Vector& up);
void DrawSpriteModelQuad(C_BaseEntity* entity, CSpriteMaterialBinding* sprite, const Vector& origin,
                         float scale, float frame, int32_t renderMode, int32_t r, int32_t g, int32_t b,
                         int32_t a, const Vector& forward, const Vector& right, const Vector& up,
                         float colorScale);

// What the stand-in quad recorded.
struct SpriteQuadRecord {
    C_BaseEntity* entity = nullptr;  // not owned
    CSpriteMaterialBinding* sprite = nullptr;
    Vector origin;
    float scale = 0.0f;
    float frame = 0.0f;
    int32_t renderMode = 0;
    int32_t rgba[4] = {};
    Vector forward, right, up;
    float colorScale = 0.0f;
};
int32_t SpriteQuad_Count();
const SpriteQuadRecord& SpriteQuad_Last();
