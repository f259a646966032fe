// The material proxy of lit smoke whose shader does its own lighting: it
// hands the particle manager's directional light to the material in view
// space.
#pragma once
#include "engine/materialproxy.h"

class IMaterialVar;

class ParticleSphereProxy : public IMaterialProxy {
public:
    // Always true; a variable the material lacks is left null and skipped.
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    // proxyData is the particle manager the binding draws with; anything
    // else is ignored.
    void OnBind(void* proxyData) override;
    void Release() override { delete this; }
    ~ParticleSphereProxy() override = default;

private:
    IMaterialVar* m_pLightPosition = nullptr;  // "$light_position", borrowed from the material
    IMaterialVar* m_pLightColor = nullptr;     // "$light_color"
};
