// Voice chat on screen: an icon while the local player talks, and a column
// of team-coloured bars, one per talking player in the order they started,
// each with a speaker icon and the player's name (and, when all-talk is off,
// where the player is).
#pragma once
#include <cstdint>

#include "hud/hudelement.h"
#include "lattice/utlvector.h"

class CHudIconTexture;
class ConVar;

class CHudVoiceSelfStatus : public CHudElement, public tessel::Panel {
public:
    CHudVoiceSelfStatus();
    QM_HUD_PANEL_MAPS();

    void InitForVideoMode() override;
    // Whether the local player talks; the HUD's hide bits do not apply.
    bool WantsToDraw() override;
    void Paint() override;

    const CHudIconTexture* GetIcon() const { return m_pVoiceIcon; }

private:
    const CHudIconTexture* m_pVoiceIcon = nullptr;  // the HUD's; null until the video mode is set
    Color m_clrIcon{255, 255, 255, 255};
};

class CHudVoiceStatus : public CHudElement, public tessel::Panel {
public:
    // Bytes of a bar's text with the terminator.
    static constexpr int32_t kLabelBytes = 128;
    static constexpr int32_t kLabelChars = kLabelBytes / 2;
    // The bars' alpha over the team colour.
    static constexpr uint8_t kBarAlpha = 128;

    CHudVoiceStatus();
    QM_HUD_PANEL_MAPS();

    void Init() override;
    void InitForVideoMode() override;
    bool WantsToDraw() override { return true; }
    // The panel's per-frame think.
    void Tick() override { OnThink(); }
    void OnThink();
    void Paint() override;

    // The talkers' entity indexes, earliest first.
    const CUtlVector<int32_t>& Talkers() const { return m_SpeakingList; }
    const CHudIconTexture* GetIcon() const { return m_pVoiceIcon; }

    // The bar text of a talker, before fitting (wide, terminated).
    void BuildLabel(int32_t entityIndex, char16_t* label, int32_t chars);

private:
    const CHudIconTexture* m_pVoiceIcon = nullptr;
    Color m_clrIcon{255, 255, 255, 255};
    CUtlVector<int32_t> m_SpeakingList;
    ConVar* m_pAllTalk = nullptr;  // the engine's "sv_alltalk", once found

public:
    // Animation variables (pixels after proportional scaling).
    HFont m_NameFont = 0;
    float item_tall = 0.0f;
    float item_wide = 0.0f;
    float item_spacing = 0.0f;
    float icon_ypos = 0.0f;
    float icon_xpos = 0.0f;
    float icon_tall = 0.0f;
    float icon_wide = 0.0f;
    float text_ypos = 0.0f;  // read from layouts, not used in drawing
    float text_xpos = 0.0f;
};
