// The entity base's rendering side: leaf-system membership, model, model
// instance, shadow, blend, bounds, collision response. Interpolation is in
// c_baseentity_interp.cpp.
//
// Sections:
//   model and model instance
//   visibility and the leaf system
//   renderable queries
//   render-start passes
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/recvtable.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/recordinglist.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/modelcache.h"
#include "frame/toolframework.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/viewrender.h"
#include "render/viewsetup.h"
#include "trellis/trellis.h"

// ---------------------------------------------------------------------------
// Model and model instance

void C_BaseEntity::SetModelIndex(int32_t modelIndex) {
    // The index is narrowed to 16 bits first and the lookup uses the stored value, so the member
    // and the model always come from the same number.
    m_nModelIndex = static_cast<int16_t>(modelIndex);
    // An index the engine does not know is no model.
    const model_t* model = g_pModelInfo ? g_pModelInfo->GetModel(m_nModelIndex) : nullptr;
    SetModelObject(model);
}

// Setting the same model again does nothing, not even the change hook. Otherwise the order
// matters: the old instance goes while m_Model still names its model, then the pointer changes,
// then OnModelChanged and RefreshVisibility run and see the new one. A null model makes
// WantsToDraw false, so the entity leaves the leaf system and loses its shadow.
void C_BaseEntity::SetModelObject(const model_t* model) {
    if (model == m_Model) return;
    if (m_ModelInstanceSlot != MODEL_INSTANCE_INVALID) {
        if (g_pModelRender) g_pModelRender->DestroyInstance(m_ModelInstanceSlot);
        // Reset even when there is no model renderer to ask, so that EnsureModelInstance can make
        // an instance for the new model later.
        m_ModelInstanceSlot = MODEL_INSTANCE_INVALID;
    }
    m_Model = model;
    OnModelChanged();
    RefreshVisibility();
}

// A missing engine interface, a null name and an unknown name all end as -1. The current model is
// then left as it was and the caller gets false.
bool C_BaseEntity::SetModelByName(const char* name) {
    const int32_t modelIndex = g_pModelInfo && name ? g_pModelInfo->GetModelIndex(name) : -1;
    if (modelIndex == -1) return false;
    SetModelIndex(modelIndex);
    return true;
}

// Creates the instance on demand and keeps it until SetModelObject destroys it. Without a model
// renderer the slot stays invalid, so a later call tries again.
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
    // Model index 1 is solid whatever its bounds. Any other brush or studio model needs a
    // collision box with some extent, since a radius of zero leaves nothing to hit.
    if (m_nModelIndex == 1 || m_Collision.BoundingRadius() != 0.0f) return COLLISION_RESPONSE_SOLID;
    return COLLISION_RESPONSE_NONE;
}

bool C_BaseEntity::IsBrushSubModel() {
    if (!m_Model || !g_pModelInfo || g_pModelInfo->GetModelType(m_Model) != MODEL_TYPE_BRUSH) return false;
    const char* name = g_pModelInfo->GetModelName(m_Model);
    // Brush models inside a map are named by number after an asterisk, such as "*12"; a brush
    // model loaded from its own file has an ordinary name.
    return name && name[0] == '*';
}

// ---------------------------------------------------------------------------
// Visibility and the leaf system

bool C_BaseEntity::WantsToDraw() {
    // All four conditions must hold. Entity index 0 is refused here even with a model and a
    // drawable render mode.
    return m_nRenderMode != kRenderNone && m_Model && !(m_fEffects & EF_NODRAW) && index != 0;
}

bool C_BaseEntity::IsSeeThrough() {
    if (m_Model && g_pModelInfo && g_pModelInfo->IsTranslucent(m_Model)) return true;
    return m_nRenderMode != kRenderNormal;
}

// Decides between being in the leaf system and being out of it. It can be called at any time and
// repeatedly, and has to be called after a change to anything it tests, as the model, effect and
// leaf-visible setters do. Joining creates no shadow, but leaving releases one.
void C_BaseEntity::RefreshVisibility() {
    if (WantsToDraw() && !IsOutOfView() && m_bLeafVisible) {
        AddToLeafSystemGroup(ChooseRenderGroup());
    } else {
        TakeOutOfLeafSystem();
    }
}

void C_BaseEntity::AddToLeafSystemGroup(int32_t group) {
    if (m_LeafHandle == INVALID_CLIENT_RENDER_HANDLE) {
        // Registering returns nothing here; the handle is read from the member again afterwards,
        // and it may still be invalid if the registration did not take.
        ClientLeafSystem()->RegisterRenderable(this, static_cast<RenderGroup_t>(group));
        if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
            ClientLeafSystem()->SetSortInLastLeaf(m_LeafHandle, m_bAlternateSorting != 0);
    } else {
        // An entity already registered keeps its handle and its sorting choice and merely moves to
        // another group.
        ClientLeafSystem()->ChangeGroup(m_LeafHandle, static_cast<RenderGroup_t>(group));
    }
}

// Clearing the handle makes a second call harmless and lets the next AddToLeafSystemGroup register
// afresh. The shadow is released even if the entity was not registered.
void C_BaseEntity::TakeOutOfLeafSystem() {
    if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE) {
        ClientLeafSystem()->UnregisterRenderable(m_LeafHandle);
        m_LeafHandle = INVALID_CLIENT_RENDER_HANDLE;
    }
    ReleaseShadow();
}

void C_BaseEntity::SetLeafVisible(bool visible) {
    // The wish is remembered apart from its effect: an entity shown while it has no model joins
    // the leaf system later, when SetModelObject refreshes visibility.
    m_bLeafVisible = visible ? 1 : 0;
    RefreshVisibility();
}

int32_t C_BaseEntity::ChooseRenderGroup() {
    if (m_nRenderMode == kRenderNone) return RENDER_GROUP_OPAQUE_ENTITY;
    // A model whose translucency can change is brought up to date before the
    // blend decides the group.
    if (m_Model && g_pModelInfo && g_pModelInfo->IsTranslucent(m_Model))
        g_pModelInfo->RecomputeTranslucency(m_Model);
    const uint8_t blend = ReadFxBlend();
    // With nothing visible to blend, even a translucent model goes to the opaque group, which
    // spares it the translucent ones.
    if (blend == 0) return RENDER_GROUP_OPAQUE_ENTITY;
    // Full blend is not enough for an opaque group: a translucent model or a render mode other
    // than normal still sends the entity on to the translucent choices below.
    if (blend == 255 && !IsSeeThrough()) {
        const bool brush = m_Model && g_pModelInfo && g_pModelInfo->GetModelType(m_Model) == MODEL_TYPE_BRUSH;
        return brush ? RENDER_GROUP_OPAQUE_BRUSH : RENDER_GROUP_OPAQUE_ENTITY;
    }
    // Tested before the material proxy, so this render mode wins over the two-pass group.
    if (m_nRenderMode == 6) return RENDER_GROUP_TRANSLUCENT_RENDER_MODE;
    const bool twoPass = m_Model && g_pModelInfo && g_pModelInfo->ModelHasMaterialProxy(m_Model);
    return twoPass ? RENDER_GROUP_TWOPASS : RENDER_GROUP_TRANSLUCENT_ENTITY;
}

ShadowType_t C_BaseEntity::GetShadowKind() {
    // Hiding the model hides its shadow too. Past this test, studio models cast one and brush
    // models, sprites and entities without a model do not.
    if (m_fEffects & (EF_NOSHADOW | EF_NODRAW)) return 0;
    if (m_Model && g_pModelInfo && g_pModelInfo->GetModelType(m_Model) == MODEL_TYPE_STUDIO) return 2;
    return 0;
}

void C_BaseEntity::UpdateShadow() {
    const ShadowType_t kind = GetShadowKind();
    if (kind == 0) {
        ReleaseShadow();
        return;
    }
    // An existing shadow is kept with the flags it was created with. To apply other flags it must
    // be released first.
    if (m_ShadowSlot != CLIENTSHADOW_INVALID_HANDLE) return;
    // 2: ordinary; 6 adds render to texture; 8: redrawn every frame.
    int32_t flags = kind == 1 ? 2 : 6;
    // Kind 1 gives 2, kind 2 gives 6, and kind 3 gives 6 | 8 = 14.
    if (kind == 3) flags |= 8;
    m_ShadowSlot = ClientShadowMgr()->CreateCasterShadow(m_OwnHandle.ToInt(), flags);
}

// The slot is invalidated after the shadow is destroyed, so callers need not check whether there
// is one and a second call does nothing.
void C_BaseEntity::ReleaseShadow() {
    if (m_ShadowSlot == CLIENTSHADOW_INVALID_HANDLE) return;
    ClientShadowMgr()->DestroyShadowRecord(m_ShadowSlot);
    m_ShadowSlot = CLIENTSHADOW_INVALID_HANDLE;
}

// Replaces the whole set of bits. EF_NODRAW may have come or gone with it, so any change refreshes
// visibility.
void C_BaseEntity::SetEffectBits(int32_t bits) {
    if (bits == m_fEffects) return;
    m_fEffects = bits;
    RefreshVisibility();
}

void C_BaseEntity::AddEffectBits(int32_t bits) {
    m_fEffects |= bits;
    // Of the effect bits, WantsToDraw looks at EF_NODRAW alone, so adding others needs no refresh.
    if (bits & EF_NODRAW) RefreshVisibility();
}

// The mark shares m_iEFlags with other state. RestoreData carries this one bit across a restore,
// so a saved frame cannot set or clear it.
void C_BaseEntity::SetShadowStale(bool stale) {
    if (stale)
        m_iEFlags |= EFL_DIRTY_SHADOWUPDATE;
    else
        m_iEFlags &= ~EFL_DIRTY_SHADOWUPDATE;
}

// ---------------------------------------------------------------------------
// Renderable queries

int32_t C_BaseEntity::DrawModel(int32_t flags) {
    // Until the entity is ready, neither the model nor its debug boxes are drawn. After that the
    // boxes appear even if DrawPlainModel drew nothing.
    if (!m_bDrawReady || !m_Model) return 0;
    const int32_t drawn = DrawPlainModel(flags);
    DrawDebugBoxes();
    return drawn;
}

int32_t C_BaseEntity::DrawPlainModel(int32_t flags) {
    if (!m_Model) return 0;
    int32_t drawn = 0;
    switch (g_pModelInfo ? g_pModelInfo->GetModelType(m_Model) : 0) {
        case MODEL_TYPE_BRUSH:
            // The top bit of the flags asks for the translucent pass. It is tested on an unsigned
            // copy because it is the sign bit of flags.
            drawn = DrawBrushModel((static_cast<uint32_t>(flags) & 0x80000000u) != 0);
            break;
        case MODEL_TYPE_SPRITE:
            Warning("ERROR:  Sprite model's not supported any more except in legacy temp ents\n");
            break;
        case MODEL_TYPE_STUDIO: {
            // Studio models are drawn by the animating entity; reaching here means
            // a class that cannot draw its model.
            const NetClassEntry* netClass = GetNetClassEntry();
            const char* className = netClass && netClass->GetName() ? netClass->GetName() : "unknown";
            const char* modelName = g_pModelInfo->GetModelName(m_Model);
            Warning("ERROR:  Can't draw studio model %s because %s is not derived from C_BaseAnimating\n",
                    modelName ? modelName : "", className);
            break;
        }
        default:
            break;
    }
    return drawn;
}

int32_t C_BaseEntity::DrawBrushModel(bool drawingTranslucency) {
    PROFILE_SCOPE("C_BaseEntity::DrawBrushModel", BUDGETGROUP_BRUSH_MODEL_RENDERING);
    if (g_pRenderView)
        g_pRenderView->DrawBrushModel(this, const_cast<model_t*>(m_Model), GetWorldPosition(),
                                      GetWorldRotation(), drawingTranslucency);
    return 1;
}

void C_BaseEntity::DrawDebugBoxes() {
    if (!g_pDebugOverlay) return;
    constexpr float kDuration = 0.01f;  // one frame: the boxes are drawn again every frame they are wanted
    if (m_DebugDrawBits & kDebugDrawCollisionBox) {
        g_pDebugOverlay->AddBoxOverlay(m_Collision.GetCollisionOrigin(), m_Collision.GetBoxMins(),
                                       m_Collision.GetBoxMaxs(), m_Collision.GetCollisionAngles(), 190, 190,
                                       0, 0, kDuration);
    }
    if (m_DebugDrawBits & kDebugDrawSurroundingBox) {
        Vector mins, maxs;
        m_Collision.GetWorldSurroundingBox(&mins, &maxs);
        // The surrounding box is already in world coordinates, so it is drawn with no origin or
        // rotation of its own, unlike the other two boxes.
        g_pDebugOverlay->AddBoxOverlay(Vector(), mins, maxs, QAngle(), 0, 255, 255, 0, kDuration);
    }
    // The bit asks for this one entity, the console variable for every entity that reaches this
    // point.
    if ((m_DebugDrawBits & kDebugDrawRenderBox) || r_drawrenderboxes.GetBool()) {
        Vector mins, maxs;
        GetDrawBounds(mins, maxs);
        g_pDebugOverlay->AddBoxOverlay(GetRenderPosition(), mins, maxs, GetRenderRotation(), 255, 0, 255, 0,
                                       kDuration);
    }
}

namespace {

// The sign of a flicker wave once scaled to the blend's whole steps.
uint8_t FlickerBlend(float wave, uint8_t alpha) { return static_cast<int32_t>(wave * 20.0f) < 0 ? 0 : alpha; }

}  // namespace

// Works in stages: the render effect gives a raw blend, which is clamped, scaled by the alpha
// override, stored, and then passed on to the leaf system and the shadow. The waves follow the
// game clock, but effects 5 to 8 move one step per call, so their speed depends on how often this
// runs.
void C_BaseEntity::UpdateFxBlend() {
    CModelCacheLock lock;
    const float phase = static_cast<float>(index) * 363.0f;  // spreads entities' waves apart
    const float t = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    // A reference: effects that write to alpha change the entity's own render colour, and the next
    // call starts from the changed value.
    uint8_t& alpha = m_clrRender[3];
    int32_t blend = 0;
    switch (m_nRenderFX) {
        case 1:
            // Swings 16 steps either side of alpha. With alpha 250 the sum can reach 266, which
            // the clamp after the switch brings back to 255.
            blend = static_cast<int32_t>(std::sin(phase + 2.0f * t) * 16.0f + alpha);
            break;
        case 2:
            blend = static_cast<int32_t>(std::sin(phase + 8.0f * t) * 16.0f + alpha);
            break;
        case 3:
            blend = static_cast<int32_t>(std::sin(phase + 2.0f * t) * 64.0f + alpha);
            break;
        case 4:
            blend = static_cast<int32_t>(std::sin(phase + 8.0f * t) * 64.0f + alpha);
            break;
        case 5:
            if (alpha > 0) --alpha;
            blend = alpha;
            break;
        case 6:
            // The test keeps the byte from wrapping: 3 - 4 would become 255 and the entity would
            // flash back to full. From 255 the fade takes 64 calls.
            alpha = alpha < 4 ? 0 : static_cast<uint8_t>(alpha - 4);
            blend = alpha;
            break;
        case 7:
            if (alpha < 255) ++alpha;
            blend = alpha;
            break;
        case 8:
            // 251 + 4 is exactly 255; from 252 up the sum would wrap round to 0, so it is pinned
            // instead.
            alpha = alpha > 251 ? 255 : static_cast<uint8_t>(alpha + 4);
            blend = alpha;
            break;
        case 9:
            // Flickers between nothing and alpha, with no steps between. The scaled wave is cut
            // toward zero, so -0.04 becomes 0 and shows alpha, while -0.06 becomes -1 and hides.
            // The entity is therefore visible slightly more than half the time.
            blend = FlickerBlend(std::sin(phase + 4.0f * t), alpha);
            break;
        case 10:
            blend = FlickerBlend(std::sin(phase + 16.0f * t), alpha);
            break;
        case 11:
            blend = FlickerBlend(std::sin(phase + 36.0f * t), alpha);
            break;
        case 12:
            // The second wave leaves out the phase, so it is common to all entities while the
            // first differs between them. Their sum gives an uneven flicker.
            blend = FlickerBlend(std::sin(phase + 17.0f * t) + std::sin(2.0f * t), alpha);
            break;
        case 13:
            blend = FlickerBlend(std::sin(phase + 23.0f * t) + std::sin(16.0f * t), alpha);
            break;
        case 15:
        case 16: {
            float distance = 1.0f;
            // Effect 15 keeps the distance of 1 and so stays at the near blend; effect 16 measures
            // it from the main view.
            if (m_nRenderFX == 16) {
                const ViewSetup* mainView = view ? view->GetMainView() : nullptr;
                Vector viewOrigin, forward;
                if (mainView) {
                    viewOrigin = Vector(mainView->origin[0], mainView->origin[1], mainView->origin[2]);
                    QAngle_ToForward(QAngle(mainView->angles[0], mainView->angles[1], mainView->angles[2]),
                                     forward);
                }
                const Vector offset = GetWorldPosition() - viewOrigin;
                // This is depth along the view direction, not straight-line distance. A point
                // behind the viewer comes out negative and is hidden below.
                distance = offset.x * forward.x + offset.y * forward.y + offset.z * forward.z;
            }
            if (distance <= 0.0f) {
                blend = 0;
                break;
            }
            alpha = 180;
            // Full strength up to 100 units, then a straight fall: at 300 it is (1 - 0.5) * 180 =
            // 90 and at 500 it is 0. Beyond that it goes negative, and from about 570 units even
            // the largest flicker of +31 cannot lift it above zero.
            blend = distance <= 100.0f
                        ? 180
                        : static_cast<int32_t>((1.0f - (distance - 100.0f) * 0.0025f) * 180.0f);
            // No stream bound: no flicker, where EngineRandomInt would answer -32.
            blend += g_pEngineRandom ? EngineRandomInt(-32, 31) : 0;
            break;
        }
        case 24:
            // Pulses over the whole range from 0 to 255 and ignores the entity's alpha.
            blend = static_cast<int32_t>(std::fabs(std::sin(phase + 12.0f * t)) * 255.0f);
            break;
        default:
            // In the normal render mode alpha has no say and the entity is fully opaque; the other
            // modes use alpha as it stands.
            blend = m_nRenderMode != kRenderNormal ? alpha : 255;
            break;
    }
    // Must come before the value is narrowed to a byte, where 266 would turn into 10.
    blend = std::clamp(blend, 0, 255);

    const uint8_t alphaOverride = GetAlphaOverride();
    // 255 stands for no override. Otherwise the two are multiplied as fractions and rounded:
    // override 128 with blend 200 gives 100.39 + 0.5, cut to 100.
    if (alphaOverride != 255) {
        const float scaled =
            (static_cast<float>(alphaOverride) / 255.0f) * (static_cast<float>(blend) / 255.0f) * 255.0f +
            0.5f;
        blend = std::clamp(static_cast<int32_t>(scaled), 0, 255);
    }

    // Stored before the group is chosen, because ChooseRenderGroup reads the blend back from the
    // entity instead of being handed it.
    m_FxBlend = static_cast<uint8_t>(blend);
    if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
        ClientLeafSystem()->ChangeGroup(m_LeafHandle, static_cast<RenderGroup_t>(ChooseRenderGroup()));
    // Fade runs opposite to blend: an entity at 255 gives its shadow a fade of 0, and one at 0
    // gives it 255.
    if (m_ShadowSlot != CLIENTSHADOW_INVALID_HANDLE)
        ClientShadowMgr()->SetShadowFade(m_ShadowSlot, static_cast<uint8_t>(255 - blend));
}

void C_BaseEntity::SpawnLightEffects() {
    // The entity the view is seen from would light its own eyes.
    if (g_pRenderView && g_pRenderView->GetViewEntityIndex() == index) return;
    if (!g_pEngineEffects || !(m_fEffects & (EF_BRIGHTLIGHT | EF_DIMLIGHT))) return;
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    constexpr float kLifetime = 0.001f;  // relit every frame the effect stays on
    const Vector& origin = GetWorldPosition();
    if (m_fEffects & EF_BRIGHTLIGHT) {
        // The allocator may have no light to give, in which case the effect is skipped for this
        // call.
        if (dlight_t* light = g_pEngineEffects->CL_AllocDlight(index)) {
            light->origin[0] = origin.x;
            light->origin[1] = origin.y;
            light->origin[2] = origin.z + 16.0f;
            light->r = light->g = light->b = 250;
            // A new radius is drawn on every call, which makes the light waver between 400 and 432
            // units.
            light->radius = EngineRandomFloat(400.0f, 432.0f);
            light->die = now + kLifetime;
        }
    }
    if (m_fEffects & EF_DIMLIGHT) {
        if (dlight_t* light = g_pEngineEffects->CL_AllocDlight(index)) {
            light->origin[0] = origin.x;
            light->origin[1] = origin.y;
            light->origin[2] = origin.z;
            // Dimmer and smaller than the bright light, and centred on the origin itself instead
            // of 16 units above it.
            light->r = light->g = light->b = 100;
            light->radius = static_cast<float>(EngineRandomInt(200, 231));
            light->die = now + kLifetime;
        }
    }
}

// The caller supplies room for three floats. Alpha is left out, as it takes effect through the
// blend. A byte of 255 becomes 1.
void C_BaseEntity::GetTintFactors(float* rgb) {
    constexpr float kScale = 1.0f / 255.0f;
    rgb[0] = m_clrRender[0] * kScale;
    rgb[1] = m_clrRender[1] * kScale;
    rgb[2] = m_clrRender[2] * kScale;
}

// Tries the sources in order: the model's own bounds for brush and studio models, the collision
// box as it stands, the collision box turned into render space, and last an empty box.
void C_BaseEntity::GetDrawBounds(Vector& mins, Vector& maxs) {
    const int32_t type = m_Model && g_pModelInfo ? g_pModelInfo->GetModelType(m_Model) : 0;
    if (type == MODEL_TYPE_BRUSH || type == MODEL_TYPE_STUDIO) {
        g_pModelInfo->GetModelBounds(m_Model, mins, maxs);
        return;
    }
    const QAngle& collisionAngles = m_Collision.GetCollisionAngles();
    const QAngle& renderAngles = GetRenderRotation();
    // With equal angles the collision box already lies along the render axes, so no matrices are
    // needed. The comparison is exact; the slightest difference takes the longer way.
    if (collisionAngles.x == renderAngles.x && collisionAngles.y == renderAngles.y &&
        collisionAngles.z == renderAngles.z) {
        mins = m_Collision.GetBoxMins();
        maxs = m_Collision.GetBoxMaxs();
        return;
    }
    if (m_Collision.BoundingRadius() != 0.0f) {
        // Collision space to world, then world into render space.
        Matrix3x4 worldToRender, collisionToRender;
        // This inverse holds for a transform made of rotation and translation alone; a scaled one
        // would give wrong bounds.
        Matrix3x4_InvertOrthonormal(GetWorldTransform(), worldToRender);
        Matrix3x4_Concat(worldToRender, m_Collision.GetCollisionTransform(), collisionToRender);
        // The result is again a box along the axes, so it has to enclose the turned corners and
        // can be larger than the collision box.
        Bounds_Transform(collisionToRender, m_Collision.GetBoxMins(), m_Collision.GetBoxMaxs(), mins, maxs);
        return;
    }
    mins = Vector();
    maxs = Vector();
}

void C_BaseEntity::GetDrawBoundsInWorld(Vector& mins, Vector& maxs) {
    ComputeRenderableWorldBounds(this, mins, maxs);
}

void C_BaseEntity::GetShadowDrawBounds(Vector& mins, Vector& maxs, ShadowType_t) {
    // The bit is up just while GetDrawBounds runs, so that code reached from there can tell a
    // shadow's query from an ordinary one. It is cleared afterwards, not put back to an earlier
    // value.
    m_RenderFlags |= 0x1;
    GetDrawBounds(mins, maxs);
    m_RenderFlags &= static_cast<uint8_t>(~0x1);
}

bool C_BaseEntity::AcceptsProjectedTextures(uint32_t flags) {
    if (m_fEffects & EF_NODRAW) return false;
    // Requests with bit 0 set do not look at EF_NORECEIVESHADOW or the model type. They are
    // refused when a mode other than normal has an alpha of 0.
    if (flags & 1) return m_nRenderMode == kRenderNormal || m_clrRender[3] != 0;
    if (m_fEffects & EF_NORECEIVESHADOW) return false;
    return !(m_Model && g_pModelInfo && g_pModelInfo->GetModelType(m_Model) == MODEL_TYPE_STUDIO);
}

bool C_BaseEntity::GetShadowLength(float* length, ShadowType_t) const {
    // Zero means the entity sets no distance of its own; length is then left unwritten, so callers
    // must check the result.
    if (m_flShadowCastDistance == 0.0f) return false;
    *length = m_flShadowCastDistance;
    return true;
}

bool C_BaseEntity::GetShadowHeading(Vector* heading, ShadowType_t shadowType) const {
    // The question is handed on from entity to entity until one has no direction entity, which
    // answers false and leaves heading unwritten. The chain must not lead back to its start.
    C_BaseEntity* other = GetShadowDirectionEntity();
    return other ? other->GetShadowHeading(heading, shadowType) : false;
}

IClientRenderable* C_BaseEntity::GetShadowOwnerPart() {
    C_BaseEntity* parent = GetHierarchyParent();
    return parent ? parent->GetRenderPart() : nullptr;
}

// Together with GetNextShadowPeerPart this walks the direct children: first child, then peer after
// peer until null.
IClientRenderable* C_BaseEntity::GetFirstShadowChildPart() {
    C_BaseEntity* child = GetFirstHierarchyChild();
    return child ? child->GetRenderPart() : nullptr;
}

IClientRenderable* C_BaseEntity::GetNextShadowPeerPart() {
    C_BaseEntity* peer = GetNextHierarchyPeer();
    return peer ? peer->GetRenderPart() : nullptr;
}

// ---------------------------------------------------------------------------
// Tool recording

void C_BaseEntity::SetRecordingForTools(bool recording) {
    // Flag and list must change together: ToolRecordEnties finds entities by the list, and
    // RecordToolState refuses those without the flag.
    m_bRecordingForTools = recording ? 1 : 0;
    if (recording)
        ClientRecordingList()->AddToList(m_OwnHandle);
    else
        ClientRecordingList()->RemoveFromList(m_OwnHandle);
}

void C_BaseEntity::RecordToolState() {
    const int32_t frame = g_pGlobals ? g_pGlobals->framecount : 0;
    // Sends at most one state per frame, however many callers ask.
    if (!m_bRecordingForTools || m_LastToolFrame == frame) return;
    KeyValues* state = new KeyValues("entity_state");
    GetToolRecordingState(state);
    // What the state lends (an animated entity's bone list) must reach the
    // tools before the follow-up hook takes it back.
    ToolFramework_PostMessage(static_cast<int32_t>(m_ToolRecordId), state);
    FinishToolRecord(state);
    state->Destroy();
    m_LastToolFrame = frame;
}

void C_BaseEntity::GetToolRecordingState(KeyValues* record) {
    PROFILE_SCOPE("C_BaseEntity::GetToolRecordingState", BUDGETGROUP_TOOLS);
    // The record receives a pointer to this buffer, not a copy, so it has to outlive the call. It
    // is shared by all entities and overwritten by the next one, which is why RecordToolState
    // posts each state as soon as it is filled.
    static BaseEntityRecordingState_t state;
    state.m_flTime = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    const char* modelName = m_Model && g_pModelInfo ? g_pModelInfo->GetModelName(m_Model) : nullptr;
    state.m_pModelName = modelName ? modelName : "";
    const C_BaseEntity* owner = ClientEntityList().BaseEntityFromHandle(m_hOwnerEntity);
    // An entity without an owner reports 0, the same number as an owner at index 0.
    state.m_nOwner = owner ? owner->index : 0;
    state.m_fEffects = m_fEffects;
    state.m_bVisible = WantsToDraw();
    state.m_vecRenderOrigin = GetRenderPosition();
    state.m_vecRenderAngles = GetRenderRotation();
    record->SetPtr("baseentity", &state);
}

// ---------------------------------------------------------------------------
// Debug commands

ConVar r_drawrenderboxes("r_drawrenderboxes", "0", 0x4000);
ConVar r_drawmodeldecals("r_drawmodeldecals", "1", 0);

namespace {

constexpr float kPickDistance = 16384.0f;  // the whole world's extent
constexpr int32_t kPickMask = 0x0200400B;

// Everything but one entity: the pick starts inside the local player.
class SkipEntityFilter final : public ITraceFilter {
public:
    // The pointer is borrowed and read on each test, so the skipped entity must not be null and
    // must outlive the trace.
    explicit SkipEntityFilter(const C_BaseEntity* skip) : m_pSkip(skip) {}
    bool ShouldHitEntity(IHandleEntity* entity, int32_t) override {
        // Handles are compared because the trace deals in IHandleEntity pointers, which need not
        // equal a C_BaseEntity pointer to the same object.
        return !entity || entity->GetOwnHandle() != m_pSkip->GetOwnHandle();
    }
    TraceType_t GetTraceType() const override { return TRACE_ENTITIES_ONLY; }

private:
    const C_BaseEntity* m_pSkip;
};

// The entity the command names by index, else the one under the crosshair.
// A named index is checked against the entity list: a slot out of range or
// empty names nothing.
C_BaseEntity* DebugCommandTarget() {
    if (g_pEngineClient && g_pEngineClient->Cmd_Argc() >= 2) {
        const char* argument = g_pEngineClient->Cmd_Argv(1);
        // Text that is not a number parses as 0 and so names entity 0. An explicit -1 counts as no
        // index and falls through to the crosshair.
        const int32_t entityIndex = argument ? static_cast<int32_t>(std::strtol(argument, nullptr, 10)) : -1;
        if (entityIndex != -1) {
            if (entityIndex < 0 || entityIndex >= NUM_ENT_ENTRIES) {
                Warning("No entity %d\n", entityIndex);
                return nullptr;
            }
            return ClientEntityList().BaseEntityAtIndex(entityIndex);
        }
    }
    // Otherwise the first entity on the line from the local player's eyes
    // along the view.
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || !g_pEngineTrace || !g_pEngineClient) return nullptr;
    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);
    Vector forward;
    QAngle_ToForward(angles, forward);
    const Vector start = player->GetViewPoint();
    RaySweep ray;
    ray.Init(start, start + forward * kPickDistance);
    SkipEntityFilter filter(player);
    TraceResult trace;
    g_pEngineTrace->TraceRay(ray, static_cast<uint32_t>(kPickMask), &filter, &trace);
    // A fraction of 1 means the ray ran its full length without hitting anything.
    if (trace.fraction >= 1.0f || !trace.entity) return nullptr;
    return ClientEntityList().BaseEntityFromHandle(trace.entity->GetOwnHandle());
}

void ToggleDebugBits(uint8_t bits) {
    // Flips the bits, so repeating a command on the same entity turns its box off again and leaves
    // the other boxes alone. DrawDebugBoxes reads them at the next draw.
    if (C_BaseEntity* target = DebugCommandTarget()) target->m_DebugDrawBits ^= bits;
}

void RemoveDecalsCommand() {
    C_BaseEntity* target = DebugCommandTarget();
    if (!target || !target->GetModel() || !g_pModelInfo || !g_pModelRender) return;
    if (g_pModelInfo->GetModelType(target->GetModel()) != MODEL_TYPE_STUDIO) return;
    const ModelInstanceHandle_t instance = target->GetModelInstanceSlot();
    // The instance is made on demand, so a studio model may not have one yet; then there are no
    // decals to remove.
    if (instance != MODEL_INSTANCE_INVALID) g_pModelRender->RemoveAllDecals(instance);
}

void BoundingBoxCommand() { ToggleDebugBits(kDebugDrawCollisionBox); }
void AbsBoxCommand() { ToggleDebugBits(kDebugDrawSurroundingBox); }
void RenderBoxCommand() { ToggleDebugBits(kDebugDrawRenderBox); }

}  // namespace

// This and the three box commands also take an entity index as an argument, which replaces the
// crosshair pick.
ConCommand cl_removedecals("cl_removedecals", RemoveDecalsCommand,
                           "Remove the decals from the entity under the crosshair.", 0x4000);
ConCommand cl_ent_bbox("cl_ent_bbox", BoundingBoxCommand,
                       "Displays the client's bounding box for the entity under the crosshair.", 0x4000);
ConCommand cl_ent_absbox("cl_ent_absbox", AbsBoxCommand,
                         "Displays the client's absbox for the entity under the crosshair.", 0x4000);
ConCommand cl_ent_rbox("cl_ent_rbox", RenderBoxCommand,
                       "Displays the client's render box for the entity under the crosshair.", 0x4000);

// ---------------------------------------------------------------------------
// Render-start passes

void C_BaseEntity::ToolRecordEnties() {
    PROFILE_SCOPE("C_BaseEntity::ToolRecordEnties", BUDGETGROUP_TOOLS);
    // Only the tools put entities on the recording list, so an empty list is
    // the common case of no tools at all.
    IRecordingList* list = ClientRecordingList();
    // The count is read anew on each pass, so the loop stays within the list if recording an
    // entity changes it. Entries that no longer resolve to an entity are skipped.
    for (int32_t i = 0; i < list->Count(); ++i) {
        if (C_BaseEntity* entity = list->Get(i)) entity->RecordToolState();
    }
}
