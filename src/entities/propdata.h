// Prop data and breaking into pieces.
//
// A prop learns how much damage it takes and what it breaks into from its
// model's own key values ("prop_data", and the "break" blocks of its
// collision text) and from "scripts/propdata.txt", which holds named bases
// and the "BreakableModels" lists of generic pieces. `CPropData` keeps that
// file for the level; the break functions make the pieces as client-side
// physics props.
//
// Everything here reads text that ships with models and maps: names used as
// paths are checked before use, "base" chains are cut at a fixed depth and
// piece counts are held to the console limits.
#pragma once
#include <cstdint>

#include "engine/physics.h"
#include "frame/gamesystem.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class C_BaseEntity;
class ConVar;
class KeyValues;
class IPhysicsObject;

extern ConVar props_break_max_pieces;
extern ConVar props_break_max_pieces_perframe;

// ---- Interactions ----------------------------------------------------------

// A bit per row: set when the model's key values hold the row's value under
// the row's section and key (letter case ignored).
struct PropInteractionRow {
    const char* section;
    const char* key;
    const char* value;
};
constexpr int32_t kPropInteractionCount = 12;
extern const PropInteractionRow g_PropInteractions[kPropInteractionCount];

// ---- Results of reading prop data -------------------------------------------

enum PropDataResult : int32_t {
    kPropDataRead = 0,
    kPropDataReadMayBeStatic = 1,  // "allowstatic" was set
    kPropDataNone = 2,
    kPropDataBad = 3,
};

// "base" sections name further bases; a chain this deep is taken for a
// cycle (a base naming itself, or two naming each other).
constexpr int32_t kMaxPropDataBaseDepth = 8;

// ---- The prop-data file ----------------------------------------------------

class CPropData : public CAutoGameSystem {
public:
    CPropData();
    ~CPropData() override;

    void LevelInitBeforeEntities() override;
    // Releases the tree and the chunk lists.
    void LevelShutdownAfterEntities() override;

    // Reads a "prop_data" section into the entity's breakable interface.
    // `tree` is the model's whole key-value tree (for the interactions).
    int32_t ReadPropData(C_BaseEntity* entity, KeyValues* section, KeyValues* tree);
    // Reads the named base section of "scripts/propdata.txt".
    int32_t ReadBaseData(C_BaseEntity* entity, const char* baseName);
    // A model of the first chunk whose name begins with `chunkName` (letter
    // case counts), at a random index no larger than `largestIndex` (-1: any);
    // null when none is loaded, the chunk is missing or empty.
    const char* GetRandomChunkModel(const char* chunkName, int32_t largestIndex = -1);

    bool IsLoaded() const { return m_bLoaded; }
    int32_t ChunkCount() const { return m_Chunks.Count(); }

private:
    struct Chunk {
        const char* name = nullptr;      // pooled
        CUtlVector<const char*> models;  // pooled names
    };

    int32_t ReadPropDataAtDepth(C_BaseEntity* entity, KeyValues* section, KeyValues* tree, int32_t depth);
    int32_t ReadBaseDataAtDepth(C_BaseEntity* entity, const char* baseName, int32_t depth);
    void ReleaseChunks();

    KeyValues* m_pKVPropData = nullptr;  // owned; null when not loaded
    bool m_bLoaded = false;
    CUtlVector<Chunk*> m_Chunks;  // owned
};

// The module's one instance.
CPropData& PropData();

// ---- Break models ------------------------------------------------------------

constexpr int32_t kBreakModelNameBytes = 512;

// One "break" block of a model's collision text.
struct BreakModel {
    Vector offset;
    char modelName[kBreakModelNameBytes] = {};
    char placementName[kBreakModelNameBytes] = {};
    float fadeTime = 20.0f;  // seconds
    float fadeMinDist = 0.0f;
    float fadeMaxDist = 0.0f;
    float health = 1.0f;
    float burstScale = 0.0f;
    int32_t collisionGroup = 0;
    bool isRagdoll = false;
    bool placementIsBone = false;
    bool motionDisabled = false;
    int32_t multiplayerBreak = 0;  // 1 server, 2 client
};

// What the breaking prop hands the piece code.
struct BreakParams {
    const Vector* origin = nullptr;
    const QAngle* angles = nullptr;
    const Vector* velocity = nullptr;
    const Vector* angularVelocity = nullptr;
    float impactEnergyScale = 1.0f;
    float defaultBurstScale = 0.0f;
    int32_t defaultCollisionGroup = 0;
};

// Fills break models from the key parser's "break" blocks.
class CBreakParser final : public IDravixKeyHandler {
public:
    CBreakParser(float defaultBurstScale, int32_t defaultCollisionGroup)
        : m_flDefaultBurstScale(defaultBurstScale), m_nDefaultCollisionGroup(defaultCollisionGroup) {}

    void ReadKey(void* record, const char* key, const char* value) override;
    void SetDefaults(void* record) override;

private:
    float m_flDefaultBurstScale;
    int32_t m_nDefaultCollisionGroup;
    bool m_bDebrisGiven = false;  // "debris" came earlier in this block
};

// "models/" in front and ".mdl" behind when missing. False, with `out`
// empty, for a name that is no model path (absolute, a drive or stream
// ':', a ".." component) or that would not fit: a shortened name is never
// handed on.
bool ResolveModelPath(char* out, int32_t size, const char* text);

void BuildBreakModelList(CUtlVector<BreakModel>& list, int32_t modelIndex, float defaultBurstScale,
                         int32_t defaultCollisionGroup);

// The pieces of a broken model (`count` -1: as many as the model lists),
// within "props_break_max_pieces" unless `ignoreLimit` and within
// "props_break_max_pieces_perframe". `clientByDefault` makes pieces of
// blocks that say nothing about multiplayer.
void PropBreakableCreateAll(int32_t modelIndex, IPhysicsObject* object, const BreakParams& params,
                            C_BaseEntity* entity, int32_t count, bool ignoreLimit, bool clientByDefault);

// One piece as a client-side physics prop; null when the prop list is full
// or the piece cannot be made.
C_BaseEntity* BreakModelCreateSingle(C_BaseEntity* owner, const BreakModel& model, const Vector& position,
                                     const QAngle& angles, const Vector& velocity,
                                     const Vector& angularVelocity, int32_t skin, const BreakParams& params);
