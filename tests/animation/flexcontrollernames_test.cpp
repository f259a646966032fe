// The module-wide flex controller names: one index per name whatever its
// case, and a shared overflow slot once the table is full.
#include <gtest/gtest.h>

#include <string>

#include "animation/flexcontrollernames.h"

namespace {

TEST(GlobalFlexControllerNames, OneIndexPerNameAndAnOverflowSlotWhenFull) {
    const int32_t start = GlobalFlexControllerCount();
    const int32_t smile = RegisterGlobalFlexController("names_smile");
    EXPECT_EQ(smile, start);
    EXPECT_EQ(RegisterGlobalFlexController("NAMES_Smile"), smile);
    EXPECT_STREQ(GlobalFlexControllerName(smile), "names_smile");
    const int32_t blink = RegisterGlobalFlexController("names_blink");
    EXPECT_EQ(blink, smile + 1);
    for (int32_t outside : {-1, GlobalFlexControllerCount(), 100000})
        EXPECT_STREQ(GlobalFlexControllerName(outside), "");

    // The name is a copy, not the caller's text.
    std::string transient = "names_transient";
    const int32_t t = RegisterGlobalFlexController(transient.c_str());
    transient[0] = 'X';
    EXPECT_STREQ(GlobalFlexControllerName(t), "names_transient");

    while (GlobalFlexControllerCount() < kMaxGlobalFlexControllers)
        RegisterGlobalFlexController(("names_fill_" + std::to_string(GlobalFlexControllerCount())).c_str());
    // Every further new name shares the slot past the names; known names
    // keep their index.
    EXPECT_EQ(RegisterGlobalFlexController("names_one_too_many"), kMaxGlobalFlexControllers);
    EXPECT_EQ(RegisterGlobalFlexController("names_two_too_many"), kMaxGlobalFlexControllers);
    EXPECT_EQ(GlobalFlexControllerCount(), kMaxGlobalFlexControllers);
    EXPECT_EQ(RegisterGlobalFlexController("names_blink"), blink);
    EXPECT_STREQ(GlobalFlexControllerName(kMaxGlobalFlexControllers), "");
}

}  // namespace
