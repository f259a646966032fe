#include "game/world/animating.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ANIMATING_FIELD(field) static_cast<int32_t>(offsetof(c_animating, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_animating)
    NetProp_DataTable("baseclass", 0, 0, &DT_DynamicProp::g_RecvTable),
    NetProp_Float("m_effect_duration", ANIMATING_FIELD(m_effect_duration)),
    NetProp_Float("m_effect_start", ANIMATING_FIELD(m_effect_start)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_grow)
    NetProp_DataTable("baseclass", 0, 0, &DT_animating::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

#undef ANIMATING_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_AnimatingClass("animating", &c_animating::CreateNetworked, nullptr,
                               &DT_animating::g_RecvTable);
NetClassEntry g_GrowClass("grow", &grow_client::CreateNetworked, nullptr, &DT_grow::g_RecvTable);

// A fade's alpha from the time into it. A start the server puts after now
// would give a negative time; the byte it lands in must not wrap.
int32_t FadeAlpha(float elapsed, float duration) {
    const float alpha = elapsed * (255.0f / duration);
    // Held in range before the conversion: times far apart (or not numbers)
    // would not fit an integer.
    if (!(alpha > 0.0f)) return 0;
    if (alpha >= 255.0f) return 255;
    return static_cast<int32_t>(alpha);
}

}  // namespace

c_animating::c_animating() { UseClientSideAnimation(); }

c_animating::~c_animating() = default;

IClientNetworkable* c_animating::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_animating>(entityIndex, serial);
}

NetClassEntry* c_animating::GetNetClassEntry() { return &g_AnimatingClass; }

datadesc_t* c_animating::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "c_animating", C_DynamicProp::GetPredictionFieldList());
    return &s_Desc;
}

void c_animating::set_alpha(int32_t alpha) {
    SetRenderTintAlpha(static_cast<uint8_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha)));
}

void c_animating::ApplyRootBoneEffects(Matrix3x4& rootBone) {
    // Only a change of number starts an effect; the number is taken out of
    // the render effects so the base's own effects never see it.
    const int32_t fx = m_nRenderFX;
    if (fx >= kEffectGrow && fx <= kEffectFadeOut && fx != m_effect_type) {
        m_effect_type = fx;
        m_effect_start_used = m_effect_start;
        m_nRenderFX = 0;
    }
    m_effect_duration_used = m_effect_duration;

    const float now = engineglobals::Now();
    const float start = m_effect_start_used;
    const float duration = m_effect_duration_used;
    const bool running = start + duration > now && duration > 0.0f;

    switch (m_effect_type) {
        case kEffectGrow: {
            float f = running ? (now - start) * (1.0f / duration) : 1.0f;
            if (f >= 1.0f) {
                m_effect_type = kEffectNone;
                break;
            }
            // Before its start the model stays at size 0 rather than
            // turning inside out (and so does a fraction of times too far
            // apart to give a number).
            if (!(f >= 0.0f)) f = 0.0f;
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t c = 0; c < 3; ++c) rootBone[r][c] *= f;
            break;
        }
        case kEffectFadeIn:
            SetRenderStyle(kRenderTransTexture);
            if (running) {
                set_alpha(FadeAlpha(now - start, duration));
            } else {
                m_effect_type = kEffectNone;
                set_alpha(255);
                SetRenderStyle(kRenderTransTexture);
            }
            break;
        case kEffectFadeOut:
            // The type stays: a faded-out prop stays invisible until the
            // server sends another effect.
            SetRenderStyle(kRenderTransTexture);
            set_alpha(running ? 255 - FadeAlpha(now - start, duration) : 0);
            break;
        default:
            break;
    }

    C_BaseAnimating::ApplyRootBoneEffects(rootBone);
}

// ---------------------------------------------------------------------------

IClientNetworkable* grow_client::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<grow_client>(entityIndex, serial);
}

NetClassEntry* grow_client::GetNetClassEntry() { return &g_GrowClass; }

void grow_client::ApplyRootBoneEffects(Matrix3x4& rootBone) {
    SetRenderStyle(kRenderTransTexture);
    set_alpha(kFaintAlpha);
    c_animating::ApplyRootBoneEffects(rootBone);
}
