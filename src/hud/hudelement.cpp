// The crosshair, captions and the message element come with the HUD code;
// the HUD manager never finds one of them before then.
#include "hud/hudelement.h"

void CHudCrosshair::SetCrosshairAngle(const QAngle&) {}
void CHudCloseCaption::QueueCaptionToken(const char*, float, bool, bool) {}
void CHudCloseCaption::ProcessSentenceCaption(const char*) {}

void Show_HudText(const char*) {}
