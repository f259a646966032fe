// The proxies of the two render-to-texture shadow materials: they feed the
// atlas texture, and for a model shadow its projection and atlas rectangle,
// into the material each time it is bound.
#pragma once
#include <cstdint>

#include "engine/materialproxy.h"
#include "engine/materialsystem.h"
#include "entities/iclientrenderable.h"

struct ShadowInfo_t;

// What the proxies need of the shadow manager, which installs itself with
// ShadowProxies_SetSource at start-up; without it the proxies bind nothing.
class IShadowProxySource {
public:
    // The atlas render target; null while render-to-texture shadows are off.
    virtual ITexture* GetShadowAtlasTexture() = 0;
    // The engine's record of that shadow's projection (through the shadow's
    // engine handle); false, leaving info alone, for a handle that is not live.
    virtual bool GetShadowInfo(ClientShadowHandle_t handle, ShadowInfo_t& info) = 0;

protected:
    ~IShadowProxySource() = default;
};

void ShadowProxies_SetSource(IShadowProxySource* source);

// "decals/rendershadow": keeps "$basetexture" on the atlas.
class CShadowProxy : public IMaterialProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }

private:
    IMaterialVar* m_BaseTextureVar = nullptr;
};

// "decals/rendermodelshadow": the bound object is the shadow's handle (the
// material context the manager gave the engine shadow).
class CShadowModelProxy : public IMaterialProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }

private:
    IMaterialVar* m_BaseTextureVar = nullptr;
    IMaterialVar* m_BaseTextureOffsetVar = nullptr;
    IMaterialVar* m_BaseTextureScaleVar = nullptr;
    IMaterialVar* m_BaseTextureMatrixVar = nullptr;
    IMaterialVar* m_FalloffOffsetVar = nullptr;
    IMaterialVar* m_FalloffDistanceVar = nullptr;
    IMaterialVar* m_FalloffAmountVar = nullptr;
};
