// Sections: block headers and vector operations - the block set - the
// entity table - the entity handler.
#include "frame/saveblocks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "animation/c_baseanimating.h"
#include "engine/engineclient.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamesystem.h"
#include "frame/modelcache.h"
#include "hud/hudmanager.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// ---------------------------------------------------------------------------
// Block headers and vector operations

datadesc_t* SaveRestoreBlockHeader_t::GetDataDesc() {
    // Both locations count from the start of their own section, locHeader from the first byte
    // WriteSaveHeaders writes and locBody from the first byte Save writes, so neither is a
    // position in the whole buffer. The arrays are static because callers keep using the returned
    // pointer.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_CHARACTER, "szName", offsetof(SaveRestoreBlockHeader_t, szName), 32,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "locHeader", offsetof(SaveRestoreBlockHeader_t, locHeader), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "locBody", offsetof(SaveRestoreBlockHeader_t, locBody), 1,
                       FIELDDESC_SAVE),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "SaveRestoreBlockHeader_t");
    return &s_Desc;
}

namespace {

// The smallest a stored element can be: the count record of its one-field
// description (a 4-byte header and the 32-bit count). A count from the file
// that more elements than this allows cannot be genuine.
constexpr int32_t kMinStoredElementBytes = 8;

// One bare 32-bit value; 0 once the buffer is used up.
int32_t TakeInt(IRestore* restore) { return restore->TakeInts(); }

// Bytes between the read position and the end of the buffer. A reader knows
// its buffer only through the game information, which the engine lays out
// as the buffer record's last member.
int32_t BytesLeft(IRestore* restore) {
    // offsetof is only fully defined for a standard-layout class, and the step back from the
    // member below depends on it.
    static_assert(std::is_standard_layout_v<CSaveRestoreBuffer>);
    SaveGameInfo* info = restore->GetGameInfo();
    // With 0 bytes left, the count checks that use this accept nothing but an empty list.
    if (!info) return 0;
    // Steps from the member back to the buffer that holds it. This is valid only for game
    // information that really is the m_GameInfo of a CSaveRestoreBuffer, never for a separate
    // copy.
    auto* buffer = reinterpret_cast<CSaveRestoreBuffer*>(reinterpret_cast<char*>(info) -
                                                         offsetof(CSaveRestoreBuffer, m_GameInfo));
    return buffer->BytesLeft();
}

// Describes one vector element as if it were an object with a single field at offset 0, so the
// whole-object calls can write or read any element type. Entry 0 of the fields is left blank, as
// in the other field tables here.
template <typename T, int32_t FieldTypeT>
struct VectorElementDesc {
    fielddesc_t fields[2];
    datadesc_t desc;

    VectorElementDesc() {
        fields[0] = fielddesc_t{};
        fields[1] = DataDesc_Field(static_cast<FieldType>(FieldTypeT), "elems", 0, 1, FIELDDESC_SAVE);
        // An embedded element is a structure of its own, so its field also needs the structure's
        // description and its size in bytes.
        if constexpr (FieldTypeT == FIELD_EMBEDDED) {
            fields[1].m_pEmbedded = T::GetDataDesc();
            fields[1].m_nSizeInBytes = static_cast<int32_t>(sizeof(T));
        }
        desc = DataDesc_Make(fields, "uv");
    }
};

template <typename T, int32_t FieldTypeT>
datadesc_t* ElementDesc() {
    // One description exists for each pair of element type and field type, built on first use and
    // shared by saving and restoring.
    static VectorElementDesc<T, FieldTypeT> s_Desc;
    return &s_Desc.desc;
}

CUtlVectorDataOps<SaveRestoreBlockHeader_t, FIELD_EMBEDDED> g_BlockHeaderVectorOps;
CUtlVectorDataOps<int32_t, FIELD_INTEGER> g_IntVectorOps;

}  // namespace

// Stores the element count as one integer and then each element as a whole object. An empty vector
// stores just the 0, which Restore reads back as an empty vector.
template <typename T, int32_t FieldTypeT>
void CUtlVectorDataOps<T, FieldTypeT>::Save(const SaveRestoreFieldInfo& fieldInfo, ISave* save) {
    auto* vector = static_cast<CUtlVector<T>*>(fieldInfo.pField);
    datadesc_t* desc = ElementDesc<T, FieldTypeT>();
    int32_t count = vector->Count();
    save->PutInts(&count, 1);
    for (int32_t i = 0; i < count; ++i) save->WriteWholeObject(&vector->Element(i), desc);
}

template <typename T, int32_t FieldTypeT>
void CUtlVectorDataOps<T, FieldTypeT>::Restore(const SaveRestoreFieldInfo& fieldInfo, IRestore* restore) {
    auto* vector = static_cast<CUtlVector<T>*>(fieldInfo.pField);
    datadesc_t* desc = ElementDesc<T, FieldTypeT>();
    int32_t count = 0;
    count = TakeInt(restore);
    // Measured after the count has been taken, so it covers the elements alone.
    const int32_t remaining = BytesLeft(restore);
    // Dividing the bytes left, rather than multiplying the count, cannot overflow on a huge count.
    // With 40 bytes left at most 5 elements are accepted; 6 are refused and the vector ends up
    // empty.
    if (count < 0 || count > remaining / kMinStoredElementBytes) {
        Warning("Saved vector of %d elements does not fit in the %d bytes left\n", count, remaining);
        count = 0;
    }
    // The vector's former contents are dropped even when the stored count was refused.
    vector->RemoveAll();
    vector->InsertRunBefore(0, count);
    for (int32_t i = 0; i < count; ++i) {
        // Each element starts as zero bytes, so a field the read does not fill holds 0 and not
        // whatever was in the storage. This suits only element types that can be overwritten byte
        // by byte.
        std::memset(static_cast<void*>(&vector->Element(i)), 0, sizeof(T));
        restore->ReadWholeObject(&vector->Element(i), desc);
    }
}

template <typename T, int32_t FieldTypeT>
bool CUtlVectorDataOps<T, FieldTypeT>::IsEmpty(const SaveRestoreFieldInfo& fieldInfo) {
    return static_cast<CUtlVector<T>*>(fieldInfo.pField)->Count() == 0;
}

template <typename T, int32_t FieldTypeT>
void CUtlVectorDataOps<T, FieldTypeT>::MakeEmpty(const SaveRestoreFieldInfo& fieldInfo) {
    static_cast<CUtlVector<T>*>(fieldInfo.pField)->RemoveAll();
}

// The member functions are defined in this source file alone, so each element type needs its own
// instantiation, placed after those definitions. A new vector type needs a line here as well as an
// ops object.
template class CUtlVectorDataOps<SaveRestoreBlockHeader_t, FIELD_EMBEDDED>;
template class CUtlVectorDataOps<int32_t, FIELD_INTEGER>;

ISaveRestoreOps* GetBlockHeaderVectorDataOps() { return &g_BlockHeaderVectorOps; }
ISaveRestoreOps* GetIntVectorDataOps() { return &g_IntVectorOps; }

// ---------------------------------------------------------------------------
// The block set

namespace {

// Writes or reads the block-header vector the way a custom field would.
SaveRestoreFieldInfo BlockHeaderFieldInfo(CUtlVector<SaveRestoreBlockHeader_t>* headers) {
    // The field is built once, inside a lambda, because its operations pointer has to be set after
    // the builder returns.
    static fielddesc_t s_Field = [] {
        fielddesc_t f = DataDesc_Field(FIELD_CUSTOM, "blockheaders", 0, 1, FIELDDESC_SAVE);
        f.m_pSaveRestoreOps = &g_BlockHeaderVectorOps;
        return f;
    }();
    // The vector has no owning object here, so the same pointer is passed twice.
    return SaveRestoreFieldInfo{headers, headers, &s_Field};
}

CSaveRestoreBlockSet g_SaveRestoreBlockSet("Game");

// Moves the read position to start + offset, both from the file; a sum
// outside 32 bits is left to the reader's own range check as -1, which it
// refuses. Answers whether the position is now there.
bool SeekFrom(CRestore* restore, int32_t start, int32_t offset) {
    // The sum is made in 64 bits because both parts may be large: 2,000,000,000 + 2,000,000,000
    // would overflow 32 bits before it could be checked.
    const int64_t pos = static_cast<int64_t>(start) + offset;
    restore->SetReadPos(pos >= 0 && pos <= INT32_MAX ? static_cast<int32_t>(pos) : -1);
    // Comparing with the full sum also catches the refused case: for a sum of 4,000,000,000 the
    // reader's position cannot match, so the caller skips the block.
    return restore->GetReadPos() == pos;
}

}  // namespace

// The interface pointer and the accessor below lead to the same object.
ISaveRestoreBlockSet* g_pGameSaveRestoreBlockSet = &g_SaveRestoreBlockSet;
CSaveRestoreBlockSet* GameSaveRestoreBlockSet() { return &g_SaveRestoreBlockSet; }

CSaveRestoreBlockSet::CSaveRestoreBlockSet(const char* name) { V_CopyN(m_Name, name, sizeof m_Name); }

// Makes one header for each handler, in handler order. Save and WriteSaveHeaders pair header i
// with handler i by index, so handlers must not be removed or reordered until the headers are
// written.
void CSaveRestoreBlockSet::PreSave(CSaveRestoreBuffer* buffer) {
    m_BlockHeaders.RemoveAll();
    m_BlockHeaders.InsertRunBefore(0, m_Handlers.Count());
    for (int32_t i = 0; i < m_Handlers.Count(); ++i) {
        SaveRestoreBlockHeader_t& header = m_BlockHeaders[i];
        // Clears the unused end of the name and both locations, so no leftover memory reaches the
        // file.
        std::memset(&header, 0, sizeof header);
        V_CopyN(header.szName, m_Handlers[i]->GetBlockName(), sizeof header.szName);
        m_Handlers[i]->PreSave(buffer);
    }
}

// Must run before WriteSaveHeaders, which stores the body locations and the total size recorded
// here. If the bodies start at 100 and the first takes 40 bytes, the first two locations are 0 and
// 40.
void CSaveRestoreBlockSet::Save(CSave* save) {
    const int32_t start = save->GetWriteOffset();
    for (int32_t i = 0; i < m_Handlers.Count(); ++i) {
        // A handler added after pre-save has no header to record into.
        if (i < m_BlockHeaders.Count()) m_BlockHeaders[i].locBody = save->GetWriteOffset() - start;
        m_Handlers[i]->Save(save);
    }
    m_SizeBodies = save->GetWriteOffset() - start;
}

// Works in two passes, because the sizes and locations at the front are known only after the
// handlers behind them have written. The final front part must not outgrow its placeholder, or it
// would run into the first handler's header.
void CSaveRestoreBlockSet::WriteSaveHeaders(CSave* save) {
    const int32_t start = save->GetWriteOffset();
    // Placeholders of the final sizes and vector, so that the handlers'
    // headers land where they will be read from.
    int32_t placeholder = -1;
    save->PutInts(&placeholder, 1);
    save->PutInts(&placeholder, 1);
    CUtlVector<SaveRestoreBlockHeader_t> placeholderHeaders;
    // The same number of headers as the final vector, so that the same number of elements is set
    // aside.
    placeholderHeaders.InsertRunBefore(0, m_BlockHeaders.Count());
    // The fill makes both locations of each header -1, the same marker as the two sizes.
    if (placeholderHeaders.Count() > 0)
        std::memset(static_cast<void*>(placeholderHeaders.Base()), 0xFF,
                    sizeof(SaveRestoreBlockHeader_t) * static_cast<size_t>(placeholderHeaders.Count()));
    g_BlockHeaderVectorOps.Save(BlockHeaderFieldInfo(&placeholderHeaders), save);

    for (int32_t i = 0; i < m_Handlers.Count(); ++i) {
        // The location includes the sizes and the header vector, since it counts from the start of
        // the section. ReadRestoreHeaders adds it to its own start in the same way.
        if (i < m_BlockHeaders.Count()) m_BlockHeaders[i].locHeader = save->GetWriteOffset() - start;
        m_Handlers[i]->WriteSaveHeaders(save);
    }
    // Taken before the rewind, while the write position is still at the end. A section from 200 to
    // 900 gives 700.
    m_SizeHeaders = save->GetWriteOffset() - start;

    const int32_t end = save->GetWriteOffset();
    save->SetWriteOffset(start);
    save->PutInts(&m_SizeHeaders, 1);
    save->PutInts(&m_SizeBodies, 1);
    g_BlockHeaderVectorOps.Save(BlockHeaderFieldInfo(&m_BlockHeaders), save);
    // Without this step back to the end, the next writer would overwrite the handlers' headers.
    save->SetWriteOffset(end);
}

// The last step of a save: it frees the headers, which Save and WriteSaveHeaders both need.
void CSaveRestoreBlockSet::PostSave() {
    for (int32_t i = 0; i < m_Handlers.Count(); ++i) m_Handlers[i]->PostSave();
    m_BlockHeaders.ClearAndFree();
}

void CSaveRestoreBlockSet::PreRestore() {
    for (int32_t i = 0; i < m_Handlers.Count(); ++i) m_Handlers[i]->PreRestore();
}

// Must run before Restore, as it loads the names, locations and sizes that Restore works from. The
// read position has to be at the first byte WriteSaveHeaders wrote.
void CSaveRestoreBlockSet::ReadRestoreHeaders(CRestore* restore) {
    const int32_t start = restore->GetReadPos();
    m_SizeHeaders = 0;
    m_SizeBodies = 0;
    m_SizeHeaders = TakeInt(restore);
    m_SizeBodies = TakeInt(restore);
    g_BlockHeaderVectorOps.Restore(BlockHeaderFieldInfo(&m_BlockHeaders), restore);

    for (int32_t i = 0; i < m_Handlers.Count(); ++i) {
        // Handlers are matched by name and not by index, so the file may list its blocks in
        // another order. A handler whose block is not in the file is passed over.
        const int32_t found = FindHeader(m_Handlers[i]);
        if (found < 0) continue;
        // A header outside the buffer is not read from wherever the
        // position happens to be.
        if (!SeekFrom(restore, start, m_BlockHeaders[found].locHeader)) continue;
        m_Handlers[i]->ReadRestoreHeaders(restore);
    }
    // Moves to the end of the section however much the handlers read, so blocks no handler claimed
    // are stepped over too.
    SeekFrom(restore, start, m_SizeHeaders);
}

// Expects the read position at the start of the bodies. Before the headers are loaded, or after
// PostRestore has freed them, no handler finds its header and nothing is restored.
void CSaveRestoreBlockSet::Restore(CRestore* restore, bool createPlayers) {
    const int32_t start = restore->GetReadPos();
    for (int32_t i = 0; i < m_Handlers.Count(); ++i) {
        const int32_t found = FindHeader(m_Handlers[i]);
        if (found < 0) continue;
        if (!SeekFrom(restore, start, m_BlockHeaders[found].locBody)) continue;
        m_Handlers[i]->Restore(restore, createPlayers);
    }
    SeekFrom(restore, start, m_SizeBodies);
}

void CSaveRestoreBlockSet::PostRestore() {
    for (int32_t i = 0; i < m_Handlers.Count(); ++i) m_Handlers[i]->PostRestore();
    m_BlockHeaders.ClearAndFree();
}

// Handlers run in the order they were added. The set keeps the bare pointer, so a handler must
// stay alive until it is removed.
void CSaveRestoreBlockSet::AddBlockHandler(ISaveRestoreBlockHandler* handler) { m_Handlers.Append(handler); }

void CSaveRestoreBlockSet::RemoveBlockHandler(ISaveRestoreBlockHandler* handler) {
    m_Handlers.RemoveFirstEqual(handler);
}

// Restores a single handler's block outside the full pass. baseFilePos is where the bodies begin,
// and the read position is left wherever the handler stops. It works only while the headers are
// loaded, that is, before PostRestore.
void CSaveRestoreBlockSet::CallBlockHandlerRestore(ISaveRestoreBlockHandler* handler, int32_t baseFilePos,
                                                   CRestore* restore, bool createPlayers) {
    const int32_t found = FindHeader(handler);
    if (found < 0) return;
    if (SeekFrom(restore, baseFilePos, m_BlockHeaders[found].locBody))
        handler->Restore(restore, createPlayers);
}

// Answers the index of the first header with the handler's name, or -1. The name must fit the
// stored array with its terminator; a longer one is never matched.
int32_t CSaveRestoreBlockSet::FindHeader(ISaveRestoreBlockHandler* handler) const {
    const char* name = handler->GetBlockName();
    for (int32_t i = 0; i < m_BlockHeaders.Count(); ++i) {
        // A name read from the file need not be terminated.
        if (std::strncmp(m_BlockHeaders[i].szName, name, sizeof m_BlockHeaders[i].szName) == 0 &&
            std::strlen(name) < sizeof m_BlockHeaders[i].szName)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// The entity table

#define ETABLE_FIELD(field) static_cast<int32_t>(offsetof(entitytable_t, field))

datadesc_t* EntityTable_GetDataDesc() {
    // hEnt and restoreentityindex are not listed, so they never reach the file. Restore works hEnt
    // out again from restoreentityindex.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "id", ETABLE_FIELD(id), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "edictindex", ETABLE_FIELD(edictindex), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "saveentityindex", ETABLE_FIELD(saveentityindex), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "location", ETABLE_FIELD(location), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "size", ETABLE_FIELD(size), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "flags", ETABLE_FIELD(flags), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "classname", ETABLE_FIELD(classname), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "globalname", ETABLE_FIELD(globalname), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "landmarkModelSpace", ETABLE_FIELD(landmarkModelSpace), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "modelname", ETABLE_FIELD(modelname), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "entitytable_t");
    return &s_Desc;
}

#pragma GCC diagnostic pop

namespace {

// Room for `count` fresh entries from the engine's save allocation, held by
// the game information; an empty table when the engine gives none. A table
// the same buffer held before goes back to the engine first, since the game
// information is the only record of it.
void AllocateEntityTable(SaveGameInfo* info, int32_t count) {
    // The old table is released before the fields are cleared, and the fields are cleared before
    // any early return, so a failure leaves a count of 0 with a null table. Callers loop up to
    // tableCount and so never touch that null.
    if (info->pTable && g_pEngineClient) g_pEngineClient->SaveFreeMemory(info->pTable);
    info->tableCount = 0;
    info->pTable = nullptr;
    if (count <= 0 || !g_pEngineClient) return;
    void* memory = g_pEngineClient->SaveAllocMemory(static_cast<uint32_t>(count),
                                                    static_cast<uint32_t>(sizeof(entitytable_t)));
    if (!memory) return;
    auto* table = static_cast<entitytable_t*>(memory);
    for (int32_t i = 0; i < count; ++i) {
        // The engine hands out raw memory, so each entry is constructed in place before it is
        // used.
        new (&table[i]) entitytable_t{};
        table[i].id = i;
    }
    info->pTable = table;
    info->tableCount = count;
}

int32_t CapabilityBits(C_BaseEntity* entity) { return entity->GetCapabilityBits(); }

bool IsClientOnlySlot(int32_t slot) { return (slot & ENTITY_SLOT_CLIENT_ONLY_BIT) != 0; }

// ---------------------------------------------------------------------------
// The entity handler

class CEntitySaveRestoreBlockHandler final : public ISaveRestoreBlockHandler {
public:
    // This name is the key under which the block is found in the file, so changing it would make
    // existing saves lose their entity block.
    const char* GetBlockName() override { return "Entities"; }
    void PreSave(CSaveRestoreBuffer* buffer) override;
    void Save(CSave* save) override;
    void WriteSaveHeaders(CSave* save) override;
    void PostSave() override;
    void PreRestore() override {}
    void ReadRestoreHeaders(CRestore* restore) override;
    void Restore(CRestore* restore, bool createPlayers) override;
    void PostRestore() override {}

    CEntitySaveUtils m_EntitySaveUtils;

private:
    static bool BuildEntityTable(SaveGameInfo* info);
    static bool RestoreEntity(C_BaseEntity* entity, CRestore* restore, SaveGameInfo* info);
};

CEntitySaveRestoreBlockHandler g_EntitySaveRestoreBlockHandler;

void CEntitySaveRestoreBlockHandler::PreSave(CSaveRestoreBuffer* buffer) {
    // Game systems hear of the save before any entity is refreshed or listed.
    GameSystems_OnSave();
    m_EntitySaveUtils.PreSave();

    CClientEntityList& list = ClientEntityList();
    // The pushed flags cover both refresh loops, and the pop after them has to match this push.
    C_BaseAnimating::PushBoneAccessFlags(true, true, "CEntitySaveRestoreBlockHandler::PreSave");
    for (int32_t i = 0; i <= list.GetHighestEntityIndex(); ++i)
        if (C_BaseEntity* entity = list.BaseEntityAtIndex(i)) entity->RefreshWorldState();
    // Networked entities with the bit are refreshed a second time here.
    for (int32_t slot = list.FirstActiveSlot(); slot != -1; slot = list.NextActiveSlot(slot)) {
        C_BaseEntity* entity = list.BaseEntityAtIndex(slot);
        if (entity && (CapabilityBits(entity) & ENTITY_CAP_COUNTS_AS_NETWORKED)) entity->RefreshWorldState();
    }
    C_BaseAnimating::PopBoneAccessFlags("CEntitySaveRestoreBlockHandler::PreSave");

    // The table is built after the refresh. Without a buffer there is nothing to hold one, and the
    // call does nothing.
    BuildEntityTable(buffer ? buffer->GameInfo() : nullptr);
}

// Lists the entities to be saved, with handles but no locations yet; Save fills those in. Answers
// true only when the entities found exactly fill the table.
bool CEntitySaveRestoreBlockHandler::BuildEntityTable(SaveGameInfo* info) {
    if (!info) return false;
    CClientEntityList& list = ClientEntityList();
    AllocateEntityTable(info, list.NumberOfEntities(true));
    // May be null if the allocation failed, but the count is then 0 and add returns before using
    // it.
    auto* table = static_cast<entitytable_t*>(info->pTable);
    int32_t added = 0;
    auto add = [&](C_BaseEntity* entity) {
        // The table is sized by the list's counts; never write past it.
        if (added >= info->tableCount) return;
        entitytable_t& entry = table[added];
        entry.id = added;
        entry.edictindex = -1;
        entry.modelname = entity->GetModelFileName();
        entry.restoreentityindex = -1;
        entry.saveentityindex = entity->GetEntityIndex();
        entry.hEnt = entity->GetOwnHandle();
        entry.location = 0;
        entry.size = 0;
        entry.flags = 0;
        // Stays null until Save has written the entity. Restore does not create an entity for an
        // entry without a class name.
        entry.classname = nullptr;
        ++added;
    };
    for (int32_t i = 0; i <= list.GetHighestEntityIndex(); ++i)
        if (C_BaseEntity* entity = list.BaseEntityAtIndex(i)) add(entity);
    for (int32_t slot = list.FirstActiveSlot(); slot != -1; slot = list.NextActiveSlot(slot)) {
        // The first loop has already gone through the entity indices, so only client-only slots
        // are taken here; otherwise an entity could be listed twice.
        if (!IsClientOnlySlot(slot)) continue;
        C_BaseEntity* entity = list.BaseEntityAtIndex(slot);
        if (entity && (CapabilityBits(entity) & ENTITY_CAP_COUNTS_AS_NETWORKED)) add(entity);
    }
    return added == info->tableCount;
}

// Must run before WriteSaveHeaders, because the location, size and class name set here are stored
// with the table.
void CEntitySaveRestoreBlockHandler::Save(CSave* save) {
    SaveGameInfo* info = save->GetGameInfo();
    if (!info) return;
    auto* table = static_cast<entitytable_t*>(info->pTable);
    for (int32_t i = 0; i < info->tableCount; ++i) {
        entitytable_t& entry = table[i];
        // A position in the whole buffer, unlike the block headers' relative ones. Restore passes
        // it straight to SetReadPos.
        entry.location = save->GetWriteOffset();
        entry.size = 0;
        C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(entry.hEnt);
        // The entity may have gone since the table was built, so it is looked up by handle. A
        // negative capability value, one with the top bit set, also keeps an entity out; both
        // cases leave size 0 and no class name.
        if (!entity || CapabilityBits(entity) < 0) continue;
        {
            CModelCacheLock lock;
            // Names the entity being written for the length of the call only, and is cleared again
            // before the next entry.
            info->pCurrentEntity = entity;
            entity->WriteSaveState(*save);
            info->pCurrentEntity = nullptr;
        }
        // An entity written from 5000 to 5320 gets size 320.
        entry.size = save->GetWriteOffset() - entry.location;
        entry.classname = entity->m_ClassNameText;
    }
}

void CEntitySaveRestoreBlockHandler::WriteSaveHeaders(CSave* save) {
    SaveGameInfo* info = save->GetGameInfo();
    if (!info) return;
    // Without a table the count is 0, so a lone 0 is stored.
    int32_t count = info->tableCount;
    save->PutInts(&count, 1);
    datadesc_t* desc = EntityTable_GetDataDesc();
    auto* table = static_cast<entitytable_t*>(info->pTable);
    for (int32_t i = 0; i < count; ++i)
        save->WriteFieldSet("ETABLE", &table[i], desc, desc->m_pFields, desc->m_nFields);
}

void CEntitySaveRestoreBlockHandler::PostSave() { m_EntitySaveUtils.PostSave(); }

void CEntitySaveRestoreBlockHandler::ReadRestoreHeaders(CRestore* restore) {
    SaveGameInfo* info = restore->GetGameInfo();
    if (!info) return;
    int32_t count = 0;
    count = TakeInt(restore);
    const int32_t remaining = BytesLeft(restore);
    // Each entry is at least its count record; a larger count is not a
    // table this buffer can hold.
    if (count < 0 || count > remaining / kMinStoredElementBytes) {
        Warning("Entity table of %d entries does not fit in the %d bytes left\n", count, remaining);
        count = 0;
    }
    // From here on the table's own count is used, since it is 0 when the engine gives no memory,
    // whatever the file said.
    AllocateEntityTable(info, count);
    datadesc_t* desc = EntityTable_GetDataDesc();
    auto* table = static_cast<entitytable_t*>(info->pTable);
    for (int32_t i = 0; i < info->tableCount; ++i) {
        // When the buffer ends early, the remaining entries keep their default values and their
        // id.
        if (BytesLeft(restore) <= 0) break;
        restore->ReadFieldSet("ETABLE", &table[i], desc, desc->m_pFields, desc->m_nFields);
    }
}

void CEntitySaveRestoreBlockHandler::Restore(CRestore* restore, bool) {
    SaveGameInfo* info = restore->GetGameInfo();
    if (info) {
        CClientEntityList& list = ClientEntityList();
        auto* table = static_cast<entitytable_t*>(info->pTable);
        // All handles are set before the first entity is read, so the table is complete for
        // anything that consults it during the reading.
        for (int32_t i = 0; i < info->tableCount; ++i)
            table[i].hEnt =
                table[i].restoreentityindex >= 0 ? list.GetHandleAt(table[i].restoreentityindex) : EHandle();
        // Each entry takes one of three ways: it is read into an entity that exists, read into a
        // newly created one, or dropped with its handle cleared.
        for (int32_t i = 0; i < info->tableCount; ++i) {
            entitytable_t& entry = table[i];
            C_BaseEntity* entity =
                entry.restoreentityindex >= 0 ? list.BaseEntityAtIndex(entry.restoreentityindex) : nullptr;
            if (entity) {
                restore->SetReadPos(entry.location);
                // An entity can disappear while reading its own state, so it is recorded as
                // restored only if it is still in the list.
                if (RestoreEntity(entity, restore, info)) RestoredEntities_Add(entity);
            } else if (entry.restoreentityindex < 0 && info->fUseLandmark == 0 && entry.classname) {
                entity = C_BaseEntity::CreateEntityFromName(entry.classname);
                if (!entity) {
                    entry.hEnt = EHandle();
                    entry.restoreentityindex = -1;
                    continue;
                }
                if (!entity->InitClientOnly(nullptr, 0)) {
                    // The entity list is full: the saved entity is left out.
                    entity->NetworkRelease();
                    entry.hEnt = EHandle();
                    entry.restoreentityindex = -1;
                    continue;
                }
                restore->SetReadPos(entry.location);
                RestoreEntity(entity, restore, info);
                entry.hEnt = entity->GetOwnHandle();
                RestoredEntities_Add(entity);
            } else {
                // Reached when the expected entity is missing, when a landmark is in use, or when
                // no class name was saved. No new entity is made in these cases.
                entry.hEnt = EHandle();
                entry.restoreentityindex = -1;
            }
        }
    }
    // Runs after all the entities have been read, and also when there is no game information.
    GameSystems_OnRestore();
    g_HudManager.ResetHUD();
}

bool CEntitySaveRestoreBlockHandler::RestoreEntity(C_BaseEntity* entity, CRestore* restore,
                                                   SaveGameInfo* info) {
    // The handle is taken first because the entity may be gone after the read, when its pointer
    // could no longer be used. Looking the handle up afterwards tells whether it survived.
    const EHandle handle = entity->GetOwnHandle();
    {
        CModelCacheLock lock;
        info->pCurrentEntity = entity;
        entity->ReadSaveState(*restore);
        info->pCurrentEntity = nullptr;
    }
    return ClientEntityList().BaseEntityFromHandle(handle) != nullptr;
}

}  // namespace

ISaveRestoreBlockHandler* EntitySaveBlockHandler() { return &g_EntitySaveRestoreBlockHandler; }
// The utilities live inside the handler, whose PreSave and PostSave open and close their pair
// table.
CEntitySaveUtils* GetEntitySaveUtils() { return &g_EntitySaveRestoreBlockHandler.m_EntitySaveUtils; }

// ---------------------------------------------------------------------------
// Entity save utilities

void CEntitySaveUtils::PreSave() {
    // A table still held from an earlier call is kept, so calling this twice neither leaks it nor
    // loses its pairs.
    if (g_pPhysics && !m_pLevelAdjacencyDependencyHash)
        m_pLevelAdjacencyDependencyHash = g_pPhysics->CreateObjectPairHash();
}

void CEntitySaveUtils::PostSave() {
    if (g_pPhysics && m_pLevelAdjacencyDependencyHash)
        g_pPhysics->DestroyObjectPairHash(m_pLevelAdjacencyDependencyHash);
    // Once the pointer is null, the calls below ignore new pairs and answer 0.
    m_pLevelAdjacencyDependencyHash = nullptr;
}

// Records pairs only between PreSave and PostSave. An entity paired with itself is ignored.
void CEntitySaveUtils::AddLevelTransitionSaveDependency(C_BaseEntity* entity1, C_BaseEntity* entity2) {
    if (entity1 == entity2 || !m_pLevelAdjacencyDependencyHash) return;
    m_pLevelAdjacencyDependencyHash->AddObjectPair(entity1, entity2);
}

int32_t CEntitySaveUtils::GetEntityDependencyCount(C_BaseEntity* entity) {
    return m_pLevelAdjacencyDependencyHash ? m_pLevelAdjacencyDependencyHash->GetPairCountForObject(entity)
                                           : 0;
}

// The caller's array must have room for maxCount pointers.
int32_t CEntitySaveUtils::GetEntityDependencies(C_BaseEntity* entity, int32_t maxCount,
                                                C_BaseEntity** dependencies) {
    if (!m_pLevelAdjacencyDependencyHash || maxCount <= 0) return 0;
    // The pairs were added as C_BaseEntity pointers and come back as untyped ones, so the caller's
    // array can be filled directly. Adding a pointer of another type would break this cast.
    return m_pLevelAdjacencyDependencyHash->GetPairListForObject(entity, maxCount,
                                                                 reinterpret_cast<void**>(dependencies));
}

#undef ETABLE_FIELD
