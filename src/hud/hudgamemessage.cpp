/*
 * Receives the "Train" and "GameMessage" user messages and turns them into HUD state. Each
 * element's Init hooks a free function, which looks the element up by name in the HUD manager and
 * passes the reader on. The train element only stores a position that decides whether it wants to
 * draw. The game message stores its text and arrival time, and Paint works out the fade from the
 * clock on every call. Its icon comes from InitForVideoMode, so nothing is painted before that has
 * run.
 */
#include "hud/hudgamemessage.h"

#include <algorithm>

#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/bitstream.h"
#include "tessel/toolkit.h"

namespace {

// The hook carries no object, so the element is found anew for each message; if the look-up or the
// cast gives null, the message is dropped.
void GameMessage_OnMessage(CBitStreamReader& reader) {
    if (auto* element = dynamic_cast<CHudGameMessage*>(g_HudManager.FindHudElement("CHudGameMessage")))
        element->OnGameMessage(reader);
}

void Train_OnMessage(CBitStreamReader& reader) {
    if (auto* element = dynamic_cast<CHudTrain*>(g_HudManager.FindHudElement("CHudTrain")))
        element->OnTrainMessage(reader);
}

// Answers font 0 when the scheme service or the scheme is missing.
HFont ClientSchemeFont(const char* name) {
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    if (!schemes) return 0;
    tessel::IScheme* scheme = schemes->GetIScheme(schemes->GetScheme("ClientScheme"));
    return scheme ? scheme->GetFont(name, false) : 0;
}

// Counts 16-bit units up to the terminator, which the text must have.
int32_t TextLength(const char16_t* text) {
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

// ---- Train -----------------------------------------------------------------------

QM_HUD_PANEL_MAPS_DEFINE(CHudTrain, "CHudTrain", tessel::Panel)

CHudTrain::CHudTrain() : CHudElement("CHudTrain"), tessel::Panel(nullptr, "HudTrain") {
    // The three calls create the class's maps and link them to the base's; the statics inside make
    // later calls plain look-ups.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

void CHudTrain::Init() {
    Get_UserMessages()->HookMessage("Train", &Train_OnMessage);
    m_iPos = 0;
}

bool CHudTrain::WantsToDraw() { return CHudElement::WantsToDraw() && m_iPos != 0; }

void CHudTrain::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    // Set after the base call, so that this choice is the last one applied.
    SetBackgroundPainted(false);
}

void CHudTrain::OnTrainMessage(CBitStreamReader& reader) {
    const int32_t position = static_cast<int32_t>(reader.ReadByte());
    // A message cut short leaves the previous position in place.
    if (reader.overflowed) return;
    m_iPos = position;
}

// ---- Game message -------------------------------------------------------------------

QM_HUD_PANEL_MAPS_DEFINE(CHudGameMessage, "CHudGameMessage", tessel::Panel)

CHudGameMessage::CHudGameMessage() : CHudElement("CHudGameMessage"), tessel::Panel(nullptr, "HudGameMessage") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0);
}

void CHudGameMessage::Init() { Get_UserMessages()->HookMessage("GameMessage", &GameMessage_OnMessage); }

void CHudGameMessage::InitForVideoMode() {
    m_pIcon = g_HudManager.GetIcon("message_icon");
    m_szText[0] = 0;
}

void CHudGameMessage::OnGameMessage(CBitStreamReader& reader) {
    char text[kMessageBytes];
    reader.ReadString(text, sizeof text);
    // Tested before any member changes, so a message that overruns its data leaves the current
    // text and its fade alone.
    if (reader.overflowed) return;
    // Emptied first, so without a localize service the old text does not reappear under the new
    // arrival time. The size passed below is in bytes, 512 for 256 characters.
    m_szText[0] = 0;
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService())
        localize->ConvertNarrowToWide(text, m_szText, static_cast<int32_t>(sizeof m_szText));
    m_flArrivalTime = engineglobals::Now();
    m_flDuration = kDisplaySeconds;
}

int32_t CHudGameMessage::CurrentAlpha() const {
    // The duration is 0 until the first message, which would otherwise divide by zero below.
    if (m_flDuration <= 0.0f) return 0;
    // a is 0 on arrival and falls below 0 afterwards; the cubic reaches 1 at
    // a = -0.5 and only grows beyond, so the clamp keeps the text invisible.
    const float a = (m_flArrivalTime - engineglobals::Now()) / m_flDuration;
    // One second into the five, a is -0.2, the bracket is 0.12 + 0.016 = 0.136 and alpha comes to
    // 220. At 2.5 seconds the bracket is 0.75 + 0.25 = 1 and alpha is 0.
    const float alpha = 255.0f - (3.0f * a * a - 2.0f * a * a * a) * 255.0f;
    return static_cast<int32_t>(std::clamp(alpha, 0.0f, 255.0f));
}

void CHudGameMessage::Paint() {
    // A missing icon holds back the text as well.
    if (!m_pIcon) return;
    const int32_t alpha = CurrentAlpha();
    const Color colour(255, 255, 255, static_cast<uint8_t>(alpha));
    m_pIcon->Draw(0, 0, kIconSize, kIconSize, colour);
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    surface->DrawSetTextFont(ClientSchemeFont("Default"));
    surface->DrawSetTextColor(colour);
    surface->DrawSetTextPos(kTextX, kTextY);
    surface->DrawPrintText(m_szText, TextLength(m_szText), 0);
}
