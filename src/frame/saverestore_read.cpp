// The save reader. A save file is outside data: every read is bounded by
// its record and by the buffer's end, counts from the file never drive a
// read past what is there, and strings are only taken when their terminator
// lies inside their record.
#include <bit>
#include <cstring>

#include "engine/enginerender.h"
#include "frame/cliententitylist.h"
#include "frame/clientsystems.h"
#include "frame/engineinterfaces.h"
#include "frame/saverestore.h"
#include "frame/stringtablehooks.h"
#include "math/matrix4x4.h"
#include "plinth/dbg.h"

namespace {

// The token of the last count record that matched, for the mismatch message.
int32_t s_lastMatchedToken = -1;

// Bytes of a file's text the mismatch message shows at most.
constexpr int32_t kRawPreviewBytes = 32;

// World-space matrices were saved with the landmark taken off their
// translation column; both matrix forms keep it in column 3 of rows 0-2.
template <class Matrix>
void AddToTranslations(Matrix* values, int32_t count, const Vector& offset) {
    // Only column 3 moves, since columns 0 to 2 hold the orientation, which a shift of origin does
    // not change. With an offset of (10, 0, 0), a stored [0][3] of 5 becomes 15.
    for (int32_t i = 0; i < count; ++i) {
        values[i][0][3] += offset.x;
        values[i][1][3] += offset.y;
        values[i][2][3] += offset.z;
    }
}

}  // namespace

CRestore::CRestore(CSaveRestoreBuffer* buffer) : CSaveRestoreSegment(buffer) {}

CRestore::~CRestore() = default;

int32_t CRestore::GetReadPos() { return m_pBuffer ? m_pBuffer->GetPos() : 0; }

// SetPos ignores a position below 0 or at or past the capacity, so such a call leaves the reader
// where it was. CloseBlock and ReadFieldSet therefore test for the end themselves and call UseUp
// there.
void CRestore::SetReadPos(int32_t pos) {
    if (m_pBuffer) m_pBuffer->SetPos(pos);
}

// ---- Bytes --------------------------------------------------------------------

bool CRestore::ReadData(void* dest, int32_t bytes) {
    // A null dest moves past the bytes without copying them. The result tells whether the read
    // succeeded, but most callers ignore it and rely on having preset their destination.
    if (!m_pBuffer) return false;
    if (m_pBuffer->Read(dest, bytes)) return true;
    Warning("Restore underflow!\n");
    return false;
}

// Skipping goes through ReadData, so it meets the same end-of-buffer check and gives the same
// underflow warning as a real read.
void CRestore::SkipData(int32_t bytes) { ReadData(nullptr, bytes); }

// Reads up to count elements: no more than `available` bytes when that is
// non-zero, whole elements only; the rest of `available` is skipped.
int32_t CRestore::ReadElements(void* dest, int32_t elementSize, int32_t count, int32_t available) {
    if (count < 0) count = 0;
    if (available < 0) available = 0;
    // The product is formed in 64 bits so that a large count cannot wrap before it is compared
    // with the bytes available.
    int64_t bytes = static_cast<int64_t>(count) * elementSize;
    // For example, 2 elements of 12 bytes with 20 available ask for 24, which is cut to 20 - 20 %
    // 12 = 12. One element is read, the other 8 bytes are skipped and the result is 1. Destination
    // elements beyond that are left as they were.
    if (available > 0 && bytes > available) bytes = available - available % elementSize;
    ReadData(dest, static_cast<int32_t>(bytes));
    if (available > bytes) SkipData(available - static_cast<int32_t>(bytes));
    return static_cast<int32_t>(bytes / elementSize);
}

void CRestore::TakeHeader(SaveRestoreRecordHeader_t* header) {
    if (!header) {
        SkipData(kSaveRecordHeaderBytes);
        return;
    }
    // The zeroed array gives a header of size 0 and token 0 when nothing could be read. Putting
    // the values together byte by byte keeps the little-endian format whatever the host's order:
    // 08 00 05 01 gives size 8 and token 261.
    uint8_t bytes[kSaveRecordHeaderBytes] = {};
    ReadData(bytes, kSaveRecordHeaderBytes);
    header->size = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
    header->token = static_cast<int16_t>(static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)));
}

int32_t CRestore::SkipRecordHeader() {
    SaveRestoreRecordHeader_t header{};
    TakeHeader(&header);
    return header.size;
}

const char* CRestore::HeaderSymbolText(int32_t token) {
    // The result is never null, so callers can print, copy or compare it unchecked. A token read
    // from the file can be negative or too large, which gives the "<<illegal>>" text, while an
    // unused slot gives an empty string.
    if (!m_pBuffer || token < 0 || token >= m_pBuffer->m_nTokenCount) return "<<illegal>>";
    const char* text = m_pBuffer->TokenText(token);
    return text ? text : "";
}

// ---- Blocks ---------------------------------------------------------------------

void CRestore::OpenBlock(SaveRestoreRecordHeader_t* header) {
    SaveRestoreRecordHeader_t local{};
    if (!header) header = &local;
    TakeHeader(header);
    // A negative size would send the close back over the block's own data.
    const int32_t size = header->size > 0 ? header->size : 0;
    // The reader stacks the position where the block ends, not where its data starts. A header at
    // 100 with size 40 leaves the position at 104 and pushes 144. Opens and closes must pair up,
    // innermost block first.
    m_BlockStack.Append(GetReadPos() + size);
}

void CRestore::OpenBlock() { OpenBlock(static_cast<SaveRestoreRecordHeader_t*>(nullptr)); }

void CRestore::OpenBlock(char (&name)[kSaveBlockNameLength]) {
    SaveRestoreRecordHeader_t header{};
    OpenBlock(&header);
    // A name longer than 31 characters is cut, and strncpy then writes no terminator, so the next
    // line supplies it.
    std::strncpy(name, HeaderSymbolText(header.token), kSaveBlockNameLength - 1);
    name[kSaveBlockNameLength - 1] = '\0';
}

void CRestore::CloseBlock() {
    // The jump goes to the stacked end however much of the block was read, so a handler may stop
    // early or leave newer data unread. A close without an open block does nothing.
    if (m_BlockStack.IsEmpty() || !m_pBuffer) return;
    const int32_t end = m_BlockStack.Tail();
    m_BlockStack.RemoveAt(m_BlockStack.Count() - 1);
    // A block that claims to run past the buffer ends the reading.
    if (end >= m_pBuffer->Capacity()) {
        // SetPos refuses a position equal to the capacity, so a block that ends exactly at the
        // buffer's end also has to come this way; SetReadPos would leave the position inside the
        // block.
        m_pBuffer->UseUp();
    } else {
        SetReadPos(end);
    }
}

// ---- Plain readers ---------------------------------------------------------------

int32_t CRestore::TakeShorts(int16_t* values, int32_t count, int32_t available) {
    return ReadElements(values, 2, count, available);
}

int16_t CRestore::TakeShorts() {
    // The preset 0 is what the caller gets when the buffer has nothing left.
    int16_t value = 0;
    ReadData(&value, 2);
    return value;
}

int32_t CRestore::TakeInts() {
    int32_t value = 0;
    ReadData(&value, 4);
    return value;
}

int32_t CRestore::TakeInts(int32_t* values, int32_t count, int32_t available) {
    return ReadElements(values, 4, count, available);
}

int32_t CRestore::TakeBools(bool* values, int32_t count, int32_t available) {
    // Any byte other than 0 or 1 would be an invalid bool: read bytes first.
    if (count < 0) count = 0;
    int32_t done = 0;
    uint8_t chunk[kSaveConvertChunk];
    // The budget counts bytes, and here one byte is one element. Without a given size, the count
    // alone limits the loop.
    int32_t budget = available > 0 ? available : count;
    while (done < count && budget > 0) {
        int32_t n = count - done < kSaveConvertChunk ? count - done : kSaveConvertChunk;
        if (n > budget) n = budget;
        // Clearing the chunk makes bytes that the read does not deliver come out as false, instead
        // of repeating values from the previous chunk.
        std::memset(chunk, 0, static_cast<size_t>(n));
        ReadData(chunk, n);
        for (int32_t i = 0; i < n; ++i) values[done + i] = chunk[i] != 0;
        done += n;
        budget -= n;
    }
    if (available > done) SkipData(available - done);
    return done;
}

int32_t CRestore::TakeFloats(float* values, int32_t count, int32_t available) {
    return ReadElements(values, 4, count, available);
}

int32_t CRestore::TakeBytes(void* data, int32_t bytes, int32_t available) {
    return ReadElements(data, 1, bytes, available);
}

int32_t CRestore::TakeVectors(Vector* values, int32_t count, int32_t available) {
    return ReadElements(values, 12, count, available);
}

void CRestore::TakeVectors(Vector& value) { ReadData(&value, 12); }

int32_t CRestore::TakeQuaternions(Quaternion* values, int32_t count, int32_t available) {
    return ReadElements(values, 16, count, available);
}

void CRestore::TakeQuaternions(Quaternion& value) { ReadData(&value, 16); }

// ---- Strings ---------------------------------------------------------------------

const char* CRestore::ReadPooledString(int32_t end) {
    const int32_t pos = GetReadPos();
    if (pos >= end) return nullptr;
    const char* text = m_pBuffer->PeekData();
    // The search stops at end, so a string cannot run on into the bytes of the next record.
    const void* nul = std::memchr(text, 0, static_cast<size_t>(end - pos));
    if (!nul) {
        // Unterminated inside its record: not a string.
        SkipData(end - pos);
        return nullptr;
    }
    const int32_t length = static_cast<int32_t>(static_cast<const char*>(nul) - text);
    // The text still lies in the save buffer, so the caller is given the interned string instead
    // of a pointer into that buffer. An empty string becomes null, which callers treat as no name.
    const char* pooled = length > 0 ? GameStrings_Intern(text) : nullptr;
    // The terminator is consumed along with the text: "abc" moves the position by 4, and an empty
    // string by 1.
    SkipData(length + 1);
    return pooled;
}

int32_t CRestore::TakeStrings(const char** strings, int32_t count, int32_t available) {
    if (!m_pBuffer) return 0;
    const int32_t pos = GetReadPos();
    const int32_t left = m_pBuffer->BytesLeft();
    // Without a size the strings may run to the buffer's end, no further.
    const int32_t span = available > 0 && available < left ? available : left;
    const int32_t end = pos + span;
    int32_t read = 0;
    while (read < count && GetReadPos() < end) strings[read++] = ReadPooledString(end);
    // Strings may fill less than the record. With 10 bytes available, "ab" and "c" take 3 + 2 = 5,
    // and the other 5 are skipped here so that the position lands on the record's end. Slots from
    // index `read` onward are not written.
    if (available > 0) {
        const int32_t taken = GetReadPos() - pos;
        if (available > taken) SkipData(available - taken);
    }
    return read;
}

int32_t CRestore::TakeStrings(char* dest, int32_t maxLength, int32_t available) {
    if (!m_pBuffer) return 0;
    const char* text = m_pBuffer->PeekData();
    const int32_t left = m_pBuffer->BytesLeft();
    // Without a size, the string is taken to run through its terminator, or to the end of the
    // buffer when there is none.
    if (available <= 0) {
        const void* nul = std::memchr(text, 0, static_cast<size_t>(left));
        available = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - text) + 1 : left;
    }
    const int32_t inBuffer = available < left ? available : left;
    int32_t length = 0;
    while (length < inBuffer && text[length]) ++length;
    int32_t copied = 0;
    if (dest && maxLength > 0) {
        // One byte of dest is kept for the terminator. Reading "door" into a dest of 4 copies
        // "doo" and returns 3, the length without the terminator.
        copied = length < maxLength - 1 ? length : maxLength - 1;
        std::memmove(dest, text, static_cast<size_t>(copied));
        dest[copied] = '\0';
    }
    // The position moves by the full size even when the text was cut or dest is null, so the next
    // read does not start in the middle of this string.
    SkipData(available);
    return copied;
}

// ---- Converting readers ---------------------------------------------------------

int32_t CRestore::TakeTimes(float* values, int32_t count, int32_t available) {
    const int32_t read = ReadElements(values, 4, count, available);
    const float baseTime = m_pGameInfo ? m_pGameInfo->baseTime : 0.0f;
    for (int32_t i = 0; i < read; ++i) {
        const float t = values[i];
        // The zero marker must be tested before base time is added. With a base time of 100, a
        // stored -2.5 becomes 97.5 and a stored 0 becomes 100, so a time that really was 0 needs
        // the marker to come back as 0. The largest float of either sign passes through unchanged.
        if (std::bit_cast<uint32_t>(t) == kSaveZeroTimeBits) {
            values[i] = 0.0f;
        } else if (t != kSaveInvalidFloat && t != -kSaveInvalidFloat) {
            values[i] = t + baseTime;
        }
    }
    return read;
}

int32_t CRestore::TakeTicks(int32_t* values, int32_t count, int32_t available) {
    const int32_t read = ReadElements(values, 4, count, available);
    // The tenth of a second is the engine's own allowance for the time that
    // passes while a save loads.
    const float baseTime = (m_pGameInfo ? m_pGameInfo->baseTime : 0.0f) + 0.1f;
    const float interval = g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
    // Adding 0.5 before the cast rounds to the nearest tick. With a base time of 10 and ticks of
    // 0.015 s, 10.1 / 0.015 is about 673.3, so the base tick is 673 and a stored 20 becomes 693.
    // The interval test avoids a division by zero; the stored ticks then stay as they are.
    const int32_t baseTick = interval > 0.0f ? static_cast<int32_t>(baseTime / interval + 0.5f) : 0;
    for (int32_t i = 0; i < read; ++i) values[i] = values[i] == kSaveNoTick ? -1 : values[i] + baseTick;
    return read;
}

int32_t CRestore::TakePositions(Vector* values, int32_t count, int32_t available) {
    const int32_t read = ReadElements(values, 12, count, available);
    const Vector landmark = m_pGameInfo ? m_pGameInfo->LandmarkOffset() : Vector(0.0f, 0.0f, 0.0f);
    // Only the elements actually read are shifted. Running over count instead would add the
    // landmark to members that hold no position from the save.
    for (int32_t i = 0; i < read; ++i) {
        Vector& v = values[i];
        if (!SaveRestore_IsInvalidPosition(v))
            v = Vector(v.x + landmark.x, v.y + landmark.y, v.z + landmark.z);
    }
    return read;
}

void CRestore::TakePositions(Vector& value) { TakePositions(&value, 1, 0); }

int32_t CRestore::TakeFunctions(datadesc_t* map, FieldFunctionFn* functions, int32_t count,
                                int32_t available) {
    if (!m_pBuffer || count < 1) return 0;
    const int32_t pos = GetReadPos();
    const int32_t left = m_pBuffer->BytesLeft();
    const int32_t span = available > 0 && available < left ? available : left;
    const char* name = ReadPooledString(pos + span);
    // One name is read whatever the count, so only functions[0] is written. An empty, unterminated
    // or unknown name gives null.
    functions[0] = name ? DataMap_FunctionFromName(map, name) : nullptr;
    if (available > 0) {
        const int32_t taken = GetReadPos() - pos;
        if (available > taken) SkipData(available - taken);
    }
    return 1;
}

const entitytable_t* CRestore::EntityTableEntry(int32_t id) const {
    if (!m_pGameInfo || !m_pGameInfo->pTable) return nullptr;
    // The entry is searched for by its id field, so the table's order does not matter. Each lookup
    // can walk the whole table.
    for (int32_t i = 0; i < m_pGameInfo->tableCount; ++i) {
        if (m_pGameInfo->pTable[i].id == id) return &m_pGameInfo->pTable[i];
    }
    return nullptr;
}

template <class Store>
int32_t CRestore::TakeEntityIds(int32_t count, int32_t available, const Store& store) {
    if (count < 0) count = 0;
    // Ids are read a chunk at a time into a fixed array: reading allocates
    // nothing however long the field.
    int32_t ids[kSaveConvertChunk];
    // The budget counts whole ids of 4 bytes. With a count of 3 and 10 bytes available, two ids
    // are read, the third element is stored as null and the last 2 bytes are skipped.
    int32_t budget = available > 0 ? available / 4 : count;
    int32_t read = 0;
    while (read < count && budget > 0) {
        int32_t n = count - read < kSaveConvertChunk ? count - read : kSaveConvertChunk;
        if (n > budget) n = budget;
        // Presetting to -1 keeps an id that the read does not deliver from being a leftover of the
        // previous chunk.
        for (int32_t i = 0; i < n; ++i) ids[i] = -1;
        ReadData(ids, 4 * n);
        for (int32_t i = 0; i < n; ++i) store(read + i, EntityTableEntry(ids[i]));
        read += n;
        budget -= n;
    }
    for (int32_t i = read; i < count; ++i) store(i, nullptr);
    if (available > 4 * read) SkipData(available - 4 * read);
    return read;
}

int32_t CRestore::TakeEntityPointers(C_BaseEntity** entities, int32_t count, int32_t available) {
    // Entities are stored as entity-table ids and found through each entry's hEnt. That handle is
    // not part of the save, so the table's handles must be filled in before fields of this type
    // are read; otherwise the pointers come out null.
    CClientEntityList& list = ClientEntityList();
    return TakeEntityIds(count, available, [&](int32_t i, const entitytable_t* entry) {
        entities[i] = entry ? list.BaseEntityFromHandle(entry->hEnt) : nullptr;
    });
}

int32_t CRestore::TakeEdictPointers(edict_t**, int32_t count, int32_t available) {
    // The client has no edicts; the record's bytes are consumed here.
    if (count < 0) count = 0;
    int64_t bytes = static_cast<int64_t>(count) * 4;
    if (available > 0) bytes = available;
    SkipData(static_cast<int32_t>(bytes));
    // The edict array is never written, so a saved member keeps the null that ClearFieldSet gave
    // it.
    return 0;
}

int32_t CRestore::TakeHandles(EHandle* handles, int32_t count, int32_t available) {
    CClientEntityList& list = ClientEntityList();
    return TakeEntityIds(count, available, [&](int32_t i, const entitytable_t* entry) {
        // A handle is kept only if it leads to a live entity now. One that does not resolve is
        // replaced by a default handle, so members do not start out holding stale handles.
        const bool resolves = entry && list.BaseEntityFromHandle(entry->hEnt) != nullptr;
        handles[i] = resolves ? entry->hEnt : EHandle();
    });
}

int32_t CRestore::TakeMatrix4x4(Matrix4x4* values, int32_t count, int32_t available) {
    return ReadElements(values, 64, count, available);
}

int32_t CRestore::TakeMatrix4x4World(Matrix4x4* values, int32_t count, int32_t available) {
    const int32_t read = ReadElements(values, 64, count, available);
    // Passing `read` instead of count keeps matrices that got no data from being shifted by the
    // landmark. TakeMatrix4x4 is the form for matrices that are not in world space and must not be
    // shifted.
    AddToTranslations(values, read, m_pGameInfo ? m_pGameInfo->LandmarkOffset() : Vector(0.0f, 0.0f, 0.0f));
    return read;
}

int32_t CRestore::TakeMatrix3x4World(Matrix3x4* values, int32_t count, int32_t available) {
    const int32_t read = ReadElements(values, 48, count, available);
    AddToTranslations(values, read, m_pGameInfo ? m_pGameInfo->LandmarkOffset() : Vector(0.0f, 0.0f, 0.0f));
    return read;
}

// ---- Descriptions --------------------------------------------------------------

void CRestore::ClearFieldSet(void* object, fielddesc_t* fields, int32_t count) {
    if (!fields) return;
    for (int32_t i = 0; i < count; ++i) {
        fielddesc_t& field = fields[i];
        // Members not marked for saving keep their current value, because no record will fill
        // them.
        if (!(field.m_Flags & FIELDDESC_SAVE)) continue;
        char* member = static_cast<char*>(object) + field.m_Offset[FIELD_OFFSET_OBJECT];
        switch (field.m_Type) {
            case FIELD_EMBEDDED: {
                // For an embedded object held by pointer, the object it points to is cleared and
                // the pointer itself is kept, since ReadBasicField later reads into that same
                // object.
                if (field.m_Flags & FIELDDESC_POINTER) member = *reinterpret_cast<char**>(member);
                if (!member || !field.m_pEmbedded) break;
                for (int32_t e = 0; e < field.m_nCount; ++e) {
                    ClearFieldSet(member + e * field.m_nSizeInBytes, field.m_pEmbedded->m_pFields,
                                  field.m_pEmbedded->m_nFields);
                }
                break;
            }
            case FIELD_CUSTOM: {
                if (!field.m_pSaveRestoreOps) break;
                const SaveRestoreFieldInfo info{member, object, &field};
                field.m_pSaveRestoreOps->MakeEmpty(info);
                break;
            }
            default: {
                SaveRestore_CheckFieldType(field);
                const int32_t bytes = field.m_nCount * FieldType_Size(field.m_Type);
                // A handle is cleared to all one bits and the other types here to zero. A new type
                // whose empty value is not zero needs a case of its own.
                std::memset(member, field.m_Type == FIELD_EHANDLE ? 0xFF : 0, static_cast<size_t>(bytes));
                break;
            }
        }
    }
}

void CRestore::ReadBasicField(const SaveRestoreRecordHeader_t& header, void* member, datadesc_t*,
                              fielddesc_t& field) {
    const int32_t count = field.m_nCount;
    // The size is passed on as the bytes available, where 0 means no limit. ReadFieldSet therefore
    // skips empty records before they get here, except for custom fields.
    const int32_t size = header.size;
    switch (field.m_Type) {
        case FIELD_FLOAT:
            TakeFloats(static_cast<float*>(member), count, size);
            break;
        case FIELD_INTEGER:
        case FIELD_COLOR32:
            TakeInts(static_cast<int32_t*>(member), count, size);
            break;
        case FIELD_BOOLEAN:
            TakeBools(static_cast<bool*>(member), count, size);
            break;
        case FIELD_SHORT:
            TakeShorts(static_cast<int16_t*>(member), count, size);
            break;
        case FIELD_CHARACTER:
            TakeBytes(member, count, size);
            break;
        case FIELD_VECTOR:
            TakeVectors(static_cast<Vector*>(member), count, size);
            break;
        case FIELD_QUATERNION:
            TakeQuaternions(static_cast<Quaternion*>(member), count, size);
            break;
        case FIELD_STRING:
            TakeStrings(static_cast<const char**>(member), count, size);
            break;
        case FIELD_EMBEDDED: {
            char* base = static_cast<char*>(member);
            if (field.m_Flags & FIELDDESC_POINTER) base = *reinterpret_cast<char**>(member);
            // Nothing is allocated for a missing object. Its record is left unread, and
            // ReadFieldSet moves past it.
            if (!base) {
                Warning("Attempted to restore FIELD_EMBEDDEDBYREF %s but there is no destination memory\n",
                        field.m_pName ? field.m_pName : "");
                break;
            }
            if (!field.m_pEmbedded) break;
            // Each element is a nested object with count records of its own. The end check stops
            // the loop when the save holds fewer elements than the array, and the remaining ones
            // stay cleared.
            const int32_t end = GetReadPos() + size;
            for (int32_t e = 0; e < count && GetReadPos() < end; ++e) {
                if (!ReadWholeObject(base + e * field.m_nSizeInBytes, field.m_pEmbedded)) break;
            }
            break;
        }
        case FIELD_CUSTOM: {
            if (!field.m_pSaveRestoreOps) break;
            // Only the member's address arrives here, so the owner is found by taking the field
            // offset off again, undoing the addition in ReadFieldSet.
            const SaveRestoreFieldInfo info{
                member, static_cast<char*>(member) - field.m_Offset[FIELD_OFFSET_OBJECT], &field};
            field.m_pSaveRestoreOps->Restore(info, this);
            break;
        }
        default:
            Warning("Bad field type\n");
            break;
    }
}

void CRestore::ReadGameField(const SaveRestoreRecordHeader_t& header, void* member, datadesc_t* leafMap,
                             fielddesc_t& field) {
    const int32_t count = field.m_nCount;
    const int32_t size = header.size;
    switch (field.m_Type) {
        case FIELD_CLASSPTR:
            TakeEntityPointers(static_cast<C_BaseEntity**>(member), count, size);
            break;
        case FIELD_EHANDLE:
            TakeHandles(static_cast<EHandle*>(member), count, size);
            break;
        case FIELD_EDICT:
            TakeEdictPointers(static_cast<edict_t**>(member), count, size);
            break;
        case FIELD_POSITION_VECTOR:
            TakePositions(static_cast<Vector*>(member), count, size);
            break;
        case FIELD_TIME:
            TakeTimes(static_cast<float*>(member), count, size);
            break;
        case FIELD_TICK:
            TakeTicks(static_cast<int32_t*>(member), count, size);
            break;
        case FIELD_MODELNAME:
        case FIELD_SOUNDNAME:
            TakeStrings(static_cast<const char**>(member), count, size);
            break;
        case FIELD_FUNCTION:
            // The most derived map is passed, not the one that declares the field: a base class
            // member may hold a function listed only in a derived class's table, and the lookup
            // goes from the given map towards its bases.
            TakeFunctions(leafMap, static_cast<FieldFunctionFn*>(member), count, size);
            break;
        case FIELD_VMATRIX:
            TakeMatrix4x4(static_cast<Matrix4x4*>(member), count, size);
            break;
        case FIELD_VMATRIX_WORLDSPACE:
            TakeMatrix4x4World(static_cast<Matrix4x4*>(member), count, size);
            break;
        case FIELD_MATRIX3X4_WORLDSPACE:
            TakeMatrix3x4World(static_cast<Matrix3x4*>(member), count, size);
            break;
        case FIELD_INTERVAL:
            ReadElements(member, 8, count, size);
            break;
        case FIELD_MODELINDEX:
        case FIELD_MATERIALREF: {
            const int32_t end = GetReadPos() + size;
            auto* indexes = static_cast<int32_t*>(member);
            for (int32_t i = 0; i < count && GetReadPos() < end; ++i) {
                const char* name = ReadPooledString(end);
                // Indexes are stored as names because the number may differ when the save is
                // loaded. A model without a name or without the model interface becomes -1, and a
                // material without a name becomes 0.
                if (field.m_Type == FIELD_MODELINDEX) {
                    indexes[i] = name && g_pModelInfo ? g_pModelInfo->GetModelIndex(name) : -1;
                } else {
                    indexes[i] = name ? Material_IndexFromName(name) : 0;
                }
            }
            break;
        }
        default:
            Warning("Bad field type\n");
            break;
    }
}

int32_t CRestore::ReadFieldSet(const char* name, void* object, datadesc_t* leafMap, fielddesc_t* fields,
                               int32_t count) {
    // The count record must carry the class name. After it, the members are cleared and each
    // following record is matched to a field by name. A result of 0 means the count record did not
    // match, and the object has then not been touched.
    if (!m_pBuffer) return 0;
    if (!fields || count < 0) count = 0;
    SaveRestoreRecordHeader_t countHeader{};
    TakeHeader(&countHeader);
    const int32_t expected = m_pBuffer->TokenHash(name);
    // With a full table TokenHash answers 0 for a name it could not enter;
    // the slot's text must be the name too, or another record would match.
    const char* expectedText = m_pBuffer->TokenText(expected);
    const bool matches =
        countHeader.token == expected && expectedText && std::strcmp(expectedText, name ? name : "") == 0;
    if (!matches) {
        // The preview copies at most 32 characters, stops at a zero byte or the buffer's end and
        // replaces unprintable characters with '?', so damaged data can be logged.
        char raw[kRawPreviewBytes + 1];
        const char* at = m_pBuffer->PeekData();
        const int32_t left = m_pBuffer->BytesLeft();
        int32_t n = 0;
        for (; n < kRawPreviewBytes && n < left && at[n]; ++n) {
            const unsigned char c = static_cast<unsigned char>(at[n]);
            raw[n] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        raw[n] = '\0';
        Msg("Expected %s found %s ( raw '%s' )! (prev: %s)\n", name ? name : "",
            HeaderSymbolText(countHeader.token), raw, HeaderSymbolText(s_lastMatchedToken));
        Msg("Field type name may have changed or inheritance graph changed, save file is suspect\n");
        // Stepping back over the 4 header bytes leaves the unmatched record to be read again by
        // the caller. A position at the capacity is left alone, so a used-up buffer stays used up.
        const int32_t pos = GetReadPos();
        if (pos < m_pBuffer->Capacity())
            m_pBuffer->SetPos(pos >= kSaveRecordHeaderBytes ? pos - kSaveRecordHeaderBytes : 0);
        return 0;
    }
    s_lastMatchedToken = expected;
    // Clearing must come before the records are read. The writer leaves empty fields out, so a
    // field without a record has to end up empty and not keep its earlier value.
    ClearFieldSet(object, fields, count);
    const int32_t records = TakeInts();

    int32_t search = 0;
    for (int32_t r = 0; r < records; ++r) {
        // The record count comes from the file. This check ends the loop once the data runs out,
        // however large that count is, and a negative count runs no pass at all.
        if (m_pBuffer->BytesLeft() <= 0) break;
        SaveRestoreRecordHeader_t header{};
        TakeHeader(&header);
        if (header.size < 0) {
            Warning("Restore: record of negative size %d, the rest of the save is ignored\n", header.size);
            // With a negative size there is no telling where the next record starts, so reading
            // cannot go on from here.
            m_pBuffer->UseUp();
            break;
        }
        const int32_t recordStart = GetReadPos();
        const char* text = HeaderSymbolText(header.token);
        int32_t found = -1;
        for (int32_t k = 0; k < count; ++k) {
            // The search starts after the last match and wraps round, so records in description
            // order match on the first try. With 5 fields and search at 3, the order is 3, 4, 0,
            // 1, 2. With no fields the loop does not run, so there is no division by zero.
            const int32_t index = (search + k) % count;
            if (SaveRestore_NameEqualNoCase(fields[index].m_pName, text)) {
                found = index;
                break;
            }
        }
        search = found >= 0 ? found + 1 : 0;
        // A custom field's block may be empty and still mean something: the
        // physics fields queue themselves and write their objects elsewhere.
        if (found < 0 || !(fields[found].m_Flags & FIELDDESC_SAVE) ||
            (header.size == 0 && fields[found].m_Type != FIELD_CUSTOM)) {
            // Records of unknown or no longer saved fields are passed over by size, which lets an
            // older save load after a field was removed. An empty record is skipped because a size
            // of 0 would read as no limit in the array readers.
            SkipData(header.size);
            continue;
        }
        fielddesc_t& field = fields[found];
        void* member = static_cast<char*>(object) + field.m_Offset[FIELD_OFFSET_OBJECT];
        // Type numbers below FIELD_FIRST_GAME_TYPE go to the basic reader and the rest to the game
        // reader. A new type must be handled in the one that its number selects.
        if (field.m_Type < FIELD_FIRST_GAME_TYPE) {
            ReadBasicField(header, member, leafMap, field);
        } else {
            ReadGameField(header, member, leafMap, field);
        }
        // Whatever the field's reader took, the next record starts where this
        // one ends.
        const int32_t recordEnd = recordStart + header.size;
        // A record starting at 204 with size 12 ends at 216, even if its reader took only 8 bytes.
        // Once the buffer is used up the position stays at the end, because moving it back would
        // resume reading after an underflow.
        if (m_pBuffer->BytesLeft() > 0) {
            if (recordEnd >= m_pBuffer->Capacity()) {
                m_pBuffer->UseUp();
            } else {
                SetReadPos(recordEnd);
            }
        }
    }
    return 1;
}

namespace {

int32_t ReadLevel(CRestore& restore, void* object, datadesc_t* level, datadesc_t* leaf) {
    if (!level) return 1;
    // The base levels are read first, so for a class C derived from B derived from A the buffer
    // must hold A, B, C in that order. The first level whose name does not match stops the rest,
    // and the levels already read keep their values.
    if (!ReadLevel(restore, object, level->m_pBaseMap, leaf)) return 0;
    return restore.ReadFieldSet(level->m_pClassName, object, leaf, level->m_pFields, level->m_nFields);
}

}  // namespace

int32_t CRestore::ReadWholeObject(void* object, datadesc_t* map) {
    if (!map) return 0;
    // The map is passed twice: once as the level to walk down from and once as the leaf, which
    // stays the same at every level for function lookups.
    return ReadLevel(*this, object, map, map);
}
