/*
 * Carries a tonemap controller's networked exposure and bloom settings into the shared
 * g_ToneMapOverrides. The receive table maps network properties onto the entity's own fields, and
 * OnDataChanged then copies those fields to the globals. Destroying the entity switches the
 * overrides off again.
 */
#include "render/c_envtonemapcontroller.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "render/viewpostprocess.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Gives a member's byte offset within the entity. The compiler checks the member name, but not the
// quoted property name beside it in the table.
#define TONEMAP_FIELD(field) static_cast<int32_t>(offsetof(C_EnvTonemapController, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_EnvTonemapController)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_bUseCustomAutoExposureMin", TONEMAP_FIELD(m_bUseCustomAutoExposureMin), 1),
    NetProp_Int("m_bUseCustomAutoExposureMax", TONEMAP_FIELD(m_bUseCustomAutoExposureMax), 1),
    NetProp_Int("m_bUseCustomBloomScale", TONEMAP_FIELD(m_bUseCustomBloomScale), 1),
    NetProp_Float("m_flCustomAutoExposureMin", TONEMAP_FIELD(m_flCustomAutoExposureMin)),
    NetProp_Float("m_flCustomAutoExposureMax", TONEMAP_FIELD(m_flCustomAutoExposureMax)),
    NetProp_Float("m_flCustomBloomScale", TONEMAP_FIELD(m_flCustomBloomScale)),
    NetProp_Float("m_flCustomBloomScaleMinimum", TONEMAP_FIELD(m_flCustomBloomScaleMinimum)),
END_NET_RECV_TABLE()
#undef TONEMAP_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_EnvTonemapControllerClass("CEnvTonemapController", &C_EnvTonemapController::CreateNetworked,
                                          nullptr, &DT_EnvTonemapController::g_RecvTable);
}  // namespace
// clang-format on

IClientNetworkable* C_EnvTonemapController::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EnvTonemapController>(entityIndex, serial);
}

NetClassEntry* C_EnvTonemapController::GetNetClassEntry() { return &g_EnvTonemapControllerClass; }

C_EnvTonemapController::~C_EnvTonemapController() {
    // Only the three switches are reset. The four floats keep their last values, so a reader has
    // to test the switch before using a number.
    g_ToneMapOverrides.m_bUseCustomAutoExposureMin = 0;
    g_ToneMapOverrides.m_bUseCustomAutoExposureMax = 0;
    g_ToneMapOverrides.m_bUseCustomBloomScale = 0;
}

void C_EnvTonemapController::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // Everything is copied on each call, whatever updateType says, so the controller updated last
    // decides the overrides. A switch that goes from 1 to 0 therefore turns its override off here,
    // even though its float is still copied.
    g_ToneMapOverrides.m_bUseCustomAutoExposureMin = m_bUseCustomAutoExposureMin;
    g_ToneMapOverrides.m_bUseCustomAutoExposureMax = m_bUseCustomAutoExposureMax;
    g_ToneMapOverrides.m_bUseCustomBloomScale = m_bUseCustomBloomScale;
    g_ToneMapOverrides.m_flCustomAutoExposureMin = m_flCustomAutoExposureMin;
    g_ToneMapOverrides.m_flCustomAutoExposureMax = m_flCustomAutoExposureMax;
    g_ToneMapOverrides.m_flCustomBloomScale = m_flCustomBloomScale;
    g_ToneMapOverrides.m_flCustomBloomScaleMinimum = m_flCustomBloomScaleMinimum;
}
