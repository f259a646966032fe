// The game's animated props: a dynamic prop that the server can make grow
// from nothing, fade in or fade out over a time it sends, by switching the
// entity's render-effect number to one of the game's own three. Buildings,
// growing objects and the static creatures derive from it.
#pragma once
#include <cstdint>

#include "entities/c_dynamicprop.h"

DECLARE_NET_RECV_TABLE(DT_animating)
DECLARE_NET_RECV_TABLE(DT_grow)

class c_animating : public C_DynamicProp {
public:
    // The game's render effects, above the engine's own numbers.
    static constexpr int32_t kEffectNone = 0;
    static constexpr int32_t kEffectGrow = 25;
    static constexpr int32_t kEffectFadeIn = 26;
    static constexpr int32_t kEffectFadeOut = 27;
    // Render mode that honours the colour's alpha.
    static constexpr uint8_t kRenderTransTexture = 2;
    // Shadow kind of the game's props: dynamic.
    static constexpr ShadowType_t kShadowDynamic = 3;

    c_animating();
    ~c_animating() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "c_animating"; }  // 13
    const char* GetTypeLabel() const override { return "c_animating"; }      // 16
    datadesc_t* GetPredictionFieldList() override;                           // 17
    void CleanUpOnRemoval() override { C_BaseEntity::CleanUpOnRemoval(); }   // 100
    // Runs the game's effects on the root bone's matrix, then the base ones.
    void ApplyRootBoneEffects(Matrix3x4& rootBone) override;  // 140
    // The client advances the cycle of every game prop itself.
    bool WantsClientSideUpdate() override { return true; }  // 157
    bool AcceptsProjectedTextures(uint32_t) override { return true; }
    ShadowType_t GetShadowKind() override { return kShadowDynamic; }

    int32_t effect_type() const { return m_effect_type; }
    float effect_start() const { return m_effect_start_used; }

    // ---- Networked ----
    float m_effect_duration = 0.0f;  // seconds
    float m_effect_start = 0.0f;     // server time the effect starts

protected:
    // The alpha of the render colour, keeping r, g and b.
    void set_alpha(int32_t alpha);

    // ---- The effect in progress (client only) ----
    int32_t m_effect_type = kEffectNone;
    float m_effect_start_used = 0.0f;
    float m_effect_duration_used = 0.0f;
};

// A growing object: drawn faint unless a fade says otherwise.
class grow_client : public c_animating {
public:
    static constexpr uint8_t kFaintAlpha = 32;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "grow_client"; }  // 13
    const char* GetTypeLabel() const override { return "grow_client"; }      // 16
    void ApplyRootBoneEffects(Matrix3x4& rootBone) override;                 // 140
};
