// The game's chat: the chat with a coloured icon before every line telling
// who wrote it, a gradient strip behind each line, team-coloured text,
// lines that slide and fade out in their last second, and the server's
// "SayText" and "TextMsg" messages.
#pragma once
#include <cstdint>

#include "game/oscillator.h"
#include "hud/basehudchat.h"
#include "lattice/color.h"

class CBitStreamReader;

namespace tessel {
class IImage;
}

class CHudChat : public CBaseHudChat {
public:
    // Line kinds; 0 to 8 are also the indexes of their icons.
    enum Kind : int32_t {
        kKindUnassigned = 0,
        kKindSpectator = 1,
        kKindAnt = 2,
        kKindTermite = 3,
        kKindWasp = 4,
        kKindMessage = 5,  // a plain message; every hidden line's kind
        kKindAdmin = 6,
        kKindDead = 7,
        kKindTeam = 8,
        kKindCount = 9,
    };
    // Scheme images after the kinds' icons.
    static constexpr int32_t kImageGradient = 9;
    static constexpr int32_t kImageInput = 10;
    static constexpr int32_t kImageCount = 11;
    // A line's alpha while it is not fading.
    static constexpr int32_t kFullAlpha = 224;
    // Bytes of each "TextMsg" string and of the message built from them.
    static constexpr int32_t kTextMsgBytes = 128;
    // Bytes of a "SayText" text.
    static constexpr int32_t kSayTextBytes = 256;
    // "TextMsg" destinations.
    enum Destination : int32_t { kDestNotify = 1, kDestConsole = 2, kDestTalk = 3, kDestCenter = 4 };

    class CHudChatLine : public CBaseHudChatLine {
    public:
        CHudChatLine(CHudChat* chat, const char* name);
        QM_HUD_PANEL_MAPS();
        void ApplyScheme(tessel::IScheme* scheme) override;
        // Hiding gives the line back its full alpha and the plain kind.
        void SetShown(bool shown) override;
        // The kind's colour: the base tick recolours from it every frame.
        Color GetTextColor() const override;

        int32_t GetAlpha() const { return m_nAlpha; }
        void SetAlpha(int32_t alpha) { m_nAlpha = alpha; }
        int32_t GetKind() const { return m_nKind; }
        void SetKind(int32_t kind) { m_nKind = kind; }
        oscillator& Slide() { return m_Slide; }

    private:
        CHudChat* m_pChat;  // the owner
        int32_t m_nAlpha = kFullAlpha;
        int32_t m_nKind = kKindMessage;
        oscillator m_Slide;  // idle until the line's last second
    };

    class CHudChatInputLine : public CBaseHudChatInputLine {
    public:
        CHudChatInputLine(CHudChat* chat, const char* name);
        QM_HUD_PANEL_MAPS();
        void ApplyScheme(tessel::IScheme* scheme) override;
    };

    CHudChat();
    QM_HUD_PANEL_MAPS();

    void Init() override;
    void CreateInputLine() override;
    void CreateChatLines() override;
    // The player index comes from the server; only a player slot names a writer.
    void PrintFromPlayer(int32_t playerIndex, const char* format, ...) override;

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Tick() override;
    void Paint() override;

    // The bodies of the two user messages.
    void MsgFunc_SayText(CBitStreamReader& message);
    void MsgFunc_TextMsg(CBitStreamReader& message);

    Color KindColor(int32_t kind) const;
    tessel::IImage* GetImage(int32_t index) const { return m_Images[index]; }
    CHudChatLine* GetChatLine(int32_t index) const { return static_cast<CHudChatLine*>(GetLine(index)); }

    // Builds a "TextMsg" message: `format` with the four strings put in
    // place of its literal "%s" in order, every other "%" copied; carriage
    // returns become new lines; cut to the buffer. Answers the length.
    static int32_t ComposeTextMessage(char* out, int32_t size, const char* format, const char* const strings[4]);

private:
    Color m_KindColors[kKindCount];
    tessel::IImage* m_Images[kImageCount] = {};  // the scheme's
};
