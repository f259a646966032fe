// Two small elements fed by the server's user messages: the game message, a
// one-line text with an icon that fades out after it arrives ("GameMessage"),
// and the train element, which keeps the position of a train's speed control
// ("Train") so that it counts as active while the local player drives one.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"

class CBitStreamReader;
class CHudIconTexture;

class CHudTrain : public CHudElement, public tessel::Panel {
public:
    CHudTrain();
    QM_HUD_PANEL_MAPS();

    void Init() override;
    // The base test, and only while a train is driven.
    bool WantsToDraw() override;
    void ApplyScheme(tessel::IScheme* scheme) override;

    // The message's byte: 0 = not driving.
    void OnTrainMessage(CBitStreamReader& reader);
    int32_t GetTrainPosition() const { return m_iPos; }

private:
    int32_t m_iPos = 0;
};

class CHudGameMessage : public CHudElement, public tessel::Panel {
public:
    // The longest text the server may send, bytes with the terminator.
    static constexpr int32_t kMessageBytes = 256;
    static constexpr int32_t kTextChars = 256;
    // Seconds a message is kept; the fade curve reaches 0 at half of it.
    static constexpr float kDisplaySeconds = 5.0f;
    static constexpr int32_t kIconSize = 32;
    static constexpr int32_t kTextX = 32;
    static constexpr int32_t kTextY = 8;

    CHudGameMessage();
    QM_HUD_PANEL_MAPS();

    void Init() override;
    void InitForVideoMode() override;
    void Paint() override;

    void OnGameMessage(CBitStreamReader& reader);
    // The alpha the text and icon are drawn with now, 0..255.
    int32_t CurrentAlpha() const;

    const char16_t* GetText() const { return m_szText; }
    float GetArrivalTime() const { return m_flArrivalTime; }
    float GetDuration() const { return m_flDuration; }
    const CHudIconTexture* GetIcon() const { return m_pIcon; }

private:
    const CHudIconTexture* m_pIcon = nullptr;  // the HUD's; null until the video mode is set
    char16_t m_szText[kTextChars] = {};
    float m_flArrivalTime = 0.0f;  // current-time seconds
    float m_flDuration = 0.0f;     // seconds; kDisplaySeconds once a message arrived
};
