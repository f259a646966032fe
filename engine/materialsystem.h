// The engine's material system ("VMaterialSystem076"): the operations the
// module calls on it, on its materials and on its textures. Materials and
// textures are reference counted; a holder adds one reference while it keeps
// a pointer and drops it when done.
#pragma once
#include <cstdint>

#include "engine/forward.h"

class IMaterial {
public:
    virtual void IncrementReferenceCount() = 0;
    virtual void DecrementReferenceCount() = 0;
    // True for the stand-in the material system answers for a missing name.
    virtual bool IsErrorMaterial() const = 0;

protected:
    ~IMaterial() = default;
};

class ITexture {
public:
    virtual void IncrementReferenceCount() = 0;
    virtual void DecrementReferenceCount() = 0;

protected:
    ~ITexture() = default;
};

class IMaterialSystem {
public:
    // Never null: a name that is not found gives the error material;
    // complain asks for a warning when that happens, complainPrefix leads it.
    virtual IMaterial* FindMaterial(const char* name, const char* textureGroup, bool complain = true,
                                    const char* complainPrefix = nullptr) = 0;
    // A render target; null name for an anonymous one. The new texture comes
    // with one reference, which passes to the caller.
    virtual ITexture* CreateRenderTargetTexture(const char* name, int32_t width, int32_t height,
                                                int32_t sizeMode, int32_t imageFormat, int32_t depthMode,
                                                uint32_t textureFlags, uint32_t renderTargetFlags) = 0;
    // Loads what the materials found since the last call need.
    virtual void CacheUsedMaterials() = 0;

protected:
    ~IMaterialSystem() = default;
};
