// The single-instance holder: made on first use, registered by hand, and
// forgotten (never deleted) by the base's own destructor; only the "delete
// at exit" flag lets module exit delete an instance still set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "game/singleton.h"

namespace {

struct Counted : qm::common::singleton<Counted> {
    Counted() { ++made; }
    ~Counted() override { ++deleted; }
    static inline int made = 0;
    static inline int deleted = 0;
};
using Holder = qm::common::singleton<Counted>;

class SingletonTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::made = Counted::deleted = 0; }
    void TearDown() override {
        if (Counted* left = Holder::get()) {
            Holder::clear();
            delete left;
        }
    }
};

TEST_F(SingletonTest, TheFirstCallMakesTheObjectAndLaterCallsAnswerIt) {
    EXPECT_EQ(Holder::get(), nullptr);
    Counted& first = Holder::instance();
    EXPECT_EQ(&Holder::instance(), &first);
    EXPECT_EQ(Holder::get(), &first);
    EXPECT_EQ(Counted::made, 1);
    EXPECT_TRUE(Holder::delete_at_exit());
}

TEST_F(SingletonTest, AnObjectRegisteredByItsOwnerIsNotTheExitsToDelete) {
    Counted owned;
    Holder::set(&owned, false);
    EXPECT_EQ(&Holder::instance(), &owned);
    EXPECT_FALSE(Holder::delete_at_exit());
    Holder::clear();
    EXPECT_EQ(Holder::get(), nullptr);
    EXPECT_EQ(Counted::deleted, 0);
}

TEST_F(SingletonTest, DestroyingTheInstanceOnlyForgetsItSoItIsDestroyedOnce) {
    Counted* player = &Holder::instance();
    delete player;
    EXPECT_EQ(Counted::deleted, 1);
    EXPECT_EQ(Holder::get(), nullptr);
    EXPECT_FALSE(Holder::delete_at_exit());
}

TEST_F(SingletonTest, DestroyingAnotherObjectLeavesTheInstanceAlone) {
    Counted& instance = Holder::instance();
    { Counted other; }
    EXPECT_EQ(Holder::get(), &instance);
}

// Module exit: a child process makes the instance, sets the flag or not,
// and exits; the destructor reports on the error stream.
struct Loud : qm::common::singleton<Loud> {
    ~Loud() override { std::fprintf(stderr, "deleted at exit\n"); }
};

void ExitWith(bool deleteAtExit) {
    if (deleteAtExit) {
        qm::common::singleton<Loud>::instance();
    } else {
        static Loud* owned = new Loud;  // its owner would delete it
        qm::common::singleton<Loud>::set(owned, false);
    }
    std::fprintf(stderr, "exiting\n");
    std::exit(0);
}

TEST(SingletonExit, ModuleExitDeletesOnlyWhatItWasToldTo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWith(true), ::testing::ExitedWithCode(0), "exiting\ndeleted at exit");
    EXPECT_EXIT(ExitWith(false), ::testing::ExitedWithCode(0), "exiting\n$");
}

}  // namespace
