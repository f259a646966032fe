// The block set's phases over recording handlers, the vector operations, and
// the entity handler over real entities: the table, what a bit-31 entity
// writes, re-creation by class name, the landmark flag, and a table count
// from the file that the buffer cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "animation/c_baseanimating.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/saveblocks.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "host/savegame.h"
#include "hud/hudmanager.h"
#include "plinth/dbg.h"
#include "support/testsupport.h"

namespace {

// ---------------------------------------------------------------------------
// Recording handlers

class RecordingHandler : public CDefSaveRestoreBlockHandler {
public:
    // The name and the log are kept as pointers, so both must outlive the handler. The tests pass
    // literals for the name and null for the log when the order of the phases does not matter.
    RecordingHandler(const char* name, int32_t headerValue, int32_t bodyValue, std::vector<std::string>* log)
        : m_Name(name), m_HeaderValue(headerValue), m_BodyValue(bodyValue), m_pLog(log) {}

    const char* GetBlockName() override { return m_Name; }
    void PreSave(CSaveRestoreBuffer*) override { Log("presave"); }
    // Writes one bare int with no record header, so a handler adds exactly four bytes to the
    // bodies. The offsets and sizes the tests expect rest on this.
    void Save(CSave* save) override {
        Log("save");
        save->PutInts(&m_BodyValue, 1);
    }
    void WriteSaveHeaders(CSave* save) override {
        Log("headers");
        save->PutInts(&m_HeaderValue, 1);
    }
    void PostSave() override { Log("postsave"); }
    void PreRestore() override { Log("prerestore"); }
    // Trusts the set to have put the reader on this handler's own header and takes one int from
    // there. If the set finds no header under this name the call never comes and readHeader keeps
    // its zero.
    void ReadRestoreHeaders(CRestore* restore) override {
        Log("readheaders");
        readHeader = restore->TakeInts();
    }
    void Restore(CRestore* restore, bool) override {
        Log("restore");
        readBody = restore->TakeInts();
    }
    void PostRestore() override { Log("postrestore"); }

    // Zero stands for "never read", which is why the handlers that save use values other than zero
    // wherever a test checks what was read back.
    int32_t readHeader = 0;
    int32_t readBody = 0;

private:
    // Puts name and phase into one string, such as "Bee presave", so a single vector shows both
    // which handler ran and in which order across handlers.
    void Log(const char* phase) {
        if (m_pLog) m_pLog->push_back(std::string(m_Name) + " " + phase);
    }
    const char* m_Name;
    int32_t m_HeaderValue;
    int32_t m_BodyValue;
    std::vector<std::string>* m_pLog;
};

// Builds the word from single bytes, so the check depends neither on the host's byte order nor on
// the alignment of p. The casts come before the shifts because a byte promoted to int and shifted
// by 24 could reach the sign bit. Bytes 0C 00 00 00 give 12.
int32_t ReadLE32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A save buffer from the host's engine, dropped with the fixture.
class SaveBuffers : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so the engine's allocation counters
    // start afresh here. The physics module must be set before an entity save, whose pre-save
    // phase makes a pair hash.
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        g_pPhysics = &m_engine.physicsModule;
    }
    void TearDown() override {
        // Dropping every save hands back every block the saves took.
        for (CSaveRestoreBuffer* buffer : m_buffers) host::DropSaveData(m_engine, buffer);
        // Compared while the engine is still bound. A block taken during a save or a restore and
        // not handed back shows up here, whichever test caused it.
        EXPECT_EQ(m_engine.engineClient.SaveAllocations(), m_engine.engineClient.SaveFrees());
        g_pPhysics = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // The buffer belongs to the fixture from here on and is dropped in TearDown, so a test must
    // not free it. The check is not a fatal one because those return without a value and cannot
    // stand in a function that returns something.
    CSaveRestoreBuffer* NewBuffer(int32_t size = 64 * 1024) {
        CSaveRestoreBuffer* buffer = SaveRestoreBuffer_Create(size);
        EXPECT_NE(buffer, nullptr);
        m_buffers.push_back(buffer);
        return buffer;
    }

    // Saves through a set the way the engine drives it: pre-save, bodies,
    // then headers and post-save. Answers where the headers start.
    static int32_t SaveSet(CSaveRestoreBlockSet& set, CSaveRestoreBuffer* buffer) {
        // The bodies come before the headers because the header section holds the bodies' total
        // size, which is known only after they are written.
        set.PreSave(buffer);
        CSave save(buffer);
        set.Save(&save);
        // Must be read between the two phases: the write offset is then both the end of the bodies
        // and the start of the headers. A restore cannot find the headers without it.
        const int32_t headers = save.GetWriteOffset();
        set.WriteSaveHeaders(&save);
        set.PostSave();
        return headers;
    }
    // Reads in the opposite order to the layout: first the headers behind the bodies, then back to
    // the front. The headers tell the set which blocks the buffer has, so Restore can do nothing
    // useful before them.
    static void RestoreSet(CSaveRestoreBlockSet& set, CSaveRestoreBuffer* buffer, int32_t headers) {
        CRestore restore(buffer);
        set.PreRestore();
        restore.SetReadPos(headers);
        set.ReadRestoreHeaders(&restore);
        // Bodies start at offset 0 because SaveSet writes into a fresh buffer. Without this step
        // the reader would still stand behind the headers.
        restore.SetReadPos(0);
        set.Restore(&restore, false);
        set.PostRestore();
    }

    host::FakeEngine m_engine;
    std::vector<CSaveRestoreBuffer*> m_buffers;
};

// ---------------------------------------------------------------------------
// The block set

TEST_F(SaveBuffers, EachHandlerFindsItsOwnHeaderAndBodyByNameInAnyOrder) {
    std::vector<std::string> log;
    // Header and body values differ between the handlers, so a value handed to the wrong one
    // cannot pass unnoticed.
    RecordingHandler a("A", 1, 10, &log), b("Bee", 2, 20, &log), c("C", 3, 30, &log);
    CSaveRestoreBlockSet saving("Game");
    saving.AddBlockHandler(&a);
    saving.AddBlockHandler(&b);
    saving.AddBlockHandler(&c);
    CSaveRestoreBuffer* buffer = NewBuffer();
    const int32_t headers = SaveSet(saving, buffer);
    EXPECT_EQ(headers, 12);  // three bare bodies
    EXPECT_EQ(saving.BodiesSize(), 12);
    EXPECT_EQ(saving.BlockHeaders().Count(), 0) << "headers are dropped after the save";
    // Each phase runs through all three handlers before the next phase starts; the log would
    // interleave if the set finished one handler at a time.
    EXPECT_EQ(log, (std::vector<std::string>{"A presave", "Bee presave", "C presave", "A save", "Bee save",
                                             "C save", "A headers", "Bee headers", "C headers", "A postsave",
                                             "Bee postsave", "C postsave"}));

    // The reading side has the handlers in another order, lacks C and has
    // one the save never knew.
    log.clear();
    // These start with zeros, so the numbers checked below can only have come from the buffer.
    RecordingHandler b2("Bee", 0, 0, &log), a2("A", 0, 0, &log), d("D", 0, 0, &log);
    CSaveRestoreBlockSet reading("Game");
    reading.AddBlockHandler(&b2);
    // D sits between the two known handlers, which shows that a handler without a saved block does
    // not disturb the one after it.
    reading.AddBlockHandler(&d);
    reading.AddBlockHandler(&a2);
    RestoreSet(reading, buffer, headers);
    EXPECT_EQ(a2.readHeader, 1);
    EXPECT_EQ(a2.readBody, 10);
    EXPECT_EQ(b2.readHeader, 2);
    EXPECT_EQ(b2.readBody, 20);
    // D takes part in the phases that need no data, prerestore and postrestore, but gets no read
    // call. The log below shows the same, and C's unread block does no harm either.
    EXPECT_EQ(d.readHeader, 0);
    EXPECT_EQ(d.readBody, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"Bee prerestore", "D prerestore", "A prerestore",
                                             "Bee readheaders", "A readheaders", "Bee restore", "A restore",
                                             "Bee postrestore", "D postrestore", "A postrestore"}));
    // The reading set takes its sizes from the buffer, so they match those of the set that wrote
    // it although the two have different handlers.
    EXPECT_EQ(reading.HeadersSize(), saving.HeadersSize());
    EXPECT_EQ(reading.BodiesSize(), 12);
    EXPECT_EQ(reading.BlockHeaders().Count(), 0);
}

TEST_F(SaveBuffers, WithoutHandlersTheHeaderSectionIsTheTwoSizesAndAnEmptyVector) {
    CSaveRestoreBlockSet set("Game");
    CSaveRestoreBuffer* buffer = NewBuffer();
    const int32_t headers = SaveSet(set, buffer);
    EXPECT_EQ(headers, 0);
    // Three 32-bit words: the size of the header section, the size of the bodies and the vector's
    // element count, 4 + 4 + 4. The first size counts itself.
    EXPECT_EQ(set.HeadersSize(), 12);
    EXPECT_EQ(set.BodiesSize(), 0);
    CSave save(buffer);
    // A second writer on the same buffer carries on at the end of what the first one wrote.
    EXPECT_EQ(save.GetWriteOffset(), 12);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->BaseData());
    EXPECT_EQ(ReadLE32(bytes), 12);
    EXPECT_EQ(ReadLE32(bytes + 4), 0);
    EXPECT_EQ(ReadLE32(bytes + 8), 0);

    CSaveRestoreBlockSet reading("Game");
    RestoreSet(reading, buffer, headers);
    EXPECT_EQ(reading.HeadersSize(), 12);
    // Reading the header section had moved the reader to 12. The end position is the start, 0,
    // plus the bodies' size, 0.
    CRestore restore(buffer);
    EXPECT_EQ(restore.GetReadPos(), 0) << "the restore ends at the start plus the bodies' size";
}

TEST_F(SaveBuffers, TwoHandlersOfOneNameBothWriteButBothReadTheFirst) {
    // The handlers need distinct values under the shared name, or reading the wrong block would
    // look right.
    RecordingHandler first("Same", 1, 10, nullptr), second("Same", 2, 20, nullptr);
    CSaveRestoreBlockSet set("Game");
    set.AddBlockHandler(&first);
    set.AddBlockHandler(&second);
    CSaveRestoreBuffer* buffer = NewBuffer();
    const int32_t headers = SaveSet(set, buffer);
    // Sizes, the vector's count and two elements, then both handlers' headers.
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->BaseData()) + headers;
    // The section's first word is its whole length, so the end can be found without knowing how
    // large a vector element is. Each handler wrote one int there, which puts the first one's
    // header 8 bytes before the end and the second one's 4 bytes before it.
    const int32_t headerBytes = ReadLE32(bytes);
    EXPECT_EQ(ReadLE32(bytes + headerBytes - 8), 1);
    EXPECT_EQ(ReadLE32(bytes + headerBytes - 4), 2);

    RestoreSet(set, buffer, headers);
    EXPECT_EQ(first.readHeader, 1);
    // The lookup goes by name and stops at the first match, so the second handler gets 1 and 10.
    // Its own 2 and 20 stay in the buffer unread.
    EXPECT_EQ(second.readHeader, 1);
    EXPECT_EQ(first.readBody, 10);
    EXPECT_EQ(second.readBody, 10);
}

TEST_F(SaveBuffers, AddAndRemoveKeepTheOrderOfTheRest) {
    std::vector<std::string> log;
    RecordingHandler a("A", 0, 0, &log), b("B", 0, 0, &log), c("C", 0, 0, &log), stray("S", 0, 0, &log);
    CSaveRestoreBlockSet set("Game");
    EXPECT_STREQ(set.GetBlockName(), "Game");
    set.AddBlockHandler(&a);
    set.AddBlockHandler(&b);
    set.AddBlockHandler(&c);
    set.RemoveBlockHandler(&b);
    // This handler was never added; removing it must leave the set as it was.
    set.RemoveBlockHandler(&stray);
    // Serves as a probe: the phase needs no buffer and visits the handlers in the set's order, so
    // the log lists what is left.
    set.PreRestore();
    EXPECT_EQ(log, (std::vector<std::string>{"A prerestore", "C prerestore"}));
}

// A header section whose vector count is far larger than the bytes behind
// it: nothing is allocated for it and no handler reads a header.
TEST_F(SaveBuffers, AVectorCountPastTheBufferEndIsRefused) {
    RecordingHandler a("A", 7, 70, nullptr);
    CSaveRestoreBlockSet set("Game");
    set.AddBlockHandler(&a);
    CSaveRestoreBuffer* buffer = NewBuffer();
    const int32_t headers = SaveSet(set, buffer);
    {
        CSave save(buffer);
        const int32_t end = save.GetWriteOffset();
        // Skips the two sizes at the front of the header section, four bytes each, and lands on
        // the vector's count.
        save.SetWriteOffset(headers + 8);
        // The number is positive, so a test for negative counts would not catch it; it has to be
        // compared with the bytes that are left in a 64 KiB buffer.
        int32_t huge = 0x10000000;
        save.WriteInt(&huge, 1);
        // Puts the end back where it was, so that the patch changes one word and not how much the
        // buffer counts as written.
        save.SetWriteOffset(end);
    }
    qmtest::SpewCapture spew;
    RestoreSet(set, buffer, headers);
    // Both stay at their starting zero and not at 7 and 70: without a block list the handler's
    // body cannot be found either.
    EXPECT_EQ(a.readHeader, 0);
    EXPECT_EQ(a.readBody, 0);
    EXPECT_NE(spew.AllText().find("does not fit"), std::string::npos) << spew.AllText();
}

TEST_F(SaveBuffers, AnIntVectorRoundTripsAndAnEmptyOneIsEmpty) {
    fielddesc_t field = DataDesc_Field(FIELD_CUSTOM, "ints", 0, 1, FIELDDESC_SAVE);
    // A custom field has no built-in way to be saved, so the operations must be attached by hand
    // before the field is used.
    field.m_pSaveRestoreOps = GetIntVectorDataOps();
    CUtlVector<int32_t> ints;
    SaveRestoreFieldInfo info{&ints, &ints, &field};
    EXPECT_TRUE(GetIntVectorDataOps()->IsEmpty(info));
    // A small number, a negative one and the largest positive one, so that a lost sign or a
    // narrowed value would show.
    for (int32_t v : {5, -1, 0x7FFFFFFF}) ints.Append(v);
    EXPECT_FALSE(GetIntVectorDataOps()->IsEmpty(info));

    CSaveRestoreBuffer* buffer = NewBuffer();
    CSave save(buffer);
    GetIntVectorDataOps()->Save(info, &save);
    // Empties the vector first; otherwise a restore that did nothing would still leave the right
    // three numbers.
    GetIntVectorDataOps()->MakeEmpty(info);
    EXPECT_EQ(ints.Count(), 0);

    CRestore restore(buffer);
    // The reader starts at the buffer's current position, which the writer left behind the vector,
    // so it has to be taken back.
    restore.SetReadPos(0);
    GetIntVectorDataOps()->Restore(info, &restore);
    ASSERT_EQ(ints.Count(), 3);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[1], -1);
    EXPECT_EQ(ints[2], 0x7FFFFFFF);
    // The reader must consume exactly what the writer produced, or whatever follows the vector in
    // a save would be read from the wrong place.
    EXPECT_EQ(restore.GetReadPos(), save.GetWriteOffset());
}

// ---------------------------------------------------------------------------
// The entity handler

// Counts what the handler does to it; its capability bits are the test's.
class SavedEntity : public C_BaseEntity {
public:
    int32_t GetCapabilityBits() override { return caps; }
    // Notes the bone access from inside the call, because the handler takes the permission back
    // before it returns and a test could not see it afterwards.
    void RefreshWorldState() override {
        ++refreshes;
        bonesAllowedWhileRefreshed =
            C_BaseAnimating::NormalModelBonesAllowed() && C_BaseAnimating::ViewModelBonesAllowed();
    }
    int32_t WriteSaveState(ISave& save) override {
        ++writes;
        // The depth of the model cache's lock at this moment; 1 means the handler holds it once
        // around the call. With no cache set, -1 keeps the result apart from an open lock at 0.
        lockDepthWhileSaved = s_pCache ? s_pCache->Depth() : -1;
        return C_BaseEntity::WriteSaveState(save);
    }
    int32_t ReadSaveState(IRestore& restore) override {
        ++reads;
        // Shares its field with the save. A restored entity is a new object, so the value found on
        // it comes from the read.
        lockDepthWhileSaved = s_pCache ? s_pCache->Depth() : -1;
        return C_BaseEntity::ReadSaveState(restore);
    }

    int32_t caps = ENTITY_CAP_COUNTS_AS_NETWORKED;
    int refreshes = 0, writes = 0, reads = 0;
    int lockDepthWhileSaved = -1;
    bool bonesAllowedWhileRefreshed = false;

    // Static because the factory makes entities with no arguments and so has no way to hand them
    // the fixture's cache.
    static inline host::FakeMDLCache* s_pCache = nullptr;
    static inline int s_Created = 0;
    static inline SavedEntity* s_pLastCreated = nullptr;
};

constexpr const char* kSavedClassName = "save_test_entity";
// Counts only what the class map creates; entities the tests make with new do not pass through
// here. The pointer is kept because a restore hands nothing back to the test.
C_BaseEntity* CreateSavedEntity() {
    ++SavedEntity::s_Created;
    return SavedEntity::s_pLastCreated = new SavedEntity;
}
// Runs during static initialization, so the class name is known before the first test. It must be
// the same text the entities carry as their class name, since that is what the save stores.
CClassMapRegistration g_SavedEntityRegistration(kSavedClassName, "C_SaveTestEntity",
                                                static_cast<int32_t>(sizeof(SavedEntity)),
                                                &CreateSavedEntity);

// Lets the entity list ask each entity for its bits, so that a test decides through caps which
// entities are counted.
int32_t EntityCapabilities(C_BaseEntity* entity) { return entity->GetCapabilityBits(); }

class EntityBlock : public SaveBuffers {
protected:
    void SetUp() override {
        SaveBuffers::SetUp();
        m_previousQuery = CClientEntityList::SetCapabilityQuery(&EntityCapabilities);
        SavedEntity::s_pCache = &m_engine.modelCache;
        SavedEntity::s_Created = 0;
        SavedEntity::s_pLastCreated = nullptr;
    }
    void TearDown() override {
        // Entities go before the base class unbinds the engine and before the cache pointer is
        // cleared.
        for (SavedEntity* e : m_entities) e->NetworkRelease();
        // An entity a failed check left behind.
        if (SavedEntity::s_pLastCreated) SavedEntity::s_pLastCreated->NetworkRelease();
        SavedEntity::s_pCache = nullptr;
        CClientEntityList::SetCapabilityQuery(m_previousQuery);
        SaveBuffers::TearDown();
    }
    BaseEntityCapabilityQuery m_previousQuery = nullptr;

    // The fixture keeps the entity and releases it at the end. A test that releases one itself
    // must also take it out of m_entities, or it would be released twice.
    SavedEntity* ClientOnly(int32_t caps, const char* className = kSavedClassName) {
        auto* e = new SavedEntity;
        e->caps = caps;
        e->m_ClassNameText = className;
        EXPECT_TRUE(e->InitClientOnly(nullptr, 0));
        m_entities.push_back(e);
        return e;
    }

    // Runs the entity handler's save phases; answers where its headers start.
    int32_t SaveEntities(CSaveRestoreBuffer* buffer) {
        // Drives the handler directly and without a block set, so the header offset it returns
        // belongs to this handler alone.
        ISaveRestoreBlockHandler* handler = EntitySaveBlockHandler();
        handler->PreSave(buffer);
        CSave save(buffer);
        handler->Save(&save);
        const int32_t headers = save.GetWriteOffset();
        handler->WriteSaveHeaders(&save);
        handler->PostSave();
        return headers;
    }
    void RestoreEntities(CSaveRestoreBuffer* buffer, int32_t headers) {
        ISaveRestoreBlockHandler* handler = EntitySaveBlockHandler();
        CRestore restore(buffer);
        handler->PreRestore();
        restore.SetReadPos(headers);
        handler->ReadRestoreHeaders(&restore);
        restore.SetReadPos(0);
        handler->Restore(&restore, false);
        handler->PostRestore();
    }
    // Valid once PreSave has run, which is what builds the table.
    static entitytable_t* Table(CSaveRestoreBuffer* buffer) {
        return static_cast<entitytable_t*>(buffer->GameInfo()->pTable);
    }

    std::vector<SavedEntity*> m_entities;
};

TEST_F(EntityBlock, PreSaveRefreshesWithBonesAllowedAndTablesEveryCountedEntity) {
    SavedEntity* counted = ClientOnly(ENTITY_CAP_COUNTS_AS_NETWORKED);
    SavedEntity* local = ClientOnly(0);
    const int32_t depth = C_BaseAnimating::BoneAccessDepth();
    CSaveRestoreBuffer* buffer = NewBuffer();
    EntitySaveBlockHandler()->PreSave(buffer);
    EXPECT_EQ(counted->refreshes, 1);
    EXPECT_TRUE(counted->bonesAllowedWhileRefreshed);
    EXPECT_EQ(local->refreshes, 0);
    // Whatever access the refresh was given has to be taken back, whatever the depth was before.
    EXPECT_EQ(C_BaseAnimating::BoneAccessDepth(), depth);
    EXPECT_EQ(m_engine.physicsModule.LivePairHashes(), 1);

    // The table is sized by the entity list's count; entries past the
    // entities added stay empty.
    SaveGameInfo* info = buffer->GameInfo();
    // The count includes entities that are not networked, which is why client-only ones get a
    // place at all.
    ASSERT_EQ(info->tableCount, ClientEntityList().NumberOfEntities(true));
    ASSERT_GE(info->tableCount, 1);
    for (int32_t i = 1; i < info->tableCount; ++i) EXPECT_FALSE(Table(buffer)[i].hEnt.IsValid());
    const entitytable_t& entry = Table(buffer)[0];
    EXPECT_EQ(entry.id, 0);
    // A client-only entity has no edict, hence -1. The two indices below stay -1 as well, since
    // nothing has been written or restored yet.
    EXPECT_EQ(entry.edictindex, -1);
    EXPECT_EQ(entry.saveentityindex, -1);
    EXPECT_EQ(entry.restoreentityindex, -1);
    EXPECT_EQ(entry.hEnt, counted->GetOwnHandle());

    // Dependencies go to the pair hash, an entity with itself nowhere.
    CEntitySaveUtils* utils = GetEntitySaveUtils();
    utils->AddLevelTransitionSaveDependency(counted, local);
    // A dependency of an entity on itself is dropped, so the count below stays at 1 and not 2.
    utils->AddLevelTransitionSaveDependency(counted, counted);
    EXPECT_EQ(utils->GetEntityDependencyCount(counted), 1);
    C_BaseEntity* deps[4] = {};
    EXPECT_EQ(utils->GetEntityDependencies(counted, 4, deps), 1);
    EXPECT_EQ(deps[0], local);
    EntitySaveBlockHandler()->PostSave();
    // PostSave destroys the pair hash that PreSave made, and with it the dependencies; asking
    // afterwards gives 0.
    EXPECT_EQ(m_engine.physicsModule.LivePairHashes(), 0);
    EXPECT_EQ(utils->GetEntityDependencyCount(counted), 0);
}

TEST_F(EntityBlock, SaveWritesEachEntityInsideTheLockAndABit31EntityGetsNoData) {
    SavedEntity* saved = ClientOnly(ENTITY_CAP_COUNTS_AS_NETWORKED);
    // Bit 31 does not fit a positive int32_t, so the value is put together unsigned and then
    // converted. The other bit still earns the entity a table entry, and only its data is held
    // back.
    SavedEntity* refused = ClientOnly(static_cast<int32_t>(0x80000000u | ENTITY_CAP_COUNTS_AS_NETWORKED));
    CSaveRestoreBuffer* buffer = NewBuffer();
    SaveEntities(buffer);
    EXPECT_EQ(saved->writes, 1);
    EXPECT_EQ(saved->lockDepthWhileSaved, 1);
    EXPECT_EQ(refused->writes, 0);
    ASSERT_GE(buffer->GameInfo()->tableCount, 2);
    const entitytable_t* table = Table(buffer);
    EXPECT_GT(table[0].size, 0);
    EXPECT_STREQ(table[0].classname, kSavedClassName);
    EXPECT_EQ(table[1].size, 0);
    // An entity without data still gets a location, the place where the one before it ended, with
    // a size of 0.
    EXPECT_EQ(table[1].location, table[0].location + table[0].size);
    EXPECT_EQ(table[1].classname, nullptr);
    EXPECT_EQ(buffer->GameInfo()->pCurrentEntity, nullptr);
}

// A client-only entity with the bit comes back once, by class name, with
// its saved fields; with the landmark flag no entity is made at all; an
// unknown class name is reported and its entry cleared.
TEST_F(EntityBlock, RestoreRecreatesClientOnlyEntitiesByClassNameUnlessALandmarkApplies) {
    struct Case {
        const char* what;
        const char* className;
        int32_t landmark;
        int created;
        bool factoryMessage;
    };
    // The last class name is not registered. Saving accepts it all the same, and the problem
    // appears when the restore looks for a factory.
    const Case cases[] = {
        {"by class name", kSavedClassName, 0, 1, false},
        {"landmark set", kSavedClassName, 1, 0, false},
        {"unknown class", "no_such_entity", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavedEntity* original = ClientOnly(ENTITY_CAP_COUNTS_AS_NETWORKED, c.className);
        original->m_vecAbsOrigin = Vector(1.0f, 2.0f, 3.0f);
        CSaveRestoreBuffer* buffer = NewBuffer();
        const int32_t headers = SaveEntities(buffer);
        original->NetworkRelease();
        // The entity has just been released; leaving it in the list would release it again in
        // TearDown.
        m_entities.clear();

        SavedEntity::s_Created = 0;
        SavedEntity::s_pLastCreated = nullptr;
        // Set after the save and before the restore, so the saved bytes are those of an ordinary
        // save and only the restore behaves differently.
        buffer->GameInfo()->fUseLandmark = c.landmark;
        // A HUD reset zeroes the sensitivity the player's view code wrote.
        g_HudManager.m_flMouseSensitivity = 2.5f;
        qmtest::SpewCapture spew;
        RestoreEntities(buffer, headers);
        EXPECT_EQ(SavedEntity::s_Created, c.created);
        EXPECT_EQ(g_HudManager.m_flMouseSensitivity, 0.0f) << "the restore resets the HUD";
        EXPECT_EQ(spew.AllText().find("Can't find factory for entity: no_such_entity") != std::string::npos,
                  c.factoryMessage)
            << spew.AllText();
        ASSERT_GE(buffer->GameInfo()->tableCount, 1);
        const entitytable_t& entry = Table(buffer)[0];
        if (c.created) {
            SavedEntity* back = SavedEntity::s_pLastCreated;
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->reads, 1);
            EXPECT_EQ(back->lockDepthWhileSaved, 1);
            // The table entry is pointed at the new entity, so references stored as table ids can
            // resolve to it.
            EXPECT_EQ(entry.hEnt, back->GetOwnHandle());
            EXPECT_EQ(ClientEntityList().BaseEntityFromHandle(back->GetOwnHandle()), back);
            EXPECT_EQ(back->m_vecAbsOrigin, Vector(1.0f, 2.0f, 3.0f));
            back->NetworkRelease();
            // Clearing the pointer tells TearDown that nothing is left to release.
            SavedEntity::s_pLastCreated = nullptr;
        } else {
            EXPECT_FALSE(entry.hEnt.IsValid());
            EXPECT_EQ(entry.restoreentityindex, -1);
        }
    }
}

TEST_F(EntityBlock, AnEntityTableCountTheBufferCannotHoldIsRefused) {
    ClientOnly(ENTITY_CAP_COUNTS_AS_NETWORKED);
    CSaveRestoreBuffer* buffer = NewBuffer();
    const int32_t headers = SaveEntities(buffer);
    // One count is negative; the other is so large that multiplying it by the size of an entry
    // overflows 32 bits.
    for (int32_t bad : {-1, 0x7FFFFFFF}) {
        {
            CSave save(buffer);
            const int32_t end = save.GetWriteOffset();
            // The table count is the first word of this handler's headers, so no further offset is
            // needed.
            save.SetWriteOffset(headers);
            save.PutInts(&bad, 1);
            save.SetWriteOffset(end);
        }
        const int allocsBefore = m_engine.engineClient.SaveAllocations();
        qmtest::SpewCapture spew;
        RestoreEntities(buffer, headers);
        EXPECT_EQ(buffer->GameInfo()->tableCount, 0) << bad;
        // The count has to be refused before memory for a table is asked for, so the number of
        // allocations must not move.
        EXPECT_EQ(m_engine.engineClient.SaveAllocations(), allocsBefore) << bad;
        EXPECT_NE(spew.AllText().find("does not fit"), std::string::npos) << spew.AllText();
    }
}

}  // namespace
