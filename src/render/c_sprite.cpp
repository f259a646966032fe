/*
 * Keeps a sprite entity whose scale and brightness ramp toward target values and whose frames
 * advance with time, and draws it. Targets come from the network, from SpawnLocal or from
 * ChangeScale and ChangeBrightness, which just store them; RunClientThink sees that a target
 * differs from the ramp's destination and starts a new ramp. GetDrawScale and GetDrawBrightness
 * work out the value for the current time on request, for drawing and the tool record. Frame
 * animation is a separate think that TurnOn starts and TurnOff stops. Binding supplies the
 * sprite's size and frame count, or null when the model is not a sprite.
 */
#include "render/c_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "engine/enginerender.h"
#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/beams.h"
#include "render/spritematerialbinding.h"
#include "render/viewvectors.h"

// ============================================================================
// Receive table, data description and registration
// ============================================================================

namespace {

// The server sends the flag as a byte; any value but 0 is true.
void RecvProxy_ByteToBool(const NetReceiveProxyData* data, void*, void* out) {
    *static_cast<bool*>(out) = data->m_Value.m_Int != 0;
}

// Map scales beyond this are held to it at spawn.
constexpr float kMaxSpriteScale = 64.0f;
// Effect bits a sprite adds at spawn: it casts no shadow and receives none.
constexpr int32_t kSpriteSpawnEffects = 0x10 | 0x40;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SPRITE_FIELD(field) static_cast<int32_t>(offsetof(C_Sprite, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Sprite)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_hAttachedToEntity", SPRITE_FIELD(m_hAttachedToEntity), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_nAttachment", SPRITE_FIELD(m_nAttachment), 4),
    NetProp_Float("m_flScaleTime", SPRITE_FIELD(m_flScaleTime)),
    NetProp_Float("m_flSpriteScale", SPRITE_FIELD(m_flSpriteScale), 4, 0, &C_Sprite::RecvProxy_SpriteScale),
    NetProp_Float("m_flSpriteFramerate", SPRITE_FIELD(m_flSpriteFramerate)),
    NetProp_Float("m_flGlowProxySize", SPRITE_FIELD(m_flGlowProxySize)),
    NetProp_Float("m_flHDRColorScale", SPRITE_FIELD(m_flHDRColorScale)),
    NetProp_Float("m_flFrame", SPRITE_FIELD(m_flFrame)),
    NetProp_Float("m_flBrightnessTime", SPRITE_FIELD(m_flBrightnessTime)),
    NetProp_Int("m_nBrightness", SPRITE_FIELD(m_nBrightness), 4),
    NetProp_Int("m_bWorldSpaceScale", SPRITE_FIELD(m_bWorldSpaceScale), 1, 0, RecvProxy_ByteToBool),
END_NET_RECV_TABLE()
// clang-format on

datadesc_t* C_Sprite::GetSaveFieldList() {
    // Both statics are built once, on the first call, and stay alive because the caller receives a
    // pointer to s_Desc. The ramp's start values, destinations and start times are not in the
    // list.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_EHANDLE, "m_hAttachedToEntity", SPRITE_FIELD(m_hAttachedToEntity), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_nAttachment", SPRITE_FIELD(m_nAttachment), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flScaleTime", SPRITE_FIELD(m_flScaleTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flSpriteScale", SPRITE_FIELD(m_flSpriteScale), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flSpriteFramerate", SPRITE_FIELD(m_flSpriteFramerate), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flFrame", SPRITE_FIELD(m_flFrame), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flBrightnessTime", SPRITE_FIELD(m_flBrightnessTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_nBrightness", SPRITE_FIELD(m_nBrightness), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flLastTime", SPRITE_FIELD(m_flLastTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flMaxFrame", SPRITE_FIELD(m_flMaxFrame), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flDieTime", SPRITE_FIELD(m_flDieTime), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "C_Sprite", C_BaseEntity::GetSaveFieldList());
    return &s_Desc;
}

#undef SPRITE_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_SpriteClass("CSprite", &C_Sprite::CreateNetworked, nullptr, &DT_Sprite::g_RecvTable);
// Ties the map name "env_sprite" to CreateFromMap, while the entry above ties the network name to
// CreateNetworked and the receive table.
CClassMapRegistration g_SpriteMapClass("env_sprite", "CSprite", static_cast<int32_t>(sizeof(C_Sprite)),
                                       &C_Sprite::CreateFromMap);
}  // namespace

C_Sprite::C_Sprite() = default;

NetClassEntry* C_Sprite::GetNetClassEntry() { return &g_SpriteClass; }

IClientNetworkable* C_Sprite::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Sprite>(entityIndex, serial);
}

C_BaseEntity* C_Sprite::CreateFromMap() { return new C_Sprite; }

// Stands in for a plain copy of the received float, because a new scale also makes the stored
// surrounding box stale. The object pointer goes through C_BaseEntity first, so that the second
// cast is a checked class conversion rather than a bare reinterpretation.
void C_Sprite::RecvProxy_SpriteScale(const NetReceiveProxyData* data, void* object, void*) {
    C_Sprite* sprite = static_cast<C_Sprite*>(static_cast<C_BaseEntity*>(object));
    const float scale = data->m_Value.m_Float;
    // A repeated value leaves the box valid, so updates that do not change the scale cost no
    // recomputation.
    if (sprite->m_flSpriteScale == scale) return;
    sprite->m_flSpriteScale = scale;
    sprite->m_Collision.InvalidateSurroundingBox();
}

// ============================================================================
// Helpers
// ============================================================================

CSpriteMaterialBinding* C_Sprite::Binding() const {
    // The type test must come before the cast: the model's data is a sprite binding only for
    // sprite models. Callers have to handle null, which also covers an entity with no model yet.
    if (!m_Model || !g_pModelInfo || g_pModelInfo->GetModelType(m_Model) != MODEL_TYPE_SPRITE) return nullptr;
    return static_cast<CSpriteMaterialBinding*>(g_pModelInfo->GetModelSpriteData(m_Model));
}

C_BaseEntity* C_Sprite::AttachedTo() const { return ClientEntityList().BaseEntityFromHandle(m_hAttachedToEntity); }

float C_Sprite::RenderScale() const {
    float scale = GetDrawScale();
    if (m_bWorldSpaceScale) {
        // A sprite with no width or height keeps its scale: there is no side
        // to measure it against.
        const CSpriteMaterialBinding* sprite = Binding();
        // The smaller side is the divisor: a world scale of 32 on a 64 by 128 sprite gives 32 / 64
        // = 0.5. Without a binding the side is 0 and the scale stays undivided.
        const int32_t side = sprite ? std::min(sprite->m_width, sprite->m_height) : 0;
        if (side != 0) scale /= static_cast<float>(side);
    }
    return scale;
}

// ============================================================================
// Spawn, on and off
// ============================================================================

void C_Sprite::SpawnLocal() {
    m_Collision.SetSolidKind(SOLID_KIND_NONE);
    SetMovementKind(MOVETYPE_NONE);
    m_flFrame = 0.0f;
    LoadAssets();
    m_Collision.SetSurroundingBoxKind(SURROUND_BY_OWNER);

    const char* name = m_ModelName;
    // With no name or no model interface the index is -1, which also skips the GetModel call
    // below.
    const int32_t modelIndex = name && g_pModelInfo ? g_pModelInfo->GetModelIndex(name) : -1;
    const model_t* model = g_pModelInfo && modelIndex != -1 ? g_pModelInfo->GetModel(modelIndex) : nullptr;
    // A model of the wrong type is reported but still set. Binding then answers null, so the
    // sprite gets one frame and DrawModel draws nothing.
    if (model && g_pModelInfo->GetModelType(model) != MODEL_TYPE_SPRITE)
        DevMsg("Setting CSprite to non-sprite model %s\n", name ? name : "NULL");
    SetModelByName(name);

    const CSpriteMaterialBinding* sprite = Binding();
    // Holds the last frame's index: 5 frames give 4, and a missing binding counts as 1 frame and
    // gives 0. It must be set before TurnOn, which reads it to decide whether to animate.
    m_flMaxFrame = static_cast<float>((sprite ? sprite->m_frameCount : 1) - 1);
    AddEffectBits(kSpriteSpawnEffects);
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
    TurnOn();

    // A yaw alone turns the sprite in its own plane: it becomes the roll.
    QAngle angles = GetLocalViewRotation();
    // For example (0, 90, 0) becomes (0, 0, 90). Angles that already have a roll are left as they
    // are.
    if (angles.y != 0.0f && angles.z == 0.0f) {
        angles.z = angles.y;
        angles.y = 0.0f;
        SetParentRelativeRotation(angles);
    }

    // NaN goes to 0 with the rest of the out-of-range values.
    const float scale = m_flSpriteScale > 0.0f ? std::min(m_flSpriteScale, kMaxSpriteScale) : 0.0f;
    // The starting brightness is the alpha of the render colour.
    m_nBrightness = m_clrRender[3];
    m_flBrightnessTime = 0.0f;
    // A time of 0 makes the scale take effect at once. Setting both ends of each ramp to the same
    // value afterwards keeps RunClientThink from seeing a new target on its first run.
    ChangeScale(scale, 0.0f);
    m_flStartScale = m_flDestScale = scale;
    m_nStartBrightness = m_nDestBrightness = m_nBrightness;
}

void C_Sprite::LoadAssets() {
    // The engine keeps the models it was asked for by name.
    if (m_ModelName && g_pModelInfo) g_pModelInfo->GetModelIndex(m_ModelName);
}

void C_Sprite::TurnOn() {
    SetEffectBits(m_fEffects & ~EF_NODRAW);
    RefreshVisibility();
    // Sprites without a frame rate, or with too few frames, get no think and stay on their current
    // frame.
    if (m_flSpriteFramerate != 0.0f && m_flMaxFrame > 1.0f) {
        ScheduleContextThink(static_cast<EntityThinkFn>(&C_Sprite::AnimateThink));
        ScheduleThink(engineglobals::Now());
        // Starting the clock here keeps the time spent turned off out of the first animation step.
        m_flLastTime = engineglobals::Now();
    }
}

// Hides the sprite and cancels the animation think. m_flFrame is not reset, so a later TurnOn goes
// on from the same frame.
void C_Sprite::TurnOff() {
    AddEffectBits(EF_NODRAW);
    ScheduleThink(THINK_NEVER);
}

void C_Sprite::AnimateThink() {
    const float now = engineglobals::Now();
    // Advances by elapsed time, not by calls, so the speed does not depend on how often the think
    // runs: 0.1 s at 10 frames/s adds 1 frame.
    m_flFrame += (now - m_flLastTime) * m_flSpriteFramerate;
    // With m_flMaxFrame at 4, a frame of 4.5 wraps to 0.5 and keeps its fraction. The test against
    // 0 keeps fmod from dividing by zero and giving NaN.
    if (m_flFrame > m_flMaxFrame && m_flMaxFrame > 0.0f) m_flFrame = std::fmod(m_flFrame, m_flMaxFrame);
    // Being due again at the current time keeps the animation running until TurnOff cancels it.
    ScheduleThink(now);
    m_flLastTime = now;
}

// Stores the target and duration without touching the ramp state; the next RunClientThink compares
// the target with m_flDestScale and starts the ramp. ChangeBrightness works the same way.
void C_Sprite::ChangeScale(float scale, float seconds) {
    m_flSpriteScale = scale;
    m_flScaleTime = seconds;
}

void C_Sprite::ChangeBrightness(int32_t brightness, float seconds) {
    m_nBrightness = brightness;
    m_flBrightnessTime = seconds;
}

// ============================================================================
// Ramps
// ============================================================================

void C_Sprite::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
    // A new sprite starts at its received values instead of ramping up from the zero defaults.
    // Later updates leave the ramp state alone, so that RunClientThink can detect the change.
    if (updateType == DATA_UPDATE_CREATED) {
        m_flStartScale = m_flDestScale = m_flSpriteScale;
        m_nStartBrightness = m_nDestBrightness = m_nBrightness;
    }
    RefreshVisibility();
}

void C_Sprite::RunClientThink() {
    const float now = engineglobals::Now();
    if (m_flSpriteScale != m_flDestScale) {
        // The order matters: the old destination becomes the start before the new target replaces
        // it. Going from 1 to 3 gives start 1 and destination 3, and the equal values then keep
        // the ramp from restarting on each run.
        m_flStartScale = m_flDestScale;
        m_flDestScale = m_flSpriteScale;
        m_flScaleTimeStart = now;
    }
    if (m_nBrightness != m_nDestBrightness) {
        m_nStartBrightness = m_nDestBrightness;
        m_nDestBrightness = m_nBrightness;
        m_flBrightnessTimeStart = now;
    }
}

float C_Sprite::GetDrawScale() const {
    const float now = engineglobals::Now();
    // A duration of 0 means no ramp and must be caught before the division below. A finished ramp
    // answers the target itself.
    if (m_flScaleTime == 0.0f || m_flScaleTimeStart + m_flScaleTime < now) return m_flSpriteScale;
    const float progress = (now - m_flScaleTimeStart) / m_flScaleTime;
    // Linear blend: from 1 to 3 over 2 s, 0.5 s after the start progress is 0.25 and the scale
    // 1.5.
    return m_flStartScale + progress * (m_flDestScale - m_flStartScale);
}

int32_t C_Sprite::GetDrawBrightness() const {
    const float now = engineglobals::Now();
    if (m_flBrightnessTime == 0.0f || m_flBrightnessTimeStart + m_flBrightnessTime < now) return m_nBrightness;
    const float progress = (now - m_flBrightnessTimeStart) / m_flBrightnessTime;
    // Brightness comes from the wire as any int: the ramp is worked in
    // floating point and held inside the int range on the way back.
    const double start = static_cast<double>(m_nStartBrightness);
    // From 255 to 0 over 2 s, 0.5 s in, this gives 255 - 0.25 * 255 = 191.25, which the final cast
    // cuts to 191.
    const double value = start + static_cast<double>(progress) * (static_cast<double>(m_nDestBrightness) - start);
    // Just NaN fails to equal itself. Converting NaN or a value outside the int range to int is
    // undefined in C++, so these three tests must come before the cast.
    if (!(value == value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// ============================================================================
// Place and bounds
// ============================================================================

const Vector& C_Sprite::GetRenderPosition() {
    // The entity's own position is the starting value; when the attached entity resolves, the
    // attachment's position is asked for instead and its angles are dropped. The returned
    // reference is to this member, so the next call changes what an earlier caller holds.
    m_vecRenderOrigin = GetWorldPosition();
    if (C_BaseEntity* attachedTo = AttachedTo()) {
        QAngle angles;
        attachedTo->GetAttachmentPose(m_nAttachment, m_vecRenderOrigin, angles);
    }
    return m_vecRenderOrigin;
}

void C_Sprite::GetDrawBounds(Vector& mins, Vector& maxs) {
    float half = GetDrawScale() * 0.5f;
    if (!m_bWorldSpaceScale) {
        const CSpriteMaterialBinding* sprite = Binding();
        // Takes the larger side, so the cube holds the sprite whichever way it faces: scale 0.5 on
        // a 64 by 128 sprite gives a half size of 0.25 * 128 = 32.
        half *= static_cast<float>(sprite ? std::max(sprite->m_width, sprite->m_height) : 1);
    }
    mins = Vector(-half, -half, -half);
    maxs = Vector(half, half, half);
}

void C_Sprite::GetWorldBounds(Vector* mins, Vector* maxs) {
    // Uses the ramp's destination instead of GetDrawScale, so the box does not change from frame
    // to frame during a ramp. Either output pointer may be null.
    float half = m_flDestScale * 0.5f;
    if (!m_bWorldSpaceScale) {
        const CSpriteMaterialBinding* sprite = Binding();
        half *= static_cast<float>(sprite ? std::max(sprite->m_width, sprite->m_height) : 1);
    }
    const Vector& origin = GetWorldPosition();
    if (mins) *mins = origin - Vector(half, half, half);
    if (maxs) *maxs = origin + Vector(half, half, half);
}

// ============================================================================
// Drawing and recording
// ============================================================================

float C_Sprite::GetGlowFactor(CSpriteMaterialBinding* sprite, const Vector& position, int32_t renderMode,
                              int32_t renderFx, int32_t alpha, float* scale) {
    return GlowFactorFor(&m_queryHandle, m_flGlowProxySize, sprite, position, renderMode, renderFx, alpha, scale);
}

int32_t C_Sprite::DrawModel(int32_t) {
    PROFILE_SCOPE("CSprite::DrawModel", BUDGETGROUP_PARTICLE_RENDERING);
    if (m_LeafHandle == INVALID_CLIENT_RENDER_HANDLE || !m_bDrawReady) return 0;
    if (View_IsTakingScreenshot() || r_drawviewmodel.GetInt() == 0) {
        // Looks at the movement parent, not the attached entity: sprites parented to a view model
        // are left out of screenshots and disappear when view models are switched off.
        C_BaseEntity* parent = ClientEntityList().BaseEntityFromHandle(m_HierarchyParent);
        C_BaseAnimating* animating = parent ? parent->AsAnimating() : nullptr;
        if (animating && animating->IsViewModelEntity()) return 0;
    }
    if (!Binding()) return 0;
    return DrawSprite(this, m_Model, GetWorldPosition(), GetWorldRotation(), m_flFrame, AttachedTo(),
                      m_nAttachment, m_nRenderMode, m_nRenderFX, GetDrawBrightness(), m_clrRender[0],
                      m_clrRender[1], m_clrRender[2], RenderScale(), m_flHDRColorScale);
}

void C_Sprite::GetToolRecordingState(KeyValues* record) {
    PROFILE_SCOPE("CSprite::GetToolRecordingState", BUDGETGROUP_TOOLS);
    C_BaseEntity::GetToolRecordingState(record);

    if (C_BaseEntity* attachedTo = AttachedTo()) {
        // The base call above must come first, since this replaces the render origin in the
        // "baseentity" record with the attachment's position. Without that record there is nothing
        // to correct.
        if (auto* base = static_cast<BaseEntityRecordingState_t*>(record->GetPtr("baseentity"))) {
            QAngle angles;
            attachedTo->GetAttachmentPose(m_nAttachment, base->m_vecRenderOrigin, angles);
        }
        C_BaseAnimating* animating = attachedTo->AsAnimating();
        record->SetInt("viewmodel", animating && animating->IsViewModelEntity() ? 1 : 0);
    }

    // Static because the record receives its address, which must stay valid after the return. All
    // sprites share it, so the next call overwrites the contents.
    static SpriteRecordingState_t s_State;
    s_State.m_flRenderScale = RenderScale();
    s_State.m_flFrame = m_flFrame;
    s_State.m_nRenderMode = m_nRenderMode;
    s_State.m_nRenderFX = m_nRenderFX != 0;
    s_State.m_RenderColor[0] = m_clrRender[0];
    s_State.m_RenderColor[1] = m_clrRender[1];
    s_State.m_RenderColor[2] = m_clrRender[2];
    s_State.m_RenderColor[3] = static_cast<uint8_t>(GetDrawBrightness());
    record->SetPtr("sprite", &s_State);
}
