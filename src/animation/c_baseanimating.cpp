#include "animation/c_baseanimating.h"

#include <cmath>
#include <cstddef>

#include "engine/enginerender.h"
#include "engine/sequencetable.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "plinth/profile.h"

namespace {

struct BoneAccess {
    bool normalModels;
    bool viewModels;
    const char* tag;
};

BoneAccess g_BoneAccess = {false, false, "static"};
constexpr int32_t kBoneAccessStackDepth = 32;
BoneAccess g_BoneAccessStack[kBoneAccessStackDepth];
int32_t g_BoneAccessDepth = 0;
uint32_t g_BoneSetupCounter = 0;

}  // namespace

void C_BaseAnimating::SetBoneAccess(bool normalModels, bool viewModels) {
    g_BoneAccess.normalModels = normalModels;
    g_BoneAccess.viewModels = viewModels;
}

void C_BaseAnimating::PushBoneAccess(bool normalModels, bool viewModels, const char* tag) {
    if (g_BoneAccessDepth >= kBoneAccessStackDepth) return;
    g_BoneAccessStack[g_BoneAccessDepth++] = g_BoneAccess;
    g_BoneAccess = BoneAccess{normalModels, viewModels, tag};
}

void C_BaseAnimating::PopBoneAccess(const char*) {
    if (g_BoneAccessDepth <= 0) return;
    g_BoneAccess = g_BoneAccessStack[--g_BoneAccessDepth];
}

void C_BaseAnimating::PushBoneAccessFlags(bool normalModels, bool viewModels, const char* tag) {
    PushBoneAccess(normalModels, viewModels, tag);
}

void C_BaseAnimating::PopBoneAccessFlags(const char* tag) { PopBoneAccess(tag); }

bool C_BaseAnimating::NormalModelBonesAllowed() { return g_BoneAccess.normalModels; }
bool C_BaseAnimating::ViewModelBonesAllowed() { return g_BoneAccess.viewModels; }
int32_t C_BaseAnimating::BoneAccessDepth() { return g_BoneAccessDepth; }

void C_BaseAnimating::BumpBoneSetupCounter() { ++g_BoneSetupCounter; }
uint32_t C_BaseAnimating::BoneSetupCounter() { return g_BoneSetupCounter; }

void C_BaseAnimating::UpdateClientSideAnimations() {
    PROFILE_SCOPE("UpdateClientSideAnimations", BUDGETGROUP_CLIENT_ANIMATION);
}

// ---------------------------------------------------------------------------
// Sequences

const ModelSequenceTable* C_BaseAnimating::SequenceTableOf(const model_t* model) const {
    if (!model || !g_pModelInfo) return nullptr;
    const ModelSequenceTable* table = g_pModelInfo->GetSequenceTable(model);
    return table && table->entries && table->count > 0 ? table : nullptr;
}

namespace {

// The entry of a sequence; null for a number outside the table, which a
// received sequence may well be.
const ModelSequenceEntry* EntryOf(const ModelSequenceTable* table, int32_t sequence) {
    if (!table || sequence < 0 || sequence >= table->count) return nullptr;
    return &table->entries[sequence];
}

}  // namespace

int32_t C_BaseAnimating::SelectWeightedSequence(int32_t activity) {
    const ModelSequenceTable* table = SequenceTableOf(GetModel());
    if (!table) return -1;
    for (int32_t i = 0; i < table->count; ++i)
        if (table->entries[i].activity == activity) return i;
    return -1;
}

float C_BaseAnimating::SequenceDuration(int32_t sequence) { return SequenceDuration(GetModel(), sequence); }

float C_BaseAnimating::SequenceDuration(const model_t* model, int32_t sequence) {
    const ModelSequenceEntry* entry = EntryOf(SequenceTableOf(model), sequence);
    return entry && std::isfinite(entry->duration) && entry->duration > 0.0f ? entry->duration : 0.0f;
}

float C_BaseAnimating::SequenceCycleRate(int32_t sequence) {
    const float duration = SequenceDuration(sequence);
    return duration > 0.0f ? 1.0f / duration : 0.0f;
}

bool C_BaseAnimating::SequenceLoops(int32_t sequence) {
    const ModelSequenceEntry* entry = EntryOf(SequenceTableOf(GetModel()), sequence);
    return entry && entry->looping;
}

void C_BaseAnimating::ResetSequence(int32_t sequence) {
    if (sequence == m_nSequence) return;
    m_nSequence = sequence;
    ResetSequenceInfo();
}

void C_BaseAnimating::ResetSequenceInfo() {
    m_flCycle = 0.0f;
    m_bSequenceFinished = false;
    m_bSequenceLoops = SequenceLoops(m_nSequence);
}

void C_BaseAnimating::AdvanceCycle(float seconds) {
    const float step = seconds * SequenceCycleRate(m_nSequence) * m_flPlaybackRate;
    if (!std::isfinite(step)) return;
    m_flCycle += step;
    if (m_flCycle >= 0.0f && m_flCycle < 1.0f) return;
    m_bSequenceFinished = true;
    if (m_bSequenceLoops)
        m_flCycle -= std::floor(m_flCycle);
    else
        m_flCycle = m_flCycle < 0.0f ? 0.0f : 1.0f;
}

// ---------------------------------------------------------------------------
// Networking and prediction

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ANIM_FIELD(field) static_cast<int32_t>(offsetof(C_BaseAnimating, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseAnimating)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_nSequence", ANIM_FIELD(m_nSequence), 4),
    NetProp_Int("m_nSkin", ANIM_FIELD(m_nSkin), 4),
    NetProp_Int("m_nBody", ANIM_FIELD(m_nBody), 4),
    NetProp_Float("m_flPlaybackRate", ANIM_FIELD(m_flPlaybackRate)),
    NetProp_Float("m_flPoseParameter[0]", ANIM_FIELD(m_flPoseParameter)),
    NetProp_Array(C_BaseAnimating::kPoseParameters, 4, "m_flPoseParameter"),
    NetProp_Float("m_flCycle", ANIM_FIELD(m_flCycle)),
    NetProp_Int("m_nNewSequenceParity", ANIM_FIELD(m_nNewSequenceParity), 4),
    NetProp_Int("m_nResetEventsParity", ANIM_FIELD(m_nResetEventsParity), 4),
    NetProp_Int("m_nMuzzleFlashParity", ANIM_FIELD(m_nMuzzleFlashParity), 4),
    NetProp_Int("m_bClientSideAnimation", ANIM_FIELD(m_bClientSideAnimation), 1),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseAnimating::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "m_nSkin", ANIM_FIELD(m_nSkin), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nBody", ANIM_FIELD(m_nBody), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nSequence", ANIM_FIELD(m_nSequence), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flPlaybackRate", ANIM_FIELD(m_flPlaybackRate), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flCycle", ANIM_FIELD(m_flCycle), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flPoseParameter", ANIM_FIELD(m_flPoseParameter), kPoseParameters,
                       kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nNewSequenceParity", ANIM_FIELD(m_nNewSequenceParity), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nResetEventsParity", ANIM_FIELD(m_nResetEventsParity), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nMuzzleFlashParity", ANIM_FIELD(m_nMuzzleFlashParity), 1, kNet),
    };
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BaseAnimating", C_BaseEntity::GetPredictionFieldList());
    return &s_Desc;
}

#undef ANIM_FIELD
#pragma GCC diagnostic pop
