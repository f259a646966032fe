/*
 * Decides each frame whether the aim-point icon may be seen and draws it where the aim meets the
 * screen. SetCrosshair, ResetCrosshair and SetCrosshairAngle only store what Paint will use.
 * ApplyScheme refreshes the default icon and stretches the panel over the screen, since Paint
 * works in screen pixels. Until ApplyScheme has run there is no default icon, and ResetCrosshair
 * then leaves nothing to draw.
 */
#include "hud/hudcrosshair.h"

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/tessel.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/entityqueries.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "render/viewvectors.h"
#include "tessel/toolkit.h"

ConVar cv_crosshair("crosshair", "1", 0x80);
ConVar cl_observercrosshair("cl_observercrosshair", "1", 0x80);

QM_HUD_PANEL_MAPS_DEFINE(CHudCrosshair, "CHudCrosshair", tessel::Panel)

CHudCrosshair::CHudCrosshair() : CHudElement("CHudCrosshair"), tessel::Panel(nullptr, "HudCrosshair") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(kHiddenBits);
}

void CHudCrosshair::SetCrosshairAngle(const QAngle& angles) { m_vecCrossHairOffsetAngle = angles; }

void CHudCrosshair::SetCrosshair(const CHudIconTexture* texture, const Color& colour) {
    m_pCrosshair = texture;
    m_CrosshairColour = colour;
}

void CHudCrosshair::ResetCrosshair() {
    m_pCrosshair = m_pDefaultCrosshair;
    m_CrosshairColour = Color(255, 255, 255, 255);
}

void CHudCrosshair::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    // Icons may have been reloaded with the scheme; a weapon's own icon set
    // before stays until the weapon changes it.
    m_pDefaultCrosshair = g_HudManager.GetIcon("crosshair_default");
    SetBackgroundPainted(false);
    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    SetDimensions(wide, tall);
}

// The local player is tested first because the later checks read through it. The cheap refusals
// follow, and the element's shared rules have the last word.
bool CHudCrosshair::WantsToDraw() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return false;
    if (!m_pCrosshair || cv_crosshair.GetInt() == 0) return false;
    if (g_pEngineClient && (g_pEngineClient->IsDrawingLoadingImage() || g_pEngineClient->IsPaused()))
        return false;
    if (!entityqueries::CrosshairShown()) return false;
    if (local->m_fFlags & kNoCrosshairFlag) return false;
    // Watching through another entity's eyes: its own aim is not ours.
    if (g_pRenderView && g_pRenderView->GetViewEntityIndex() != local->GetEntityIndex()) return false;
    // A dead player keeps the crosshair in two observer modes: looking through a player's eyes, or
    // roaming while cl_observercrosshair is on.
    if (!local->IsLiving()) {
        const int32_t mode = local->CurrentObserverMode();
        const bool inEye = mode == C_BasePlayer::kObserverInEye;
        const bool roaming = mode == C_BasePlayer::kObserverRoaming && cl_observercrosshair.GetInt() != 0;
        if (!inEye && !roaming) return false;
    }
    return CHudElement::WantsToDraw();
}

void CHudCrosshair::Paint() {
    // The frame allows the view from its start until render start; the HUD
    // itself paints inside the view renderer's pass, which marks the view's
    // records valid around it. Either makes the view readable.
    if (!m_pCrosshair || !(View_CurrentViewQueriesAllowed() || View_IsCurrentViewValid())) return;
    // Kept in members because the getters report the view as last painted.
    m_curViewAngles = View_CurrentAngles();
    m_curViewOrigin = View_CurrentOrigin();

    int32_t wide = 0, tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    float x = static_cast<float>(wide / 2);
    float y = static_cast<float>(tall / 2);

    const QAngle& aim = m_vecCrossHairOffsetAngle;
    // With zero aim angles the icon stays at the exact centre and the projection is skipped.
    if (aim[0] != 0.0f || aim[1] != 0.0f || aim[2] != 0.0f) {
        QAngle angles(m_curViewAngles[0] + aim[0], m_curViewAngles[1] + aim[1], m_curViewAngles[2] + aim[2]);
        Vector forward;
        QAngle_ToForward(angles, forward);
        Vector screen;
        // Projects a point just ahead of the eye along the combined view and aim angles.
        View_ProjectToScreen(m_curViewOrigin + forward, screen);
        // The projected value is an offset from the centre in half screens: on a screen 1920 wide,
        // 0.5 gives (960 + 1) * 0.5 + 960 = 1440.5.
        x = (static_cast<float>(wide) * screen.x + 1.0f) * 0.5f + x;
        y = (static_cast<float>(tall) * screen.y + 1.0f) * 0.5f + y;
    }
    // Moves back by half the icon's size so its middle lies on the aim point: at x 960, an icon 64
    // wide starts at 928.
    m_pCrosshair->DrawAt(static_cast<int32_t>(x - static_cast<float>(m_pCrosshair->Width()) * 0.5f),
                         static_cast<int32_t>(y - static_cast<float>(m_pCrosshair->Height()) * 0.5f),
                         m_CrosshairColour);
}
