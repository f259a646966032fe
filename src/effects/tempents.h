// Temporary entities: the networked temp-entity classes and the local
// temp-entity manager.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "entities/ehandle.h"
#include "lattice/convar.h"
#include "lattice/mempool.h"
#include "lattice/utllinkedlist.h"
#include "math/vector.h"

class C_RecipientFilter;
class C_BaseEntity;
class C_LocalTempEntity;
struct model_t;

class ITempEnts {
public:
    virtual ~ITempEnts() = default;
    virtual void Init() = 0;
    virtual void Reset() = 0;
    virtual void LevelInit() = 0;
    virtual void LevelShutdown() = 0;
    virtual void Update() = 0;
    virtual void Clear() = 0;
    // An animated blood sprite in a colour; `size` sets the scale.
    virtual void BloodSprite(const Vector& origin, int32_t r, int32_t g, int32_t b, int32_t a,
                             int32_t modelIndex, int32_t unusedModelIndex, float size) = 0;
    // A smoke puff that fades over an eighth of a second.
    virtual void SmokeSprite(const Vector& origin, const model_t* model, float unused, float scale) = 0;
    // A muzzle flash of a kind (0..7, by the animation code's word table)
    // for the entity of the handle. Kinds 1 to 5 only (3 as 4); it follows
    // the entity's first attachment, not the transform given.
    virtual void MuzzleFlashAt(const Vector& origin, const QAngle& angles, int32_t kind, EHandle entity,
                               bool firstPerson) = 0;
    // The same, following an attachment (1-based) of the entity.
    // `firstPerson`: the local player's own weapon as seen from its eyes.
    virtual void MuzzleFlashFromAttachment(int32_t kind, EHandle entity, int32_t attachment,
                                           bool firstPerson) = 0;
    // A spent shell (type 0..2) thrown along `directionAngles`.
    virtual void EjectShell(const Vector& origin, const QAngle& directionAngles, const QAngle& shellAngles,
                            int32_t shellType) = 0;
    virtual void SpawnLocalModel(const model_t* model, const Vector& origin, const QAngle& angles,
                                 const Vector& velocity, float lifetime, int32_t flags) = 0;
    // The gibs of a broken object of `size` around `origin`.
    virtual void BreakModel(const Vector& origin, const QAngle& angles, const Vector& size,
                            const Vector& direction, float randomization, float lifetime, int32_t count,
                            int32_t modelIndex, int32_t flags) = 0;
    virtual void Bubbles(const Vector& mins, const Vector& maxs, float height, int32_t modelIndex,
                         int32_t count, float speed) = 0;
    virtual void BubbleTrail(const Vector& start, const Vector& end, float waterHeight, int32_t modelIndex,
                             int32_t count, float speed) = 0;
    virtual void SetupSmokeSprite(C_LocalTempEntity* entity, float scale, int32_t flags) = 0;
    // Bubbles rising from the floor of a brush entity's box.
    virtual void Fizz(C_BaseEntity* entity, int32_t modelIndex, int32_t density, int32_t current) = 0;
    virtual C_LocalTempEntity* AnimatedSprite(const Vector& origin, int32_t modelIndex, float frameRate) = 0;
    virtual void SetupExplodeSprite(C_LocalTempEntity* entity, float scale) = 0;
    // Alpha is 0..1; a lifetime of 0 lives for the animation and a second.
    virtual C_LocalTempEntity* SpawnSprite(const Vector& origin, const Vector& velocity, float scale,
                                           int32_t modelIndex, int32_t renderMode, int32_t renderFx,
                                           float alpha, float lifetime, int32_t flags,
                                           const Vector& normal) = 0;
    virtual void AttachTentToPlayer(int32_t player, int32_t modelIndex, float heightOffset,
                                    float lifetime) = 0;
    virtual void KillAttachedTents(int32_t player) = 0;
    virtual void SpriteSpray(const Vector& origin, const Vector& direction, int32_t modelIndex, int32_t count,
                             int32_t speed, int32_t noise) = 0;
    virtual void SpriteTrail(const Vector& start, const Vector& end, int32_t modelIndex, int32_t count,
                             float lifetime, float scale, float amplitude, int32_t renderAmount,
                             float speed) = 0;
    virtual void SpawnRocketFlare(const Vector& origin) = 0;
    // Two slots kept for their place; they do nothing.
    virtual void ReservedSlot26(int32_t, int32_t, int32_t, int32_t) {}
    virtual void ReservedSlot27(int32_t, int32_t, int32_t, int32_t, int32_t) {}
    virtual void PlayBounceSound(C_LocalTempEntity* entity, float damping) = 0;
    // A client-side physics prop thrown at `velocity`; flags bit 0 breaks it
    // at once.
    virtual void PhysicsProp(int32_t modelIndex, int32_t skin, const Vector& origin, const QAngle& angles,
                             const Vector& velocity, int32_t flags, int32_t effects) = 0;
};

// The most local temp entities alive at once.
constexpr int32_t kMaxLocalTempEnts = 500;
// Entity blocks the pool carves at a time.
constexpr int32_t kTempEntPoolGrowth = 25;

// The local temp-entity manager. Its muzzle flashes are particle effects
// (muzzleflashparticles.cpp).
class CTempEnts : public ITempEnts {
public:
    CTempEnts();
    ~CTempEnts() override;
    CTempEnts(const CTempEnts&) = delete;
    CTempEnts& operator=(const CTempEnts&) = delete;

    void Init() override;
    void Reset() override { LevelShutdown(); }
    void LevelInit() override;
    void LevelShutdown() override { Clear(); }
    void Update() override;
    void Clear() override;
    void BloodSprite(const Vector& origin, int32_t r, int32_t g, int32_t b, int32_t a, int32_t modelIndex,
                     int32_t unusedModelIndex, float size) override;
    void SmokeSprite(const Vector& origin, const model_t* model, float unused, float scale) override;
    void MuzzleFlashAt(const Vector& origin, const QAngle& angles, int32_t kind, EHandle entity,
                       bool firstPerson) override;
    void MuzzleFlashFromAttachment(int32_t kind, EHandle entity, int32_t attachment,
                                   bool firstPerson) override;
    void EjectShell(const Vector& origin, const QAngle& directionAngles, const QAngle& shellAngles,
                    int32_t shellType) override;
    void SpawnLocalModel(const model_t* model, const Vector& origin, const QAngle& angles,
                         const Vector& velocity, float lifetime, int32_t flags) override;
    void BreakModel(const Vector& origin, const QAngle& angles, const Vector& size, const Vector& direction,
                    float randomization, float lifetime, int32_t count, int32_t modelIndex,
                    int32_t flags) override;
    void Bubbles(const Vector& mins, const Vector& maxs, float height, int32_t modelIndex, int32_t count,
                 float speed) override;
    void BubbleTrail(const Vector& start, const Vector& end, float waterHeight, int32_t modelIndex,
                     int32_t count, float speed) override;
    void SetupSmokeSprite(C_LocalTempEntity* entity, float scale, int32_t flags) override;
    void Fizz(C_BaseEntity* entity, int32_t modelIndex, int32_t density, int32_t current) override;
    C_LocalTempEntity* AnimatedSprite(const Vector& origin, int32_t modelIndex, float frameRate) override;
    void SetupExplodeSprite(C_LocalTempEntity* entity, float scale) override;
    C_LocalTempEntity* SpawnSprite(const Vector& origin, const Vector& velocity, float scale,
                                   int32_t modelIndex, int32_t renderMode, int32_t renderFx, float alpha,
                                   float lifetime, int32_t flags, const Vector& normal) override;
    void AttachTentToPlayer(int32_t player, int32_t modelIndex, float heightOffset, float lifetime) override;
    void KillAttachedTents(int32_t player) override;
    void SpriteSpray(const Vector& origin, const Vector& direction, int32_t modelIndex, int32_t count,
                     int32_t speed, int32_t noise) override;
    void SpriteTrail(const Vector& start, const Vector& end, int32_t modelIndex, int32_t count,
                     float lifetime, float scale, float amplitude, int32_t renderAmount,
                     float speed) override;
    void SpawnRocketFlare(const Vector& origin) override;
    void PlayBounceSound(C_LocalTempEntity* entity, float damping) override;
    void PhysicsProp(int32_t modelIndex, int32_t skin, const Vector& origin, const QAngle& angles,
                     const Vector& velocity, int32_t flags, int32_t effects) override;

    // ---- Allocation (every creator goes through these) ----
    // Null, with a developer warning, for a null model or a full pool.
    C_LocalTempEntity* AllocLowPriority(const Vector& origin, const model_t* model);
    // At the limit the oldest low-priority entity makes room; null, with a
    // developer warning, for a null model or when all are high priority.
    C_LocalTempEntity* AllocHighPriority(const Vector& origin, const model_t* model);
    // Frees the first low-priority entity in list order; false when none.
    bool EvictLowPriority();
    // Frees the entity at a node of the active list.
    void ReleaseLocalEntity(uint16_t node);
    // Files the entity for drawing; false (nothing filed) without a model.
    bool SubmitVisible(C_LocalTempEntity* entity);

    // ---- Queries ----
    int32_t ActiveCount() const { return m_active.Count(); }
    // Live entities in list order (oldest first); null past the end.
    C_LocalTempEntity* ActiveAt(int32_t i) const;
    // The shell model of a type 0..2; null when not loaded or out of range.
    const model_t* ShellModel(int32_t type) const;
    // The level's sprite models, in loading order (null when missing).
    static constexpr int32_t kSpriteModels = 9;
    const model_t* SpriteModel(int32_t i) const {
        return i >= 0 && i < kSpriteModels ? m_sprites[i] : nullptr;
    }
    int32_t PoolBlobs() const { return m_pool.BlobCount(); }

private:
    CMemPool m_pool;
    CUtlLinkedList<C_LocalTempEntity*, uint16_t> m_active;
    const model_t* m_sprites[kSpriteModels] = {};
    static constexpr int32_t kShellModels = 3;
    const model_t* m_shells[kShellModels] = {};
};

// The module's manager, always the object g_pTempEnts names.
CTempEnts& TempEnts();

// The flicker counter the last update left (0..31).
int32_t TempEnts_FlickerCounter();

// Break pieces lit from one point: every piece of a group takes the light of
// the group's first piece in list order.
struct BreakModelLightGroup {
    int32_t group = 0;
    C_LocalTempEntity* entity = nullptr;
};
// Files a piece: in a new group, or in the current one when `shareGroup`.
void BreakModel_AddToLightGroup(C_LocalTempEntity* piece, bool shareGroup);
// The group the entity belongs to; -1 when none.
int32_t BreakModel_LightGroupOf(const C_LocalTempEntity* entity);
// The first piece of the entity's group; null when it has no group.
C_LocalTempEntity* BreakModel_LightingPiece(const C_LocalTempEntity* entity);
int32_t BreakModel_LightGroupEntries();

// Shell ejection switch ("1"; 0 turns it off).
extern ConVar cl_ejectbrass;
// The most pieces one break makes ("15").
extern ConVar func_break_max_pieces;

extern ITempEnts* g_pTempEnts;

// Enables the short dynamic light of a muzzle flash ("1").
extern ConVar muzzleflash_light;

// Smoke at a position for those the filter holds: the temp-entity system's
// smoke operation.
void TempEntity_Smoke(const C_RecipientFilter& filter, float delay, const Vector* position,
                      int32_t modelIndex, float scale, int32_t frameRate);

// Model index of the smoke sprite ("sprites/steam1.kmt") the world entity's
// precache found; 0 before any precache.
uint16_t WorldSmokeSpriteIndex();
