// The acids: their table and names, the plain shot, and the charge, hold
// and release of a charge-mode attack with the stamina each phase costs;
// take-out and put-away clearing the timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/classmap.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/weapons/c_base_weapon_acid.h"
#include "tests/game/weapons/weapontestworld.h"

namespace {

using namespace weapontest;
using host::ServerProp;

// The class map entry below and the script that Acid() writes must carry this same name, or the
// weapon would not find its settings.
constexpr const char* kAcidScript = "weapon_test_acid";

// An acid that the tests create with new. Its field list puts one empty entry in front of the list
// of c_base_combat_weapon. The parent call is qualified because the method is virtual: an
// unqualified call would come back here while s_Desc is still being initialised.
class TestAcid : public C_BaseWeaponAcid {
public:
    datadesc_t* GetPredictionFieldList() override {
        // C++ has no arrays of length zero, so a list without fields still needs one
        // value-initialised entry.
        static fielddesc_t s_Fields[] = {fielddesc_t{}};
        static datadesc_t s_Desc =
            DataDesc_Make(s_Fields, "test_acid_weapon", c_base_combat_weapon::GetPredictionFieldList());
        return &s_Desc;
    }
};

// The lambda runs while the program's statics are initialised, so the script name is mapped before
// a test body starts. The size given is that of TestAcid, not of its base; the factory stays null,
// and Acid() creates the object itself.
const bool g_TestAcidMapped = [] {
    Get_ClassMap()->Add(kAcidScript, "test_acid_weapon", static_cast<int32_t>(sizeof(TestAcid)), nullptr);
    return true;
}();

// These repeat the numbers in the script text of Acid(), so a change there has to be made here as
// well.
constexpr float kCycle = 0.6f;
constexpr float kStamina = 10.0f;
constexpr float kPerSecond = 20.0f;

class AcidTest : public WeaponWorld {
protected:
    // The cast to void merely marks the registration flag as used; the mapping was already done
    // when the flag was initialised.
    void SetUp() override {
        (void)g_TestAcidMapped;
        WeaponWorld::SetUp();
    }
    void TearDown() override {
        // The acid is owned by the world's local player, so it is released while that world still
        // stands.
        if (m_acid) m_acid->NetworkRelease();
        WeaponWorld::TearDown();
    }
    // An acid of a script whose primary charges when `charge` is set and
    // holds for `holdTime` seconds (0: until let go).
    TestAcid* Acid(bool charge, float holdTime = 0.0f) {
        // std::to_string prints six decimals, so a holdTime of 0.5 reaches the script as
        // "0.500000". The std::string in the middle is what lets the remaining pieces be joined
        // with +.
        Script(
            kAcidScript,
            "\"primary_weapon\" {\n"
            "  \"charge_hold_release\" \"" +
                std::string(charge ? "1" : "0") +
                "\"\n"
                "  \"hold_time\" \"" +
                std::to_string(holdTime) +
                "\"\n"
                "  \"cycle_time\" \"0.6\" \"stamina\" \"10\" \"stamina_per_second\" \"20\"\n"
                "  \"sound\" { \"shoot\" \"Acid.Shoot\" \"charge\" \"Acid.Charge\" \"hold\" \"Acid.Hold\" }\n"
                "}\n");
        // The same script name gets new text on each call, so scripts read earlier are dropped
        // before the new acid loads its own. Without this a second call with other settings could
        // still see the first ones.
        WeaponScripts_Clear();
        // The new acid takes the same entity index, so the old one has to give it up first.
        if (m_acid) m_acid->NetworkRelease();
        m_acid = new TestAcid;
        EXPECT_TRUE(m_acid->InitNetworked(kWeaponIndex, 1));
        m_acid->LoadAssets();
        m_acid->AssignOwner(m_local);
        m_acid->SetModelByName(kViewModel);
        // The refire time is set to the present, so that Frame(0.0f, true) straight after this
        // call already attacks.
        m_acid->m_flNextPrimaryAttack = Now();
        return m_acid;
    }
    // One frame `seconds` after the last, with attack held or not.
    void Frame(float seconds, bool held) {
        // Time moves before the buttons are set and the weapon thinks, so the think sees the new
        // time together with the new buttons. With `held` false all buttons are cleared, not just
        // attack.
        Advance(seconds);
        m_local->m_nButtons = held ? WEAPON_BTN_ATTACK : 0;
        m_acid->ThinkAfterFrame();
    }

    TestAcid* m_acid = nullptr;
};

TEST_F(AcidTest, TableAndNames) {
    const NetReceiveTable& table = DT_BaseWeaponAcid::g_RecvTable;
    EXPECT_STREQ(table.GetName(), "DT_BaseWeaponAcid");
    // The order matters as well as the names: the loop compares by position, and the parent table
    // has to come first.
    const char* names[] = {"baseclass", "m_charge_begin", "m_charge_timeout", "m_hold_timeout"};
    ASSERT_EQ(table.GetNumProps(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(table.GetProp(i)->m_pVarName, names[i]);
    EXPECT_EQ(table.GetProp(0)->m_pDataTable, &DT_base_combat_weapon::g_RecvTable);

    // The dynamic_cast gives null if the class name leads to some other type, which the assertion
    // below catches before the fields are read.
    auto* received = dynamic_cast<C_BaseWeaponAcid*>(static_cast<C_BaseEntity*>(m_net->CreateEntity(
        "CBaseWeaponAcid", 40, 1,
        {ServerProp::Float("m_charge_begin", 3.5f), ServerProp::Float("m_charge_timeout", 4.25f),
         ServerProp::Float("m_hold_timeout", 1.0f)})));
    DataChangedQueue_Deliver();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->m_charge_begin, 3.5f);
    EXPECT_EQ(received->m_charge_timeout, 4.25f);
    EXPECT_EQ(received->m_hold_timeout, 1.0f);
    EXPECT_STREQ(received->GetClassTypeName(), "CBaseWeaponAcid");
    EXPECT_STREQ(received->GetTypeLabel(), "C_BaseWeaponAcid");
    EXPECT_FALSE(received->IsClientPredicted());
    EXPECT_EQ(received->acid_kind(7), 0);
}

// Starting from 25 stamina, two shots at 10 each leave 15 and then 5. The third attempt comes when
// the cycle time is over but 5 does not cover the cost, so no sound is added.
TEST_F(AcidTest, WithoutChargeModeItShootsAtTheCycleTime) {
    Acid(false);
    m_local->m_stamina = 25.0f;
    Frame(0.0f, true);
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_SHOOT_ACID);
    EXPECT_FLOAT_EQ(m_acid->m_flNextPrimaryAttack, Now() + kCycle);
    EXPECT_FLOAT_EQ(m_acid->m_flTimeWeaponIdle, Now() + kCycle) << "the cycle outlasts the 0.3 s shot";
    EXPECT_EQ(Waves(), std::vector<std::string>{"Acid.Shoot.wav"});
    EXPECT_FLOAT_EQ(m_local->m_stamina, 15.0f);
    // 0.5 s is short of the 0.6 s cycle; the 0.1 s of the next frame completes it.
    Frame(0.5f, true);
    EXPECT_EQ(Waves().size(), 1u) << "not before the cycle time";
    Frame(0.1f, true);
    EXPECT_EQ(Waves().size(), 2u);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 5.0f);
    Frame(0.6f, true);
    EXPECT_EQ(Waves().size(), 2u) << "too tired";
}

// The stamina traces the phases: 100 falls to 80 at the start of the charge, stays there while
// charging, falls to 70 on the first holding step and to 30 after two more seconds of holding.
TEST_F(AcidTest, ChargeHoldAndReleaseWithoutAHoldLimit) {
    Acid(true);
    m_local->m_stamina = 100.0f;
    // Charging: the first step pays the stamina twice.
    Frame(0.0f, true);
    const float begun = Now();
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_CHARGE);
    EXPECT_FLOAT_EQ(m_acid->m_charge_begin, begun);
    EXPECT_FLOAT_EQ(m_acid->m_charge_timeout, begun + host::kAcidChargeSeconds);
    EXPECT_EQ(m_acid->m_hold_timeout, 0.0f);
    // The idle time is put far ahead so that the idle animation does not cut into the charge.
    EXPECT_FLOAT_EQ(m_acid->m_flTimeWeaponIdle, Now() + 120.0f);
    EXPECT_FLOAT_EQ(m_acid->m_flNextPrimaryAttack, Now() + 0.1f);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 80.0f);
    ASSERT_EQ(Waves(), std::vector<std::string>{"Acid.Charge.wav"});

    // Still charging: nothing is paid before the charge ends.
    Frame(0.4f, true);
    // 0.4 s is still within the charge time; the next frame, at 0.9 s in all, is past it.
    EXPECT_FLOAT_EQ(m_local->m_stamina, 80.0f);
    EXPECT_EQ(m_acid->m_hold_timeout, 0.0f);

    // Holding: the drain runs from the last step, at 20 a second.
    Frame(0.5f, true);
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_HOLD);
    EXPECT_EQ(m_acid->m_hold_timeout, qm::weapon::kHoldWithoutLimit);
    // The frame lasted 0.5 s, and 0.5 times 20 is 10, so 80 becomes 70. The part of that frame
    // spent charging is paid for as well.
    EXPECT_NEAR(m_local->m_stamina, 70.0f, 1e-3f);
    EXPECT_EQ(Waves().size(), 2u);
    // Twenty steps of 0.1 s cost 2 each, 40 in all. The check that follows has a wider tolerance
    // because the rounding adds up over the steps.
    for (int i = 0; i < 20; ++i) Frame(0.1f, true);
    EXPECT_EQ(m_acid->m_hold_timeout, qm::weapon::kHoldWithoutLimit) << "no limit: it holds until let go";
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_HOLD);
    EXPECT_NEAR(m_local->m_stamina, 30.0f, 1e-2f);

    // Let go: released at once.
    const size_t mark = SoundMark();
    Frame(0.05f, false);
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_RELEASE);
    EXPECT_EQ(m_acid->m_charge_timeout, 0.0f);
    EXPECT_EQ(m_acid->m_hold_timeout, 0.0f);
    EXPECT_FLOAT_EQ(m_acid->m_flNextPrimaryAttack, Now() + host::kAcidReleaseSeconds);
    EXPECT_FLOAT_EQ(m_acid->m_flNextSecondaryAttack, Now() + host::kAcidReleaseSeconds);
    EXPECT_FLOAT_EQ(m_acid->m_flTimeWeaponIdle, Now() + host::kAcidReleaseSeconds);
    EXPECT_EQ(Waves(mark), std::vector<std::string>{"Acid.Shoot.wav"});
    // This counts from the start of the test, not from the mark.
    EXPECT_EQ(m_engine.engineSound.Stopped().size(), 2u) << "the charge and hold sounds stop";

    // Idle again: nothing more happens with the button up.
    Frame(0.5f, false);
    // The release has set both timeouts back to 0, so a further frame with the button up does not
    // fire a second time.
    EXPECT_EQ(Waves(mark).size(), 1u);
}

// The button stays down throughout. With a limit of 0.5 s, the acid still holds 0.3 s into the
// hold and releases at 0.6 s, the first step past the limit.
TEST_F(AcidTest, ALimitedHoldReleasesItself) {
    Acid(true, 0.5f);
    m_local->m_stamina = 100.0f;
    Frame(0.0f, true);
    Frame(0.9f, true);
    const float holdStart = Now();
    EXPECT_FLOAT_EQ(m_acid->m_hold_timeout, holdStart + 0.5f);
    Frame(0.3f, true);
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_HOLD);
    Frame(0.3f, true);
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_RELEASE);
    EXPECT_EQ(m_acid->m_hold_timeout, 0.0f);
}

TEST_F(AcidTest, StaminaDecidesWhetherACharge) {
    struct Case {
        const char* label;
        float stamina;
        bool charges;
        float after;
    } cases[] = {
        {"too little for the first charge", kStamina - 0.5f, false, kStamina - 0.5f},
        {"exactly one charge's worth: charged, and paid twice down to 0", kStamina, true, 0.0f},
        {"one and a half charges: the second payment empties what is left", 1.5f * kStamina, true, 0.0f},
        {"enough for both payments", 2 * kStamina + 1, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Acid(true);
        m_local->m_stamina = c.stamina;
        Frame(0.0f, true);
        // A new acid is made for each case, so a timeout above 0 can only come from this frame.
        EXPECT_EQ(m_acid->m_charge_timeout > 0.0f, c.charges);
        EXPECT_FLOAT_EQ(m_local->m_stamina, c.after);
    }
    // Running dry in the hold keeps holding, at 0 stamina.
    Frame(0.9f, true);
    // This goes on with the acid of the last case, which had 1 stamina left. At 20 a second that
    // is gone after 0.05 s of holding.
    Frame(0.5f, true);
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_HOLD);
    EXPECT_EQ(m_local->m_stamina, 0.0f);
    EXPECT_EQ(m_acid->m_hold_timeout, qm::weapon::kHoldWithoutLimit);
}

// 0.2 s is well inside the charge. The release does not wait for it to end, and the stamina stays
// at 80 because no holding was paid for.
TEST_F(AcidTest, LettingGoDuringTheChargeReleasesAtOnce) {
    Acid(true);
    m_local->m_stamina = 100.0f;
    Frame(0.0f, true);
    Frame(0.2f, false);
    EXPECT_EQ(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_RELEASE);
    EXPECT_EQ(m_acid->m_charge_timeout, 0.0f);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 80.0f);
}

TEST_F(AcidTest, TakeOutAndPutAwayClearTheTimersWithoutReleasing) {
    for (bool takeOut : {true, false}) {
        SCOPED_TRACE(takeOut ? "take-out" : "put-away");
        Acid(true);
        m_local->m_stamina = 100.0f;
        Frame(0.0f, true);
        Frame(0.9f, true);
        // The hold must really be running, or the zero checks below would pass without anything
        // having been cleared.
        ASSERT_NE(m_acid->m_hold_timeout, 0.0f);
        const size_t mark = SoundMark();
        if (takeOut)
            m_acid->TakeOut();
        else
            m_acid->PutAway(nullptr);
        EXPECT_EQ(m_acid->m_charge_begin, 0.0f);
        EXPECT_EQ(m_acid->m_charge_timeout, 0.0f);
        EXPECT_EQ(m_acid->m_hold_timeout, 0.0f);
        // Taking out and putting away need not leave the same activity, so the check rules out the
        // release alone.
        EXPECT_NE(m_acid->GetIdealActivity(), qm::weapon::ACT_VM_RELEASE);
        EXPECT_TRUE(Waves(mark).empty()) << "no shot is heard";
    }
}

}  // namespace
