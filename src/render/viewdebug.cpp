/*
 * Draws diagnostic pictures over a view, each one switched by a console variable that is read anew
 * for each view. CViewRender::DrawDebugOverlays tests the switches in a fixed order. Most overlays
 * go through a View_ function that looks a material up by name and draws it as a single quad in
 * screen pixels. The two colour filters take another path: they copy the frame into a texture and
 * redraw it through their material. A material that can't be found makes its overlay draw nothing.
 */
#include "render/viewdebug.h"

#include <cstdio>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/materialsystem.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"
#include "render/clientshadowmgr.h"
#include "render/meshwriter.h"
#include "frame/rendertargets.h"
#include "render/viewrender.h"
#include "render/viewsetup.h"
#include "render/viewvectors.h"

ConVar mat_yuv("mat_yuv", "0", 0);
ConVar mat_hsv("mat_hsv", "0", 0);
ConVar cl_drawshadowtexture("cl_drawshadowtexture", "0", 0x4000);
ConVar cl_drawmaterial("cl_drawmaterial", "", 0x4000, "Draw a particular material over the frame");
ConVar mat_showwatertextures("mat_showwatertextures", "0", 0x4000);
ConVar mat_wateroverlaysize("mat_wateroverlaysize", "128", 0);
ConVar mat_showcamerarendertarget("mat_showcamerarendertarget", "0", 0x4000);
ConVar mat_camerarendertargetoverlaysize("mat_camerarendertargetoverlaysize", "128", 0x4000);
ConVar mat_showframebuffertexture("mat_showframebuffertexture", "0", 0x4000);
ConVar mat_framebuffercopyoverlaysize("mat_framebuffercopyoverlaysize", "128", 0);
ConVar r_flashlightdrawdepth("r_flashlightdrawdepth", "0", 0);
ConVar mat_wireframe("mat_wireframe", "0", 0x4000);

namespace {

constexpr const char* kDebugTextureGroup = "Other textures";
// Texture coordinates start half a texel in on a 256-texel debug texture,
// so the overlay samples texel centres rather than their edges.
constexpr float kTexelNudge = 1.0f / 512.0f;
// Where a material is shown at its own size.
constexpr int32_t kMaterialAtSizeCorner = 100;
// The shadow texture's overlay, pixels square.
constexpr int32_t kShadowTextureOverlaySize = 256;
// Support levels the colour-space filters need.
constexpr int32_t kYuvSupportLevel = 80;
constexpr int32_t kHsvSupportLevel = 90;

// The material when it is there to draw; null for a missing one.
IMaterial* FindDebugMaterial(const char* name) {
    // A null material system, a null name and an error material all end as null, so callers need
    // one test. A non-null result also proves that materials is set, which DrawScreenQuad relies
    // on.
    if (!materials || !name) return nullptr;
    IMaterial* material = materials->FindMaterial(name, kDebugTextureGroup, true);
    return material && !material->IsErrorMaterial() ? material : nullptr;
}

// One white quad in screen pixels, corners (x0, y0) .. (x1, y1), texture
// (u0, v0) at the first corner and (u1, v1) at the opposite one.
void DrawScreenQuad(IMaterial* material, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                    float v1) {
    materials->Bind(material);
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, nullptr);
    if (!mesh) return;
    // The corners run round the rectangle, not row by row, so that the edges don't cross: (0, 0)
    // to (128, 128) gives (0, 0), (128, 0), (128, 128), (0, 128).
    const float corners[4][4] = {
        {x0, y0, u0, v0},
        {x1, y0, u1, v0},
        {x1, y1, u1, v1},
        {x0, y1, u0, v1},
    };
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, 1);
    for (const auto& c : corners) {
        writer.Position(c[0], c[1], 0.0f);
        writer.TexCoord2f(0, c[2], c[3]);
        writer.Color4ub(255, 255, 255, 255);
        writer.AdvanceVertex();
    }
    writer.End(false, true);
}

void ApplyFullViewFilter(const char* name, const ViewSetup& view) {
    if (IMaterial* material = FindDebugMaterial(name))
        View_DrawMaterialOverFullFrame(material, view.x, view.y, view.width, view.height);
}

}  // namespace

// The 0 for an unbound engine lies below both levels the colour filters ask for, so neither draws
// then.
int32_t DXSupportLevel() { return g_pEngineClient ? g_pEngineClient->GetDXSupportLevel() : 0; }

void View_DrawMaterialOverFullFrame(IMaterial* material, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!material) return;
    // The copy has to come first: the material reads the frame from this texture and would
    // otherwise show older contents.
    View_CopyFrameToTexture(0, x, y, width, height, false, nullptr);
    ITexture* texture = RenderTarget_FullFrame(0);
    const int32_t tw = texture ? texture->GetActualWidth() : width;
    const int32_t th = texture ? texture->GetActualHeight() : height;
    // The source rectangle is in texels counted from 0, so its far corner is size - 1: a view 640
    // wide reads 0 to 639. The texture's real size goes along because it can differ from the
    // view's.
    if (materials)
        materials->DrawScreenSpaceRectangle(material, x, y, width, height, 0.0f, 0.0f,
                                            static_cast<float>(width - 1), static_cast<float>(height - 1), tw, th);
}

void View_DrawDebugMaterialQuad(const char* materialName, int32_t x, int32_t y, int32_t w, int32_t h) {
    IMaterial* material = FindDebugMaterial(materialName);
    if (!material) return;
    // Both ends of the texture range move by the same nudge, so it still spans exactly 1 and the
    // picture keeps its scale.
    DrawScreenQuad(material, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                   static_cast<float>(y + h), kTexelNudge, kTexelNudge, 1.0f + kTexelNudge, 1.0f + kTexelNudge);
}

void View_DrawWaterTextureOverlay(const char* materialName, int32_t column, int32_t row, bool flip) {
    IMaterial* material = FindDebugMaterial(materialName);
    if (!material) return;
    const float size = static_cast<float>(mat_wateroverlaysize.GetInt());
    // Render targets come out upside down; only a flipped overlay is upright.
    const float vStart = flip ? 0.0f : 1.0f;
    const float vEnd = flip ? 1.0f : 0.0f;
    // With 128-pixel cells, column 0 and row 1 cover (0, 128) to (128, 256).
    DrawScreenQuad(material, column * size, row * size, (column + 1) * size, (row + 1) * size, kTexelNudge,
                   vStart + kTexelNudge, 1.0f + kTexelNudge, vEnd + kTexelNudge);
}

void View_DrawFrameBufferTextureOverlay(int32_t index) {
    char name[64];
    // The longest name takes 32 bytes: 20 for the prefix, 11 for the lowest 32-bit number and the
    // terminator. The buffer can't cut it short.
    std::snprintf(name, sizeof name, "debug/debugfbtexture%d", static_cast<int>(index));
    IMaterial* material = FindDebugMaterial(name);
    if (!material) return;
    const float size = static_cast<float>(mat_framebuffercopyoverlaysize.GetInt());
    // The index picks both the material and the column, so copies sit side by side: at 128 pixels,
    // copy 1 spans x from 128 to 256.
    DrawScreenQuad(material, index * size, 0.0f, (index + 1) * size, size, kTexelNudge, kTexelNudge,
                   1.0f + kTexelNudge, 1.0f + kTexelNudge);
}

void View_DrawMaterialAtTextureSize(const char* materialName) {
    IMaterial* material = FindDebugMaterial(materialName);
    if (!material) return;
    const float x = static_cast<float>(kMaterialAtSizeCorner);
    const float y = static_cast<float>(kMaterialAtSizeCorner);
    // A mapping size of 256 by 64 covers (100, 100) to (356, 164).
    DrawScreenQuad(material, x, y, x + static_cast<float>(material->GetMappingWidth()),
                   y + static_cast<float>(material->GetMappingHeight()), 0.0f, 0.0f, 1.0f, 1.0f);
}

void CViewRender::DrawDebugOverlays(const ViewSetup& view) {
    PROFILE_SCOPE("DrawDebugOverlays", BUDGETGROUP_WORLD_RENDERING);
    // The filters run before the other overlays, so they recolour the view and not the pictures
    // drawn on top. Each copies the frame afresh, so with both on the second works on the first
    // one's result.
    if (mat_yuv.GetInt() != 0 && DXSupportLevel() >= kYuvSupportLevel) ApplyFullViewFilter("debug/yuv", view);
    if (mat_hsv.GetInt() != 0 && DXSupportLevel() >= kHsvSupportLevel) ApplyFullViewFilter("debug/hsv", view);

    if (g_pRenderView) g_pRenderView->DrawDebugOverlaysNotice();

    if (cl_drawshadowtexture.GetInt() != 0 && g_pClientShadowMgr)
        g_pClientShadowMgr->DrawShadowAtlas(kShadowTextureOverlaySize, kShadowTextureOverlaySize);

    const char* drawMaterial = cl_drawmaterial.GetString();
    if (drawMaterial && drawMaterial[0]) View_DrawMaterialAtTextureSize(drawMaterial);

    // The water, camera and frame-buffer overlays all start at pixel (0, 0), so with several on,
    // the later ones cover the earlier.
    if (mat_showwatertextures.GetInt() != 0) {
        View_DrawWaterTextureOverlay("debug/debugreflect", 0, 0, false);
        View_DrawWaterTextureOverlay("debug/debugrefract", 0, 1, true);
    }

    if (mat_showcamerarendertarget.GetInt() != 0) {
        const int32_t size = mat_camerarendertargetoverlaysize.GetInt();
        View_DrawDebugMaterialQuad("debug/debugcamerarendertarget", 0, 0, size, size);
    }

    if (mat_showframebuffertexture.GetInt() != 0 && materials) {
        // Begin and End bracket both copies and must stay paired. materials is used directly here,
        // hence the extra null test above.
        materials->BeginFrameBufferCopyOverlay();
        View_DrawFrameBufferTextureOverlay(0);
        View_DrawFrameBufferTextureOverlay(1);
        materials->EndFrameBufferCopyOverlay();
    }

    // This goes through g_pShadowMgr, not the g_pClientShadowMgr tested earlier, so it needs its
    // own null test.
    if (r_flashlightdrawdepth.GetInt() != 0 && g_pShadowMgr) g_pShadowMgr->DrawFlashlightDepthTexture();
}
