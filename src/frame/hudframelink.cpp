// The frame driver's side of the HUD's link: the current client mode and
// the input object, both of which may be missing at any time.
#include "hud/hudframelink.h"

#include "frame/clientmode.h"
#include "frame/input.h"
#include "hud/baseviewport.h"

namespace {

class CClientHudFrameLink final : public IHudFrameLink {
public:
    int32_t CurrentButtonBits() override { return input ? input->CollectButtonBits(false) : 0; }
    tessel::Panel* ViewportPanel() override {
        CBaseViewport* viewport = g_pClientMode ? g_pClientMode->ViewportPanel() : nullptr;
        return viewport ? viewport->GetPanel() : nullptr;
    }
    tessel::AnimationController* ViewportAnimator() override {
        return g_pClientMode ? g_pClientMode->ViewportAnimator() : nullptr;
    }
    void ApplyHudVisibility() override {
        if (g_pClientMode) g_pClientMode->ApplyHudVisibility();
    }
    void SelectWeapon(C_BaseEntity* weapon) override {
        if (input) input->SelectWeapon(weapon);
    }
    void ClearInputButtons(int32_t bits) override {
        if (input) input->SuppressButtons(bits);
    }
};

CClientHudFrameLink g_ClientHudFrameLink;

// The HUD keeps a plain pointer (constant-initialised), so registering from
// a static initialiser does not depend on the order of modules.
const bool g_bHudFrameLinkRegistered = (Hud_SetFrameLink(&g_ClientHudFrameLink), true);

}  // namespace
