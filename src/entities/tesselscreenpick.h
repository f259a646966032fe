// In-world GUI screens as the player uses them: the screen under the
// crosshair, focus, and the buttons it is given. Until screens are placed
// and traced in the world, the one screen the game placed "under the
// crosshair" is found whenever it lies within reach, and each screen keeps
// what it was told.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

class C_BasePlayer;

class C_TesselScreen : public C_BaseEntity {
public:
    const char* GetClassTypeName() const override { return "C_TesselScreen"; }

    void GainFocus(C_BasePlayer* user);
    void LoseFocus();
    void SetButtonState(int32_t buttons);

    bool HasFocus() const { return m_bHasFocus; }
    C_BasePlayer* User() const { return m_pUser; }
    int32_t ButtonState() const { return m_nButtonState; }
    int32_t FocusGains() const { return m_nFocusGains; }
    int32_t FocusLosses() const { return m_nFocusLosses; }
    int32_t ButtonStateCalls() const { return m_nButtonCalls; }

private:
    bool m_bHasFocus = false;
    C_BasePlayer* m_pUser = nullptr;  // borrowed while focused
    int32_t m_nButtonState = 0;
    int32_t m_nFocusGains = 0;
    int32_t m_nFocusLosses = 0;
    int32_t m_nButtonCalls = 0;
};

// The nearest screen the view ray from `origin` along `angles` meets within
// `maxDistance` units that `team` may use; null when none.
C_TesselScreen* FindTesselScreenUnderCrosshair(const Vector& origin, const QAngle& angles, int32_t team,
                                               float maxDistance);
// The screen the finder answers while its origin lies within reach; null
// removes it.
void PlaceTesselScreenUnderCrosshair(C_TesselScreen* screen);
