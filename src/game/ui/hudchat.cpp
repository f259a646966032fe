/*
 * Receives the server's SayText and TextMsg messages, turns them into chat lines, and animates and
 * paints those lines. The message hooks find the HUD's chat element and pass it the stream. Player
 * speech goes to PrintFromPlayer, which claims a line and derives its kind from the sender's team
 * and a short tag; text messages are looked up, composed and routed by destination. Tick then
 * fades and slides a line in its last second, and Paint draws its backdrop and icon. A line's kind
 * indexes both the colour and the image table, so the two must keep the same order.
 */
#include "game/ui/hudchat.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/tessel.h"
#include "engine/tesselimage.h"
#include "entities/gameresources.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "hud/centerprint.h"
#include "hud/hudmanager.h"
#include "hud/hudtextmessage.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"

extern ConVar cl_showtextmsg;
extern ConVar hud_saytext_time;

namespace {

// Paint uses a line's kind directly as an index here, so the entries for kinds come first and in
// kind order. A player on team 3, for example, gets the termite icon and the red entry of the
// colour table.
constexpr const char* kImageNames[CHudChat::kImageCount] = {
    "icons/chat_unassigned", "icons/chat_spectator", "icons/chat_ant",   "icons/chat_termite",
    "icons/chat_wasp",       "icons/chat_message",   "icons/chat_admin", "icons/chat_dead",
    "icons/chat_team",       "hud/gradiant_line_bt", "icons/chat_input",
};

const Color kKindColors[CHudChat::kKindCount] = {
    Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(0, 255, 0, 255),
    Color(255, 0, 0, 255),     Color(255, 255, 0, 255),   Color(255, 255, 255, 255),
    Color(255, 255, 255, 255), Color(200, 200, 200, 255), Color(255, 255, 255, 255),
};

// The slide of a line's last second: a sine of 100 pixels at 0.75 Hz.
constexpr float kSlideAmplitude = 100.0f;
// Over the one second it runs, the wave makes three quarters of a cycle: 100 pixels at a third of
// a second, 0 at two thirds and -100 at the end. The line swings right, then leaves to the left.
constexpr float kSlideFrequency = 0.75f;
constexpr float kSlideSeconds = 1.0f;

// The element is looked up for each message, and the cast gives null if it is absent or of another
// class; the hooks then ignore the message.
CHudChat* FindChat() { return dynamic_cast<CHudChat*>(g_HudManager.FindHudElement("CHudChat")); }

void SayTextHook(CBitStreamReader& message) {
    if (CHudChat* chat = FindChat()) chat->MsgFunc_SayText(message);
}

void TextMsgHook(CBitStreamReader& message) {
    if (CHudChat* chat = FindChat()) chat->MsgFunc_TextMsg(message);
}

// Drops one trailing new line or carriage return.
void TrimLineEnd(char* text) {
    // The length is tested first because an empty string has no last character to look at.
    const size_t length = std::strlen(text);
    if (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[length - 1] = '\0';
}

}  // namespace

// ==== CHudChat::CHudChatLine ================================================

QM_HUD_PANEL_MAPS_DEFINE(CHudChat::CHudChatLine, "CHudChatLine", CBaseHudChatLine)

CHudChat::CHudChatLine::CHudChatLine(CHudChat* chat, const char* name) : CBaseHudChatLine(chat, name), m_pChat(chat) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
}

void CHudChat::CHudChatLine::ApplyScheme(tessel::IScheme* scheme) {
    CBaseHudChatLine::ApplyScheme(scheme);
    if (!scheme) return;
    m_hFont = scheme->GetFont("ChatFont", false);
    SetTextFont(m_hFont);
}

void CHudChat::CHudChatLine::SetShown(bool shown) {
    // Lines are reused, so hiding one clears its fade, kind and slide. Full alpha matters most:
    // Tick takes it as the sign that the slide has not started yet.
    if (!shown) {
        m_nAlpha = kFullAlpha;
        m_nKind = kKindMessage;
        m_Slide.stop();
    }
    CBaseHudChatLine::SetShown(shown);
}

// The colour is asked of the chat each time rather than stored, so it follows both the line's kind
// and the chat's table.
Color CHudChat::CHudChatLine::GetTextColor() const { return m_pChat->KindColor(m_nKind); }

// ==== CHudChat::CHudChatInputLine ===========================================

QM_HUD_PANEL_MAPS_DEFINE(CHudChat::CHudChatInputLine, "CHudChatInputLine", CBaseHudChatInputLine)

CHudChat::CHudChatInputLine::CHudChatInputLine(CHudChat* chat, const char* name)
    : CBaseHudChatInputLine(chat, name) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
}

void CHudChat::CHudChatInputLine::ApplyScheme(tessel::IScheme* scheme) {
    CBaseHudChatInputLine::ApplyScheme(scheme);
    if (!scheme) return;
    const HFont font = scheme->GetFont("ChatFont", false);
    m_pPrompt->SetTextFont(font);
    m_pInput->SetFont(font);
}

// ==== CHudChat ==============================================================

QM_HUD_PANEL_MAPS_DEFINE(CHudChat, "CHudChat", CBaseHudChat)

CHudChat::CHudChat() : CBaseHudChat("CHudChat") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    for (int32_t i = 0; i < kKindCount; ++i) m_KindColors[i] = kKindColors[i];
}

void CHudChat::Init() {
    CBaseHudChat::Init();
    if (m_pInputLine) m_pInputLine->SetPrompt(u"");
    // The hooks reach whichever chat the HUD holds, so one pair serves every
    // instance; a second pair would print each message twice.
    static bool s_bHooked = false;
    if (!s_bHooked) {
        Get_UserMessages()->HookMessage("SayText", &SayTextHook);
        Get_UserMessages()->HookMessage("TextMsg", &TextMsgHook);
        s_bHooked = true;
    }
}

void CHudChat::CreateInputLine() {
    m_pInputLine = new CHudChatInputLine(this, "ChatInputLine");
    m_pInputLine->SetShown(false);
}

void CHudChat::CreateChatLines() {
    for (int32_t i = 0; i < kLineCount; ++i) {
        char name[32];
        V_FormatN(name, sizeof name, "ChatLine%02i", i);
        m_ChatLines[i] = new CHudChatLine(this, name);
        m_ChatLines[i]->SetShown(false);
    }
}

Color CHudChat::KindColor(int32_t kind) const {
    // A kind outside the table falls back to the plain message colour instead of reading past the
    // array.
    return kind >= 0 && kind < kKindCount ? m_KindColors[kind] : m_KindColors[kKindMessage];
}

// ---- Printing ----

void CHudChat::PrintFromPlayer(int32_t playerIndex, const char* format, ...) {
    char buffer[kFormatBytes];
    va_list arguments;
    va_start(arguments, format);
    V_FormatNList(buffer, sizeof buffer, format ? format : "", arguments);
    va_end(arguments);
    const size_t length = std::strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
    // Leading line feeds and bytes 1 and 2 are skipped by moving this pointer. Everything below
    // measures from it, not from the buffer, and a text with nothing left takes no line.
    const char* text = buffer;
    while (*text == 10 || *text == 1 || *text == 2) ++text;
    if (!*text) return;

    CBaseHudChatLine* found = FindUnusedLine();
    // When no line is free the oldest is expired and the search repeated; if that also fails, the
    // message is dropped.
    if (!found) {
        ExpireOldestLine();
        found = FindUnusedLine();
    }
    if (!found) return;
    // The cast relies on CreateChatLines, which makes each line a CHudChatLine.
    auto* line = static_cast<CHudChatLine*>(found);

    // Only a player slot reaches the engine's player information and the
    // game resources: the index comes from the server.
    const int32_t maxClients = g_pGlobals ? g_pGlobals->maxClients : 0;
    const bool isPlayer = playerIndex >= 1 && playerIndex <= maxClients;
    // The extra byte holds a terminator, for a player name that fills all of its kNameBytes. If
    // the lookup fails the name stays empty.
    char name[PlayerInfo::kNameBytes + 1] = {};
    if (playerIndex == 0) {
        V_CopyN(name, "Console", sizeof name);
    } else if (isPlayer && g_pEngineClient) {
        PlayerInfo info;
        if (g_pEngineClient->GetPlayerInfo(playerIndex, &info)) {
            std::memcpy(name, info.name, PlayerInfo::kNameBytes);
            name[PlayerInfo::kNameBytes] = '\0';
        }
    }
    // Text in front of the sender's name is cut off when the line is printed. With the name "Bob",
    // "(a) Bob: hi" gives offset 4 and prints "Bob: hi"; if the name is empty or not found, the
    // whole text is printed.
    const char* at = name[0] ? std::strstr(text, name) : nullptr;
    const int32_t offset = at ? static_cast<int32_t>(at - text) : 0;

    int32_t kind = kKindMessage;
    if (isPlayer) {
        IGameResources* resources = CurrentGameResources();
        const int32_t team = resources ? resources->PlayerTeamOf(playerIndex) : 0;
        // Teams 0 to 4 double as kinds; any other number keeps the message kind, so the colour
        // index below stays in range.
        if (team >= 0 && team <= 4) kind = team;
        // A tag counts only for teams 2 to 4 and only when exactly four characters precede the
        // name. In "(a) Bob: hi" text[1] is 'a', so the admin kind replaces the team's.
        if (team >= 2 && team <= 4 && offset == 4) {
            switch (text[1]) {
                case 'a': kind = kKindAdmin; break;
                case 'd': kind = kKindDead; break;
                case 't': kind = kKindTeam; break;
                default: break;
            }
        }
    }

    // Kind, alpha, start time and text are all set before the line is shown, so a reused line does
    // not appear with its former look.
    line->SetKind(kind);
    line->SetAlpha(kFullAlpha);
    line->ReplaceText(nullptr);
    line->BeginColorRun(m_KindColors[kind]);
    line->StartLife();
    line->AppendTextAnsi(text + offset);
    line->SetShown(true);
    line->SetName(name);
}

void CHudChat::MsgFunc_SayText(CBitStreamReader& message) {
    const int32_t playerIndex = static_cast<int32_t>(message.ReadByte());
    char text[kSayTextBytes];
    message.ReadString(text, sizeof text);
    const bool chat = message.ReadByte() != 0;
    // All three fields are read before this test, so a message that was cut short is dropped whole
    // instead of being printed in part.
    if (message.overflowed) return;
    // The text is passed as an argument to "%s", never as the format, so percent signs typed by a
    // player are printed as they are.
    if (chat)
        PrintFromPlayer(playerIndex, "%s", text);
    else
        Printf("%s", hudtextmessage ? hudtextmessage->LookupString(text) : text);
    Msg("%s", text);
}

// Returns the length without the terminator, at most size - 1. The format "%s joined %s" with
// "Ann" and "red" gives "Ann joined red" and 14.
int32_t CHudChat::ComposeTextMessage(char* out, int32_t size, const char* format, const char* const strings[4]) {
    if (size <= 0) return 0;
    int32_t used = 0;
    int32_t next = 0;
    auto put = [&](char c) {
        // Characters that no longer fit are dropped here, which keeps one byte for the terminator
        // even in the middle of an inserted string.
        if (used < size - 1) out[used++] = c == '\r' ? '\n' : c;
    };
    for (const char* p = format; *p && used < size - 1; ++p) {
        // Only "%s" is replaced, and only four times; other percent sequences and a fifth "%s" are
        // copied literally. Inserted strings are not scanned again, so a "%s" inside one stays
        // text.
        if (p[0] == '%' && p[1] == 's' && next < 4) {
            for (const char* s = strings[next]; *s; ++s) put(*s);
            ++next;
            ++p;
            continue;
        }
        put(*p);
    }
    out[used] = '\0';
    return used;
}

void CHudChat::MsgFunc_TextMsg(CBitStreamReader& message) {
    int32_t destination = static_cast<int32_t>(message.ReadByte());
    char strings[5][kTextMsgBytes];
    for (char* s : strings) message.ReadString(s, kTextMsgBytes);
    if (message.overflowed) return;

    // The looked-up texts live in a buffer the next lookup reuses: each is
    // copied before the next.
    char format[kTextMsgBytes];
    // The destination is passed by address with the first string only, so this lookup can change
    // where the message goes before the switch below reads it.
    V_CopyN(format, hudtextmessage ? hudtextmessage->LookupString(strings[0], &destination) : strings[0],
            sizeof format);
    char arguments[4][kTextMsgBytes];
    for (int32_t i = 0; i < 4; ++i) {
        V_CopyN(arguments[i], hudtextmessage ? hudtextmessage->LookupString(strings[i + 1]) : strings[i + 1],
                kTextMsgBytes);
        TrimLineEnd(arguments[i]);
    }
    if (cl_showtextmsg.GetInt() == 0) return;

    // The server's first string is text, never a format of ours: only its
    // literal "%s" take the four strings.
    const char* const parts[4] = {arguments[0], arguments[1], arguments[2], arguments[3]};
    char text[kTextMsgBytes];
    ComposeTextMessage(text, sizeof text, format, parts);

    switch (destination) {
        case kDestNotify: {
            char notify[kTextMsgBytes];
            // The byte 1 in front takes one place of a buffer no larger than the text's, so a text
            // of full length loses its last character.
            notify[0] = 1;
            V_CopyN(notify + 1, text, sizeof notify - 1);
            Msg("%s", notify);
            break;
        }
        case kDestConsole:
            Msg("%s", text);
            break;
        case kDestTalk:
            Printf("%s", text);
            break;
        case kDestCenter:
            if (ICenterPrint* centre = Get_CenterPrintInterface()) centre->Print(text);
            break;
        // A destination that is not listed prints nothing.
        default:
            break;
    }
}

// ---- Panel ----

void CHudChat::ApplyScheme(tessel::IScheme* scheme) {
    CBaseHudChat::ApplyScheme(scheme);
    SetBackgroundColor(Color(0, 0, 0, 0));
    SetForegroundColor(Color(0, 0, 0, 0));
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    for (int32_t i = 0; i < kLineCount; ++i) {
        auto* line = static_cast<CHudChatLine*>(m_ChatLines[i]);
        if (!line) continue;
        // The line takes the scheme first, because the width, border and background set after it
        // have to win over what the scheme brings.
        line->ApplyScheme(scheme);
        line->SetAlpha(kFullAlpha);
        line->SetKind(kKindMessage);
        line->SetWidth(wide);
        line->SetBorder(nullptr);
        line->SetBackgroundColor(Color(0, 0, 0, 0));
    }
    for (int32_t i = 0; i < kKindCount; ++i) m_KindColors[i] = kKindColors[i];
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    // An image may be null when there is no scheme service; Paint skips those.
    for (int32_t i = 0; i < kImageCount; ++i) m_Images[i] = schemes ? schemes->GetImage(kImageNames[i], true) : nullptr;
    if (m_pInputLine) m_pInputLine->ApplyScheme(scheme);
}

void CHudChat::Tick() {
    CBaseHudChat::Tick();
    const float now = engineglobals::Now();
    const float lifetime = hud_saytext_time.GetFloat();
    const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    for (int32_t i = 0; i < kLineCount; ++i) {
        auto* line = static_cast<CHudChatLine*>(m_ChatLines[i]);
        if (!line || !line->IsShown()) continue;
        int32_t x = 0, y = 0, wide = 0, tall = 0;
        line->GetRect(x, y, wide, tall);
        int32_t slide = 0;
        // The lifetime is read from the console variable on every tick, so a change also applies
        // to lines already on screen.
        const float expiry = line->GetStartTime() + lifetime;
        // The fade covers the last second only, and a lifetime of one second or less has none. A
        // line started at 10 with a lifetime of 12 expires at 22 and at 21.5 has half of the full
        // alpha.
        if (lifetime > 1.0f && expiry - 1.0f < now && now < expiry) {
            oscillator& wave = line->Slide();
            // Full alpha marks the first tick of the fade. The alpha set below is already lower,
            // so the wave is not restarted on the following ticks.
            if (line->GetAlpha() == kFullAlpha) {
                wave.set_own_clock(true);
                wave.start(kWaveSine, 0.0f, kSlideAmplitude, kSlideFrequency, 0.0f, kSlideSeconds);
            }
            line->SetAlpha(std::clamp(static_cast<int32_t>((expiry - now) * kFullAlpha), 0, kFullAlpha));
            slide = static_cast<int32_t>(wave.value(frameTime));
        }
        // At rest a line's x equals its height, which leaves a square of that size on its left for
        // the icon. The position is rebuilt from the height each tick, so slides do not add up.
        line->SetPosition(tall + slide, y);
    }
    if (m_pInputLine && m_pInputLine->IsShown()) {
        int32_t x = 0, y = 0;
        m_pInputLine->GetPosition(x, y);
        m_pInputLine->SetPosition(m_pInputLine->GetHeight(), y);
    }
}

void CHudChat::Paint() {
    auto draw = [](tessel::IImage* image, int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour) {
        if (!image) return;
        // Lines of one kind share an image object, so colour, position and size must be set again
        // before every draw.
        image->SetColor(colour);
        image->SetPosition(x, y);
        image->SetSize(wide, tall);
        image->Paint();
    };
    for (int32_t i = 0; i < kLineCount; ++i) {
        auto* line = static_cast<CHudChatLine*>(m_ChatLines[i]);
        if (!line || !line->IsShown()) continue;
        int32_t x = 0, y = 0, wide = 0, tall = 0;
        line->GetRect(x, y, wide, tall);
        const Color colour(255, 255, 255, line->GetAlpha());
        // The gradient begins at the icon's left edge, tall pixels before the text, and is drawn
        // first so that the icon lies on top. Both use the line's alpha and fade with it.
        draw(m_Images[kImageGradient], x - tall, y, wide, tall, colour);
        // The clamp keeps the index within the images that belong to kinds, short of the gradient
        // and input images.
        const int32_t kind = std::clamp(line->GetKind(), 0, kKindCount - 1);
        draw(m_Images[kind], x - tall, y, tall, tall, colour);
    }
    if (m_pInputLine && m_pInputLine->IsShown()) {
        int32_t x = 0, y = 0, wide = 0, tall = 0;
        m_pInputLine->GetRect(x, y, wide, tall);
        const Color colour(255, 255, 255, kFullAlpha);
        draw(m_Images[kImageGradient], x - tall, y, wide, tall, colour);
        draw(m_Images[kImageInput], x - tall, y, tall, tall, colour);
    }
    CBaseHudChat::Paint();
}

// With nothrow a failed allocation returns null instead of throwing, so the caller has to expect
// null.
CHudElement* CreateHudChatElement() { return new (std::nothrow) CHudChat; }
