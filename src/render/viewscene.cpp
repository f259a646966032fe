// The scene of a full view: the 3-D sky box, then the world and its
// renderables along one of three water paths (no reflection, eye above the
// water, eye under it), each built from one world-and-entities pass run
// with different flags; then glows, weather and client-side effects.
#include <cmath>
#include <cstring>

#include "effects/effectslist.h"
#include "effects/particlemgr.h"
#include "effects/pixelvis.h"
#include "effects/precipitation.h"
#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/materialsystem.h"
#include "engine/shaderapi.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/gamesystem.h"
#include "frame/modelcache.h"
#include "frame/rendertargets.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/glowoverlay.h"
#include "render/viewpassstore.h"
#include "render/viewpostprocess.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

// Turns one camera setup into a finished picture. The 3-D sky step draws first with a scaled-down
// camera and edits the caller's clear flags, so that what follows keeps its colours. The scene
// step then asks the engine where the water is, picks cheap, reflecting or refracting water from
// the material and the console variables, and runs one shared pass routine up to four times with
// different flag words. Passes share the world and entity lists in the pass store, so a pass that
// does not rebuild them draws those of the pass before. Each pass puts back the view id, clip mode
// and frame copy texture it changed, which lets passes follow one another freely.
ConVar r_3dsky("r_3dsky", "1", 0x4000, "Enable the rendering of 3d sky boxes");
ConVar r_skybox("r_skybox", "1", 0x4000, "Enable the rendering of sky boxes");
ConVar r_debugcheapwater("r_debugcheapwater", "0", 0x4000);
ConVar r_waterforceexpensive("r_waterforceexpensive", "0", 0);
ConVar r_waterforcereflectentities("r_waterforcereflectentities", "0", 0);
ConVar r_WaterDrawRefraction("r_WaterDrawRefraction", "1", 0, "Enable water refraction");
ConVar r_WaterDrawReflection("r_WaterDrawReflection", "1", 0, "Enable water reflection");
ConVar r_ForceWaterLeaf(
    "r_ForceWaterLeaf", "1", 0,
    "Enable for optimization to water - considers view in leaf under water for purposes of culling");
ConVar mat_drawwater("mat_drawwater", "1", 0x4000);
ConVar mat_clipz("mat_clipz", "1", 0);
// Used in two places: how near the water the eye must be before the clip is moved, and how far
// above the mirrored eye a reflection's clip must stay under fast clipping.
ConVar r_eyewaterepsilon("r_eyewaterepsilon", "7.0f", 0x4000);
// Not only a user setting: the reflection pass forces it to 0 while it runs and then writes the
// earlier value back.
ConVar r_visocclusion("r_visocclusion", "0", 0x4000);

namespace {

// The sky box is drawn from its own small camera with these planes.
constexpr float kSkyboxNear = 0.5f;
constexpr float kSkyboxFar = 18000.0f;
// "m_skybox3d.area" of a map without a 3-D sky box.
constexpr int32_t kNoSkyboxArea = 255;
// One bit for each area, so 32 bytes hold 256 areas; the highest area used, 254, falls in byte 31.
constexpr int32_t kAreaBytes = 32;
// The first hardware level that has water textures and frame copies.
constexpr int32_t kDxLevelWater = 80;
// Visibility answer: the sky may show through the world.
constexpr int32_t kVisSkyMayShow = 0x1;
// Half the height of the band around the water the near plane is tested in.
constexpr float kNearPlaneWaterBand = 7.0f;
// A water pass clips this far off the water height, so the surface itself
// is not cut.
constexpr float kClipFudge = 2.0f;
// Height clip modes of the material system.
constexpr int32_t kClipAbove = 1;
constexpr int32_t kClipBelow = 2;

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Without a hardware config the answer is false, so the passes then take the route that tests the
// near plane against the water instead of moving the clip.
bool FastClipping() { return g_pMaterialSystemHardwareConfig && g_pMaterialSystemHardwareConfig->UseFastClipping(); }

// The current fog colour as the clear colour; integer HDR draws into a
// target the tone-map scale darkens, so the colour is brightened by it.
struct ClearColour {
    uint8_t r = 0, g = 0, b = 0;
};

// Reads the fog colour that is current at the time of the call, so the fog volume has to be
// selected first. Without a material system the result is black.
ClearColour FogColourForClear(bool scaled) {
    uint8_t rgb[3] = {};
    if (materials) materials->GetFogColor(rgb);
    ClearColour colour{rgb[0], rgb[1], rgb[2]};
    if (scaled && HdrType() == HDR_TYPE_INTEGER && materials) {
        // The scale is linear while the bytes are treated as gamma 2.2, hence the power. A scale
        // of 0.25 becomes about 0.53 and turns 200 into 106; a scale of 2 becomes about 1.37 and
        // would give 274.
        const float scale = std::pow(materials->GetToneMappingScaleLinear().x, 1.0f / 2.2f);
        auto apply = [scale](uint8_t value) {
            const float out = static_cast<float>(value) * scale;
            // Limited before the cast, because converting a float beyond 255 to a byte is
            // undefined in C++.
            return static_cast<uint8_t>(out >= 255.0f ? 255.0f : out);
        };
        colour = ClearColour{apply(rgb[0]), apply(rgb[1]), apply(rgb[2])};
    }
    return colour;
}

void SetClearColour(const ClearColour& colour) {
    if (materials) materials->ClearColor4ub(colour.r, colour.g, colour.b, 255);
}

// Back to black. The water paths end with this so that a fog colour does not leak into later
// clears.
void ResetClearColour() { SetClearColour(ClearColour{}); }

// A variable of the right name is not enough: one that holds something other than a texture counts
// as absent, which turns the reflection or refraction off.
bool HasTextureVar(IMaterial* material, const char* name) {
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    return found && var && var->GetType() == MATERIAL_VAR_TYPE_TEXTURE;
}

bool DefinedNonZero(IMaterial* material, const char* name) {
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    return found && var && var->IsDefined() && var->GetIntValue() != 0;
}

// Tests presence alone, so a variable defined as 0 still counts, unlike in DefinedNonZero.
bool Defined(IMaterial* material, const char* name) {
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    return found && var && var->IsDefined();
}

// Where the eye's passes clip: at the water, unless the eye is so close to
// it that the device's own clipping would cut through the near plane; then
// the clip keeps the epsilon from the eye on the eye's side.
struct ClipPlace {
    float height = 0.0f;
    float offset = 0.0f;
};

// The offset is the clip height minus the water height, and the paths use a non-zero offset as the
// sign that a strip was left undrawn. With water at 100 and an epsilon of 7, an eye above at 103
// gives height 96 and offset -4; an eye below at 98 gives height 105 and offset 5. Without fast
// clipping, or further away, the height is the water's and the offset is 0.
ClipPlace ClipPlaceFor(const ViewSetup& setup, const WaterIntersectionInfo& water, bool eyeAbove) {
    ClipPlace place;
    place.height = water.waterHeight;
    const float epsilon = r_eyewaterepsilon.GetFloat();
    if (FastClipping() && std::fabs(setup.origin.z - water.waterHeight) < epsilon) {
        place.height = eyeAbove ? setup.origin.z - epsilon : setup.origin.z + epsilon;
        place.offset = place.height - water.waterHeight;
    }
    return place;
}

}  // namespace

// ---- Water decision ----------------------------------------------------------------

void ChooseWaterPath(const WaterIntersectionInfo& water, WaterRenderInfo& info) {
    info = WaterRenderInfo{};
    IMaterial* material = water.waterMaterial;
    // No fog volume or no material means no water to decide about, so the defaults stand.
    if (water.fogVolumeId == -1 || !material) return;

    info.drawWaterSurface = mat_drawwater.GetInt() != 0;
    if (!info.drawWaterSurface) {
        // A surface that is not drawn cannot hide what lies behind it.
        info.opaqueWater = false;
        return;
    }
    info.opaqueWater = !material->IsTranslucent();
    if (DxLevel() < kDxLevelWater) return;

    const bool forceCheap = DefinedNonZero(material, "$forcecheap");
    // Cheap wins when a material asks for both, and it also beats the console variable.
    const bool forceExpensive =
        !forceCheap && (r_waterforceexpensive.GetInt() != 0 || DefinedNonZero(material, "$forceexpensive"));
    if (r_debugcheapwater.GetInt())
        Msg("Water material: %s dist to water: %f\nforcecheap: %s forceexpensive: %s\n", material->GetName(),
            static_cast<double>(water.distanceToWater), forceCheap ? "true" : "false",
            forceExpensive ? "true" : "false");

    // Reflection needs an explicit request for expensive water; having a reflection texture is not
    // sufficient.
    info.reflect = forceExpensive && r_WaterDrawReflection.GetInt() != 0 && HasTextureVar(material, "$reflecttexture");
    float cheapStart = 0.0f, cheapEnd = 0.0f;
    // Without a view both limits stay 0, so water at any distance from 0 up counts as far. Only
    // the end of the range is used for the decision.
    if (view) view->GetCheapWaterRange(cheapStart, cheapEnd);
    // Distance turns off refraction only where there is no reflection: water that reflects stays
    // expensive however far away it is.
    if (forceCheap || (water.distanceToWater >= cheapEnd && !info.reflect)) {
        info.reflect = false;
        return;
    }

    info.refract = r_WaterDrawRefraction.GetInt() != 0 && HasTextureVar(material, "$refracttexture");
    // Refracting water shows what is beneath it, so it must not be treated as hiding the far side,
    // whatever the material's translucency says.
    if (info.refract) info.opaqueWater = false;
    info.reflectEntities =
        info.reflect && (r_waterforcereflectentities.GetInt() != 0 || Defined(material, "$reflectentities"));
    // Either effect alone is enough to leave the cheap path.
    info.cheapWater = !info.reflect && !info.refract;
    if (r_debugcheapwater.GetInt())
        Warning("refract: %s reflect: %s\n", info.refract ? "true" : "false", info.reflect ? "true" : "false");
}

// ---- Scene ----------------------------------------------------------------------------

void CViewRender::DrawScene(bool drewSkybox, bool skyVisible, const ViewSetup& setup, int32_t clearFlags,
                            int32_t viewId, bool, int32_t baseDrawFlags) {
    PROFILE_SCOPE("DrawScene", BUDGETGROUP_WORLD_RENDERING);
    m_nBaseDrawFlags = baseDrawFlags;
    m_nCurrentDrawFlags = 0;
    View_SetupCurrentView(setup.origin, setup.angles, viewId);
    GameSystems_PreRenderAll();

    int32_t visFlags = 0;
    if (g_pRenderView) {
        // With extra origins set, visibility is computed from those instead of from the eye.
        if (m_bExtraVisOrigins)
            visFlags = g_pRenderView->ViewSetupVisEx(m_bSkipVis, m_nNumExtraVisOrigins, m_vecExtraVisOrigins);
        else
            visFlags = g_pRenderView->ViewSetupVisEx(m_bSkipVis, 1, &setup.origin);
    }
    // Nothing behind the world paints the sky the world lets through.
    if (!drewSkybox && !skyVisible && (visFlags & kVisSkyMayShow)) {
        // These changed clear flags matter to the cheap water path only; the other two paths
        // choose their clears from their own flag words.
        clearFlags |= VIEW_CLEAR_COLOR;
        SetClearColour(FogColourForClear(true));
    }
    // The 2-D sky is drawn only if the 3-D one has not already filled the background.
    const bool drawSkybox = r_skybox.GetInt() != 0 && !drewSkybox && skyVisible;

    ParticleMgr()->AdvanceFrameCode();
    DrawWorldAndEntityPassByWater(drawSkybox, setup, clearFlags);

    // Fog is switched off here so that the last pass's fog does not tint the glows and the effects
    // after them.
    if (materials) materials->FogMode(0);
    CGlowOverlay::DrawOverlays(setup.cacheFullSceneState);
    // The view's depth is complete: the glow proxies are tested against it.
    PixelVis_EndView();
    DrawWeather();
    if (g_pEffectsList) g_pEffectsList->DrawEffects(g_pGlobals ? g_pGlobals->frametime : 0.0f);
    GameSystems_PostRenderAll();
    m_nCurrentDrawFlags = 0;
    View_SetCurrentViewValid(false);
}

// ---- 3-D sky box ------------------------------------------------------------------------

bool CViewRender::Draw3dSkybox(const ViewSetup& setup, int32_t& clearFlags, bool& skyVisible) {
    PROFILE_SCOPE("CViewRender::Draw3dSkyboxworld", "3D Skybox");
    skyVisible = g_pEngineClient && g_pEngineClient->IsSkyboxVisibleFromPoint(setup.origin);
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!r_3dsky.GetInt() || !player) return false;
    const sky3dparams_t& sky = player->m_Local.m_skybox3d;
    if (sky.area == kNoSkyboxArea) return false;

    // Only the sky box's own area is seen from its camera. The area comes
    // from the server: a value past the set leaves it empty.
    uint8_t savedAreas[kAreaBytes] = {};
    // The current bits are copied out before they are replaced, because the main view needs them
    // again. If the engine gives none, the copy stays zero and zeros are what is restored.
    if (g_pRenderView) {
        if (const uint8_t* current = g_pRenderView->GetAreaBits()) std::memcpy(savedAreas, current, kAreaBytes);
    }
    uint8_t skyAreas[kAreaBytes] = {};
    // The low three bits pick the bit and the rest pick the byte: area 10 sets bit 2 of byte 1,
    // which is the value 4.
    if (sky.area >= 0 && sky.area < kNoSkyboxArea)
        skyAreas[sky.area >> 3] = static_cast<uint8_t>(1u << (sky.area & 7));
    if (g_pRenderView) g_pRenderView->SetAreaState(skyAreas, nullptr);

    ViewSetup skyView;
    skyView.CopyFrom(setup);
    skyView.zNear = kSkyboxNear;
    skyView.zFar = kSkyboxFar;
    // Dividing the eye position by the scale makes the small model move like distant scenery. With
    // a scale of 16, an eye at (1600, 0, 320) becomes (100, 0, 20), and the sky camera's own
    // origin is added afterwards. A scale of 0 or less skips the division.
    if (sky.scale > 0) skyView.origin = skyView.origin * (1.0f / static_cast<float>(sky.scale));
    SetupSkyboxFog();
    skyView.origin = skyView.origin + sky.origin;
    if (g_pRenderView) g_pRenderView->ViewSetupVisEx(false, 1, &skyView.origin);

    Plane frustum[kFrustumPlanes];
    if (g_pRenderView) g_pRenderView->Push3DView(skyView, clearFlags, false, nullptr, frustum);
    // Changed only after the push, so the sky view itself still clears as the caller asked. What
    // follows must keep the sky's colours but drop its depth, or the tiny sky model would hide the
    // real world.
    clearFlags = (clearFlags & ~(VIEW_CLEAR_COLOR | VIEW_CLEAR_STENCIL)) | VIEW_CLEAR_DEPTH;

    const int32_t savedDrawFlags = m_nCurrentDrawFlags;
    View_SetupCurrentView(skyView.origin, skyView.angles, VIEW_3DSKY);
    GameSystems_PreRenderAll();
    ViewPassStore& store = PassStore();
    // World lists come first, since the entity lists are built from them.
    BuildWorldRenderLists(&skyView, store.worldList, 1, true, m_nForcedViewLeaf);
    BuildEntityDrawLists(&skyView, store.worldList, store.renderList);
    const int32_t passFlags = r_skybox.GetInt()
                                  ? DF_DRAWSKYBOX | DF_RENDER_WATER | DF_RENDER_ABOVEWATER | DF_RENDER_UNDERWATER
                                  : DF_RENDER_WATER | DF_RENDER_ABOVEWATER | DF_RENDER_UNDERWATER;
    m_nCurrentDrawFlags = passFlags;
    DrawWorld(store.worldList, store.renderList, passFlags, 0.0f);
    DrawOpaqueEntities(store.worldList, store.renderList);
    DrawTranslucentEntities(FilterWorldListByWater(store.worldList, passFlags), store.renderList, passFlags, true);

    if (materials) materials->FogMode(0);
    CGlowOverlay::UpdateSkyOverlays(kSkyboxFar, setup.cacheFullSceneState);
    PixelVis_EndView();
    // Restored after the last sky drawing; otherwise the world would be limited to the sky box's
    // area.
    if (g_pRenderView) g_pRenderView->SetAreaState(savedAreas, nullptr);
    GameSystems_PostRenderAll();
    m_nCurrentDrawFlags = savedDrawFlags;
    View_SetCurrentViewValid(false);
    if (g_pRenderView) g_pRenderView->PopView(frustum);
    return true;
}

// ---- Water paths ----------------------------------------------------------------------

void CViewRender::DrawWorldAndEntityPassByWater(bool drawSkybox, const ViewSetup& setup, int32_t clearFlags) {
    CModelCacheLock lock;
    WaterIntersectionInfo water;
    if (g_pRenderView) g_pRenderView->GetWaterIntersection(setup.origin, water);
    WaterRenderInfo info;
    ChooseWaterPath(water, info);
    if (info.cheapWater) {
        DrawNoReflectionPath(setup, clearFlags, water, info, drawSkybox);
        return;
    }
    // A value of -1 means that no leaf is forced. Only the path for an eye above water takes it,
    // and there only for the reflection.
    const int32_t forcedLeaf = r_ForceWaterLeaf.GetInt() ? water.waterLeaf : -1;
    if (water.eyeInWater)
        DrawEyeUnderWaterPath(setup, water, info, drawSkybox);
    else
        DrawEyeAboveWaterPath(setup, water, info, drawSkybox, forcedLeaf);
}

// Answers whether the near plane comes close enough to the water to be cut by it. It builds a
// world-aligned box around the plane's four corners, rejects by height, and asks the engine only
// when that test is not conclusive.
bool CViewRender::IntersectsWater(const ViewSetup& setup, const WaterIntersectionInfo& water) {
    // The corners of the near plane in the world.
    Vector forward, right, up;
    QAngle_ToBasis(setup.angles, &forward, &right, &up);
    // Falls back from the given aspect to the one of the viewport, then to 1, so the division
    // below never uses a zero or negative aspect from the setup.
    const float aspect = setup.aspectRatio > 0.0f ? setup.aspectRatio
                         : setup.height > 0   ? static_cast<float>(setup.width) / static_cast<float>(setup.height)
                                              : 1.0f;
    // Half the field of view gives half the width: 90 degrees with a near plane at 7 gives 7, and
    // an aspect of 4:3 then gives a half height of 5.25.
    const float halfWidth = setup.zNear * std::tan(setup.fov * 0.5f * kDegToRad);
    const float halfHeight = halfWidth / aspect;
    const Vector centre = setup.origin + forward * setup.zNear;
    Vector mins(1e30f, 1e30f, 1e30f), maxs(-1e30f, -1e30f, -1e30f);
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) {
            const Vector corner = centre + right * (halfWidth * sx) + up * (halfHeight * sy);
            mins = Vector(std::fmin(mins.x, corner.x), std::fmin(mins.y, corner.y), std::fmin(mins.z, corner.z));
            maxs = Vector(std::fmax(maxs.x, corner.x), std::fmax(maxs.y, corner.y), std::fmax(maxs.z, corner.z));
        }
    }
    // With water at 100 the band runs from 93 to 107, so a box from 108 to 112 is rejected without
    // asking the engine.
    if (maxs.z < water.waterHeight - kNearPlaneWaterBand || mins.z > water.waterHeight + kNearPlaneWaterBand)
        return false;
    const Vector grow(kNearPlaneWaterBand, kNearPlaneWaterBand, kNearPlaneWaterBand);
    return g_pRenderView && g_pRenderView->DoesBoxIntersectWaterVolume(mins - grow, maxs + grow, water.fogVolumeId);
}

// Draws the reflection, then the refraction, then the view itself, because the water surface drawn
// in the view reads the two textures. A last pass fills what the clipping left out near the
// surface.
void CViewRender::DrawEyeAboveWaterPath(const ViewSetup& setup, const WaterIntersectionInfo& water,
                                        const WaterRenderInfo& info, bool drawSkybox, int32_t forcedLeaf) {
    ViewPassStore& store = PassStore();
    const ClipPlace clip = ClipPlaceFor(setup, water, true);
    const bool fastClip = FastClipping();
    bool intersects = false;
    ClearColour fogClear;

    if (info.reflect) {
        // Occlusion culled for the eye would hide what the mirror sees.
        const int32_t savedOcclusion = r_visocclusion.GetInt();
        r_visocclusion.SetIntValue(0);
        SetupFog();
        const int32_t flags = info.reflectEntities ? 0x82D2E : 0x80D2E;
        // Mirrors about the true water height, not the adjusted clip height, since a shifted plane
        // would displace the whole reflection.
        DrawWorldAndEntityPass(setup, store.worldList, store.renderList, water.waterHeight, flags, VIEW_REFLECTION,
                               0.0f, forcedLeaf);
        r_visocclusion.SetIntValue(savedOcclusion);
        if (materials) materials->Flush(false);
    }

    if (info.refract) {
        // Selected before the colour is read, so that the clear uses the fog of this water volume.
        if (g_pRenderView) g_pRenderView->SetFogVolumeState(water.fogVolumeId, true);
        fogClear = FogColourForClear(true);
        SetClearColour(fogClear);
        DrawWorldAndEntityPass(setup, store.worldList, store.renderList, clip.height, 0x8F515, VIEW_REFRACTION,
                               clip.offset, -1);
        // Needed only without fast clipping, where the clip was not moved away from the eye. It is
        // also tied to refraction, so fogClear has been filled whenever the result is true.
        if (!fastClip) intersects = IntersectsWater(setup, water);
        ResetClearColour();
    }

    int32_t flags = 0xA120;
    if (!info.refract) flags |= 0x84400;
    if (intersects) flags |= DF_CLIP_Z | DF_CLIP_BELOW;
    // The sky covers the whole background, so it replaces the colour clear.
    if (drawSkybox) flags = (flags & ~DF_CLEARCOLOR) | DF_DRAWSKYBOX;
    if (info.drawWaterSurface) flags |= DF_RENDER_WATER;
    // With no refraction texture, translucent water needs the world beneath it drawn in this same
    // pass; opaque water would hide it.
    if (!info.refract && !info.opaqueWater) flags |= DF_RENDER_UNDERWATER;
    // Replaces the water volume's fog, which the refraction pass may have left active, with the
    // view's own.
    SetupFog();
    DrawWorldAndEntityPass(setup, store.worldList, store.renderList, clip.height, flags, View_CurrentViewId(),
                           clip.offset, -1);

    // A non-zero offset occurs only with fast clipping and the intersection only without it, so at
    // most one of the two extra passes runs.
    if (clip.offset != 0.0f && fastClip && info.refract) {
        // The strip between the clip and the water, seen from just above it.
        DrawWorldAndEntityPass(setup, store.worldList, store.renderList, clip.height, DF_RENDER_UNDERWATER,
                               View_CurrentViewId(), clip.offset, -1);
    } else if (intersects) {
        // The near plane dips into the water: what lies under it is drawn
        // again in the water's fog.
        SetClearColour(fogClear);
        if (g_pRenderView) g_pRenderView->SetFogVolumeState(water.fogVolumeId, true);
        DrawWorldAndEntityPass(setup, store.worldList, store.renderList, water.waterHeight, 0x2014,
                               VIEW_INTERSECTION, 0.0f, -1);
    }
    ResetClearColour();
}

// The counterpart for an eye below the surface: there is no reflection pass, the background is the
// water's fog colour, and the world above is what refraction shows.
void CViewRender::DrawEyeUnderWaterPath(const ViewSetup& setup, const WaterIntersectionInfo& water,
                                        const WaterRenderInfo& info, bool drawSkybox) {
    ViewPassStore& store = PassStore();
    const ClipPlace clip = ClipPlaceFor(setup, water, false);
    const bool fastClip = FastClipping();
    if (g_pRenderView) g_pRenderView->SetFogVolumeState(water.fogVolumeId, true);
    SetClearColour(FogColourForClear(false));

    if (info.refract) {
        SetupFog();
        DrawWorldAndEntityPass(setup, store.worldList, store.renderList, clip.height, drawSkybox ? 0xCED2C : 0x8A52C,
                               VIEW_REFRACTION, clip.offset, -1);
        // The pass has already popped any view it pushed, so this copies from the target current
        // after it, and only the rectangle this view covers.
        if (materials) {
            MaterialRect rect;
            rect.x = setup.x;
            rect.y = setup.y;
            rect.width = setup.width;
            rect.height = setup.height;
            materials->CopyRenderTargetToTextureEx(RenderTarget_WaterRefraction(), 0, &rect, nullptr);
        }
    }

    int32_t flags = fastClip ? 0xB110 : 0xB114;
    if (!info.refract) flags |= 0x80400;
    if (info.drawWaterSurface) flags |= DF_RENDER_WATER;
    // Here the far side is the world above; it joins the main pass when translucent water has no
    // refraction texture to show it.
    if (!info.refract && !info.opaqueWater) flags |= DF_RENDER_ABOVEWATER;
    if (g_pRenderView) g_pRenderView->SetFogVolumeState(water.fogVolumeId, false);
    DrawWorldAndEntityPass(setup, store.worldList, store.renderList, clip.height, flags, View_CurrentViewId(),
                           clip.offset, -1);

    // Fills the strip between the water and the raised clip. The flag word does not ask for new
    // lists, so those of the main pass are used again.
    if (clip.offset != 0.0f && fastClip && info.refract)
        DrawWorldAndEntityPass(setup, store.worldList, store.renderList, clip.height, DF_RENDER_ABOVEWATER,
                               View_CurrentViewId(), clip.offset, -1);
    ResetClearColour();
}

// Draws everything in one pass, with both sides of the water together where needed and no water
// textures. This is the one path that honours the caller's clear flags.
void CViewRender::DrawNoReflectionPath(const ViewSetup& setup, int32_t clearFlags,
                                       const WaterIntersectionInfo& water, const WaterRenderInfo& info,
                                       bool drawSkybox) {
    ViewPassStore& store = PassStore();
    int32_t flags = (clearFlags & VIEW_CLEAR_COLOR) ? 0x86400 : 0x82400;
    if (clearFlags & VIEW_CLEAR_DEPTH) flags |= DF_CLEARDEPTH;
    // Without water in sight, opaque water hides nothing: only the eye's
    // side of the world is drawn.
    if (info.opaqueWater && water.fogVolumeId == -1)
        flags |= water.eyeInWater ? DF_RENDER_UNDERWATER : DF_RENDER_ABOVEWATER;
    else
        flags |= DF_RENDER_UNDERWATER | DF_RENDER_ABOVEWATER;
    if (info.drawWaterSurface) flags |= DF_RENDER_WATER;

    // Under water the background is always cleared to the fog colour and no sky is drawn, even if
    // the caller asked for one.
    if (water.eyeInWater) {
        if (g_pRenderView) g_pRenderView->SetFogVolumeState(water.fogVolumeId, false);
        SetClearColour(FogColourForClear(false));
        flags |= DF_CLEARCOLOR;
    } else {
        SetupFog();
        if (drawSkybox) flags |= DF_DRAWSKYBOX;
    }
    DrawWorldAndEntityPass(setup, store.worldList, store.renderList, 0.0f, flags, View_CurrentViewId(), 0.0f,
                           m_nForcedViewLeaf);
    ResetClearColour();
}

// ---- One pass ------------------------------------------------------------------------

void CViewRender::DrawWorldAndEntityPass(const ViewSetup& setup, WorldListInfo& worldList, CRenderList& renderList,
                                         float waterHeight, int32_t flags, int32_t viewId, float clipOffset,
                                         int32_t forcedLeaf) {
    const int32_t savedViewId = View_CurrentViewId();
    View_SetCurrentViewId(viewId);
    ViewSetup waterView;
    waterView.CopyFrom(setup);

    int32_t clearFlags = 0;
    if (flags & DF_CLEARDEPTH) clearFlags |= VIEW_CLEAR_DEPTH;
    if (flags & DF_CLEARCOLOR) clearFlags |= VIEW_CLEAR_COLOR;
    // Water at 100 gives a clip at 102 with DF_FUDGE_UP and at 98 without it.
    float clipHeight = waterHeight + ((flags & DF_FUDGE_UP) ? kClipFudge : -kClipFudge);
    int32_t clipMode = 0;
    // The names cross over: DF_CLIP_BELOW selects kClipAbove, and its absence selects kClipBelow.
    // Setting mat_clipz to 0 turns the height clip off for every pass.
    if ((flags & DF_CLIP_Z) && mat_clipz.GetInt()) clipMode = (flags & DF_CLIP_BELOW) ? kClipAbove : kClipBelow;

    Plane frustum[kFrustumPlanes];
    bool pushed = false;
    bool toneMapSaved = false;
    Vector savedToneMap(1.0f, 1.0f, 1.0f);
    // Tested before reflection, so a flag word holding both bits would be drawn as refraction.
    if (flags & DF_RENDER_REFRACTION) {
        if (materials) {
            materials->SetFogZ(waterHeight);
            materials->SetHeightClipZ(clipHeight);
            materials->SetHeightClipMode(clipMode);
        }
        if (g_pRenderView)
            g_pRenderView->Push3DView(waterView, clearFlags, false, RenderTarget_WaterRefraction(), frustum);
        pushed = true;
    } else if (flags & DF_RENDER_REFLECTION) {
        // The camera is mirrored in the water plane: pitch and roll change sign, yaw stays. With
        // water at 100, an eye at 164 moves to 36.
        waterView.angles.x = -waterView.angles.x;
        waterView.angles.z = -waterView.angles.z;
        waterView.origin.z = 2.0f * waterHeight - waterView.origin.z;
        if (FastClipping()) {
            const float lowest = waterView.origin.z + r_eyewaterepsilon.GetFloat();
            // Keeps the clip at least the epsilon above the mirrored eye. For water at 100 and an
            // eye at 105 the mirrored eye is at 95, so with an epsilon of 7 a clip at 98 is raised
            // to 102.
            if (clipHeight < lowest) clipHeight = lowest;
        }
        if (materials) {
            materials->SetHeightClipZ(clipHeight);
            materials->SetHeightClipMode(clipMode);
        }
        if (g_pRenderView)
            g_pRenderView->Push3DView(waterView, clearFlags, false, RenderTarget_WaterReflection(), frustum);
        pushed = true;
        // The reflection texture is read back at a quarter of the scene's
        // brightness under integer HDR.
        if (HdrType() == HDR_TYPE_INTEGER && materials) {
            savedToneMap = materials->GetToneMappingScaleLinear();
            materials->SetToneMappingScaleLinear(savedToneMap * 0.25f);
            toneMapSaved = true;
        }
    } else if (materials) {
        // No view is pushed in this case, so the pass clears the buffers itself; the two cases
        // above hand their clear flags to Push3DView.
        if (clearFlags)
            materials->ClearBuffers((clearFlags & VIEW_CLEAR_COLOR) != 0, (clearFlags & VIEW_CLEAR_DEPTH) != 0, false);
        materials->SetHeightClipMode(clipMode);
        if (clipMode) materials->SetHeightClipZ(clipHeight);
    }

    const bool drawEntities = (flags & DF_DRAW_ENTITITES) != 0;
    // When this flag is absent, the lists still hold what an earlier pass built, so such a pass
    // must follow one with a suitable camera.
    if (flags & DF_BUILDWORLDLISTS) {
        BuildWorldRenderLists(&waterView, worldList, (flags & DF_FIRST_WORLD_LIST) ? 1 : 0, drawEntities,
                              forcedLeaf);
        if (drawEntities) BuildEntityDrawLists(&waterView, worldList, renderList);
    }

    // The member includes the base flags for code that reads it while drawing, whereas DrawWorld
    // and the water filter get the pass's own flags.
    m_nCurrentDrawFlags = flags | m_nBaseDrawFlags;
    ITexture* savedCopy = materials ? materials->GetFrameBufferCopyTexture(0) : nullptr;
    if (materials && DxLevel() >= kDxLevelWater) materials->SetFrameBufferCopyTexture(RenderTarget_PowerOfTwoFrame(), 0);

    DrawWorld(worldList, renderList, flags, clipOffset);
    const FilteredWorldList drawn = FilterWorldListByWater(worldList, flags);
    if (drawEntities) {
        DrawOpaqueEntities(worldList, renderList);
        DrawTranslucentEntities(drawn, renderList, flags, false);
    } else {
        // Without entities, only the translucent world surfaces remain. Leaves run from the last
        // index down to 0, and an empty list starts at -1.
        DrawTranslucentWorldInLeaves(drawn.list.leafCount - 1, 0, drawn, m_nCurrentDrawFlags);
    }

    // For the main view, DrawScene ends the visibility tests itself, after the glow overlays have
    // been drawn.
    if (viewId != VIEW_MAIN) PixelVis_EndView();

    if (materials) {
        materials->SetFrameBufferCopyTexture(savedCopy, 0);
        // Switched off so that drawing after the pass, such as the glows and effects, is not cut
        // at the water.
        materials->SetHeightClipMode(0);
    }
    if (pushed && g_pRenderView) g_pRenderView->PopView(frustum);
    // Only the reflection under integer HDR sets this; without it the quarter scale would darken
    // the passes that follow.
    if (toneMapSaved && materials) materials->SetToneMappingScaleLinear(savedToneMap);
    m_nCurrentDrawFlags = m_nBaseDrawFlags;
    View_SetCurrentViewId(savedViewId);
}
