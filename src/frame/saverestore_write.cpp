// The save writer: data descriptions turned into self-describing records.
// Nothing here allocates: values that need converting go through fixed local
// arrays, one chunk at a time, straight into the engine's buffer.
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/enginerender.h"
#include "engine/filesystem.h"
#include "frame/cliententitylist.h"
#include "frame/clientsystems.h"
#include "frame/engineinterfaces.h"
#include "frame/saverestore.h"
#include "frame/stringtablehooks.h"
#include "math/matrix4x4.h"
#include "plinth/dbg.h"

// Writes an object as a series of records, each a small header with a size and a name token
// followed by its payload. WriteWholeObject walks the class levels, WriteFieldSet picks the fields
// worth saving and hands each to a writer chosen by its type, and headers and payloads alike reach
// the buffer through WriteData. Embedded objects and custom fields are wrapped in blocks, whose
// size is known only at the end, so OpenBlock and CloseBlock must pair up like brackets. Times,
// ticks, positions and entity references are made relative to the state in m_pGameInfo on the way
// out.
CSave::CSave(CSaveRestoreBuffer* buffer) : CSaveRestoreSegment(buffer) {}

CSave::~CSave() { CloseLog(); }

void CSave::OpenLog(const char* fileName) {
    // Closing first keeps an earlier log handle from being lost when the log is opened twice.
    CloseLog();
    if (g_pFileSystem && fileName) m_hLogFile = g_pFileSystem->Open(fileName, "w");
}

void CSave::CloseLog() {
    if (m_hLogFile && g_pFileSystem) g_pFileSystem->Close(m_hLogFile);
    // Cleared even when nothing was closed, so a second call, such as the one from the destructor,
    // finds no handle and does nothing.
    m_hLogFile = nullptr;
}

int32_t CSave::GetWriteOffset() { return m_pBuffer ? m_pBuffer->GetPos() : 0; }

void CSave::SetWriteOffset(int32_t offset) {
    if (m_pBuffer) m_pBuffer->SetPos(offset);
}

// ---- Records ---------------------------------------------------------------

void CSave::WriteData(const void* data, int32_t bytes) {
    // With no buffer a write does nothing. A failed write only warns and returns nothing, so
    // callers carry on to their next write without knowing of it.
    if (!m_pBuffer) return;
    if (!m_pBuffer->Write(data, bytes)) Warning("Save/Restore overflow!\n");
}

// Writes the size first and the token second, each as 16 bits with the low byte first, whatever
// the byte order of the machine. A size of 300 (0x012C) becomes the bytes 0x2C, 0x01. CloseBlock
// depends on the size coming first, because it patches just the first two bytes of the header.
void CSave::WriteHeader(const char* name, int32_t size) {
    if (!m_pBuffer) return;
    const int32_t token = m_pBuffer->TokenHash(name);
    if (size > kSaveMaxRecordBytes || size < 0) {
        Warning("CSave::WriteHeader() size parameter exceeds 'short'!\n");
        // The truncated size would send the reader into the wrong record.
        m_pBuffer->MarkFailed();
    }
    const uint16_t size16 = static_cast<uint16_t>(size);
    const uint16_t token16 = static_cast<uint16_t>(token);
    const uint8_t header[kSaveRecordHeaderBytes] = {
        static_cast<uint8_t>(size16 & 0xFF), static_cast<uint8_t>(size16 >> 8),
        static_cast<uint8_t>(token16 & 0xFF), static_cast<uint8_t>(token16 >> 8)};
    WriteData(header, kSaveRecordHeaderBytes);
}

// The payload size isn't known yet, so the header goes out with size 0 as a placeholder. The
// position just after the header is pushed, and CloseBlock later uses it both to measure the
// payload and to find the header again.
void CSave::OpenBlock(const char* name) {
    WriteHeader(name, 0);
    m_BlockStack.Append(GetWriteOffset());
}

void CSave::OpenBlock() { OpenBlock(""); }

// Fills in the size that OpenBlock left at 0. With a 4-byte header written at 100, the payload
// starts at 104; if writing has reached 150, the size is 46. The position moves back to 100, two
// bytes are overwritten, and it returns to 150 so that the next record follows the payload.
// Without an open block this does nothing.
void CSave::CloseBlock() {
    if (m_BlockStack.IsEmpty() || !m_pBuffer) return;
    const int32_t pos = GetWriteOffset();
    const int32_t start = m_BlockStack.Tail();
    // Popped before the overflow check below, so that outer blocks still match their own start
    // positions when this one returns early.
    m_BlockStack.RemoveAt(m_BlockStack.Count() - 1);
    // After an overflow the position sits at the end; moving it back to patch
    // the size would let later writes succeed over lost data.
    if (m_pBuffer->HasFailed() && pos == m_pBuffer->Capacity()) return;
    const int32_t size = pos - start;
    // The limit has to be checked again here, because WriteHeader only saw the placeholder 0.
    if (size > kSaveMaxRecordBytes || size < 0) {
        Warning("CSave::WriteHeader() size parameter exceeds 'short'!\n");
        m_pBuffer->MarkFailed();
    }
    SetWriteOffset(start - kSaveRecordHeaderBytes);
    const uint16_t size16 = static_cast<uint16_t>(size);
    const uint8_t bytes[2] = {static_cast<uint8_t>(size16 & 0xFF), static_cast<uint8_t>(size16 >> 8)};
    WriteData(bytes, 2);
    // Without this the next write would land on the token and the payload of the block just
    // closed.
    m_pBuffer->SetPos(pos);
}

// ---- Plain writers -----------------------------------------------------------

void CSave::PutShorts(const char* name, const int16_t* values, int32_t count) {
    // The plain writers come in two forms: with a name they write a header and then the payload,
    // without one just the payload bytes. The byte count in the header has to equal what the
    // unnamed form writes, so both must change together if an element size changes.
    WriteHeader(name, 2 * count);
    PutShorts(values, count);
}
void CSave::PutShorts(const int16_t* values, int32_t count) { WriteData(values, 2 * count); }
void CSave::PutInts(const char* name, const int32_t* values, int32_t count) {
    WriteHeader(name, 4 * count);
    PutInts(values, count);
}
void CSave::PutInts(const int32_t* values, int32_t count) { WriteData(values, 4 * count); }
void CSave::PutBools(const char* name, const bool* values, int32_t count) {
    WriteHeader(name, count);
    PutBools(values, count);
}
void CSave::PutBools(const bool* values, int32_t count) {
    static_assert(sizeof(bool) == 1, "a boolean is stored as one byte");
    WriteData(values, count);
}
void CSave::PutFloats(const char* name, const float* values, int32_t count) {
    WriteHeader(name, 4 * count);
    PutFloats(values, count);
}
void CSave::PutFloats(const float* values, int32_t count) { WriteData(values, 4 * count); }
void CSave::PutBytes(const char* name, const void* data, int32_t bytes) {
    WriteHeader(name, bytes);
    PutBytes(data, bytes);
}
void CSave::PutBytes(const void* data, int32_t bytes) { WriteData(data, bytes); }

void CSave::PutStrings(const char* name, const char* const* strings, int32_t count) {
    // The header needs the total before any text is written, so the strings are measured here and
    // again in the unnamed form. Each counts its terminator, and null counts as an empty string:
    // "ab" and null give 3 + 1 = 4 bytes.
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        total += static_cast<int32_t>(std::strlen(strings[i] ? strings[i] : "")) + 1;
    }
    WriteHeader(name, total);
    PutStrings(strings, count);
}
void CSave::PutStrings(const char* name, const char* string) { PutStrings(name, &string, 1); }
void CSave::PutStrings(const char* const* strings, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // Null must be treated just as in the size pass, or the payload would not match its
        // header. A null and an empty string therefore look the same in the save.
        const char* text = strings[i] ? strings[i] : "";
        WriteData(text, static_cast<int32_t>(std::strlen(text)) + 1);
    }
}
void CSave::PutStrings(const char* string) { PutStrings(&string, 1); }

void CSave::PutVectors(const char* name, const Vector* values, int32_t count) {
    WriteHeader(name, 12 * count);
    PutVectors(values, count);
}
void CSave::PutVectors(const char* name, const Vector& value) { PutVectors(name, &value, 1); }
void CSave::PutVectors(const Vector* values, int32_t count) {
    // The fixed 12 bytes per element and the direct copy of the array hold only while Vector has
    // no padding.
    static_assert(sizeof(Vector) == 12, "three packed floats");
    WriteData(values, 12 * count);
}
void CSave::PutVectors(const Vector& value) { PutVectors(&value, 1); }

void CSave::PutQuaternions(const char* name, const Quaternion* values, int32_t count) {
    WriteHeader(name, 16 * count);
    PutQuaternions(values, count);
}
void CSave::PutQuaternions(const char* name, const Quaternion& value) { PutQuaternions(name, &value, 1); }
void CSave::PutQuaternions(const Quaternion* values, int32_t count) { WriteData(values, 16 * count); }
void CSave::PutQuaternions(const Quaternion& value) { PutQuaternions(&value, 1); }

// ---- Converting writers --------------------------------------------------------

void CSave::WriteTimes(const float* values, int32_t count) {
    // Times are stored relative to the base time; without game info the base is 0 and they keep
    // their values apart from the special cases below.
    const float baseTime = m_pGameInfo ? m_pGameInfo->baseTime : 0.0f;
    float chunk[kSaveConvertChunk];
    for (int32_t done = 0; done < count;) {
        // Takes a full chunk or whatever is left. If a chunk held 8 values, a count of 20 would go
        // out as 8, 8 and 4. A count of 0 or less never enters the loop.
        const int32_t n = count - done < kSaveConvertChunk ? count - done : kSaveConvertChunk;
        for (int32_t i = 0; i < n; ++i) {
            const float t = values[done + i];
            // Zero and the two invalid markers are not real times, so the base must not be
            // subtracted from them. Zero gets a bit pattern of its own, which keeps it apart from
            // a time that happens to equal the base.
            if (t == 0.0f) {
                chunk[i] = std::bit_cast<float>(kSaveZeroTimeBits);
            } else if (t == kSaveInvalidFloat || t == -kSaveInvalidFloat) {
                chunk[i] = t;
            } else {
                // A time at the base time must not become 0, which reads back
                // as "never".
                float d = t - baseTime;
                // With a base of 100, a time of 98 is stored as -2, while 100.0005 and 99.9995
                // both become 0.001: inside this window the sign is dropped.
                if (std::fabs(d) < 0.001f) d = 0.001f;
                chunk[i] = d;
            }
        }
        WriteData(chunk, 4 * n);
        done += n;
    }
}

void CSave::PutTimes(const float* values, int32_t count) { WriteTimes(values, count); }
void CSave::PutTimes(const char* name, const float* values, int32_t count) {
    WriteHeader(name, 4 * count);
    WriteTimes(values, count);
}

// Stores ticks relative to the tick nearest the base time. With a base time of 10 and an interval
// of 0.015, 10 / 0.015 + 0.5 is about 667.17, cut to 667, so tick 700 is written as 33. Without
// globals or a positive interval the base tick is 0, which also avoids dividing by zero.
void CSave::WriteTicks(const int32_t* values, int32_t count) {
    const float baseTime = m_pGameInfo ? m_pGameInfo->baseTime : 0.0f;
    const float interval = g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
    const int32_t baseTick = interval > 0.0f ? static_cast<int32_t>(baseTime / interval + 0.5f) : 0;
    int32_t chunk[kSaveConvertChunk];
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < kSaveConvertChunk ? count - done : kSaveConvertChunk;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t tick = values[done + i];
            // Tick -1 is a marker and is replaced by kSaveNoTick instead of being shifted, since
            // an ordinary tick just before the base tick also gives a difference of -1.
            chunk[i] = tick == -1 ? kSaveNoTick : tick - baseTick;
        }
        WriteData(chunk, 4 * n);
        done += n;
    }
}

void CSave::PutTicks(const int32_t* values, int32_t count) { WriteTicks(values, count); }
void CSave::PutTicks(const char* name, const int32_t* values, int32_t count) {
    WriteHeader(name, 4 * count);
    WriteTicks(values, count);
}

// Stores positions relative to the landmark: with a landmark at (100, 0, 0), the point (150, 20,
// 5) is written as (50, 20, 5). Positions recognised as invalid pass through unchanged, since
// shifting them would turn a marker into something that looks like a real place.
void CSave::WritePositions(const Vector* values, int32_t count) {
    const Vector landmark = m_pGameInfo ? m_pGameInfo->LandmarkOffset() : Vector(0.0f, 0.0f, 0.0f);
    Vector chunk[kSaveConvertChunk / 4];
    constexpr int32_t kChunk = kSaveConvertChunk / 4;
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < kChunk ? count - done : kChunk;
        for (int32_t i = 0; i < n; ++i) {
            const Vector& v = values[done + i];
            chunk[i] = SaveRestore_IsInvalidPosition(v)
                           ? v
                           : Vector(v.x - landmark.x, v.y - landmark.y, v.z - landmark.z);
        }
        WriteData(chunk, 12 * n);
        done += n;
    }
}

void CSave::PutPositions(const Vector* values, int32_t count) { WritePositions(values, count); }
void CSave::PutPositions(const Vector& value) { WritePositions(&value, 1); }
void CSave::PutPositions(const char* name, const Vector* values, int32_t count) {
    WriteHeader(name, 12 * count);
    WritePositions(values, count);
}
void CSave::PutPositions(const char* name, const Vector& value) { PutPositions(name, &value, 1); }

// Stores a function by the name its description gives it, because a code address has no lasting
// meaning from one run to the next.
void CSave::PutFunctions(datadesc_t* map, const char* name, const FieldFunctionFn* functions, int32_t count) {
    if (count < 1) return;
    const char* functionName = DataMap_FunctionToName(map, functions[0]);
    if (!functionName) {
        Warning("Invalid function pointer in entity!\n");
        return;
    }
    PutStrings(name, functionName);
}

// Turns an entity into its id in the save's entity table by a linear search; the first match wins,
// and -1 stands for none. The null test at the top matters: a table entry whose handle resolves to
// null would otherwise match a null entity.
int32_t CSave::EntityTableId(const C_BaseEntity* entity) const {
    if (!entity || !m_pGameInfo || !m_pGameInfo->pTable) return -1;
    CClientEntityList& list = ClientEntityList();
    for (int32_t i = 0; i < m_pGameInfo->tableCount; ++i) {
        const entitytable_t& entry = m_pGameInfo->pTable[i];
        if (list.BaseEntityFromHandle(entry.hEnt) == entity) return entry.id;
    }
    return -1;
}

// Serves both pointers and handles. The caller passes one array and null for the other; handles
// are read only when entities is null. Both kinds are written as table ids, so the payload has the
// same form either way.
void CSave::WriteEntityIds(C_BaseEntity* const* entities, const EHandle* handles, int32_t count) {
    int32_t chunk[kSaveConvertChunk];
    CClientEntityList& list = ClientEntityList();
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < kSaveConvertChunk ? count - done : kSaveConvertChunk;
        for (int32_t i = 0; i < n; ++i) {
            const C_BaseEntity* entity =
                entities ? entities[done + i] : list.BaseEntityFromHandle(handles[done + i]);
            chunk[i] = EntityTableId(entity);
        }
        WriteData(chunk, 4 * n);
        done += n;
    }
}

void CSave::WriteEdictIds(int32_t count) {
    // The client has no edicts: every element is written as none.
    int32_t chunk[kSaveConvertChunk];
    // Filled once and reused for each chunk, as the content never changes.
    for (int32_t i = 0; i < kSaveConvertChunk; ++i) chunk[i] = -1;
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < kSaveConvertChunk ? count - done : kSaveConvertChunk;
        WriteData(chunk, 4 * n);
        done += n;
    }
}

void CSave::PutEntityPointers(C_BaseEntity* const* entities, int32_t count) {
    WriteEntityIds(entities, nullptr, count);
}
void CSave::PutEntityPointers(const char* name, C_BaseEntity* const* entities, int32_t count) {
    WriteHeader(name, 4 * count);
    WriteEntityIds(entities, nullptr, count);
}
void CSave::PutEdictPointers(edict_t* const*, int32_t count) { WriteEdictIds(count); }
void CSave::PutEdictPointers(const char* name, edict_t* const*, int32_t count) {
    WriteHeader(name, 4 * count);
    WriteEdictIds(count);
}
void CSave::PutHandles(const EHandle* handles, int32_t count) { WriteEntityIds(nullptr, handles, count); }
void CSave::PutHandles(const char* name, const EHandle* handles, int32_t count) {
    WriteHeader(name, 4 * count);
    WriteEntityIds(nullptr, handles, count);
}

// ---- Descriptions --------------------------------------------------------------

bool CSave::ShouldSaveField(const void* object, const fielddesc_t& field) {
    // Decides whether a field holds anything worth a record. WriteFieldSet asks this before
    // calling the field writers, which rely on it having turned away missing descriptions, missing
    // operations and null embedded pointers.
    if (!(field.m_Flags & FIELDDESC_SAVE)) return false;
    const char* member = static_cast<const char*>(object) + field.m_Offset[FIELD_OFFSET_OBJECT];
    switch (field.m_Type) {
        case FIELD_VOID:
            return false;
        case FIELD_EMBEDDED: {
            const bool byPointer = (field.m_Flags & FIELDDESC_POINTER) != 0;
            // An embedded object held by pointer is supported only as a single one, because there
            // is just one pointer to follow.
            if (byPointer && field.m_nCount != 1) return false;
            if (!field.m_pEmbedded) return false;
            if (byPointer) member = *reinterpret_cast<const char* const*>(member);
            if (!member) return false;
            const datadesc_t* embedded = field.m_pEmbedded;
            for (int32_t e = 0; e < field.m_nCount; ++e) {
                const char* element = member + e * field.m_nSizeInBytes;
                // The embedded object counts as set as soon as one of its own fields does, however
                // deeply nested. Elements are m_nSizeInBytes apart, the same stride the writer
                // uses.
                for (int32_t i = 0; i < embedded->m_nFields; ++i) {
                    if (ShouldSaveField(element, embedded->m_pFields[i])) return true;
                }
            }
            return false;
        }
        case FIELD_CUSTOM: {
            if (!field.m_pSaveRestoreOps) return false;
            const SaveRestoreFieldInfo info{const_cast<char*>(member), const_cast<void*>(object), &field};
            // Only the field's own operations know what empty means for a custom type, so its
            // bytes are not inspected here.
            return !field.m_pSaveRestoreOps->IsEmpty(info);
        }
        case FIELD_EHANDLE: {
            SaveRestore_CheckFieldType(field);
            for (int32_t i = 0; i < field.m_nCount; ++i) {
                uint32_t value;
                std::memcpy(&value, member + 4 * i, 4);
                // Handles are compared with the invalid index instead of being tested for zero
                // bytes, so an array is skipped only when each handle in it is invalid.
                if (value != INVALID_EHANDLE_INDEX) return true;
            }
            return false;
        }
        default: {
            SaveRestore_CheckFieldType(field);
            const int32_t bytes = field.m_nCount * FieldType_Size(field.m_Type);
            // A field is skipped when all its bytes are zero. An integer of 256 has one non-zero
            // byte and is saved. The test looks at bits, not values, so a float of -0.0 is saved
            // as well.
            for (int32_t i = 0; i < bytes; ++i) {
                if (member[i]) return true;
            }
            return false;
        }
    }
}

// Returns false only for a type it doesn't know, which makes WriteFieldSet stop. A lost write is
// not reported through this result.
bool CSave::WriteBasicField(const char* name, void* member, datadesc_t*, fielddesc_t& field) {
    const int32_t count = field.m_nCount;
    switch (field.m_Type) {
        case FIELD_FLOAT:
            PutFloats(name, static_cast<const float*>(member), count);
            return true;
        case FIELD_STRING:
            PutStrings(name, static_cast<const char* const*>(member), count);
            return true;
        case FIELD_VECTOR:
            PutVectors(name, static_cast<const Vector*>(member), count);
            return true;
        case FIELD_QUATERNION:
            PutQuaternions(name, static_cast<const Quaternion*>(member), count);
            return true;
        case FIELD_INTEGER:
            PutInts(name, static_cast<const int32_t*>(member), count);
            return true;
        case FIELD_BOOLEAN:
            PutBools(name, static_cast<const bool*>(member), count);
            return true;
        case FIELD_SHORT:
            PutBytes(name, member, 2 * count);
            return true;
        case FIELD_CHARACTER:
            PutBytes(name, member, count);
            return true;
        case FIELD_COLOR32:
            PutBytes(name, member, 4 * count);
            return true;
        case FIELD_EMBEDDED: {
            OpenBlock(name);
            char* base = static_cast<char*>(member);
            // For a field held by pointer, the member is the pointer itself and has to be followed
            // to reach the object. ShouldSaveField has already ruled out null.
            if (field.m_Flags & FIELDDESC_POINTER) base = *reinterpret_cast<char**>(member);
            for (int32_t e = 0; e < count; ++e)
                WriteWholeObject(base + e * field.m_nSizeInBytes, field.m_pEmbedded);
            CloseBlock();
            return true;
        }
        case FIELD_CUSTOM: {
            OpenBlock(name);
            // The operations also need the owning object, found by stepping back from the member
            // by its offset: a member at object + 24 has offset 24. This gives the same pair of
            // pointers that IsEmpty received.
            const SaveRestoreFieldInfo info{
                member, static_cast<char*>(member) - field.m_Offset[FIELD_OFFSET_OBJECT], &field};
            field.m_pSaveRestoreOps->Save(info, this);
            CloseBlock();
            return true;
        }
        default:
            Warning("Bad field type\n");
            return false;
    }
}

// Handles the types whose stored form depends on game state, plus a few raw copies. The leaf
// description is needed only for functions, whose names are looked up in it.
bool CSave::WriteGameField(const char* name, void* member, datadesc_t* leafMap, fielddesc_t& field) {
    const int32_t count = field.m_nCount;
    switch (field.m_Type) {
        case FIELD_CLASSPTR:
            PutEntityPointers(name, static_cast<C_BaseEntity* const*>(member), count);
            return true;
        case FIELD_EHANDLE:
            PutHandles(name, static_cast<const EHandle*>(member), count);
            return true;
        case FIELD_EDICT:
            PutEdictPointers(name, static_cast<edict_t* const*>(member), count);
            return true;
        case FIELD_POSITION_VECTOR:
            PutPositions(name, static_cast<const Vector*>(member), count);
            return true;
        case FIELD_TIME:
            PutTimes(name, static_cast<const float*>(member), count);
            return true;
        case FIELD_TICK:
            PutTicks(name, static_cast<const int32_t*>(member), count);
            return true;
        case FIELD_MODELNAME:
        case FIELD_SOUNDNAME:
            PutStrings(name, static_cast<const char* const*>(member), count);
            return true;
        case FIELD_FUNCTION:
            PutFunctions(leafMap, name, static_cast<const FieldFunctionFn*>(member), count);
            return true;
        case FIELD_VMATRIX:
            PutBytes(name, member, 64 * count);
            return true;
        case FIELD_INTERVAL:
            PutBytes(name, member, 8 * count);
            return true;
        case FIELD_VMATRIX_WORLDSPACE: {
            const Vector landmark = m_pGameInfo ? m_pGameInfo->LandmarkOffset() : Vector(0.0f, 0.0f, 0.0f);
            WriteHeader(name, 64 * count);
            for (int32_t e = 0; e < count; ++e) {
                Matrix4x4 m;
                // The landmark is subtracted from a copy, so saving leaves the live matrix
                // untouched. Only the last column, which holds the translation, changes; moving
                // the origin doesn't affect rotation or scale.
                std::memcpy(&m, static_cast<const char*>(member) + 64 * e, 64);
                m[0][3] -= landmark.x;
                m[1][3] -= landmark.y;
                m[2][3] -= landmark.z;
                WriteData(&m, 64);
            }
            return true;
        }
        case FIELD_MATRIX3X4_WORLDSPACE: {
            const Vector landmark = m_pGameInfo ? m_pGameInfo->LandmarkOffset() : Vector(0.0f, 0.0f, 0.0f);
            WriteHeader(name, 48 * count);
            for (int32_t e = 0; e < count; ++e) {
                Matrix3x4 m;
                std::memcpy(&m, static_cast<const char*>(member) + 48 * e, 48);
                m[0][3] -= landmark.x;
                m[1][3] -= landmark.y;
                m[2][3] -= landmark.z;
                WriteData(&m, 48);
            }
            return true;
        }
        case FIELD_MODELINDEX: {
            int32_t index;
            std::memcpy(&index, member, 4);
            // A model is stored by name instead of by index. If the index yields no model, the
            // name stays null and PutStrings writes an empty string.
            const char* modelName = nullptr;
            if (g_pModelInfo) {
                const model_t* model = g_pModelInfo->GetModel(index);
                if (model) modelName = GameStrings_Intern(g_pModelInfo->GetModelName(model));
            }
            PutStrings(name, modelName);
            return true;
        }
        case FIELD_MATERIALREF: {
            int32_t index;
            std::memcpy(&index, member, 4);
            PutStrings(name, Material_NameFromIndex(index));
            return true;
        }
        default:
            Warning("Bad field type\n");
            return false;
    }
}

// Writes one record with the number of fields to be saved, under the name given, followed by a
// record for each of those fields. The fields are tested twice, once to count and once to write,
// so ShouldSaveField must give the same answers both times; a custom IsEmpty whose result changed
// in between would make the count wrong.
int32_t CSave::WriteFieldSet(const char* name, void* object, datadesc_t* leafMap, fielddesc_t* fields,
                             int32_t count) {
    // A missing or invalid field list still produces the count record, with 0 in it.
    if (!fields || count < 0) count = 0;
    int32_t saved = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (ShouldSaveField(object, fields[i])) ++saved;
    }
    PutInts(name, &saved, 1);
    for (int32_t i = 0; i < count; ++i) {
        fielddesc_t& field = fields[i];
        if (!ShouldSaveField(object, field)) continue;
        void* member = static_cast<char*>(object) + field.m_Offset[FIELD_OFFSET_OBJECT];
        // The order of the field type enumeration picks the writer. A new type must be handled on
        // the side of FIELD_FIRST_GAME_TYPE where its value falls, or it ends in the "Bad field
        // type" branch.
        const bool ok = field.m_Type < FIELD_FIRST_GAME_TYPE
                            ? WriteBasicField(field.m_pName, member, leafMap, field)
                            : WriteGameField(field.m_pName, member, leafMap, field);
        if (!ok) break;
    }
    return 1;
}

namespace {

// Base descriptions first, root first, each under its own class name.
int32_t WriteLevel(CSave& save, void* object, datadesc_t* level, datadesc_t* leaf) {
    // The recursion ends above the root. For a class C derived from B derived from A, the sets
    // come out as A, B, C. The object pointer stays the same at each level, so base field offsets
    // count from the start of the whole object, and leaf is passed on unchanged so that function
    // names are looked up from the most derived class.
    if (!level) return 1;
    WriteLevel(save, object, level->m_pBaseMap, leaf);
    return save.WriteFieldSet(level->m_pClassName, object, leaf, level->m_pFields, level->m_nFields);
}

}  // namespace

// The entry point for a complete object, also called by WriteBasicField for each embedded element,
// so nested objects take the same path with their own description as the leaf. Without a
// description it returns 0 and writes nothing.
int32_t CSave::WriteWholeObject(void* object, datadesc_t* map) {
    if (!map) return 0;
    return WriteLevel(*this, object, map, map);
}
