#include "render/materialproxybase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/particlemgr.h"
#include "entities/c_baseentity.h"
#include "entities/iclientrenderable.h"
#include "entities/iclientunknown.h"
#include "lattice/keyvalues.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"

// Sizes come from the material system; a size past the stack buffer would
// let a vector read or write run off it.
int32_t MaterialProxy_BoundedVectorSize(const IMaterialVar* var) {
    return std::clamp<int32_t>(var->VectorSize(), 0, kMaterialProxyMaxComponents);
}

int32_t MaterialProxy_SplitComponent(const char* text, char (&name)[kMaterialProxyNameChars]) {
    V_CopyN(name, text ? text : "", kMaterialProxyNameChars);
    char* bracket = std::strchr(name, '[');
    if (!bracket) return -1;
    *bracket = '\0';
    // Digits only: a sign or a huge number must not turn into a negative
    // index (the whole variable) or overflow. Anything past the vector
    // reads 0, so the value is held once it is out of range.
    int32_t index = 0;
    for (const char* c = bracket + 1; *c >= '0' && *c <= '9'; ++c) {
        if (index < 1000000) index = index * 10 + (*c - '0');
    }
    return index;
}

int32_t MaterialProxy_FloatToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

namespace {
// No object lives in the first 64 KiB of an address space.
constexpr uintptr_t kMaxBoundIndex = 0xFFFF;
}  // namespace

C_BaseEntity* MaterialProxy_EntityOfBoundObject(void* boundObject) {
    // Decals bind with a player's index in place of a renderable, so a small
    // number is an index, never an object: such a binding has no entity.
    if (reinterpret_cast<uintptr_t>(boundObject) <= kMaxBoundIndex) return nullptr;
    // Particle materials are bound with the particle manager, which is no
    // renderable: an entity proxy on such a material has no entity.
    if (boundObject == ParticleMgr()) return nullptr;
    IClientUnknown* owner = static_cast<IClientRenderable*>(boundObject)->GetOwnerUnknown();
    return owner ? owner->GetEntityBase() : nullptr;
}

// ---- entity proxies ----

void CEntityMaterialProxy::OnBind(void* boundObject) {
    if (C_BaseEntity* entity = MaterialProxy_EntityOfBoundObject(boundObject)) OnBind(entity);
}

// ---- float input ----

bool CMaterialFloatInput::Init(IMaterial* material, KeyValues* keyValues, const char* keyName,
                               float defaultValue) {
    m_pFloatVar = nullptr;
    KeyValues* key = keyValues ? keyValues->FindKey(keyName) : nullptr;
    if (!key) {
        m_flValue = defaultValue;
        return true;
    }
    if (key->GetValueType() != KeyValues::TYPE_STRING) {
        m_flValue = key->GetFloat();
        return true;
    }
    const char* text = key->GetString();
    int32_t used = 0;
    const double number = kvtext::ParseFloat(text, -1, &used);
    if (used > 0) {
        m_flValue = static_cast<float>(number);
        return true;
    }
    char name[kMaterialProxyNameChars];
    m_FloatVecComp = MaterialProxy_SplitComponent(text, name);
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, true);
    if (!found) return false;
    m_pFloatVar = var;
    return true;
}

float CMaterialFloatInput::GetVariableFloat() const {
    if (m_FloatVecComp < 0) return m_pFloatVar->GetFloatValue();
    const int32_t size = MaterialProxy_BoundedVectorSize(m_pFloatVar);
    if (m_FloatVecComp >= size) return 0.0f;
    float values[kMaterialProxyMaxComponents];
    m_pFloatVar->GetVecValue(values, size);
    return values[m_FloatVecComp];
}

// ---- result proxies ----

bool CResultProxy::Init(IMaterial* material, KeyValues* keyValues) {
    char name[kMaterialProxyNameChars];
    m_ResultVecComp =
        MaterialProxy_SplitComponent(keyValues ? keyValues->GetString("resultVar", "") : "", name);
    bool found = false;
    m_pResult = material->FindVar(name, &found, true);
    return found;
}

void CResultProxy::SetVectorResult(float value) {
    const int32_t size = MaterialProxy_BoundedVectorSize(m_pResult);
    float values[kMaterialProxyMaxComponents];
    if (m_ResultVecComp < 0) {
        std::fill(values, values + size, value);
    } else {
        if (m_ResultVecComp >= size) return;
        m_pResult->GetVecValue(values, size);
        values[m_ResultVecComp] = value;
    }
    m_pResult->SetVecValue(values, size);
}

// ---- function proxies ----

bool CFunctionProxy::Init(IMaterial* material, KeyValues* keyValues) {
    if (!CResultProxy::Init(material, keyValues)) return false;
    bool found = false;
    m_pSrc1 = material->FindVar(keyValues ? keyValues->GetString("srcVar1", "") : "", &found, true);
    if (!found) return false;
    m_pSrc2 = nullptr;
    const char* second = keyValues ? keyValues->GetString("srcVar2", "") : "";
    if (second[0]) {
        m_pSrc2 = material->FindVar(second, &found, true);
        if (!found) return false;
    }
    return true;
}
