// The entity base's prediction side: the packed frames of its prediction
// description, saving into and restoring from them around network updates,
// comparing them with what the server sent, becoming predicted, and giving
// way to the server's entity when the client made its own copy first.
#include <cstdio>
#include <cstring>

#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/predictablelist.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/prediction.h"
#include "frame/predictioncopy.h"
#include "frame/predictionpack.h"
#include "frame/saverestore.h"
#include "frame/usercmd.h"
#include "lattice/convar.h"
#include "lattice/memoverride.h"
#include "plinth/profile.h"

namespace {

// Operation labels are cut to this many characters, terminator included.
constexpr size_t kLabelBuffer = 64;

constexpr int32_t kAllTransforms = POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED;

void* AllocateZeroed(int32_t bytes) {
    void* block = MemOverride_Alloc(static_cast<size_t>(bytes));
    if (block) std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame storage

void C_BaseEntity::AllocatePredictionStorage() {
    if (HasPredictionStorage()) return;
    const int32_t bytes = Prediction_FrameBytes(GetPredictionFieldList());
    m_ReceivedData = AllocateZeroed(bytes);
    for (void*& frame : m_PredictedFrames) frame = AllocateZeroed(bytes);
}

void C_BaseEntity::FreePredictionStorage() {
    for (void*& frame : m_PredictedFrames) {
        if (frame) MemOverride_Free(frame);
        frame = nullptr;
    }
    if (m_ReceivedData) MemOverride_Free(m_ReceivedData);
    m_ReceivedData = nullptr;
}

void* C_BaseEntity::PredictedFrameBlock(int32_t slot) const {
    if (!HasPredictionStorage()) return nullptr;
    // Slots wrap; a negative one wraps the same way instead of indexing
    // before the array.
    const int32_t wrapped = ((slot % kPredictedFrameSlots) + kPredictedFrameSlots) % kPredictedFrameSlots;
    return m_PredictedFrames[wrapped];
}

void C_BaseEntity::ShiftFrames(int32_t count, int32_t total) {
    if (!HasPredictionStorage() || count <= 0 || total <= 0) return;
    if (total > kPredictedFrameSlots) total = kPredictedFrameSlots;
    // A count past the range rotates as far as it would round a ring,
    // rather than reading past the frames.
    count %= total;
    if (count == 0) return;
    void* moved[kPredictedFrameSlots];
    std::memcpy(moved, m_PredictedFrames, sizeof(void*) * static_cast<size_t>(count));
    std::memmove(m_PredictedFrames, m_PredictedFrames + count,
                 sizeof(void*) * static_cast<size_t>(total - count));
    std::memcpy(m_PredictedFrames + (total - count), moved, sizeof(void*) * static_cast<size_t>(count));
}

// ---------------------------------------------------------------------------
// Save, restore and compare

int32_t C_BaseEntity::SaveData(const char* label, int32_t slot, int32_t kind) {
    void* dest = slot == -1 || !HasPredictionStorage() ? m_ReceivedData : PredictedFrameBlock(slot);
    char text[kLabelBuffer];
    if (slot == -1)
        std::snprintf(text, sizeof text, "%s SaveData(original)", label ? label : "");
    else
        std::snprintf(text, sizeof text, "%s SaveData(slot %02i)", label ? label : "", slot);
    return Prediction_CopyFields(dest, this, GetPredictionFieldList(), true, kind, text, index);
}

int32_t C_BaseEntity::RestoreData(const char* label, int32_t slot, int32_t kind) {
    const void* src = slot == -1 || !HasPredictionStorage() ? m_ReceivedData : PredictedFrameBlock(slot);
    char text[kLabelBuffer];
    if (slot == -1)
        std::snprintf(text, sizeof text, "%s RestoreData(original)", label ? label : "");
    else
        std::snprintf(text, sizeof text, "%s RestoreData(slot %02i)", label ? label : "", slot);

    // The shadow's stale mark describes the live entity, not a saved state.
    const int32_t shadowStale = m_iEFlags & EFL_DIRTY_SHADOWUPDATE;
    const int32_t errors =
        Prediction_CopyFields(this, src, GetPredictionFieldList(), false, kind, text, index);
    m_iEFlags = (m_iEFlags & ~EFL_DIRTY_SHADOWUPDATE) | shadowStale;

    InvalidateTransformsRecursive(kAllTransforms);
    if (GetHierarchyParent() && m_AimEntsIndex == -1) AddToAimEntsList();
    const model_t* model = g_pModelInfo ? g_pModelInfo->GetModel(m_nModelIndex) : nullptr;
    if (model != m_Model) {
        CModelCacheLock lock;
        SetModelIndex(m_nModelIndex);
    }
    return errors;
}

void C_BaseEntity::PreEntityPacketReceived(int32_t commandsAcknowledged) {
    if (commandsAcknowledged <= 0) {
        RestoreData("PreEntityPacketReceived(no commands ack)", -1, PREDICTION_COPY_ALL);
        return;
    }
    RestoreData("PreEntityPacketReceived", commandsAcknowledged - 1, PREDICTION_COPY_NON_NETWORKED);
    RestoreData("PreEntityPacketReceived", -1, PREDICTION_COPY_NETWORKED);
}

void C_BaseEntity::PostEntityPacketReceived() {
    DataChangedQueue_Add(this, DATA_UPDATE_DATATABLE_CHANGED, &m_ChangeQueueSlot);
    SaveData("PostEntityPacketReceived", -1, PREDICTION_COPY_NETWORKED);
}

bool C_BaseEntity::PostNetworkDataReceived(int32_t commandsAcknowledged) {
    SaveData("PostNetworkDataReceived", -1, PREDICTION_COPY_ALL);
    const int32_t showError = cl_showerror.GetInt();
    const bool report = showError > 1 || (showError < 0 && -showError == index);
    if (commandsAcknowledged <= 0) return false;
    const void* predicted = PredictedFrameBlock(commandsAcknowledged - 1);
    if (!predicted || !m_ReceivedData) return false;
    return Prediction_CompareFields(predicted, m_ReceivedData, GetPredictionFieldList(),
                                    PREDICTION_COPY_NETWORKED, report, "PostNetworkDataReceived", index) > 0;
}

// ---------------------------------------------------------------------------
// Saved games

int32_t C_BaseEntity::WriteSaveState(ISave& save) { return save.WriteAll(this, GetSaveFieldList()); }

int32_t C_BaseEntity::ReadSaveState(IRestore& restore) {
    const int32_t status = restore.ReadAll(this, GetSaveFieldList()) ? 1 : 0;
    Matrix3x4_SetColumn(m_vecAbsOrigin, 3, m_rgflCoordinateFrame);
    // The restored handle is dropped first so that standing on the ground
    // links this entity into the ground's list again.
    if (C_BaseEntity* ground = ClientEntityList().BaseEntityFromHandle(m_hGroundEntity)) {
        m_hGroundEntity = EHandle();
        SetGroundEntity(ground);
    }
    return status;
}

// ---------------------------------------------------------------------------
// Becoming predicted

void C_BaseEntity::InitPredictable() {
    SetPredictedState(true);
    const bool freshStorage = !HasPredictionStorage();
    AllocatePredictionStorage();
    Predictables()->AddToPredictableList(m_OwnHandle);
    PostNetworkDataReceived(0);
    // Every frame starts as the same save of the live entity. Into fresh,
    // zeroed frames one walk of the description gives the bytes of all of
    // them, so the first frame is copied instead of the walk being made
    // ninety times (most of an entity's cost of becoming predicted). A
    // watched field still prints one line per frame, as each save does, and
    // frames that already held something are each saved over.
    const char* watched = pwatchvar.GetString();
    const bool traced = pwatchent.GetInt() >= 0 && pwatchent.GetInt() == index && watched && watched[0];
    if (!freshStorage || traced) {
        for (int32_t i = 0; i < kPredictedFrameSlots; ++i) SaveData("InitPredictable", i, PREDICTION_COPY_ALL);
        return;
    }
    SaveData("InitPredictable", 0, PREDICTION_COPY_ALL);
    const void* first = m_PredictedFrames[0];
    if (!first) return;
    const size_t bytes = static_cast<size_t>(Prediction_FrameBytes(GetPredictionFieldList()));
    for (int32_t i = 1; i < kPredictedFrameSlots; ++i)
        if (m_PredictedFrames[i]) std::memcpy(m_PredictedFrames[i], first, bytes);
}

void C_BaseEntity::DetachPrediction() {
    Predictables()->RemoveFromPredictableList(m_OwnHandle);
    FreePredictionStorage();
    SetPredictedState(false);
}

void C_BaseEntity::CheckInitPredictable(const char*) {
    if (!cl_predict.GetBool()) return;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    if (!m_bMayBePredicted) {
        if (!m_PredictableID.IsInUse() || m_PredictableID.GetPlayerSlot() + 1 != local->index) return;
        m_bMayBePredicted = 1;
    }
    if (IsPredictionCreated() || !WantsPrediction() || HasPredictionStorage()) return;
    InitPredictable();
}

void C_BaseEntity::RemoveFromPredictablesList() { Predictables()->RemoveFromPredictableList(m_OwnHandle); }

// ---------------------------------------------------------------------------
// The server's entity replaces the client's

bool C_BaseEntity::OnPredictedEntityRemove(bool, C_BaseEntity* predictedTwin) {
    if (predictedTwin && predictedTwin->m_PredictedCreation)
        predictedTwin->m_PredictedCreation->m_hServerEntity = m_OwnHandle;
    m_bMayBePredicted = 1;
    CheckInitPredictable("OnPredictedEntityRemove");
    if (predictedTwin) {
        predictedTwin->m_bRemovedWhilePredicted = 1;
        predictedTwin->m_DormantPacket = prediction->GetWorldPacketNumber();
    }
    InvalidateTransformsRecursive(kAllTransforms);
    return true;
}

bool C_BaseEntity::BecameDormantThisPacket() const {
    return m_DormantPacket == prediction->GetWorldPacketNumber();
}

// ---------------------------------------------------------------------------
// Render start

void C_BaseEntity::AddVisibleEntities() {
    PROFILE_SCOPE("C_BaseEntity::AddVisibleEntities", BUDGETGROUP_WORLD_RENDERING);
    // Entities joining the list while visibility is refreshed are seen too.
    CPredictableList* list = Predictables();
    for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
        C_BaseEntity* e = list->GetPredictable(i);
        if (!e || !e->IsPredictionCreated()) continue;
        if (e->m_PredictableID.IsAcknowledged() || e->IsDormantPredictable()) continue;
        e->RefreshVisibility();
    }
}

namespace {
// The random seed of the command being predicted; shared random numbers of
// weapons and movement derive from it so that every machine draws alike.
int32_t g_PredictionRandomSeed = -1;
}  // namespace

void C_BaseEntity::SeedPredictionRandom(const CUserCmd* command) {
    g_PredictionRandomSeed = command ? command->seed : -1;
}

int32_t C_BaseEntity::GetPredictionRandomSeed() { return g_PredictionRandomSeed; }

namespace {
C_BasePlayer* g_pPredictionPlayer = nullptr;  // borrowed while a command runs
}  // namespace

void C_BaseEntity::SetPredictionPlayer(C_BasePlayer* player) { g_pPredictionPlayer = player; }

C_BasePlayer* C_BaseEntity::GetPredictionPlayer() { return g_pPredictionPlayer; }
