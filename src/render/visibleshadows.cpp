// The visible-shadow list and the drawing of shadow pictures into the atlas:
// each view gathers the render-to-texture shadows filed in its leaves, draws
// the largest into atlas cells up to "r_shadowmaxrendered" redraws and shows
// the rest as blobs. Also switching render-to-texture shadows on and off, the
// material system's restore callback and the atlas's debug drawing.
#include <cmath>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/shadowatlas.h"
#include "render/viewsetup.h"

namespace {

// Room the list starts with: more visible shadows than this in one view are
// rare, and the arrays keep whatever they grew to.
constexpr int32_t kVisibleShadowReserve = 64;

// The atlas render target in the material system's numbering: size mode 0
// (exactly as asked), image format 11 (8-bit colour with alpha), depth mode
// 2 (a depth buffer of its own, so drawing casters does not touch the
// view's).
constexpr int32_t kAtlasSizeMode = 0;
constexpr int32_t kAtlasImageFormat = 11;
constexpr int32_t kAtlasDepthMode = 2;

// Casters are drawn with their world-to-texture matrix as view, which puts
// the picture in 0..1 along both axes and the depth behind the shadow's
// back point at negative values; this range holds any caster.
constexpr float kAtlasDepthNear = -9999.0f;
constexpr float kAtlasDepthFar = 0.0f;

constexpr const char* kShadowTextureGroup = "Decal textures";

// Identity scaled by (1, -1, 1) times the orthographic projection of the
// square 0..1 (left 0, top 0, right 1, bottom 1) with depth near..far: x and
// y in 0..1 go to -1..1, depth near..far to 0..1.
Matrix4x4 AtlasProjection() {
    const float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
    Matrix4x4 ortho;
    ortho[0][0] = 2.0f / (right - left);
    ortho[0][3] = -(right + left) / (right - left);
    ortho[1][1] = 2.0f / (top - bottom);
    ortho[1][3] = -(top + bottom) / (top - bottom);
    ortho[2][2] = 1.0f / (kAtlasDepthFar - kAtlasDepthNear);
    ortho[2][3] = -kAtlasDepthNear / (kAtlasDepthFar - kAtlasDepthNear);
    ortho[3][3] = 1.0f;
    Matrix4x4 flip;
    Matrix4x4_BuildScale(flip, Vector(1.0f, -1.0f, 1.0f));
    Matrix4x4 out;
    Matrix4x4_MultiplyUnaliased(flip, ortho, out);
    return out;
}

int32_t ModelType(const IClientRenderable* renderable) {
    const model_t* model = const_cast<IClientRenderable*>(renderable)->GetModelObject();
    return model && g_pModelInfo ? g_pModelInfo->GetModelType(model) : 0;
}

}  // namespace

// ============================================================================
// Visible-shadow list
// ============================================================================

CVisibleShadowList::CVisibleShadowList() {
    m_Entries.ReserveCapacity(kVisibleShadowReserve);
    m_Order.ReserveCapacity(kVisibleShadowReserve);
}

int32_t CVisibleShadowList::FindShadows(const ViewSetup&, int32_t leafCount, const uint16_t* leaves) {
    m_Entries.RemoveAll();
    m_Order.RemoveAll();
    if (leafCount > 0 && leaves) ClientLeafSystem()->VisitShadowsInLeaves(leafCount, leaves, this);
    if (m_Entries.Count() > 0) SortByArea();
    return m_Entries.Count();
}

void CVisibleShadowList::EnumShadow(uint16_t shadow) {
    CClientShadowMgr& mgr = *ClientShadowMgr();
    if (shadow == SHADOW_HANDLE_INVALID || !mgr.IsShadowLive(shadow)) return;
    ShadowRecord& record = mgr.m_Shadows[shadow];
    if (record.visibleFrame == mgr.m_Atlas.CurrentFrame()) return;
    if (!(record.flags & kShadowRenderToTexture) || !mgr.m_RenderToTextureEnabled) return;
    IClientRenderable* caster = CClientShadowMgr::CasterRenderable(record);
    if (!caster) return;
    // Children of a textured shadow are drawn into their root's picture.
    if (mgr.HasBlobShadowedAncestor(caster) || mgr.HasTexturedAncestor(caster)) return;

    const int32_t type = mgr.EffectiveShadowType(shadow);
    Entry entry;
    entry.shadow = shadow;
    mgr.CasterSphere(caster, type, entry.sphereCentre, entry.sphereRadius);
    const Vector direction = mgr.CasterCastDirection(caster, type);
    const float distance = mgr.CasterCastDistance(caster, type);

    // The sphere's box stretched along the cast direction as far as the
    // shadow reaches: what it may darken.
    Vector mins, maxs;
    for (int i = 0; i < 3; ++i) {
        const float reach = direction[i] * distance;
        mins[i] = entry.sphereCentre[i] - entry.sphereRadius + std::fmin(reach, 0.0f);
        maxs[i] = entry.sphereCentre[i] + entry.sphereRadius + std::fmax(reach, 0.0f);
    }
    if (g_pEngineClient && g_pEngineClient->CullBox(mins, maxs)) return;

    const float width = g_pMaterialSystem ? g_pMaterialSystem->ComputePixelWidthOfSphere(entry.sphereCentre,
                                                                                         entry.sphereRadius)
                                          : 0.0f;
    entry.screenArea = width * width;
    m_Entries.Append(entry);
    record.visibleFrame = mgr.m_Atlas.CurrentFrame();
}

void CVisibleShadowList::SortByArea() {
    const int32_t count = m_Entries.Count();
    m_Order.RemoveAll();
    for (int32_t i = 0; i < count; ++i) m_Order.Append(i);
    // Selection sort: a strict comparison keeps equal areas in the order the
    // leaf system reported them. The lists are short.
    for (int32_t i = 0; i < count; ++i) {
        int32_t best = i;
        for (int32_t j = i + 1; j < count; ++j)
            if (m_Entries[m_Order[j]].screenArea > m_Entries[m_Order[best]].screenArea) best = j;
        if (best != i) {
            const int32_t swap = m_Order[i];
            m_Order[i] = m_Order[best];
            m_Order[best] = swap;
        }
    }
}

// ============================================================================
// Shadow textures
// ============================================================================

void CClientShadowMgr::ComputeShadowTextures(const ViewSetup& view, int32_t leafCount,
                                             const uint16_t* leaves) {
    if (!m_RenderToTextureEnabled || r_shadows.GetInt() == 0 || r_shadows_gamecontrol.GetInt() == 0) return;
    IMaterialSystem* materials = g_pMaterialSystem;
    if (!materials || !g_pShadowMgr) return;
    CModelCacheLock lock;
    if (m_VisibleShadows.FindShadows(view, leafCount, leaves) == 0) return;

    ITexture* const savedTarget = materials->GetRenderTarget();
    int32_t savedViewport[4];
    materials->GetViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);

    // Cleared cells are white with no alpha: a picture is only its caster.
    materials->ClearColor4ub(255, 255, 255, 0);
    materials->SetRenderTarget(m_Atlas.RenderTarget().Get());
    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PushMatrix();
    materials->LoadMatrix(AtlasProjection());
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PushMatrix();
    if (m_AtlasNeedsClearing) {
        materials->Viewport(0, 0, kAtlasSize, kAtlasSize);
        materials->ClearBuffers(true, false, false);
        m_AtlasNeedsClearing = false;
    }

    // Only studio models count against the limit: brush pictures are cheap.
    const int32_t limit = r_shadowmaxrendered.GetInt();
    int32_t drawn = 0;
    for (int32_t i = 0; i < m_VisibleShadows.Count(); ++i) {
        const CVisibleShadowList::Entry& entry = m_VisibleShadows.Sorted(i);
        if (drawn < limit) {
            if (DrawShadowTexture(entry.shadow, entry.screenArea)) ++drawn;
        } else {
            SetShadowToBlob(entry.shadow);
        }
    }

    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PopMatrix();
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PopMatrix();
    materials->SetRenderTarget(savedTarget);
    materials->Viewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    materials->ClearColor4ub(0, 0, 0, 255);
}

bool CClientShadowMgr::DrawShadowTexture(ShadowHandle handle, float area) {
    ShadowRecord& record = m_Shadows[handle];
    const bool wasBlob = (record.flags & kShadowShownAsBlob) != 0;
    const bool dirty = (record.flags & kShadowTextureDirty) != 0;
    const bool isNew = m_Atlas.UseTexture(record.atlasTexture, dirty, area);
    // No cell for it this frame: it keeps whatever the engine shows (a blob
    // stays a blob) rather than drawing into, or pointing at, no cell.
    if (!m_Atlas.HasCell(record.atlasTexture)) return false;

    if (wasBlob)
        g_pShadowMgr->SetShadowMaterial(record.engineShadow, m_RenderShadowMaterial.Get(),
                                        m_RenderModelShadowMaterial.Get(), handle);
    float rect[4];
    m_Atlas.CellRectInAtlas(record.atlasTexture, rect);
    if (!isNew && !dirty) {
        if (wasBlob) {
            g_pShadowMgr->SetShadowTexCoord(record.engineShadow, rect[0], rect[1], rect[2], rect[3]);
            record.flags &= ~kShadowShownAsBlob;
        }
        return false;
    }

    IMaterialSystem* materials = g_pMaterialSystem;
    const AtlasRect cell = m_Atlas.CellRect(record.atlasTexture);
    materials->Viewport(cell.x, cell.y, cell.width, cell.height);
    materials->ClearBuffers(true, false, false);
    materials->MatrixMode(MATERIAL_VIEW);
    materials->LoadMatrix(g_pShadowMgr->GetInfo(record.engineShadow).m_WorldToShadow);
    IClientRenderable* caster = CasterRenderable(record);
    const bool drewStudio = caster ? DrawShadowHierarchy(caster, record, false) : false;
    if (!(record.flags & kShadowRedrawEveryFrame)) record.flags &= ~kShadowTextureDirty;
    g_pShadowMgr->SetShadowTexCoord(record.engineShadow, rect[0], rect[1], rect[2], rect[3]);
    record.flags &= ~kShadowShownAsBlob;
    return drewStudio;
}

void CClientShadowMgr::SetShadowToBlob(ShadowHandle handle) {
    ShadowRecord& record = m_Shadows[handle];
    if (record.flags & kShadowShownAsBlob) return;
    if (g_pShadowMgr) {
        g_pShadowMgr->SetShadowMaterial(record.engineShadow, m_BlobMaterial.Get(), m_BlobMaterial.Get(),
                                        kBlobShadowContext);
        g_pShadowMgr->SetShadowTexCoord(record.engineShadow, 0.0f, 0.0f, 1.0f, 1.0f);
        g_pShadowMgr->ClearExtraClipPlanes(record.engineShadow);
    }
    record.flags |= kShadowShownAsBlob;
}

bool CClientShadowMgr::DrawShadowHierarchy(IClientRenderable* renderable, const ShadowRecord& record,
                                           bool isChild) {
    const int32_t type = EffectiveShadowType(renderable->GetShadowSlot());
    if (type == kShadowTypeBlob) return false;
    bool drewStudio = false;
    if (type != kShadowTypeNone) {
        int32_t modelType;
        if (!isChild)
            modelType = (record.flags & kShadowBrushModel) ? MODEL_TYPE_BRUSH : MODEL_TYPE_STUDIO;
        else
            modelType = ModelType(renderable);
        if (modelType == MODEL_TYPE_STUDIO) {
            if (g_pModelRender)
                g_pModelRender->DrawModelShadow(renderable, renderable->GetBodyIndex(),
                                                renderable->GetSkinIndex());
            drewStudio = true;
        } else if (modelType == MODEL_TYPE_BRUSH) {
            if (g_pRenderView) g_pRenderView->DrawBrushModelShadow(renderable);
        }
    }
    for (IClientRenderable* child = renderable->GetFirstShadowChildPart(); child;
         child = child->GetNextShadowPeerPart())
        if (DrawShadowHierarchy(child, record, true)) drewStudio = true;
    return drewStudio;
}

void CClientShadowMgr::AllocateShadowTexture(ShadowHandle handle) {
    ShadowRecord& record = m_Shadows[handle];
    int32_t size = 1;
    if (IClientRenderable* caster = CasterRenderable(record)) {
        Vector mins, maxs;
        caster->GetShadowDrawBounds(mins, maxs, kShadowTypeRenderToTexture);
        size = ShadowAtlas_TextureSizeForBounds(mins, maxs);
    }
    record.atlasTexture = m_Atlas.CreateTexture(size);
}

void CClientShadowMgr::FreeShadowTexture(ShadowHandle handle) {
    ShadowRecord& record = m_Shadows[handle];
    m_Atlas.FreeTexture(record.atlasTexture);
    record.atlasTexture = ATLAS_TEXTURE_INVALID;
}

// ============================================================================
// Switching render-to-texture shadows
// ============================================================================

void CClientShadowMgr::EnableRenderToTextureShadows(bool enable) {
    if (enable == m_RenderToTextureEnabled) return;
    // Switching decides which shadows count as textured, and so as roots.
    ++m_ShadowTreeGeneration;
    if (enable) {
        m_RenderToTextureEnabled = true;
        m_RenderShadowMaterial.Init("decals/rendershadow", kShadowTextureGroup);
        m_RenderModelShadowMaterial.Init("decals/rendermodelshadow", kShadowTextureGroup);
        m_Atlas.RenderTarget().InitRenderTarget(kAtlasSize, kAtlasSize, kAtlasSizeMode, kAtlasImageFormat,
                                                kAtlasDepthMode, false);
        m_Atlas.Init();
        m_AtlasNeedsClearing = true;
        const float r = m_ShadowTint[0] / 255.0f;
        const float g = m_ShadowTint[1] / 255.0f;
        const float b = m_ShadowTint[2] / 255.0f;
        if (m_RenderShadowMaterial.IsValid()) m_RenderShadowMaterial->ColorModulate(r, g, b);
        if (m_RenderModelShadowMaterial.IsValid()) m_RenderModelShadowMaterial->ColorModulate(r, g, b);
        for (uint16_t i = m_Shadows.Head(); i != m_Shadows.InvalidIndex(); i = m_Shadows.Next(i)) {
            if (!(m_Shadows[i].flags & kShadowRenderToTexture)) continue;
            // The atlas frame count starts again at 0: a frame stamp from
            // before would make the visible list skip the shadow once.
            m_Shadows[i].visibleFrame = -1;
            AllocateShadowTexture(i);
            MarkShadowTextureDirty(i);
            if (g_pShadowMgr)
                g_pShadowMgr->SetShadowMaterial(m_Shadows[i].engineShadow, m_RenderShadowMaterial.Get(),
                                                m_RenderModelShadowMaterial.Get(), i);
        }
        return;
    }

    for (uint16_t i = m_Shadows.Head(); i != m_Shadows.InvalidIndex(); i = m_Shadows.Next(i))
        if (m_Shadows[i].flags & kShadowRenderToTexture) FreeShadowTexture(i);
    for (uint16_t i = m_Shadows.Head(); i != m_Shadows.InvalidIndex(); i = m_Shadows.Next(i)) {
        if (!g_pShadowMgr) break;
        const uint16_t engineShadow = m_Shadows[i].engineShadow;
        g_pShadowMgr->SetShadowMaterial(engineShadow, m_BlobMaterial.Get(), m_BlobMaterial.Get(),
                                        kBlobShadowContext);
        g_pShadowMgr->SetShadowTexCoord(engineShadow, 0.0f, 0.0f, 1.0f, 1.0f);
        g_pShadowMgr->ClearExtraClipPlanes(engineShadow);
    }
    m_RenderShadowMaterial.Release();
    m_RenderModelShadowMaterial.Release();
    m_Atlas.Reset();
    m_Atlas.RenderTarget().Release();
    if (g_pMaterialSystem) g_pMaterialSystem->ReleaseRenderTargetResources(0);
    m_RenderToTextureEnabled = false;
}

// ============================================================================
// Restore callback
// ============================================================================

void CClientShadowMgr::RegisterRestoreCallback() {
    if (g_pMaterialSystem) g_pMaterialSystem->AddRestoreFunc(&CClientShadowMgr::RestoreRenderTargets);
}

void CClientShadowMgr::UnregisterRestoreCallback() {
    if (g_pMaterialSystem) g_pMaterialSystem->RemoveRestoreFunc(&CClientShadowMgr::RestoreRenderTargets);
}

// The atlas came back empty: every picture must be drawn again, and the
// materials get their tint back.
void CClientShadowMgr::RestoreRenderTargets() {
    CClientShadowMgr& mgr = *ClientShadowMgr();
    for (uint16_t i = mgr.m_Shadows.Head(); i != mgr.m_Shadows.InvalidIndex(); i = mgr.m_Shadows.Next(i))
        mgr.m_Shadows[i].flags |= kShadowTextureDirty;
    mgr.SetShadowTint(mgr.m_ShadowTint[0], mgr.m_ShadowTint[1], mgr.m_ShadowTint[2]);
    mgr.m_AtlasNeedsClearing = true;
}

// ============================================================================
// Debug drawing
// ============================================================================

void CClientShadowMgr::DrawShadowAtlas(int32_t width, int32_t height) {
    if (!m_RenderToTextureEnabled || !g_pMaterialSystem) return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    MaterialQuadVertex corners[4];
    corners[0].position = Vector(0.0f, 0.0f, 0.0f);
    corners[1].position = Vector(w, 0.0f, 0.0f);
    corners[1].s = 1.0f;
    corners[2].position = Vector(w, h, 0.0f);
    corners[2].s = 1.0f;
    corners[2].t = 1.0f;
    corners[3].position = Vector(0.0f, h, 0.0f);
    corners[3].t = 1.0f;
    g_pMaterialSystem->Bind(m_RenderShadowMaterial.Get());
    g_pMaterialSystem->DrawQuad(corners);
}
