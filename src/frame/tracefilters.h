// The standard trace filters: which entities a trace may hit. Every trace of
// bullets, movement and the game passes through one of these.
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "math/vector.h"

class C_BaseEntity;
class IHandleEntity;

// The entity behind a handle entity the trace service reports; every one is
// a client object. Null for none.
C_BaseEntity* Trace_EntityOf(IHandleEntity* handleEntity);

// Contents-mask bits the standard rules look at.
constexpr int32_t kTraceMaskWindowBit = 0x2;         // translucent entities count
constexpr int32_t kTraceMaskLadderMoveBit = 0x4000;  // entities of move type 7 count
constexpr int32_t kTraceMaskMonsterBit = 0x2000000;  // entities that are not solid brushes count
// The move type the ladder bit is about.
constexpr uint8_t kMoveTypeLadder = 7;

// The rules every filter applies first: non-brush solids only with the
// monster bit, translucent ones only with the window bit, move type 7 only
// with the ladder bit. True for a handle with no entity behind it.
bool Trace_ShouldHitStandard(IHandleEntity* handleEntity, int32_t contentsMask);
// False when touched is pass, or either owns the other.
bool Trace_PassesEntityFilter(IHandleEntity* touched, IHandleEntity* pass);
// A swept box against that one entity, mask -1; an entity that does not
// accept the group (or none) gives an empty result with fraction 1.
void Trace_AgainstEntity(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs,
                         C_BaseEntity* entity, int32_t collisionGroup, TraceResult* result);

// The filter base: every kind of object.
class CTraceFilter : public ITraceFilter {
public:
    TraceType_t GetTraceType() const override { return TRACE_EVERYTHING; }
    virtual const char* GetFilterClassName() const { return "CTraceFilter"; }
    virtual void SetPassEntity(IHandleEntity* entity) { (void)entity; }

protected:
    ~CTraceFilter() = default;
};

// The world alone: no entity is ever offered.
class CTraceFilterWorldOnly final : public CTraceFilter {
public:
    bool ShouldHitEntity(IHandleEntity*, int32_t) override { return false; }
    TraceType_t GetTraceType() const override { return TRACE_WORLD_ONLY; }
    const char* GetFilterClassName() const override { return "CTraceFilterWorldOnly"; }
};

class CTraceFilterSimple : public CTraceFilter {
public:
    CTraceFilterSimple(IHandleEntity* passEntity, int32_t collisionGroup)
        : m_pPassEnt(passEntity), m_collisionGroup(collisionGroup) {}
    virtual ~CTraceFilterSimple() = default;

    bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) override;
    const char* GetFilterClassName() const override { return "CTraceFilterSimple"; }
    void SetPassEntity(IHandleEntity* entity) override { m_pPassEnt = entity; }

    IHandleEntity* GetPassEntity() const { return m_pPassEnt; }
    int32_t GetCollisionGroup() const { return m_collisionGroup; }
    void SetCollisionGroup(int32_t group) { m_collisionGroup = group; }

private:
    IHandleEntity* m_pPassEnt;  // borrowed; may be null
    int32_t m_collisionGroup;
};

class CTraceFilterSkipTwoEntities : public CTraceFilterSimple {
public:
    CTraceFilterSkipTwoEntities(IHandleEntity* passEntity, IHandleEntity* passEntity2, int32_t collisionGroup)
        : CTraceFilterSimple(passEntity, collisionGroup), m_pPassEnt2(passEntity2) {}

    bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) override;
    const char* GetFilterClassName() const override { return "CTraceFilterSkipTwoEntities"; }

    void SetPassEntity2(IHandleEntity* entity) { m_pPassEnt2 = entity; }

private:
    IHandleEntity* m_pPassEnt2;  // borrowed; may be null
};

// The simple filter that also lets traces pass through NPCs and players:
// feet placed on the ground must not stand on the characters around them.
// It answers to the simple filter's name.
class CTraceFilterSkipNPCsAndPlayers : public CTraceFilterSimple {
public:
    CTraceFilterSkipNPCsAndPlayers(IHandleEntity* passEntity, int32_t collisionGroup)
        : CTraceFilterSimple(passEntity, collisionGroup) {}

    bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) override;
};
