// The entity base's thinking and client simulation: the main think and the
// named think contexts that the tick-based think simulation runs, the client
// think, the touch hook, and the entity's physics object with the solid checks
// and collision rules that go with it.
//
// Sections:
//   ticks and contexts
//   scheduling
//   run hooks and the client think
//   the physics object
//   solidity and collision rules
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/enginerender.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/physobjectutil.h"
#include "frame/clientsystems.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

namespace {

// Context names agree when their first this many characters do.
constexpr size_t kThinkContextNameMatch = 32;

// The shadow controller may move the object this fast: fast enough that it
// never lags behind the entity it follows.
constexpr float kShadowMaxSpeed = 10000.0f;         // units/s
constexpr float kShadowMaxAngularSpeed = 10000.0f;  // degrees/s

}  // namespace

// ---------------------------------------------------------------------------
// Ticks and contexts

int32_t C_BaseEntity::TimeToThinkTick(float time) {
    if (time == THINK_NEVER) return -1;
    const float interval = g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
    const float ticks = time / interval + 0.5f;
    // Without a tick interval, or for a time no tick can hold, the tick is
    // kept in range rather than converted out of it.
    if (std::isnan(ticks)) return 0;
    if (ticks >= 2147483648.0f) return INT32_MAX;
    if (ticks <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(ticks);
}

int32_t C_BaseEntity::FindThinkContext(const char* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < m_ThinkContexts.Count(); ++i) {
        // Empty names are pooled as null.
        const char* contextName = m_ThinkContexts[i].name ? m_ThinkContexts[i].name : "";
        if (std::strncmp(contextName, name, kThinkContextNameMatch) == 0) return i;
    }
    return -1;
}

int32_t C_BaseEntity::RegisterThinkContext(const char* name) {
    const int32_t found = FindThinkContext(name);
    if (found != -1) return found;
    const char* pooled = GameStrings_Intern(name);
    // The pool ignores letter case, so a name that differs from a context's
    // only in case comes back as that context's name. Its context is the one
    // meant: a new one would never be found by the name asked for, and every
    // later call would add another.
    if (pooled) {
        for (int32_t i = 0; i < m_ThinkContexts.Count(); ++i)
            if (m_ThinkContexts[i].name == pooled) return i;
    }
    ThinkContext context;
    context.function = nullptr;
    context.name = pooled;
    context.nextThinkTick = 0;
    context.lastThinkTick = 0;
    return m_ThinkContexts.Append(context);
}

bool C_BaseEntity::HasScheduledThink() const {
    if (m_nNextThinkTick > 0) return true;
    for (int32_t i = 0; i < m_ThinkContexts.Count(); ++i)
        if (m_ThinkContexts[i].nextThinkTick > 0) return true;
    return false;
}

void C_BaseEntity::UpdateNoThinkFlag(bool scheduled) {
    if (scheduled) {
        m_iEFlags &= ~EFL_NO_THINK_SCHEDULED;
    } else if (!(m_iEFlags & EFL_NO_THINK_SCHEDULED) && !HasScheduledThink()) {
        m_iEFlags |= EFL_NO_THINK_SCHEDULED;
    }
}

// ---------------------------------------------------------------------------
// Scheduling

EntityThinkFn C_BaseEntity::ScheduleContextThink(EntityThinkFn function, float time, const char* context) {
    if (!context) {
        m_ThinkFunc = function;
        return function;
    }
    const int32_t index = RegisterThinkContext(context);
    const int32_t tick = TimeToThinkTick(time);
    m_ThinkContexts[index].function = function;
    if (time != 0.0f) m_ThinkContexts[index].nextThinkTick = tick;
    UpdateNoThinkFlag(tick != -1);
    return function;
}

void C_BaseEntity::ScheduleThink(float time, const char* context) {
    const int32_t tick = TimeToThinkTick(time);
    if (context)
        m_ThinkContexts[RegisterThinkContext(context)].nextThinkTick = tick;
    else
        m_nNextThinkTick = tick;
    UpdateNoThinkFlag(tick != -1);
}

void C_BaseEntity::SetNextThinkByIndex(int32_t contextIndex, float time) {
    // Only index -1 and the contexts that exist name a think.
    if (contextIndex != -1 && !m_ThinkContexts.IsValidIndex(contextIndex)) return;
    const int32_t tick = TimeToThinkTick(time);
    if (contextIndex == -1)
        m_nNextThinkTick = tick;
    else
        m_ThinkContexts[contextIndex].nextThinkTick = tick;
    UpdateNoThinkFlag(tick != -1);
}

void C_BaseEntity::SetLastThinkByIndex(int32_t contextIndex, float time) {
    if (contextIndex == -1)
        m_PrevThinkTick = TimeToThinkTick(time);
    else if (m_ThinkContexts.IsValidIndex(contextIndex))
        m_ThinkContexts[contextIndex].lastThinkTick = TimeToThinkTick(time);
}

int32_t C_BaseEntity::GetThinkTick(int32_t contextIndex) const {
    if (contextIndex == -1) return m_nNextThinkTick;
    return m_ThinkContexts.IsValidIndex(contextIndex) ? m_ThinkContexts[contextIndex].nextThinkTick : -1;
}

int32_t C_BaseEntity::GetScheduledThinkTick(const char* context) const {
    if (!context) return m_nNextThinkTick;
    const int32_t index = FindThinkContext(context);
    return index == -1 ? -1 : m_ThinkContexts[index].nextThinkTick;
}

// ---------------------------------------------------------------------------
// Run hooks and the client think

void C_BaseEntity::RunThinkFunc() {
    // A member pointer carries the adjustment to the class that declared the
    // function, so a subclass's think runs on the right part of the object.
    if (m_ThinkFunc) (this->*m_ThinkFunc)();
}

void C_BaseEntity::RunTouchFunc(C_BaseEntity* other) {
    if (m_TouchFunc) (this->*m_TouchFunc)(other);
}

void C_BaseEntity::ScheduleClientThink(float time) { ClientThinkList()->ScheduleThink(m_OwnHandle, time); }

// ---------------------------------------------------------------------------
// The physics object

void C_BaseEntity::DravixSetObject(IPhysicsObject* object) {
    if (object && m_PhysicsBody && object != m_PhysicsBody) {
        Warning("Overwriting physics object for %s\n", GetTypeLabel());
        // The old object would stay in the physics world naming this entity
        // as its owner after the entity has gone.
        PhysDestroyObject(m_PhysicsBody, this);
    }
    m_PhysicsBody = object;
}

void C_BaseEntity::DravixReleaseObject() {
    if (!m_PhysicsBody) return;
    PhysDestroyObject(m_PhysicsBody, this);
    m_PhysicsBody = nullptr;
}

int32_t C_BaseEntity::DravixListObjects(IPhysicsObject** list, int32_t capacity) {
    if (!m_PhysicsBody || capacity <= 0 || !list) return 0;
    list[0] = m_PhysicsBody;
    return 1;
}

IPhysicsObject* C_BaseEntity::DravixInitNormal(int32_t solidType, int32_t solidFlags, bool createAsleep,
                                               PhysSolid* solid) {
    DravixReleaseObject();
    m_Collision.SetSolidKind(solidType);
    m_Collision.SetSolidBits(static_cast<uint16_t>(solidFlags));
    if (solidType == SOLID_KIND_NONE) return nullptr;

    IPhysicsObject* object =
        PhysModelCreate(this, GetModelSlot(), GetWorldPosition(), GetWorldRotation(), solid);
    if (!object) return nullptr;
    DravixSetObject(object);
    SetMovementKind(MOVETYPE_VPHYSICS, 0);
    if (!createAsleep) object->Wake();
    return object;
}

IPhysicsObject* C_BaseEntity::DravixInitShadow(bool allowMotion, bool allowRotation, PhysSolid* solid) {
    DravixReleaseObject();
    const int32_t solidType = m_Collision.GetSolidKind();
    if (solidType == SOLID_KIND_NONE) return nullptr;

    IPhysicsObject* object = nullptr;
    const Vector& origin = GetWorldPosition();
    if (solidType == SOLID_KIND_AXIS_BOX)
        object = PhysModelCreateBoxUnrotated(this, m_Collision.GetBoxMins(), m_Collision.GetBoxMaxs(), origin,
                                             false);
    else if (solidType == SOLID_KIND_TURNED_BOX)
        object = PhysModelCreateBox(this, m_Collision.GetBoxMins(), m_Collision.GetBoxMaxs(), origin,
                                    GetWorldRotation(), false);
    else
        object = PhysModelCreate(this, GetModelSlot(), origin, GetWorldRotation(), solid);
    if (!object) return nullptr;

    DravixSetObject(object);
    object->SetupAsShadow(kShadowMaxSpeed, kShadowMaxAngularSpeed, allowMotion, allowRotation);
    object->MoveShadow(GetWorldPosition(), GetWorldRotation(), false, 0.0f);
    return object;
}

void C_BaseEntity::DravixUpdate(IPhysicsObject* object) {
    if (m_MoveType != MOVETYPE_VPHYSICS || !object) return;
    if (GetHierarchyParent()) {
        // A parented entity's place comes from its parent; the object
        // follows it, not the other way round.
        DevWarning("Updating physics on object in hierarchy %s!\n", GetEntityClassName());
        return;
    }

    Vector origin;
    QAngle angles;
    object->GetPosition(&origin, &angles);
    if (IsInfOrNan(angles.x) || IsInfOrNan(angles.y) || IsInfOrNan(angles.z)) {
        Msg("Infinite angles from dravix! (entity %s)\n", GetEntityClassName());
        angles = QAngle();
    }
    if (!IsInfOrNan(origin.x) && !IsInfOrNan(origin.y) && !IsInfOrNan(origin.z))
        SetWorldPosition(origin);
    else
        Msg("Infinite origin from dravix! (entity %s)\n", GetEntityClassName());
    SetWorldRotation(angles);

    // Settling debris stops colliding with what ignores plain debris once
    // it has come to rest.
    if (object->IsAsleep() && m_CollisionGroup == COLLISION_GROUP_SETTLING_DEBRIS)
        SetCollisionClass(COLLISION_GROUP_DEBRIS);
}

// ---------------------------------------------------------------------------
// Solidity and collision rules

bool C_BaseEntity::IsSolidNow() const {
    return m_Collision.GetSolidKind() != SOLID_KIND_NONE &&
           !(m_Collision.GetSolidBits() & SOLIDBIT_NOT_SOLID);
}

bool C_BaseEntity::IsBrushSolid() const {
    const int32_t solidType = m_Collision.GetSolidKind();
    if (solidType == SOLID_KIND_BRUSH) return true;
    return solidType == SOLID_KIND_PHYSICS && m_Model && g_pModelInfo &&
           g_pModelInfo->GetModelType(m_Model) == MODEL_TYPE_BRUSH;
}

bool C_BaseEntity::CanBeStoodOn() const {
    if (m_Collision.GetSolidBits() & SOLIDBIT_NOT_STANDABLE) return false;
    const int32_t solidType = m_Collision.GetSolidKind();
    if (solidType == SOLID_KIND_BRUSH || solidType == SOLID_KIND_PHYSICS || solidType == SOLID_KIND_AXIS_BOX)
        return true;
    return IsBrushSolid();
}

void C_BaseEntity::SetCollisionClass(int32_t group) {
    if (m_CollisionGroup == group) return;
    m_CollisionGroup = group;
    RefreshCollisionRules();
}

void C_BaseEntity::RefreshCollisionRules() {
    constexpr int32_t kMaxObjects = 32;
    IPhysicsObject* objects[kMaxObjects];
    const int32_t count = DravixListObjects(objects, kMaxObjects);
    for (int32_t i = 0; i < count && i < kMaxObjects; ++i)
        if (objects[i]) objects[i]->RecheckCollisionFilter();
}
