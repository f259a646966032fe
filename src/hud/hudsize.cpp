/*
 * Asks the surface for the whole screen first, then lets the client module's root panel overwrite
 * that size, so each missing service leaves the earlier answer standing.
 */
#include "hud/hudsize.h"

#include "engine/enginetessel.h"
#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "tessel/toolkit.h"

void Get_HudSize(int32_t& wide, int32_t& tall) {
    wide = 0;
    tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(wide, tall);
    const uint32_t root = g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_CLIENT_MODULE) : 0;
    if (root == 0) return;
    if (tessel::IPanelService* panels = tessel::GetPanelService()) panels->GetSize(root, wide, tall);
}
