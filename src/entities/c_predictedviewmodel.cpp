#include "entities/c_predictedviewmodel.h"

#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"

ConVar cl_wpn_sway_interp("cl_wpn_sway_interp", "0.1", 0x8);
ConVar cl_wpn_sway_scale("cl_wpn_sway_scale", "1.0", 0x8);

// clang-format off
BEGIN_NET_RECV_TABLE(DT_PredictedViewModel)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseViewModel::g_RecvTable),
END_NET_RECV_TABLE()

namespace {
C_BaseEntity* CreatePredictedViewModelByName() { return new C_PredictedViewModel; }

NetClassEntry g_PredictedViewModelClass("CPredictedViewModel", &C_PredictedViewModel::CreateNetworked, nullptr,
                                        &DT_PredictedViewModel::g_RecvTable);
CClassMapRegistration g_PredictedViewModelMapClass("predicted_viewmodel", "C_PredictedViewModel",
                                                   static_cast<int32_t>(sizeof(C_PredictedViewModel)),
                                                   &CreatePredictedViewModelByName);
}  // namespace
// clang-format on

C_PredictedViewModel::C_PredictedViewModel() {
    // Not among the entity's interpolated variables: the sway records and
    // reads it itself, once per placement.
    m_LagAnglesHistory.BindValue(&m_vLagAngles, 0);
}

C_PredictedViewModel::~C_PredictedViewModel() = default;

IClientNetworkable* C_PredictedViewModel::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_PredictedViewModel>(entityIndex, serial);
}

NetClassEntry* C_PredictedViewModel::GetNetClassEntry() { return &g_PredictedViewModelClass; }

bool C_PredictedViewModel::WantsPrediction() {
    C_BaseEntity* owner = ResolveOwner();
    return owner && owner == C_BasePlayer::LocalPlayer();
}

void C_PredictedViewModel::ApplyViewLag(Vector& origin, QAngle& angles, const QAngle&) {
    Vector forward, right, up;
    QAngle_ToBasis(angles, &forward, &right, &up);

    // Recording now and reading lagTime back leaves the lag angles at the
    // view angles of lagTime seconds ago.
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    const float lagTime = cl_wpn_sway_interp.GetFloat();
    m_vLagAngles = angles;
    m_LagAnglesHistory.SetInterpAmount(lagTime);
    m_LagAnglesHistory.RecordChange(now);
    m_LagAnglesHistory.InterpolateAt(now);

    // The lag angles may come back from the history wrapped into another
    // turn (350 as -10): the difference only feeds sines and cosines, so a
    // whole turn more or less changes nothing.
    const QAngle negatedDiff(angles.x - m_vLagAngles.x, angles.y - m_vLagAngles.y, angles.z - m_vLagAngles.z);
    Vector laggedForward;
    QAngle_ToForward(negatedDiff, laggedForward);

    const float scale = cl_wpn_sway_scale.GetFloat();
    origin = origin + forward * (scale * (1.0f - laggedForward.x)) + right * (scale * laggedForward.y) +
             up * (scale * -laggedForward.z);
}
