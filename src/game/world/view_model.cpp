/*
 * Registers the hand view model under a network class and under a map class name, and pins the
 * model to the eye. The two creation paths differ: the networked one takes an entity index and
 * serial, while the map one only constructs the object.
 */
#include "game/world/view_model.h"

#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_base_view_model)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseViewModel::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    // By map name the model is only made; whoever asks for it sets it up.
    C_BaseEntity* CreateByMapName() { return new c_base_view_model; }

    NetClassEntry g_BaseViewModelClass("base_view_model", &c_base_view_model::CreateNetworked, nullptr,
                                       &DT_base_view_model::g_RecvTable);
    CClassMapRegistration g_BaseViewModelMapClass(
        "qm_viewmodel", "base_view_model", static_cast<int32_t>(sizeof(c_base_view_model)), &CreateByMapName);

}  // namespace

IClientNetworkable* c_base_view_model::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_base_view_model>(entityIndex, serial);
}

NetClassEntry* c_base_view_model::GetNetClassEntry() { return &g_BaseViewModelClass; }

void c_base_view_model::PlaceInView(C_BasePlayer*, const Vector& eyeOrigin, const QAngle& eyeAngles) {
    // The eye pose is written unchanged and the player argument is ignored, so no smoothing or
    // offset enters here.
    SetParentRelativePosition(eyeOrigin);
    SetParentRelativeRotation(eyeAngles);
}
