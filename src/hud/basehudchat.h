// The chat: the most recent chat and notice lines, stacked upward above a
// one-line input field, and what the local player types sent to the server
// as "say" or "say_team". The game's chat derives from it with its own line
// classes and the coloured printing of players' lines.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"
#include "lattice/color.h"
#include "plinth/platform.h"
#include "tessel/editablepanel.h"
#include "tessel/label.h"
#include "tessel/panel.h"
#include "tessel/richtext.h"
#include "tessel/textentry.h"

class CBaseHudChat;

// One history line: a rich text stamped with when it was placed.
class CBaseHudChatLine : public tessel::RichText {
public:
    CBaseHudChatLine(tessel::Panel* parent, const char* name);
    QM_HUD_PANEL_MAPS();

    void ApplyScheme(tessel::IScheme* scheme) override;

    // Recolours the whole text for the current time: a white pulse in the
    // first five seconds, a fade in the last second, else the plain colour.
    virtual void RefreshColor();
    // The colour a new text of this line begins in and the pulse and fade
    // start from.
    virtual Color GetTextColor() const { return m_clrText; }

    // Start = now, expiry = now + "hud_saytext_time", next sequence number.
    void StartLife();
    HFont GetFont() const { return m_hFont; }
    float GetStartTime() const { return m_flStartTime; }
    float GetExpireTime() const { return m_flExpireTime; }
    int32_t GetSequence() const { return m_nSequence; }
    void SetTextColor(Color colour) { m_clrText = colour; }

    // The colour RefreshColor gives a line of this base colour at `now`.
    static Color ColorAt(Color base, float start, float expiry, float now);

protected:
    HFont m_hFont = 0;
    Color m_clrText{255, 255, 255, 255};
    float m_flExpireTime = 0.0f;  // seconds of client time
    float m_flStartTime = 0.0f;   // seconds of client time
    int32_t m_nSequence = 0;      // order among lines placed at one time
};

// The text entry: Enter sends, Escape closes, Tab does nothing.
class CBaseHudChatEntry : public tessel::TextEntry {
public:
    // Characters the entry takes.
    static constexpr int32_t kMaxChars = 127;

    CBaseHudChatEntry(tessel::Panel* parent, const char* name, CBaseHudChat* chat);
    QM_HUD_PANEL_MAPS();

    void ApplyScheme(tessel::IScheme* scheme) override;
    void HandleKeyCodeTyped(int32_t code) override;

private:
    CBaseHudChat* m_pChat;  // the owner; outlives the entry
};

// The input line: a prompt label and the entry.
class CBaseHudChatInputLine : public tessel::Panel {
public:
    CBaseHudChatInputLine(CBaseHudChat* parent, const char* name);
    QM_HUD_PANEL_MAPS();

    void SetPrompt(const char16_t* prompt);
    CBaseHudChatEntry* GetEntry() const { return m_pInput; }
    tessel::Label* GetPrompt() const { return m_pPrompt; }

    tessel::PanelHandle CurrentKeyFocus() override;
    void Paint() override {}
    void ApplyScheme(tessel::IScheme* scheme) override;
    void DoLayout() override;

protected:
    tessel::Label* m_pPrompt;      // child
    CBaseHudChatEntry* m_pInput;   // child
};

class CBaseHudChat : public CHudElement, public tessel::EditablePanel {
public:
    static constexpr int32_t kLineCount = 8;
    static constexpr int32_t kFormatBytes = 4096;
    // The longest command SendInput builds, terminator included.
    static constexpr int32_t kCommandBytes = 144;
    // Entry characters read, terminator included.
    static constexpr int32_t kInputChars = 128;
    // Key codes the entry reacts to.
    static constexpr int32_t kKeyEnter = 64;
    static constexpr int32_t kKeyPadEnter = 51;
    static constexpr int32_t kKeyEscape = 70;
    static constexpr int32_t kKeyTab = 67;

    explicit CBaseHudChat(const char* elementName);
    ~CBaseHudChat() override;
    QM_HUD_PANEL_MAPS();

    // ---- CHudElement ----
    void FireGameEvent(IGameEvent* event) override;
    void Init() override;
    void LevelShutdown() override { Clear(); }
    void Reset() override;

    // ---- Own virtual operations ----
    virtual void CreateInputLine();
    virtual void CreateChatLines();
    // Texts from the server or players are arguments, never the format.
    virtual void Printf(const char* format, ...) QM_PRINTF_FORMAT(2, 3);
    virtual void PrintFromPlayer(int32_t playerIndex, const char* format, ...) QM_PRINTF_FORMAT(3, 4) {}
    virtual int32_t GetInputOffset() { return m_nLineHeight; }

    // ---- Panel ----
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Tick() override;
    void Paint() override;

    // 1 talks to everybody, any other mode to the own team.
    void OpenInput(int32_t mode);
    void SendInput();
    void CloseInput();
    void Clear();
    void ClearForLevel(const char* mapName) { Clear(); }
    CBaseHudChatEntry* GetInputEntry() const { return m_pInputLine ? m_pInputLine->GetEntry() : nullptr; }
    CBaseHudChatInputLine* GetInputLine() const { return m_pInputLine; }

    CBaseHudChatLine* FindUnusedLine();
    void ExpireOldestLine();
    // The wrap point of an 8-bit text in `width` pixels of line 0's font:
    // the last blank or control byte before the overflow, else the byte
    // before it; the length when the whole text fits.
    int32_t ComputeBreakIndex(int32_t width, const char* text, int32_t length);

    CBaseHudChatLine* GetLine(int32_t index) const { return m_ChatLines[index]; }
    int32_t GetMessageMode() const { return m_nMessageMode; }
    int32_t GetLineHeight() const { return m_nLineHeight; }
    int32_t GetHistoryHeight() const { return m_nHistoryHeight; }

protected:
    // Places a text into a free line (taking the oldest when none is free)
    // in the line's own colour; the 8-bit text may begin with "#".
    void PlaceLine(const char* text);
    // Steps 1 to 7 of printing for one already formatted piece.
    void PrintPiece(const char* text, int32_t& lookupsLeft, bool lookUp);
    // The input line at the bottom, one line tall.
    void PlaceInputLine();

    CBaseHudChatInputLine* m_pInputLine = nullptr;  // child
    CBaseHudChatLine* m_ChatLines[kLineCount] = {};  // children; sorted every tick
    int32_t m_nLineHeight = 0;                        // pixels
    int32_t m_nMessageMode = 0;                       // 0 never opened, 1 all, else team
    int32_t m_nHistoryHeight = 0;                     // pixels; 0 when no line shows
    bool m_bListening = false;
};

// The game's chat element; the game supplies it.
CHudElement* CreateHudChatElement();
// The chat element the HUD made, or null.
CBaseHudChat* Get_HudChat();
