// Impact decals by logical name. Effects ask for "Impact.Concrete" and the
// like rather than for a texture; the decal script lists, for every logical
// name, decal materials with weights, and each request picks one of them by
// weight. A second table turns a surface's game material type into another
// logical name, so one impact leaves different marks on different surfaces.
#pragma once
#include <cstdint>

#include "frame/gamesystem.h"
#include "lattice/utlmap.h"
#include "lattice/utlsymbol.h"
#include "lattice/utlvector.h"

class KeyValues;

class IDecalEmitterSystem {
public:
    // The engine decal index of one decal of the named list, chosen by
    // weight; -1 for a null or empty name, an unknown list or an empty one.
    virtual int32_t ChooseDecalIndex(const char* name) = 0;
    // The logical name to use for an impact on a surface of the game
    // material type; "" when that surface takes no decal.
    virtual const char* TranslateDecalName(const char* name, char gameMaterial) = 0;

protected:
    ~IDecalEmitterSystem() = default;
};

class CDecalEmitterSystem final : public IDecalEmitterSystem, public CAutoGameSystem {
public:
    // The script every start of the module reads.
    static constexpr const char* kScriptFile = "scripts/decals_subrect.txt";
    // The lists, the translations and the distinct material names are each
    // numbered with 16 bits, 0xFFFF meaning none; a script naming more is
    // cut short with a message rather than stopping the game.
    static constexpr int32_t kMaxRecords = 0xFFFE;

    CDecalEmitterSystem();
    ~CDecalEmitterSystem() override;
    CDecalEmitterSystem(const CDecalEmitterSystem&) = delete;
    CDecalEmitterSystem& operator=(const CDecalEmitterSystem&) = delete;

    // Reads the script; true whatever became of it, as a missing script
    // only means no decals.
    bool Init() override;
    void Shutdown() override;
    // The engine numbers decals per level: every entry asks again.
    void LevelInitBeforeEntities() override;

    int32_t ChooseDecalIndex(const char* name) override;
    const char* TranslateDecalName(const char* name, char gameMaterial) override;

    // Adds the lists and translations of a key-value script read through
    // the engine's file system.
    void LoadDecalsFromScript(const char* path);

    int32_t EntryCount() const { return m_AllDecals.Count(); }
    int32_t ListCount() const { return m_DecalLists.Count(); }
    int32_t TranslationCount() const { return m_GameMaterialTranslation.Count(); }

private:
    struct DecalEntry {
        UtlSymId_t name;      // decal material, in m_DecalNames
        int32_t index = -1;   // engine decal index; -1 until a level resolves it
        float weight = 0.0f;  // relative chance, from the script
    };
    // Keys of both maps are copies owned here (new[]), as are the lists'
    // index vectors; FreeAll gives them back.
    using DecalListMap = CUtlMap<const char*, CUtlVector<int32_t>*>;  // name -> indexes into m_AllDecals
    using TranslationMap = CUtlMap<const char*, uint16_t>;            // material type -> list in m_DecalLists

    void FreeAll();
    // False when the script holds more than the tables can number.
    bool AddDecalList(const char* path, KeyValues* section);
    void AddTranslations(const char* path, KeyValues* section);
    static char* CopyText(const char* text);

    CUtlVector<DecalEntry> m_AllDecals;
    DecalListMap m_DecalLists;
    CUtlSymbolPoolMT m_DecalNames;
    TranslationMap m_GameMaterialTranslation;
};

// The module's decal emitter system.
IDecalEmitterSystem* decalsystem();
