// Temporary entities: the networked temp-entity classes and the local
// temp-entity manager.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "entities/ehandle.h"
#include "lattice/convar.h"
#include "math/vector.h"

class C_RecipientFilter;

class ITempEnts {
public:
    virtual ~ITempEnts() = default;
    virtual void Init() = 0;
    virtual void Reset() = 0;
    virtual void LevelInit() = 0;
    virtual void LevelShutdown() = 0;
    virtual void Update() = 0;
    virtual void Clear() = 0;
    // A muzzle flash of a kind (0..7, by the animation code's word table) at
    // a transform, drawn for the entity of the handle.
    virtual void MuzzleFlash(const Vector& origin, const QAngle& angles, int32_t kind, EHandle entity,
                             bool firstPerson) = 0;
    // The same, following an attachment (1-based) of the entity.
    virtual void MuzzleFlashAttached(int32_t kind, EHandle entity, int32_t attachment, bool firstPerson) = 0;
    // A spent shell thrown from a transform; the entity's angles give the
    // throw its sideways direction.
    virtual void EjectBrass(const Vector& origin, const QAngle& angles, const QAngle& entityAngles,
                            int32_t shellType) = 0;
};

// One muzzle-flash or brass call of the manager.
struct TempEntFlashRecord {
    enum Kind : int32_t { kAtTransform, kAttached, kBrass };
    Kind call = kAtTransform;
    Vector origin;  // transform and brass calls
    QAngle angles;
    QAngle entityAngles;  // brass
    int32_t kind = 0;     // flash kind, or shell type for brass
    EHandle entity;
    int32_t attachment = 0;  // attached calls, 1-based
    bool firstPerson = false;
};

// The pool, the priorities and the per-frame step come with the temp-entity
// code; until then the manager never holds an entity. Stand-in: muzzle
// flashes and brass are not drawn; each call is recorded.
class CTempEnts : public ITempEnts {
public:
    void Init() override { Clear(); }
    void Reset() override { LevelShutdown(); }
    void LevelInit() override {}
    void LevelShutdown() override { Clear(); }
    void Update() override {}
    void Clear() override {}
    void MuzzleFlash(const Vector& origin, const QAngle& angles, int32_t kind, EHandle entity,
                     bool firstPerson) override;
    void MuzzleFlashAttached(int32_t kind, EHandle entity, int32_t attachment, bool firstPerson) override;
    void EjectBrass(const Vector& origin, const QAngle& angles, const QAngle& entityAngles,
                    int32_t shellType) override;
};

// The manager's calls above since the last clear, oldest first; only the
// most recent kTempEntFlashRecords are kept.
constexpr int32_t kTempEntFlashRecords = 32;
int32_t TempEntFlashes_Count();
// Null outside 0..count-1.
const TempEntFlashRecord* TempEntFlashes_At(int32_t i);
void TempEntFlashes_Clear();

extern ITempEnts* g_pTempEnts;

// Enables the short dynamic light of a muzzle flash ("1").
extern ConVar muzzleflash_light;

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
