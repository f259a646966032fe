// The aim-point icon: the active weapon picks the icon and its colour, the
// element decides when it may be seen and where the aim meets the screen.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"
#include "lattice/color.h"
#include "math/vector.h"

class CHudIconTexture;
class ConVar;

extern ConVar cv_crosshair;  // "crosshair"
extern ConVar cl_observercrosshair;

class CHudCrosshair : public CHudElement, public tessel::Panel {
public:
    // Hidden while the local player is dead (0x10) and by HUD hide bit 0x100.
    static constexpr int32_t kHiddenBits = 0x110;
    // m_fFlags bit under which the local player never sees the crosshair.
    static constexpr int32_t kNoCrosshairFlag = 0x20;

    CHudCrosshair();
    QM_HUD_PANEL_MAPS();

    // Stores the aim angles the engine reports; zero aims at the centre.
    void SetCrosshairAngle(const QAngle& angles);
    void SetCrosshair(const CHudIconTexture* texture, const Color& colour);
    // Back to the default icon in opaque white.
    void ResetCrosshair();

    bool WantsToDraw() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    const CHudIconTexture* GetCrosshairTexture() const { return m_pCrosshair; }
    const CHudIconTexture* GetDefaultCrosshair() const { return m_pDefaultCrosshair; }
    const Color& GetCrosshairColour() const { return m_CrosshairColour; }
    const QAngle& GetAimAngles() const { return m_vecCrossHairOffsetAngle; }
    const QAngle& GetPaintedViewAngles() const { return m_curViewAngles; }
    const Vector& GetPaintedViewOrigin() const { return m_curViewOrigin; }

private:
    const CHudIconTexture* m_pCrosshair = nullptr;         // not owned; null draws nothing
    const CHudIconTexture* m_pDefaultCrosshair = nullptr;  // not owned; "crosshair_default"
    Color m_CrosshairColour{0, 0, 0, 0};
    QAngle m_vecCrossHairOffsetAngle;  // degrees, added to the view angles
    QAngle m_curViewAngles;            // the view as last painted
    Vector m_curViewOrigin;
};
