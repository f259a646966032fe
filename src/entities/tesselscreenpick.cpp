/*
 * Records focus and button input on a screen and answers crosshair queries from one placed screen.
 * The finder tests only the distance and ignores the angles and the team.
 */
#include "entities/tesselscreenpick.h"

#include "entities/ehandle.h"

namespace {
// A handle, so a screen that went away is simply not found.
EHandle g_hPlacedScreen;
}  // namespace

void C_TesselScreen::GainFocus(C_BasePlayer* user) {
    m_bHasFocus = true;
    m_pUser = user;
    ++m_nFocusGains;
}

void C_TesselScreen::LoseFocus() {
    m_bHasFocus = false;
    m_pUser = nullptr;
    ++m_nFocusLosses;
}

void C_TesselScreen::SetButtonState(int32_t buttons) {
    m_nButtonState = buttons;
    ++m_nButtonCalls;
}

C_TesselScreen* FindTesselScreenUnderCrosshair(const Vector& origin, const QAngle&, int32_t,
                                               float maxDistance) {
    auto* screen = dynamic_cast<C_TesselScreen*>(g_hPlacedScreen.Get());
    if (!screen) return nullptr;
    // The negated <= also turns away a NaN distance; a distance equal to maxDistance is still
    // found.
    if (!(screen->GetWorldPosition().DistanceFrom(origin) <= maxDistance)) return nullptr;
    return screen;
}

void PlaceTesselScreenUnderCrosshair(C_TesselScreen* screen) { g_hPlacedScreen = screen; }
