/*
 * Turns the networked state of a sun entity into two directional glow overlays, a disc and a halo.
 * On a data update OnDataChanged works out both colours, Fill writes direction, sprite and
 * material into the overlays, and the on flag then activates or deactivates the pair. The entity
 * itself does not draw; ComputeSpriteColorAndSize gives the size and colour for a given view
 * angle. The HDR scale takes another path, since its receive proxy writes straight into both
 * overlays.
 */
#include "effects/c_sun.h"

#include <algorithm>
#include <cstddef>

#include "engine/enginerender.h"
#include "engine/materialsystem.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/libconnect.h"

namespace {

// One scale for both overlays.
void RecvProxy_SunHDRColorScale(const NetReceiveProxyData* data, void* object, void*) {
    // The untyped pointer is taken as a C_BaseEntity first, so that the downcast can apply
    // whatever offset lies between the two classes.
    auto* sun = static_cast<C_Sun*>(static_cast<C_BaseEntity*>(object));
    sun->m_Overlay.m_flHDRColorScale = data->m_Value.m_Float;
    sun->m_GlowOverlay.m_flHDRColorScale = data->m_Value.m_Float;
}

// The halo's brightness against the view's dot with the sun: a ramp that
// reaches 0 at dot 0.9 and its 0.75 ceiling just short of dot 1.
constexpr float kHaloRampSlope = 7.499998f;
constexpr float kHaloMax = 0.75f;
constexpr float kHaloSizeScale = 6.0f;

// The name of the model under `index`; empty for 0 or an unknown index.
const char* MaterialModelName(int32_t index) {
    if (index == 0 || !g_pModelInfo) return "";
    const model_t* model = g_pModelInfo->GetModel(index);
    // A missing model is not looked up further and a null name becomes empty, so Fill can pass the
    // result on without a check.
    const char* name = model ? g_pModelInfo->GetModelName(model) : nullptr;
    return name ? name : "";
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The HDRColorScale row below uses offset 0 instead of this macro, because its proxy picks the
// fields to write itself.
#define SUN_FIELD(field) static_cast<int32_t>(offsetof(C_Sun, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Sun)
    NetProp_Int("m_clrRender", SUN_FIELD(m_clrRender), 4, 0, NetProxy_ColorBytes),
    NetProp_Int("m_clrOverlay", SUN_FIELD(m_clrOverlay), 4, 0, NetProxy_ColorBytes),
    NetProp_Vector("m_vDirection", SUN_FIELD(m_vDirection)),
    NetProp_Int("m_bOn", SUN_FIELD(m_bOn), 1),
    NetProp_Int("m_nSize", SUN_FIELD(m_nSize), 4),
    NetProp_Int("m_nOverlaySize", SUN_FIELD(m_nOverlaySize), 4),
    NetProp_Int("m_nMaterial", SUN_FIELD(m_nMaterial), 4),
    NetProp_Int("m_nOverlayMaterial", SUN_FIELD(m_nOverlayMaterial), 4),
    NetProp_Float("HDRColorScale", 0, 4, 0, RecvProxy_SunHDRColorScale),
END_NET_RECV_TABLE()
// clang-format on

#undef SUN_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_SunClass("CSun", &C_Sun::CreateNetworked, nullptr, &DT_Sun::g_RecvTable);

}  // namespace

void C_SunGlowOverlay::ComputeSpriteColorAndSize(float dot, const Sprite& sprite, float* width, float* height,
                                                 Vector* color) {
    if (!m_bModulateByDot) {
        *width = sprite.horzSize;
        *height = sprite.vertSize;
        *color = sprite.color * m_flGlowObstructionScale;
        return;
    }
    // At dot 0.95 this is -0.05 * 7.5 + 0.75, about 0.375. The clamp holds the value at 0.75
    // should rounding push dot above 1, and at 0 for views turned away.
    const float brightness = std::clamp((dot - 1.0f) * kHaloRampSlope + kHaloMax, 0.0f, kHaloMax);
    *width = sprite.horzSize * kHaloSizeScale;
    *height = sprite.vertSize * kHaloSizeScale;
    *color = sprite.color * (brightness * m_flGlowObstructionScale);
}

IClientNetworkable* C_Sun::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Sun>(entityIndex, serial);
}

NetClassEntry* C_Sun::GetNetClassEntry() { return &g_SunClass; }

// Fill leaves these two flags alone, so setting them once here is enough.
C_Sun::C_Sun() {
    for (C_SunGlowOverlay* overlay : {&m_Overlay, &m_GlowOverlay}) {
        overlay->m_bDirectional = 1;
        overlay->m_bInSky = 1;
    }
}

// Rewrites the overlay's single sprite in place, so repeated updates do not add sprites. One size
// serves as both width and height.
void C_Sun::Fill(C_SunGlowOverlay& overlay, const Vector& direction, const Vector& color, int32_t size,
                 int32_t materialModel) {
    overlay.m_vDirection = direction;
    overlay.m_nSprites = 1;
    CGlowOverlay::Sprite& sprite = overlay.m_Sprites[0];
    sprite.color = color;
    sprite.horzSize = sprite.vertSize = static_cast<float>(size);
    sprite.material = materials ? materials->FindMaterial(MaterialModelName(materialModel), kMaterialGroup, true)
                                : nullptr;
    overlay.m_flProxySize = kGlowProxySize;
}

void C_Sun::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);

    // The brightest channel becomes 1; a black sun is white.
    const uint8_t brightest = std::max({m_clrRender[0], m_clrRender[1], m_clrRender[2]});
    Vector sunColor(1.0f, 1.0f, 1.0f);
    // Guards the division by zero. (200, 100, 50) becomes (1, 0.5, 0.25): the hue stays and the
    // brightness is dropped.
    if (brightest != 0) {
        const auto m = static_cast<float>(brightest);
        sunColor = Vector(m_clrRender[0] / m, m_clrRender[1] / m, m_clrRender[2] / m);
    }
    Vector overlayColor = sunColor;
    // An explicit overlay colour keeps its brightness: (128, 64, 0) becomes about (0.5, 0.25, 0),
    // not scaled up to 1.
    if (m_clrOverlay[0] != 0 || m_clrOverlay[1] != 0 || m_clrOverlay[2] != 0)
        overlayColor = Vector(m_clrOverlay[0] / 255.0f, m_clrOverlay[1] / 255.0f, m_clrOverlay[2] / 255.0f);

    Fill(m_Overlay, m_vDirection, sunColor, m_nSize, m_nMaterial);
    Fill(m_GlowOverlay, m_vDirection, overlayColor, m_nOverlaySize, m_nOverlayMaterial);
    // Only the halo gets this flag; the disc keeps its default of false and so takes the early
    // return in ComputeSpriteColorAndSize.
    m_GlowOverlay.m_bModulateByDot = true;

    // Comes after both Fill calls, so an overlay is activated with its new contents already in
    // place.
    if (m_bOn) {
        m_Overlay.Activate();
        m_GlowOverlay.Activate();
    } else {
        m_Overlay.Deactivate();
        m_GlowOverlay.Deactivate();
    }
}
