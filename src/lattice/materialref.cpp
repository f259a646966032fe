/*
 * Keeps the reference counts for the material and texture holders. Assign is the usual way in: it
 * counts the new object up, the old one down, then stores the pointer. InitRenderTarget is the
 * exception, since it stores a freshly created texture without adding a reference.
 */
#include "lattice/materialref.h"

#include "lattice/libconnect.h"

CMaterialRef::CMaterialRef(const char* name, const char* textureGroup, bool complain) {
    if (name) Init(name, textureGroup, complain);
}

void CMaterialRef::Init(const char* name, const char* textureGroup, bool complain) {
    // Without a material system the holder keeps what it had.
    if (!g_pMaterialSystem) return;
    Assign(g_pMaterialSystem->FindMaterial(name, textureGroup, complain, nullptr));
}

void CMaterialRef::Assign(IMaterial* material) {
    // Assigning the held pointer again leaves its count unchanged.
    if (material == m_pMaterial) return;
    // Take the new reference before dropping the old one.
    if (material) material->IncrementReferenceCount();
    if (m_pMaterial) m_pMaterial->DecrementReferenceCount();
    m_pMaterial = material;
}

void CMaterialRef::Release() {
    if (m_pMaterial) m_pMaterial->DecrementReferenceCount();
    m_pMaterial = nullptr;
}

CTextureRef::CTextureRef(const CTextureRef& other) : m_pTexture(other.m_pTexture) {
    if (m_pTexture) m_pTexture->IncrementReferenceCount();
}

void CTextureRef::Assign(ITexture* texture) {
    if (texture == m_pTexture) return;
    if (texture) texture->IncrementReferenceCount();
    if (m_pTexture) m_pTexture->DecrementReferenceCount();
    m_pTexture = texture;
}

void CTextureRef::Release() {
    if (m_pTexture) m_pTexture->DecrementReferenceCount();
    m_pTexture = nullptr;
}

void CTextureRef::InitRenderTarget(int32_t width, int32_t height, int32_t sizeMode, int32_t imageFormat,
                                   int32_t depthMode, bool clampFlag) {
    // Released before the check below, so the holder ends up empty when there is no material
    // system.
    Release();
    if (!g_pMaterialSystem) return;
    // Texture flags 0xC always, plus 0x1 for depth mode 3.
    uint32_t flags = 0xC;
    // Depth mode 3 thus passes 0xC | 0x1 = 0xD.
    if (depthMode == 3) flags |= 0x1;
    // The new texture's own reference becomes the one this holder keeps.
    m_pTexture = g_pMaterialSystem->CreateRenderTargetTexture(nullptr, width, height, sizeMode, imageFormat,
                                                              depthMode, flags, clampFlag ? 1u : 0u);
}
