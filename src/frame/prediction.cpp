#include "frame/prediction.h"

#include "frame/interface.h"
#include "lattice/convar.h"

ConVar cl_predict("cl_predict", "1", 0x200, "Perform client side prediction.");
ConVar cl_showerror("cl_showerror", "0", 0x4000,
                    "Show prediction errors, 2 for above plus detailed field deltas.");

namespace {
CSDKPrediction g_Prediction;
}

CPrediction* prediction = &g_Prediction;

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CSDKPrediction, IPrediction, VCLIENT_PREDICTION_INTERFACE_VERSION,
                                  g_Prediction);

CPrediction::CPrediction() = default;
CPrediction::~CPrediction() = default;
void CPrediction::InitPrediction() {}
void CPrediction::ShutdownPrediction() {}
void CPrediction::UpdatePrediction(int32_t, bool, int32_t, int32_t) {}
void CPrediction::BeforeEntityPacket(int32_t, int32_t worldUpdatePacket) {
    m_nIncomingPacketNumber = worldUpdatePacket;
}
void CPrediction::AfterEntityPacket() {}
bool CPrediction::AfterNetworkData(int32_t) { return false; }
void CPrediction::OnUncompressedPacket() {}
int32_t CPrediction::GetLocalWaterLevel() { return 0; }
void CPrediction::ReadViewOrigin(Vector& origin) { origin = Vector(); }
void CPrediction::WriteViewOrigin(const Vector&) {}
void CPrediction::ReadViewAngles(QAngle& angles) { angles = QAngle(); }
void CPrediction::WriteViewAngles(const QAngle&) {}
void CPrediction::ReadLocalViewAngles(QAngle& angles) { angles = QAngle(); }
void CPrediction::WriteLocalViewAngles(const QAngle&) {}
const char* CPrediction::GetPredictionClassName() const { return "CPrediction"; }
bool CPrediction::IsPredicting() const { return m_bInPrediction; }
bool CPrediction::IsFirstPrediction() const { return m_bFirstTimePredicted; }
int32_t CPrediction::GetWorldPacketNumber() const { return m_nIncomingPacketNumber; }
void CPrediction::RunUserCommand(C_BasePlayer*, CUserCmd*, IMoveHelper*) {}
void CPrediction::FillMoveRecord(C_BasePlayer*, CUserCmd*, IMoveHelper*, PlayerMoveState*) {}
void CPrediction::ApplyMoveRecord(C_BasePlayer*, CUserCmd*, PlayerMoveState*) {}
void CPrediction::UpdateIdealPitch(C_BasePlayer*, const Vector&, const QAngle&, const Vector&) {}
void CPrediction::RunUpdate(bool, bool, int32_t, int32_t) {}
bool CPrediction::RerunCommands(bool, C_BasePlayer*, int32_t, int32_t) { return true; }
int32_t CPrediction::FirstCommandSlot(bool, int32_t, int32_t) { return 1; }
void CPrediction::SimulatePredictables(int32_t, float, CUserCmd*, C_BasePlayer*) {}
void CPrediction::CheckPredictionError(int32_t) {}
void CPrediction::ReinitPredictables() {}
void CPrediction::StopAllPrediction() {}
void CPrediction::ReleaseStaleEntities(int32_t) {}
void CPrediction::EndStaleTouches() {}
bool CPrediction::IsDumpTarget(C_BaseEntity*) const { return false; }
void CPrediction::StorePredictionResults(int32_t) {}
void CPrediction::RestoreEntitiesToSlot(int32_t) {}

CSDKPrediction::~CSDKPrediction() = default;
const char* CSDKPrediction::GetPredictionClassName() const { return "CSDKPrediction"; }
void CSDKPrediction::FillMoveRecord(C_BasePlayer* player, CUserCmd* command, IMoveHelper* moveHelper,
                                    PlayerMoveState* move) {
    CPrediction::FillMoveRecord(player, command, moveHelper, move);
}
void CSDKPrediction::ApplyMoveRecord(C_BasePlayer* player, CUserCmd* command, PlayerMoveState* move) {
    CPrediction::ApplyMoveRecord(player, command, move);
}
