// The root becomes a toolkit panel, with its own handle, painting and theme
// music, when the panel code exists. Until then it is known only by
// existing: any non-zero handle says so.
#include "game/ui/rootpanel.h"

#include <new>

#include "engine/enginetessel.h"
#include "frame/cdll_client_int.h"

namespace {
qm::dialog::root* g_pClientRoot = nullptr;
}

void Create_ClientRootPanel() {
    const uint32_t parent = g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_CLIENT_MODULE) : 0;
    g_pClientRoot = new (std::nothrow) qm::dialog::root(parent);
}

void Destroy_ClientRootPanel() {
    delete g_pClientRoot;
    g_pClientRoot = nullptr;
}

uint32_t Get_ClientRootPanel() { return g_pClientRoot ? 1u : 0u; }

qm::dialog::root* Get_ClientRoot() { return g_pClientRoot; }
