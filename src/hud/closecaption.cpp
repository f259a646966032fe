#include "hud/closecaption.h"

#include "hud/captionrequest.h"

#include <algorithm>

CCaptionItem::CCaptionItem(const char16_t* text, float lifetime, float extraTime, float delay, bool valid,
                           bool fromPlayer)
    : m_flPreDisplayTime(delay), m_flTimeToLive(lifetime), m_flInitialLifetime(lifetime), m_flExtraTime(extraTime),
      m_bValid(valid ? 1 : 0), m_bFromPlayer(fromPlayer ? 1 : 0) {
    int32_t n = 0;
    for (; text && text[n] && n < kMaxCaptionCharacters; ++n) m_szText[n] = text[n];
    m_szText[n] = 0;
}

float CCaptionItem::GetAlpha(float, float, float) const { return 1.0f; }

QM_HUD_PANEL_MAPS_DEFINE(CHudCloseCaption, "CHudCloseCaption", tessel::Panel)

CHudCloseCaption::CHudCloseCaption() : CHudElement("CHudCloseCaption"), tessel::Panel(nullptr, "HudCloseCaption") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    InitRequests();
}

CHudCloseCaption::~CHudCloseCaption() = default;

void CHudCloseCaption::AddCaptionText(const char16_t*, float, const char*, bool, bool) {}


