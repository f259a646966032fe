/*
 * Gives tools numeric handles for client entities and answers their questions about those
 * entities. AttachToEntity writes a new handle into the entity's m_ToolRecordId and files it in
 * m_Handles and m_HandleList; OnEntityDeleted undoes these three records together. Handle queries
 * mostly go through LookupEntity, from tool handle to entity handle to the entity list, so a stale
 * handle ends in a null or zero answer. The constructor registers the object with the entity list,
 * whose events then drive creation and deletion; recording mode decides whether they are posted.
 * Sprite, renderable and shadow calls are passed on to the render systems.
 */
#include "frame/clienttools.h"

#include <cmath>

#include "animation/flexcontrollernames.h"
#include "effects/tempentitytools.h"
#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "lattice/keyvalues.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/spritematerialbinding.h"
#include "render/spriterenderer.h"

namespace {

// Tool handles count up from 1 for the module's life; 0 is none.
ToolHandle_t g_nextToolHandle = 1;

// Render modes whose sprites glow: their brightness follows how much of the
// sprite's origin can be seen.
constexpr int32_t kRenderGlow = 3;
constexpr int32_t kRenderWorldGlow = 9;

// The tools' sprites glow as entity sprites do, through the handle the
// tool keeps for each (none: by line of sight alone).
class ToolSpriteGlow final : public C_SpriteRenderer {
public:
    // The scale is passed by pointer, so the glow calculation can change it; DrawSprite draws with
    // whatever value is left there afterwards.
    static float Factor(int32_t* handle, CSpriteMaterialBinding* sprite, const Vector& origin,
                        int32_t renderMode, int32_t renderFx, int32_t alpha, float* scale) {
        return GlowFactorFor(handle, kToolGlowProxySize, sprite, origin, renderMode, renderFx, alpha, scale);
    }

private:
    static constexpr float kToolGlowProxySize = 2.0f;
};

// Gives m_Handles its order. Insertion and lookup depend on the same ordering, so it must stay a
// strict less-than.
bool ToolHandleLess(const ToolHandle_t& a, const ToolHandle_t& b) { return a < b; }

int32_t ScaleColour(int32_t value, float factor) {
    // Adding a half before the floor rounds to the nearest whole number: 255 at factor 0.25 is
    // 63.75, plus 0.5 is 64.25, which gives 64.
    return static_cast<int32_t>(std::floor(static_cast<float>(value) * factor + 0.5f));
}

// Built during static initialisation, and its constructor calls ClientEntityList(), so that
// function must already work at that stage.
CClientTools g_ClientTools;

}  // namespace

// The interface hands out the same object that ClientTools() returns, so both routes share one set
// of handles and one recording flag.
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientTools, IClientTools, VCLIENTTOOLS_INTERFACE_VERSION, g_ClientTools);

CClientTools* ClientTools() { return &g_ClientTools; }

// The map has its comparison function before the listener is registered, so the first entity event
// finds it ready for use.
CClientTools::CClientTools() : m_Handles(&ToolHandleLess) { ClientEntityList().AddListener(this); }

CClientTools::~CClientTools() {
    // The list outlives this object (it was built first); it must not call
    // a listener that is gone.
    ClientEntityList().RemoveListener(this);
    m_HandleList.ClearAndFree();
    m_Handles.FreeAll();
}

C_BaseEntity* CClientTools::LookupEntity(ToolHandle_t handle) {
    const int32_t i = m_Handles.Find(handle);
    if (i == m_Handles.InvalidIndex()) return nullptr;
    // The map holds an entity handle, not a pointer, so the list decides at the moment of the call
    // whether the entity still exists.
    return ClientEntityList().BaseEntityFromHandle(m_Handles[i]);
}

// ---------------------------------------------------------------------------
// Handles

ToolHandle_t CClientTools::AttachToEntity(C_BaseEntity* entity) {
    if (!entity) return 0;
    // Attaching twice is harmless: if the first entity got 1 and the second 2, attaching the first
    // again returns 1 and adds no record.
    if (entity->m_ToolRecordId != 0) return entity->m_ToolRecordId;
    const ToolHandle_t handle = g_nextToolHandle++;
    entity->m_ToolRecordId = handle;
    // The map and the list must hold the same handles: IsValidHandle and LookupEntity read the
    // map, while GetNumRecordables and GetRecordable read the list.
    m_Handles.Insert(handle, entity->GetOwnHandle());
    m_HandleList.Append(handle);
    return handle;
}

bool CClientTools::IsValidHandle(ToolHandle_t handle) {
    // The counter moves only upwards, so the number of a deleted entity is not handed to the next
    // one and stays unknown here.
    return m_Handles.Find(handle) != m_Handles.InvalidIndex();
}

int32_t CClientTools::GetNumRecordables() { return m_HandleList.Count(); }

ToolHandle_t CClientTools::GetRecordable(int32_t index) {
    // An index is good only until the next deletion, which takes a handle out of the list and
    // lowers the count. Out of range gives 0, the number for no handle.
    if (index < 0 || index >= m_HandleList.Count()) return 0;
    return m_HandleList[index];
}

C_BaseEntity* CClientTools::NextEntity(C_BaseEntity* entity) {
    // Null starts the walk and the entity last returned continues it. Tool handles play no part,
    // so unattached entities are visited too.
    return entity ? ClientEntityList().NextListedEntity(entity) : ClientEntityList().FirstListedEntity();
}

void CClientTools::SetEnabled(ToolHandle_t handle, bool enabled) {
    C_BaseEntity* entity = LookupEntity(handle);
    // The world is always drawn.
    if (!entity || entity->GetEntityIndex() == 0) return;
    entity->SetLeafVisible(enabled);
}

void CClientTools::SetRecording(ToolHandle_t handle, bool recording) {
    if (C_BaseEntity* entity = LookupEntity(handle)) entity->SetRecordingForTools(recording);
}

ToolHandle_t CClientTools::GetToolHandleForEntityByIndex(int32_t entityIndex) {
    if (entityIndex < 0 || entityIndex >= NUM_ENT_ENTRIES) return 0;
    C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(entityIndex);
    // Does not attach: 0 can mean a bad index, an empty slot or an entity that has no tool handle
    // yet.
    return entity ? entity->m_ToolRecordId : 0;
}

int32_t CClientTools::GetModelIndex(ToolHandle_t handle) {
    C_BaseEntity* entity = LookupEntity(handle);
    return entity ? entity->GetModelSlot() : 0;
}

const char* CClientTools::GetModelName(ToolHandle_t handle) {
    C_BaseEntity* entity = LookupEntity(handle);
    if (!entity) return nullptr;
    return entity->GetModel() && g_pModelInfo ? g_pModelInfo->GetModelName(entity->GetModel()) : nullptr;
}

const char* CClientTools::GetClassname(ToolHandle_t handle) {
    C_BaseEntity* entity = LookupEntity(handle);
    return entity ? entity->GetEntityClassName() : nullptr;
}

// ---------------------------------------------------------------------------
// Client renderables

void CClientTools::AddClientRenderable(IClientRenderable* renderable, int32_t renderGroup) {
    if (!renderable) return;
    // The owner enters the entity list before its renderable gets a render group;
    // RemoveClientRenderable goes the opposite way.
    ClientEntityList().AddNonNetworkableEntity(renderable->GetOwnerUnknown());
    SetRenderGroup(renderable, renderGroup);
}

void CClientTools::RemoveClientRenderable(IClientRenderable* renderable) {
    if (!renderable) return;
    // A reference, so the reset below clears the handle stored in the renderable itself. With a
    // copy, a later SetRenderGroup would take the ended registration for a live one.
    ClientRenderHandle_t& leaf = renderable->LeafHandleRef();
    if (leaf != INVALID_CLIENT_RENDER_HANDLE) {
        ClientLeafSystem()->UnregisterRenderable(leaf);
        leaf = INVALID_CLIENT_RENDER_HANDLE;
    }
    ClientEntityList().RemoveEntityByHandle(renderable->GetOwnerUnknown()->GetOwnHandle());
}

void CClientTools::SetRenderGroup(IClientRenderable* renderable, int32_t renderGroup) {
    if (!renderable) return;
    const ClientRenderHandle_t leaf = renderable->LeafHandleRef();
    // The stored leaf handle tells a first registration from a change of group, so a caller can
    // use this method for both.
    if (leaf == INVALID_CLIENT_RENDER_HANDLE) {
        ClientLeafSystem()->RegisterRenderable(renderable, static_cast<RenderGroup_t>(renderGroup));
    } else {
        ClientLeafSystem()->ChangeGroup(leaf, static_cast<RenderGroup_t>(renderGroup));
        ClientLeafSystem()->MarkRenderableMoved(leaf);
    }
}

void CClientTools::MarkClientRenderableDirty(IClientRenderable* renderable) {
    if (!renderable) return;
    const ClientRenderHandle_t leaf = renderable->LeafHandleRef();
    if (leaf != INVALID_CLIENT_RENDER_HANDLE) ClientLeafSystem()->MarkRenderableMoved(leaf);
}

// Returns false without drawing when an input, an engine interface, the sprite data or the axes
// are lacking, or when a glowing sprite has no visible glow. Four bytes are read from rgba.
bool CClientTools::DrawSprite(IClientRenderable* renderable, float scale, float frame, int32_t renderMode,
                              int32_t renderFx, const uint8_t* rgba, int32_t* visHandle) {
    if (!renderable || !rgba || !g_pModelInfo || !g_pRenderView) return false;
    const Vector origin = renderable->GetRenderPosition();
    const QAngle angles = renderable->GetRenderRotation();
    // The cast checks nothing at run time; it relies on the model info returning a sprite binding
    // or null for this model.
    auto* sprite =
        static_cast<CSpriteMaterialBinding*>(g_pModelInfo->GetModelSpriteData(renderable->GetModelObject()));
    if (!sprite) return false;

    Vector forward, right, up;
    if (!C_SpriteRenderer::GetSpriteAxes(sprite->ReadOrientation(), origin, angles, forward, right, up))
        return false;

    int32_t r = rgba[0], g = rgba[1], b = rgba[2];
    const int32_t a = rgba[3];
    // Kept because a glowing sprite replaces the view's blend, which has to be put back after the
    // quad is drawn.
    const float blend = g_pRenderView->GetBlend();
    const bool glows = renderMode == kRenderGlow || renderMode == kRenderWorldGlow;
    if (glows) {
        // Glow dims both the colour and the blend: factor 0.5 with blend 0.5 gives 0.25, so a red
        // of 200 becomes 50 and the blend is set to 0.25. Alpha is passed on unscaled.
        float glow = ToolSpriteGlow::Factor(visHandle, sprite, origin, renderMode, renderFx, a, &scale) * blend;
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // values. Leaving here needs no restore, as the blend has not been changed yet.
        if (!(glow > 0.0f)) return false;
        r = ScaleColour(r, glow);
        g = ScaleColour(g, glow);
        b = ScaleColour(b, glow);
        g_pRenderView->SetBlend(glow);
    }

    C_SpriteRenderer::DrawSpriteModelQuad(nullptr, sprite, origin, scale, frame, renderMode, r, g, b, a, forward,
                                          right, up, 1.0f);

    if (glows) g_pRenderView->SetBlend(blend);
    return true;
}

// ---------------------------------------------------------------------------
// The local player

C_BasePlayer* CClientTools::GetLocalPlayer() { return C_BasePlayer::LocalPlayer(); }

bool CClientTools::GetLocalPlayerEyePosition(Vector& origin, QAngle& angles, float& fov) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    // On false the three outputs keep what the caller had in them.
    if (!player) return false;
    origin = player->GetViewPoint();
    angles = player->GetViewRotation();
    fov = player->GetFieldOfView();
    return true;
}

// ---------------------------------------------------------------------------
// Shadows and temporary entities

uint16_t CClientTools::CreateShadow(ToolHandle_t handle, int32_t flags) {
    // Reads the map directly because the shadow manager wants the entity handle, not the entity.
    // An unknown tool handle is passed on as a default EHandle.
    const int32_t i = m_Handles.Find(handle);
    const EHandle caster = i == m_Handles.InvalidIndex() ? EHandle() : m_Handles[i];
    return ClientShadowMgr()->CreateCasterShadow(caster.ToInt(), flags);
}

void CClientTools::DestroyShadow(uint16_t shadow) { ClientShadowMgr()->DestroyShadowRecord(shadow); }

void CClientTools::AddToDirtyShadowList(uint16_t shadow, bool force) {
    ClientShadowMgr()->QueueShadow(shadow, force);
}

void CClientTools::MarkRenderToTextureShadowDirty(uint16_t shadow) {
    ClientShadowMgr()->MarkShadowTextureDirty(shadow);
}

void CClientTools::TriggerTempEntity(KeyValues* description) { TempEntity_TriggerFromKeyValues(description); }

// ---------------------------------------------------------------------------
// Entity queries

int32_t CClientTools::GetOwningWeaponEntIndex(int32_t entityIndex) {
    if (entityIndex < 0 || entityIndex >= NUM_ENT_ENTRIES) return -1;
    // The cast gives null both for an empty slot and for an entity that is not a view model, so
    // one test covers the two.
    auto* viewModel = dynamic_cast<C_BaseViewModel*>(ClientEntityList().BaseEntityAtIndex(entityIndex));
    if (!viewModel) return -1;
    C_BaseEntity* weapon = ClientEntityList().BaseEntityFromHandle(viewModel->m_hWeapon);
    return weapon ? weapon->GetEntityIndex() : -1;
}

// Null gives 0, which is also the index SetEnabled treats as the world.
int32_t CClientTools::GetEntIndex(C_BaseEntity* entity) { return entity ? entity->GetEntityIndex() : 0; }

int32_t CClientTools::FindGlobalFlexcontroller(const char* name) {
    return RegisterGlobalFlexController(name);
}

const char* CClientTools::GetGlobalFlexControllerName(int32_t index) {
    return GlobalFlexControllerName(index);
}

C_BaseEntity* CClientTools::GetOwnerEntity(C_BaseEntity* entity) {
    return entity ? entity->GetOwningEntity() : nullptr;
}

bool CClientTools::IsPlayer(C_BaseEntity* entity) { return entity && entity->IsPlayerEntity(); }
bool CClientTools::IsCombatCharacter(C_BaseEntity* entity) { return entity && entity->IsCombatEntity(); }
bool CClientTools::IsNPC(C_BaseEntity* entity) { return entity && entity->IsAiCharacter(); }

Vector CClientTools::GetAbsOrigin(ToolHandle_t handle) {
    C_BaseEntity* entity = LookupEntity(handle);
    // An unknown handle gives the zero vector, which looks the same as an entity standing at the
    // origin; IsValidHandle can tell an unknown handle apart.
    return entity ? entity->GetWorldPosition() : Vector(0, 0, 0);
}

QAngle CClientTools::GetAbsAngles(ToolHandle_t handle) {
    C_BaseEntity* entity = LookupEntity(handle);
    return entity ? entity->GetWorldRotation() : QAngle(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Entity list events

void CClientTools::OnEntityCreated(C_BaseEntity* entity) {
    // Outside recording mode a new entity gets no handle here; it stays without one until a tool
    // attaches to it.
    if (!m_bInRecordingMode || !entity) return;
    KeyValues* message = new KeyValues("created");
    message->SetPtr("entity", entity);
    message->SetInt("index", entity->GetEntityIndex());
    message->SetInt("client", 1);
    message->SetString("classname", entity->GetEntityClassName());
    // Must come before the post, because the message is addressed by this handle.
    const ToolHandle_t handle = AttachToEntity(entity);
    ToolFramework_PostMessage(static_cast<int32_t>(handle), message);
    // The message is destroyed once the post returns, so its pointer is good only for the length
    // of that call.
    message->Destroy();
}

void CClientTools::OnEntityDeleted(C_BaseEntity* entity) {
    // Every entity the list drops passes here; with no handle handed out no
    // entity holds one, and the entity is left untouched.
    if (!entity || m_Handles.Count() == 0 || entity->m_ToolRecordId == 0) return;
    // Copied before the entity's field is cleared, since the message and both removals below still
    // need the number.
    const ToolHandle_t handle = entity->m_ToolRecordId;
    entity->m_ToolRecordId = 0;
    const int32_t i = m_Handles.Find(handle);
    if (i == m_Handles.InvalidIndex()) return;
    // Posted before the records go, so IsValidHandle still accepts the handle during the call. The
    // message carries no fields; the handle alone says which entity it is.
    if (m_bInRecordingMode) {
        KeyValues* message = new KeyValues("deleted");
        ToolFramework_PostMessage(static_cast<int32_t>(handle), message);
        message->Destroy();
    }
    // Done whether or not recording is on, because AttachToEntity also hands out handles outside
    // recording mode.
    m_Handles.RemoveAt(i);
    m_HandleList.RemoveFirstEqual(handle);
}
