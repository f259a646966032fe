// The entity base's network side: its receive tables and proxies, the hooks
// the engine calls around each decoded update, transmit-state changes,
// dormancy and entity messages.
#include <cstdint>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/enginerandom.h"
#include "engine/enginerender.h"
#include "engine/spatialpartition.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "lattice/bitstream.h"
#include "render/clientleafsystem.h"

// ---------------------------------------------------------------------------
// Receive proxies

int32_t C_BaseEntity::TickFromOffset(int32_t offset, int32_t tickCount) {
    // The server sends only the low bits of the tick; the full tick is the
    // one within 127 ticks of ours. Counted in 64 bits with whole steps of
    // 256, which gives what stepping one 256 at a time would, without
    // overflowing or looping on extreme values.
    const int64_t tick = tickCount;
    // The window runs from tick - 127 to tick + 127. With tickCount 1290 and offset 250 the first
    // guess is 1200 + 250 = 1450, which is above 1417, so one step of 256 comes off and the result
    // is 1194.
    const int64_t low = tick - 127;
    const int64_t high = tick + 127;
    // The offset counts from our tick rounded down to a whole hundred. Adding 255 before dividing
    // by 256 in the next two lines rounds the number of steps up, so a guess even one tick outside
    // the window still moves a full step.
    int64_t t = tick / 100 * 100 + offset;
    if (t < low) t += (low - t + 255) / 256 * 256;
    if (t > high) t -= (t - high + 255) / 256 * 256;
    return static_cast<int32_t>(t);
}

namespace {

C_BaseEntity* EntityOf(void* object) { return static_cast<C_BaseEntity*>(object); }

// The received integer is a tick offset, not a time. It is rebuilt around the local tick count and
// scaled by the tick interval: tick 1194 at 0.015 seconds per tick is stored as 17.91. Without
// globals the stored time is 0.
void RecvProxy_TickTime(const NetReceiveProxyData* data, void*, void* out) {
    const int32_t tickCount = g_pGlobals ? g_pGlobals->tickcount : 0;
    const float interval = g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
    const int32_t tick = C_BaseEntity::TickFromOffset(data->m_Value.m_Int, tickCount);
    const float time = static_cast<float>(tick) * interval;
    std::memcpy(out, &time, sizeof time);
}

// Stores only the translated index, cut to 16 bits, and ignores the output address. The model
// itself changes later, when PostDataUpdate hands the stored index to SetModelIndex.
void RecvProxy_ModelIndex(const NetReceiveProxyData* data, void* object, void*) {
    C_BaseEntity* entity = EntityOf(object);
    entity->m_nModelIndex = static_cast<int16_t>(entity->TranslateModelIndex(data->m_Value.m_Int));
}

// Goes through SetEffectBits instead of writing the field at the table's offset, so a networked
// change takes the same path as a local one.
void RecvProxy_Effects(const NetReceiveProxyData* data, void* object, void*) {
    EntityOf(object)->SetEffectBits(data->m_Value.m_Int);
}

// The interpolation amounts depend on these hints: a change re-applies them.
void RecvProxy_Hint(const NetReceiveProxyData* data, void* object, void* out) {
    uint8_t* field = static_cast<uint8_t*>(out);
    // Any non-zero value counts as 1, so a field holding 1 that receives 5 is unchanged and skips
    // the recomputation. The new value is stored before ReapplyInterpAmounts so that the call can
    // see it.
    const uint8_t value = data->m_Value.m_Int != 0 ? 1 : 0;
    if (*field == value) return;
    *field = value;
    EntityOf(object)->ReapplyInterpAmounts();
}

// A new move type resets the collide mode to 0. The table lists movetype before movecollide, so a
// collide value decoded after it in the same update survives the reset; keep that order.
void RecvProxy_MoveType(const NetReceiveProxyData* data, void* object, void*) {
    C_BaseEntity* entity = EntityOf(object);
    entity->m_MoveType = static_cast<uint8_t>(data->m_Value.m_Int);
    entity->m_MoveCollide = 0;
}

void RecvProxy_MoveCollide(const NetReceiveProxyData* data, void* object, void*) {
    EntityOf(object)->m_MoveCollide = static_cast<uint8_t>(data->m_Value.m_Int);
}

// Render colour as four bytes in memory order r, g, b, a; the server's
// integer holds them the same way.
void RecvProxy_Color(const NetReceiveProxyData* data, void*, void* out) {
    // Unsigned, so that the shifts below bring in zeros even when the alpha byte sets the top bit.
    // For example 0x80FF4020 gives r 0x20, g 0x40, b 0xFF and a 0x80.
    const uint32_t v = static_cast<uint32_t>(data->m_Value.m_Int);
    uint8_t* bytes = static_cast<uint8_t*>(out);
    bytes[0] = static_cast<uint8_t>(v);
    bytes[1] = static_cast<uint8_t>(v >> 8);
    bytes[2] = static_cast<uint8_t>(v >> 16);
    bytes[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// ---------------------------------------------------------------------------
// Receive tables

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define ENTITY_FIELD(field) static_cast<int32_t>(offsetof(C_BaseEntity, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_AnimTimeMustBeFirst)
    NetProp_Int("m_flAnimTime", ENTITY_FIELD(m_flAnimTime), 4, 0, RecvProxy_TickTime),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_PredictableId)
    NetProp_PredictableId("m_PredictableID", ENTITY_FIELD(m_PredictableID), 4),
    NetProp_Int("m_bIsPlayerSimulated", ENTITY_FIELD(m_bIsPlayerSimulated), 1),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BaseEntity)
    NetProp_DataTable("AnimTimeMustBeFirst", 0, 0, &DT_AnimTimeMustBeFirst::g_RecvTable),
    NetProp_Int("m_flSimulationTime", ENTITY_FIELD(m_flSimulationTime), 4, 0, RecvProxy_TickTime),
    NetProp_Vector("m_vecOrigin", ENTITY_FIELD(m_vecNetworkOrigin)),
    NetProp_Vector("m_angRotation", ENTITY_FIELD(m_angNetworkAngles)),
    NetProp_Int("m_nModelIndex", ENTITY_FIELD(m_nModelIndex), 2, 0, RecvProxy_ModelIndex),
    NetProp_Int("m_fEffects", ENTITY_FIELD(m_fEffects), 4, 0, RecvProxy_Effects),
    NetProp_Int("m_nRenderMode", ENTITY_FIELD(m_nRenderMode), 1),
    NetProp_Int("m_nRenderFX", ENTITY_FIELD(m_nRenderFX), 1),
    NetProp_Int("m_clrRender", ENTITY_FIELD(m_clrRender), 4, 0, RecvProxy_Color),
    NetProp_Int("m_iTeamNum", ENTITY_FIELD(m_iTeamNum), 4),
    NetProp_Int("m_CollisionGroup", ENTITY_FIELD(m_CollisionGroup), 4),
    NetProp_Float("m_flElasticity", ENTITY_FIELD(m_flElasticity)),
    NetProp_Float("m_flShadowCastDistance", ENTITY_FIELD(m_flShadowCastDistance)),
    NetProp_Int("m_hOwnerEntity", ENTITY_FIELD(m_hOwnerEntity), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_hEffectEntity", ENTITY_FIELD(m_hEffectEntity), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("moveparent", ENTITY_FIELD(m_hNetworkMoveParent), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_iParentAttachment", ENTITY_FIELD(m_iParentAttachment), 1),
    NetProp_Int("movetype", 0, 4, 0, RecvProxy_MoveType),
    NetProp_Int("movecollide", 0, 4, 0, RecvProxy_MoveCollide),
    NetProp_DataTable("m_Collision", ENTITY_FIELD(m_Collision), 0, &DT_CollisionProperty::g_RecvTable),
    NetProp_Int("m_iTextureFrameIndex", ENTITY_FIELD(m_iTextureFrameIndex), 1),
    NetProp_DataTable("predictable_id", 0, 0, &DT_PredictableId::g_RecvTable),
    NetProp_Int("m_bSimulatedEveryTick", ENTITY_FIELD(m_bSimulatedEveryTick), 1, 0, RecvProxy_Hint),
    NetProp_Int("m_bAnimatedEveryTick", ENTITY_FIELD(m_bAnimatedEveryTick), 1, 0, RecvProxy_Hint),
    NetProp_Int("m_bAlternateSorting", ENTITY_FIELD(m_bAlternateSorting), 1),
END_NET_RECV_TABLE()
// clang-format on

#undef ENTITY_FIELD
#pragma GCC diagnostic pop

        namespace {
    // Ties the network class name to the function that creates the entity and to the root receive
    // table. Both pointers must stay valid for as long as the entry is in use.
    NetClassEntry g_BaseEntityClass("CBaseEntity", &C_BaseEntity::CreateNetworked, nullptr,
                                    &DT_BaseEntity::g_RecvTable);
}  // namespace

NetClassEntry* C_BaseEntity::GetNetClassEntry() { return &g_BaseEntityClass; }

// ---------------------------------------------------------------------------
// Update hooks

void C_BaseEntity::BeforeDataUpdate(int32_t updateType) {
    // OnBeforeDataChange runs only when the queue call returns true, so the old parent and
    // attachment are not recaptured on every call. The slot member is passed by address for the
    // queue to keep its place in.
    if (DataChangedQueue_Add(this, updateType, &m_ChangeQueueSlot)) OnBeforeDataChange(updateType);

    if (updateType != DATA_UPDATE_CREATED) {
        // Tracked variables may hold interpolated values, so they are put back to their networked
        // ones before decoding. The copies taken here show whether that moved the entity, and only
        // then are the cached transforms of it and its children invalidated.
        const Vector origin = m_vecOrigin;
        const QAngle angles = m_angRotation;
        for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) m_TrackedVars[i].watcher->RestoreNetworkedValue();
        int32_t changed = 0;
        if (m_vecOrigin != origin) changed |= POSITION_CHANGED;
        if (!(m_angRotation == angles)) changed |= ANGLES_CHANGED;
        if (changed) InvalidateTransformsRecursive(changed);
    } else if (!IsPredictionCreated()) {
        // A new entity has no earlier values to restore. It gets its spawn time and spawn call
        // here instead, before its first data is decoded, with the model cache locked for the
        // duration of the call. Entities created by prediction skip this.
        m_NetworkSpawnTime = g_pEngineClient ? g_pEngineClient->GetLastTimeStamp() : 0.0f;
        CModelCacheLock lock;
        OnNetworkSpawn();
    }

    // These snapshots hold the last received values, from before decoding. PostDataUpdate compares
    // against them to decide which interpolation histories to latch, so they must be taken on
    // every update, whether or not the entity was queued above.
    m_vecOriginBefore = m_vecNetworkOrigin;
    m_angRotationBefore = m_angNetworkAngles;
    m_flAnimTimeBefore = m_flAnimTime;
    m_flSimulationTimeBefore = m_flSimulationTime;
    m_nRenderModeBefore = m_nRenderMode;

    if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
        ClientLeafSystem()->SetSortInLastLeaf(m_LeafHandle, m_bAlternateSorting != 0);
}

void C_BaseEntity::OnBeforeDataChange(int32_t) {
    // Kept apart from the snapshots in BeforeDataUpdate because it follows the change queue's
    // answer. PostDataUpdate uses the pair to detect a changed hierarchy.
    m_hMoveParentBefore = m_hNetworkMoveParent;
    m_iParentAttachmentBefore = m_iParentAttachment;
}

void C_BaseEntity::PostDataUpdate(int32_t updateType) {
    CModelCacheLock lock;
    const bool created = updateType == DATA_UPDATE_CREATED;

    // A ragdoll keeps its own position after creation, so the received one is copied in only for a
    // new entity or another render effect.
    if (created || m_nRenderFX != kRenderFxRagdoll) {
        SetParentRelativePosition(m_vecNetworkOrigin);
        SetParentRelativeRotation(m_angNetworkAngles);
    }

    // Entity 0 is the world: it is pinned to model index 1, brush solidity and the origin,
    // whatever was received. This has to come before SetModelIndex below, which reads the index
    // set here.
    if (index == 0) {
        m_nModelIndex = 1;
        m_Collision.SetSolidKind(SOLID_KIND_BRUSH);
        SetWorldPosition(Vector());
        SetWorldRotation(QAngle());
    }

    // The comparisons come after the received position was copied in, so they measure new against
    // previous networked values. A changed simulation time alone also counts, which gives an
    // entity standing still a fresh sample.
    const bool animationChanged = m_flAnimTime != m_flAnimTimeBefore;
    const bool originChanged = m_vecOrigin != m_vecOriginBefore || !(m_angRotation == m_angRotationBefore) ||
                               m_flSimulationTime != m_flSimulationTimeBefore;
    // Predicted entities get their motion from local simulation, so received samples are not
    // latched into their histories.
    if (!IsPredictedEntity() && !IsPredictionCreated()) {
        if (animationChanged) LatchInterpolation(LATCH_ANIMATION_VAR);
        if (originChanged) LatchInterpolation(LATCH_SIMULATION_VAR);
    }

    // The parent is resolved from its handle here, after decoding is complete. A handle that
    // resolves to nothing leaves the entity without a parent.
    SetNetworkMoveParent(ClientEntityList().BaseEntityFromHandle(m_hNetworkMoveParent));

    m_UpdateArrivalTime = g_pEngineClient ? g_pEngineClient->GetLastTimeStamp() : 0.0f;

    SetModelIndex(m_nModelIndex);

    // A new entity has no history worth blending from, so interpolation restarts from the state
    // that has just been set up.
    if (created) {
        m_flProxyRandomValue = EngineRandomFloat(0.0f, 1.0f);
        ResetInterpolation();
    }

    CheckInitPredictable("PostDataUpdate");

    if (m_bIsPlayerSimulated) {
        C_BaseEntity* owner = GetOwningEntity();
        C_BasePlayer* local = C_BasePlayer::LocalPlayer();
        // Simulation is handed to the local player only when that player owns this entity and is
        // not already its simulator, so repeated updates do not set it again.
        if (owner && owner == local && !m_hSimulatingPlayer.RefersTo(local)) SetPlayerSimulated(local);
    }

    UpdatePartitionLists();

    const bool hierarchyChanged =
        m_hNetworkMoveParent != m_hMoveParentBefore || m_iParentAttachment != m_iParentAttachmentBefore;
    // After a parent or attachment change the old and new local positions are in different spaces,
    // and blending between them would sweep the entity across the world. EF_NOINTERP asks for the
    // same treatment.
    if (!IsPredictionCreated() && (hierarchyChanged || (m_fEffects & EF_NOINTERP))) AddToTeleportList();
}

// Visibility is refreshed only for a new entity, while predictability and the shadow are looked at
// on every data change.
void C_BaseEntity::OnDataChanged(int32_t updateType) {
    CheckInitPredictable("OnDataChanged");
    UpdateShadow();
    if (updateType == DATA_UPDATE_CREATED) RefreshVisibility();
}

void C_BaseEntity::UpdatePartitionLists() {
    const SpatialPartitionHandle_t handle = m_Collision.GetPartitionHandle();
    if (handle == PARTITION_INVALID_HANDLE || !g_pSpatialPartition) return;
    int32_t lists = PARTITION_CLIENT_NON_STATIC;
    switch (GetCollisionResponse()) {
        case COLLISION_RESPONSE_SOLID:
            lists |= PARTITION_CLIENT_SOLID;
            break;
        case COLLISION_RESPONSE_TRIGGER:
            lists |= PARTITION_CLIENT_TRIGGER;
            break;
        default:
            break;
    }
    // Removing from the whole set of response lists first means that an entity turning from solid
    // to trigger does not stay in the solid list. With any other response it is left in the
    // non-static list alone.
    g_pSpatialPartition->Remove(PARTITION_CLIENT_RESPONSE_LISTS, handle);
    g_pSpatialPartition->Insert(lists, handle);
}

void C_BaseEntity::StampUpdateArrival() {
    m_UpdateArrivalTime = g_pEngineClient ? g_pEngineClient->GetLastTimeStamp() : 0.0f;
}

void C_BaseEntity::SnapToReceivedPosition(bool force) {
    // Ragdolls place themselves, so they ignore the received position unless the caller forces it,
    // the same exception PostDataUpdate makes on creation.
    if (m_nRenderFX == kRenderFxRagdoll && !force) return;
    SetParentRelativePosition(m_vecNetworkOrigin);
    SetParentRelativeRotation(m_angNetworkAngles);
}

// ---------------------------------------------------------------------------
// Transmit state, dormancy and entity messages

void C_BaseEntity::OnTransmitStateChanged(int32_t state) {
    // A negative index means the entity has no slot on the server, so transmit changes do not
    // concern it.
    if (index < 0) return;
    if (state == SHOULDTRANSMIT_END) {
        // The entity leaves its hierarchy, goes dormant and drops out of the partition lists, so
        // spatial queries through those lists no longer find it. The start branch below puts it
        // back with UpdatePartitionLists.
        UnlinkFromHierarchy();
        SetDormantState(true);
        const SpatialPartitionHandle_t handle = m_Collision.GetPartitionHandle();
        if (handle != PARTITION_INVALID_HANDLE && g_pSpatialPartition)
            g_pSpatialPartition->Remove(PARTITION_CLIENT_RESPONSE_LISTS, handle);
        return;
    }
    if (state != SHOULDTRANSMIT_START) return;

    SetDormantState(false);
    UpdatePartitionLists();
    // Only an entity carrying a prediction id can have a locally made counterpart, so others skip
    // the list walk.
    if (!m_PredictableID.IsInUse()) return;
    m_PredictableID.MarkAcknowledged(true);

    // The client's own prediction of this entity, if it made one, gives way
    // to the server's.
    C_BaseEntity* twin = nullptr;
    // Stops at the first predicted entity with the same id. The walk ends before the twin is
    // released, so the list does not change under it.
    for (C_BaseEntity* e = ClientEntityList().FirstListedEntity(); e;
         e = ClientEntityList().NextListedEntity(e)) {
        if (e != this && e->IsPredictionCreated() && e->m_PredictableID.SameId(m_PredictableID)) {
            twin = e;
            break;
        }
    }
    if (!twin) return;
    twin->m_PredictableID.MarkAcknowledged(true);
    // The twin is released only if OnPredictedEntityRemove agrees; otherwise it lives on, already
    // marked as acknowledged.
    if (OnPredictedEntityRemove(false, twin)) twin->NetworkRelease();
}

void C_BaseEntity::SetDormantState(bool dormant) {
    m_bDormant = dormant ? 1 : 0;
    RefreshVisibility();
}

void C_BaseEntity::HandleEntityMessage(int32_t, CBitStreamReader& reader) {
    constexpr uint32_t kRemoveDecals = 1;
    // The type is read before the overflow test because it is the read itself that raises the flag
    // on an empty message.
    const uint32_t type = reader.ReadByte();
    // A message too short to hold its type is ignored.
    if (reader.overflowed || type != kRemoveDecals) return;
    // Decals are removed per model instance, which only studio models are given here. The instance
    // is created if needed, and the slot is tested again because that can fail.
    if (!m_Model || !g_pModelInfo || g_pModelInfo->GetModelType(m_Model) != MODEL_TYPE_STUDIO) return;
    EnsureModelInstance();
    if (m_ModelInstanceSlot != MODEL_INSTANCE_INVALID && g_pModelRender)
        g_pModelRender->RemoveAllDecals(m_ModelInstanceSlot);
}
