// What the HUD asks of the frame driver (the client mode and the input):
// the buttons held this frame, the viewport's panel and animation
// controller, and the HUD-visibility update. The driver registers its link
// at module load, so the HUD never includes the driver's headers.
#pragma once
#include <cstdint>

class C_BaseEntity;

namespace tessel {
class AnimationController;
class Panel;
}  // namespace tessel

class IHudFrameLink {
public:
    // The input's button bits of this frame, read without resetting them.
    virtual int32_t CurrentButtonBits() = 0;
    // Null while the client mode has no viewport.
    virtual tessel::Panel* ViewportPanel() = 0;
    virtual tessel::AnimationController* ViewportAnimator() = 0;
    // Shows the viewport exactly while "cl_drawhud" is not 0.
    virtual void ApplyHudVisibility() = 0;
    // The weapon the next user command asks the server to switch to; null
    // asks for none. Ignored without an input object.
    virtual void SelectWeapon(C_BaseEntity* weapon) {}
    // Button bits held back from the next user command, so a press the HUD
    // used does not also reach the server.
    virtual void ClearInputButtons(int32_t bits) {}

protected:
    ~IHudFrameLink() = default;
};

// Null until the driver registers; the HUD then does without.
IHudFrameLink* Hud_GetFrameLink();
// Returns the link it replaces, so a test can put it back.
IHudFrameLink* Hud_SetFrameLink(IHudFrameLink* link);
// Starts the named event of the viewport's animation controller; nothing
// without a link or a controller.
void StartHudEvent(const char* name);
