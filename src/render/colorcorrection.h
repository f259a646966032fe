// Colour correction: the map's lookup entities, which weight the engine's
// colour-correction lookups, and the screen-space effect that applies the
// weighted lookups to the finished frame.
#pragma once
#include <cstdint>

#include "engine/materialstub.h"
#include "entities/c_baseentity.h"
#include "lattice/materialref.h"
#include "math/vector.h"
#include "render/screenspaceeffects.h"

class ConVar;

// Lookup file names as the server sends them, terminator included.
constexpr int32_t kColorCorrectionFileNameBytes = 260;

DECLARE_NET_RECV_TABLE(DT_ColorCorrection)
DECLARE_NET_RECV_TABLE(DT_ColorCorrectionVolume)

// A lookup whose weight falls off with the distance of player 1 from a point.
class C_ColorCorrection : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CColorCorrection"; }  // 13
    const char* GetTypeLabel() const override { return "C_ColorCorrection"; }     // 16

    bool WantsToDraw() override { return false; }
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override;

    // The weight for a player at distance d from the centre: full within
    // the minimum distance, none beyond the maximum, linear between.
    static float WeightAtDistance(float distance, float minFalloff, float maxFalloff, float maxWeight);

    ColorCorrectionHandle_t LookupHandle() const { return m_CCHandle; }

    // ---- Networked ----
    Vector m_vecCorrectionOrigin;  // "m_vecOrigin": centre of the effect
    float m_minFalloff = 0.0f;     // units: the weight starts to fall here
    float m_maxFalloff = 0.0f;     // units: the weight reaches 0 here
    float m_maxWeight = 0.0f;      // 0..1 at or inside the minimum distance
    char m_netLookupFilename[kColorCorrectionFileNameBytes] = {};
    uint8_t m_bEnabled = 0;

private:
    ColorCorrectionHandle_t m_CCHandle = INVALID_COLORCORRECTION_HANDLE;
};

// A lookup whose weight the server sets.
class C_ColorCorrectionVolume : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CColorCorrectionVolume"; }  // 13
    const char* GetTypeLabel() const override { return "C_ColorCorrectionVolume"; }     // 16
    datadesc_t* GetSaveFieldList() override;

    bool WantsToDraw() override { return false; }
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override;

    ColorCorrectionHandle_t LookupHandle() const { return m_CCHandle; }

    // ---- Networked ----
    float m_Weight = 0.0f;
    char m_lookupFilename[kColorCorrectionFileNameBytes] = {};

private:
    ColorCorrectionHandle_t m_CCHandle = INVALID_COLORCORRECTION_HANDLE;
};

// Registers the file's lookup with the colour-correction system and loads
// it; INVALID_COLORCORRECTION_HANDLE, with a warning, for a name that is
// unterminated or leaves the game's folders.
ColorCorrectionHandle_t ColorCorrection_LoadLookup(const char (&fileName)[kColorCorrectionFileNameBytes]);

// The "colorcorrection" screen-space effect.
class CColorCorrectionEffect final : public IScreenSpaceEffect {
public:
    // Module exit: the material system may already be gone.
    ~CColorCorrectionEffect() { m_Material.Abandon(); }

    void Init() override;
    void Shutdown() override;
    // "split_screen" (text): non-zero corrects the right half only.
    void SetParameters(KeyValues* params) override;
    void Render(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Enabling is refused below DirectX support level 90.
    void Enable(bool enabled) override;
    bool IsEnabled() override { return m_bEnabled; }

    bool SplitScreen() const { return m_bSplitScreen; }
    IMaterial* Material() const { return m_Material.Get(); }

private:
    bool m_bEnabled = false;
    CMaterialRef m_Material;  // "engine/colorcorrection"
    bool m_bSplitScreen = false;
};

// The module's one colour-correction effect.
CColorCorrectionEffect& ColorCorrectionEffect();
// True until the first render of the colour correction since module load
// has run; that render draws nothing. Tests set it again.
void ColorCorrection_SetFirstRender(bool first);

extern ConVar mat_colorcorrection;
