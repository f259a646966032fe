/*
 * Receives a light glow's state from the server and turns it into the inputs of a screen-facing
 * overlay. The receive table writes the entity's fields, and OnDataChanged then copies them into
 * m_Glow, which keeps its own copies for drawing. The HDR scale takes a shorter path, as its proxy
 * writes straight into the overlay. At draw time ComputeSpriteColorAndSize works from the
 * overlay's copies and the current view origin, so a changed entity field has no effect on the
 * fade until it is copied across.
 */
#include "effects/c_lightglow.h"

#include <algorithm>
#include <cstddef>

#include "entities/iclientnetworkable.h"
#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"

namespace {

// The glow's HDR scale belongs to its overlay, which is what draws it.
void RecvProxy_GlowHDRColorScale(const NetReceiveProxyData* data, void* object, void*) {
    // The untyped pointer is read as a C_BaseEntity first and then downcast, so the compiler can
    // apply any base-class offset. The table passes offset 0 for this property because the proxy
    // finds its target through the object instead.
    auto* glow = static_cast<C_LightGlow*>(static_cast<C_BaseEntity*>(object));
    glow->m_Glow.m_flHDRColorScale = data->m_Value.m_Float;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define GLOW_FIELD(field) static_cast<int32_t>(offsetof(C_LightGlow, field))

// The server sends the few base-entity fields a glow needs through its own
// table, not through the base table.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_LightGlow)
    NetProp_Int("m_clrRender", GLOW_FIELD(m_clrRender), 4, 0, NetProxy_ColorBytes),
    NetProp_Int("m_nHorizontalSize", GLOW_FIELD(m_nHorizontalSize), 4),
    NetProp_Int("m_nVerticalSize", GLOW_FIELD(m_nVerticalSize), 4),
    NetProp_Int("m_nMinDist", GLOW_FIELD(m_nMinDist), 4),
    NetProp_Int("m_nMaxDist", GLOW_FIELD(m_nMaxDist), 4),
    NetProp_Int("m_nOuterMaxDist", GLOW_FIELD(m_nOuterMaxDist), 4),
    NetProp_Int("m_spawnflags", GLOW_FIELD(m_spawnflags), 4),
    NetProp_Vector("m_vecOrigin", GLOW_FIELD(m_vecNetworkOrigin)),
    NetProp_Vector("m_angRotation", GLOW_FIELD(m_angNetworkAngles)),
    NetProp_Int("moveparent", GLOW_FIELD(m_hNetworkMoveParent), 4, 0, NetProxy_EntityHandle),
    NetProp_Float("m_flGlowProxySize", GLOW_FIELD(m_flGlowProxySize)),
    NetProp_Float("HDRColorScale", 0, 4, 0, RecvProxy_GlowHDRColorScale),
END_NET_RECV_TABLE()
// clang-format on

#undef GLOW_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_LightGlowClass("CLightGlow", &C_LightGlow::CreateNetworked, nullptr, &DT_LightGlow::g_RecvTable);

}  // namespace

// ============================================================================
// The overlay
// ============================================================================

void C_LightGlowOverlay::ComputeSpriteColorAndSize(float, const Sprite& sprite, float* width, float* height,
                                                   Vector* color) {
    *width = sprite.horzSize;
    *height = sprite.vertSize;

    Vector toEye = View_CurrentOrigin() - m_vecOrigin;
    // Normalises toEye in place and returns the length it had before, so the facing test below
    // gets a unit vector and the fade gets the true distance.
    const float dist = Vector_NormalizeReturnLength(toEye);
    if (m_bOneSided && DotProduct(toEye, m_vecDirection) < 0.0f) {
        *color = Vector(0.0f, 0.0f, 0.0f);
        return;
    }

    const auto minDist = static_cast<float>(m_nMinDist);
    const auto maxDist = static_cast<float>(m_nMaxDist);
    const auto outerMaxDist = static_cast<float>(m_nOuterMaxDist);
    float fade;
    // With distances 100, 200 and 300, a viewer at 150 gets 0.5 from the rising branch, and one at
    // 250 gets 1 - 50/100 = 0.5 from this one. An outer distance not above the maximum turns the
    // outer fade off, so the glow stays at full strength however far away the viewer is. The same
    // test keeps the divisor above zero.
    if (m_nOuterMaxDist > m_nMaxDist && dist > maxDist) {
        fade = 1.0f - std::clamp((dist - maxDist) / (outerMaxDist - maxDist), 0.0f, 1.0f);
    } else {
        // Equal minimum and maximum make a step at that distance rather
        // than a division by zero: NaN would pass through the clamp.
        const float span = maxDist - minDist;
        fade = span != 0.0f ? std::clamp((dist - minDist) / span, 0.0f, 1.0f) : (dist > minDist ? 1.0f : 0.0f);
    }
    *color = sprite.color * (fade * m_flGlowObstructionScale);
}

// ============================================================================
// The entity
// ============================================================================

IClientNetworkable* C_LightGlow::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_LightGlow>(entityIndex, serial);
}

NetClassEntry* C_LightGlow::GetNetClassEntry() { return &g_LightGlowClass; }

void C_LightGlow::OnTransmitStateChanged(int32_t state) {
    C_BaseEntity::OnTransmitStateChanged(state);
    // Other states leave the overlay as it is. The overlay has to be switched here because the
    // entity itself never asks to be drawn.
    if (state == SHOULDTRANSMIT_START)
        m_Glow.Activate();
    else if (state == SHOULDTRANSMIT_END)
        m_Glow.Deactivate();
}

void C_LightGlow::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);

    m_Glow.m_vPos = GetWorldPosition();
    // Maps each byte to 0..1, so 255 gives 1.0 and 51 gives 0.2. The fourth byte, alpha, is not
    // used for the glow.
    const Vector color(m_clrRender[0] / 255.0f, m_clrRender[1] / 255.0f, m_clrRender[2] / 255.0f);
    // Sizes, distances, the one-sided flag and the proxy size are taken once, at creation. Later
    // updates refresh the colour, the position and the facing.
    if (updateType == DATA_UPDATE_CREATED) {
        m_Glow.m_nSprites = 1;
        m_Glow.m_Sprites[0].color = color;
        m_Glow.m_Sprites[0].horzSize = static_cast<float>(m_nHorizontalSize);
        m_Glow.m_Sprites[0].vertSize = static_cast<float>(m_nVerticalSize);
        m_Glow.m_vecOrigin = GetWorldPosition();
        m_Glow.m_nMinDist = m_nMinDist;
        m_Glow.m_nMaxDist = m_nMaxDist;
        m_Glow.m_nOuterMaxDist = m_nOuterMaxDist;
        m_Glow.m_bOneSided = (m_spawnflags & kSpawnFlagOneSided) != 0;
        m_Glow.m_flProxySize = m_flGlowProxySize;
        m_Glow.Activate();
    } else {
        m_Glow.m_Sprites[0].color = color;
    }

    Vector forward;
    QAngle_ToForward(GetWorldRotation(), forward);
    Vector_NormalizeReturnLength(forward);
    m_Glow.m_vecDirection = forward;
}

void C_LightGlow::StepFrame() {
    C_BaseEntity::StepFrame();
    m_Glow.m_vPos = GetWorldPosition();
}
