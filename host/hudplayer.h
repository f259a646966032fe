// A local player for HUD tests and the bench: the networked values the HUD
// decides visibility from (hide bits, health, suit), set directly.
#pragma once
#include <cstdint>

#include "entities/c_baseplayer.h"

namespace host {

class HudPlayer : public C_BasePlayer {
public:
    // Becomes the local player, alive and suited, hiding nothing.
    HudPlayer();
    // Stops being the local player when it still is.
    ~HudPlayer() override;
    HudPlayer(const HudPlayer&) = delete;
    HudPlayer& operator=(const HudPlayer&) = delete;

    void SetHideBits(int32_t bits) { m_Local.m_iHideHUD = bits; }
    void SetHealth(int32_t health) { m_iHealth = health; }
    void SetWearingSuit(bool wearing) { m_Local.m_bWearingSuit = wearing; }
};

// "scripts/HudLayout.res" placing every element of the HUD but the one whose
// panel is `left_out` (null: all of them).
const char* HudLayoutText(const char* leftOut = nullptr);

}  // namespace host
