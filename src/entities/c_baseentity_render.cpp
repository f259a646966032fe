// The entity base's rendering side: leaf-system membership, model, model
// instance, shadow, blend, bounds, collision response. Interpolation is in
// c_baseentity_interp.cpp.
//
// Sections:
//   model and model instance
//   visibility and the leaf system
//   renderable queries
//   render-start passes
#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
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
// Render-start passes

void C_BaseEntity::ToolRecordEnties() { PROFILE_SCOPE("C_BaseEntity::ToolRecordEnties", BUDGETGROUP_TOOLS); }
