/*
 * Writes the particle manager's light into two material variables whenever the material is bound
 * with that manager as its proxy data. Init looks the variables up once and OnBind fills them. The
 * position goes through the manager's ModelView, which a binding sets just before its effect
 * draws, so the values fit only the effect being drawn.
 */
#include "effects/particlesphereproxy.h"

#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "engine/materialsystem.h"
#include "frame/interfacereg.h"

namespace {

IMaterialVar* FindOptionalVar(IMaterial* material, const char* name) {
    if (!material) return nullptr;
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    // The flag decides, not the pointer FindVar returned.
    return found ? var : nullptr;
}

}  // namespace

bool ParticleSphereProxy::Init(IMaterial* material, KeyValues*) {
    m_pLightPosition = FindOptionalVar(material, "$light_position");
    m_pLightColor = FindOptionalVar(material, "$light_color");
    return true;
}

void ParticleSphereProxy::OnBind(void* proxyData) {
    // The same material may be bound by other code with its own kind of
    // proxy data; only the particle manager's is read as one.
    CParticleMgr* mgr = ParticleMgr();
    if (!proxyData || proxyData != mgr) return;
    ParticleLightInfo light;
    mgr->GetDirectionalLight(light);
    if (m_pLightPosition) {
        const Vector view = TransformParticlePoint(mgr->ModelView(), light.m_vPos);
        const float values[3] = {view.x, view.y, view.z};
        m_pLightPosition->SetVecValue(values, 3);
    }
    if (m_pLightColor) {
        // Intensity has no variable of its own and is multiplied in, unclamped: (1, 0.5, 0) at 2
        // becomes (2, 1, 0).
        const Vector colour = light.m_vColor * light.m_flIntensity;
        const float values[3] = {colour.x, colour.y, colour.z};
        m_pLightColor->SetVecValue(values, 3);
    }
}

EXPOSE_INTERFACE(ParticleSphereProxy, IMaterialProxy, "ParticleSphereProxy" IMATERIAL_PROXY_INTERFACE_VERSION);
