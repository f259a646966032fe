/*
 * Registers the HUD view model for creation by the network or by name, and decides when it shows.
 * It adds no networked fields to those of the predicted view model.
 */
#include "entities/c_hudviewmodel.h"

#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_HudViewModel)
    NetProp_DataTable("baseclass", 0, 0, &DT_PredictedViewModel::g_RecvTable),
END_NET_RECV_TABLE()

namespace {
C_BaseEntity* CreateHudViewModelByName() { return new C_HudViewModel; }

NetClassEntry g_HudViewModelClass("CHudViewModel", &C_HudViewModel::CreateNetworked, nullptr,
                                  &DT_HudViewModel::g_RecvTable);
CClassMapRegistration g_HudViewModelMapClass("hud_viewmodel", "C_HudViewModel",
                                             static_cast<int32_t>(sizeof(C_HudViewModel)),
                                             &CreateHudViewModelByName);
}  // namespace
// clang-format on

C_HudViewModel::C_HudViewModel() {
    // The flag is cleared directly in the member, so visibility has to be refreshed afterwards for
    // the change to count.
    m_fEffects &= ~EF_NODRAW;
    RefreshVisibility();
}

C_HudViewModel::~C_HudViewModel() = default;

IClientNetworkable* C_HudViewModel::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_HudViewModel>(entityIndex, serial);
}

NetClassEntry* C_HudViewModel::GetNetClassEntry() { return &g_HudViewModelClass; }

bool C_HudViewModel::WantsToDraw() {
    if (C_BaseEntity* owner = ResolveOwner()) {
        // A living owner on team 1 hides the model; a dead one on team 1, or no owner, falls
        // through to the usual test.
        if (owner->IsLiving() && owner->GetTeamIndex() < kFirstPlayingTeam) return false;
    }
    // Names the base entity's test directly, which bypasses any override in the view model classes
    // between.
    return C_BaseEntity::WantsToDraw();
}
