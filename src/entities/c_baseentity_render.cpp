// The entity base's rendering side (leaf-system membership, model, model
// instance, shadow, blend, bounds, collision response) and its interpolated
// variables with the two global lists of entities they feed.
//
// Sections:
//   model and model instance
//   visibility and the leaf system
//   renderable queries
//   interpolated variables and the interpolation and teleport lists
#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/utllinkedlist.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"

// ---------------------------------------------------------------------------
// Model and model instance

void C_BaseEntity::SetModelIndex(int32_t modelIndex) {
    m_nModelIndex = static_cast<int16_t>(modelIndex);
    // An index the engine does not know is no model.
    const model_t* model = g_pModelInfo ? g_pModelInfo->GetModel(m_nModelIndex) : nullptr;
    SetModelObject(model);
}

void C_BaseEntity::SetModelObject(const model_t* model) {
    if (model == m_Model) return;
    if (m_ModelInstanceSlot != MODEL_INSTANCE_INVALID) {
        if (g_pModelRender) g_pModelRender->DestroyInstance(m_ModelInstanceSlot);
        m_ModelInstanceSlot = MODEL_INSTANCE_INVALID;
    }
    m_Model = model;
    OnModelChanged();
    RefreshVisibility();
}

bool C_BaseEntity::SetModelByName(const char* name) {
    const int32_t modelIndex = g_pModelInfo && name ? g_pModelInfo->GetModelIndex(name) : -1;
    if (modelIndex == -1) return false;
    SetModelIndex(modelIndex);
    return true;
}

void C_BaseEntity::EnsureModelInstance() {
    if (m_ModelInstanceSlot != MODEL_INSTANCE_INVALID || !g_pModelRender) return;
    m_ModelInstanceSlot = g_pModelRender->CreateInstance(this);
}

int32_t C_BaseEntity::GetCollisionResponse() {
    if (m_nModelIndex == 0 || !m_Model || m_Collision.GetSolidKind() == SOLID_KIND_NONE ||
        (m_Collision.GetSolidBits() & SOLIDBIT_NOT_SOLID))
        return COLLISION_RESPONSE_NONE;
    const int32_t type = g_pModelInfo ? g_pModelInfo->GetModelType(m_Model) : 0;
    if (type != MODEL_TYPE_BRUSH && type != MODEL_TYPE_STUDIO) return COLLISION_RESPONSE_NONE;
    if (m_nModelIndex == 1 || m_Collision.BoundingRadius() != 0.0f) return COLLISION_RESPONSE_SOLID;
    return COLLISION_RESPONSE_NONE;
}

bool C_BaseEntity::IsBrushSubModel() {
    if (!m_Model || !g_pModelInfo || g_pModelInfo->GetModelType(m_Model) != MODEL_TYPE_BRUSH) return false;
    const char* name = g_pModelInfo->GetModelName(m_Model);
    return name && name[0] == '*';
}

// ---------------------------------------------------------------------------
// Visibility and the leaf system

bool C_BaseEntity::WantsToDraw() {
    return m_nRenderMode != kRenderNone && m_Model && !(m_fEffects & EF_NODRAW) && index != 0;
}

bool C_BaseEntity::IsSeeThrough() {
    // The model's own translucency is the model information's to answer once
    // it reports it; the render mode already makes an entity see-through.
    return m_nRenderMode != kRenderNormal;
}

void C_BaseEntity::RefreshVisibility() {
    if (WantsToDraw() && !IsOutOfView() && m_bLeafVisible) {
        AddToLeafSystemGroup(ChooseRenderGroup());
    } else {
        TakeOutOfLeafSystem();
    }
}

void C_BaseEntity::AddToLeafSystemGroup(int32_t group) {
    if (m_LeafHandle == INVALID_CLIENT_RENDER_HANDLE) {
        ClientLeafSystem()->RegisterRenderable(this, static_cast<RenderGroup_t>(group));
        if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
            ClientLeafSystem()->SetSortInLastLeaf(m_LeafHandle, m_bAlternateSorting != 0);
    } else {
        ClientLeafSystem()->ChangeGroup(m_LeafHandle, static_cast<RenderGroup_t>(group));
    }
}

void C_BaseEntity::TakeOutOfLeafSystem() {
    if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE) {
        ClientLeafSystem()->UnregisterRenderable(m_LeafHandle);
        m_LeafHandle = INVALID_CLIENT_RENDER_HANDLE;
    }
    ReleaseShadow();
}

void C_BaseEntity::SetLeafVisible(bool visible) {
    m_bLeafVisible = visible ? 1 : 0;
    RefreshVisibility();
}

int32_t C_BaseEntity::ChooseRenderGroup() {
    if (m_nRenderMode == kRenderNone) return RENDER_GROUP_OPAQUE_ENTITY;
    const uint8_t blend = ReadFxBlend();
    if (blend == 0) return RENDER_GROUP_OPAQUE_ENTITY;
    if (blend == 255 && !IsSeeThrough()) {
        const bool brush = m_Model && g_pModelInfo && g_pModelInfo->GetModelType(m_Model) == MODEL_TYPE_BRUSH;
        return brush ? RENDER_GROUP_OPAQUE_BRUSH : RENDER_GROUP_OPAQUE_ENTITY;
    }
    if (m_nRenderMode == 6) return RENDER_GROUP_TRANSLUCENT_RENDER_MODE;
    const bool twoPass = m_Model && g_pModelInfo && g_pModelInfo->IsTranslucentTwoPass(m_Model);
    return twoPass ? RENDER_GROUP_TWOPASS : RENDER_GROUP_TRANSLUCENT_ENTITY;
}

ShadowType_t C_BaseEntity::GetShadowKind() {
    if (m_fEffects & (EF_NOSHADOW | EF_NODRAW)) return 0;
    if (m_Model && g_pModelInfo && g_pModelInfo->GetModelType(m_Model) == MODEL_TYPE_STUDIO) return 2;
    return 0;
}

void C_BaseEntity::UpdateShadow() {
    // Shadows are created by the shadow code, which does not exist yet; an
    // entity that wants none gives up the one it has.
    if (GetShadowKind() == 0) ReleaseShadow();
}

void C_BaseEntity::ReleaseShadow() { m_ShadowSlot = CLIENTSHADOW_INVALID_HANDLE; }

void C_BaseEntity::SetEffectBits(int32_t bits) {
    if (bits == m_fEffects) return;
    m_fEffects = bits;
    RefreshVisibility();
}

void C_BaseEntity::AddEffectBits(int32_t bits) {
    m_fEffects |= bits;
    if (bits & EF_NODRAW) RefreshVisibility();
}

void C_BaseEntity::SetShadowStale(bool stale) {
    if (stale)
        m_iEFlags |= EFL_DIRTY_SHADOWUPDATE;
    else
        m_iEFlags &= ~EFL_DIRTY_SHADOWUPDATE;
}

// ---------------------------------------------------------------------------
// Renderable queries

int32_t C_BaseEntity::DrawModel(int32_t) {
    // Brush drawing and the studio and sprite messages come with the
    // rendering code; nothing is drawn until then.
    return 0;
}

int32_t C_BaseEntity::DrawBrushModel(bool) { return 0; }

void C_BaseEntity::UpdateFxBlend() {
    // The render effects' blends come with the rendering code; until then
    // every effect blends as one without its own rule.
    m_FxBlend = m_nRenderMode != kRenderNormal ? m_clrRender[3] : 255;
}

void C_BaseEntity::SpawnLightEffects() {}

void C_BaseEntity::GetTintFactors(float* rgb) {
    constexpr float kScale = 1.0f / 255.0f;
    rgb[0] = m_clrRender[0] * kScale;
    rgb[1] = m_clrRender[1] * kScale;
    rgb[2] = m_clrRender[2] * kScale;
}

void C_BaseEntity::GetDrawBounds(Vector& mins, Vector& maxs) {
    const int32_t type = m_Model && g_pModelInfo ? g_pModelInfo->GetModelType(m_Model) : 0;
    if (type == MODEL_TYPE_BRUSH || type == MODEL_TYPE_STUDIO) {
        g_pModelInfo->GetModelBounds(m_Model, mins, maxs);
        return;
    }
    mins = m_Collision.GetBoxMins();
    maxs = m_Collision.GetBoxMaxs();
}

void C_BaseEntity::GetDrawBoundsInWorld(Vector& mins, Vector& maxs) {
    ComputeRenderableWorldBounds(this, mins, maxs);
}

void C_BaseEntity::GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t) {
    m_RenderFlags |= 0x1;
    GetDrawBounds(mins, maxs);
    m_RenderFlags &= static_cast<uint8_t>(~0x1);
}

bool C_BaseEntity::AcceptsProjectedTextures(uint32_t flags) {
    if (m_fEffects & EF_NODRAW) return false;
    if (flags & 1) return m_nRenderMode == kRenderNormal || m_clrRender[3] != 0;
    if (m_fEffects & EF_NORECEIVESHADOW) return false;
    return !(m_Model && g_pModelInfo && g_pModelInfo->GetModelType(m_Model) == MODEL_TYPE_STUDIO);
}

bool C_BaseEntity::GetShadowLength(float* length, ShadowType_t) const {
    if (m_flShadowCastDistance == 0.0f) return false;
    *length = m_flShadowCastDistance;
    return true;
}

bool C_BaseEntity::GetShadowHeading(Vector* heading, ShadowType_t shadowType) const {
    C_BaseEntity* other = GetShadowDirectionEntity();
    return other ? other->GetShadowHeading(heading, shadowType) : false;
}

IClientRenderable* C_BaseEntity::GetShadowOwnerPart() {
    C_BaseEntity* parent = GetHierarchyParent();
    return parent ? parent->GetRenderPart() : nullptr;
}

IClientRenderable* C_BaseEntity::GetFirstShadowChildPart() {
    C_BaseEntity* child = GetFirstHierarchyChild();
    return child ? child->GetRenderPart() : nullptr;
}

IClientRenderable* C_BaseEntity::GetNextShadowPeerPart() {
    C_BaseEntity* peer = GetNextHierarchyPeer();
    return peer ? peer->GetRenderPart() : nullptr;
}

// ---------------------------------------------------------------------------
// Interpolated variables and the interpolation and teleport lists

namespace {

using EntityList = CUtlLinkedList<C_BaseEntity*, uint16_t>;

EntityList& InterpolationList() {
    static EntityList s_List;
    return s_List;
}

EntityList& TeleportList() {
    static EntityList s_List;
    return s_List;
}

void ReleaseIfEmpty(EntityList& list) {
    if (list.Count() == 0) list.ClearAndFree();
}

}  // namespace

void C_BaseEntity::TrackVar(void* data, IInterpolatedVar* watcher, uint16_t kind, bool bindNow) {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        if (m_TrackedVars[i].watcher != watcher) continue;
        // Only a change of the not-auto-interpolated flag moves the entry.
        if (((watcher->GetKindFlags() ^ kind) & EXCLUDE_AUTO_INTERPOLATE) == 0) return;
        if (!(m_TrackedVars[i].type & EXCLUDE_AUTO_INTERPOLATE)) --m_TrackedVarsAutoCount;
        m_TrackedVars.RemoveAt(i);
        break;
    }
    const TrackedVarEntry entry{kind, 1, data, watcher};
    if (kind & EXCLUDE_AUTO_INTERPOLATE) {
        m_TrackedVars.Append(entry);
    } else {
        m_TrackedVars.InsertCopyAt(0, entry);
        ++m_TrackedVarsAutoCount;
    }
    if (!bindNow) return;
    watcher->BindValue(data, static_cast<uint8_t>(kind));
    watcher->SetInterpAmount(GetInterpolationAmount(kind));
}

void C_BaseEntity::UntrackVar(void* data) {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        if (m_TrackedVars[i].data != data) continue;
        if (!(m_TrackedVars[i].type & EXCLUDE_AUTO_INTERPOLATE)) --m_TrackedVarsAutoCount;
        m_TrackedVars.RemoveAt(i);
        return;
    }
}

void C_BaseEntity::BindTrackedVars() {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        TrackedVarEntry& e = m_TrackedVars[i];
        e.watcher->BindValue(e.data, static_cast<uint8_t>(e.type));
        e.watcher->SetInterpAmount(GetInterpolationAmount(e.type));
    }
}

void C_BaseEntity::ReapplyInterpAmounts() {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i)
        m_TrackedVars[i].watcher->SetInterpAmount(GetInterpolationAmount(m_TrackedVars[i].type));
}

void C_BaseEntity::FlagTrackedVars() {
    for (int32_t i = 0; i < m_TrackedVarsAutoCount && i < m_TrackedVars.Count(); ++i)
        m_TrackedVars[i].needsInterpolation = 1;
}

float C_BaseEntity::GetInterpolationAmount(uint16_t) const {
    // The lag rules ("cl_interp" and the hints) come with the interpolation
    // code; until then every variable lags one tick.
    return g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
}

void C_BaseEntity::LatchInterpolation(int32_t flags) {
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    float changeTime = now;
    if (!IsPredictedEntity() && !IsPredictionCreated()) {
        if (flags & LATCH_ANIMATION_VAR)
            changeTime = m_flAnimTime;
        else if ((flags & LATCH_SIMULATION_VAR) && m_flSimulationTime != 0.0f)
            changeTime = m_flSimulationTime;
    }
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        TrackedVarEntry& e = m_TrackedVars[i];
        const uint8_t kind = e.watcher->GetKindFlags();
        if (!(kind & flags) || (kind & EXCLUDE_AUTO_LATCH)) continue;
        if (e.watcher->RecordChange(changeTime)) e.needsInterpolation = 1;
    }
    if (NeedsInterpolation()) AddToInterpolationList();
}

void C_BaseEntity::ResetInterpolation() {
    if (IsPredictionCreated()) return;
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) m_TrackedVars[i].watcher->ResetHistory();
}

bool C_BaseEntity::InterpolateToTime(float time) {
    bool done = true;
    for (int32_t i = 0; i < m_TrackedVarsAutoCount && i < m_TrackedVars.Count(); ++i) {
        TrackedVarEntry& e = m_TrackedVars[i];
        if (!e.needsInterpolation) continue;
        if (e.watcher->InterpolateAt(time))
            e.needsInterpolation = 0;
        else
            done = false;
    }
    if (done && !(m_RenderFlags & 0x4)) RemoveFromInterpolationList();
    return true;
}

bool C_BaseEntity::NeedsInterpolation() {
    if (index == 0 || !m_Model) return false;
    if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE) return true;
    C_BaseEntity* child = GetFirstHierarchyChild();
    for (int32_t guard = 0; child && guard < NUM_ENT_ENTRIES; ++guard) {
        if (child->NeedsInterpolation()) return true;
        child = child->GetNextHierarchyPeer();
    }
    return false;
}

// The second-newest received value; the live one while fewer than two came.
const Vector& C_BaseEntity::GetPreviousNetworkOrigin() {
    const Vector* previous = m_iv_vecOrigin.GetPrev();
    return previous ? *previous : m_vecOrigin;
}
const QAngle& C_BaseEntity::GetPreviousNetworkAngles() {
    const QAngle* previous = m_iv_angRotation.GetPrev();
    return previous ? *previous : m_angRotation;
}

void C_BaseEntity::AddToInterpolationList() {
    if (m_InterpolationListHandle != 0xFFFF) return;
    m_InterpolationListHandle = InterpolationList().Append(this);
}

void C_BaseEntity::RemoveFromInterpolationList() {
    if (m_InterpolationListHandle == 0xFFFF) return;
    InterpolationList().ReleaseNode(m_InterpolationListHandle);
    m_InterpolationListHandle = 0xFFFF;
}

void C_BaseEntity::AddToTeleportList() {
    if (m_TeleportListHandle != 0xFFFF) return;
    m_TeleportListHandle = TeleportList().Append(this);
}

void C_BaseEntity::RemoveFromTeleportList() {
    if (m_TeleportListHandle == 0xFFFF) return;
    TeleportList().ReleaseNode(m_TeleportListHandle);
    m_TeleportListHandle = 0xFFFF;
}

// Entities leave and rejoin the lists every few frames, so the storage stays
// while any entity may still use it; once the last one is gone (a level's
// end) it goes too, and nothing outlives the level.
void C_BaseEntity::ReleaseEmptyEntityLists() {
    ReleaseIfEmpty(InterpolationList());
    ReleaseIfEmpty(TeleportList());
    ReleaseAimEntsIfEmpty();
}

void C_BaseEntity::InterpolateServerEntities() {
    PROFILE_SCOPE("C_BaseEntity::InterpolateServerEntities", BUDGETGROUP_INTERPOLATION);
    EntityList& teleports = TeleportList();
    for (uint16_t i = teleports.Head(); i != EntityList::InvalidIndex();) {
        const uint16_t next = teleports.Next(i);
        C_BaseEntity* entity = teleports[i];
        const bool hierarchyChanged = entity->m_hNetworkMoveParent != entity->m_hMoveParentBefore ||
                                      entity->m_iParentAttachment != entity->m_iParentAttachmentBefore;
        if (hierarchyChanged || (entity->m_fEffects & EF_NOINTERP)) {
            entity->m_hMoveParentBefore = entity->m_hNetworkMoveParent;
            entity->m_iParentAttachmentBefore = entity->m_iParentAttachment;
            entity->SetParentRelativePosition(entity->m_vecNetworkOrigin);
            entity->SetParentRelativeRotation(entity->m_angNetworkAngles);
            entity->ResetInterpolation();
        } else {
            entity->RemoveFromTeleportList();
        }
        i = next;
    }
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    EntityList& interpolating = InterpolationList();
    for (uint16_t i = interpolating.Head(); i != EntityList::InvalidIndex();) {
        const uint16_t next = interpolating.Next(i);
        C_BaseEntity* entity = interpolating[i];
        entity->m_bDrawReady = entity->InterpolateToTime(now) ? 1 : 0;
        i = next;
    }
}

void C_BaseEntity::ToolRecordEnties() { PROFILE_SCOPE("C_BaseEntity::ToolRecordEnties", BUDGETGROUP_TOOLS); }

void C_BaseEntity::AddVisibleEntities() {
    PROFILE_SCOPE("C_BaseEntity::AddVisibleEntities", BUDGETGROUP_WORLD_RENDERING);
}
