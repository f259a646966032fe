/*
 * Draws light and sun glows as quads facing the eye, their size and brightness set by the angle
 * off the view axis and by a measured visibility from 0 to 1. Overlays enter one global list
 * through Activate, and DrawOverlays walks it, drawing active ones or deleting those that no
 * longer want to be kept. Draw finds the direction, refreshes the visibility, then works out size,
 * colour and axes per sprite before submitting a quad. For sky box glows UpdateSkyOverlays should
 * run before DrawOverlays in a frame, because the pixel query path multiplies in the scale it
 * stores. At level shutdown the list deletes what is left.
 */
#include "render/glowoverlay.h"
#include "effects/clientsideeffects.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "hud/pausedimage.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/meshwriter.h"
#include "render/spriterenderer.h"
#include "render/viewdebug.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

// About 0.766. A larger dot means nearer the view axis, so the size and brightness ramps run from
// this value up to 1.
const float g_flOverlayRange = std::cos(40.0f * 3.14159265358979323846f / 180.0f);

// Despite the name this is a time: the seconds a full fade takes when pixel queries are
// unavailable. A larger value fades more slowly.
ConVar cl_sun_decay_rate("cl_sun_decay_rate", "0.05", 0x4000);
ConVar cl_ShowSunVectors("cl_ShowSunVectors", "0", 0);

namespace {

constexpr const char* kGlowMaterial = "sprites/light_glow02_add_noz";
constexpr const char* kWarpMaterial = "sun/overlay";
constexpr float kGlowFadeTime = 0.0625f;  // s
// Overlays are drawn this far in front of the eye.
constexpr float kOverlayDistance = 100.0f;
// A sky glow's line of sight runs this far: past any map.
constexpr float kSkyTraceLength = 56755.84f;
constexpr uint32_t kSkyTraceMask = 1;
constexpr uint16_t kSurfaceSky = 4;
// Sprite sizes per unit of size at 40 degrees off the view axis and head on.
constexpr float kWidestPerUnit = 150.0f;
constexpr float kNarrowestPerUnit = 70.0f;
// Colours darker than this (squared length) are not drawn.
constexpr float kMinColorLengthSq = 0.00001f;
constexpr int32_t kCullPlanes = 5;

// Gives 0 when there is no current view, which puts a sky glow's visibility proxy at the eye
// itself.
float ViewFarPlane() {
    const ViewSetup* current = view ? view->GetCurrentView() : nullptr;
    return current ? current->zFar : 0.0f;
}

// Runs an update at most once in a run of cached views: with the cache flag
// the guard byte says whether it ran already; without, it always runs.
bool PassGuard(uint8_t& guard, bool cache) {
    // An uncached call also clears the guard, so the next cached call measures afresh and sets it;
    // later cached calls then keep the stored scale until another uncached one.
    if (!cache) {
        guard = 0;
        return true;
    }
    if (guard) return false;
    guard = 1;
    return true;
}

// The sun's line of sight: clear, or ended on a sky surface.
bool SkyTrace(const Vector& direction, bool* hitSky) {
    TraceResult tr;
    const Vector& eye = View_CurrentOrigin();
    Trace_Line(eye, eye + direction * kSkyTraceLength, kSkyTraceMask, nullptr, 0, &tr);
    *hitSky = (tr.surfaceFlags & kSurfaceSky) != 0;
    // A trace that hits nothing counts as clear but leaves hitSky false. UpdateSkyGlowVisibility
    // looks only at hitSky, so the two outcomes must stay distinct.
    return tr.fraction == 1.0f || *hitSky;
}

// Turns the error material into null, so callers need a single test. No reference is added here; a
// caller that keeps the material for the level must add its own, as MaterialPrecache does.
IMaterial* FindMaterial(const char* name, const char* group) {
    if (!materials) return nullptr;
    IMaterial* material = materials->FindMaterial(name, group, true);
    return material && !material->IsErrorMaterial() ? material : nullptr;
}

bool Wireframe() { return mat_wireframe.GetInt() != 0 || r_drawsprites.GetInt() == 2; }

void SetHdrScale(IMaterial* material, float scale) {
    bool found = false;
    IMaterialVar* var = material->FindVar("$hdrcolorscale", &found, false);
    if (found && var) var->SetFloatValue(scale);
}

}  // namespace

// ============================================================================
// The system and the list
// ============================================================================

CGlowOverlaySystem& GlowOverlaySystem() {
    static CGlowOverlaySystem s_System;
    return s_System;
}

namespace {
// Calling the accessor during static initialisation builds the system at startup instead of when
// the first overlay is activated.
[[maybe_unused]] CGlowOverlaySystem& g_GlowOverlayRegistration = GlowOverlaySystem();
}  // namespace

// The list holds plain pointers, so this frees the nodes and deletes no overlay.
CGlowOverlaySystem::~CGlowOverlaySystem() { m_GlowOverlays.ClearAndFree(); }

void CGlowOverlaySystem::LevelShutdownAfterEntities() {
    // Each destructor unlinks itself, so the head moves on every pass.
    while (m_GlowOverlays.Head() != m_GlowOverlays.InvalidIndex()) {
        const uint16_t head = m_GlowOverlays.Head();
        CGlowOverlay* overlay = m_GlowOverlays[head];
        // Only an overlay that agrees it sits in this node is deleted, because its destructor
        // releases the node it remembers. A null or mismatched entry is released directly;
        // otherwise the head would stay put and the loop would not end.
        if (overlay && overlay->m_ListIndex == head) {
            delete overlay;
        } else {
            m_GlowOverlays.ReleaseNode(head);
        }
    }
    m_GlowOverlays.ClearAllNodes();
    m_bWarnedFull = false;
}

CGlowOverlay::CGlowOverlay() = default;

CGlowOverlay::~CGlowOverlay() {
    // An overlay that was never listed still has 0xFFFF and must not touch the list. For a listed
    // one, this is what keeps a dangling pointer out of the next draw.
    if (m_ListIndex != 0xFFFF) GlowOverlaySystem().m_GlowOverlays.ReleaseNode(m_ListIndex);
    m_ListIndex = 0xFFFF;
}

bool CGlowOverlay::Activate() {
    CGlowOverlaySystem& system = GlowOverlaySystem();
    // An overlay already listed skips the capacity test, so one hidden by Deactivate can be shown
    // again even while the list is full, and it is never listed twice.
    if (m_ListIndex == 0xFFFF) {
        // A server can send flashes faster than frames are drawn; a full list
        // drops the newcomer rather than stop the client.
        if (system.m_GlowOverlays.Count() >= CGlowOverlaySystem::kMaxGlowOverlays) {
            if (!system.m_bWarnedFull) {
                system.m_bWarnedFull = true;
                Warning("CGlowOverlaySystem: %d glows already; further glows are dropped until the next draw\n",
                        CGlowOverlaySystem::kMaxGlowOverlays);
            }
            return false;
        }
        m_ListIndex = system.m_GlowOverlays.Append(this);
    }
    m_bActivated = 1;
    return true;
}

// The caller must go on with the returned pointer and not the argument, which is already deleted
// when the result is null.
CGlowOverlay* CGlowOverlay::ActivateOwned(CGlowOverlay* overlay) {
    if (overlay->Activate()) return overlay;
    delete overlay;
    return nullptr;
}

// A hidden overlay still counts towards kMaxGlowOverlays, and DrawOverlays skips it before asking
// ShouldKeep, so it is not deleted there.
void CGlowOverlay::Deactivate() { m_bActivated = 0; }

void CGlowOverlay::DrawOverlays(bool cache) {
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    uint16_t i = list.Head();
    while (i != list.InvalidIndex()) {
        // Read before the overlay is handled, since deleting it releases node i and its link could
        // no longer be followed.
        const uint16_t next = list.Next(i);
        CGlowOverlay* overlay = list[i];
        if (overlay->m_bActivated) {
            if (overlay->ShouldKeep())
                overlay->Draw(cache);
            else
                delete overlay;
        }
        i = next;
    }
}

void CGlowOverlay::UpdateSkyOverlays(float skyFarPlane, bool cache) {
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    for (uint16_t i = list.Head(); i != list.InvalidIndex(); i = list.Next(i)) {
        CGlowOverlay* overlay = list[i];
        if (overlay->m_bActivated && overlay->m_bDirectional && overlay->m_bInSky)
            overlay->UpdateSkyGlowVisibility(skyFarPlane, cache);
    }
}

// ============================================================================
// Visibility
// ============================================================================

Vector CGlowOverlay::DirectionToGlow() const {
    Vector direction = m_bDirectional ? m_vDirection : m_vPos - View_CurrentOrigin();
    Vector_NormalizeReturnLength(direction);
    return direction;
}

float CGlowOverlay::ComputeProxyAspect() const {
    // The aspect is width over height of the first sprite, so sizes 2 and 1 give 2. Without a
    // sprite, or with a zero size, it falls back to a square proxy and avoids dividing by 0.
    if (m_nSprites > 0 && m_Sprites[0].horzSize != 0.0f && m_Sprites[0].vertSize != 0.0f)
        return m_Sprites[0].horzSize / m_Sprites[0].vertSize;
    return 1.0f;
}

void CGlowOverlay::UpdateGlowVisibility(const Vector& direction, bool cache) {
    if (!PassGuard(m_bCacheGlowObstruction, cache)) return;

    PixelVisQueryParams params;
    params.proxySize = m_flProxySize;
    params.fadeTime = kGlowFadeTime;
    params.setUp = 1;
    if (PixelVis_IsAvailable()) {
        params.proxyAspect = ComputeProxyAspect();
        if (m_bInSky) {
            // The proxy sits just inside the far plane so that the plane does not clip it: a far
            // plane of 10000 puts it 9990 units away.
            params.position = View_CurrentOrigin() + direction * (ViewFarPlane() * 0.999f);
            params.sizeInScreenSpace = 1;
            // The light must be clear in both the main scene and the sky box. Half visible in each
            // gives 0.25.
            m_flGlowObstructionScale =
                PixelVis_VisibleFraction(params, &m_queryHandle) * m_skyObstructionScale;
        } else {
            params.position = m_vPos;
            params.sizeInScreenSpace = 0;
            m_flGlowObstructionScale = PixelVis_VisibleFraction(params, &m_queryHandle);
        }
        return;
    }

    bool visible;
    if (m_bInSky) {
        bool hitSky = false;
        visible = SkyTrace(direction, &hitSky);
    } else {
        params.position = m_vPos;
        params.proxyAspect = 1.0f;
        params.sizeInScreenSpace = 0;
        // A world glow counts as visible here only at the full fraction; a partly covered one
        // fades out.
        visible = PixelVis_VisibleFraction(params, &m_queryHandle) >= 1.0f;
    }

    // A cubemap view gets the final value at once, with no fade spread over frames.
    if (building_cubemaps.GetInt() != 0) {
        m_flGlowObstructionScale = visible ? 1.0f : 0.0f;
        return;
    }
    // A decay time of 0 (or less) would divide a frame time of 0 by 0: the
    // scale goes straight to its bound instead.
    const float rate = cl_sun_decay_rate.GetFloat();
    // At the default 0.05, a frame of 0.01 s gives a step of 0.2, so a hidden glow is fully lit
    // after about five frames.
    const float step = rate > 0.0f ? engineglobals::FrameTime() / rate : 1.0f;
    if (visible)
        m_flGlowObstructionScale = std::min(1.0f, m_flGlowObstructionScale + step);
    else
        m_flGlowObstructionScale = std::max(0.0f, m_flGlowObstructionScale - step);
}

void CGlowOverlay::UpdateSkyGlowVisibility(float skyFarPlane, bool cache) {
    // The sky measurement has its own guard byte, so taking it does not stop UpdateGlowVisibility
    // from measuring in the same run of views.
    if (!PassGuard(m_bCacheSkyObstruction, cache)) return;
    const Vector direction = DirectionToGlow();
    if (PixelVis_IsAvailable()) {
        PixelVisQueryParams params;
        params.position = View_CurrentOrigin() + direction * (skyFarPlane * 0.999f);
        params.proxySize = m_flProxySize;
        params.proxyAspect = 1.0f;
        params.fadeTime = kGlowFadeTime;
        params.setUp = 1;
        params.sizeInScreenSpace = 1;
        m_skyObstructionScale = PixelVis_VisibleFraction(params, &m_queryHandle);
        return;
    }
    bool hitSky = false;
    SkyTrace(direction, &hitSky);
    m_skyObstructionScale = hitSky ? 1.0f : 0.0f;
}

// ============================================================================
// Drawing
// ============================================================================

void CGlowOverlay::ComputeSpriteColorAndSize(float dot, const Sprite& sprite, float* width, float* height,
                                             Vector* color) {
    *width = RemapValueClamped(dot, g_flOverlayRange, 1.0f, sprite.horzSize * kWidestPerUnit,
                               sprite.horzSize * kNarrowestPerUnit);
    *height = RemapValueClamped(dot, g_flOverlayRange, 1.0f, sprite.vertSize * kWidestPerUnit,
                                sprite.vertSize * kNarrowestPerUnit);
    // Brightness rises from 0 at 40 degrees off axis to 1 head on, while the size shrinks.
    // Halfway, at a dot of about 0.883, an unobstructed sprite of size 1 has brightness 0.5 and a
    // half width of 110.
    const float brightness =
        RemapValueClamped(dot, g_flOverlayRange, 1.0f, 0.0f, 1.0f) * m_flGlowObstructionScale;
    *color = sprite.color * brightness;
}

// Crossing the view direction with the vertical gives a level right axis, and up follows from the
// two: direction (1, 0, 0) gives right (0, -1, 0) and up (0, 0, 1). The axes are scaled last,
// after normalising, and are half sizes, so a width of 70 makes a quad 140 units across.
void CGlowOverlay::ComputeBasis(const Vector& direction, float width, float height, Vector* centre,
                                Vector* up, Vector* right) {
    *centre = View_CurrentOrigin() + direction * kOverlayDistance;
    *right = Vector(direction.y, -direction.x, 0.0f);
    Vector_NormalizeReturnLength(*right);
    *up = CrossProduct(*right, direction);
    Vector_NormalizeReturnLength(*up);
    *right = *right * width;
    *up = *up * height;
}

void CGlowOverlay::DrawQuad(IMaterial* material, const Vector& centre, const Vector& up, const Vector& right,
                            const Vector& color) {
    if (!materials) return;
    materials->Bind(material);
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, nullptr);
    if (!mesh) return;
    const Vector corners[4] = {centre - right + up, centre + right + up, centre + right - up,
                               centre - right - up};
    // Listed in the same order as the corners, with the second coordinate 1 along the upper edge;
    // reordering one array alone would twist the image.
    const float tex[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, 1);
    for (int32_t i = 0; i < 4; ++i) {
        writer.Color4f(color.x, color.y, color.z, 1.0f);
        writer.TexCoord2f(0, tex[i][0], tex[i][1]);
        writer.Position(corners[i]);
        writer.AdvanceVertex();
    }
    writer.End(false, true);
}

void CGlowOverlay::Draw(bool cache) {
    if (r_drawsprites.GetInt() == 0) return;
    const Vector direction = DirectionToGlow();
    const float dot = DotProduct(direction, View_CurrentForward());
    // Measured even when the glow is outside the view cone, so the scale is already current when
    // the view turns towards it.
    UpdateGlowVisibility(direction, cache);
    if (m_flGlowObstructionScale == 0.0f) return;

    const bool wireframe = Wireframe();
    const Plane* frustum = view ? view->GetViewFrustum() : nullptr;
    // The sprite count is a public field, so it is clamped before it indexes the fixed array.
    const int32_t count = std::clamp(m_nSprites, 0, kMaxSprites);
    for (int32_t i = 0; i < count; ++i) {
        Sprite& sprite = m_Sprites[i];
        float width, height;
        Vector color;
        ComputeSpriteColorAndSize(dot, sprite, &width, &height, &color);
        // Drops sprites 40 degrees or more off axis, whose brightness is 0, and a white sprite
        // once its brightness is below about 0.0018.
        if (DotProduct(color, color) < kMinColorLengthSq) continue;

        Vector centre, up, right;
        ComputeBasis(direction, width, height, &centre, &up, &right);
        // Half the quad's diagonal: half sizes of 70 and 70 give about 99. A centre 120 units
        // behind a plane is then culled, while one 80 behind is still drawn.
        const float radius = Vector_Length(up + right);
        bool culled = false;
        for (int32_t p = 0; frustum && p < kCullPlanes && !culled; ++p)
            culled = DotProduct(frustum[p].normal, centre) - frustum[p].dist < -radius;
        if (culled) continue;

        // The result is kept in the sprite, so the lookup happens once; a failed one is tried
        // again at the next draw. A material set beforehand is left alone.
        if (!sprite.material) sprite.material = FindMaterial(kGlowMaterial, kClientEffectTextureGroup);
        if (!sprite.material) continue;
        // Sprites can share this material, so the scale is set again before each quad; otherwise a
        // value left by another overlay would apply.
        SetHdrScale(sprite.material, m_flHDRColorScale);
        DrawQuad(sprite.material, centre, up, right, color);
        if (wireframe) {
            IMaterial* lines = FindMaterial("debug/debugwireframevertexcolor", "Other textures");
            if (lines) DrawQuad(lines, centre, up, right, Vector(1.0f, 0.0f, 0.0f));
        }
    }
}

// Unlike the base version, this stops before measuring visibility when the glow is outside the
// cone, so the stored scale stays as it was. One material serves all the sprites, their own
// material fields are ignored, and there is no frustum test.
void CWarpOverlay::Draw(bool cache) {
    const Vector direction = DirectionToGlow();
    const float dot = DotProduct(direction, View_CurrentForward());
    if (dot <= g_flOverlayRange) return;
    UpdateGlowVisibility(direction, cache);
    if (m_flGlowObstructionScale == 0.0f) return;

    IMaterial* material = FindMaterial(kWarpMaterial, kClientEffectTextureGroup);
    if (!material) return;
    const int32_t count = std::clamp(m_nSprites, 0, kMaxSprites);
    for (int32_t i = 0; i < count; ++i) {
        float width, height;
        Vector color;
        ComputeSpriteColorAndSize(dot, m_Sprites[i], &width, &height, &color);
        Vector centre, up, right;
        ComputeBasis(direction, width, height, &centre, &up, &right);
        DrawQuad(material, centre, up, right, color);
    }
}

// ============================================================================
// Level precache of the glow materials
// ============================================================================

namespace {

// Holds a reference to each material of its list for the level.
template <int32_t N>
class MaterialPrecache final : public IClientEffect {
public:
    // Only the pointers are stored, so the names must outlive this object; string literals do.
    explicit MaterialPrecache(const char* const (&names)[N]) {
        for (int32_t i = 0; i < N; ++i) m_names[i] = names[i];
    }
    void Cache(bool precache) override {
        for (int32_t i = 0; i < N; ++i) {
            if (!precache) {
                if (m_held[i]) m_held[i]->DecrementReferenceCount();
                m_held[i] = nullptr;
                continue;
            }
            // A repeated precache must not add a second reference, because the release branch
            // gives back just one per slot.
            if (m_held[i]) continue;
            IMaterial* found = FindMaterial(m_names[i], kClientEffectTextureGroup);
            // The slot stays null, so release skips it and a later precache call tries the name
            // again.
            if (!found) continue;
            found->IncrementReferenceCount();
            m_held[i] = found;
        }
    }

private:
    const char* m_names[N] = {};
    IMaterial* m_held[N] = {};  // one reference each while held
};

// The warp material is in both lists. Each object counts its own reference, so either can release
// without dropping the other's.
const char* const kGlowPrecache[] = {kWarpMaterial, kGlowMaterial};
const char* const kWarpPrecache[] = {kWarpMaterial};
MaterialPrecache<2> PrecacheEffectGlow(kGlowPrecache);
MaterialPrecache<1> PrecacheEffectWarp(kWarpPrecache);

}  // namespace
