/*
 * Runs a client ragdoll from creation or restore through its thinks to its release. Each think
 * first honours a pending release, then steps the joint friction and the fade. A fade that reaches
 * zero alpha only raises the release flag, so the entity is taken down at the start of a later
 * think. Saving copies the flame's settings into the entity, and restoring uses them to make a new
 * flame, after checking that the physics record is usable. Release drops the effect, the think
 * entry and the spatial entries before the ragdoll, and ends in the base class.
 */
#include "animation/c_clientragdoll.h"

#include <cstddef>

#include "animation/ragdollinfo.h"
#include "effects/c_entityflame.h"
#include "effects/c_firesmoke.h"
#include "engine/clientinterfaces.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/c_serverragdoll.h"
#include "entities/physics.h"
#include "entities/ragdoll.h"
#include "entities/ragdollregistry.h"
#include "entities/ragdollretirement.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "plinth/dbg.h"

// Both speeds are alpha units per second: from 255, a speed of 600 takes about 0.43 seconds and
// the low violence speed of 100 about 2.55.
ConVar g_ragdoll_fadespeed("g_ragdoll_fadespeed", "600", 0);
ConVar g_ragdoll_lvfadespeed("g_ragdoll_lvfadespeed", "100", 0);
ConVar g_debug_ragdoll_visualize("g_debug_ragdoll_visualize", "0", 0x4000);

namespace {

CClassMapRegistration g_ClientRagdollMapClass("client_ragdoll", "C_ClientRagdoll",
                                              static_cast<int32_t>(sizeof(C_ClientRagdoll)),
                                              &C_ClientRagdoll::CreateFromMap);

// A blast pushes the whole body; a shot pushes where it hit, harder.
constexpr int32_t kDamageBlast = 64;
constexpr float kBlastForceScale = 500.0f;
constexpr float kShotForceScale = 4000.0f;
// Render mode that draws with the entity's alpha.
constexpr uint8_t kRenderTransAlpha = 4;

}  // namespace

// ===========================================================================
// Lifetime

C_ClientRagdoll::C_ClientRagdoll(bool createPhysics) {
    m_iCurrentFriction = 0;
    m_iFrictionAnimState = kFrictionStart;
    m_bReleaseRagdoll = false;
    m_bFadeOut = false;
    m_bFadingOut = false;
    m_bImportant = false;
    SetClassNameText("client_ragdoll");
    if (createPhysics) m_pRagdoll = new CRagdoll;
}

C_ClientRagdoll::~C_ClientRagdoll() {
    // A ragdoll never released (a failed restore) still owns its elements.
    if (m_pRagdoll) {
        // Base class destructors run after this body, so the pointer is cleared first and none of
        // them meets a physics object whose ragdoll is gone.
        m_PhysicsBody = nullptr;
        delete m_pRagdoll;
        m_pRagdoll = nullptr;
    }
}

C_BaseEntity* C_ClientRagdoll::CreateFromMap() { return new C_ClientRagdoll(true); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define RAGDOLL_FIELD(field) static_cast<int32_t>(offsetof(C_ClientRagdoll, field))

// The table is built once, on the first call, and shared by all ragdolls. The moment a friction
// phase ends is stored as FIELD_TIME, while the length of a phase is a plain FIELD_FLOAT, so a new
// field needs the kind that fits its meaning.
datadesc_t* C_ClientRagdoll::GetSaveFieldList() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_BOOLEAN, "m_bFadeOut", RAGDOLL_FIELD(m_bFadeOut), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_BOOLEAN, "m_bImportant", RAGDOLL_FIELD(m_bImportant), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_iCurrentFriction", RAGDOLL_FIELD(m_iCurrentFriction), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_iMinFriction", RAGDOLL_FIELD(m_iMinFriction), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_iMaxFriction", RAGDOLL_FIELD(m_iMaxFriction), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flFrictionModTime", RAGDOLL_FIELD(m_flFrictionModTime), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "m_flFrictionTime", RAGDOLL_FIELD(m_flFrictionTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_iFrictionAnimState", RAGDOLL_FIELD(m_iFrictionAnimState), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_BOOLEAN, "m_bReleaseRagdoll", RAGDOLL_FIELD(m_bReleaseRagdoll), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_nBody", RAGDOLL_FIELD(m_nBody), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_nSkin", RAGDOLL_FIELD(m_nSkin), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_CHARACTER, "m_nRenderFX", RAGDOLL_FIELD(m_nRenderFX), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_CHARACTER, "m_nRenderMode", RAGDOLL_FIELD(m_nRenderMode), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_COLOR32, "m_clrRender", RAGDOLL_FIELD(m_clrRender), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "m_flEffectTime", RAGDOLL_FIELD(m_flEffectTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_BOOLEAN, "m_bFadingOut", RAGDOLL_FIELD(m_bFadingOut), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flScaleEnd", RAGDOLL_FIELD(m_flScaleEnd), kHitboxFlames,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flScaleTimeStart", RAGDOLL_FIELD(m_flScaleTimeStart), kHitboxFlames,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flScaleTimeEnd", RAGDOLL_FIELD(m_flScaleTimeEnd), kHitboxFlames,
                       FIELDDESC_SAVE),
        [] {
            // The physics record lives behind the pointer; the save reaches
            // it through the pointer.
            fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, "m_pRagdoll", RAGDOLL_FIELD(m_pRagdoll), 1,
                                           FIELDDESC_SAVE | FIELDDESC_POINTER);
            // Layout and size are those of the CRagdoll pointed to, not of the pointer member
            // whose offset is given above.
            f.m_pEmbedded = CRagdoll::DataDescription();
            f.m_nSizeInBytes = static_cast<int32_t>(sizeof(CRagdoll));
            return f;
        }(),
    };
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_ClientRagdoll", C_BaseAnimating::GetSaveFieldList());
    return &s_Desc;
}

#undef RAGDOLL_FIELD
#pragma GCC diagnostic pop

// ===========================================================================
// Thinking: friction and fade

void C_ClientRagdoll::ClientThink() {
    // The return matters: Release clears the ragdoll and passes the entity to the base class's
    // NetworkRelease, so none of the steps below may run on it.
    if (m_bReleaseRagdoll) {
        Release();
        return;
    }
    if (g_debug_ragdoll_visualize.GetInt() != 0 && m_pRagdoll && g_pDebugOverlay) {
        Vector mins, maxs;
        m_pRagdoll->GetBounds(&mins, &maxs);
        g_pDebugOverlay->AddBoxOverlay(m_pRagdoll->GetOrigin(), mins, maxs, QAngle(0.0f, 0.0f, 0.0f), 0, 255,
                                       0, 16, 0.0f);
    }
    AnimateFriction();
    FadeOut();
}

// Steps a small state machine: start, ramp up, hold, ramp down, done. m_flFrictionTime is the
// moment the current phase ends, and one call advances at most one phase, so even a phase of no
// length lasts until the next think. Once done, the early return leaves the constraints alone and
// stops waking the body.
void C_ClientRagdoll::AnimateFriction() {
    if (!m_pRagdoll || m_iFrictionAnimState == kFrictionDone) return;
    const RagdollRecord& record = m_pRagdoll->Record();
    const float now = engineglobals::Now();
    switch (m_iFrictionAnimState) {
        case kFrictionStart:
            m_iMinFriction = record.animfrictionmin;
            m_iMaxFriction = record.animfrictionmax;
            // With both bounds zero there is nothing to animate, so it finishes without touching a
            // constraint or waking the body.
            if (m_iMinFriction == 0 && m_iMaxFriction == 0) {
                m_iFrictionAnimState = kFrictionDone;
                return;
            }
            m_iFrictionAnimState = kFrictionRampUp;
            m_flFrictionModTime = record.animfrictiontimein;
            m_iCurrentFriction = m_iMinFriction;
            m_flFrictionTime = now + m_flFrictionModTime;
            break;
        case kFrictionRampUp: {
            const float remaining = m_flFrictionTime - now;
            // Time left runs from the full phase length down to 0 while friction runs from minimum
            // to maximum. With a 2 second phase, bounds 0 and 100 and 0.5 seconds left, the
            // friction is 75.
            m_iCurrentFriction = static_cast<int32_t>(RemapValueClamped(remaining, m_flFrictionModTime, 0.0f,
                                                                        static_cast<float>(m_iMinFriction),
                                                                        static_cast<float>(m_iMaxFriction)));
            if (remaining <= 0.0f) {
                m_flFrictionModTime = record.animfrictiontimehold;
                m_iFrictionAnimState = kFrictionHold;
                m_flFrictionTime = now + m_flFrictionModTime;
            }
            break;
        }
        // m_iCurrentFriction is not changed here, so the value the ramp ended on is applied again
        // on each think of the hold.
        case kFrictionHold:
            if (m_flFrictionTime < now) {
                m_flFrictionModTime = record.animfrictiontimeout;
                m_iFrictionAnimState = kFrictionRampDown;
                m_flFrictionTime = now + m_flFrictionModTime;
            }
            break;
        case kFrictionRampDown: {
            const float remaining = m_flFrictionTime - now;
            // The input range is the reverse of the ramp up, so no time left now means the
            // minimum: with a 2 second phase, bounds 0 and 100 and 0.5 seconds left, the friction
            // is 25.
            m_iCurrentFriction = static_cast<int32_t>(RemapValueClamped(remaining, 0.0f, m_flFrictionModTime,
                                                                        static_cast<float>(m_iMinFriction),
                                                                        static_cast<float>(m_iMaxFriction)));
            // This leaves the switch rather than the method, so the final friction still reaches
            // the joints below before later calls return early.
            if (remaining <= 0.0f) m_iFrictionAnimState = kFrictionDone;
            break;
        }
        default:
            // A restored state that is none of the above ends the animation.
            m_iFrictionAnimState = kFrictionDone;
            return;
    }

    // The count may come from a saved game, so it is capped at the array's size; a negative one
    // makes the loop run no times.
    const int32_t count = record.listCount < RAGDOLL_MAX_ELEMENTS ? record.listCount : RAGDOLL_MAX_ELEMENTS;
    for (int32_t i = 0; i < count; ++i) {
        if (IPhysicsConstraint* constraint = record.list[i].pConstraint)
            constraint->SetJointFriction(0.0f, static_cast<float>(m_iCurrentFriction));
    }
    // Woken on each step so that the simulation acts on the new friction even if the body had come
    // to rest.
    if (IPhysicsObject* object = GetPhysicsObject()) object->Wake();
}

void C_ClientRagdoll::FadeOut() {
    if (!m_bFadingOut) return;
    const float speed =
        RagdollLowViolence_IsActive() ? g_ragdoll_lvfadespeed.GetFloat() : g_ragdoll_fadespeed.GetFloat();
    SetRenderStyle(kRenderTransAlpha);
    // The result is stored back as a whole byte, so the fraction is dropped each frame: 255 at
    // speed 600 over 0.016 seconds loses 9.6 and becomes 245.
    float alpha = static_cast<float>(m_clrRender[3]) - speed * engineglobals::FrameTime();
    if (alpha < 0.0f) alpha = 0.0f;
    const int32_t value = static_cast<int32_t>(alpha);
    // A negative speed set in the convar would raise the alpha; the cap keeps the cast to a byte
    // from wrapping.
    SetRenderTintAlpha(static_cast<uint8_t>(value > 255 ? 255 : value));
    // Only a flag is set because this runs inside ClientThink, which checks it before doing
    // anything else on the next think.
    if (value == 0) m_bReleaseRagdoll = true;
}

// The fade advances only in ClientThink, so continuous thinking is requested along with it. A
// second call does no harm: the fade goes on from the current alpha.
void C_ClientRagdoll::StartFadeOut() {
    m_bFadingOut = true;
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

// ===========================================================================
// Impacts, weights, visibility

void C_ClientRagdoll::ImpactTrace(const TraceResult& trace, int32_t damageType) {
    IPhysicsObject* object = GetPhysicsObject();
    if (!object) return;
    Vector direction = trace.endpos - trace.startpos;
    if (damageType == kDamageBlast) {
        // The direction is still the whole trace here, so a blast's force grows with its length:
        // 16 units give 8000, while a shot's force is 4000 whatever the length.
        object->ApplyForceCenter(direction * kBlastForceScale);
    } else {
        // The hit point needs the full trace vector, so it is computed before the next line
        // normalizes the direction in place. For a trace of 100 units and a fraction of 0.25 it
        // lies 25 units from the start.
        const Vector hitPoint = trace.startpos + direction * trace.fraction;
        Vector_NormalizeReturnLength(direction);
        object->ApplyForceOffset(direction * kShotForceScale, hitPoint);
    }
    if (m_pRagdoll) m_pRagdoll->NoteUpdated();
}

void C_ClientRagdoll::SetupWeights() { Ragdoll_SetNeutralFace(this); }

void C_ClientRagdoll::OnPVSStatusChanged(bool inPVS) {
    if (inPVS)
        UpdateShadow();
    else
        ReleaseShadow();
}

// ===========================================================================
// Save and restore

void C_ClientRagdoll::OnSave() {
    // The cast yields null when there is no effect or it is a dissolve, and the arrays then stay
    // as they were. A slot whose fire is missing likewise keeps its earlier values.
    auto* flame = dynamic_cast<C_EntityFlame*>(ClientEntityList().BaseEntityFromHandle(m_hEffectEntity));
    if (!flame) return;
    for (int32_t i = 0; i < kHitboxFlames; ++i) {
        const C_FireSmoke* fire = flame->Fire(i);
        if (!fire) continue;
        m_flScaleEnd[i] = fire->m_flScaleEnd;
        m_flScaleTimeStart[i] = fire->m_flScaleTimeStart;
        m_flScaleTimeEnd[i] = fire->m_flScaleTimeEnd;
    }
}

// The steps build on each other: a model first, then a usable physics record, then the effect, the
// physics activation and finally the render entries and thinking. Without a studio header even
// after setting the model by name, or without a ragdoll, the rest is skipped.
void C_ClientRagdoll::OnRestore() {
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr) {
        SetModelByName(GetModelFileName());
        hdr = GetStudioHeader();
        if (!hdr) return;
    }
    if (!m_pRagdoll) return;
    // A record without physics, or one a hostile file made unusable, goes
    // with the entity on its next think.
    if (!m_pRagdoll->IsValid()) {
        m_bReleaseRagdoll = true;
        m_PhysicsBody = nullptr;
        // Every element slot was restored whatever the count said: all of
        // them go with the record.
        m_pRagdoll->Record().listCount = RAGDOLL_MAX_ELEMENTS;
        delete m_pRagdoll;
        m_pRagdoll = nullptr;
        return;
    }

    // Dissolving is tested first, so an entity with both flags gets only the dissolve.
    // CreateRagdollDissolve stores itself as the effect entity, whereas the flame has to be stored
    // here.
    if (m_fFlags & kFlagRagdollDissolving) {
        CreateRagdollDissolve(this, m_flEffectTime);
    } else if (m_fFlags & kFlagRagdollBurning) {
        if (C_EntityFlame* flame =
                CreateRagdollFlame(this, nullptr, m_flScaleEnd, m_flScaleTimeStart, m_flScaleTimeEnd))
            SetEffectEntity(flame);
    }

    RagdollRecord& record = m_pRagdoll->Record();
    DravixSetObject(record.list[0].pObject);
    SetupBones(nullptr, -1, BONE_USED_BY_ANYTHING, engineglobals::Now());
    m_pRagdoll->ResetBookkeeping();
    PhysCollisionData* collision = g_pModelInfo ? g_pModelInfo->GetCollisionData(GetModelSlot()) : nullptr;
    Ragdoll_Activate(record, collision, GetModelSlot(), false);
    // AnimateFriction takes its phase lengths from this record, while the restored state and end
    // time let it resume in the phase that was saved.
    Ragdoll_ParseAnimatedFriction(ClientPhysics().environment, record, GetModelSlot());

    // Taken out before the bounds are computed and added again afterwards, so that the new entry
    // is made after that step. The returned radius itself is not needed.
    TakeOutOfLeafSystem();
    const float radius = m_pRagdoll->ComputeRadiusBounds(this);
    (void)radius;
    AddToLeafSystemGroup(RENDER_GROUP_OPAQUE_ENTITY);
    ReleaseShadow();
    UpdateShadow();
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
    if (m_bFadeOut) s_RagdollLRU.AddRagdoll(this, m_bImportant);
    NoteEntityBecameRagdoll(this);
    C_BaseAnimating::OnGameRestored();
    SyncToRagdoll();
}

// ===========================================================================
// Release

void C_ClientRagdoll::Release() {
    C_BaseEntity* effect = ClientEntityList().BaseEntityFromHandle(m_hEffectEntity);
    // An effect already marked for deletion is not released a second time; the handle is dropped
    // either way.
    if (effect && !(effect->m_iEFlags & EFL_KILLME)) effect->NetworkRelease();
    m_hEffectEntity = EHandle();
    if (m_ClientThinkHandle != INVALID_THINK_HANDLE) {
        // The think entry is found by the entity's own handle, so it is removed while the entity
        // still exists. Resetting the member keeps a second removal from being tried.
        ClientThinkList()->RemoveByEntity(GetOwnHandle());
        m_ClientThinkHandle = INVALID_THINK_HANDLE;
    }
    m_Collision.DestroyPartitionEntry();
    TakeOutOfLeafSystem();
    ClearRagdoll();
    // Kept last, because the steps above still use the entity's members.
    C_BaseAnimating::NetworkRelease();
}
