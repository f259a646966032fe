/*
 * Writes a material's "$alpha" at each bind, from the entity's own alpha byte or from how steep
 * the line from the view to it is, through the variable pointer that a successful Init has stored.
 */
#include "render/entityalphaproxies.h"

#include <cmath>

#include "entities/c_baseentity.h"
#include "math/fastmath.h"
#include "render/viewrender.h"

namespace {

// Below this alignment the halo is gone; the gain brings it to full at
// about 0.99.
constexpr float kHaloThreshold = 0.25f;
constexpr float kHaloGain = 1.35f;

}  // namespace

bool CAlphaMaterialProxy::Init(IMaterial* material, KeyValues*) {
    bool found = false;
    m_AlphaVar = material->FindVar("$alpha", &found, false);
    return found;
}

void CAlphaMaterialProxy::OnBind(C_BaseEntity* entity) {
    m_AlphaVar->SetFloatValue(static_cast<float>(entity->m_clrRender[3]));
}

bool CLampProxyBase::Init(IMaterial* material, KeyValues*) {
    bool found = false;
    m_AlphaVar = material->FindVar("$alpha", &found, true);
    return found;
}

float CLampProxyBase::VerticalAlignment(C_BaseEntity* entity) {
    Vector direction = entity->GetWorldPosition() - View_CurrentOrigin();
    Vector_NormalizeReturnLength(direction);
    return std::fabs(direction.z);
}

void CLampBeamProxy::OnBind(C_BaseEntity* entity) {
    // A level line of sight leaves the beam at 1; from straight above or below it reaches 0.
    m_AlphaVar->SetFloatValue(1.0f - VerticalAlignment(entity));
}

void CLampHaloProxy::OnBind(C_BaseEntity* entity) {
    const float alignment = VerticalAlignment(entity);
    float alpha = 0.0f;
    if (alignment >= kHaloThreshold) {
        // An alignment of 0.65 gives 0.4 * 1.35 = 0.54; the cap matters only near 1, which would
        // give 1.0125.
        alpha = (alignment - kHaloThreshold) * kHaloGain;
        if (alpha > 1.0f) alpha = 1.0f;
    }
    m_AlphaVar->SetFloatValue(alpha);
}
