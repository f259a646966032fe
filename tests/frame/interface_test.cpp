/*
 * Exercises three pieces of global state: the interface registry, the initializer list and the
 * kept factory pair. Registrations link themselves into a list when constructed, and
 * CreateInterface finds a name there and runs its factory. The initializer tests chain nodes on
 * the stack and point the global head at them, so the fixture puts the saved head back before
 * anything else can walk dead nodes. A kept pair outlasts its test, which is why that test ends by
 * storing an empty one.
 */
#include <gtest/gtest.h>

#include "frame/interface.h"

namespace {

int g_made = 0;
struct Thing {
    int value = 7;
};
Thing g_thing;
void* MakeThing() {
    ++g_made;
    return &g_thing;
}
void* MakeNothing() { return nullptr; }
CInterfaceRegistration g_thingReg(&MakeThing, "TestThing001");
CInterfaceRegistration g_nullReg(&MakeNothing, "TestNothing001");

TEST(InterfaceRegistry, ExactNamesOnly) {
    int32_t code = -1;
    g_made = 0;
    EXPECT_EQ(CreateInterface("TestThing001", &code), &g_thing);
    EXPECT_EQ(code, IFACE_OK);
    EXPECT_EQ(g_made, 1);
    // The near misses differ by letter case, a missing character, an extra character and a
    // trailing tab. Setting code back to -1 keeps the failure left by the round before from
    // passing the check.
    for (const char* bad : {"testthing001", "TestThing00", "TestThing0011", "TestThing001\t"}) {
        code = -1;
        EXPECT_EQ(CreateInterface(bad, &code), nullptr) << bad;
        EXPECT_EQ(code, IFACE_FAILED) << bad;
    }
    // Only a matching name calls its factory.
    EXPECT_EQ(g_made, 1);
    EXPECT_EQ(CreateInterface(nullptr, &code), nullptr);
    EXPECT_EQ(code, IFACE_FAILED);
}

// The code reports whether the name was found, not whether an object came back, so a caller has to
// check the pointer as well.
TEST(InterfaceRegistry, FactoryNullPassesThroughAsSuccess) {
    int32_t code = -1;
    EXPECT_EQ(CreateInterface("TestNothing001", &code), nullptr);
    EXPECT_EQ(code, IFACE_OK);
}

TEST(InterfaceRegistry, NewestRegistrationIsAtTheHead) {
    CInterfaceRegistration* head = CInterfaceRegistration::s_pInterfaceRegs;
    CInterfaceRegistration late(&MakeThing, "TestLate001");
    // These checks do not stop the test on failure, so the line that restores the head is still
    // reached.
    EXPECT_EQ(CInterfaceRegistration::s_pInterfaceRegs, &late);
    EXPECT_EQ(late.m_pNext, head);
    // Put the list back: `late` dies with this scope.
    CInterfaceRegistration::s_pInterfaceRegs = head;
}

// A small initializer list to exercise creation, failure and freeing.
int g_freed = 0;
void* g_slotA = nullptr;
void* g_slotB = nullptr;
int g_objects[3];
void* MakeA() { return &g_objects[0]; }
void* MakeB() { return &g_objects[1]; }
void* MakeNull() { return nullptr; }
void FreeOne(void*) { ++g_freed; }

class InitializerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_freed = 0;
        g_slotA = g_slotB = nullptr;
        m_saved = g_pInitializerListHead;
    }
    void TearDown() override { g_pInitializerListHead = m_saved; }
    InitializerNode* m_saved = nullptr;
};

TEST_F(InitializerListTest, EmptyListSucceedsAndFreesNothing) {
    g_pInitializerListHead = nullptr;
    EXPECT_TRUE(InitializerList_CreateAll());
    InitializerList_FreeAll();
    EXPECT_EQ(g_freed, 0);
}

TEST_F(InitializerListTest, CreatesIntoSlotsAndFreesThem) {
    InitializerNode slotless{nullptr, &MakeNull, &FreeOne, nullptr};  // null without a slot is ignored
    InitializerNode b{&g_slotB, &MakeB, &FreeOne, &slotless};
    InitializerNode a{&g_slotA, &MakeA, &FreeOne, &b};
    g_pInitializerListHead = &a;
    EXPECT_TRUE(InitializerList_CreateAll());
    EXPECT_EQ(g_slotA, &g_objects[0]);
    EXPECT_EQ(g_slotB, &g_objects[1]);
    InitializerList_FreeAll();
    // Three nodes carry FreeOne, but the one without a slot is passed over, which leaves two
    // calls.
    EXPECT_EQ(g_freed, 2);
    EXPECT_EQ(g_slotA, nullptr);
    EXPECT_EQ(g_slotB, nullptr);
}

TEST_F(InitializerListTest, NullForASlottedNodeFreesAllAndFails) {
    InitializerNode failing{&g_slotB, &MakeNull, &FreeOne, nullptr};
    InitializerNode a{&g_slotA, &MakeA, &FreeOne, &failing};
    g_pInitializerListHead = &a;
    EXPECT_FALSE(InitializerList_CreateAll());
    EXPECT_EQ(g_slotA, nullptr);
    // Two calls although only MakeA produced an object: the free function of the node that failed
    // runs as well.
    EXPECT_EQ(g_freed, 2);
}

void* FakeAppFactory(const char*, int32_t*) { return nullptr; }
void* FakePhysicsFactory(const char*, int32_t*) { return nullptr; }

TEST(FactoryList, KeepsThePairUntilReplaced) {
    FactoryPair out;
    FactoryList_Get(out);
    EXPECT_EQ(out.appSystemFactory, nullptr);
    FactoryList_Keep({&FakeAppFactory, &FakePhysicsFactory});
    FactoryList_Get(out);
    EXPECT_EQ(out.appSystemFactory, &FakeAppFactory);
    EXPECT_EQ(out.physicsFactory, &FakePhysicsFactory);
    FactoryList_Keep({});
}

}  // namespace
