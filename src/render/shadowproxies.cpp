/*
 * Connects shadow data to materials at bind time. Init looks up each material variable by name
 * once and keeps the pointer, and OnBind writes fresh values through those pointers on later
 * binds. Both proxies read one file-wide source, which has to be installed before a bind has any
 * effect. OnBind uses the variables without null checks, so it relies on Init having returned
 * true.
 */
#include "render/shadowproxies.h"

#include <cstdint>

#include "engine/enginerender.h"
#include "frame/interface.h"

namespace {

// Not owned here. While it is null, both OnBind methods return before touching the material.
IShadowProxySource* g_pShadowProxySource = nullptr;

}  // namespace

void ShadowProxies_SetSource(IShadowProxySource* source) { g_pShadowProxySource = source; }

// ---- the atlas texture ----

bool CShadowProxy::Init(IMaterial* material, KeyValues*) {
    bool found = false;
    m_BaseTextureVar = material->FindVar("$basetexture", &found, false);
    return found;
}

void CShadowProxy::OnBind(void*) {
    if (!g_pShadowProxySource) return;
    ITexture* atlas = g_pShadowProxySource->GetShadowAtlasTexture();
    // Setting a texture costs the material system a rebind; most binds find
    // it already in place.
    if (m_BaseTextureVar->GetType() == MATERIAL_VAR_TYPE_TEXTURE &&
        m_BaseTextureVar->GetTextureValue() == atlas)
        return;
    // Reached when the variable holds another texture or is not of texture type yet; the type is
    // tested first so that the texture value is read only from a texture variable.
    m_BaseTextureVar->SetTextureValue(atlas);
}

// ---- model shadows ----

bool CShadowModelProxy::Init(IMaterial* material, KeyValues*) {
    // Runs parallel to names below: slot i receives the variable called names[i]. A new variable
    // needs the same position in both arrays and a higher loop bound.
    IMaterialVar** const slots[] = {&m_BaseTextureVar,       &m_BaseTextureOffsetVar, &m_BaseTextureScaleVar,
                                    &m_BaseTextureMatrixVar, &m_FalloffOffsetVar,     &m_FalloffDistanceVar,
                                    &m_FalloffAmountVar};
    const char* const names[] = {"$basetexture",          "$basetextureoffset", "$basetexturescale",
                                 "$basetexturetransform", "$falloffoffset",     "$falloffdistance",
                                 "$falloffamount"};
    for (int32_t i = 0; i < 7; ++i) {
        bool found = false;
        *slots[i] = material->FindVar(names[i], &found, false);
        // The remaining slots stay null after a miss, so a material lacking even one of the seven
        // is refused.
        if (!found) return false;
    }
    return true;
}

void CShadowModelProxy::OnBind(void* boundObject) {
    if (!g_pShadowProxySource) return;
    m_BaseTextureVar->SetTextureValue(g_pShadowProxySource->GetShadowAtlasTexture());
    // The context is the handle itself, not a pointer to anything; a stale
    // one gets the atlas but keeps the material's last projection.
    const auto handle = static_cast<ClientShadowHandle_t>(reinterpret_cast<uintptr_t>(boundObject));
    ShadowInfo_t info;
    if (!g_pShadowProxySource->GetShadowInfo(handle, info)) return;
    m_BaseTextureMatrixVar->SetMatrixValue(info.m_WorldToShadow);
    // Origin and size are written as two components each, the x and y of the atlas rectangle.
    m_BaseTextureOffsetVar->SetVecValue(info.m_TexOrigin, 2);
    m_BaseTextureScaleVar->SetVecValue(info.m_TexSize, 2);
    m_FalloffOffsetVar->SetFloatValue(info.m_FalloffOffset);
    m_FalloffDistanceVar->SetFloatValue(info.m_MaxDist);
    m_FalloffAmountVar->SetFloatValue(info.m_FalloffAmount);
}

EXPOSE_INTERFACE(CShadowProxy, IMaterialProxy, "Shadow" IMATERIAL_PROXY_INTERFACE_VERSION);
EXPOSE_INTERFACE(CShadowModelProxy, IMaterialProxy, "ShadowModel" IMATERIAL_PROXY_INTERFACE_VERSION);
