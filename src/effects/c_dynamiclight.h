// Server-placed lights: a coloured point or spot light at the entity, with
// optionally a second light where its beam meets a surface, and the lit spot
// at the far end of a spotlight's beam. Both keep the engine's dynamic
// lights alive from their client think; the records are the engine's.
#pragma once
#include <cstdint>

#include "engine/enginerender.h"
#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_DynamicLight)
DECLARE_NET_RECV_TABLE(DT_SpotlightEnd)

class C_DynamicLight : public C_BaseEntity {
public:
    // Flag bits as the server sends them; the engine reads the same bits.
    static constexpr uint8_t kFlagNoWorldLight = 0x1;  // also: no spot-end light
    static constexpr uint8_t kFlagNoModelLight = 0x2;  // also: no main light
    // Bits the spot-end light takes over from the entity's flags.
    static constexpr int32_t kSpotEndKeptFlags = 0xC;
    // The first think waits this long after the entity arrives (s).
    static constexpr float kFirstThinkDelay = 0.05f;
    static constexpr float kThinkInterval = 0.001f;
    // A die time this far ahead keeps a light on until told otherwise (s).
    static constexpr float kShineForever = 1000000.0f;
    // What stops the beam: solids, windows, grates, monsters and debris.
    static constexpr uint32_t kSpotTraceMask = 0x2000B;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_DynamicLight"; }  // 13
    const char* GetTypeLabel() const override { return "C_DynamicLight"; }      // 16

    bool WantsToDraw() override { return false; }
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    // ---- Networked ----
    uint8_t m_Flags = 0;       // kFlag*
    uint8_t m_LightStyle = 0;  // light-style pattern index
    float m_Radius = 0.0f;     // units; also the spot beam's length
    int32_t m_Exponent = 0;    // only its low byte reaches the light
    float m_InnerAngle = 0.0f;  // degrees
    float m_OuterAngle = 0.0f;  // degrees; 0 or less: a point light, no spot end
    float m_SpotRadius = 0.0f;  // units, of the spot-end light

    // ---- Client state: engine records, not owned ----
    dlight_t* m_pDynamicLight = nullptr;  // key = index
    dlight_t* m_pSpotlightEnd = nullptr;  // key = -index

private:
    void UpdateMainLight(const Vector& forward, float now);
    void UpdateSpotEndLight(const Vector& forward, float now);
};

class C_SpotlightEnd : public C_BaseEntity {
public:
    static constexpr float kDefaultLightScale = 100.0f;
    static constexpr float kRadiusPerScale = 3.0f;
    static constexpr float kLift = 5.0f;  // units above the entity
    // The light goes out by itself this long after the last think (s).
    static constexpr float kLinger = 0.05f;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_SpotlightEnd"; }  // 13
    const char* GetTypeLabel() const override { return "C_SpotlightEnd"; }      // 16

    C_SpotlightEnd() = default;

    bool WantsToDraw() override { return false; }
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    // ---- Networked ----
    float m_flLightScale = kDefaultLightScale;  // 0 or less: no light
    float m_Radius = 0.0f;                      // received; the light's size comes from the scale

    // ---- Client state ----
    dlight_t* m_pDynamicLight = nullptr;  // engine record, not owned; key = index
};
