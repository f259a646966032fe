// The combat character: a fresh one, its ammunition counts at their edges,
// weapon look-ups by slot and by class name, and the switching rules; then
// a character and its weapons arriving through the host's network layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entities/ammodef.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/weaponscript.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "game/ammodef_game.h"
#include "host/netlayer.h"
#include "lattice/strtools.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"
#include "testammodef.h"

namespace {

// A weapon whose answers the test sets and whose calls it counts.
class ScriptedWeapon : public C_BaseCombatWeapon {
public:
    // Tests decide through this flag whether SwitchToWeapon finds the active weapon already out.
    bool IsShownInHand() override { return shown; }
    // The call is counted before the scripted answer is returned, so a refused take-out still
    // shows in the counter.
    bool TakeOut() override {
        ++takeOuts;
        return takeOutResult;
    }
    bool PutAway(C_BaseCombatWeapon* next) override {
        ++putAways;
        return putAwayResult;
    }
    bool CanTakeOut() override { return canTakeOut; }
    bool CanPutAway() override { return canPutAway; }
    bool HasAmmoAtAll() override { return hasAmmo; }
    // A total of zero proves that the character left the weapon alone in both directions.
    int32_t Calls() const { return takeOuts + putAways; }

    bool shown = false;
    bool takeOutResult = true;
    bool putAwayResult = true;
    bool canTakeOut = true;
    bool canPutAway = true;
    bool hasAmmo = true;
    int32_t takeOuts = 0;
    int32_t putAways = 0;
};

// Holds entities that must be found through handles. Enter puts them in the entity list and
// TearDown releases them; tests that only touch ammunition counts use a plain local character
// instead.
class CombatCharacterTest : public ::testing::Test {
protected:
    // Some tests install an ammunition table that lives in their own body. The installed pointer
    // has to be cleared here, or the next test would look up types in a destroyed table.
    void TearDown() override {
        for (C_BaseEntity* e : m_entered) e->NetworkRelease();
        Install_AmmoDef(nullptr);
    }

    // Puts a new entity into the list at the given index with serial 1; a handle with that index
    // and another serial is therefore stale. The check is EXPECT rather than ASSERT because a
    // fatal gtest assertion can't be used in a function that returns a value.
    template <typename T>
    T& Enter(int32_t index) {
        T* e = new T;
        EXPECT_TRUE(e->InitNetworked(index, 1));
        m_entered.push_back(e);
        return *e;
    }
    // Writes only the owner's slot. The weapon's own m_hOwner is left untouched, so tests built on
    // this exercise the look-up from character to weapon and not the way back.
    void Own(C_BaseCombatCharacter& owner, int32_t slot, C_BaseEntity& weapon) {
        owner.m_hMyWeapons[slot] = weapon.GetOwnHandle();
    }

    std::vector<C_BaseEntity*> m_entered;
};

TEST_F(CombatCharacterTest, AFreshCharacterOwnsNothing) {
    C_BaseCombatCharacter& c = Enter<C_BaseCombatCharacter>(1);
    EXPECT_EQ(c.WeaponSlotCount(), 48);
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        // Both checks are needed: a stale handle would also resolve to no weapon, so the null
        // look-up alone would not show that the slot was never filled.
        EXPECT_FALSE(c.m_hMyWeapons[i].IsValid()) << i;
        EXPECT_EQ(c.WeaponInSlot(i), nullptr) << i;
    }
    EXPECT_FALSE(c.m_hActiveWeapon.IsValid());
    EXPECT_EQ(c.GetHeldWeapon(), nullptr);
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxAmmoSlots; ++i) EXPECT_EQ(c.m_iAmmo[i], 0) << i;
    EXPECT_FLOAT_EQ(c.m_flNextAttack, 0.0f);
    EXPECT_TRUE(c.IsCombatEntity());
    EXPECT_EQ(c.AsCombatCharacter(), &c);
    EXPECT_STREQ(c.GetClassTypeName(), "C_BaseCombatCharacter");
    EXPECT_STREQ(c.GetPredictionFieldList()->m_pClassName, "C_BaseCombatCharacter");
    // The prediction field list chains to the one of the base class, which is how inherited fields
    // are reached.
    EXPECT_STREQ(c.GetPredictionFieldList()->m_pBaseMap->m_pClassName, "C_BaseFlex");
    c.SetBloodTint(3);
    EXPECT_EQ(c.GetBleedColor(), 3);
}

// Every index the server may send goes through the range rule: outside
// 0..31 it reads 0 and spends nothing.
TEST_F(CombatCharacterTest, AmmoIndexesOutsideTheTableReadZeroAndSpendNothing) {
    // Ammunition counts need no handle, so this character is never entered in the entity list.
    C_BaseCombatCharacter c;
    // Every slot gets its own value, so an access that lands in the wrong slot is visible. If
    // index 33 wrapped round to 1, for example, it would read 101 instead of 0.
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxAmmoSlots; ++i) c.m_iAmmo[i] = 100 + i;
    // -1 and 32 sit just outside the two ends of the table; the INT32 limits catch a range check
    // that does arithmetic on the index or narrows it.
    for (int32_t index : {-1, -2, 32, 33, 1000, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(c.AmmoCountOf(index), 0) << index;
        c.SpendAmmo(5, index);
    }
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxAmmoSlots; ++i) EXPECT_EQ(c.m_iAmmo[i], 100 + i) << i;
    // The game's empty table makes no type unlimited: every count is the
    // stored one.
    EXPECT_EQ(c.AmmoCountOf(0), 100);
    // 31 is the last valid index, the partner of the refused 32 above.
    EXPECT_EQ(c.AmmoCountOf(31), 131);
}

TEST_F(CombatCharacterTest, SpendingNeverGoesBelowZeroAndIgnoresNonPositiveCounts) {
    struct Case {
        int32_t held;
        int32_t spend;
        int32_t left;
    };
    // Spending 5 of 3 would give -2 and is held at 0. A spend of 0 or -2 changes nothing, so a
    // negative count can't add ammunition. A count already below zero is raised to 0 by a spend:
    // -4 less 1 gives 0, not -5. With INT32_MIN held, plain subtraction would overflow before any
    // clamp could act.
    const Case cases[] = {
        {3, 5, 0},  {3, 3, 0},  {3, 1, 2},         {3, 0, 3},
        {3, -2, 3}, {-4, 1, 0}, {INT32_MIN, 1, 0}, {5, INT32_MAX, 0},
    };
    C_BaseCombatCharacter c;
    for (const Case& k : cases) {
        // The count is written anew for each row, so no row depends on what the one before it
        // left.
        c.m_iAmmo[7] = k.held;
        c.SpendAmmo(k.spend, 7);
        EXPECT_EQ(c.m_iAmmo[7], k.left) << k.held << " - " << k.spend;
    }
}

TEST_F(CombatCharacterTest, UnlimitedAmmoReadsAsPlentyAndIsNeverSpent) {
    qmtest::TestAmmoDef table;
    AmmoTypeEntry unlimited{};
    unlimited.nMaxCarry = kAmmoCarryUnlimited;
    const int32_t endless = table.Add("Nectar", unlimited);
    AmmoTypeEntry limited{};
    limited.nMaxCarry = 50;
    const int32_t counted = table.Add("Pebble", limited);
    // The table is installed by address and must stay in scope for the calls below.
    Install_AmmoDef(&table);

    C_BaseCombatCharacter c;
    // Both types store the same 4, so any difference in the results comes from the carry limit
    // alone.
    c.m_iAmmo[endless] = 4;
    c.m_iAmmo[counted] = 4;
    // 999 is what the reader reports for an unlimited type; the stored count stays at 4, before
    // and after the spend.
    EXPECT_EQ(c.AmmoCountOf(endless), 999);
    c.SpendAmmo(3, endless);
    EXPECT_EQ(c.m_iAmmo[endless], 4);
    EXPECT_EQ(c.AmmoCountOf(counted), 4);
    c.SpendAmmo(3, counted);
    EXPECT_EQ(c.m_iAmmo[counted], 1);
}

// ---------------------------------------------------------------------------
// Weapons by slot and by class name, and switching

class WeaponWorldTest : public CombatCharacterTest {
protected:
    // Slots 0 and 5 are filled and those between are left empty, so a search by class name has to
    // pass over gaps to reach the second weapon.
    void SetUp() override {
        m_owner = &Enter<C_BaseCombatCharacter>(1);
        m_first = &Enter<ScriptedWeapon>(2);
        m_second = &Enter<ScriptedWeapon>(3);
        Own(*m_owner, 0, *m_first);
        Own(*m_owner, 5, *m_second);
    }

    // These only borrow the entities; the base fixture's TearDown releases them.
    C_BaseCombatCharacter* m_owner = nullptr;
    ScriptedWeapon* m_first = nullptr;
    ScriptedWeapon* m_second = nullptr;
};

TEST_F(WeaponWorldTest, SlotsResolveOnlyLiveHandlesInRange) {
    EXPECT_EQ(m_owner->WeaponInSlot(0), m_first);
    EXPECT_EQ(m_owner->GetWeapon(5), m_second);
    EXPECT_EQ(m_owner->WeaponInSlot(1), nullptr);
    EXPECT_EQ(m_owner->WeaponInSlot(-1), nullptr);
    EXPECT_EQ(m_owner->WeaponInSlot(48), nullptr);
    // A handle to a character is no weapon; a stale serial resolves to nothing.
    m_owner->m_hMyWeapons[2] = m_owner->GetOwnHandle();
    // Index 2 is the first weapon, which was entered with serial 1. The index is live but serial 7
    // doesn't match.
    m_owner->m_hMyWeapons[3] = EHandle(2, 7);
    EXPECT_EQ(m_owner->WeaponInSlot(2), nullptr);
    EXPECT_EQ(m_owner->WeaponInSlot(3), nullptr);
}

TEST_F(WeaponWorldTest, OwnsWeaponOfTypeComparesTheClassNameWithCaseAndTheVariant) {
    m_first->SetClassNameText("weapon_stinger");
    m_second->SetClassNameText("weapon_stinger");
    // Both weapons now share one class name, so only the variant tells them apart; the first keeps
    // variant 0.
    m_second->SetVariant(2);
    const std::string name = m_first->GetEntityClassName();
    ASSERT_FALSE(name.empty());
    std::string other = name;
    // Flipping bit 0x20 changes the case of an ASCII letter: 'w' (0x77) becomes 'W' (0x57). The
    // check for an empty name above keeps this write in bounds.
    other[0] = static_cast<char>(other[0] ^ 0x20);  // one letter in the other case

    EXPECT_EQ(m_owner->OwnsWeaponOfType(name.c_str(), 0), m_first);
    EXPECT_EQ(m_owner->OwnsWeaponOfType(name.c_str(), 2), m_second);
    // The name matches two weapons but neither has variant 1, so a matching name is not enough.
    EXPECT_EQ(m_owner->OwnsWeaponOfType(name.c_str(), 1), nullptr);
    EXPECT_EQ(m_owner->OwnsWeaponOfType(other.c_str(), 0), nullptr);
    EXPECT_EQ(m_owner->OwnsWeaponOfType(nullptr, 0), nullptr);
    EXPECT_TRUE(ClassnameMatches(m_first, name.c_str()));
    EXPECT_FALSE(ClassnameMatches(m_first, other.c_str()));
    EXPECT_FALSE(ClassnameMatches(nullptr, name.c_str()));
}

TEST_F(WeaponWorldTest, AVisibleActiveWeaponIsNotCalledAgainAndAHiddenOneIsTakenOut) {
    // The handle is set directly instead of by a switch, so the call counters still stand at zero.
    m_owner->m_hActiveWeapon = m_first->GetOwnHandle();
    m_first->shown = true;
    EXPECT_FALSE(m_owner->SwitchToWeapon(m_first));
    EXPECT_EQ(m_first->Calls(), 0);

    m_first->shown = false;
    m_first->takeOutResult = true;
    // The weapon is already the active one, so it is taken out again without being put away first.
    EXPECT_TRUE(m_owner->SwitchToWeapon(m_first));
    EXPECT_EQ(m_first->takeOuts, 1);
    EXPECT_EQ(m_first->putAways, 0);
}

TEST_F(WeaponWorldTest, ASwitchPutsTheOldWeaponAwayThenTakesTheNewOneOut) {
    m_owner->m_hActiveWeapon = m_first->GetOwnHandle();
    EXPECT_TRUE(m_owner->SwitchToWeapon(m_second));
    EXPECT_EQ(m_first->putAways, 1);
    EXPECT_EQ(m_second->takeOuts, 1);
    // The active handle moves to the new weapon as part of the switch, and GetHeldWeapon resolves
    // that same handle.
    EXPECT_EQ(m_owner->m_hActiveWeapon, m_second->GetOwnHandle());
    EXPECT_EQ(m_owner->GetHeldWeapon(), m_second);
    EXPECT_FALSE(m_owner->SwitchToWeapon(nullptr));
}

TEST_F(WeaponWorldTest, ARefusedPutAwayLeavesTheActiveWeapon) {
    m_owner->m_hActiveWeapon = m_first->GetOwnHandle();
    // canPutAway stays true here, so the switch passes the preliminary check and the refusal comes
    // from PutAway itself. That is why one put-away is counted below.
    m_first->putAwayResult = false;
    EXPECT_FALSE(m_owner->SwitchToWeapon(m_second));
    EXPECT_EQ(m_owner->m_hActiveWeapon, m_first->GetOwnHandle());
    EXPECT_EQ(m_first->putAways, 1);
    EXPECT_EQ(m_second->takeOuts, 0);
}

TEST_F(WeaponWorldTest, CanSwitchRefusesWhatMayNotBeTakenOutOrPutAwayOrHasNoAmmunition) {
    qmtest::TestAmmoDef table;
    table.Add("Pebble");
    AmmoTypeEntry unlimited{};
    unlimited.nMaxCarry = kAmmoCarryUnlimited;
    const int32_t endless = table.Add("Nectar", unlimited);
    Install_AmmoDef(&table);
    m_owner->m_hActiveWeapon = m_first->GetOwnHandle();
    EXPECT_TRUE(m_owner->CanSwitchToWeapon(m_second));

    // One answer is changed at a time and put back before the next, so each refusal has a single
    // cause.
    m_second->canTakeOut = false;
    EXPECT_FALSE(m_owner->CanSwitchToWeapon(m_second));
    m_second->canTakeOut = true;
    m_first->canPutAway = false;
    EXPECT_FALSE(m_owner->CanSwitchToWeapon(m_second));
    // SwitchToWeapon applies the same check before it acts: the counter shows that PutAway was
    // never reached.
    EXPECT_FALSE(m_owner->SwitchToWeapon(m_second));
    EXPECT_EQ(m_first->putAways, 0);
    m_first->canPutAway = true;

    // Empty: refused without an ammunition type or with none of it carried,
    // allowed for an unlimited type or with some carried.
    m_second->hasAmmo = false;
    // With the weapon itself empty, the decision falls to what its owner carries, and -1 names no
    // type to look for.
    m_second->m_iPrimaryAmmoType = -1;
    EXPECT_FALSE(m_owner->CanSwitchToWeapon(m_second));
    m_second->m_iPrimaryAmmoType = 1;
    EXPECT_FALSE(m_owner->CanSwitchToWeapon(m_second));
    // The weapon is still empty; four rounds in the owner's count for type 1 are enough to allow
    // the switch.
    m_owner->m_iAmmo[1] = 4;
    EXPECT_TRUE(m_owner->CanSwitchToWeapon(m_second));
    // Nothing was ever stored for this type, so it is the unlimited carry limit that allows the
    // switch.
    m_second->m_iPrimaryAmmoType = endless;
    EXPECT_TRUE(m_owner->CanSwitchToWeapon(m_second));
}
// ---------------------------------------------------------------------------
// Through the host's network layer

class NetworkedCombatTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Releases the three indexes whether or not the test created them all; one test has
        // already released kSecond by then.
        for (int32_t index : {kCharacter, kFirst, kSecond}) m_net.ReleaseEntity(index);
        WeaponScripts_Clear();
    }

    static constexpr int32_t kCharacter = 10;
    static constexpr int32_t kFirst = 11;
    static constexpr int32_t kSecond = 12;
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(NetworkedCombatTest, ACharacterAndTwoWeaponsResolveTheirHandles) {
    using host::ServerProp;
    // Index 10 with serial 3 names a character that doesn't exist yet. The serial must equal the
    // one given to CreateEntity below, or the weapons would never find their owner.
    const int32_t owner = static_cast<int32_t>(host::NetworkHandle(kCharacter, 3));
    auto* first = dynamic_cast<C_BaseCombatWeapon*>(
        m_net.CreateEntity("CBaseCombatWeapon", kFirst, 4, {ServerProp::Int("m_hOwner", owner)}));
    auto* second = dynamic_cast<C_BaseCombatWeapon*>(
        m_net.CreateEntity("CBaseCombatWeapon", kSecond, 5, {ServerProp::Int("m_hOwner", owner)}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int32_t firstHandle = static_cast<int32_t>(host::NetworkHandle(kFirst, 4));
    const int32_t secondHandle = static_cast<int32_t>(host::NetworkHandle(kSecond, 5));
    // Both array elements bear the same property name; their position in the list decides the
    // slot, so the second handle arrives in slot 1.
    auto* character = dynamic_cast<C_BaseCombatCharacter*>(m_net.CreateEntity(
        "CBaseCombatCharacter", kCharacter, 3,
        {ServerProp::Table(
             "bcc_localdata",
             {ServerProp::Float("m_flNextAttack", 2.5f),
              ServerProp::Array("m_hMyWeapons", {ServerProp::Int("m_hMyWeapons[0]", firstHandle),
                                                 ServerProp::Int("m_hMyWeapons[0]", secondHandle)})}),
         ServerProp::Int("m_hActiveWeapon", secondHandle)}));
    ASSERT_NE(character, nullptr);

    EXPECT_EQ(character->WeaponInSlot(0), first);
    EXPECT_EQ(character->WeaponInSlot(1), second);
    EXPECT_EQ(character->WeaponInSlot(2), nullptr);
    EXPECT_EQ(character->GetHeldWeapon(), second);
    EXPECT_FLOAT_EQ(character->m_flNextAttack, 2.5f);
    // The weapons arrived before their owner, yet their handles resolve now, because a handle is
    // looked up when it is read and not when it is received.
    EXPECT_EQ(first->m_hOwner.Get(), static_cast<IHandleEntity*>(character));
    EXPECT_EQ(second->m_hOwner.Get(), static_cast<IHandleEntity*>(character));

    // The server drops the weapon in hand: the handle reads as none.
    ASSERT_TRUE(m_net.ReleaseEntity(kSecond));
    // The character received no update of its own. Its stored handles are unchanged and simply
    // stop resolving once the entity is gone.
    EXPECT_EQ(character->GetHeldWeapon(), nullptr);
    EXPECT_EQ(character->WeaponInSlot(1), nullptr);
}

TEST_F(NetworkedCombatTest, PrecacheWithTheGamesEmptyTableReportsANamedAmmunitionTypeOnly) {
    auto* weapon = dynamic_cast<C_BaseCombatWeapon*>(m_net.CreateEntity("CBaseCombatWeapon", kFirst, 1, {}));
    ASSERT_NE(weapon, nullptr);
    // The script is looked for under the class name the weapon reports, so the file name is built
    // from that instead of a literal.
    const std::string className = weapon->GetEntityClassName();
    qmtest::FileSandbox sandbox("qm_combatscripts_");
    sandbox.Write("scripts/" + className + ".txt", "WeaponData { \"primary_ammo\" \"Pebble\" }\n");
    {
        // The inner block ends this capture before the second one starts, which keeps the first
        // message out of the later check.
        qmtest::SpewCapture spew;
        weapon->LoadAssets();
        EXPECT_EQ(spew.Text(SpewType::Message),
                  "ERROR: Weapon (" + className + ") using undefined primary ammo type (Pebble)\n");
        // A type that can't be resolved is stored as -1. The secondary type isn't named in the
        // script, so it ends at -1 without a message.
        EXPECT_EQ(weapon->m_iPrimaryAmmoType, -1);
        EXPECT_EQ(weapon->m_iSecondaryAmmoType, -1);
    }
    // A script's "None" is stored as the empty name, which is not reported.
    WeaponScripts_Clear();
    // Same path as before; the scripts loaded so far are cleared first so that the new text is
    // what gets read.
    sandbox.Write("scripts/" + className + ".txt", "WeaponData { \"primary_ammo\" \"None\" }\n");
    qmtest::SpewCapture spew;
    weapon->LoadAssets();
    EXPECT_EQ(spew.Text(SpewType::Message), "");
    EXPECT_EQ(weapon->m_iPrimaryAmmoType, -1);
}

}  // namespace
