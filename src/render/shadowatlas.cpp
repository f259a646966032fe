// The shadow atlas, the visible-shadow list and the drawing of shadow
// textures. Placeholder bodies: the atlas code replaces this file.
#include "render/shadowatlas.h"

#include "render/clientshadowmgr.h"

void CShadowAtlasAllocator::Init() {}
void CShadowAtlasAllocator::Reset() {}
AtlasTextureHandle CShadowAtlasAllocator::CreateTexture(int32_t) { return ATLAS_TEXTURE_INVALID; }
void CShadowAtlasAllocator::FreeTexture(AtlasTextureHandle) {}
bool CShadowAtlasAllocator::UseTexture(AtlasTextureHandle, bool, float) { return false; }
bool CShadowAtlasAllocator::GetCellRect(AtlasTextureHandle, int32_t&, int32_t&, int32_t&, int32_t&) const {
    return false;
}

CVisibleShadowList::CVisibleShadowList() = default;
int32_t CVisibleShadowList::FindShadows(const CViewSetup&, int32_t, const uint16_t*) { return 0; }
void CVisibleShadowList::EnumShadow(uint16_t) {}
void CVisibleShadowList::SortByArea() {}

void CClientShadowMgr::ComputeShadowTextures(const CViewSetup&, int32_t, const uint16_t*) {}
void CClientShadowMgr::DrawShadowAtlas(int32_t, int32_t) {}
void CClientShadowMgr::AllocateShadowTexture(ShadowHandle) {}
void CClientShadowMgr::FreeShadowTexture(ShadowHandle) {}
void CClientShadowMgr::EnableRenderToTextureShadows(bool) {}
bool CClientShadowMgr::DrawShadowTexture(ShadowHandle, float) { return false; }
void CClientShadowMgr::SetShadowToBlob(ShadowHandle) {}
bool CClientShadowMgr::DrawShadowHierarchy(IClientRenderable*, const ShadowRecord&, bool) { return false; }
void CClientShadowMgr::RegisterRestoreCallback() {}
void CClientShadowMgr::UnregisterRestoreCallback() {}
void CClientShadowMgr::RestoreRenderTargets() {}
