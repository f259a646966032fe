// Closed captions and subtitles: the HUD element that stacks caption texts
// in a box at the bottom of its panel, lays them out once into runs of one
// font and colour, scrolls the ones too tall for the box, fades them in and
// out and grows or shrinks the box with its contents.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tesselsurface.h"
#include "hud/hudelement.h"
#include "lattice/color.h"

// Longest caption text an item keeps, in characters, terminator excluded
// from the count: the caption compiler never writes longer entries, and
// layout works in buffers of this size.
constexpr int32_t kMaxCaptionCharacters = 2048;

// A run of text in one font, style and colour, placed within its item.
struct CaptionWorkUnit_t {
    int32_t x = 0, y = 0;  // pixels, from the item's top left
    int32_t width = 0, height = 0;
    float fadeStart = 0.0f;  // seconds of the clock; 0 = not fading
    uint8_t bold = 0;
    uint8_t italic = 0;
    std::u16string text;
    HFont font = 0;
    Color colour{255, 255, 255, 255};
};

// One displayed piece of caption text.
class CCaptionItem {
public:
    // `text` is zero-terminated; at most kMaxCaptionCharacters are kept.
    CCaptionItem(const char16_t* text, float lifetime, float extraTime, float delay, bool valid, bool fromPlayer);

    // 0..1 from the element's hidden, fade-in and fade-out seconds.
    float GetAlpha(float hidden, float fadeIn, float fadeOut) const;

    char16_t m_szText[kMaxCaptionCharacters + 1];
    float m_flPreDisplayTime;  // seconds until it shows
    float m_flTimeToLive;      // seconds left once shown
    float m_flInitialLifetime;
    float m_flExtraTime;  // taken off the time to live when it first leads the box
    uint8_t m_bValid;     // 0 for marker texts, drawn on a highlight
    int32_t m_nWidth = 0, m_nHeight = 0;  // pixels once laid out
    uint8_t m_bLaidOut = 0;
    uint8_t m_bFromPlayer;
    std::vector<std::unique_ptr<CaptionWorkUnit_t>> m_Units;
};

class CHudCloseCaption : public CHudElement, public tessel::Panel {
public:
    struct QueuedToken {
        std::string token;
        float duration;  // seconds
        bool fromPlayer;
        bool direct;
    };
    CHudCloseCaption();
    ~CHudCloseCaption() override;
    QM_HUD_PANEL_MAPS();

    // Turns a finished caption text into items. `tokenNames` names the
    // tokens the text came from, for messages; direct captions pass even a
    // locked or switched-off display.
    void AddCaptionText(const char16_t* text, float duration, const char* tokenNames, bool fromPlayer, bool direct);

    void QueueCaptionToken(const char* token, float duration, bool fromPlayer, bool direct);
    void ProcessSentenceCaption(const char* sentence);
    const std::vector<QueuedToken>& QueuedTokens() const { return m_Queued; }

private:
    std::vector<QueuedToken> m_Queued;

    // ---- Display -------------------------------------------------------------
    std::vector<std::unique_ptr<CCaptionItem>> m_Items;  // oldest first
    HFont m_hFonts[4] = {0, 0, 0, 0};                   // Normal, Italic, Bold, BoldItalic
    int32_t m_nLineHeight = 6;                           // pixels, at least 6
    int32_t m_nGoalHeight = 0;                           // pixels
    int32_t m_nCurrentHeight = 0;
    float m_flGoalAlpha = 1.0f;
    float m_flCurrentAlpha = 1.0f;
    float m_flAnimStart = 0.0f;  // seconds of the clock; 0 = no animation
    float m_flAnimEnd = 0.0f;

    float m_flBackgroundAlpha = 192.0f;  // "BgAlpha", 0..255
    float m_flGrowTime = 0.25f;          // seconds
    float m_flItemHiddenTime = 0.2f;     // seconds
    float m_flItemFadeInTime = 0.15f;
    float m_flItemFadeOutTime = 0.3f;
    int32_t m_nTopOffset = 40;  // pixels kept free above the box

    bool m_bLocked = false;         // drop non-direct captions
    bool m_bForcedVisible = false;  // until no item is left
    bool m_bShowBlocks = false;     // "cc_showblocks"
};
