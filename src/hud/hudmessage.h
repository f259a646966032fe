// The engine's text messages on the HUD: titled, placed and coloured texts
// that fade in, hold and fade out, or type out one character at a time.
// They come from the server ("HudText" by name, "HudMsg" built on the fly,
// "GameTitle") and from the client interface's text display. The element
// only works out where each character goes and in which colour; the
// text-message renderer draws them.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "hud/hudelement.h"

class CBitStreamReader;
class CHudIconTexture;
class ITextMessage;
struct ClientTextMessage;

class CHudMessage : public CHudElement, public tessel::Panel {
public:
    static constexpr int32_t kMaxMessages = 16;
    // "HudText" names and the texts a message is drawn from, bytes.
    static constexpr int32_t kNameBytes = 2048;
    static constexpr int32_t kTextBytes = 2048;
    // Characters of one line handed to the renderer.
    static constexpr int32_t kMaxLineCharacters = 511;
    // Icons of the game title, from the HUD texture tables.
    static constexpr const char* kTitleLeftIcon = "gametitle_left";
    static constexpr const char* kTitleRightIcon = "gametitle_right";

    CHudMessage();
    QM_HUD_PANEL_MAPS();

    void Init() override;
    void InitForVideoMode() override;
    void Reset() override;
    bool WantsToDraw() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    // The named engine message (a leading "#" skipped) into the first free
    // slot, starting now; dropped when all slots are taken or the engine
    // has no such message.
    void MessageAdd(const char* name);

    // The three user messages.
    void MsgFunc_HudText(CBitStreamReader& reader);
    void MsgFunc_HudMsg(CBitStreamReader& reader);
    void MsgFunc_GameTitle(CBitStreamReader& reader);

    // Draws one message `time` seconds after its start.
    void MessageDrawScan(ClientTextMessage* message, float time);

    // 0..1: rising over fade-in, held, falling over fade-out.
    static float FadeBlend(float fadein, float fadeout, float hold, float localTime);
    // Pixels on the screen for a message placed at `x` (a fraction; -1
    // centres, other negatives count from the right edge) that is `width`
    // wide, within a block `widest` wide; kept on the screen.
    static int32_t XPosition(float x, int32_t width, int32_t widest);
    static int32_t YPosition(float y, int32_t height);

    // The renderer the characters go to; null returns to the module's.
    void SetRenderer(ITextMessage* renderer) { m_pRenderer = renderer; }

    // For tests and the host.
    const ClientTextMessage* MessageAt(int32_t slot) const { return m_pMessages[slot]; }
    float StartTimeAt(int32_t slot) const { return m_flStartTime[slot]; }
    bool HasMessage() const { return m_bHaveMessage; }
    float GameTitleTime() const { return m_flGameTitleTime; }

private:
    // What MessageDrawScan works out for the message being drawn.
    struct ScanState {
        ClientTextMessage* message = nullptr;
        float time = 0.0f;  // seconds since the message started
        int32_t x = 0, y = 0;
        int32_t totalHeight = 0;
        int32_t widestLine = 0;
        int32_t lines = 0;
        int32_t characters = 0;
        int32_t r = 0, g = 0, b = 0;
        char16_t character = 0;
        int32_t fadeBlend = 0;  // 0..255 taken off the alpha
        float charTime = 0.0f;
        float fadeTime = 0.0f;
        const char* fontName = nullptr;
        HFont font = 0;
    };

    void MessageScanStart();
    void MessageScanNextChar();
    ITextMessage* Renderer();
    float Now() const;

    ClientTextMessage* m_pMessages[kMaxMessages] = {};
    float m_flStartTime[kMaxMessages] = {};
    ScanState m_Scan;
    float m_flGameTitleTime = 0.0f;  // 0 = no title showing
    ClientTextMessage* m_pGameTitle = nullptr;
    bool m_bHaveMessage = false;
    CHudIconTexture* m_pTitleIcons[2] = {nullptr, nullptr};  // right, left
    // When the slots were last drawn or added to: start times after the
    // clock went back continue from here.
    float m_flStoredTime = 0.0f;
    ITextMessage* m_pRenderer = nullptr;  // not owned; null = the module's
    // Scratch for the text being drawn, kept so that painting allocates
    // nothing.
    char m_szCopy[kTextBytes] = {};
    char16_t m_szWide[kTextBytes / 2] = {};
};
