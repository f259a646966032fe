/*
 * Draws a sprite as one camera-related or freely oriented quad. DrawSprite checks the model, finds
 * the position, works out blend and glow, asks GetSpriteAxes for a basis and hands everything to
 * DrawSpriteModelQuad. Glow strength comes from a pixel visibility query multiplied by a distance
 * falloff, and the same step can enlarge the sprite. The render view's blend is shared state that
 * DrawSprite reads and then overwrites, so it has to be set as wanted before each call.
 */
#include "render/spriterenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/clientinterfaces.h"
#include "engine/enginerender.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "render/viewdebug.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/meshwriter.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"

// 0 draws no sprites through DrawSprite, and 2 draws them in wireframe.
ConVar r_drawsprites("r_drawsprites", "1", 0x4000);

namespace {

// Used by GetGlowFactor; a class with its own proxy size passes that to GlowFactorFor instead.
constexpr float kDefaultGlowProxySize = 2.0f;
constexpr float kSpriteGlowFadeTime = 0.0625f;  // s
// Glows keep full strength within 1200 units and fade with the square of
// the distance beyond: 1200^2.
constexpr float kFullStrengthDistanceSq = 1440000.0f;
// Scale per unit of distance that keeps a glow's size on screen.
constexpr float kGlowScalePerUnit = 0.005f;
// cos(1 degree): within a degree of vertical an upright sprite has no
// horizontal facing.
constexpr float kNearVertical = 0.999848f;
// The view id in which sprites attached to view models are left out.
constexpr int32_t kViewReflection = 3;

// A colour channel times the blend, truncated; a byte is all the quad keeps,
// so values past it (a brightness from the wire far above 255) stop there
// rather than leave the int range.
int32_t ScaleChannel(int32_t channel, float blend) {
    const float value = static_cast<float>(channel) * blend;
    // Written as a negated comparison so that NaN gives 0 as well as negative values. A channel of
    // 200 gives 100 at blend 0.5 and stops at 255 at blend 2.
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255 : static_cast<int32_t>(value);
}

bool WireframeSprites() {
    return mat_wireframe.GetInt() != 0 || r_drawsprites.GetInt() == 2;
}

// A horizontal right vector perpendicular to `facing`; false when the
// facing is within a degree of vertical.
bool UprightAxes(const Vector& facing, Vector& forward, Vector& right, Vector& up) {
    // Expects a unit vector, since z is compared directly with a cosine. The outputs are left
    // untouched on failure.
    if (std::fabs(facing.z) > kNearVertical) return false;
    up = Vector(0.0f, 0.0f, 1.0f);
    // Facing (1, 0, 0) gives right (0, -1, 0) and forward (1, 0, 0): forward is the facing
    // flattened to the horizontal. A tilted facing has a shorter horizontal part, hence the
    // normalisation before forward is built from right.
    right = Vector(facing.y, -facing.x, 0.0f);
    Vector_NormalizeReturnLength(right);
    forward = Vector(-right.y, right.x, 0.0f);
    return true;
}

}  // namespace

// ============================================================================
// Glow
// ============================================================================

float C_SpriteRenderer::GetGlowFactor(CSpriteMaterialBinding* sprite, const Vector& position, int32_t renderMode,
                                      int32_t renderFx, int32_t alpha, float* scale) {
    // Uses this object's single query handle, so one renderer should serve one glow at a time;
    // several would share the same query.
    return GlowFactorFor(&m_queryHandle, kDefaultGlowProxySize, sprite, position, renderMode, renderFx, alpha,
                         scale);
}

float C_SpriteRenderer::GlowFactorFor(PixelVisHandle* handle, float proxySize, CSpriteMaterialBinding* sprite,
                                      const Vector& position, int32_t renderMode, int32_t renderFx,
                                      int32_t alpha, float* scale) {
    PixelVisQueryParams params;
    params.position = position;
    params.proxySize = proxySize;
    params.proxyAspect = 1.0f;
    // The proxy takes the shape of the sprite's quad: 64 by 32 texels gives an aspect of 2. A
    // missing sprite or a zero side keeps it square.
    if (sprite) {
        const float width = std::fabs(sprite->m_right - sprite->m_left);
        const float height = std::fabs(sprite->m_bottom - sprite->m_top);
        if (width != 0.0f && height != 0.0f) params.proxyAspect = width / height;
    }
    params.fadeTime = kSpriteGlowFadeTime;
    params.setUp = 1;
    params.sizeInScreenSpace = 0;

    const float fraction = PixelVis_VisibleFraction(params, handle);
    // The negated test also turns NaN into an invisible glow, and it skips the trace when the
    // query already says hidden.
    if (!(fraction > 0.0f)) return 0.0f;
    const float distance = PixelVis_TraceDistance(position, false);
    // Besides treating a non-positive distance as hidden, this keeps zero out of the division
    // below.
    if (!(distance > 0.0f)) return 0.0f;

    // Alpha takes the place of distance falloff here, and *scale is not changed: half visible with
    // alpha 128 gives about 0.25.
    if (renderFx == kSpriteRenderFxNoDissipation) return fraction * static_cast<float>(alpha) / 255.0f;

    // At 2400 units this is 1440000 / 5760000 = 0.25; at 600 it would be 4 and is clamped to 1.
    const float falloff = std::clamp(kFullStrengthDistanceSq / (distance * distance), 0.0f, 1.0f);
    if (renderMode != kSpriteRenderWorldGlow && scale) {
        // A scale of 0 counts as 1. With scale 1, a distance of 200 gives 1 and a distance of 400
        // gives 2. The result replaces the input, so a caller must pass its original scale every
        // time or the growth compounds; DrawSprite passes its own by-value copy.
        const float base = *scale != 0.0f ? *scale : 1.0f;
        *scale = distance * base * kGlowScalePerUnit;
    }
    return falloff * fraction;
}

// ============================================================================
// Axes
// ============================================================================

bool C_SpriteRenderer::GetSpriteAxes(int32_t orientation, const Vector& origin, const QAngle& angles,
                                     Vector& forward, Vector& right, Vector& up) {
    // The plain parallel case ignores angles, so a sprite with roll is switched to the variant
    // that applies it.
    if (orientation == SPRITE_ORIENTATION_VP_PARALLEL && angles.z != 0.0f)
        orientation = SPRITE_ORIENTATION_VP_PARALLEL_ORIENTED;
    switch (orientation) {
        case SPRITE_ORIENTATION_VP_PARALLEL_UPRIGHT:
            // Uses the view direction rather than the sprite's position, so upright sprites of
            // this kind share one set of axes within a view. Looking almost straight up or down
            // makes it fail, and the sprite is not drawn.
            return UprightAxes(View_CurrentForward(), forward, right, up);
        case SPRITE_ORIENTATION_FACING_UPRIGHT: {
            Vector toOrigin(-origin.x, -origin.y, -origin.z);
            Vector_NormalizeReturnLength(toOrigin);
            return UprightAxes(toOrigin, forward, right, up);
        }
        case SPRITE_ORIENTATION_VP_PARALLEL:
            forward = View_CurrentForward();
            right = View_CurrentRight();
            up = View_CurrentUp();
            return true;
        case SPRITE_ORIENTATION_ORIENTED:
            // The basis comes from the angles alone, so this sprite does not turn with the camera.
            QAngle_ToBasis(angles, &forward, &right, &up);
            return true;
        case SPRITE_ORIENTATION_VP_PARALLEL_ORIENTED: {
            // Angles are in degrees, the sine and cosine take radians.
            const float roll = angles.z * (3.14159265358979323846f / 180.0f);
            const float s = std::sin(roll);
            const float c = std::cos(roll);
            const Vector& viewRight = View_CurrentRight();
            const Vector& viewUp = View_CurrentUp();
            forward = View_CurrentForward();
            // Rotates the view's right and up about the view direction. Roll 0 leaves them as they
            // are; roll 90 gives right = view up and up = minus view right.
            right = viewUp * s + viewRight * c;
            up = viewUp * c - viewRight * s;
            return true;
        }
        // The orientation is read from the material, so a value outside the known set can arrive
        // here. The axes stay unset, and the caller must not use them.
        default:
            Warning("GetSpriteAxes: Bad sprite type %d\n", orientation);
            return false;
    }
}

// ============================================================================
// The quad
// ============================================================================

void C_SpriteRenderer::DrawSpriteModelQuad(C_BaseEntity*, CSpriteMaterialBinding* sprite, const Vector& origin,
                                           float scale, float frame, int32_t renderMode, int32_t red,
                                           int32_t green, int32_t blue, int32_t alpha, const Vector&,
                                           const Vector& right, const Vector& up, float hdrColorScale) {
    // The negated sense of the test also sends NaN to 1.
    const float s = scale > 0.0f ? scale : 1.0f;
    // DrawSprite leaves the blend alone for normal mode, so it is set here; otherwise the value
    // left by an earlier translucent draw would carry over.
    if (renderMode == kSpriteRenderNormal && g_pRenderView) g_pRenderView->SetBlend(1.0f);
    if (!sprite || !sprite->GetMaterial() || !materials) return;
    IMaterial* material = sprite->GetMaterial();
    // Render mode and frame are material state, so both are set before the bind below.
    sprite->ApplyRenderMode(renderMode);
    sprite->SelectFrame(frame);

    IMaterial* bound = material;
    // Wireframe swaps only the bound material. The frame, HDR scale, size and texture coordinates
    // still come from the sprite's own.
    if (WireframeSprites()) {
        bound = materials->FindMaterial("debug/debugspritewireframe", "Other textures", true);
    }
    materials->Bind(bound);

    bool found = false;
    IMaterialVar* hdr = material->FindVar("$HDRCOLORSCALE", &found, false);
    if (found && hdr) {
        const float value[3] = {hdrColorScale, hdrColorScale, hdrColorScale};
        hdr->SetVecValue(value, 3);
    }

    float minU, minV, maxU, maxV;
    sprite->GetTexCoordRange(&minU, &minV, &maxU, &maxV);
    // The edges are signed offsets from the origin along up and right, so bottom is normally
    // negative: -16 at scale 2 lies 32 units below.
    const Vector bottom = origin + up * (sprite->m_bottom * s);
    const Vector top = origin + up * (sprite->m_top * s);
    const Vector left = right * (sprite->m_left * s);
    const Vector rightEdge = right * (sprite->m_right * s);
    // Goes round the quad from bottom left through top left and top right to bottom right. The
    // texture coordinates below follow the same order, with the smallest V at the top; reorder one
    // only together with the other.
    const Vector corners[4] = {bottom + left, top + left, top + rightEdge, bottom + rightEdge};
    const float tex[4][2] = {{minU, maxV}, {minU, minV}, {maxU, minV}, {maxU, maxV}};
    // Clamps before narrowing, since the cast alone would wrap: 300 would become 44.
    const auto byte = [](int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };

    IMaterialMesh* mesh = materials->GetDynamicMesh(true, nullptr);
    if (!mesh) return;
    CMeshWriter writer;
    // One quad is four vertices, matching the four AdvanceVertex calls; each call closes a vertex,
    // so its colour, coordinates and position must be written first.
    writer.Begin(mesh, MATERIAL_QUADS, 1);
    for (int32_t i = 0; i < 4; ++i) {
        writer.Color4ub(byte(red), byte(green), byte(blue), byte(alpha));
        writer.TexCoord2f(0, tex[i][0], tex[i][1]);
        writer.Position(corners[i]);
        writer.AdvanceVertex();
    }
    writer.End(false, true);
}

// ============================================================================
// A sprite of an entity
// ============================================================================

int32_t C_SpriteRenderer::DrawSprite(C_BaseEntity* entity, const model_t* model, const Vector& origin,
                                     const QAngle& angles, float frame, C_BaseEntity* attachedTo,
                                     int32_t attachment, int32_t renderMode, int32_t renderFx, int32_t alpha,
                                     int32_t red, int32_t green, int32_t blue, float scale, float hdrColorScale) {
    PROFILE_SCOPE("C_SpriteRenderer::DrawSprite", BUDGETGROUP_PARTICLE_RENDERING);
    if (r_drawsprites.GetInt() == 0 || !model || !g_pModelInfo) return 0;
    // The sprite data is cast without a type of its own to check, so the model type has to be
    // confirmed before it.
    if (g_pModelInfo->GetModelType(model) != MODEL_TYPE_SPRITE) return 0;
    auto* sprite = static_cast<CSpriteMaterialBinding*>(g_pModelInfo->GetModelSpriteData(model));
    if (!sprite) return 0;

    // Position for the glow test and the quad. It parts from origin when an attachment is given,
    // while the axes keep using origin.
    Vector effectOrigin = origin;
    if (attachedTo) {
        const int32_t group = attachedTo->ChooseRenderGroup();
        if (View_CurrentViewId() == kViewReflection &&
            (group == RENDER_GROUP_VIEW_MODEL_OPAQUE || group == RENDER_GROUP_VIEW_MODEL_TRANSLUCENT))
            return 0;
        // Filled because the call returns a whole pose; the sprite's orientation still comes from
        // the angles argument.
        QAngle attachmentAngles;
        attachedTo->GetAttachmentPose(attachment, effectOrigin, attachmentAngles);
    }

    if (renderMode != kSpriteRenderNormal) {
        // Starts from the blend already set in the render view, or 1 without one. Modes other than
        // the two glows pass it on unchanged.
        float blend = g_pRenderView ? g_pRenderView->GetBlend() : 1.0f;
        if (renderMode == kSpriteRenderGlow || renderMode == kSpriteRenderWorldGlow) {
            // The glow factor dims the colour channels as well as the blend: blend 1 with factor
            // 0.25 turns red 200 into 50. Alpha goes on to the quad unscaled, and scale may come
            // back enlarged.
            blend *= GetGlowFactor(sprite, effectOrigin, renderMode, renderFx, alpha, &scale);
            red = ScaleChannel(red, blend);
            green = ScaleChannel(green, blend);
            blue = ScaleChannel(blue, blend);
        }
        if (g_pRenderView) g_pRenderView->SetBlend(blend);
        // A fully hidden glow ends here, before axes or mesh work, but the blend just set remains
        // in the render view.
        if (!(blend > 0.0f)) return 0;
    }

    Vector forward, right, up;
    if (!GetSpriteAxes(sprite->ReadOrientation(), origin, angles, forward, right, up)) return 0;
    DrawSpriteModelQuad(entity, sprite, effectOrigin, scale, frame, renderMode, red, green, blue, alpha, forward,
                        right, up, hdrColorScale);
    return 1;
}
