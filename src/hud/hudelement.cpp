// The crosshair, captions and the message element come with the HUD code.
#include "hud/hudelement.h"

void CHudCrosshair::SetCrosshairAngle(const QAngle&) {}
void CHudCloseCaption::QueueCaptionToken(const char*, float, bool, bool) {}
void CHudCloseCaption::ProcessSentenceCaption(const char*) {}

bool CHudWeaponSelection::KeyInput(int32_t, int32_t, const char*) { return false; }

void Show_HudText(const char*) {}
