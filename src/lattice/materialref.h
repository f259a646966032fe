// Holders of one counted reference to a material or a texture of the
// engine's material system. A holder adds a reference when it takes a
// pointer and drops it when it lets go (also when it is destroyed).
#pragma once
#include <cstdint>

#include "engine/materialsystem.h"

class CMaterialRef {
public:
    CMaterialRef() = default;
    // With a name, finds and holds that material at once.
    explicit CMaterialRef(const char* name, const char* textureGroup = nullptr, bool complain = true);
    ~CMaterialRef() { Release(); }
    CMaterialRef(const CMaterialRef&) = delete;
    CMaterialRef& operator=(const CMaterialRef&) = delete;

    // Finds the material by name in the module's material system.
    void Init(const char* name, const char* textureGroup, bool complain = true);
    void Assign(IMaterial* material);
    void CopyFrom(const CMaterialRef& other) { Assign(other.m_pMaterial); }
    void Release();
    // Lets go of the material without handing its reference back, for a
    // holder that outlives the material system.
    void Abandon() { m_pMaterial = nullptr; }

    IMaterial* Get() const { return m_pMaterial; }
    bool IsValid() const { return m_pMaterial != nullptr; }
    operator IMaterial*() const { return m_pMaterial; }
    IMaterial* operator->() const { return m_pMaterial; }

private:
    IMaterial* m_pMaterial = nullptr;
};

class CTextureRef {
public:
    CTextureRef() = default;
    // The copy holds the same texture with a reference of its own.
    CTextureRef(const CTextureRef& other);
    CTextureRef& operator=(const CTextureRef& other) {
        Assign(other.m_pTexture);
        return *this;
    }
    ~CTextureRef() { Release(); }

    void Assign(ITexture* texture);
    void Release();
    // Lets go of the texture without handing its reference back, for a
    // holder that outlives the material system.
    void Abandon() { m_pTexture = nullptr; }
    // Replaces the held texture with a new anonymous render target.
    void InitRenderTarget(int32_t width, int32_t height, int32_t sizeMode, int32_t imageFormat,
                          int32_t depthMode, bool clampFlag);

    ITexture* Get() const { return m_pTexture; }
    bool IsValid() const { return m_pTexture != nullptr; }
    operator ITexture*() const { return m_pTexture; }
    ITexture* operator->() const { return m_pTexture; }

private:
    ITexture* m_pTexture = nullptr;
};
