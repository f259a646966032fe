// The networked sprite entity ("env_sprite", "CSprite"): a sprite model
// drawn at the entity or on another entity's attachment, whose scale and
// brightness ramp toward the server's values over given times, and whose
// frames animate at a frame rate while it is on.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "render/spriterenderer.h"

DECLARE_NET_RECV_TABLE(DT_Sprite)

class KeyValues;

// The render mode flame sprites draw with: additive.
constexpr uint8_t kRenderTransAddMode = 7;
// The smallest scale a flame sprite is given: a sprite of scale 0 draws at
// its own size.
constexpr float kMinFlameScale = 1e-6f;

// What the "sprite" tool record holds.
struct SpriteRecordingState_t {
    float m_flRenderScale = 0.0f;
    float m_flFrame = 0.0f;
    int32_t m_nRenderMode = 0;
    bool m_nRenderFX = false;  // a render effect is set
    uint8_t m_RenderColor[4] = {};  // r, g, b, brightness
};

class C_Sprite : public C_BaseEntity, public C_SpriteRenderer {
public:
    C_Sprite();

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CSprite"; }  // 13
    const char* GetTypeLabel() const override { return "C_Sprite"; }     // 16
    datadesc_t* GetSaveFieldList() override;

    // ---- Entity operations ----
    void SpawnLocal() override;
    void LoadAssets() override;
    void GetWorldBounds(Vector* mins, Vector* maxs) override;
    const Vector& GetRenderPosition() override;
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    int32_t DrawModel(int32_t flags) override;
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override;
    void GetToolRecordingState(KeyValues* record) override;

    float GetGlowFactor(CSpriteMaterialBinding* sprite, const Vector& position, int32_t renderMode,
                        int32_t renderFx, int32_t alpha, float* scale) override;

    // ---- Used by game code ----
    void TurnOn();
    void TurnOff();
    void ChangeScale(float scale, float seconds);
    void ChangeBrightness(int32_t brightness, float seconds);
    // The ramped scale and brightness at the current time.
    float GetDrawScale() const;
    int32_t GetDrawBrightness() const;
    // The frame animation step (the entity's think while animated).
    void AnimateThink();

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    static C_BaseEntity* CreateFromMap();
    static void RecvProxy_SpriteScale(const NetReceiveProxyData* data, void* object, void* out);

    EHandle m_hAttachedToEntity;  // entity the sprite sits on; none when it does not resolve
    int32_t m_nAttachment = 0;
    float m_flSpriteFramerate = 0.0f;  // frames/s
    float m_flFrame = 0.0f;
    float m_flDieTime = 0.0f;  // carried, not used here
    int32_t m_nBrightness = 0;  // target, 0..255
    float m_flBrightnessTime = 0.0f;  // s to reach it
    float m_flSpriteScale = 0.0f;  // target
    float m_flScaleTime = 0.0f;    // s to reach it
    bool m_bWorldSpaceScale = false;  // scale in world units, not a factor of the sprite's size
    float m_flGlowProxySize = 2.0f;   // world units
    float m_flHDRColorScale = 1.0f;
    float m_flLastTime = 0.0f;  // time of the last animation step
    float m_flMaxFrame = 0.0f;  // frame count - 1

    // Ramp state.
    float m_flStartScale = 0.0f;
    float m_flDestScale = 0.0f;
    float m_flScaleTimeStart = 0.0f;
    int32_t m_nStartBrightness = 0;
    int32_t m_nDestBrightness = 0;
    float m_flBrightnessTimeStart = 0.0f;

private:
    CSpriteMaterialBinding* Binding() const;
    C_BaseEntity* AttachedTo() const;
    // The draw scale in the sprite's own units (world-space scale divided
    // by the smaller side).
    float RenderScale() const;

    Vector m_vecRenderOrigin;  // what GetRenderPosition answers
};
