// Temporary entities: the networked temp-entity classes and the local
// temp-entity manager.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_RecipientFilter;

class C_BaseTempEntity {
public:
    // Runs the precache of every temp-entity class (once, at start-up).
    static void PrecacheAllClasses();
    // Deletes every temp entity made as an entity (level start, shutdown).
    static void ClearDynamicTempEnts();
    // Deletes the temp entities whose life is over, keeps the others.
    static void ExpireDynamicTempEnts();
};

class ITempEnts {
public:
    virtual ~ITempEnts() = default;
    virtual void Init() = 0;
    virtual void Reset() = 0;
    virtual void LevelInit() = 0;
    virtual void LevelShutdown() = 0;
    virtual void Update() = 0;
    virtual void Clear() = 0;
};

// The pool, the priorities and the per-frame step come with the temp-entity
// code; until then the manager never holds an entity.
class CTempEnts : public ITempEnts {
public:
    void Init() override { Clear(); }
    void Reset() override { LevelShutdown(); }
    void LevelInit() override {}
    void LevelShutdown() override { Clear(); }
    void Update() override {}
    void Clear() override {}
};

extern ITempEnts* g_pTempEnts;

// The temporary-entity interface's smoke effect. Stand-in: the smoke sprite
// itself comes with the effects code; today each call is recorded.
void TempEntity_Smoke(const C_RecipientFilter& filter, float delay, const Vector* position,
                      int32_t modelIndex, float scale, int32_t frameRate);

struct TempEntSmokeRecord {
    int32_t recipients = 0;  // the filter's recipient count
    int32_t firstRecipient = -1;
    float delay = 0.0f;
    Vector position;
    int32_t modelIndex = 0;
    float scale = 0.0f;
    int32_t frameRate = 0;
};
int32_t TempEntSmoke_Count();
const TempEntSmokeRecord& TempEntSmoke_Last();
void TempEntSmoke_Clear();

// Model index of the smoke sprite the world entity precaches. Stand-in: set
// by whoever precaches it (the world entity, once it does; tests directly).
uint16_t WorldSmokeSpriteIndex();
void SetWorldSmokeSpriteIndex(uint16_t modelIndex);
