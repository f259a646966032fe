#include "entities/gameresources.h"

#include "lattice/strtools.h"

namespace {
// Construction makes a holder current and destruction forgets it, so only
// a live one is ever answered.
CGameResourcesHolder* g_pGameResources = nullptr;
}  // namespace

IGameResources* CurrentGameResources() { return g_pGameResources; }

CGameResourcesHolder::CGameResourcesHolder() { g_pGameResources = this; }

CGameResourcesHolder::~CGameResourcesHolder() {
    if (g_pGameResources == this) g_pGameResources = nullptr;
}

const char* CGameResourcesHolder::PlayerNameOf(int32_t index) {
    if (index < 0 || index >= kSlots) return "ERRORNAME";
    return m_names[index];
}

void CGameResourcesHolder::SetPlayerName(int32_t index, const char* name) {
    if (index < 0 || index >= kSlots) return;
    V_CopyN(m_names[index], name ? name : "", kNameBytes);
}
