// The save buffer: its creation in engine memory, its name tokens and the
// bounded byte moves the writer and reader share; the lookups of functions
// in data descriptions. The block set and its blocks are in saveblocks.cpp,
// the physics block in physsaverestore.cpp.
#include "frame/saverestore.h"

#include <bit>
#include <cstring>
#include <new>

#include "engine/engineclient.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

// One engine allocation holds the buffer object, its data and room for the entity table, while the
// token table is a second allocation. Writes and reads move the same cursor, kept twice as a byte
// offset and a pointer, so both must change together. Field names become slot numbers through a
// hash table, and the slot turns back into the name by plain indexing. Function pointers are
// matched to names by walking a description and then its base descriptions.
static_assert(std::endian::native == std::endian::little,
              "records are copied as little-endian memory; a big-endian build needs byte swaps here");

// ---- Buffer ------------------------------------------------------------------

int32_t CSaveRestoreBuffer::TokenHash(const char* name) {
    if (!name) name = "";
    uint32_t hash = 0;
    // Each step rotates the hash right by four bits, then mixes in the character: "ab" gives 0x61,
    // then 0x10000006 ^ 0x62 = 0x10000064.
    for (const char* p = name; *p; ++p) {
        // Characters enter as signed bytes, as the engine's table was built.
        hash = ((hash >> 4) | (hash << 28)) ^
               static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    if (m_nTokenCount > 0 && m_pTokens) {
        const uint32_t count = static_cast<uint32_t>(m_nTokenCount);
        const uint32_t start = hash % count;
        // Lookup and insertion are one operation: probing wraps round the table and stops at the
        // name's own slot or the first empty one, so a repeated name gets the same token.
        for (uint32_t probe = 0; probe < count; ++probe) {
            const uint32_t slot = (start + probe) % count;
            if (!m_pTokens[slot] || std::strcmp(m_pTokens[slot], name) == 0) {
                // Only the pointer is kept, so the name must outlive its use in the table.
                m_pTokens[slot] = name;
                return static_cast<int32_t>(slot);
            }
        }
    }
    // Also reached when there is no token table. The 0 returned looks like a valid token, so only
    // the failure flag tells them apart.
    Warning("CSaveRestoreBuffer::TokenHash() is COMPLETELY FULL!");
    // Token 0 names some other record: the save would restore into the
    // wrong field, so it must not be used.
    m_bFailed = true;
    return 0;
}

const char* CSaveRestoreBuffer::TokenText(int32_t token) const {
    if (!m_pTokens || token < 0 || token >= m_nTokenCount) return nullptr;
    return m_pTokens[token];
}

// Out-of-range positions are ignored and leave the cursor alone; the end itself, pos equal to the
// capacity, counts as out of range.
void CSaveRestoreBuffer::SetPos(int32_t pos) {
    if (pos < 0 || pos >= m_nCapacity) return;
    m_nSize = pos;
    m_pCurrentData = m_pBaseData + pos;
}

// With no room left, later writes of one or more bytes fail too, so nothing lands after a gap.
void CSaveRestoreBuffer::UseUp() {
    m_nSize = m_nCapacity;
    m_pCurrentData = m_pBaseData + m_nCapacity;
}

bool CSaveRestoreBuffer::Write(const void* data, int32_t n) {
    // Comparing with the remaining room avoids overflow in size plus n. With capacity 100 and size
    // 90, a write of 20 fails before any byte is copied.
    if (n < 0 || m_nCapacity - m_nSize < n) {
        UseUp();
        m_bFailed = true;
        return false;
    }
    if (n > 0) std::memcpy(m_pCurrentData, data, static_cast<size_t>(n));
    m_pCurrentData += n;
    m_nSize += n;
    return true;
}

bool CSaveRestoreBuffer::Read(void* dest, int32_t n) {
    if (m_nSize == m_nCapacity) return true;
    if (n < 0 || m_nCapacity - m_nSize < n) {
        UseUp();
        return false;
    }
    // A null destination skips the bytes: the cursor still advances.
    if (dest && n > 0) std::memcpy(dest, m_pCurrentData, static_cast<size_t>(n));
    m_pCurrentData += n;
    m_nSize += n;
    return true;
}

CSaveRestoreBuffer* SaveRestoreBuffer_Create(int32_t size) {
    if (size < 1) size = kSaveDefaultBufferBytes;
    if (!g_pEngineClient) return nullptr;

    // The data starts right past the records themselves; the entity table's
    // room follows the data.
    constexpr uint64_t kHeaderBytes = (sizeof(CSaveRestoreBuffer) + 15u) & ~uint64_t{15};
    const int32_t entities = ClientEntityList().NumberOfEntities(false);
    // The sum is done in 64 bits so it cannot wrap before the check against the largest signed
    // 32-bit value.
    const uint64_t total = kHeaderBytes +
                           static_cast<uint64_t>(entities > 0 ? entities : 0) * sizeof(entitytable_t) +
                           static_cast<uint64_t>(size);
    if (total > 0x7FFFFFFFu) {
        Warning("Save buffer of %d bytes is too large\n", size);
        return nullptr;
    }
    void* block = g_pEngineClient->SaveAllocMemory(static_cast<uint32_t>(total), 1);
    if (!block) return nullptr;
    void* tokens = g_pEngineClient->SaveAllocMemory(kSaveTokenCount, sizeof(const char*));
    if (!tokens) {
        g_pEngineClient->SaveFreeMemory(block);
        return nullptr;
    }

    auto* buffer = new (block) CSaveRestoreBuffer();
    // The header size is rounded up to a multiple of 16, so a 104-byte object would put the data
    // at offset 112.
    buffer->m_pBaseData = static_cast<char*>(block) + kHeaderBytes;
    buffer->m_pCurrentData = buffer->m_pBaseData;
    buffer->m_nSize = 0;
    // The capacity covers the data alone, so bounded writes cannot run into the entity table's
    // room.
    buffer->m_nCapacity = size;
    buffer->m_nTokenCount = kSaveTokenCount;
    buffer->m_pTokens = static_cast<const char**>(tokens);

    SaveGameInfo& info = buffer->m_GameInfo;
    info.nEngineFirstWord = 0;
    info.baseTime = g_pEngineClient->GetTime();
    info.vecLandmarkOffset = Vector(0.0f, 0.0f, 0.0f);
    info.fUseLandmark = 0;

    // Published only once fully set up; a failed creation leaves the earlier pointer in place.
    if (g_pGlobals) g_pGlobals->pSaveData = buffer;
    return buffer;
}

// ---- Data description lookups ---------------------------------------------

bool SaveRestore_NameEqualNoCase(const char* a, const char* b) { return a && b && V_CompareNoCase(a, b) == 0; }

// The most derived description is searched first, and a function in no table gives null without a
// message.
const char* DataMap_FunctionToName(const datadesc_t* map, FieldFunctionFn function) {
    for (; map; map = map->m_pBaseMap) {
        for (int32_t i = 0; i < map->m_nFields; ++i) {
            const fielddesc_t& field = map->m_pFields[i];
            if ((field.m_Flags & FIELDDESC_FUNCTIONTABLE) && field.m_pFunction == function)
                return field.m_pName;
        }
    }
    return nullptr;
}

// Names match without regard to case, and a derived entry hides a base entry of the same name.
FieldFunctionFn DataMap_FunctionFromName(const datadesc_t* map, const char* name) {
    for (const datadesc_t* level = map; level; level = level->m_pBaseMap) {
        for (int32_t i = 0; i < level->m_nFields; ++i) {
            const fielddesc_t& field = level->m_pFields[i];
            if ((field.m_Flags & FIELDDESC_FUNCTIONTABLE) &&
                SaveRestore_NameEqualNoCase(field.m_pName, name)) {
                return field.m_pFunction;
            }
        }
    }
    Msg("Failed to find function %s\n", name ? name : "");
    return nullptr;
}

// ---- Shared writer and reader members ----------------------------------------

CSaveRestoreSegment::CSaveRestoreSegment(CSaveRestoreBuffer* buffer)
    : m_BlockStack(0, 32), m_pBuffer(buffer), m_pGameInfo(buffer ? buffer->GameInfo() : nullptr) {}

// All three components must equal the marker exactly; one or two matching still make a valid
// position.
bool SaveRestore_IsInvalidPosition(const Vector& v) {
    return v.x == kSaveInvalidFloat && v.y == kSaveInvalidFloat && v.z == kSaveInvalidFloat;
}

void SaveRestore_CheckFieldType(const fielddesc_t& field) {
    // Three elements of a 4-byte type must describe 12 bytes. A mismatch only warns, and the
    // caller carries on.
    if (field.m_nCount * FieldType_Size(field.m_Type) != field.m_nSizeInBytes) {
        Warning("WARNING! Field %s is using the wrong FIELD_ type!\nFix this or you'll see a crash.\n",
                field.m_pName ? field.m_pName : "");
    }
}
