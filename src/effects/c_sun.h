// The sun: a glow infinitely far away along a direction, drawn as two
// overlays placed in the sky, the disc itself and a wider, brighter halo
// that grows as the view turns straight toward it.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "render/glowoverlay.h"

DECLARE_NET_RECV_TABLE(DT_Sun)

class C_SunGlowOverlay : public CGlowOverlay {
public:
    ~C_SunGlowOverlay() override = default;
    // The disc (modulate clear): stored sizes, colour by visibility. The
    // halo (modulate set): six times the sizes, colour also by how closely
    // the view looks along the sun, 0.75 head on and nothing at dot 0.9 and
    // below.
    void ComputeSpriteColorAndSize(float dot, const Sprite& sprite, float* width, float* height,
                                   Vector* color) override;

    bool m_bModulateByDot = false;
};

class C_Sun : public C_BaseEntity {
public:
    static constexpr float kGlowProxySize = 0.05f;  // screen-space size for directional overlays
    static constexpr const char* kMaterialGroup = "Other textures";

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_Sun"; }  // 13
    const char* GetTypeLabel() const override { return "C_Sun"; }      // 16

    C_Sun();
    ~C_Sun() override = default;

    bool WantsToDraw() override { return false; }
    void OnDataChanged(int32_t updateType) override;

    // Declared in this order so that the halo goes before the disc.
    C_SunGlowOverlay m_Overlay;
    C_SunGlowOverlay m_GlowOverlay;

    // ---- Networked ----
    uint8_t m_clrOverlay[4] = {0, 0, 0, 0};  // r, g, b all 0: the sun's own colour
    int32_t m_nSize = 0;                     // sprite size of the disc
    int32_t m_nOverlaySize = 0;              // of the halo
    Vector m_vDirection;                     // toward the sun
    uint8_t m_bOn = 0;
    int32_t m_nMaterial = 0;         // model index naming the disc's material
    int32_t m_nOverlayMaterial = 0;  // and the halo's

private:
    static void Fill(C_SunGlowOverlay& overlay, const Vector& direction, const Vector& color, int32_t size,
                     int32_t materialModel);
};
