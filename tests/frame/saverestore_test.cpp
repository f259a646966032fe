// The save writer and reader: record bytes, the conversions of times, ticks,
// positions and entity references, matching records by name, and reading
// damaged buffers without leaving them.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/saverestore_fuzzdesc.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "plinth/dbg.h"
#include "support/sourceroot.h"
#include "testentities.h"

using qmtest::TestEntity;

namespace {

// Collects the debug text in the order it is printed. SetUp clears it, and a test clears it again
// when it wants to look at a later part alone.
std::string g_Spew;

// The output hook is a plain function pointer and cannot carry a fixture, which is why the text
// goes to a global.
void CollectSpew(SpewType, int, const char* text) { g_Spew += text; }

// The defaults are what the writer treats as empty, including the invalid handle and the null
// pointers, so a fresh object writes no fields. Tests set just the members they want to see in the
// buffer.
struct SavedFields {
    int32_t i = 0;
    float f = 0.0f;
    bool b = false;
    int16_t shorts[2] = {};
    Vector v;
    float time = 0.0f;
    int32_t tick = 0;
    Vector pos;
    EHandle handle;
    const char* str = nullptr;
    C_BaseEntity* entity = nullptr;
    int32_t many[4] = {};
};

// The first entry is an empty placeholder, as in the other field tables below; twelve real fields
// follow. The names are part of the saved data, because records are matched by them and not by
// offset.
fielddesc_t g_SampleFields[] = {
    {},
    DataDesc_Field(FIELD_INTEGER, "i", offsetof(SavedFields, i), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_FLOAT, "f", offsetof(SavedFields, f), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_BOOLEAN, "b", offsetof(SavedFields, b), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_SHORT, "shorts", offsetof(SavedFields, shorts), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_VECTOR, "v", offsetof(SavedFields, v), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_TIME, "time", offsetof(SavedFields, time), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_TICK, "tick", offsetof(SavedFields, tick), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_POSITION_VECTOR, "pos", offsetof(SavedFields, pos), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_EHANDLE, "handle", offsetof(SavedFields, handle), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_STRING, "str", offsetof(SavedFields, str), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_CLASSPTR, "entity", offsetof(SavedFields, entity), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_INTEGER, "many", offsetof(SavedFields, many), 4, FIELDDESC_SAVE),
};
// The class name becomes the name of the record that opens a saved object, and a reader refuses an
// object that opens with a different one.
datadesc_t g_SampleDesc = DataDesc_Make(g_SampleFields, "SavedFields");

constexpr float kBaseTime = 100.0f;
constexpr float kTickInterval = 0.015f;

class SaveRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Spew.clear();
        // The old hook is kept so that TearDown can put it back; otherwise later tests would go on
        // writing into g_Spew.
        m_OldSpew = SpewOutput_Set(CollectSpew);
        m_Globals.interval_per_tick = kTickInterval;
        g_pGlobals = &m_Globals;
        g_pEngineClient = &m_Client;
        m_Client.SetTime(kBaseTime);
        ClientEntityList().ReleaseAllEntities();
        // Comes after the globals, the engine client and the clock: creating the buffer takes
        // memory from the engine, publishes the buffer in the globals and notes the current time
        // as its base time.
        m_Buffer = SaveRestoreBuffer_Create(kCapacity);
        ASSERT_NE(m_Buffer, nullptr);
    }
    void TearDown() override {
        // The token table goes first, because its pointer is stored in the buffer that the next
        // line frees.
        m_Client.SaveFreeMemory(m_Buffer->m_pTokens);
        m_Client.SaveFreeMemory(m_Buffer);
        EXPECT_EQ(m_Client.SaveAllocations(), m_Client.SaveFrees());
        ClientEntityList().ReleaseAllEntities();
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        SpewOutput_Set(m_OldSpew);
    }

    // Copies from the start of the data to the buffer's current position, so after a read it
    // covers only as much as the reader has passed.
    std::vector<uint8_t> Written() const {
        return std::vector<uint8_t>(m_Buffer->BaseData(), m_Buffer->BaseData() + m_Buffer->GetPos());
    }
    // Looking up a name also enters it into the table, so even a call made just for a comparison
    // can take a slot.
    int32_t Token(const char* name) { return m_Buffer->TokenHash(name); }
    // The 32-bit word at byte offset `at` of what was written.
    uint32_t WordAt(int32_t at) const {
        // Copied bytewise because the offset need not be aligned for a 32-bit load.
        uint32_t w;
        std::memcpy(&w, m_Buffer->BaseData() + at, 4);
        return w;
    }
    // Puts one entity in the list and in the save's entity table as entry `id`.
    TestEntity* TabledEntity(int32_t index, int32_t id) {
        auto* e = new TestEntity;
        // The entity list index and the table id are separate numbers, and tests choose them to
        // differ. The id must be from 0 to 3, as it indexes m_Table.
        e->m_Index = index;
        ClientEntityList().AddNetworkableEntity(e, index);
        m_Table[id].id = id;
        // The handle is read after the entity has joined the list, so that it names the place the
        // entity got there.
        m_Table[id].hEnt = e->GetOwnHandle();
        m_Buffer->GameInfo()->pTable = m_Table;
        m_Buffer->GameInfo()->tableCount = 4;
        return e;
    }

    static constexpr int32_t kCapacity = 4096;
    host::FakeEngineClient m_Client;
    EngineGlobals m_Globals{};
    CSaveRestoreBuffer* m_Buffer = nullptr;
    entitytable_t m_Table[4];
    SpewOutputFunc m_OldSpew = nullptr;
};

TEST_F(SaveRestoreTest, BufferIsMadeFromEngineSaveMemoryAndPublished) {
    EXPECT_EQ(m_Client.SaveAllocations(), 2);  // the block and the token table
    EXPECT_EQ(g_pGlobals->pSaveData, m_Buffer);
    EXPECT_EQ(m_Buffer->Capacity(), kCapacity);
    EXPECT_EQ(m_Buffer->GetPos(), 0);
    // Tokens therefore run from 0 to 4094, which the hash and the range checks in later tests
    // depend on.
    EXPECT_EQ(m_Buffer->m_nTokenCount, 4095);
    EXPECT_EQ(m_Buffer->GameInfo()->baseTime, kBaseTime);
    // The data lies past the buffer and game records, inside the block.
    EXPECT_GE(m_Buffer->BaseData(), reinterpret_cast<char*>(m_Buffer) + sizeof(CSaveRestoreBuffer));
}

TEST_F(SaveRestoreTest, DefaultSizeForNonPositiveRequest) {
    CSaveRestoreBuffer* other = SaveRestoreBuffer_Create(0);
    ASSERT_NE(other, nullptr);
    // A request of 0 gives 3 MiB and not an empty buffer.
    EXPECT_EQ(other->Capacity(), 0x300000);
    // The fixture frees only its own buffer, so this one has to be given back here, again with the
    // token table before the block that points to it.
    m_Client.SaveFreeMemory(other->m_pTokens);
    m_Client.SaveFreeMemory(other);
}

TEST_F(SaveRestoreTest, TokenHashIsRotateXorModuloCountWithProbing) {
    // One-letter names land on their own character code.
    EXPECT_EQ(Token("G"), 0x47);
    // "ab": ror(0x61, 4) = 0x10000006, xor 0x62 = 0x10000064, mod 4095.
    const int32_t home = static_cast<int32_t>(0x10000064u % 4095u);
    // Its home slot taken by another name: the next free slot.
    m_Buffer->m_pTokens[home] = "zz";
    // 4096 leaves 1 when divided by 4095, so 0x10000000, which is 16 times 4096 squared, leaves
    // 16. Adding 0x64, which is 100, makes the home slot 116, and the name moves on to 117.
    EXPECT_EQ(Token("ab"), (home + 1) % 4095);
    // The second lookup must recognize its own name in 117. If it just took the next free slot it
    // would answer 118, and records written earlier would no longer match.
    EXPECT_EQ(Token("ab"), (home + 1) % 4095);
    // Characters count as signed bytes: 0xE9 enters as 0xFFFFFFE9.
    EXPECT_EQ(Token("\xE9"), static_cast<int32_t>(0xFFFFFFE9u % 4095u));
}

TEST_F(SaveRestoreTest, GoldenBytesOfSmallDescription) {
    struct Pair {
        int32_t i;
        float f;
    } pair{0x01020304, 1.0f};
    fielddesc_t fields[] = {
        {},
        DataDesc_Field(FIELD_INTEGER, "i", offsetof(Pair, i), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "f", offsetof(Pair, f), 1, FIELDDESC_SAVE),
    };
    datadesc_t desc = DataDesc_Make(fields, "G");
    CSave save(m_Buffer);
    EXPECT_EQ(save.WriteWholeObject(&pair, &desc), 1);
    // A record is a 16-bit payload size, a 16-bit token and the payload, all little-endian, and
    // the size leaves out the four header bytes. The tokens are easy to read since one-letter
    // names hash to their own character code, and 0x01020304 is stored as 04 03 02 01. The three
    // records make 24 bytes.
    const std::vector<uint8_t> golden = {
        0x04, 0x00, 0x47, 0x00, 0x02, 0x00, 0x00, 0x00,  // count record "G": 2 fields
        0x04, 0x00, 0x69, 0x00, 0x04, 0x03, 0x02, 0x01,  // "i"
        0x04, 0x00, 0x66, 0x00, 0x00, 0x00, 0x80, 0x3F,  // "f": 1.0f
    };
    EXPECT_EQ(Written(), golden);
}

TEST_F(SaveRestoreTest, AllZeroObjectWritesOnlyItsCountRecord) {
    SavedFields zero;  // handle invalid (-1), pointers null: nothing to save
    CSave save(m_Buffer);
    save.WriteWholeObject(&zero, &g_SampleDesc);
    // Four bytes of record header and the four bytes of the field count; nothing follows, because
    // empty fields are left out.
    ASSERT_EQ(m_Buffer->GetPos(), 8);
    // The payload size sits in the low half of the word and the name's token in the high half.
    EXPECT_EQ(WordAt(0), static_cast<uint32_t>(4 | (Token("SavedFields") << 16)));
    EXPECT_EQ(WordAt(4), 0u);
    EXPECT_EQ(g_Spew, "");
}

TEST_F(SaveRestoreTest, SetWriteOffsetAcceptsOnlyPositionsInsideTheBuffer) {
    CSave save(m_Buffer);
    save.SetWriteOffset(10);
    EXPECT_EQ(save.GetWriteOffset(), 10);
    // The capacity itself is refused too, although it would be the position of a full buffer. A
    // refused offset leaves the old one in place, hence the 10.
    for (int32_t bad : {kCapacity, kCapacity + 1, -1}) {
        save.SetWriteOffset(bad);
        EXPECT_EQ(save.GetWriteOffset(), 10) << bad;
    }
    save.SetWriteOffset(kCapacity - 1);
    EXPECT_EQ(save.GetWriteOffset(), kCapacity - 1);
}

// Each value goes through its named writer; the stored word is pinned and
// the reader must give back the expected value.
TEST_F(SaveRestoreTest, TimesAreStoredRelativeToBaseTime) {
    // Usually the base time is taken off and added again, so 102.5 is stored as 2.5. Zero has a
    // stored pattern of its own and comes back as zero, not as -100 plus the base. A time equal to
    // the base would give a difference of 0 and is stored as 0.001 instead, so it reads back
    // slightly late. The two invalid values go through unchanged.
    struct Case {
        float value;
        uint32_t stored;
        float readBack;
    } cases[] = {
        {0.0f, 0xFEFFFFFFu, 0.0f},
        {kBaseTime, std::bit_cast<uint32_t>(0.001f), kBaseTime + 0.001f},
        {kSaveInvalidFloat, std::bit_cast<uint32_t>(kSaveInvalidFloat), kSaveInvalidFloat},
        {-kSaveInvalidFloat, std::bit_cast<uint32_t>(-kSaveInvalidFloat), -kSaveInvalidFloat},
        {kBaseTime + 2.5f, std::bit_cast<uint32_t>(2.5f), kBaseTime + 2.5f},
    };
    for (const Case& c : cases) {
        // Each case starts over at the front, which keeps its value at byte 4, right behind the
        // record header.
        m_Buffer->SetPos(0);
        CSave save(m_Buffer);
        save.PutTimes("t", &c.value, 1);
        EXPECT_EQ(WordAt(4), c.stored) << c.value;
        CRestore restore(m_Buffer);
        restore.SetReadPos(0);
        // Returns the payload's size and leaves the reader at its first byte; the size then tells
        // the next call how much it may take.
        const int32_t size = restore.SkipRecordHeader();
        // A value that no case expects, so a read that writes nothing cannot pass.
        float back = -1.0f;
        EXPECT_EQ(restore.TakeTimes(&back, 1, size), 1);
        EXPECT_EQ(back, c.readBack) << c.value;
    }
}

TEST_F(SaveRestoreTest, TicksAreStoredRelativeToBaseTickAndReadWithTheLoadAllowance) {
    // Base tick when writing: int(100 / 0.015 + 0.5) = 6667; when reading the
    // base time gains 0.1 s: int(100.1 / 0.015 + 0.5) = 6673.
    struct Case {
        // Writing 7000 stores 7000 - 6667 = 333, and reading gives 333 + 6673 = 7006. Zero gets no
        // special treatment: it is stored as -6667 and comes back as 6. Only -1 has a stored value
        // of its own and survives exactly.
        int32_t value;
        int32_t stored;
        int32_t readBack;
    } cases[] = {
        {-1, 0x7FFFFFFC, -1},
        {7000, 333, 7006},
        {0, -6667, 6},
    };
    for (const Case& c : cases) {
        m_Buffer->SetPos(0);
        CSave save(m_Buffer);
        save.PutTicks("k", &c.value, 1);
        EXPECT_EQ(static_cast<int32_t>(WordAt(4)), c.stored) << c.value;
        CRestore restore(m_Buffer);
        restore.SetReadPos(0);
        const int32_t size = restore.SkipRecordHeader();
        int32_t back = 0;
        restore.TakeTicks(&back, 1, size);
        EXPECT_EQ(back, c.readBack) << c.value;
    }
}

TEST_F(SaveRestoreTest, PositionsMoveByTheLandmarkUnlessInvalid) {
    SaveGameInfo* info = m_Buffer->GameInfo();
    // The offset counts only while this flag is set, so the two lines belong together.
    info->fUseLandmark = 1;
    info->vecLandmarkOffset = Vector(10.0f, 20.0f, 30.0f);
    const Vector positions[2] = {Vector(11.0f, 22.0f, 33.0f),
                                 Vector(kSaveInvalidFloat, kSaveInvalidFloat, kSaveInvalidFloat)};
    CSave save(m_Buffer);
    save.PutPositions("p", positions, 2);
    Vector stored[2];
    // Skips the four-byte record header to reach the first vector.
    std::memcpy(stored, m_Buffer->BaseData() + 4, sizeof(stored));
    EXPECT_EQ(stored[0], Vector(1.0f, 2.0f, 3.0f));
    // An invalid position must stay recognizable, so the landmark is not taken off it.
    EXPECT_EQ(stored[1], positions[1]);

    // Read back against another landmark: the position follows it.
    info->vecLandmarkOffset = Vector(100.0f, 0.0f, 0.0f);
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    const int32_t size = restore.SkipRecordHeader();
    Vector back[2];
    EXPECT_EQ(restore.TakePositions(back, 2, size), 2);
    // The stored 1, 2, 3 plus the new landmark of 100, 0, 0. The position keeps its distance from
    // the landmark and not its place in the world.
    EXPECT_EQ(back[0], Vector(101.0f, 2.0f, 3.0f));
    EXPECT_EQ(back[1], positions[1]);
}

TEST_F(SaveRestoreTest, EntityReferencesBecomeTableIds) {
    // Index 5 and id 2 differ on purpose: a writer that stored the entity's index would be caught
    // below.
    TestEntity* inTable = TabledEntity(5, 2);
    auto* notInTable = new TestEntity;
    notInTable->m_Index = 6;
    // This entity is in the entity list but has no entry in the save's table, so its reference
    // cannot be expressed and is written as -1.
    ClientEntityList().AddNetworkableEntity(notInTable, 6);

    const EHandle handles[3] = {inTable->GetOwnHandle(), notInTable->GetOwnHandle(), EHandle()};
    C_BaseEntity* const pointers[3] = {TestEntity::AsBase(inTable), TestEntity::AsBase(notInTable), nullptr};
    CSave save(m_Buffer);
    save.PutHandles("h", handles, 3);
    save.PutEntityPointers("e", pointers, 3);
    for (int32_t record = 0; record < 2; ++record) {
        // Each record takes 16 bytes, a four-byte header and three ids, so the payloads start at 4
        // and at 20. Handles and pointers must produce the same ids.
        const int32_t at = record * 16 + 4;
        EXPECT_EQ(static_cast<int32_t>(WordAt(at)), 2) << record;
        EXPECT_EQ(static_cast<int32_t>(WordAt(at + 4)), -1) << record;
        EXPECT_EQ(static_cast<int32_t>(WordAt(at + 8)), -1) << record;
    }

    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    EHandle backHandles[3];
    // The header is skipped while the arguments are evaluated, so the reader already stands on the
    // payload when the call begins.
    restore.TakeHandles(backHandles, 3, restore.SkipRecordHeader());
    // The id is turned back into a handle through the table, so the table must be in place while
    // reading as well as while writing.
    EXPECT_EQ(backHandles[0], inTable->GetOwnHandle());
    EXPECT_FALSE(backHandles[1].IsValid());
    EXPECT_FALSE(backHandles[2].IsValid());
    C_BaseEntity* backPointers[3] = {};
    restore.TakeEntityPointers(backPointers, 3, restore.SkipRecordHeader());
    EXPECT_EQ(backPointers[0], TestEntity::AsBase(inTable));
    EXPECT_EQ(backPointers[1], nullptr);
    EXPECT_EQ(backPointers[2], nullptr);
}

TEST_F(SaveRestoreTest, LongHandleArraysAreConvertedWhole) {
    TestEntity* e = TabledEntity(3, 1);
    // All 1500 start out as invalid handles, which are written as -1; the single valid one stands
    // out far from the front.
    std::vector<EHandle> handles(1500);
    handles[1400] = e->GetOwnHandle();
    // The handles need 6000 bytes, more than the fixture's buffer holds.
    CSaveRestoreBuffer* large = SaveRestoreBuffer_Create(16384);
    ASSERT_NE(large, nullptr);
    *large->GameInfo() = *m_Buffer->GameInfo();
    CSave save(large);
    save.PutHandles(handles.data(), static_cast<int32_t>(handles.size()));
    // Without a name the writer adds no record header, so the size is exactly 1500 ids of four
    // bytes.
    ASSERT_EQ(large->GetPos(), 1500 * 4);
    int32_t words[1500];
    std::memcpy(words, large->BaseData(), sizeof(words));
    // The valid handle lies deep in the array, and the last one is checked too, so a conversion
    // that covered only a first part would fail.
    EXPECT_EQ(words[1400], 1);
    EXPECT_EQ(words[1399], -1);
    EXPECT_EQ(words[1499], -1);
    m_Client.SaveFreeMemory(large->m_pTokens);
    m_Client.SaveFreeMemory(large);
}

TEST_F(SaveRestoreTest, WholeObjectRoundTrip) {
    TestEntity* e = TabledEntity(7, 3);
    m_Buffer->GameInfo()->fUseLandmark = 1;
    // Taken off while writing and added while reading, so with an unchanged landmark the position
    // comes back as it was.
    m_Buffer->GameInfo()->vecLandmarkOffset = Vector(1.0f, 1.0f, 1.0f);
    SavedFields out;
    out.i = -5;
    out.f = 2.25f;
    out.b = true;
    out.shorts[0] = -2;
    out.shorts[1] = 300;
    out.v = Vector(1.0f, 2.0f, 3.0f);
    out.time = kBaseTime + 4.0f;
    // The tick that comes back unchanged. Another value would return later than it was saved
    // because of the load allowance.
    out.tick = -1;
    out.pos = Vector(4.0f, 5.0f, 6.0f);
    out.handle = e->GetOwnHandle();
    out.str = "hello";
    out.entity = TestEntity::AsBase(e);
    // Only the last element is set, so the field must not be judged empty by its first one.
    out.many[3] = 9;
    CSave save(m_Buffer);
    save.WriteWholeObject(&out, &g_SampleDesc);
    EXPECT_EQ(WordAt(4), 12u);  // every field but none is non-empty
    EXPECT_FALSE(m_Buffer->HasFailed());

    SavedFields in;
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    EXPECT_EQ(restore.ReadWholeObject(&in, &g_SampleDesc), 1);
    // All of the saved object has been consumed; a following object in a real save would start at
    // this position.
    EXPECT_EQ(restore.GetReadPos(), save.GetWriteOffset());
    EXPECT_EQ(in.i, out.i);
    EXPECT_EQ(in.f, out.f);
    EXPECT_EQ(in.b, out.b);
    EXPECT_EQ(in.shorts[0], out.shorts[0]);
    EXPECT_EQ(in.shorts[1], out.shorts[1]);
    EXPECT_EQ(in.v, out.v);
    EXPECT_EQ(in.time, out.time);
    EXPECT_EQ(in.tick, -1);
    EXPECT_EQ(in.pos, out.pos);
    EXPECT_EQ(in.handle, out.handle);
    ASSERT_NE(in.str, nullptr);
    EXPECT_STREQ(in.str, "hello");
    EXPECT_EQ(in.entity, out.entity);
    EXPECT_EQ(in.many[3], 9);
    EXPECT_EQ(g_Spew, "");
}

TEST_F(SaveRestoreTest, RenamedFieldIsSkippedAndStaysCleared) {
    struct Pair {
        int32_t a;
        int32_t b;
    } out{1, 2};
    fielddesc_t written[] = {
        {},
        DataDesc_Field(FIELD_INTEGER, "a", offsetof(Pair, a), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "b", offsetof(Pair, b), 1, FIELDDESC_SAVE),
    };
    // Same offsets as the table above with one name changed, so a match by offset or by order
    // would wrongly succeed.
    fielddesc_t renamed[] = {
        {},
        DataDesc_Field(FIELD_INTEGER, "a", offsetof(Pair, a), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "b_renamed", offsetof(Pair, b), 1, FIELDDESC_SAVE),
    };
    datadesc_t writtenDesc = DataDesc_Make(written, "Pair");
    datadesc_t renamedDesc = DataDesc_Make(renamed, "Pair");
    CSave save(m_Buffer);
    save.WriteWholeObject(&out, &writtenDesc);

    // Junk values, so that clearing a field can be told apart from leaving it alone.
    Pair in{77, 88};
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    EXPECT_EQ(restore.ReadWholeObject(&in, &renamedDesc), 1);
    EXPECT_EQ(in.a, 1);
    // The fields are cleared before the records are applied. The record "b" finds no field and is
    // stepped over by its size, so the result is 0, neither the junk 88 nor the saved 2.
    EXPECT_EQ(in.b, 0);
    EXPECT_EQ(restore.GetReadPos(), save.GetWriteOffset());
}

TEST_F(SaveRestoreTest, RenamedClassPrintsBothMessagesAndReturnsZero) {
    struct One {
        int32_t a;
    } out{1};
    fielddesc_t fields[] = {{}, DataDesc_Field(FIELD_INTEGER, "a", 0, 1, FIELDDESC_SAVE)};
    // Both descriptions share the same fields; only the class name differs, and that alone is
    // enough for a refusal.
    datadesc_t before = DataDesc_Make(fields, "Before");
    datadesc_t after = DataDesc_Make(fields, "After");
    CSave save(m_Buffer);
    save.WriteWholeObject(&out, &before);

    One in{55};
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    EXPECT_EQ(restore.ReadWholeObject(&in, &after), 0);
    // Compared just up to the raw bytes, which depend on the payload of the record that was found.
    EXPECT_NE(g_Spew.find("Expected After found Before ( raw '"), std::string::npos) << g_Spew;
    EXPECT_NE(
        g_Spew.find("Field type name may have changed or inheritance graph changed, save file is suspect\n"),
        std::string::npos);
    EXPECT_EQ(restore.GetReadPos(), 0);  // back over the header it read
    EXPECT_EQ(in.a, 55);                 // not cleared: nothing was read
}

TEST_F(SaveRestoreTest, MismatchMessageShowsBoundedPrintableBytes) {
    // A header naming another record, then 100 bytes without a terminator.
    CSave save(m_Buffer);
    std::vector<char> junk(100, 'x');
    // A control character and a byte above the ASCII range; both must appear as question marks in
    // the message.
    junk[1] = '\n';
    junk[2] = static_cast<char>(0xC8);
    save.PutBytes("Wrong", junk.data(), static_cast<int32_t>(junk.size()));
    struct One {
        int32_t a;
    } in{};
    fielddesc_t fields[] = {{}, DataDesc_Field(FIELD_INTEGER, "a", 0, 1, FIELDDESC_SAVE)};
    datadesc_t desc = DataDesc_Make(fields, "Right");
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    // Returns 0 because the record in the buffer is named "Wrong". The name is checked before the
    // fields are touched.
    EXPECT_EQ(restore.ReadFieldSet("Right", &in, &desc, desc.m_pFields, desc.m_nFields), 0);
    // The x, two question marks and 29 more x make 32 characters, the most the message shows of
    // the 100 bytes.
    const std::string expected = "( raw 'x??" + std::string(29, 'x') + "' )";
    EXPECT_NE(g_Spew.find(expected), std::string::npos) << g_Spew;
}

TEST_F(SaveRestoreTest, ShorterRecordFillsOnlyItsElements) {
    const int32_t two[2] = {4, 5};
    CSave save(m_Buffer);
    // The object is written by hand: a count record announcing one field, then a record for "many"
    // with two elements although the field has four.
    const int32_t count = 1;
    save.PutInts("SavedFields", &count, 1);
    save.PutInts("many", two, 2);

    SavedFields in;
    // Preset so that the zeros expected below must come from the clearing and not from the fresh
    // object's defaults.
    in.many[2] = 99;
    in.many[3] = 99;
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    EXPECT_EQ(restore.ReadWholeObject(&in, &g_SampleDesc), 1);
    EXPECT_EQ(in.many[0], 4);
    EXPECT_EQ(in.many[1], 5);
    // The record holds 8 of the field's 16 bytes, and the reader stops at its end without touching
    // the bytes behind it.
    EXPECT_EQ(in.many[2], 0);
    EXPECT_EQ(in.many[3], 0);
}

TEST_F(SaveRestoreTest, FullTokenTableFailsTheSave) {
    std::vector<std::string> names;
    names.reserve(4095);
    for (int32_t i = 0; i < 4095; ++i) names.push_back("name" + std::to_string(i));
    // 4095 different names fill the table to its last slot. That is still no error, which the two
    // checks below pin down.
    for (const std::string& name : names) Token(name.c_str());
    EXPECT_EQ(g_Spew, "");
    EXPECT_FALSE(m_Buffer->HasFailed());
    // In a full table a known name is found by probing and needs no free slot.
    EXPECT_EQ(Token("name17"), Token("name17"));  // known names still resolve

    const int32_t value = 1;
    CSave save(m_Buffer);
    save.PutInts("one too many", &value, 1);
    // Compared whole and not searched for, so the message must appear exactly once and alone.
    EXPECT_EQ(g_Spew, "CSaveRestoreBuffer::TokenHash() is COMPLETELY FULL!");
    EXPECT_TRUE(m_Buffer->HasFailed());
}

TEST_F(SaveRestoreTest, OversizedRecordAndOverflowFailTheSave) {
    // 0x8000 bytes fit the buffer but not a record's 16-bit size.
    CSaveRestoreBuffer* large = SaveRestoreBuffer_Create(0x10000);
    ASSERT_NE(large, nullptr);
    {
        // 0x8000 is 32768, one more than a signed 16-bit number can hold.
        std::vector<char> big(0x8000, 1);
        CSave save(large);
        save.PutBytes("big", big.data(), 0x8000);
        EXPECT_NE(g_Spew.find("CSave::WriteHeader() size parameter exceeds 'short'!\n"), std::string::npos);
        EXPECT_TRUE(large->HasFailed());
    }
    m_Client.SaveFreeMemory(large->m_pTokens);
    m_Client.SaveFreeMemory(large);

    // Overflow inside a block: the buffer stays used up after the close.
    g_Spew.clear();
    CSave save(m_Buffer);
    // Writes from the front, so the block's header and the oversized data both count from byte 0.
    save.SetWriteOffset(0);
    save.OpenBlock("blk");
    // As large as the whole buffer; the block's own header already takes some room, so the data
    // cannot fit.
    std::vector<char> tooMuch(kCapacity, 2);
    save.PutBytes(tooMuch.data(), kCapacity);
    // Closing goes back to fill in the block's size. It must not leave the offset inside the
    // buffer, or later writes would land in a save that has already failed.
    save.CloseBlock();
    EXPECT_EQ(save.GetWriteOffset(), kCapacity);
    const int32_t value = 3;
    save.PutInts(&value, 1);
    // Another four bytes do not move the offset, and the failure stays recorded.
    EXPECT_EQ(save.GetWriteOffset(), kCapacity);
    EXPECT_TRUE(m_Buffer->HasFailed());
    EXPECT_NE(g_Spew.find("Save/Restore overflow!\n"), std::string::npos);
}

TEST_F(SaveRestoreTest, BlocksRecordTheirSizeAndReaderSkipsToTheirEnd) {
    CSave save(m_Buffer);
    save.OpenBlock("outer");
    // The record for these values is the block's whole content: four bytes of header and twelve of
    // data.
    const int32_t values[3] = {1, 2, 3};
    save.PutInts("v", values, 3);
    save.CloseBlock();
    EXPECT_EQ(WordAt(0) & 0xFFFF, 16u);  // the nested record: 4 + 12

    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    char name[kSaveBlockNameLength];
    restore.OpenBlock(name);
    EXPECT_STREQ(name, "outer");
    SaveRestoreRecordHeader_t header{};
    // Takes the nested record's header and deliberately leaves its twelve bytes unread.
    restore.TakeHeader(&header);
    EXPECT_EQ(header.size, 12);
    EXPECT_EQ(header.token, Token("v"));
    // Moves to the block's recorded end, 4 + 16 = 20, and not to 8, where the reader stood.
    // Unknown or unread content in a block is skipped this way.
    restore.CloseBlock();
    EXPECT_EQ(restore.GetReadPos(), 20);
}

TEST_F(SaveRestoreTest, FunctionsAreSavedByName) {
    struct WithFunction {
        FieldFunctionFn think;
    } out{};
    // Static so that the lambda below can set it without capturing; a capturing lambda would not
    // convert to a plain function pointer.
    static bool s_called = false;
    const FieldFunctionFn target = [] { s_called = true; };
    fielddesc_t fields[] = {
        {},
        DataDesc_Field(FIELD_FUNCTION, "think", 0, 1, FIELDDESC_SAVE),
        {},
    };
    fields[2].m_pName = "ThinkNow";
    // Marks the entry as a name for a function and not as data. It lacks the save flag, so it
    // serves the lookup and is not written itself.
    fields[2].m_Flags = FIELDDESC_FUNCTIONTABLE;
    fields[2].m_pFunction = target;
    datadesc_t desc = DataDesc_Make(fields, "WithFunction");
    EXPECT_STREQ(DataMap_FunctionToName(&desc, target), "ThinkNow");
    // The lookup ignores case: "thinknow" finds "ThinkNow".
    EXPECT_EQ(DataMap_FunctionFromName(&desc, "thinknow"), target);

    out.think = target;
    CSave save(m_Buffer);
    save.WriteWholeObject(&out, &desc);
    WithFunction in{};
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    restore.ReadWholeObject(&in, &desc);
    // A fatal check, because the next line calls through the pointer.
    ASSERT_EQ(in.think, target);
    in.think();
    EXPECT_TRUE(s_called);

    EXPECT_EQ(DataMap_FunctionFromName(&desc, "Missing"), nullptr);
    EXPECT_NE(g_Spew.find("Failed to find function Missing\n"), std::string::npos);
}

// Reads a saved object out of every truncation of its bytes and out of
// damaged copies. The bytes sit in an exactly-sized heap block, so a read
// past the end is caught by the address sanitizer.
TEST_F(SaveRestoreTest, DamagedBuffersAreReadWithinBounds) {
    // Id 0 is a valid table entry, so the reference to this entity is written as 0 and not treated
    // as empty.
    TestEntity* e = TabledEntity(2, 0);
    SavedFields out;
    out.i = 3;
    out.str = "text";
    out.handle = e->GetOwnHandle();
    out.time = 5.0f;
    out.many[1] = 8;
    {
        CSave save(m_Buffer);
        save.WriteWholeObject(&out, &g_SampleDesc);
    }
    const std::vector<uint8_t> bytes = Written();

    auto readFrom = [&](const std::vector<uint8_t>& data) {
        // An empty input still gets a block of one byte, so the reader's data pointer is usable as
        // an address while the capacity says 0.
        std::unique_ptr<char[]> copy(new char[data.size() ? data.size() : 1]);
        if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
        // A copy of the buffer's own record. It shares the token table and the game information
        // with the fixture, so the names in the bytes still resolve; only the data pointers and
        // sizes below are its own.
        CSaveRestoreBuffer reader = *m_Buffer;
        reader.m_pBaseData = reader.m_pCurrentData = copy.get();
        // Position and data pointer are reset together, so that reading starts at byte 0 of the
        // copy.
        reader.m_nSize = 0;
        reader.m_nCapacity = static_cast<int32_t>(data.size());
        SavedFields in;
        CRestore restore(&reader);
        restore.ReadWholeObject(&in, &g_SampleDesc);
        // The object's content is not checked, since damaged input has no right answer. What
        // counts is that the reader stays within the capacity.
        EXPECT_LE(restore.GetReadPos(), reader.m_nCapacity);
    };
    // Includes both ends: length 0 with no data at all, and the complete, undamaged object.
    for (size_t length = 0; length <= bytes.size(); ++length) {
        readFrom(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    // Each byte in turn set to values that break sizes and counts.
    for (size_t at = 0; at < bytes.size(); ++at) {
        // In the high byte of a record size of 4, 0x7F makes 32516, far past the end, and 0x80
        // makes -32764 when the size is taken as signed 16 bits. 0x00 and 0xFF do the same for
        // other bytes, such as emptied sizes and huge counts.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF}}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] = value;
            readFrom(damaged);
        }
    }
}

TEST_F(SaveRestoreTest, StringReadersStayInsideTheBuffer) {
    // "abc" with no terminator at the very end of a 3-byte buffer.
    char data[3] = {'a', 'b', 'c'};
    // Borrows the fixture's token table and game information; the three bytes above serve as the
    // data.
    CSaveRestoreBuffer reader = *m_Buffer;
    reader.m_pBaseData = reader.m_pCurrentData = data;
    reader.m_nSize = 0;
    reader.m_nCapacity = 3;
    CRestore restore(&reader);
    // Filled with letters, so the terminator after "abc" has to come from the reader.
    char text[8] = "zzzzzzz";
    restore.TakeStrings(text, 8, 0);
    EXPECT_STREQ(text, "abc");
    restore.SetReadPos(0);
    const char* pooled[2] = {"x", "y"};
    // Two strings are asked for but the data runs out in the first, so one is reported. The second
    // pointer is never written and keeps its "y".
    EXPECT_EQ(restore.TakeStrings(pooled, 2, 0), 1);
    EXPECT_EQ(pooled[0], nullptr);  // no terminator: not a string
    EXPECT_STREQ(pooled[1], "y");
    // A string longer than the destination is cut to fit.
    char data2[] = "longer text";
    // The CRestore works on this buffer through its address, so pointing the buffer at other data
    // is enough and no new reader is needed.
    reader.m_pBaseData = reader.m_pCurrentData = data2;
    reader.m_nSize = 0;
    // The array's size counts the terminator: eleven characters and one zero byte, 12 in all.
    reader.m_nCapacity = sizeof(data2);
    char small[5];
    // Room for five characters gives four letters and the terminator.
    restore.TakeStrings(small, 5, 0);
    EXPECT_STREQ(small, "long");
    // The string is consumed in full although only part of it was kept; stopping after "long"
    // would make the next value start in the middle of the text.
    EXPECT_EQ(restore.GetReadPos(), static_cast<int32_t>(sizeof(data2)));
}

TEST_F(SaveRestoreTest, UnderflowWarnsOnceThenReadsNothing) {
    char data[2] = {1, 2};
    CSaveRestoreBuffer reader = *m_Buffer;
    reader.m_pBaseData = reader.m_pCurrentData = data;
    reader.m_nSize = 0;
    reader.m_nCapacity = 2;
    CRestore restore(&reader);
    // An int needs four bytes and two are left. The result is 0, not a number made of the two
    // bytes that exist.
    EXPECT_EQ(restore.TakeInts(), 0);
    EXPECT_EQ(g_Spew, "Restore underflow!\n");
    EXPECT_EQ(restore.TakeInts(), 0);
    // Unchanged text means that the second attempt was silent, so damaged data cannot flood the
    // output.
    EXPECT_EQ(g_Spew, "Restore underflow!\n");
    // Valid tokens run from 0 to 4094; this one and the next test the positions just outside both
    // ends.
    EXPECT_EQ(restore.HeaderSymbolText(-1), std::string("<<illegal>>"));
    EXPECT_EQ(restore.HeaderSymbolText(4095), std::string("<<illegal>>"));
    // The name is entered through the fixture's buffer and found through the reader's, because
    // both use the same token table.
    EXPECT_EQ(restore.HeaderSymbolText(Token("known")), std::string("known"));
}

}  // namespace

namespace {

// Writes an object of every field type and reads it back; the bytes are the
// reader fuzz target's seed, kept in step here (QM_UPDATE_SEEDS=1 rewrites it).
TEST_F(SaveRestoreTest, EveryFieldTypeRoundTripsAndSeedsTheFuzzer) {
    // Done before the first record, because a name's token depends on which slots are already
    // taken, and the bytes compared with the seed contain those tokens.
    savefuzz::PreloadTokens(*m_Buffer);
    TestEntity* e = TabledEntity(4, 1);
    // Starts from zeros. In the arrays mostly one element is set, away from the first in several
    // of them, so an element read into the wrong place shows up.
    savefuzz::Everything out{};
    out.f[0] = 1.5f;
    out.str[0] = "first";
    out.str[1] = "second";
    out.vec = Vector(1.0f, 2.0f, 3.0f);
    out.quat = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    out.i[2] = 42;
    out.b[1] = true;
    out.s[0] = -3;
    out.c[0] = 'q';
    out.color[3] = 255;
    out.inner[1] = {7, 0.5f};
    out.custom = 99;
    out.entity[0] = TestEntity::AsBase(e);
    out.handle[1] = e->GetOwnHandle();
    out.pos[0] = Vector(5.0f, 5.0f, 5.0f);
    out.time[1] = kBaseTime + 1.0f;
    out.tick[0] = -1;
    out.model = "models/box.mdl";
    out.sound = "ambient.hum";
    out.function = &savefuzz::Think;
    out.m4[0][3] = 8.0f;
    out.m4world[1][3] = 9.0f;
    out.m3world[2][3] = 10.0f;
    out.interval = {1.0f, 2.0f};
    CSave save(m_Buffer);
    save.WriteWholeObject(&out, &savefuzz::g_Desc);
    EXPECT_FALSE(m_Buffer->HasFailed());
    EXPECT_EQ(g_Spew, "");  // FIELD_INPUT is zero, so never reaches the writer

    savefuzz::Everything in{};
    CRestore restore(m_Buffer);
    restore.SetReadPos(0);
    EXPECT_EQ(restore.ReadWholeObject(&in, &savefuzz::g_Desc), 1);
    EXPECT_EQ(in.f[0], 1.5f);
    EXPECT_STREQ(in.str[1], "second");
    EXPECT_EQ(in.i[2], 42);
    EXPECT_TRUE(in.b[1]);
    EXPECT_EQ(in.s[0], -3);
    EXPECT_EQ(in.c[0], 'q');
    EXPECT_EQ(in.color[3], 255);
    EXPECT_EQ(in.inner[1].a, 7);
    EXPECT_EQ(in.inner[1].b, 0.5f);
    EXPECT_EQ(in.custom, 99);
    EXPECT_EQ(in.entity[0], TestEntity::AsBase(e));
    EXPECT_EQ(in.handle[1], e->GetOwnHandle());
    EXPECT_EQ(in.pos[0], out.pos[0]);
    EXPECT_EQ(in.time[1], out.time[1]);
    EXPECT_EQ(in.tick[0], -1);
    EXPECT_STREQ(in.model, "models/box.mdl");
    EXPECT_STREQ(in.sound, "ambient.hum");
    EXPECT_EQ(in.function, &savefuzz::Think);
    EXPECT_EQ(in.m4world[1][3], 9.0f);
    EXPECT_EQ(in.m3world[2][3], 10.0f);
    EXPECT_EQ(in.interval.range, 2.0f);
    EXPECT_EQ(in.modelIndex, 0);  // an empty name is never written: cleared
    EXPECT_EQ(restore.GetReadPos(), save.GetWriteOffset());

    const std::string dir = qmtest::SourceRoot();
    const std::string seedPath = dir + "/tests/fuzz/corpus/saverestore/every_field_type";
    // Taken after the read, which works because the check above found the reader at the writer's
    // end; the buffer's position therefore still covers all the bytes.
    const std::vector<uint8_t> bytes = Written();
    // When the variable is set the file is rewritten before it is compared, so such a run accepts
    // the new bytes. In a normal run a change in the saved layout fails the last check.
    if (std::getenv("QM_UPDATE_SEEDS")) {
        std::FILE* f = std::fopen(seedPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::FILE* f = std::fopen(seedPath.c_str(), "rb");
    ASSERT_NE(f, nullptr) << seedPath;
    // Sixteen bytes more than expected, so that a seed with extra bytes at its end differs in
    // length and does not look equal.
    std::vector<uint8_t> seed(bytes.size() + 16);
    // Shrinks the vector to the number of bytes really read, which lets the comparison notice a
    // seed that is too short.
    seed.resize(std::fread(seed.data(), 1, seed.size(), f));
    std::fclose(f);
    EXPECT_EQ(seed, bytes);
}

}  // namespace
