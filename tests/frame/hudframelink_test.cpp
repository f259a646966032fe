// The frame driver's link as the HUD uses it to choose weapons: the choice
// and the buttons the HUD holds back reach the input object, and nothing
// breaks without one.
#include <gtest/gtest.h>

#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/input.h"
#include "frame/kbutton.h"
#include "hud/hudframelink.h"

namespace {

constexpr int32_t kWeaponIndex = 7;

class LinkedThing : public C_BaseEntity {
public:
    LinkedThing() {
        index = kWeaponIndex;
        ClientEntityList().AddNetworkableEntity(this, kWeaponIndex);
    }
};

TEST(HudFrameLink, WeaponChoiceAndHeldBackButtonsReachTheInputObject) {
    IHudFrameLink* link = Hud_GetFrameLink();
    ASSERT_NE(link, nullptr);
    CInput* previous = input;
    const int32_t suppressedBefore = g_nSuppressedButtons;

    // Without an input object both are dropped.
    input = nullptr;
    LinkedThing weapon;
    link->SelectWeapon(&weapon);
    g_nSuppressedButtons = 0;
    link->ClearInputButtons(0x1);
    EXPECT_EQ(g_nSuppressedButtons, 0);

    CInput object;
    input = &object;
    link->SelectWeapon(&weapon);
    EXPECT_EQ(object.PendingWeapon(), weapon.GetOwnHandle());
    link->SelectWeapon(nullptr);
    EXPECT_FALSE(object.PendingWeapon().IsValid());

    link->ClearInputButtons(0x1);
    link->ClearInputButtons(0x800);
    EXPECT_EQ(g_nSuppressedButtons, 0x801) << "held back together until the next command";

    input = previous;
    g_nSuppressedButtons = suppressedBefore;
}

}  // namespace
