// Saved games: the engine-owned save buffer, the writer and reader bound to
// it, and the block set whose handlers each write and read one named block.
//
// A buffer holds self-describing records: a 16-bit size, a 16-bit token
// naming the record (an index into the buffer's token table of names), then
// the data, all little-endian. A description's fields are written as a count
// record under the class name followed by one record per non-empty field, so
// the reader can find each field by name and skip what it no longer knows.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "frame/datadesc.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class C_BaseEntity;
class CSaveRestoreBuffer;
class ISave;
class IRestore;
struct Matrix3x4;
struct Matrix4x4;
struct Quaternion;
struct edict_t;

// The save system's name for a class's data description.
using DataDescription = datadesc_t;

// ---- Record format -----------------------------------------------------

// Bytes of one record header: the 16-bit size, then the 16-bit token.
constexpr int32_t kSaveRecordHeaderBytes = 4;
// The largest record a 16-bit size can describe.
constexpr int32_t kSaveMaxRecordBytes = 0x7FFF;
// Slots in a buffer's token table.
constexpr int32_t kSaveTokenCount = 4095;
// A buffer size of 0 or less asks for this default (3 MiB).
constexpr int32_t kSaveDefaultBufferBytes = 0x300000;
// Entity pointers, handles and edicts are converted through a local array of
// this many elements at a time, so writing allocates nothing.
constexpr int32_t kSaveConvertChunk = 1024;
// Longest block name `IRestore::OpenBlock` copies out, terminator included.
constexpr int32_t kSaveBlockNameLength = 32;

// A time or position holding this value means "never" or "nowhere" and is
// stored unchanged rather than made relative.
constexpr float kSaveInvalidFloat = 3.4028235e38f;
// A time of exactly 0 is stored as this bit pattern (-1.7014117e38) so that it
// stays 0 rather than becoming base time on the way back.
constexpr uint32_t kSaveZeroTimeBits = 0xFEFFFFFFu;
// A tick of -1 ("never") is stored as this value.
constexpr int32_t kSaveNoTick = 0x7FFFFFFC;

struct SaveRestoreRecordHeader_t {
    int16_t size;   // bytes of data after the header
    int16_t token;  // index of the record's name in the token table
};

// ---- Entity table and game information ---------------------------------

// One entry per entity whose state is in the save. Its description lives
// with the entity block handler.
struct entitytable_t {
    int32_t id = -1;               // the entry's index
    int32_t edictindex = -1;       // always -1 on the client
    int32_t saveentityindex = -1;  // the entity's index at save time; -1 for none
    int32_t restoreentityindex = -1;
    EHandle hEnt;          // not saved
    int32_t location = 0;  // write position of the entity's data
    int32_t size = 0;      // bytes of the entity's data
    int32_t flags = 0;
    const char* classname = nullptr;
    const char* globalname = nullptr;
    Vector landmarkModelSpace;
    const char* modelname = nullptr;
};

// The game information record that follows the buffer record in the
// engine's block. The engine owns the rest of it; these are the members the
// client reads and writes.
struct SaveGameInfo {
    int32_t nEngineFirstWord = 0;  // the engine's; cleared at creation
    int32_t fUseLandmark = 0;      // non-zero when the landmark offset applies
    Vector vecLandmarkOffset;
    float baseTime = 0.0f;  // seconds; times are stored relative to it
    int32_t tableCount = 0;
    entitytable_t* pTable = nullptr;
    // The entity being saved or restored; null outside that call.
    C_BaseEntity* pCurrentEntity = nullptr;
    // Non-zero while a level transition restores: the client keeps what it
    // runs (fades and shakes) instead of taking the saved copies.
    int32_t fLevelTransition = 0;

    // The landmark offset when the flag is set, else (0, 0, 0).
    Vector LandmarkOffset() const { return fUseLandmark ? vecLandmarkOffset : Vector(0.0f, 0.0f, 0.0f); }
};

// ---- The save buffer ----------------------------------------------------

class CSaveRestoreBuffer {
public:
    // The index of the name's token slot, entering the name (by pointer, not
    // copied) when it is new. With every slot taken by other names: the
    // "COMPLETELY FULL" warning, the buffer marked failed, and index 0.
    int32_t TokenHash(const char* name);
    // The slot's text; null for an empty slot or an index out of range.
    const char* TokenText(int32_t token) const;

    // Position (bytes used) and capacity.
    int32_t GetPos() const { return m_nSize; }
    // Accepts 0 <= pos < capacity; anything else changes nothing.
    void SetPos(int32_t pos);
    int32_t Capacity() const { return m_nCapacity; }
    int32_t BytesLeft() const { return m_nCapacity - m_nSize; }
    const char* BaseData() const { return m_pBaseData; }
    char* BaseData() { return m_pBaseData; }

    // Appends n bytes; when they do not fit, the buffer is used up (every
    // later write fails too), marked failed, and nothing is written.
    bool Write(const void* data, int32_t n);
    // Takes n bytes (copying them when dest is given). At the end nothing
    // happens; with fewer than n left the buffer is used up and the result
    // is false so the caller can warn.
    bool Read(void* dest, int32_t n);
    // The bytes at the position, without taking them.
    const char* PeekData() const { return m_pCurrentData; }

    // Set when the save overflowed, a record outgrew its 16-bit size or the
    // token table filled: such a save must not be used.
    bool HasFailed() const { return m_bFailed; }
    void MarkFailed() { m_bFailed = true; }
    // Moves the position to the end: every later read and write finds
    // nothing left.
    void UseUp();

    SaveGameInfo* GameInfo() { return &m_GameInfo; }

    char* m_pBaseData = nullptr;
    char* m_pCurrentData = nullptr;
    int32_t m_nSize = 0;      // bytes used; also the position
    int32_t m_nCapacity = 0;  // bytes
    int32_t m_nTokenCount = 0;
    const char** m_pTokens = nullptr;  // m_nTokenCount slots; null or a name
    bool m_bFailed = false;
    SaveGameInfo m_GameInfo;  // follows immediately, as the engine lays it out
};

// Creates the client's save data: data bytes `size` (0x300000 when below
// 1), allocated through the engine's save memory, and stores it in the
// engine globals record's save-data pointer.
// The token table is a second block of the same memory (m_pTokens).
CSaveRestoreBuffer* SaveRestoreBuffer_Create(int32_t size);

// ---- Custom field operations -------------------------------------------

struct SaveRestoreFieldInfo {
    void* pField;  // the member
    void* pOwner;  // the owning object: member minus the field offset
    const fielddesc_t* pTypeDesc;
};

class ISaveRestoreOps {
public:
    virtual void Save(const SaveRestoreFieldInfo& fieldInfo, ISave* save) = 0;
    virtual void Restore(const SaveRestoreFieldInfo& fieldInfo, IRestore* restore) = 0;
    // True when nothing needs saving.
    virtual bool IsEmpty(const SaveRestoreFieldInfo& fieldInfo) = 0;
    virtual void MakeEmpty(const SaveRestoreFieldInfo& fieldInfo) = 0;
    // Sets the field from text; no client field can be set that way.
    virtual bool Parse(const SaveRestoreFieldInfo& fieldInfo, const char* text) = 0;

protected:
    ~ISaveRestoreOps() = default;
};

class CDefSaveRestoreOps : public ISaveRestoreOps {
public:
    void Save(const SaveRestoreFieldInfo&, ISave*) override {}
    void Restore(const SaveRestoreFieldInfo&, IRestore*) override {}
    bool IsEmpty(const SaveRestoreFieldInfo&) override { return false; }
    void MakeEmpty(const SaveRestoreFieldInfo&) override {}
    bool Parse(const SaveRestoreFieldInfo&, const char*) override { return false; }

protected:
    ~CDefSaveRestoreOps() = default;
};

// ---- Data description lookups ------------------------------------------

// The name of the function-table entry holding `function`, searching the
// map and its bases; null when none does.
const char* DataMap_FunctionToName(const datadesc_t* map, FieldFunctionFn function);
// The function of the first function-table entry named `name` (letter case
// ignored), searching the map and its bases; null with a message when none.
FieldFunctionFn DataMap_FunctionFromName(const datadesc_t* map, const char* name);
// ASCII letter case ignored; false when either is null.
bool SaveRestore_NameEqualNoCase(const char* a, const char* b);
// The position that stands for "none" (every component the largest float),
// which saves and restores unchanged by the landmark.
bool SaveRestore_IsInvalidPosition(const Vector& v);
// Warns when the element count and size do not add up to the field's size in
// bytes: the description names the wrong type for its member.
void SaveRestore_CheckFieldType(const fielddesc_t& field);

// ---- Writer ---------------------------------------------------------------

class ISave {
public:
    virtual void OpenLog(const char* fileName) = 0;
    virtual void CloseLog() = 0;
    virtual int32_t GetWriteOffset() = 0;
    virtual void SetWriteOffset(int32_t offset) = 0;
    virtual int32_t WriteWholeObject(void* object, datadesc_t* map) = 0;
    virtual int32_t WriteFieldSet(const char* name, void* object, datadesc_t* leafMap, fielddesc_t* fields,
                                  int32_t count) = 0;
    virtual void OpenBlock() = 0;
    virtual void OpenBlock(const char* name) = 0;
    virtual void CloseBlock() = 0;
    virtual void PutShorts(const char* name, const int16_t* values, int32_t count) = 0;
    virtual void PutShorts(const int16_t* values, int32_t count) = 0;
    virtual void PutInts(const char* name, const int32_t* values, int32_t count) = 0;
    virtual void PutInts(const int32_t* values, int32_t count) = 0;
    virtual void PutBools(const char* name, const bool* values, int32_t count) = 0;
    virtual void PutBools(const bool* values, int32_t count) = 0;
    virtual void PutFloats(const char* name, const float* values, int32_t count) = 0;
    virtual void PutFloats(const float* values, int32_t count) = 0;
    virtual void PutBytes(const char* name, const void* data, int32_t bytes) = 0;
    virtual void PutBytes(const void* data, int32_t bytes) = 0;
    virtual void PutStrings(const char* name, const char* const* strings, int32_t count) = 0;
    virtual void PutStrings(const char* name, const char* string) = 0;
    virtual void PutStrings(const char* const* strings, int32_t count) = 0;
    virtual void PutStrings(const char* string) = 0;
    virtual void PutVectors(const char* name, const Vector* values, int32_t count) = 0;
    virtual void PutVectors(const char* name, const Vector& value) = 0;
    virtual void PutVectors(const Vector* values, int32_t count) = 0;
    virtual void PutVectors(const Vector& value) = 0;
    virtual void PutQuaternions(const char* name, const Quaternion* values, int32_t count) = 0;
    virtual void PutQuaternions(const char* name, const Quaternion& value) = 0;
    virtual void PutQuaternions(const Quaternion* values, int32_t count) = 0;
    virtual void PutQuaternions(const Quaternion& value) = 0;
    virtual void PutTimes(const float* values, int32_t count) = 0;
    virtual void PutTimes(const char* name, const float* values, int32_t count) = 0;
    virtual void PutTicks(const int32_t* values, int32_t count) = 0;
    virtual void PutTicks(const char* name, const int32_t* values, int32_t count) = 0;
    virtual void PutPositions(const Vector* values, int32_t count) = 0;
    virtual void PutPositions(const Vector& value) = 0;
    virtual void PutPositions(const char* name, const Vector* values, int32_t count) = 0;
    virtual void PutPositions(const char* name, const Vector& value) = 0;
    virtual void PutFunctions(datadesc_t* map, const char* name, const FieldFunctionFn* functions,
                              int32_t count) = 0;
    virtual void PutEntityPointers(C_BaseEntity* const* entities, int32_t count) = 0;
    virtual void PutEntityPointers(const char* name, C_BaseEntity* const* entities, int32_t count) = 0;
    virtual void PutEdictPointers(edict_t* const* edicts, int32_t count) = 0;
    virtual void PutEdictPointers(const char* name, edict_t* const* edicts, int32_t count) = 0;
    virtual void PutHandles(const EHandle* handles, int32_t count) = 0;
    virtual void PutHandles(const char* name, const EHandle* handles, int32_t count) = 0;
    virtual SaveGameInfo* GetGameInfo() = 0;
    virtual ~ISave() = default;

    // Short forms other code uses.
    void WriteInt(const int32_t* values, int32_t count = 1) { PutInts(values, count); }
    void WriteString(const char* text) { PutStrings(text); }
    void StartBlock() { OpenBlock(); }
    void StartBlock(const char* name) { OpenBlock(name); }
    void EndBlock() { CloseBlock(); }
    int32_t WriteAll(void* object, DataDescription* map) { return WriteWholeObject(object, map); }
};

// Members the writer and the reader share.
class CSaveRestoreSegment {
public:
    explicit CSaveRestoreSegment(CSaveRestoreBuffer* buffer);

protected:
    CUtlVector<int32_t> m_BlockStack;  // positions just past each open block's header
    CSaveRestoreBuffer* m_pBuffer;
    SaveGameInfo* m_pGameInfo;  // null when m_pBuffer is
};

class CSave final : public ISave, protected CSaveRestoreSegment {
public:
    explicit CSave(CSaveRestoreBuffer* buffer);
    ~CSave() override;

    void OpenLog(const char* fileName) override;
    void CloseLog() override;
    int32_t GetWriteOffset() override;
    void SetWriteOffset(int32_t offset) override;
    int32_t WriteWholeObject(void* object, datadesc_t* map) override;
    int32_t WriteFieldSet(const char* name, void* object, datadesc_t* leafMap, fielddesc_t* fields,
                          int32_t count) override;
    void OpenBlock() override;
    void OpenBlock(const char* name) override;
    void CloseBlock() override;
    void PutShorts(const char* name, const int16_t* values, int32_t count) override;
    void PutShorts(const int16_t* values, int32_t count) override;
    void PutInts(const char* name, const int32_t* values, int32_t count) override;
    void PutInts(const int32_t* values, int32_t count) override;
    void PutBools(const char* name, const bool* values, int32_t count) override;
    void PutBools(const bool* values, int32_t count) override;
    void PutFloats(const char* name, const float* values, int32_t count) override;
    void PutFloats(const float* values, int32_t count) override;
    void PutBytes(const char* name, const void* data, int32_t bytes) override;
    void PutBytes(const void* data, int32_t bytes) override;
    void PutStrings(const char* name, const char* const* strings, int32_t count) override;
    void PutStrings(const char* name, const char* string) override;
    void PutStrings(const char* const* strings, int32_t count) override;
    void PutStrings(const char* string) override;
    void PutVectors(const char* name, const Vector* values, int32_t count) override;
    void PutVectors(const char* name, const Vector& value) override;
    void PutVectors(const Vector* values, int32_t count) override;
    void PutVectors(const Vector& value) override;
    void PutQuaternions(const char* name, const Quaternion* values, int32_t count) override;
    void PutQuaternions(const char* name, const Quaternion& value) override;
    void PutQuaternions(const Quaternion* values, int32_t count) override;
    void PutQuaternions(const Quaternion& value) override;
    void PutTimes(const float* values, int32_t count) override;
    void PutTimes(const char* name, const float* values, int32_t count) override;
    void PutTicks(const int32_t* values, int32_t count) override;
    void PutTicks(const char* name, const int32_t* values, int32_t count) override;
    void PutPositions(const Vector* values, int32_t count) override;
    void PutPositions(const Vector& value) override;
    void PutPositions(const char* name, const Vector* values, int32_t count) override;
    void PutPositions(const char* name, const Vector& value) override;
    void PutFunctions(datadesc_t* map, const char* name, const FieldFunctionFn* functions,
                      int32_t count) override;
    void PutEntityPointers(C_BaseEntity* const* entities, int32_t count) override;
    void PutEntityPointers(const char* name, C_BaseEntity* const* entities, int32_t count) override;
    void PutEdictPointers(edict_t* const* edicts, int32_t count) override;
    void PutEdictPointers(const char* name, edict_t* const* edicts, int32_t count) override;
    void PutHandles(const EHandle* handles, int32_t count) override;
    void PutHandles(const char* name, const EHandle* handles, int32_t count) override;
    SaveGameInfo* GetGameInfo() override { return m_pGameInfo; }

private:
    void WriteData(const void* data, int32_t bytes);
    void WriteHeader(const char* name, int32_t size);
    bool ShouldSaveField(const void* object, const fielddesc_t& field);
    bool WriteBasicField(const char* name, void* member, datadesc_t* leafMap, fielddesc_t& field);
    bool WriteGameField(const char* name, void* member, datadesc_t* leafMap, fielddesc_t& field);
    void WriteTimes(const float* values, int32_t count);
    void WriteTicks(const int32_t* values, int32_t count);
    void WritePositions(const Vector* values, int32_t count);
    void WriteEntityIds(C_BaseEntity* const* entities, const EHandle* handles, int32_t count);
    void WriteEdictIds(int32_t count);
    int32_t EntityTableId(const C_BaseEntity* entity) const;

    void* m_hLogFile = nullptr;  // the engine file system's handle; null when closed
};

// ---- Reader ---------------------------------------------------------------

class IRestore {
public:
    virtual int32_t GetReadPos() = 0;
    virtual void SetReadPos(int32_t pos) = 0;
    virtual int32_t ReadWholeObject(void* object, datadesc_t* map) = 0;
    virtual int32_t ReadFieldSet(const char* name, void* object, datadesc_t* leafMap, fielddesc_t* fields,
                                 int32_t count) = 0;
    virtual void ClearFieldSet(void* object, fielddesc_t* fields, int32_t count) = 0;
    virtual void OpenBlock() = 0;
    virtual void OpenBlock(char (&name)[kSaveBlockNameLength]) = 0;
    virtual void OpenBlock(SaveRestoreRecordHeader_t* header) = 0;
    virtual void CloseBlock() = 0;
    virtual void TakeHeader(SaveRestoreRecordHeader_t* header) = 0;
    virtual int32_t SkipRecordHeader() = 0;
    virtual const char* HeaderSymbolText(int32_t token) = 0;
    // Array readers take (destination, elements, bytes available; 0: no
    // limit) and return the elements read.
    virtual int32_t TakeShorts(int16_t* values, int32_t count, int32_t available) = 0;
    virtual int16_t TakeShorts() = 0;
    virtual int32_t TakeInts() = 0;
    virtual int32_t TakeInts(int32_t* values, int32_t count, int32_t available) = 0;
    virtual int32_t TakeBools(bool* values, int32_t count, int32_t available) = 0;
    virtual int32_t TakeFloats(float* values, int32_t count, int32_t available) = 0;
    virtual int32_t TakeBytes(void* data, int32_t bytes, int32_t available) = 0;
    virtual int32_t TakeStrings(const char** strings, int32_t count, int32_t available) = 0;
    virtual int32_t TakeStrings(char* dest, int32_t maxLength, int32_t available) = 0;
    virtual int32_t TakeVectors(Vector* values, int32_t count, int32_t available) = 0;
    virtual void TakeVectors(Vector& value) = 0;
    virtual int32_t TakeQuaternions(Quaternion* values, int32_t count, int32_t available) = 0;
    virtual void TakeQuaternions(Quaternion& value) = 0;
    virtual int32_t TakeTimes(float* values, int32_t count, int32_t available) = 0;
    virtual int32_t TakeTicks(int32_t* values, int32_t count, int32_t available) = 0;
    virtual int32_t TakePositions(Vector* values, int32_t count, int32_t available) = 0;
    virtual void TakePositions(Vector& value) = 0;
    virtual int32_t TakeFunctions(datadesc_t* map, FieldFunctionFn* functions, int32_t count,
                                  int32_t available) = 0;
    virtual int32_t TakeEntityPointers(C_BaseEntity** entities, int32_t count, int32_t available) = 0;
    virtual int32_t TakeEdictPointers(edict_t** edicts, int32_t count, int32_t available) = 0;
    virtual int32_t TakeHandles(EHandle* handles, int32_t count, int32_t available) = 0;
    virtual int32_t TakeMatrix4x4(Matrix4x4* values, int32_t count, int32_t available) = 0;
    virtual int32_t TakeMatrix4x4World(Matrix4x4* values, int32_t count, int32_t available) = 0;
    virtual int32_t TakeMatrix3x4World(Matrix3x4* values, int32_t count, int32_t available) = 0;
    virtual bool PrecachesOnRestore() = 0;
    virtual SaveGameInfo* GetGameInfo() = 0;
    virtual ~IRestore() = default;

    // Short forms other code uses.
    int32_t ReadInt() { return TakeInts(); }
    int32_t ReadString(char* buffer, int32_t size, int32_t length) {
        return TakeStrings(buffer, size, length);
    }
    void StartBlock() { OpenBlock(); }
    void EndBlock() { CloseBlock(); }
    bool ReadAll(void* object, DataDescription* map) { return ReadWholeObject(object, map) != 0; }
};

class CRestore final : public IRestore, protected CSaveRestoreSegment {
public:
    explicit CRestore(CSaveRestoreBuffer* buffer);
    ~CRestore() override;

    int32_t GetReadPos() override;
    void SetReadPos(int32_t pos) override;
    int32_t ReadWholeObject(void* object, datadesc_t* map) override;
    int32_t ReadFieldSet(const char* name, void* object, datadesc_t* leafMap, fielddesc_t* fields,
                         int32_t count) override;
    void ClearFieldSet(void* object, fielddesc_t* fields, int32_t count) override;
    void OpenBlock() override;
    void OpenBlock(char (&name)[kSaveBlockNameLength]) override;
    void OpenBlock(SaveRestoreRecordHeader_t* header) override;
    void CloseBlock() override;
    void TakeHeader(SaveRestoreRecordHeader_t* header) override;
    int32_t SkipRecordHeader() override;
    const char* HeaderSymbolText(int32_t token) override;
    int32_t TakeShorts(int16_t* values, int32_t count, int32_t available) override;
    int16_t TakeShorts() override;
    int32_t TakeInts() override;
    int32_t TakeInts(int32_t* values, int32_t count, int32_t available) override;
    int32_t TakeBools(bool* values, int32_t count, int32_t available) override;
    int32_t TakeFloats(float* values, int32_t count, int32_t available) override;
    int32_t TakeBytes(void* data, int32_t bytes, int32_t available) override;
    int32_t TakeStrings(const char** strings, int32_t count, int32_t available) override;
    int32_t TakeStrings(char* dest, int32_t maxLength, int32_t available) override;
    int32_t TakeVectors(Vector* values, int32_t count, int32_t available) override;
    void TakeVectors(Vector& value) override;
    int32_t TakeQuaternions(Quaternion* values, int32_t count, int32_t available) override;
    void TakeQuaternions(Quaternion& value) override;
    int32_t TakeTimes(float* values, int32_t count, int32_t available) override;
    int32_t TakeTicks(int32_t* values, int32_t count, int32_t available) override;
    int32_t TakePositions(Vector* values, int32_t count, int32_t available) override;
    void TakePositions(Vector& value) override;
    int32_t TakeFunctions(datadesc_t* map, FieldFunctionFn* functions, int32_t count,
                          int32_t available) override;
    int32_t TakeEntityPointers(C_BaseEntity** entities, int32_t count, int32_t available) override;
    int32_t TakeEdictPointers(edict_t** edicts, int32_t count, int32_t available) override;
    int32_t TakeHandles(EHandle* handles, int32_t count, int32_t available) override;
    int32_t TakeMatrix4x4(Matrix4x4* values, int32_t count, int32_t available) override;
    int32_t TakeMatrix4x4World(Matrix4x4* values, int32_t count, int32_t available) override;
    int32_t TakeMatrix3x4World(Matrix3x4* values, int32_t count, int32_t available) override;
    bool PrecachesOnRestore() override { return m_bPrecache; }
    SaveGameInfo* GetGameInfo() override { return m_pGameInfo; }
    // Bytes between the read position and the end of the buffer; 0 without one.
    int32_t BytesLeft() const { return m_pBuffer ? m_pBuffer->BytesLeft() : 0; }

private:
    bool ReadData(void* dest, int32_t bytes);
    void SkipData(int32_t bytes);
    int32_t ReadElements(void* dest, int32_t elementSize, int32_t count, int32_t available);
    void ReadBasicField(const SaveRestoreRecordHeader_t& header, void* member, datadesc_t* leafMap,
                        fielddesc_t& field);
    void ReadGameField(const SaveRestoreRecordHeader_t& header, void* member, datadesc_t* leafMap,
                       fielddesc_t& field);
    const entitytable_t* EntityTableEntry(int32_t id) const;
    // Reads up to count entity-table ids (never past `available` bytes when
    // that is given) and hands each element its entry, null for an id with
    // none and for the elements not read; returns how many were read.
    template <class Store>
    int32_t TakeEntityIds(int32_t count, int32_t available, const Store& store);
    // The next string inside [position, end): the pooled copy, or null for
    // an empty one or when no terminator lies before `end`.
    const char* ReadPooledString(int32_t end);

    bool m_bPrecache = true;
};

// ---- Block handlers -----------------------------------------------------

class ISaveRestoreBlockHandler {
public:
    virtual const char* GetBlockName() = 0;
    virtual void PreSave(CSaveRestoreBuffer* buffer) = 0;
    virtual void Save(CSave* save) = 0;
    virtual void WriteSaveHeaders(CSave* save) = 0;
    virtual void PostSave() = 0;
    virtual void PreRestore() = 0;
    virtual void ReadRestoreHeaders(CRestore* restore) = 0;
    virtual void Restore(CRestore* restore, bool createPlayers) = 0;
    virtual void PostRestore() = 0;

protected:
    ~ISaveRestoreBlockHandler() = default;
};

class CDefSaveRestoreBlockHandler : public ISaveRestoreBlockHandler {
public:
    void PreSave(CSaveRestoreBuffer*) override {}
    void Save(CSave*) override {}
    void WriteSaveHeaders(CSave*) override {}
    void PostSave() override {}
    void PreRestore() override {}
    void ReadRestoreHeaders(CRestore*) override {}
    void Restore(CRestore*, bool) override {}
    void PostRestore() override {}
};

class ISaveRestoreBlockSet : public ISaveRestoreBlockHandler {
public:
    virtual void AddBlockHandler(ISaveRestoreBlockHandler* handler) = 0;
    virtual void RemoveBlockHandler(ISaveRestoreBlockHandler* handler) = 0;
    // Restores one handler's body from the section starting at baseFilePos.
    virtual void CallBlockHandlerRestore(ISaveRestoreBlockHandler* handler, int32_t baseFilePos,
                                         CRestore* restore, bool createPlayers) = 0;

protected:
    ~ISaveRestoreBlockSet() = default;
};

// The module's block set; code reaches it only through this pointer.
extern ISaveRestoreBlockSet* g_pGameSaveRestoreBlockSet;

// The entity handler ("Entities") and the physics handler ("Physics").
ISaveRestoreBlockHandler* EntitySaveBlockHandler();
ISaveRestoreBlockHandler* PhysicsSaveBlockHandler();
