#include "animation/c_baseanimating.h"

#include <cmath>
#include <cstddef>

#include "engine/enginerender.h"
#include "engine/sequencetable.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "plinth/profile.h"

C_BaseAnimating::C_BaseAnimating() {}

C_BaseAnimating::~C_BaseAnimating() {}

IClientNetworkable* C_BaseAnimating::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_BaseAnimating* entity = new C_BaseAnimating;
    if (!entity) return nullptr;
    if (!entity->InitNetworked(entityIndex, serial)) {
        delete entity;
        return nullptr;
    }
    return entity;
}

NetClassEntry* C_BaseAnimating::GetNetClassEntry() { return C_BaseEntity::GetNetClassEntry(); }

bool C_BaseAnimating::GetSoundSpatialInfo(SpatializationInfo_t& info) {
    return C_BaseEntity::GetSoundSpatialInfo(info);
}
void C_BaseAnimating::GetToolRecordingState(KeyValues* record) {
    C_BaseEntity::GetToolRecordingState(record);
}
void C_BaseAnimating::ResetState() { C_BaseEntity::ResetState(); }
void C_BaseAnimating::SetPredictedState(bool predicted) { C_BaseEntity::SetPredictedState(predicted); }
uint8_t C_BaseAnimating::GetAlphaOverride() { return 255; }
int32_t C_BaseAnimating::FindAttachment(const char*) { return -1; }
void C_BaseAnimating::PostDataUpdate(int32_t updateType) { C_BaseEntity::PostDataUpdate(updateType); }
void C_BaseAnimating::OnDataChanged(int32_t updateType) { C_BaseEntity::OnDataChanged(updateType); }
void C_BaseAnimating::OnTransmitStateChanged(int32_t state) { C_BaseEntity::OnTransmitStateChanged(state); }
void C_BaseAnimating::NetworkRelease() { C_BaseEntity::NetworkRelease(); }

void C_BaseAnimating::CopyBoneControllers(float* controllers) {
    for (int32_t i = 0; i < kBoneControllers; ++i) controllers[i] = m_flEncodedController[i];
}
float C_BaseAnimating::SetBoneControllerValue(int32_t, float value) { return value; }
void C_BaseAnimating::CopyPoseParameters(float*) {}
void C_BaseAnimating::AdvanceCycle(float) {}
float C_BaseAnimating::SequenceCycleRate(int32_t) { return 0.0f; }

CStudioHeader* C_BaseAnimating::GetStudioHeader() { return m_pStudioHdr; }
CStudioHeader* C_BaseAnimating::OnNewModel() { return nullptr; }

void C_BaseAnimating::ChangeSequence(int32_t sequence) { m_nSequence = sequence; }
void C_BaseAnimating::ResetSequenceTiming() {}
void C_BaseAnimating::ChangeCycle(float cycle) { m_flCycle = cycle; }
int32_t C_BaseAnimating::SelectWeightedSequence(int32_t) { return -1; }
int32_t C_BaseAnimating::FindSequence(const char*) { return -1; }
int32_t C_BaseAnimating::ActivityOfSequence(int32_t) { return -1; }
bool C_BaseAnimating::IsSequenceLooping(int32_t) { return false; }
int32_t C_BaseAnimating::FindActivitySequence(int32_t, int32_t*) { return -1; }
float C_BaseAnimating::SequenceDuration(int32_t) { return 0.1f; }
float C_BaseAnimating::SequenceMoveDistance(int32_t) { return 0.0f; }
float C_BaseAnimating::SequenceGroundSpeed(int32_t) { return 0.0f; }

int32_t C_BaseAnimating::FindPoseParameter(const char*) { return 0; }
float C_BaseAnimating::SetPoseParameter(int32_t, float value) { return value; }
float C_BaseAnimating::SetPoseParameter(const char*, float value) { return value; }
bool C_BaseAnimating::PoseParameterLimits(int32_t, float& start, float& end) {
    start = 0.0f;
    end = 1.0f;
    return false;
}
int32_t C_BaseAnimating::FlexControllerCount() { return 0; }
const char* C_BaseAnimating::FlexControllerName(int32_t) { return nullptr; }
int32_t C_BaseAnimating::FindBone(const char*) { return -1; }

void C_BaseAnimating::PreDataUpdate(int32_t updateType) { C_BaseEntity::BeforeDataUpdate(updateType); }
void C_BaseAnimating::SaveBeforeDataChange(int32_t updateType) {
    C_BaseEntity::OnBeforeDataChange(updateType);
}

bool C_BaseAnimating::Interpolate(float currentTime) { return C_BaseEntity::InterpolateToTime(currentTime); }
void C_BaseAnimating::ResetLatched() { C_BaseEntity::ResetInterpolation(); }
void C_BaseAnimating::ApplyNoInterpolation() { C_BaseEntity::UpdateLightEffects(); }
bool C_BaseAnimating::AnimationDrivenLocally() { return true; }
void C_BaseAnimating::StepSimulation() { ApplyNoInterpolation(); }

void C_BaseAnimating::ReleaseToolRecordingState(KeyValues* record) { C_BaseEntity::FinishToolRecord(record); }
CBoneList* C_BaseAnimating::RecordBones(CStudioHeader*) { return nullptr; }
void C_BaseAnimating::CreateModelRopes() {}
void C_BaseAnimating::ReleaseModelRopes() {}

void C_BaseAnimating::ResetSequence(int32_t sequence) {
    if (sequence == m_nSequence) return;
    m_nSequence = sequence;
    ResetSequenceInfo();
}

void C_BaseAnimating::ResetSequenceInfo() {
    m_flCycle = 0.0f;
    m_bSequenceFinished = 0;
}

void C_BaseAnimating::UpdateClientSideAnimations() {
    PROFILE_SCOPE("UpdateClientSideAnimations", BUDGETGROUP_CLIENT_ANIMATION);
}

void C_BaseAnimating::UpdateRelevantInterpolatedVars() {}

const ModelSequenceTable* C_BaseAnimating::SequenceTableOf(const model_t* model) const {
    if (!model || !g_pModelInfo) return nullptr;
    const ModelSequenceTable* table = g_pModelInfo->GetSequenceTable(model);
    return table && table->entries && table->count > 0 ? table : nullptr;
}

// ---------------------------------------------------------------------------
// Networking and prediction

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ANIM_FIELD(field) static_cast<int32_t>(offsetof(C_BaseAnimating, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_ServerAnimationData)
    NetProp_Float("m_flCycle", ANIM_FIELD(m_flCycle)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BaseAnimating)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_nSequence", ANIM_FIELD(m_nSequence), 4),
    NetProp_Int("m_nForceBone", ANIM_FIELD(m_nForceBone), 4),
    NetProp_Vector("m_vecForce", ANIM_FIELD(m_vecForce)),
    NetProp_Int("m_nSkin", ANIM_FIELD(m_nSkin), 4),
    NetProp_Int("m_nBody", ANIM_FIELD(m_nBody), 4),
    NetProp_Int("m_nHitboxSet", ANIM_FIELD(m_nHitboxSet), 4),
    NetProp_Float("m_flModelWidthScale", ANIM_FIELD(m_flModelWidthScale)),
    NetProp_Float("m_flPoseParameter[0]", ANIM_FIELD(m_flPoseParameter)),
    NetProp_Array(C_BaseAnimating::kPoseParameters, 4, "m_flPoseParameter"),
    NetProp_Float("m_flPlaybackRate", ANIM_FIELD(m_flPlaybackRate)),
    NetProp_Float("m_flEncodedController[0]", ANIM_FIELD(m_flEncodedController)),
    NetProp_Array(C_BaseAnimating::kBoneControllers, 4, "m_flEncodedController"),
    NetProp_Int("m_bClientSideAnimation", ANIM_FIELD(m_bClientSideAnimation), 1),
    NetProp_Int("m_bClientSideFrameReset", ANIM_FIELD(m_bClientSideFrameReset), 1),
    NetProp_Int("m_nNewSequenceParity", ANIM_FIELD(m_nNewSequenceParity), 4),
    NetProp_Int("m_nResetEventsParity", ANIM_FIELD(m_nResetEventsParity), 4),
    NetProp_Int("m_nMuzzleFlashParity", ANIM_FIELD(m_nMuzzleFlashParity), 1),
    NetProp_Int("m_hLightingOrigin", ANIM_FIELD(m_hLightingOrigin), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_hLightingOriginRelative", ANIM_FIELD(m_hLightingOriginRelative), 4, 0, NetProxy_EntityHandle),
    NetProp_DataTable("serveranimdata", 0, 0, &DT_ServerAnimationData::g_RecvTable),
    NetProp_Float("m_fadeMinDist", ANIM_FIELD(m_fadeMinDist)),
    NetProp_Float("m_fadeMaxDist", ANIM_FIELD(m_fadeMaxDist)),
    NetProp_Float("m_flFadeScale", ANIM_FIELD(m_flFadeScale)),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseAnimating::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    constexpr uint16_t kNetChecked = FIELDDESC_INSENDTABLE | FIELDDESC_NOERRORCHECK;
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "m_nSkin", ANIM_FIELD(m_nSkin), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nBody", ANIM_FIELD(m_nBody), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nSequence", ANIM_FIELD(m_nSequence), 1, kNetChecked),
        DataDesc_Field(FIELD_FLOAT, "m_flPlaybackRate", ANIM_FIELD(m_flPlaybackRate), 1, kNetChecked),
        DataDesc_Field(FIELD_FLOAT, "m_flCycle", ANIM_FIELD(m_flCycle), 1, kNetChecked),
        DataDesc_Field(FIELD_FLOAT, "m_flEncodedController", ANIM_FIELD(m_flEncodedController),
                       kBoneControllers, kNet, 0.02f),
        DataDesc_Field(FIELD_INTEGER, "m_nPrevSequence", ANIM_FIELD(m_nPrevSequence), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_nNewSequenceParity", ANIM_FIELD(m_nNewSequenceParity), 1,
                       kNetChecked),
        DataDesc_Field(FIELD_INTEGER, "m_nResetEventsParity", ANIM_FIELD(m_nResetEventsParity), 1,
                       kNetChecked),
        DataDesc_Field(FIELD_CHARACTER, "m_nMuzzleFlashParity", ANIM_FIELD(m_nMuzzleFlashParity), 1, kNet),
    };
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BaseAnimating", C_BaseEntity::GetPredictionFieldList());
    return &s_Desc;
}

#undef ANIM_FIELD
#pragma GCC diagnostic pop
