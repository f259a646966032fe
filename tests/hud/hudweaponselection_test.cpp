// The weapon-selection element the weapon code hands pickups to: the one
// constructed last, for as long as it lives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "hud/hudelement.h"

namespace {

// Runs in a process of its own, started afresh, so that no element an
// earlier test made is recorded.
TEST(HudWeaponSelectionDeathTest, NothingIsRecordedBeforeTheFirstConstruction) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::exit(Get_HudWeaponSelection() == nullptr ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(HudWeaponSelection, TheLatestConstructionIsRecordedWhileItLives) {
    auto first = std::make_unique<CHudWeaponSelection>();
    EXPECT_EQ(Get_HudWeaponSelection(), first.get());
    auto second = std::make_unique<CHudWeaponSelection>();
    EXPECT_EQ(Get_HudWeaponSelection(), second.get());
    // An older element going away leaves the record alone.
    first.reset();
    EXPECT_EQ(Get_HudWeaponSelection(), second.get());
    second.reset();
    EXPECT_EQ(Get_HudWeaponSelection(), nullptr);
}

}  // namespace
