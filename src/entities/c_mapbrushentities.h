// Three map brushes whose client side is a receive table and one or two
// drawing operations: the window that closes an area portal by fading with
// distance, the brush that fades out past a distance, and the occluder whose
// on/off state goes to the engine.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

class ConVar;

DECLARE_NET_RECV_TABLE(DT_FuncAreaPortalWindow)
DECLARE_NET_RECV_TABLE(DT_Func_LOD)
DECLARE_NET_RECV_TABLE(DT_FuncOccluder)

// The length of a LOD brush's fade, units ("lod_TransitionDist").
extern ConVar lod_TransitionDist;

class C_FuncAreaPortalWindow : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_FuncAreaPortalWindow"; }  // 13
    const char* GetTypeLabel() const override { return "C_FuncAreaPortalWindow"; }      // 16

    // ---- Drawing ----
    bool IsSeeThrough() override { return true; }
    // The window sets its own blend when it draws; the entity's is opaque.
    void UpdateFxBlend() override { m_FxBlend = 255; }
    bool AcceptsProjectedTextures(uint32_t) override { return false; }
    // The window's brush at its distance blend, then the background brush
    // (when it names one) opaque behind it. 0 for anything but a brush.
    int32_t DrawModel(int32_t flags) override;

    // Opacity 0..1 from the view's distance to the window's box (scaled by
    // the local player's zoom): the translucency limit up to the fade start,
    // 1 from the fade distance on, linear between.
    float DistanceFade();

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    float m_flFadeStartDist = 0.0f;        // units
    float m_flFadeDist = 0.0f;             // units; fully opaque from here
    float m_flTranslucencyLimit = 0.0f;    // 0..1, the least opacity kept
    int32_t m_iBackgroundModelIndex = -1;  // negative: no background brush
};

class C_Func_LOD : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_Func_LOD"; }  // 13
    const char* GetTypeLabel() const override { return "C_Func_LOD"; }      // 16
    // Opaque up to the disappear distance, gone "lod_TransitionDist" later.
    uint8_t GetAlphaOverride() override;  // 128

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    float m_fDisappearDist = 5000.0f;  // units
};

class C_FuncOccluder : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_FuncOccluder"; }  // 13
    const char* GetTypeLabel() const override { return "C_FuncOccluder"; }      // 16
    bool WantsToDraw() override { return false; }
    int32_t DrawModel(int32_t) override { return 0; }
    // Sends the occluder's state on every update: the engine keeps no copy
    // the client could compare against.
    void OnDataChanged(int32_t updateType) override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    int32_t m_nOccluderIndex = 0;  // the engine's occluder number
    uint8_t m_bActive = 0;
};
