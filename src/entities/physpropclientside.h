// Client-side physics props: small props that matter to nobody but the
// local player, simulated on the client only. They come from the map's
// entity text ("prop_physics_multiplayer"), from the physics-prop temporary
// entity and as pieces of broken props; they take damage, break into pieces
// and fade out. Every living prop is on one module-wide list whose length
// "cl_phys_props_max" caps (map props are not counted against it).
#pragma once
#include <cstdint>

#include "entities/c_breakableprop.h"
#include "entities/ibreakablewithpropdata.h"
#include "entities/imultiplayerphysics.h"
#include "lattice/utlvector.h"

class ConVar;
extern ConVar cl_phys_props_max;
extern ConVar r_propsmaxdist;
extern ConVar cl_phys_props_enable;
extern ConVar sv_pushaway_clientside_size;

// Spawn flags the prop reads.
constexpr int32_t kPropSpawnStartAsleep = 0x0001;
constexpr int32_t kPropSpawnMotionDisabled = 0x0008;  // copies and pieces clear it
constexpr int32_t kPropSpawnServerOnly = 0x2000;      // never exists on the client

// Physics mode 3: simulated by the client alone.
constexpr int32_t kPhysicsModeClientOnly = 3;

class C_PhysPropClientside : public C_BreakableProp,
                             public IBreakableWithPropData,
                             public IMultiplayerPhysics {
public:
    C_PhysPropClientside();
    ~C_PhysPropClientside() override;

    const char* GetClassTypeName() const override { return "C_PhysPropClientside"; }  // 13

    // A new prop while the list is below "cl_phys_props_max" or when forced;
    // otherwise the overflow warning and null.
    static C_PhysPropClientside* CreateNew(bool force = false);
    // Deletes every prop, then makes them again from the map's entity text
    // when "cl_phys_props_enable" is set.
    static void RecreateAll();
    // Deletes props until none is left.
    static void DestroyAll();
    static int32_t PropCount() { return s_PhysPropList.Count(); }
    static C_PhysPropClientside* PropAt(int32_t i) { return s_PhysPropList[i]; }

    // Makes the model's physics object and decides whether the prop is the
    // client's to simulate; false when it is not (the caller releases it).
    bool Initialize();

    // Each piece of a broken model carries the break data of the prop it
    // came from.
    void CopyBreakData(const C_BreakableProp* other);

    // ---- Entity operations ----
    bool SetKeyValue(const char* key, const char* value) override;  // 35: the prop's map keys
    void OnNetworkSpawn() override;                                 // 28: after the keys
    void ShowImpactAtTrace(const TraceResult& trace, int32_t damageType,
                           const char* effect) override;  // 106: a shot or a blow
    void OnTouchBegin(C_BaseEntity* other) override;      // 112
    void RunClientThink() override { FadeThink(); }

    // ---- The class's own operations, in this order ----
    virtual void OnTouch(C_BaseEntity* other) {}
    virtual void ApplyDamage(int32_t amount);
    virtual void BreakApart();
    // A copy of this prop thrown at `velocity`; null above the limit or when
    // it cannot be made.
    virtual C_PhysPropClientside* SpawnCopy(const Vector& velocity);
    // Fading starts after `delay` seconds and lasts one second.
    virtual void BeginFadeOut(float delay);

    void FadeThink();
    // The model's own "prop_data"; the reader's result code.
    int32_t ReadModelPropData();

    // ---- IMultiplayerPhysics ----
    int32_t GetPhysicsMode() override { return m_iPhysicsMode; }
    float GetBodyMass() override;
    bool IsPhysicsAsleep() override;

    // ---- IBreakableWithPropData ----
    void SetDmgModBullet(float modifier) override { m_flDmgModBullet = modifier; }
    void SetDmgModClub(float modifier) override { m_flDmgModClub = modifier; }
    void SetDmgModExplosive(float modifier) override { m_flDmgModExplosive = modifier; }
    float GetDmgModBullet() override { return m_flDmgModBullet; }
    float GetDmgModClub() override { return m_flDmgModClub; }
    float GetDmgModExplosive() override { return m_flDmgModExplosive; }
    void SetExplosiveRadius(float radius) override { m_explodeRadius = radius; }
    void SetExplosiveDamage(float damage) override { m_explodeDamage = damage; }
    float GetExplosiveRadius() override { return m_explodeRadius; }
    float GetExplosiveDamage() override { return m_explodeDamage; }
    void SetPhysicsDamageTable(const char* table) override { m_iszPhysicsDamageTableName = table; }
    const char* GetPhysicsDamageTable() override { return m_iszPhysicsDamageTableName; }
    void SetBreakableModel(const char* model) override { m_iszBreakableModel = model; }
    const char* GetBreakableModel() override { return m_iszBreakableModel; }
    void SetBreakableSkin(int32_t skin) override { m_iBreakableSkin = skin; }
    int32_t GetBreakableSkin() override { return m_iBreakableSkin; }
    void SetBreakableCount(int32_t count) override { m_iBreakableCount = count; }
    int32_t GetBreakableCount() override { return m_iBreakableCount; }
    void SetMaxBreakableSize(int32_t size) override { m_iMaxBreakableSize = size; }
    int32_t GetMaxBreakableSize() override { return m_iMaxBreakableSize; }
    void SetPropDataBlocksLOS(bool blocks) override;
    void SetPropDataIsAIWalkable(bool walkable) override;
    void SetInteraction(int32_t interaction) override;
    bool HasInteraction(int32_t interaction) override;
    void SetPhysicsMode(int32_t mode) override {
        if (m_iPhysicsMode == 0) m_iPhysicsMode = mode;
    }
    // The client prop breaks where it is simulated; it keeps no mode.
    void SetMultiplayerBreakMode(int32_t) override {}
    int32_t GetMultiplayerBreakMode() const override { return 0; }
    void SetBasePropData(const char* base) override { m_iszBasePropData = base; }
    const char* GetBasePropData() override { return m_iszBasePropData; }

    // ---- Fields, in this order ----
    int32_t m_iPhysicsMode = 0;        // 0 unset; 1, 2 or 3
    float m_flTouchDelta = 0.0f;       // next touch hook not before this time
    float m_fDeathTime = -1.0f;        // release time of a fading prop; -1 not fading
    float m_impactEnergyScale = 1.0f;  // "physdamagescale"
    int32_t m_spawnflags = 0;
    float m_inertiaScale = 1.0f;  // stored only
    float m_flDmgModBullet = 1.0f;
    float m_flDmgModClub = 1.0f;
    float m_flDmgModExplosive = 1.0f;
    const char* m_iszPhysicsDamageTableName = nullptr;  // pooled
    const char* m_iszBreakableModel = nullptr;          // pooled
    int32_t m_iBreakableSkin = 0;
    int32_t m_iBreakableCount = 0;
    int32_t m_iMaxBreakableSize = 0;
    const char* m_iszBasePropData = nullptr;  // pooled
    int32_t m_iInteractions = 0;
    float m_explodeDamage = 0.0f;
    float m_explodeRadius = 0.0f;
    bool m_bBlockLOSSet = false;
    bool m_bIsWalkableSet = false;
    int32_t m_iNumBreakableChunks = 0;

private:
    static CUtlVector<C_PhysPropClientside*> s_PhysPropList;
};

// The whole entity text of a level: every block is read; client props are
// made from "prop_physics_multiplayer" blocks. A block that does not open
// with "{" or names no "classname" stops the program.
void MapEntity_ParseAllEntities(const char* text);
// One block from just after its "{": the position after the block.
const char* MapEntity_ParseClientProp(const char* text);

// Who simulates a prop of this box size and mass: 3 (the client) when it is
// smaller than "sv_pushaway_clientside_size" cubed, else 2 below 8 kg,
// else 1.
int32_t PropPhysicsModeForSize(const Vector& size, float mass);

// ---- Precache registrations --------------------------------------------------

using PrecacheFn = void (*)(const char* name);

// A static record: the world's precache runs every registration's function
// with its name, newest first.
class PrecacheRegistration {
public:
    PrecacheRegistration(PrecacheFn function, const char* name);
    PrecacheRegistration(const PrecacheRegistration&) = delete;
    PrecacheRegistration& operator=(const PrecacheRegistration&) = delete;
    ~PrecacheRegistration();

    PrecacheFn m_pFunction;
    const char* m_pName;
    PrecacheRegistration* m_pNext;

    static PrecacheRegistration* s_pHead;
};

void PrecacheRegistration_RunAll();
// The function a registration stores to precache another entity class.
void UTIL_PrecacheOtherCallback(const char* name);

// The frame's names for the prop list's two level-wide operations.
void ClientSideProps_Recreate();
void ClientSideProps_DeleteAll();
