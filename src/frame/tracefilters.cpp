/*
 * Decides whether a trace may hit an object, in layers: shared mask rules first, then the pass
 * entity and its ownership, then the collision groups. CTraceFilterSimple combines these layers,
 * and the two derived filters each add one more exclusion around its answer. Trace_AgainstEntity
 * stands apart: it sweeps a box against one chosen entity without consulting a filter.
 */
#include "frame/tracefilters.h"

#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "entities/iclientunknown.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"

C_BaseEntity* Trace_EntityOf(IHandleEntity* handleEntity) {
    return handleEntity ? static_cast<IClientUnknown*>(handleEntity)->GetEntityBase() : nullptr;
}

bool Trace_ShouldHitStandard(IHandleEntity* handleEntity, int32_t contentsMask) {
    C_BaseEntity* entity = Trace_EntityOf(handleEntity);
    if (!entity) return true;

    const int32_t modelType = g_pModelInfo ? g_pModelInfo->GetModelType(entity->GetModel()) : 0;
    const int32_t solid = entity->GetSolidKind();
    // A brush model counts as a solid brush only with one of these two solid kinds; with another
    // kind it needs the monster bit like everything else.
    const bool solidBrush =
        modelType == MODEL_TYPE_BRUSH && (solid == SOLID_KIND_BRUSH || solid == SOLID_KIND_PHYSICS);
    // Each test can only reject, so the bits add up: a see-through entity that is no solid brush
    // needs 0x2000002, and with 0x2 alone it already fails here.
    if (!solidBrush && (contentsMask & kTraceMaskMonsterBit) == 0) return false;

    if ((contentsMask & kTraceMaskWindowBit) == 0 && entity->IsSeeThrough()) return false;
    if ((contentsMask & kTraceMaskLadderMoveBit) == 0 && entity->m_MoveType == kMoveTypeLadder) return false;
    return true;
}

bool Trace_PassesEntityFilter(IHandleEntity* touched, IHandleEntity* pass) {
    if (!pass) return true;
    // Comparing the handles first also excludes a pass object that has no entity behind it.
    if (touched == pass) return false;
    C_BaseEntity* touchedEntity = Trace_EntityOf(touched);
    C_BaseEntity* passEntity = Trace_EntityOf(pass);
    if (!touchedEntity || !passEntity) return true;
    // Only direct ownership counts, in both directions; two entities that share an owner still hit
    // each other.
    if (touchedEntity->GetOwningEntity() == passEntity) return false;
    if (passEntity->GetOwningEntity() == touchedEntity) return false;
    return true;
}

void Trace_AgainstEntity(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs,
                         C_BaseEntity* entity, int32_t collisionGroup, TraceResult* result) {
    if (!result) return;
    // The entity is asked with mask -1, the same all-ones bits that the clip below uses.
    if (entity && g_pEngineTrace && entity->AcceptsCollision(collisionGroup, -1)) {
        RaySweep ray;
        ray.InitBox(start, end, mins, maxs);
        g_pEngineTrace->ClipRayToEntity(ray, 0xFFFFFFFFu, static_cast<IClientUnknown*>(entity), result);
        return;
    }
    *result = TraceResult();
    // Fraction 1 means the sweep reached its end without a hit.
    result->fraction = 1.0f;
}

bool CTraceFilterSimple::ShouldHitEntity(IHandleEntity* handleEntity, int32_t contentsMask) {
    if (!Trace_ShouldHitStandard(handleEntity, contentsMask)) return false;
    if (m_pPassEnt && !Trace_PassesEntityFilter(handleEntity, m_pPassEnt)) return false;
    // Objects that are no entity cannot be asked about their collisions.
    C_BaseEntity* entity = Trace_EntityOf(handleEntity);
    // The standard rules answer true for such handles, so this test must come before the entity is
    // dereferenced below.
    if (!entity) return false;
    if (!entity->AcceptsCollision(m_collisionGroup, contentsMask)) return false;
    C_GameRules* rules = GameRules();
    // While no game rules exist, the entity's own answer decides alone.
    if (rules && !rules->GroupsCollide(m_collisionGroup, entity->m_CollisionGroup)) return false;
    return true;
}

bool CTraceFilterSkipTwoEntities::ShouldHitEntity(IHandleEntity* handleEntity, int32_t contentsMask) {
    // A null second entity passes this test, leaving the simple filter's result unchanged.
    if (!Trace_PassesEntityFilter(handleEntity, m_pPassEnt2)) return false;
    return CTraceFilterSimple::ShouldHitEntity(handleEntity, contentsMask);
}

bool CTraceFilterSkipNPCsAndPlayers::ShouldHitEntity(IHandleEntity* handleEntity, int32_t contentsMask) {
    if (!CTraceFilterSimple::ShouldHitEntity(handleEntity, contentsMask)) return false;
    C_BaseEntity* entity = Trace_EntityOf(handleEntity);
    return entity && !entity->IsAiCharacter() && !entity->IsPlayerEntity();
}
