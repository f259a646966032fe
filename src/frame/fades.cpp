/*
 * Turns an entity's position and size into one alpha. The distance part compares squared distances
 * from the current view origin, scaled by the local player's zoom; the render part adds the
 * model-info screen fades for a bounding sphere and keeps the lowest of the three. Both read the
 * view and player as they stand at the call, so the result holds for that view only.
 */
#include "frame/fades.h"

#include <algorithm>
#include <cmath>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "render/viewrender.h"

namespace {

// How far before the maximum a fade starts when no minimum is given.
constexpr float kDefaultFadeSpan = 400.0f;

}  // namespace

uint8_t Compute_DistanceFadeAlpha(C_BaseEntity* entity, float minDistance, float maxDistance) {
    if (minDistance <= 0.0f && maxDistance <= 0.0f) return 255;
    // The swap must precede the negative test: a pair of 500 and -1 becomes -1 and 500, and the
    // next line then makes the minimum 100.
    if (minDistance > maxDistance) std::swap(minDistance, maxDistance);
    if (minDistance < 0.0f) minDistance = std::max(maxDistance - kDefaultFadeSpan, 0.0f);

    const Vector delta = entity->GetWorldCenter() - View_CurrentOrigin();
    float distanceSq = DotProduct(delta, delta);
    // A zoomed view brings things nearer: fade by the apparent distance.
    if (C_BasePlayer* local = C_BasePlayer::LocalPlayer()) {
        const float zoom = local->GetFOVZoomRatio();
        // The ratio is squared because the distance is: at a ratio of 0.5, 1000 units count as
        // 500.
        distanceSq *= zoom * zoom;
    }

    const float minSq = minDistance * minDistance;
    const float maxSq = maxDistance * maxDistance;
    if (distanceSq <= minSq) return 255;
    if (distanceSq >= maxSq) return 0;
    // Between the two bounds maxSq > minSq, so the span is never 0 here.
    const float falloff = 255.0f / (maxSq - minSq);
    // For bounds 600 and 1000 at distance 800, 255 / 640000 * 360000 gives 143, not the 127 of a
    // linear fade.
    const int32_t alpha = static_cast<int32_t>(falloff * (maxSq - distanceSq));
    return static_cast<uint8_t>(std::clamp(alpha, 0, 255));
}

uint8_t Compute_RenderFadeAlpha(C_BaseEntity* entity, float minDistance, float maxDistance, float fadeScale) {
    if (g_bMakingDevShots || cl_leveloverview.GetFloat() > 0.0f) return 255;

    const uint8_t distanceAlpha = Compute_DistanceFadeAlpha(entity, minDistance, maxDistance);

    Vector mins, maxs;
    entity->GetDrawBounds(mins, maxs);
    const Vector diagonal = maxs - mins;
    const float radius = 0.5f * std::sqrt(DotProduct(diagonal, diagonal));

    Vector center = entity->GetRenderPosition();
    const model_t* model = entity->GetModelObject();
    if (model && g_pModelInfo && g_pModelInfo->GetModelType(model) == MODEL_TYPE_BRUSH) {
        // A brush model's origin may lie far from its geometry.
        Vector worldMins, worldMaxs;
        entity->GetDrawBoundsInWorld(worldMins, worldMaxs);
        center = (worldMins + worldMaxs) * 0.5f;
    }

    uint8_t levelAlpha = 255;
    uint8_t viewAlpha = 255;
    if (g_pModelInfo) {
        levelAlpha = g_pModelInfo->ComputeLevelScreenFade(center, radius, fadeScale);
        // When the view fade is suppressed, viewAlpha stays 255 and so cannot lower the minimum
        // below.
        if (!g_pEngineClient || !g_pEngineClient->SuppressesViewScreenFade())
            viewAlpha = g_pModelInfo->ComputeViewScreenFade(center, radius, fadeScale);
    }
    return std::min({distanceAlpha, levelAlpha, viewAlpha});
}
