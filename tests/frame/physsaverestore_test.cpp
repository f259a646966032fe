// The "Physics" block: queueing physics fields while entities save and
// restore, the order objects are written in, the block header, the ways a
// collision model is rebuilt, and what damaged records do.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "frame/cliententitylist.h"
#include "frame/clientsystems.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/physsaverestore.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/modeltable.h"
#include "plinth/dbg.h"

namespace {

// ---- Developer messages ------------------------------------------------------

std::vector<std::string>* g_devMessages = nullptr;

// Records the text without its type, and skips asserts. While no test has set the target vector,
// messages are dropped, so the function may stay installed outside a test.
void CaptureSpew(SpewType type, int, const char* text) {
    if (g_devMessages && type != SpewType::Assert) g_devMessages->push_back(text);
}

// ---- An entity with physics fields -----------------------------------------------

struct PhysFields {
    IPhysicsObject* object = nullptr;                // type 1
    IPhysicsMotionController* controller = nullptr;  // type 8
    IPhysicsObject* elements[3] = {};                // type 2: none of the client's kinds
};

// Builds one save field by hand. The type picks the save operations, so two fields of the same C++
// type can be saved as different physics kinds. The size covers the whole array: 3 elements of 8
// bytes each give 24.
fielddesc_t PhysField(const char* name, int32_t offset, uint16_t count, int32_t type) {
    fielddesc_t f;
    f.m_Type = FIELD_CUSTOM;
    f.m_pName = name;
    f.m_Offset[FIELD_OFFSET_OBJECT] = offset;
    f.m_nCount = count;
    f.m_Flags = FIELDDESC_SAVE;
    f.m_pSaveRestoreOps = PhysicsObjectSaveOps(type);
    f.m_nSizeInBytes = count * static_cast<int32_t>(sizeof(void*));
    return f;
}

// The fields as saved, with `elementCount` elements in the array field (a
// restore may declare fewer than were saved).
struct FieldsDescription {
    // The first entry stays blank and the three real fields follow it. Only the array field's
    // count varies, which lets a test save with one description and restore with another.
    explicit FieldsDescription(uint16_t elementCount)
        : fields{{},
                 PhysField("m_pObject", offsetof(PhysFields, object), 1, 1),
                 PhysField("m_pController", offsetof(PhysFields, controller), 1, 8),
                 PhysField("m_pElements", offsetof(PhysFields, elements), elementCount, 2)},
          desc(DataDesc_Make(fields, "PhysFields")) {}
    // Must stay declared before the description, which is built from this array in the
    // constructor's initialiser list; members are initialised in the order they are declared.
    fielddesc_t fields[4];
    datadesc_t desc;
};

// An entity that can own physics fields and also act as the handler of a motion controller. Its
// switch and counter let a test refuse physics saving and see how often the hook ran.
class PhysHolder : public C_BaseEntity, public IMotionEvent {
public:
    explicit PhysHolder(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
        // This name shows up in the message about an object that cannot be described, which a test
        // compares word for word.
        m_ClassNameText = "phys_holder";
    }
    bool SavesPhysicsObjects() override { return savesPhysics; }
    bool OnPhysicsNotRestored() override {
        ++notRestored;
        return false;
    }
    // Present because the interface demands it; the tests check who the handler is and do not
    // depend on any motion.
    int32_t Simulate(IPhysicsMotionController*, IPhysicsObject*, float, Vector&, Vector&) override {
        return 0;
    }

    PhysFields fields;
    bool savesPhysics = true;
    int notRestored = 0;
};

// ---- Fixture ---------------------------------------------------------------------

constexpr int32_t kTableSize = 16;

// Runs saves and restores against one buffer in memory. Save leaves three offsets (body, headers,
// end) that Restore and WrittenRecords read, so one of those must follow a Save or a block written
// by hand that sets the body and header offsets itself.
class PhysSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Capturing starts before the rest of the set-up, so messages printed during it are
        // recorded too.
        g_devMessages = &m_messages;
        m_oldSpew = SpewOutput_Set(CaptureSpew);
        g_pGlobals = &m_globals;
        // Bound before the buffer is created, because TearDown gives the buffer's memory back
        // through this same client.
        g_pEngineClient = &m_client;
        ClientEntityList().ReleaseAllEntities();
        m_buffer = SaveRestoreBuffer_Create(16384);
        ASSERT_NE(m_buffer, nullptr);
        // The buffer is lent the fixture's table, which turns entity handles into ids and back.
        // Holder fills it as entities are made.
        m_buffer->GameInfo()->pTable = m_table;
        m_buffer->GameInfo()->tableCount = kTableSize;
        ClientPhysics().environment = &m_env;
        g_pPhysicsCollision = &m_collision;
        g_pModelInfo = &m_models;
        // The manager is global and remembers objects by address, so notes from an earlier test
        // could match a new object that lands on an old address.
        PhysSaveRestoreManager()->ForgetAllModels();
    }
    void TearDown() override {
        // The captured messages are shown only for a failed test. They are printed without adding
        // a line break because the texts end in their own.
        if (HasFailure())
            for (const std::string& m : m_messages) std::printf("message: %s", m.c_str());
        // The holders go first, while the entity list and the physics state they may use are still
        // in place.
        m_holders.clear();
        PhysSaveRestoreManager()->ForgetAllModels();
        // Replacing the whole state also clears the world object, which one test sets to a made-up
        // address.
        ClientPhysics() = ClientPhysicsState{};
        g_pPhysicsCollision = nullptr;
        g_pModelInfo = nullptr;
        // The token table is reached through the buffer, so it has to be freed first.
        m_client.SaveFreeMemory(m_buffer->m_pTokens);
        m_client.SaveFreeMemory(m_buffer);
        ClientEntityList().ReleaseAllEntities();
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        SpewOutput_Set(m_oldSpew);
        g_devMessages = nullptr;
    }

    // A networked holder at `index`, in the save's entity table.
    PhysHolder* Holder(int32_t index) {
        m_holders.push_back(std::make_unique<PhysHolder>(index));
        PhysHolder* h = m_holders.back().get();
        // The slot is the order of creation and not the entity index: Holder(9) called first takes
        // slot 0. Clearing the holders starts again at 0. The table has 16 slots and nothing here
        // checks for more.
        const int32_t id = static_cast<int32_t>(m_holders.size()) - 1;
        m_table[id].id = id;
        m_table[id].hEnt = h->GetOwnHandle();
        return h;
    }
    // A box object of the environment with no model noted for it.
    host::FakePhysicsObject* Loose(PhysHolder* owner) {
        PhysObjectParams params{};
        params.mass = 2.0f;
        params.gameData = owner;
        // Made straight from the environment and so unknown to the save manager, unlike objects
        // from PhysModelCreateBox. Unless a test adds a radius or a model, a save has nothing to
        // describe it by.
        IPhysicsObject* o = m_env.CreateObject(m_collision.BBoxToCollide(Vector(-1, -1, -1), Vector(1, 1, 1)),
                                               -1, Vector(5, 6, 7), QAngle(), &params);
        return static_cast<host::FakePhysicsObject*>(o);
    }

    // The entities' fields in `order` (each as the entity being saved),
    // then the physics block's body and headers, as the block set runs them.
    void Save(const std::vector<PhysHolder*>& order, FieldsDescription& d) {
        ISaveRestoreBlockHandler* handler = PhysicsSaveBlockHandler();
        // Comes before the entities' fields, since those fields queue themselves for the block
        // that is written further down.
        handler->PreSave(m_buffer);
        CSave save(m_buffer);
        for (PhysHolder* h : order) {
            // The field operations have no entity argument, so this pointer tells them who owns
            // the field. It is cleared after each entity so that nothing later is credited to the
            // wrong one.
            m_buffer->GameInfo()->pCurrentEntity = h;
            save.WriteWholeObject(&h->fields, &d.desc);
            m_buffer->GameInfo()->pCurrentEntity = nullptr;
        }
        // The queued records go from here up to the header position. Equal offsets mean that no
        // object was queued.
        m_bodyPos = save.GetWriteOffset();
        handler->Save(&save);
        m_headerPos = save.GetWriteOffset();
        handler->WriteSaveHeaders(&save);
        m_endPos = save.GetWriteOffset();
        handler->PostSave();
    }
    // The same in reverse; `between` runs after the entities' fields are
    // read and before the physics block.
    void Restore(const std::vector<PhysHolder*>& order, FieldsDescription& d,
                 const std::function<void()>& between = {}) {
        ISaveRestoreBlockHandler* handler = PhysicsSaveBlockHandler();
        handler->PreRestore();
        CRestore restore(m_buffer);
        // The headers are stored after the body but must be read before it, so the reader jumps
        // ahead to them and then back to 0, where the entities' fields begin.
        restore.SetReadPos(m_headerPos);
        handler->ReadRestoreHeaders(&restore);
        restore.SetReadPos(0);
        for (PhysHolder* h : order) {
            m_buffer->GameInfo()->pCurrentEntity = h;
            restore.ReadWholeObject(&h->fields, &d.desc);
            m_buffer->GameInfo()->pCurrentEntity = nullptr;
        }
        // An empty function tests false, so callers that pass nothing skip this step.
        if (between) between();
        restore.SetReadPos(m_bodyPos);
        // By now the fields have queued themselves again, so each record in the body can be
        // matched with a place to put its object.
        handler->Restore(&restore, false);
        handler->PostRestore();
    }
    // The object records the block's body holds, read back.
    std::vector<PhysObjectHeader_t> WrittenRecords() {
        // Walks the raw body without the block handler, so a test can look at what was written and
        // not at what a restore makes of it.
        std::vector<PhysObjectHeader_t> records;
        CRestore restore(m_buffer);
        restore.SetReadPos(m_bodyPos);
        while (restore.GetReadPos() < m_headerPos) {
            PhysObjectHeader_t header;
            if (!restore.ReadWholeObject(&header, PhysObjectHeader_t::DataDescription())) break;
            // Opening and closing the block at once steps over the object data behind the header,
            // leaving the reader at the next record.
            restore.OpenBlock();
            restore.CloseBlock();
            records.push_back(header);
        }
        return records;
    }
    // Compares whole texts, including the final line break, so a partial match does not count.
    bool Said(const std::string& text) const {
        for (const std::string& m : m_messages)
            if (m == text) return true;
        return false;
    }

    host::FakeEngineClient m_client;
    EngineGlobals m_globals{};
    CSaveRestoreBuffer* m_buffer = nullptr;
    entitytable_t m_table[kTableSize];
    host::FakePhysicsEnvironment m_env;
    host::FakePhysicsCollision m_collision;
    host::ModelTable m_models;
    std::vector<std::unique_ptr<PhysHolder>> m_holders;
    std::vector<std::string> m_messages;
    SpewOutputFunc m_oldSpew = nullptr;
    int32_t m_bodyPos = 0;
    int32_t m_headerPos = 0;
    int32_t m_endPos = 0;
};

// Expected whenever a record's collision model cannot be found or made again.
const char* const kNoModel = "Failed to reestablish collision model for object\n";

// ---- Block layout and order ---------------------------------------------------------

TEST_F(PhysSaveTest, WithoutPhysicsFieldsTheBlockHoldsOnlyVersionAndZeroCount) {
    FieldsDescription d(3);
    Save({}, d);
    EXPECT_EQ(m_headerPos, m_bodyPos);  // no object records
    // Two bytes of version, two holding 4, two of name token and four zero bytes: 2 + 2 + 2 + 4 =
    // 10.
    ASSERT_EQ(m_endPos - m_headerPos, 10);
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_buffer->BaseData() + m_headerPos);
    // The token depends on the buffer's own table, so it is asked for here and compared low byte
    // first.
    const int32_t token = m_buffer->TokenHash("PhysBlockHeader_t");
    const uint8_t expected[10] = {5, 0, 4, 0, static_cast<uint8_t>(token), static_cast<uint8_t>(token >> 8),
                                  0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 10), 0);

    Restore({}, d);
    EXPECT_TRUE(m_env.RestoreCalls().empty());
    // Both phases run even for an empty block; compare the test with another block version, where
    // phase 1 is missing.
    EXPECT_EQ(m_env.PrepareRestorePhases(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m_env.PostRestores(), 1);
}

// Six entities are saved in four different orders, and the result must be the same sorted list
// each time.
TEST_F(PhysSaveTest, ObjectsAreWrittenByTypeThenEntityIndexWhateverTheSaveOrder) {
    const std::vector<std::vector<int32_t>> orders = {
        {9, 2, 7, 4, 1, 8}, {1, 2, 4, 7, 8, 9}, {9, 8, 7, 4, 2, 1}, {4, 9, 1, 8, 2, 7}};
    for (const auto& order : orders) {
        m_holders.clear();
        // Destroyed and built again in place. The address stays the same, so the pointer in the
        // client's physics state remains valid while the calls recorded by the previous round
        // disappear.
        m_env.~FakePhysicsEnvironment();
        new (&m_env) host::FakePhysicsEnvironment();
        // Sized once and not grown afterwards, because the holders keep pointers to its elements.
        std::vector<host::FakeMotionController> controllers(order.size());
        std::vector<PhysHolder*> holders;
        std::map<int32_t, std::pair<void*, void*>> byIndex;
        for (size_t k = 0; k < order.size(); ++k) {
            PhysHolder* h = Holder(order[k]);
            host::FakePhysicsObject* object = Loose(h);
            // The radius gives the save a way to describe an object that has no model noted for
            // it.
            object->SetSphereRadius(1.0f);
            h->fields.object = object;
            h->fields.controller = &controllers[k];
            holders.push_back(h);
            // The map sorts by entity index, which produces the expected order without repeating
            // the sorting rule of the code under test.
            byIndex[order[k]] = {h->fields.object, &controllers[k]};
        }
        FieldsDescription d(3);
        Save(holders, d);

        std::vector<void*> expected;
        // Type 1 comes before type 8, so the objects of entities 1, 2, 4, 7, 8, 9 are followed by
        // the controllers of the same six in the same order.
        for (const auto& [index, pair] : byIndex) expected.push_back(pair.first);
        for (const auto& [index, pair] : byIndex) expected.push_back(pair.second);
        EXPECT_EQ(m_env.SavedObjects(), expected);

        // Every field holding an object is a record; the empty array field is not.
        const std::vector<PhysObjectHeader_t> records = WrittenRecords();
        // Two filled fields on each of six entities make 12 records.
        ASSERT_EQ(records.size(), order.size() * 2);
        for (size_t k = 1; k < records.size(); ++k) {
            const auto& a = records[k - 1];
            const auto& b = records[k];
            // The order must rise strictly, so a record written twice fails here as well.
            EXPECT_TRUE(a.type < b.type ||
                        (a.type == b.type && a.hEntity.GetEntryIndex() < b.hEntity.GetEntryIndex()))
                << "record " << k;
        }
    }
}

// ---- Rebuilding collision models ------------------------------------------------------

TEST_F(PhysSaveTest, ObjectsComeBackFromTheirModelBoxOrSphere) {
    CPhysCollide solid;
    solid.mins = Vector(-3, -3, 0);
    solid.maxs = Vector(3, 3, 9);
    CPhysCollide* solids[1] = {&solid};
    // Points at the local solid and array, which must outlive every restore in the loop.
    PhysCollisionData crateData{1, 0, solids, "solid { index 0 }"};
    const int32_t crate = m_models.AddStudio("models/crate.mdl", Vector(-3, -3, 0), Vector(3, 3, 9));
    m_models.Edit(crate)->collisionData = &crateData;

    enum class Kind { Model, Box, Sphere };
    for (Kind kind : {Kind::Model, Kind::Box, Kind::Sphere}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Drops the previous round's holder before another one is registered at the same index.
        m_holders.clear();
        m_messages.clear();
        PhysHolder* h = Holder(3);
        const Vector origin(10, 20, 30);
        IPhysicsObject* original = nullptr;
        if (kind == Kind::Model)
            original = PhysModelCreate(h, crate, origin, QAngle(), nullptr);
        else if (kind == Kind::Box)
            original = PhysModelCreateBox(h, Vector(-2, -4, -6), Vector(2, 4, 6), origin, QAngle(), false);
        else {
            // The object is really made from a box; the radius set on it is what marks it as a
            // sphere for the save.
            auto* o = Loose(h);
            o->SetPosition(origin, QAngle(), true);
            o->SetSphereRadius(6.0f);
            original = o;
        }
        ASSERT_NE(original, nullptr);
        const Vector velocity(1, 2, 3);
        original->SetVelocity(&velocity, nullptr);
        h->fields.object = original;
        FieldsDescription d(3);
        Save({h}, d);
        // Taken just before the restore, so that a rise of exactly one can be put down to it.
        const int boxesBefore = m_collision.BoxesMade();
        Restore({h}, d);

        IPhysicsObject* back = h->fields.object;
        ASSERT_NE(back, nullptr);
        // The saved object is still alive, so a different address proves that a new one was made.
        EXPECT_NE(back, original);
        EXPECT_EQ(back->GetGameData(), h);
        Vector position, v;
        back->GetPosition(&position, nullptr);
        back->GetVelocity(&v, nullptr);
        EXPECT_EQ(position, origin);
        EXPECT_EQ(v, velocity);
        if (kind == Kind::Model) {
            // The same pointer and not an equal copy: the restored object uses the solid that the
            // loaded model holds.
            EXPECT_EQ(back->GetCollide(), &solid);
        }
        if (kind == Kind::Box) {
            EXPECT_EQ(m_collision.BoxesMade(), boxesBefore + 1);
            // The bounds come from the record, since a plain box has no model to fetch them from.
            EXPECT_EQ(back->GetCollide()->mins, Vector(-2, -4, -6));
            EXPECT_EQ(back->GetCollide()->maxs, Vector(2, 4, 6));
        }
        if (kind == Kind::Sphere) {
            EXPECT_EQ(back->GetSphereRadius(), 6.0f);
        }
        // The front of the list is evaluated only when the check fails, and then the list has at
        // least one message, so an empty list is not read.
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    }
}

// Three ways to have no collision model: a model with no collision data, a model whose data has no
// solids, and an object nothing is known about. The field must end up null with the message, and
// the restore must still run to its end.
TEST_F(PhysSaveTest, ObjectsThatCannotBeRebuiltStayNullWithAMessage) {
    CPhysCollide* noSolids[1] = {nullptr};
    PhysCollisionData empty{0x8000, 0, noSolids, ""};  // only the module's bit: no solids
    const int32_t bare = m_models.AddStudio("models/bare.mdl", Vector(), Vector(1, 1, 1));
    const int32_t hollow = m_models.AddStudio("models/hollow.mdl", Vector(), Vector(1, 1, 1));
    m_models.Edit(hollow)->collisionData = &empty;

    struct Case {
        const char* name;
        int32_t model;  // -1: a loose object with no radius
        const char* saveMessage;
    };
    const Case cases[] = {
        {"model without collision data", bare, nullptr},
        {"model without solids", hollow, nullptr},
        {"nothing known", -1, "Don't know how to save model for physics object (class \"phys_holder\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_holders.clear();
        m_messages.clear();
        PhysHolder* h = Holder(5);
        // A model without solids makes no object now; the object stands for
        // one made while the model still had them.
        IPhysicsObject* object = Loose(h);
        // With -1 no model is noted, which leaves the object without any description.
        if (c.model >= 0) PhysSaveRestoreManager()->AssociateModelIndex(object, c.model);
        h->fields.object = object;
        ASSERT_NE(h->fields.object, nullptr);
        FieldsDescription d(3);
        Save({h}, d);
        // A null text means that the case says nothing about messages during the save; just the
        // object without a description expects one there.
        if (c.saveMessage) {
            EXPECT_TRUE(Said(c.saveMessage));
        }
        Restore({h}, d);
        EXPECT_EQ(h->fields.object, nullptr);
        EXPECT_TRUE(Said(kNoModel));
    }
}

// If the entity has already made an object by the time the block is read, that object is kept, the
// saved one is dropped and a message says so.
TEST_F(PhysSaveTest, AnObjectMadeBeforeTheBlockIsReadIsNotReplaced) {
    PhysHolder* h = Holder(2);
    h->fields.object = PhysModelCreateBox(h, Vector(-1, -1, -1), Vector(1, 1, 1), Vector(), QAngle(), false);
    FieldsDescription d(3);
    Save({h}, d);
    IPhysicsObject* early = Loose(h);
    // Runs after the fields were read and before the block, the moment at which an entity's own
    // set-up code could have made an object.
    Restore({h}, d, [&] { h->fields.object = early; });
    EXPECT_EQ(h->fields.object, early);
    EXPECT_TRUE(
        Said("Physics object pointer unexpectedly non-null before restore. Should be creating physics "
             "object in CreatePhysics()?\n"));
}

// A restored controller is a new one, and the entity that owns the field becomes its handler
// without the entity doing anything itself.
TEST_F(PhysSaveTest, ControllersGetTheirEntityAsHandler) {
    host::FakeMotionController saved;
    PhysHolder* h = Holder(4);
    h->fields.controller = &saved;
    FieldsDescription d(3);
    Save({h}, d);
    Restore({h}, d);
    ASSERT_NE(h->fields.controller, nullptr);
    EXPECT_NE(h->fields.controller, &saved);
    // The holder has two bases, so its IMotionEvent part can lie at another address than the
    // entity. The cast compares the pointer the controller was really given.
    EXPECT_EQ(static_cast<host::FakeMotionController*>(h->fields.controller)->handler,
              static_cast<IMotionEvent*>(h));
}

// An entity may refuse to have its physics saved. Its record is still written, without object
// data, and on restore it leads to a call of the entity's hook in place of an object.
TEST_F(PhysSaveTest, AnEntityThatSavesNoPhysicsGetsItsHook) {
    PhysHolder* h = Holder(6);
    h->savesPhysics = false;
    h->fields.object = Loose(h);
    FieldsDescription d(3);
    Save({h}, d);
    EXPECT_TRUE(m_env.SavedObjects().empty());  // records with no objects
    Restore({h}, d);
    EXPECT_EQ(h->fields.object, nullptr);
    EXPECT_EQ(h->notRestored, 1);  // once per record: only the object field held one
    EXPECT_TRUE(m_env.RestoreCalls().empty());
}

// ---- Damaged or different saves -------------------------------------------------------

TEST_F(PhysSaveTest, AnotherBlockVersionSkipsTheBlock) {
    // The save is a normal one; what differs is a single byte changed before the restore.
    PhysHolder* h = Holder(1);
    h->fields.object = PhysModelCreateBox(h, Vector(-1, -1, -1), Vector(1, 1, 1), Vector(), QAngle(), false);
    FieldsDescription d(3);
    Save({h}, d);
    // The low byte of the version, the first thing in the headers: 5 becomes 4.
    m_buffer->BaseData()[m_headerPos] = 4;
    Restore({h}, d);
    EXPECT_EQ(h->fields.object, nullptr);
    EXPECT_TRUE(m_env.RestoreCalls().empty());
    // Phase 1 is not reached because the block is refused, but the closing step below still runs
    // once.
    EXPECT_EQ(m_env.PrepareRestorePhases(), (std::vector<int32_t>{0}));
    EXPECT_EQ(m_env.PostRestores(), 1);
}

// The smaller count wins: 3 saved into 2 gives 2, 2 saved into 3 gives 2, and 3 into 3 gives 3.
// This guards against writing past the end of the restoring array.
TEST_F(PhysSaveTest, ARecordRestoresOnlyAsManyObjectsAsBothSidesHold) {
    // Lends its addresses as non-null pointers. These are not physics objects, so nothing may call
    // through them.
    int dummies[3];
    const struct {
        uint16_t saved;
        uint16_t restoring;
        size_t expected;
    } cases[] = {{3, 2, 2}, {2, 3, 2}, {3, 3, 3}};
    for (const auto& c : cases) {
        m_holders.clear();
        m_env.~FakePhysicsEnvironment();
        new (&m_env) host::FakePhysicsEnvironment();
        PhysHolder* h = Holder(3);
        for (uint16_t i = 0; i < c.saved; ++i)
            h->fields.elements[i] = reinterpret_cast<IPhysicsObject*>(&dummies[i]);
        // Two descriptions of the same struct that differ in the array count, as if the class had
        // changed between saving and loading.
        FieldsDescription saving(c.saved), restoring(c.restoring);
        Save({h}, saving);
        Restore({h}, restoring);
        const auto& calls = m_env.RestoreCalls();
        ASSERT_EQ(calls.size(), c.expected) << c.saved << " into " << c.restoring;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].type, 2);
            // Element i goes back to slot i of the holder's own array, so skipped elements do not
            // shift the others.
            EXPECT_EQ(calls[i].destination, reinterpret_cast<void**>(&h->fields.elements[i]));
            EXPECT_EQ(calls[i].gameData, h);
        }
    }
}

// The good record stands last, so it is reached only if each bad one is stepped over by its exact
// length. One restore call from four records shows that the other three were refused.
TEST_F(PhysSaveTest, RecordsOfUnknownTypeOrNegativeSolidAreSkipped) {
    PhysHolder* h = Holder(7);
    int dummy = 0;
    h->fields.elements[0] = reinterpret_cast<IPhysicsObject*>(&dummy);  // so that the field queues itself
    FieldsDescription d(1);
    // A block written by hand: three bad records, one good one, and a count
    // far beyond what the block holds.
    {
        CSave save(m_buffer);
        for (PhysHolder* e : {h}) {
            m_buffer->GameInfo()->pCurrentEntity = e;
            save.WriteWholeObject(&e->fields, &d.desc);
            m_buffer->GameInfo()->pCurrentEntity = nullptr;
        }
        // The block is not written by Save here, so the offsets that Restore relies on have to be
        // set by hand.
        m_bodyPos = save.GetWriteOffset();
        auto record = [&](int32_t type, int32_t iCollide) {
            PhysObjectHeader_t header;
            header.type = type;
            header.hEntity = h->GetOwnHandle();
            header.fieldName = GameStrings_Intern("m_pElements");
            header.nObjects = 1;
            header.iCollide = iCollide;
            save.WriteWholeObject(&header, PhysObjectHeader_t::DataDescription());
            // Two nested blocks with nothing in them: the outer one holds the record's data and
            // the inner one its single object.
            save.OpenBlock();
            save.OpenBlock();
            save.CloseBlock();
            save.CloseBlock();
        };
        // Types just outside the range at both ends, 11 and -1, then a known type with a negative
        // solid index.
        record(11, 0);
        record(-1, 0);
        record(2, -1);
        record(2, 0);
        m_headerPos = save.GetWriteOffset();
        const int16_t version = kPhysSaveRestoreBlockVersion;
        // The version is a bare short ahead of the header and not one of its fields, so it can be
        // checked before the header is read.
        save.PutShorts(&version, 1);
        PhysBlockHeader_t block;
        // Only four records exist, so the reader has to stop at the end of the body and not trust
        // this number.
        block.nSaved = 100000;
        save.WriteWholeObject(&block, PhysBlockHeader_t::DataDescription());
    }
    Restore({h}, d);
    ASSERT_EQ(m_env.RestoreCalls().size(), 1u);
    EXPECT_EQ(m_env.RestoreCalls()[0].destination, reinterpret_cast<void**>(&h->fields.elements[0]));
}

// ---- The manager ------------------------------------------------------------------------

TEST_F(PhysSaveTest, TheManagerDecidesHowAnObjectIsDescribed) {
    const int32_t crate = m_models.AddStudio("models/crate.mdl", Vector(), Vector(1, 1, 1));
    // Two collision models: the first gets bounds noted in most cases, the second has none noted.
    CPhysCollide boxA, boxB;
    struct Expect {
        // Null means that no model name may be written. Together with zero bounds it means that
        // the object has no description.
        const char* model;
        Vector maxs;
    };
    const struct {
        const char* name;
        std::function<void(IPhysSaveRestoreManager*, IPhysicsObject*)> arrange;
        Expect expect;
    } cases[] = {
        {"model index",
         [&](auto* m, auto* o) { m->AssociateModelIndex(o, crate); },
         {"models/crate.mdl", {}}},
        {"noted box",
         [&](auto* m, auto* o) {
             // Two steps are needed: the bounds are tied to the collision model, then the object
             // to that model. The save follows both links to find the box.
             m->NoteBBox(Vector(-1, -1, -1), Vector(4, 4, 4), &boxA);
             m->AssociateModel(o, &boxA);
         },
         {nullptr, {4, 4, 4}}},
        {"first box noted wins",
         [&](auto* m, auto* o) {
             m->NoteBBox(Vector(-1, -1, -1), Vector(4, 4, 4), &boxA);
             // The bounds of 8 are ignored because the model already has 4, so the later note does
             // not overwrite the earlier one.
             m->NoteBBox(Vector(-1, -1, -1), Vector(8, 8, 8), &boxA);
             m->AssociateModel(o, &boxA);
         },
         {nullptr, {4, 4, 4}}},
        {"collision model without a box",
         [&](auto* m, auto* o) { m->AssociateModel(o, &boxB); },
         {nullptr, {}}},
        {"forget drops the model first",
         [&](auto* m, auto* o) {
             m->NoteBBox(Vector(-1, -1, -1), Vector(4, 4, 4), &boxA);
             m->AssociateModel(o, &boxA);
             m->AssociateModelIndex(o, crate);
             // The object has both a model index and a box. One call removes the index and leaves
             // the box, so the bounds of 4 are written.
             m->ForgetModel(o);
         },
         {nullptr, {4, 4, 4}}},
        {"forget twice drops both",
         [&](auto* m, auto* o) {
             m->NoteBBox(Vector(-1, -1, -1), Vector(4, 4, 4), &boxA);
             m->AssociateModel(o, &boxA);
             m->AssociateModelIndex(o, crate);
             m->ForgetModel(o);
             // The second call removes the box that the first one left, and nothing is known any
             // more.
             m->ForgetModel(o);
         },
         {nullptr, {}}},
        {"forget all",
         [&](auto* m, auto* o) {
             m->NoteBBox(Vector(-1, -1, -1), Vector(4, 4, 4), &boxA);
             m->AssociateModel(o, &boxA);
             m->AssociateModelIndex(o, crate);
             m->ForgetAllModels();
         },
         {nullptr, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_holders.clear();
        // The notes outlast the loop's objects, so each case starts from an empty manager.
        PhysSaveRestoreManager()->ForgetAllModels();
        PhysHolder* h = Holder(2);
        h->fields.object = Loose(h);
        c.arrange(PhysSaveRestoreManager(), h->fields.object);
        FieldsDescription d(3);
        Save({h}, d);
        const std::vector<PhysObjectHeader_t> records = WrittenRecords();
        ASSERT_FALSE(records.empty());
        // The object field is the one field set, so its record comes first.
        const PhysObjectHeader_t& r = records[0];
        ASSERT_EQ(r.type, 1);
        if (c.expect.model)
            EXPECT_STREQ(r.modelName, c.expect.model);
        else
            EXPECT_EQ(r.modelName, nullptr);
        EXPECT_EQ(r.bbox.maxs, c.expect.maxs);
    }
}

// The world object belongs to no entity, so its address travels in the block's header and a save
// without entities still carries it.
TEST_F(PhysSaveTest, TheWorldObjectKeepsItsLowBits) {
    // A made-up address that fits in 32 bits, so keeping the low 32 bits preserves it whole. It is
    // compared and not followed.
    ClientPhysics().worldObject = reinterpret_cast<IPhysicsObject*>(static_cast<uintptr_t>(0x12345678u));
    FieldsDescription d(3);
    Save({}, d);
    Restore({}, d);
    ClientPhysics().environment = &m_env;
    ASSERT_EQ(m_env.PrepareRestoreCalls().size(), 2u);
    // The second call is phase 1, made once the headers have been read, so it can pass the saved
    // address next to the current one.
    EXPECT_EQ(m_env.PrepareRestoreCalls()[1].savedWorldObject,
              reinterpret_cast<void*>(uintptr_t{0x12345678u}));
    EXPECT_EQ(m_env.PrepareRestoreCalls()[1].currentWorldObject, ClientPhysics().worldObject);
}

}  // namespace
