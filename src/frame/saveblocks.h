// The block set of a saved game's client part and its entity block. The set
// ("Game") runs each save and restore phase over its handlers in the order
// they were added and records where each handler's headers and body start,
// so that reading jumps straight to them. The entity handler ("Entities")
// writes a table of every saved entity and each entity's own fields, and on
// restore re-creates client-only entities by class name.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "frame/datadesc.h"
#include "frame/saverestore.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class C_BaseEntity;
class IPhysicsObjectPairHash;

// Where one handler's headers and body sit, relative to the starts of the
// header and body sections.
struct SaveRestoreBlockHeader_t {
    char szName[32];    // the handler's block name
    int32_t locHeader;  // bytes from the start of the header section
    int32_t locBody;    // bytes from the start of the body section

    static datadesc_t* GetDataDesc();
};

// The description of the entity table's saved fields, "entitytable_t".
datadesc_t* EntityTable_GetDataDesc();

// Field operations that store a vector of one field type: the count, then
// each element as a whole object of a one-field description "uv".
template <typename T, int32_t FieldTypeT>
class CUtlVectorDataOps : public CDefSaveRestoreOps {
public:
    void Save(const SaveRestoreFieldInfo& fieldInfo, ISave* save) override;
    void Restore(const SaveRestoreFieldInfo& fieldInfo, IRestore* restore) override;
    bool IsEmpty(const SaveRestoreFieldInfo& fieldInfo) override;
    void MakeEmpty(const SaveRestoreFieldInfo& fieldInfo) override;
};

// The two instances the client uses.
ISaveRestoreOps* GetBlockHeaderVectorDataOps();  // SaveRestoreBlockHeader_t elements
ISaveRestoreOps* GetIntVectorDataOps();          // 32-bit integers

// Dependencies between entities during a save, kept in the engine's
// object-pair hash.
class IEntitySaveUtils {
public:
    virtual void AddLevelTransitionSaveDependency(C_BaseEntity* entity1, C_BaseEntity* entity2) = 0;
    virtual int32_t GetEntityDependencyCount(C_BaseEntity* entity) = 0;
    virtual int32_t GetEntityDependencies(C_BaseEntity* entity, int32_t maxCount,
                                          C_BaseEntity** dependencies) = 0;

protected:
    ~IEntitySaveUtils() = default;
};

class CEntitySaveUtils final : public IEntitySaveUtils {
public:
    void AddLevelTransitionSaveDependency(C_BaseEntity* entity1, C_BaseEntity* entity2) override;
    int32_t GetEntityDependencyCount(C_BaseEntity* entity) override;
    int32_t GetEntityDependencies(C_BaseEntity* entity, int32_t maxCount,
                                  C_BaseEntity** dependencies) override;

    // The hash lives from pre-save to post-save; without the engine's
    // physics interface there is none and every query answers nothing.
    void PreSave();
    void PostSave();
    bool HasPairHash() const { return m_pLevelAdjacencyDependencyHash != nullptr; }

private:
    IPhysicsObjectPairHash* m_pLevelAdjacencyDependencyHash = nullptr;
};

class CSaveRestoreBlockSet final : public ISaveRestoreBlockSet {
public:
    explicit CSaveRestoreBlockSet(const char* name);

    const char* GetBlockName() override { return m_Name; }
    void PreSave(CSaveRestoreBuffer* buffer) override;
    void Save(CSave* save) override;
    void WriteSaveHeaders(CSave* save) override;
    void PostSave() override;
    void PreRestore() override;
    void ReadRestoreHeaders(CRestore* restore) override;
    void Restore(CRestore* restore, bool createPlayers) override;
    void PostRestore() override;

    void AddBlockHandler(ISaveRestoreBlockHandler* handler) override;
    void RemoveBlockHandler(ISaveRestoreBlockHandler* handler) override;
    void CallBlockHandlerRestore(ISaveRestoreBlockHandler* handler, int32_t baseFilePos, CRestore* restore,
                                 bool createPlayers) override;

    int32_t HandlerCount() const { return m_Handlers.Count(); }
    int32_t HeadersSize() const { return m_SizeHeaders; }
    int32_t BodiesSize() const { return m_SizeBodies; }
    const CUtlVector<SaveRestoreBlockHeader_t>& BlockHeaders() const { return m_BlockHeaders; }

private:
    // The header of the first block named as the handler; -1 none.
    int32_t FindHeader(ISaveRestoreBlockHandler* handler) const;

    char m_Name[32];
    CUtlVector<ISaveRestoreBlockHandler*> m_Handlers;
    int32_t m_SizeHeaders = 0;  // bytes of the header section last written or read
    int32_t m_SizeBodies = 0;   // bytes of the body section
    CUtlVector<SaveRestoreBlockHeader_t> m_BlockHeaders;
};

// The module's block set, as its own type for tests.
CSaveRestoreBlockSet* GameSaveRestoreBlockSet();

// Appends an entity the restore brought back to the client object's list,
// which it walks once the engine says the restore is complete; null is
// ignored.
void RestoredEntities_Add(C_BaseEntity* entity);

// The entity handler's save utilities, for code that records dependencies
// while the entities save.
CEntitySaveUtils* GetEntitySaveUtils();
