// Entity handles and the client entity list: slots, serials, the free list,
// the highest-index bookkeeping, counts, listeners, iteration and the
// visibility notifiers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/interface.h"
#include "frame/cliententitylist.h"
#include "frame/interface.h"
#include "frame/testentities.h"
#include "support/testsupport.h"

using qmtest::TestEntity;

namespace {

// Checks that entity references stay correct while the slots of a CClientEntityList are emptied
// and reused. Adding an entity gives it an EHandle made of slot and serial; removing it raises the
// slot's serial, so older handles stop resolving. Networked entities go into a slot the caller
// names, client-only ones take theirs from a free list that starts at 2049. The same add and
// remove steps also drive the counts, the highest index, the listeners and the visibility records.
// The fixture empties the module-wide list around each test, and tests that depend on slot order
// use a list of their own.
constexpr int32_t kFirstClientOnly = 2049;

// The list under test is module-wide, so anything one test leaves in it would be seen by the next.
// SetCapabilityQuery returns the query it replaces; the fixture keeps that and puts it back,
// because the setting is static and outlives the test.
class EntityListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientEntityList().ReleaseAllEntities();
        m_previousQuery = CClientEntityList::SetCapabilityQuery(&TestEntity::CapabilityBits);
    }
    void TearDown() override {
        // Entities go first, so the list holds TestEntity objects only while TestEntity's own
        // query is installed.
        ClientEntityList().ReleaseAllEntities();
        CClientEntityList::SetCapabilityQuery(m_previousQuery);
    }
    BaseEntityCapabilityQuery m_previousQuery = nullptr;

    // Adds a heap entity at a chosen slot. A serial of -1 means the slot goes on with the serial
    // it has: after an entity with serial 10 leaves slot 7, the next one there gets 11. The test
    // doesn't delete the entity; it goes through NetworkRelease or when the list releases
    // everything.
    TestEntity* Networked(int32_t index, int32_t serial = -1) {
        auto* e = new TestEntity;
        // Set before the add, because a listener reads m_Index while the add is still running.
        e->m_Index = index;
        ClientEntityList().AddNetworkableEntity(e, index, serial);
        return e;
    }
    // Makes an entity that enters the list by itself through InitClientOnly, which is why m_pList
    // must be set before that call. The list picks the slot, so callers read it from the entity's
    // handle.
    TestEntity* ClientOnly(CClientEntityList* list = &ClientEntityList()) {
        auto* e = new TestEntity;
        e->m_pList = list;
        e->InitClientOnly();
        return e;
    }
    CClientEntityList& List() { return ClientEntityList(); }
    // The order of the free list outlives a release of all entities, so the
    // tests that look at it use a list of their own.
    std::unique_ptr<CClientEntityList> m_Fresh = std::make_unique<CClientEntityList>();
};

TEST(EntityHandle, PacksSlotAndSerial) {
    const EHandle h(5, 3);
    // The slot takes the low 12 bits and the serial the 20 above them: slot 5 with serial 3 gives
    // 0x3005. A handle with all 32 bits set means none.
    EXPECT_EQ(h.ToInt(), (3u << 12) | 5u);
    EXPECT_EQ(h.GetEntryIndex(), 5);
    EXPECT_EQ(h.GetSerialNumber(), 3);
    EXPECT_TRUE(h.IsValid());
    EXPECT_FALSE(EHandle().IsValid());
    EXPECT_EQ(EHandle().ToInt(), 0xFFFFFFFFu);
    // The top serial bits survive: the handle keeps 20 of them.
    EXPECT_EQ(EHandle(0xFFF, 0xFFFFE).GetSerialNumber(), 0xFFFFE);
    EXPECT_EQ(EHandle(0xFFF, 0xFFFFE).GetEntryIndex(), 0xFFF);
}

// On the wire the slot has 11 bits and the serial starts at bit 11; in a handle the serial starts
// at bit 12. So 0x805, which is 0x800 plus 5, becomes 0x1000 plus 5.
TEST(EntityHandle, NetworkFormMovesTheSerialUpOneBit) {
    struct Case {
        uint32_t wire;
        uint32_t handle;
    } cases[] = {
        {0x1FFFFF, 0xFFFFFFFFu},                      // none
        {0x805, 0x1005},                              // slot 5, serial 1
        {5u | (3u << 11), (3u << 12) | 5u},           // slot 5, serial 3
        {0x7FFu | (0x3FEu << 11), 0x3FE7FF},  // top slot, serial 0x3FE
        {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(EHandle::FromNetwork(c.wire).ToInt(), c.handle) << std::hex << c.wire;
}

// Follows slot 7 through two occupants. The first enters with serial 10, and its removal raises
// the slot to 11 at once, before anyone else moves in. That is why the old handle fails both on
// the empty slot and on the next occupant.
TEST_F(EntityListTest, HandleResolvesOnlyWhileTheSerialMatches) {
    TestEntity* a = Networked(7, 10);
    const EHandle h = a->GetOwnHandle();
    EXPECT_EQ(h.ToInt(), EHandle(7, 10).ToInt());
    EXPECT_EQ(h.Get(), a);
    EXPECT_TRUE(h.RefersTo(a));
    EXPECT_FALSE(h.IsUnresolved());
    EXPECT_EQ(List().GetHandleAt(7), h);

    // A handle with another serial in the same slot names nothing.
    EXPECT_EQ(EHandle(7, 11).Get(), nullptr);
    EXPECT_TRUE(EHandle(7, 11).IsUnresolved());

    a->NetworkRelease();
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_TRUE(h.IsUnresolved());
    EXPECT_EQ(List().GetSerialNumber(7), 11);
    EXPECT_EQ(List().GetHandleAt(7), EHandle());

    // The slot's next occupant does not answer to the old handle.
    TestEntity* b = Networked(7);
    EXPECT_EQ(b->GetOwnHandle().GetSerialNumber(), 11);
    EXPECT_EQ(h.Get(), nullptr);
    EXPECT_FALSE(h.RefersTo(b));
    EXPECT_EQ(b->GetOwnHandle().Get(), b);
}

TEST_F(EntityListTest, SetFromEntityAndNoneRefersOnlyToNull) {
    TestEntity* a = Networked(3);
    EHandle h;
    h = a;
    EXPECT_EQ(h, a->GetOwnHandle());
    h = static_cast<IHandleEntity*>(nullptr);
    EXPECT_FALSE(h.IsValid());
    // None counts as referring to null, yet IsUnresolved is true for it as well, so the two calls
    // don't exclude each other.
    EXPECT_TRUE(h.RefersTo(nullptr));
    EXPECT_FALSE(h.RefersTo(a));
    EXPECT_TRUE(h.IsUnresolved());
}

// The list keeps 15 bits of a serial although a handle has room for 20. Raising 0x7FFF therefore
// gives 0, and a forced 0x12345 is stored as 0x2345.
TEST_F(EntityListTest, SerialWrapsAtFifteenBits) {
    TestEntity* a = Networked(9, 0x7FFF);
    a->NetworkRelease();
    EXPECT_EQ(List().GetSerialNumber(9), 0);
    TestEntity* b = Networked(9, 0x12345);  // forced serials keep 15 bits
    EXPECT_EQ(b->GetOwnHandle().GetSerialNumber(), 0x2345);
}

TEST_F(EntityListTest, RemoveByHandleIgnoresTheSerialButNotNone) {
    CClientEntityList& list = *m_Fresh;
    auto* a = new TestEntity;
    a->m_pList = &list;
    ASSERT_TRUE(a->InitNetworked(12, 4));
    // Fill the client-only slots so that slot 4095 is occupied.
    TestEntity* last = nullptr;
    // The none handle has all bits set, so its slot part reads as 4095. With that slot occupied, a
    // removal that failed to check for none would visibly throw out its entity.
    for (int32_t i = 2049; i < NUM_ENT_ENTRIES; ++i) last = ClientOnly(&list);
    ASSERT_EQ(last->GetOwnHandle().GetEntryIndex(), 4095);

    list.RemoveEntityByHandle(EHandle());
    EXPECT_EQ(list.GetListedEntity(4095), last);

    // A stale serial still empties the slot; the entity learns it has no handle.
    list.RemoveEntityByHandle(EHandle(12, 99));
    EXPECT_FALSE(a->GetOwnHandle().IsValid());
    EXPECT_EQ(list.GetClientNetworkable(12), nullptr);
    EXPECT_EQ(list.GetSerialNumber(12), 5);
    // Removal by handle only takes the entity out of the list and doesn't destroy it, so the test
    // has to.
    delete a;
}

// Walks the free list once round. Slot 2049 is freed while 2051 to 4095 are still waiting, so it
// goes behind them and comes back only after 4095 has been given out. At that point all 2047
// client-only slots, 2049 to 4095, are taken and the next add must fail.
TEST_F(EntityListTest, ClientOnlySlotsComeFromTheFreeListInOrder) {
    CClientEntityList& list = *m_Fresh;
    TestEntity* first = ClientOnly(&list);
    TestEntity* second = ClientOnly(&list);
    EXPECT_EQ(first->GetOwnHandle().GetEntryIndex(), 2049);
    EXPECT_EQ(second->GetOwnHandle().GetEntryIndex(), 2050);
    // Client-only entities are not networked.
    EXPECT_EQ(list.NumberOfEntities(false), 0);
    EXPECT_EQ(list.GetHighestEntityIndex(), -1);
    EXPECT_EQ(list.GetClientNetworkable(2049), nullptr);
    EXPECT_EQ(list.GetClientEntity(2049), first);

    // A freed slot goes to the back of the free list.
    first->ReleaseThinkable();
    TestEntity* third = ClientOnly(&list);
    EXPECT_EQ(third->GetOwnHandle().GetEntryIndex(), 2051);

    std::vector<TestEntity*> rest;
    for (int32_t slot = 2052; slot < NUM_ENT_ENTRIES; ++slot) rest.push_back(ClientOnly(&list));
    EXPECT_EQ(rest.back()->GetOwnHandle().GetEntryIndex(), 4095);
    TestEntity* reused = ClientOnly(&list);
    EXPECT_EQ(reused->GetOwnHandle().GetEntryIndex(), 2049);

    // A full list refuses newcomers, warns once and keeps its entities;
    // after the level ends it warns again.
    qmtest::SpewCapture spew;
    TestEntity extra, another;
    EXPECT_FALSE(list.AddNonNetworkableEntity(&extra).IsValid());
    EXPECT_FALSE(list.AddNonNetworkableEntity(&another).IsValid());
    EXPECT_FALSE(extra.GetOwnHandle().IsValid());
    EXPECT_EQ(list.GetListedEntity(2049), reused);
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "CBaseEntityList::AddNonNetworkableEntity: no free slots, 2047 client-only entities already; "
              "further ones are dropped until the level ends\n");
    list.ReleaseAllEntities();
    // The release left the free list in another order, so this loop counts 2047 additions and
    // doesn't rely on which slot each one gets.
    for (int32_t slot = kFirstClientOnly; slot < NUM_ENT_ENTRIES; ++slot) ClientOnly(&list);
    spew.Clear();
    EXPECT_FALSE(list.AddNonNetworkableEntity(&extra).IsValid());
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    list.ReleaseAllEntities();
}

TEST_F(EntityListTest, NetworkAddRejectsSlotsTheServerCannotOwn) {
    CClientEntityList& list = *m_Fresh;
    qmtest::SpewCapture spew;
    TestEntity a, b, c;
    // Slot 2048 belongs to neither side: a networked add refuses it and the free list starts one
    // above it. With -1, 4096 and the occupied slot 20 below, that makes four refusals and four
    // warnings.
    EXPECT_FALSE(list.AddNetworkableEntity(&a, 2048).IsValid());
    EXPECT_FALSE(list.AddNetworkableEntity(&a, -1).IsValid());
    EXPECT_FALSE(list.AddNetworkableEntity(&a, 4096).IsValid());
    EXPECT_FALSE(a.GetOwnHandle().IsValid());
    ASSERT_TRUE(list.AddNetworkableEntity(&b, 20).IsValid());
    EXPECT_FALSE(list.AddNetworkableEntity(&c, 20).IsValid());
    EXPECT_EQ(list.GetClientEntity(20), &b);
    EXPECT_EQ(spew.Count(SpewType::Warning), 4);
    // The free list is untouched: the first client-only slot is still 2049.
    EXPECT_EQ(list.AddNonNetworkableEntity(&c).GetEntryIndex(), 2049);
    EXPECT_EQ(list.GetListedEntity(2048), nullptr);
    // The list outlives these stack entities, so they are taken out before they go out of scope
    // and leave it with dangling pointers.
    list.RemoveEntityByHandle(b.GetOwnHandle());
    list.RemoveEntityByHandle(c.GetOwnHandle());
}

TEST_F(EntityListTest, HighestIndexIsRescannedWhenTheTopEntityGoes) {
    TestEntity* e5 = Networked(5);
    TestEntity* e9 = Networked(9);
    TestEntity* e100 = Networked(100);
    EXPECT_EQ(List().GetHighestEntityIndex(), 100);
    EXPECT_EQ(List().NumberOfEntities(false), 3);

    e9->NetworkRelease();  // below the top: no change
    EXPECT_EQ(List().GetHighestEntityIndex(), 100);
    e100->NetworkRelease();
    // Slot 9 was emptied earlier without moving the top, so the scan down from 100 has to pass it
    // and stop at 5.
    EXPECT_EQ(List().GetHighestEntityIndex(), 5);
    e5->NetworkRelease();
    EXPECT_EQ(List().GetHighestEntityIndex(), -1);
    EXPECT_EQ(List().NumberOfEntities(false), 0);
}

// Two networked entities and one flagged client-only entity give 2 without the flag argument and 3
// with it; the unflagged one counts in neither. Releasing all entities also puts the maximum back
// to 0.
TEST_F(EntityListTest, FlaggedClientOnlyEntitiesCountWhenAskedFor) {
    Networked(1);
    Networked(2);
    TestEntity* flagged = new TestEntity;
    flagged->m_Caps = ENTITY_CAP_COUNTS_AS_NETWORKED;
    flagged->InitClientOnly();
    ClientOnly();  // unflagged

    EXPECT_EQ(List().NumberOfEntities(false), 2);
    EXPECT_EQ(List().NumberOfEntities(true), 3);
    flagged->ReleaseThinkable();
    EXPECT_EQ(List().NumberOfEntities(true), 2);

    List().SetMaxEntities(64);
    EXPECT_EQ(List().GetMaxEntities(), 64);
    List().ReleaseAllEntities();
    EXPECT_EQ(List().NumberOfEntities(true), 0);
    EXPECT_EQ(List().GetMaxEntities(), 0);
    EXPECT_EQ(List().GetHighestEntityIndex(), -1);
}

class RecordingListener : public IClientEntityListener {
public:
    RecordingListener(std::string name, std::vector<std::string>& log) : m_Name(std::move(name)), m_Log(log) {}
    void OnEntityCreated(C_BaseEntity* e) override { m_Log.push_back(m_Name + "+" + Id(e)); }
    void OnEntityDeleted(C_BaseEntity* e) override { m_Log.push_back(m_Name + "-" + Id(e)); }

private:
    static std::string Id(C_BaseEntity* e) { return std::to_string(TestEntity::FromBase(e)->m_Index); }
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

// Both creation and deletion reach b before a, and the second AddListener for a neither repeats
// its calls nor changes its place. The entity without a base part produces no log entry at all,
// because listeners are handed a C_BaseEntity.
TEST_F(EntityListTest, ListenersHearBaseEntitiesLastAddedFirst) {
    std::vector<std::string> log;
    RecordingListener a("a", log), b("b", log);
    List().AddListener(&a);
    List().AddListener(&b);
    List().AddListener(&a);  // no duplicate

    TestEntity* e = Networked(4);
    auto* noBase = new TestEntity;
    noBase->m_bHasBase = false;
    noBase->m_Index = 6;
    List().AddNetworkableEntity(noBase, 6);
    e->NetworkRelease();
    noBase->NetworkRelease();

    EXPECT_EQ(log, (std::vector<std::string>{"b+4", "a+4", "b-4", "a-4"}));
    // The listeners are locals, while entity 8 is released only in TearDown. Still registered,
    // they would then be called after their lifetime had ended.
    List().RemoveListener(&a);
    List().RemoveListener(&b);
    Networked(8);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(EntityListTest, LookupsByIndexAndHandle) {
    TestEntity* e = Networked(30, 2);
    const EHandle h = e->GetOwnHandle();
    EXPECT_EQ(List().GetClientNetworkable(30), static_cast<IClientNetworkable*>(e));
    EXPECT_EQ(List().GetClientNetworkableFromHandle(h), static_cast<IClientNetworkable*>(e));
    EXPECT_EQ(List().GetClientUnknownFromHandle(h), static_cast<IClientUnknown*>(e));
    EXPECT_EQ(List().GetClientEntityFromHandle(h), static_cast<IClientEntity*>(e));
    EXPECT_EQ(List().BaseEntityFromHandle(h), TestEntity::AsBase(e));
    EXPECT_EQ(List().RenderableFromHandle(h), static_cast<IClientRenderable*>(e));
    EXPECT_EQ(List().ThinkableFromHandle(h), static_cast<IClientThinkable*>(e));
    EXPECT_EQ(List().BaseEntityAtIndex(30), TestEntity::AsBase(e));
    // The three ways a handle can miss: none, the right slot with a wrong serial, and a slot that
    // is empty.
    for (EHandle bad : {EHandle(), EHandle(30, 3), EHandle(31, 2)}) {
        EXPECT_EQ(List().GetClientUnknownFromHandle(bad), nullptr);
        EXPECT_EQ(List().BaseEntityFromHandle(bad), nullptr);
        EXPECT_EQ(List().GetClientNetworkableFromHandle(bad), nullptr);
    }
    // Three indexes outside the table and one empty slot inside it; each must answer null without
    // reading past the ends.
    for (int32_t bad : {-1, -4096, 4096, 31}) {
        EXPECT_EQ(List().GetClientEntity(bad), nullptr);
        EXPECT_EQ(List().BaseEntityAtIndex(bad), nullptr);
        EXPECT_EQ(List().GetClientNetworkable(bad), nullptr);
    }
    // Every part leads back to the same entity.
    IClientEntity* entity = e;
    EXPECT_EQ(static_cast<IClientRenderable*>(entity)->GetOwnerUnknown(), static_cast<IClientUnknown*>(e));
    EXPECT_EQ(static_cast<IClientNetworkable*>(entity)->GetOwnerUnknown(), static_cast<IClientUnknown*>(e));
    EXPECT_EQ(static_cast<IClientThinkable*>(entity)->GetOwnerUnknown(), static_cast<IClientUnknown*>(e));
}

// An entity with a networkable part is released through it even when it is client-only, which
// gives 2 here. The thinkable part is used only for the one entity that has no networkable part.
TEST_F(EntityListTest, ReleaseAllUsesTheNetworkablePartElseTheThinkable) {
    TestEntity::s_Released = TestEntity::s_ThinkReleased = 0;
    Networked(1);
    auto* noNet = new TestEntity;
    noNet->m_bHasNetworkable = false;
    noNet->InitClientOnly();
    ClientOnly();
    List().ReleaseAllEntities();
    EXPECT_EQ(TestEntity::s_Released, 2);
    EXPECT_EQ(TestEntity::s_ThinkReleased, 1);
    EXPECT_EQ(List().FirstActiveSlot(), -1);
}

// The slots used are 50, 3, a client-only one and 2, so a walk by slot number would give another
// order. The entity without a base part is passed over, and the dormant one is listed by the plain
// walk but not by the iterator.
TEST_F(EntityListTest, WalksListBaseEntitiesInOrderOfAddition) {
    TestEntity* a = Networked(50);
    auto* noBase = new TestEntity;
    noBase->m_bHasBase = false;
    List().AddNetworkableEntity(noBase, 3);
    TestEntity* b = ClientOnly();
    TestEntity* c = Networked(2);
    c->m_bDormant = true;

    std::vector<C_BaseEntity*> listed;
    for (C_BaseEntity* e = List().FirstListedEntity(); e; e = List().NextListedEntity(e)) listed.push_back(e);
    EXPECT_EQ(listed, (std::vector<C_BaseEntity*>{TestEntity::AsBase(a), TestEntity::AsBase(b), TestEntity::AsBase(c)}));
    // From any listed entity, not only the last one returned.
    EXPECT_EQ(List().NextListedEntity(TestEntity::AsBase(a)), TestEntity::AsBase(b));

    // The iterator skips dormant entities.
    std::vector<C_BaseEntity*> awake;
    ClientEntityIterator it;
    for (C_BaseEntity* e = it.Next(); e; e = it.Next()) awake.push_back(e);
    EXPECT_EQ(awake, (std::vector<C_BaseEntity*>{TestEntity::AsBase(a), TestEntity::AsBase(b)}));
}

class CountingNotify : public IPVSNotify {
public:
    void OnPVSStatusChanged(bool in) override { log.push_back(in ? 'E' : 'L'); }
    std::string log;
};

// PVSNotifier_FoundVisible marks a record for the current frame and PVSNotifiers_RenderEnd closes
// that frame. The three visible frames send a single enter, the first frame without a mark sends
// the leave, and the second sends nothing, which gives "EL".
TEST_F(EntityListTest, VisibilityNotifiersHearEnterOnceAndLeaveAtFrameEnd) {
    CountingNotify notify;
    TestEntity* e = new TestEntity;
    e->m_pNotify = &notify;
    e->InitNetworked(40, 1);
    Networked(41);  // no notifier: no record
    ASSERT_EQ(List().NumPVSNotifiers(), 1);
    const int32_t rec = List().FirstPVSNotifier();
    EXPECT_EQ(List().GetPVSNotifierRenderable(rec), static_cast<IClientRenderable*>(e));

    // Visible for three frames, then not found for two.
    for (int frame = 0; frame < 3; ++frame) {
        List().PVSNotifier_FoundVisible(rec);
        List().PVSNotifiers_RenderEnd();
    }
    List().PVSNotifiers_RenderEnd();
    List().PVSNotifiers_RenderEnd();
    EXPECT_EQ(notify.log, "EL");

    qmtest::SpewCapture spew;
    e->NetworkRelease();
    EXPECT_EQ(List().NumPVSNotifiers(), 0);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

// The record is made when the entity is added, and this one had no notifier then. On release it
// does answer one, so the list looks for a record, finds none and warns.
TEST_F(EntityListTest, NotifierMissingFromTheMapIsReported) {
    CountingNotify notify;
    TestEntity* e = Networked(42);
    e->m_pNotify = &notify;  // appears only after the entity entered
    qmtest::SpewCapture spew;
    e->NetworkRelease();
    EXPECT_EQ(spew.Text(SpewType::Warning), "PVS notifier not in m_PVSNotifierMap\n");
}

// The reverse case: a record exists but the entity no longer answers a notifier. The record must
// still go, or the next PVSNotifiers_RenderEnd would send a leave for an entity that has been
// released.
TEST_F(EntityListTest, NotifierRecordGoesWithTheEntityEvenWhenTheNotifierWentAway) {
    CountingNotify notify;
    TestEntity* e = new TestEntity;
    e->m_pNotify = &notify;
    e->InitNetworked(43, 1);
    ASSERT_EQ(List().NumPVSNotifiers(), 1);
    List().PVSNotifier_FoundVisible(List().FirstPVSNotifier());
    e->m_pNotify = nullptr;  // no longer answers a notifier
    qmtest::SpewCapture spew;
    e->NetworkRelease();
    EXPECT_EQ(List().NumPVSNotifiers(), 0);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
    // No record is left to tell the notifier it left.
    List().PVSNotifiers_RenderEnd();
    EXPECT_EQ(notify.log, "E");
}

TEST_F(EntityListTest, ExportedToTheEngineByName) {
    int32_t code = -1;
    // The engine must get the very list the module uses, so the pointer is compared with
    // ClientEntityList() seen as an IClientEntityList.
    EXPECT_EQ(CreateInterface("VClientEntityList003", &code), static_cast<IClientEntityList*>(&ClientEntityList()));
    EXPECT_EQ(code, IFACE_OK);
}

}  // namespace
