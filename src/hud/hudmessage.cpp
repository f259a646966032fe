/*
 * Shows messages that a server names or sends whole, and a game title made of two icons.
 * MessageAdd puts a pointer to the engine's record in a free slot with its start time; Paint draws
 * the slots through MessageDrawScan and empties those whose time is over. m_bHaveMessage links the
 * two: adding raises it, WantsToDraw tests it, and Paint lowers it after a frame with nothing
 * drawn. MessageScanStart and MessageScanNextChar work on m_Scan, which MessageDrawScan has to
 * fill first.
 */
#include "hud/hudmessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/textmessage.h"
#include "lattice/bitstream.h"
#include "lattice/color.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/vieweffects.h"
#include "tessel/toolkit.h"

namespace {

// Null when the HUD has no such element or it is of another type; the callers then do nothing.
CHudMessage* FindHudMessage() { return dynamic_cast<CHudMessage*>(g_HudManager.FindHudElement("CHudMessage")); }

void HudText_OnMessage(CBitStreamReader& reader) {
    if (CHudMessage* element = FindHudMessage()) element->MsgFunc_HudText(reader);
}
void HudMsg_OnMessage(CBitStreamReader& reader) {
    if (CHudMessage* element = FindHudMessage()) element->MsgFunc_HudMsg(reader);
}
void GameTitle_OnMessage(CBitStreamReader& reader) {
    if (CHudMessage* element = FindHudMessage()) element->MsgFunc_GameTitle(reader);
}

// The engine's network channels, the names "HudMsg" rewrites.
const char* const kChannelNames[ClientTextMessage::kNetMessageChannels] = {
    "__NETMESSAGE__1", "__NETMESSAGE__2", "__NETMESSAGE__3", "__NETMESSAGE__4", "__NETMESSAGE__5", "__NETMESSAGE__6"};

// Places come from the server: a value that is not a number or
// lies beyond the int range must not reach a conversion.
int32_t TruncToInt(float v) {
    constexpr float kLimit = 1.0e8f;  // far off any screen, and room to add a width
    // NaN is the one value not equal to itself. Infinities pass this test and are caught by the
    // two limits below.
    if (!(v == v)) return 0;
    if (v >= kLimit) return static_cast<int32_t>(kLimit);
    if (v <= -kLimit) return -static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(v);
}

// The screen fade that opens the game title: 5 s in the fade record's
// 1/512 s units, held 1 s, fading in and purging any fade before it.
constexpr ScreenFade kGameTitleFade{2560, 512, static_cast<int16_t>(FFADE_IN | FFADE_PURGE), 0, 0, 0, 255};

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(CHudMessage, "CHudMessage", tessel::Panel)

CHudMessage::CHudMessage() : CHudElement("CHudMessage"), tessel::Panel(nullptr, "HudMessage") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}

// ---- Lifecycle ------------------------------------------------------------------

void CHudMessage::Init() {
    if (CUserMessages* messages = Get_UserMessages()) {
        messages->HookMessage("HudText", &HudText_OnMessage);
        messages->HookMessage("GameTitle", &GameTitle_OnMessage);
        messages->HookMessage("HudMsg", &HudMsg_OnMessage);
    }
    Reset();
}

void CHudMessage::InitForVideoMode() {
    // The right icon goes in slot 0 and the left in slot 1, the order Paint reads them in. Paint
    // copes with either being null.
    m_pTitleIcons[0] = g_HudManager.GetIcon(kTitleRightIcon);
    m_pTitleIcons[1] = g_HudManager.GetIcon(kTitleLeftIcon);
}

// Lets go of the records without freeing them, as this class only points at them. A game title in
// progress ends too.
void CHudMessage::Reset() {
    std::fill(std::begin(m_pMessages), std::end(m_pMessages), nullptr);
    std::fill(std::begin(m_flStartTime), std::end(m_flStartTime), 0.0f);
    m_flGameTitleTime = 0.0f;
    m_pGameTitle = nullptr;
    m_bHaveMessage = false;
}

bool CHudMessage::WantsToDraw() { return CHudElement::WantsToDraw() && m_bHaveMessage; }

void CHudMessage::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
}

// Game time, which can fall back on a level change; it reads 0 while there are no globals.
float CHudMessage::Now() const { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

// A renderer set on the element goes before the shared one. The result can be null, so it is
// tested before each use.
ITextMessage* CHudMessage::Renderer() { return m_pRenderer ? m_pRenderer : Get_TextMessage(); }

// ---- Adding messages ------------------------------------------------------------

void CHudMessage::MessageAdd(const char* name) {
    const float now = Now();
    m_flStoredTime = now;
    // Raised even for a name the engine does not know; if nothing else is showing, the next Paint
    // draws nothing and lowers it again.
    m_bHaveMessage = true;
    if (!name) return;
    if (name[0] == '#') ++name;
    ClientTextMessage* message = Engine_GetTextMessage(name);
    if (!message) return;
    // Takes the first free slot; when all are in use the new message is dropped and the older ones
    // run on. A slot holds a pointer, not a copy, so a later change to the record shows in a
    // message already on screen.
    for (int32_t i = 0; i < kMaxMessages; ++i) {
        if (m_pMessages[i]) continue;
        m_pMessages[i] = message;
        m_flStartTime[i] = now;
        return;
    }
}

void CHudMessage::MsgFunc_HudText(CBitStreamReader& reader) {
    char name[kNameBytes];
    reader.ReadString(name, sizeof name);
    MessageAdd(name);
}

void CHudMessage::MsgFunc_HudMsg(CBitStreamReader& reader) {
    // The remainder keeps any byte inside the table: with six channels, 7 gives index 1,
    // "__NETMESSAGE__2".
    const int32_t channel = static_cast<int32_t>(reader.ReadByte()) % ClientTextMessage::kNetMessageChannels;
    const char* channelName = kChannelNames[channel];
    ClientTextMessage* message = Engine_GetTextMessage(channelName);
    if (!message || !message->text) return;

    ClientTextMessage fields;
    // The reads follow the layout of the message: position, two colours, effect, four times, then
    // the text. Moving one would shift the values after it.
    fields.x = reader.ReadFloat();
    fields.y = reader.ReadFloat();
    fields.r1 = static_cast<uint8_t>(reader.ReadByte());
    fields.g1 = static_cast<uint8_t>(reader.ReadByte());
    fields.b1 = static_cast<uint8_t>(reader.ReadByte());
    fields.a1 = static_cast<uint8_t>(reader.ReadByte());
    fields.r2 = static_cast<uint8_t>(reader.ReadByte());
    fields.g2 = static_cast<uint8_t>(reader.ReadByte());
    fields.b2 = static_cast<uint8_t>(reader.ReadByte());
    fields.a2 = static_cast<uint8_t>(reader.ReadByte());
    fields.effect = static_cast<int32_t>(reader.ReadByte());
    fields.fadein = reader.ReadFloat();
    fields.fadeout = reader.ReadFloat();
    fields.holdtime = reader.ReadFloat();
    fields.fxtime = reader.ReadFloat();
    // The text goes straight into the channel's own buffer, never past it;
    // a longer text is cut. A body cut short leaves the channel as it was,
    // rather than showing fields the server never sent.
    char text[ClientTextMessage::kNetMessageTextBytes];
    reader.ReadString(text, sizeof text);
    if (reader.overflowed) return;

    message->x = fields.x;
    message->y = fields.y;
    message->r1 = fields.r1;
    message->g1 = fields.g1;
    message->b1 = fields.b1;
    message->a1 = fields.a1;
    message->r2 = fields.r2;
    message->g2 = fields.g2;
    message->b2 = fields.b2;
    message->a2 = fields.a2;
    message->effect = fields.effect;
    message->fadein = fields.fadein;
    message->fadeout = fields.fadeout;
    message->holdtime = fields.holdtime;
    message->fxtime = fields.fxtime;
    message->title = channelName;
    // Copies the whole array, not just the string, so the record's text must point to at least
    // kNetMessageTextBytes writable bytes.
    std::memcpy(message->text, text, sizeof text);
    MessageAdd(channelName);
}

void CHudMessage::MsgFunc_GameTitle(CBitStreamReader&) {
    m_pGameTitle = Engine_GetTextMessage("GAMETITLE");
    if (m_pGameTitle) {
        m_flGameTitleTime = Now();
        m_bHaveMessage = true;
    }
    // The fade runs even when there is no "GAMETITLE" record; only the icons depend on that.
    if (vieweffects) vieweffects->Fade(kGameTitleFade);
    Msg("%i gametitle fade\n", g_pGlobals ? g_pGlobals->framecount : 0);
}

// ---- Placement and fading ------------------------------------------------------

float CHudMessage::FadeBlend(float fadein, float fadeout, float hold, float localTime) {
    // Gives the share of full brightness. With fadein 1, hold 2 and fadeout 0.5, it is 0.5 at 0.5
    // s, 1 from 1 s to 3 s, and 0.5 again at 3.25 s. Past the end it would go negative, so Paint
    // drops the title before asking.
    const float fadeTime = fadein + hold;
    if (localTime < 0.0f) return 0.0f;
    // The test above has ruled out negative times, so fadein is above 0 here and the division is
    // defined.
    if (localTime < fadein) return localTime / fadein;
    if (localTime > fadeTime) return fadeout > 0.0f ? 1.0f - (localTime - fadeTime) / fadeout : 0.0f;
    return 1.0f;
}

int32_t CHudMessage::XPosition(float x, int32_t width, int32_t widest) {
    const int32_t screen = Get_ScreenWidth();
    int32_t position;
    // Exactly -1 centres the line. Other negative values count from the far edge: -0.25 on a
    // screen 640 wide gives 480, less a `widest` of 100, so 380. NaN fails both tests and becomes
    // 0 in TruncToInt.
    if (x == -1.0f)
        position = (screen - width) / 2;
    else if (x < 0.0f)
        position = TruncToInt((1.0f + x) * static_cast<float>(screen)) - widest;
    else
        position = TruncToInt(x * static_cast<float>(screen));
    // Pulls back a line that would run off the right edge: 100 wide at 600 on a 640 screen moves
    // to 540.
    if (position + width > screen)
        position = screen - width;
    else if (position < 0)
        position = 0;
    return position;
}

int32_t CHudMessage::YPosition(float y, int32_t height) {
    const int32_t screen = Get_ScreenHeight();
    int32_t position;
    // Works like XPosition, but with the height of the whole block: -0.25 on a screen 480 high
    // with height 40 gives 360 - 40 = 320.
    if (y == -1.0f)
        position = TruncToInt(static_cast<float>(screen - height) * 0.5f);
    else if (y < 0.0f)
        position = TruncToInt((1.0f + y) * static_cast<float>(screen)) - height;
    else
        position = TruncToInt(y * static_cast<float>(screen));
    if (position + height > screen)
        position = screen - height;
    else if (position < 0)
        position = 0;
    return position;
}

// ---- Scanning a message ---------------------------------------------------------

void CHudMessage::MessageScanStart() {
    // Needs message, time and characters already set in m_Scan. fadeBlend runs the opposite way to
    // FadeBlend's result: 0 is fully shown and 255 is gone.
    const ClientTextMessage& message = *m_Scan.message;
    const float t = m_Scan.time;
    m_Scan.charTime = 0.0f;
    switch (message.effect) {
    case 0:
    case 1:
        // With fadein 2, a time of 0.5 gives (2 - 0.5) / 2 * 255, or 191. The value reaches 0 at 2
        // s, stays there for the hold and climbs again during fadeout.
        m_Scan.fadeTime = message.fadein + message.holdtime;
        if (t < message.fadein)
            m_Scan.fadeBlend = ByteTruncNaNToZero((message.fadein - t) * (1.0f / message.fadein) * 255.0f);
        else if (t > m_Scan.fadeTime)
            m_Scan.fadeBlend = message.fadeout > 0.0f ? ByteTruncNaNToZero((t - m_Scan.fadeTime) / message.fadeout * 255.0f) : 255;
        else
            m_Scan.fadeBlend = 0;
        break;
    case 2:
        // Here fadein is the time per character: 40 characters at 0.05 s and a hold of 3 s start
        // the fade at 5 s.
        m_Scan.fadeTime = message.fadein * static_cast<float>(m_Scan.characters) + message.holdtime;
        if (t > m_Scan.fadeTime && message.fadeout > 0.0f)
            m_Scan.fadeBlend = ByteTruncNaNToZero((t - m_Scan.fadeTime) / message.fadeout * 255.0f);
        else
            m_Scan.fadeBlend = 0;
        break;
    default:
        break;
    }
}

// Must be called once for each drawn character, in order, since effect 2 adds up charTime from
// call to call.
void CHudMessage::MessageScanNextChar() {
    const ClientTextMessage& message = *m_Scan.message;
    int32_t r2 = 0, g2 = 0, b2 = 0;
    int32_t blend = 0;
    const auto clamp255 = [](int32_t v) { return std::clamp(v, 0, 255); };
    switch (message.effect) {
    case 0:
    case 1:
        blend = clamp255(m_Scan.fadeBlend);
        break;
    case 2:
        // Added before the test, so the first character appears after one fadein, not at 0; at
        // 0.05 s each, the third is due at 0.15 s.
        m_Scan.charTime += message.fadein;
        if (m_Scan.charTime > m_Scan.time) {
            // Not typed yet.
            m_Scan.r = m_Scan.g = m_Scan.b = 0;
            return;
        }
        if (m_Scan.time > m_Scan.fadeTime) {
            blend = clamp255(m_Scan.fadeBlend);
        } else if (m_Scan.time - m_Scan.charTime <= message.fxtime) {
            const float deltaTime = m_Scan.time - m_Scan.charTime;
            // A newly typed character starts near the second colour and reaches the first after
            // fxtime: 0.25 s into 0.5 s gives 255 - 128 = 127. If fxtime and deltaTime are both 0
            // the product is NaN, which the conversion has to cope with.
            blend = ByteTruncNaNToZero(255.0f - (deltaTime * (1.0f / message.fxtime) * 255.0f + 0.5f));
            r2 = message.r2;
            g2 = message.g2;
            b2 = message.b2;
        }
        break;
    default:
        break;
    }
    // During a fade r2, g2 and b2 are still 0, so the colour goes towards black. The shift divides
    // by 256, so even unblended a 200 comes out as 199.
    m_Scan.r = ((255 - blend) * message.r1 + blend * r2) >> 8;
    m_Scan.g = ((255 - blend) * message.g1 + blend * g2) >> 8;
    m_Scan.b = ((255 - blend) * message.b1 + blend * b2) >> 8;
}

void CHudMessage::MessageDrawScan(ClientTextMessage* message, float time) {
    if (!message) return;
    ITextMessage* renderer = Renderer();
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    const char* source = message->text ? message->text : "";

    // The text is drawn as it stands, never used as a format.
    size_t copied = 0;
    for (; source[copied] && copied + 1 < sizeof m_szCopy; ++copied) m_szCopy[copied] = source[copied];
    m_szCopy[copied] = 0;
    const size_t copyLength = std::strlen(m_szCopy);
    // Drops one trailing white-space character, such as a final newline, from the lookup key. Only
    // the copy is trimmed; the fallback below converts `source`.
    if (copyLength > 0 && IsCLocaleSpace(m_szCopy[copyLength - 1])) m_szCopy[copyLength - 1] = 0;
    const char16_t* localised = localize ? localize->Find(m_szCopy) : nullptr;
    const char16_t* text = localised;
    if (!text) {
        if (localize) {
            localize->ConvertNarrowToWide(source, m_szWide, sizeof m_szWide);
        } else {
            int32_t n = 0;
            for (; source[n] && n < kTextBytes / 2 - 1; ++n) m_szWide[n] = static_cast<unsigned char>(source[n]);
            m_szWide[n] = 0;
        }
        text = m_szWide;
    }

    // The counting below adds to what m_Scan holds, so each message needs a fresh one.
    m_Scan = ScanState{};
    m_Scan.message = message;
    m_Scan.time = time;
    m_Scan.lines = 1;
    m_Scan.font = g_hCenterPrintFont;
    m_Scan.fontName = message->pFont;
    if (message->pFont && message->pFont[0]) {
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        tessel::IScheme* scheme = schemes ? schemes->GetIScheme(schemes->GetDefaultScheme()) : nullptr;
        const HFont named = scheme ? scheme->GetFont(message->pFont, false) : 0;
        // A font the scheme does not have leaves the default in place. The renderer gets the font
        // that the widths are measured with, or placement and drawing would disagree.
        if (named) {
            m_Scan.font = named;
            if (renderer) renderer->SetFont(named);
        }
    }
    const HFont font = m_Scan.font;
    const auto charWidth = [&](char16_t c) { return surface ? surface->GetCharacterWidth(font, c) : 0; };
    const int32_t fontTall = surface ? surface->GetFontTall(font) : 0;

    int32_t lineWidth = 0;
    for (const char16_t* c = text; *c; ++c) {
        ++m_Scan.characters;
        if (*c == '\n') {
            ++m_Scan.lines;
            m_Scan.widestLine = std::max(m_Scan.widestLine, lineWidth);
            lineWidth = 0;
        } else {
            lineWidth += charWidth(*c);
        }
    }
    m_Scan.totalHeight = m_Scan.lines * fontTall;
    m_Scan.y = YPosition(message->y, m_Scan.totalHeight);

    // Has to follow the counting pass, because effect 2 derives the start of its fade from
    // m_Scan.characters.
    MessageScanStart();

    const char16_t* line = text;
    // Each line is placed by its own width, so centred lines are centred one by one. There is one
    // line more than there are newlines, so the last one stops at the terminator.
    for (int32_t i = 0; i < m_Scan.lines; ++i) {
        int32_t length = 0;
        int32_t width = 0;
        while (line[length] && line[length] != '\n') width += charWidth(line[length++]);
        m_Scan.x = XPosition(message->x, width, m_Scan.widestLine);
        if (renderer) renderer->SetPosition(m_Scan.x, m_Scan.y);
        m_Scan.fadeBlend = std::min(m_Scan.fadeBlend, 255);
        // Limits only what is drawn; placement uses the full width, and `line` still moves past
        // the whole length.
        const int32_t drawn = std::min(length, kMaxLineCharacters);
        for (int32_t j = 0; j < drawn; ++j) {
            m_Scan.character = line[j];
            MessageScanNextChar();
            if (renderer) renderer->AddChar(m_Scan.r, m_Scan.g, m_Scan.b, 255 - m_Scan.fadeBlend, m_Scan.character);
        }
        m_Scan.y += fontTall;
        line += length;
        if (*line == '\n') ++line;
    }
    // Undoes SetFont, so that this message's font does not carry over to the next text drawn.
    if (renderer) renderer->SetDefaultFont();
}

// ---- Painting -------------------------------------------------------------------

void CHudMessage::Paint() {
    const float now = Now();
    int32_t drawn = 0;

    if (m_flGameTitleTime > 0.0f && m_pGameTitle) {
        const ClientTextMessage& title = *m_pGameTitle;
        // Taken before the start time is corrected: when the clock has fallen below it, localTime
        // is negative, so the title is drawn at brightness 0 for this frame and its start moves to
        // now.
        const float localTime = now - m_flGameTitleTime;
        if (m_flGameTitleTime > now) m_flGameTitleTime = now;
        if (localTime > title.holdtime + title.fadeout + title.fadein) {
            m_flGameTitleTime = 0.0f;
        } else {
            const float brightness = FadeBlend(title.fadein, title.fadeout, title.holdtime, localTime);
            const CHudIconTexture* right = m_pTitleIcons[0];
            const CHudIconTexture* left = m_pTitleIcons[1];
            const int32_t leftWide = left ? left->Width() : 0;
            const int32_t rightWide = right ? right->Width() : 0;
            const int32_t tall = left ? left->Height() : 0;
            // The two icons are placed as one block, and a missing one counts as width 0.
            const int32_t x = XPosition(title.x, leftWide + rightWide, leftWide + rightWide);
            const int32_t y = YPosition(title.y, tall);
            const Color colour(title.r1, title.g1, title.b1, ByteTruncNaNToZero(brightness * 255.0f));
            if (left) left->DrawAt(x, y, colour);
            if (right) right->DrawAt(x + leftWide, y, colour);
            ++drawn;
        }
    }

    // After a level change the clock starts again below the start times;
    // those messages carry on from where they were.
    for (int32_t i = 0; i < kMaxMessages; ++i)
        if (m_pMessages[i] && m_flStartTime[i] > now)
            m_flStartTime[i] = m_flStoredTime + now - m_flStartTime[i] + 0.2f;

    for (int32_t i = 0; i < kMaxMessages; ++i) {
        ClientTextMessage* message = m_pMessages[i];
        if (!message) continue;
        float end = 0.0f;
        switch (message->effect) {
        case 0:
        case 1:
            // A start of 10 with fadein 0.5, hold 4 and fadeout 0.5 ends at 15.
            end = m_flStartTime[i] + message->fadein + message->fadeout + message->holdtime;
            break;
        case 2:
            // Typing time counts per character: from 10, 40 characters at 0.05 s, a hold of 3 and
            // a fadeout of 1 end at 16.
            end = m_flStartTime[i] +
                  message->fadein * static_cast<float>(std::strlen(message->text ? message->text : "")) +
                  message->fadeout + message->holdtime;
            break;
        default:
            // With an end of 0, a message with any other effect is cleared undrawn once the clock
            // is above 0.
            end = 0.0f;
            break;
        }
        if (end >= now) {
            MessageDrawScan(message, now - m_flStartTime[i]);
            ++drawn;
        } else {
            // Empties the slot only; the record itself stays and can be added again.
            m_pMessages[i] = nullptr;
        }
    }

    m_flStoredTime = now;
    if (drawn == 0) m_bHaveMessage = false;
}

// ---- The client interface's text display ----------------------------------------

void Show_HudText(const char* text) {
    CHudMessage* element = FindHudMessage();
    if (!element) return;
    // `text` is a message name, and one the engine does not know shows nothing. Null clears all
    // messages and the game title.
    if (text)
        element->MessageAdd(text);
    else
        element->Reset();
}
