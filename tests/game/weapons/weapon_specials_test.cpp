// The caste weapons with behaviour of their own: the heavy rush (start,
// drain, the unbroken swing, the end by release, exhaustion or put-away),
// the queen's spawn weapon (HUD bit, camera, the nest checks choosing
// "swing" or "miss"), the worker's excrement on the ground only, the spit of
// the secretion and the vomit, and the burrow that never attacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/datachangedqueue.h"
#include "frame/input.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/weapons/c_base_weapon_acid.h"
#include "game/weapons/weapon_heavy_rush.h"
#include "game/weapons/weapon_queen_spawn.h"
#include "game/weapons/weapon_small_attacks.h"
#include "tests/game/weapons/weapontestworld.h"

namespace {

using namespace weapontest;
using host::ServerProp;

// Runs the caste weapons against a fake engine and checks what one frame with the attack button
// does to stamina, sounds, animation and the next attack times. Held writes the weapon's script,
// then creates the weapon and gives it to the local player. Frame moves the clock, sets the button
// and runs the weapon's think. The cases read the result from the weapon, the player and the waves
// emitted since a mark. The queen's cases also replace the global input with a probe, which must
// be put back before the base fixture goes down.
constexpr float kCycle = 0.5f;
constexpr float kStamina = 5.0f;
constexpr float kPerSecond = 10.0f;  // 1 a frame at the world's 0.1 s frames

// The numbers here repeat kCycle, kStamina and kPerSecond as text, so a change to one side must be
// made on the other. The outer braces are missing because Script adds them together with the view
// model line.
const char* const kBody =
    "\"primary_weapon\" {\n"
    "  \"cycle_time\" \"0.5\" \"stamina\" \"5\" \"stamina_per_second\" \"10\"\n"
    "  \"melee\" { \"min_angle\" \"10\" \"max_angle\" \"40\" \"radius_damage\" \"60\" }\n"
    "  \"sound\" { \"swing\" \"Jaw.Swing\" \"miss\" \"Jaw.Miss\" \"hit\" \"Jaw.Hit\" \"charge\" "
    "\"Acid.Charge\" "
    "\"shoot\" \"Acid.Shoot\" }\n"
    "}\n";

class SpecialWeapon : public WeaponWorld {
protected:
    void TearDown() override {
        // The weapon goes first, while the local player, the world entity and the engine pointers
        // that the base clears still exist.
        if (m_weapon) m_weapon->NetworkRelease();
        WeaponWorld::TearDown();
    }
    // A weapon of class T held by the local player, reading the test script
    // under its own map class name.
    template <class T>
    T* Held(const char* map) {
        Script(map, kBody);
        // Each weapon takes the same entity index, so the one from the previous case is released
        // before the next claims it. A loop that calls Held per case therefore starts with a fresh
        // weapon but the same player.
        if (m_weapon) m_weapon->NetworkRelease();
        auto* weapon = new T;
        m_weapon = weapon;
        EXPECT_TRUE(weapon->InitNetworked(kWeaponIndex, 1));
        weapon->LoadAssets();
        weapon->AssignOwner(m_local);
        weapon->SetModelByName(kViewModel);
        // The refire time is set to the present, so a Frame of zero seconds can already attack.
        weapon->m_flNextPrimaryAttack = Now();
        return weapon;
    }
    // Only curtime moves here; frametime stays at 0.1 s. A rush drain is therefore 1 stamina per
    // call whatever seconds says, even for 0. The assignment also clears the player's other
    // buttons.
    void Frame(float seconds, bool held) {
        Advance(seconds);
        m_local->m_nButtons = held ? WEAPON_BTN_ATTACK : 0;
        m_weapon->ThinkAfterFrame();
    }
    // The placed world entity serves as the ground, and an empty handle means that the player is
    // in the air.
    void OnGround(bool ground) { m_local->m_hGroundEntity = ground ? m_world->GetOwnHandle() : EHandle(); }

    c_base_combat_weapon* m_weapon = nullptr;
};

// ---------------------------------------------------------------------------
// Heavy rush

TEST_F(SpecialWeapon, TheRushTableCarriesTheRunningFlag) {
    const NetReceiveTable& table = DT_WeaponAntHeavyRush::g_RecvTable;
    ASSERT_EQ(table.GetNumProps(), 2);
    EXPECT_STREQ(table.GetProp(1)->m_pVarName, "m_rush");
    auto* received = dynamic_cast<C_WeaponAntHeavyRush*>(static_cast<C_BaseEntity*>(
        m_net->CreateEntity("CWeaponAntHeavyRush", 40, 1, {ServerProp::Int("m_rush", 1)})));
    DataChangedQueue_Deliver();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->m_rush, 1);
    // A fresh object starts at 0, so the 1 above can only have come from the received property.
    EXPECT_EQ(C_WeaponAntHeavyRush().m_rush, 0);
}

// With 6 stamina the drain leaves 5, which is not more than the swing's 5, so no rush starts and 5
// remain. With 6.5 the drain leaves 5.5, the rush starts and the swing leaves 0.5. With 0.5 the
// drain itself cannot be paid and nothing is taken.
TEST_F(SpecialWeapon, ARushStartsOnlyWithMoreThanOneSwingsStaminaAfterTheDrain) {
    struct Case {
        float stamina;
        int32_t rush;
        float left;
        size_t sounds;  // the charge, then the miss of a swing into the air
    };
    // The frame's drain (1) is paid before the check.
    const Case cases[] = {
        {kStamina + 1.0f, 0, kStamina, 0}, {kStamina + 1.5f, 1, 0.5f, 1}, {0.5f, 0, 0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamina);
        auto* rush = Held<C_WeaponAntHeavyRush>("weapon_ant_heavy_rush");
        m_local->m_stamina = c.stamina;
        // The mark is taken after Held, so the count covers the sounds of this one frame.
        const size_t mark = SoundMark();
        Frame(0.0f, true);
        EXPECT_EQ(rush->m_rush, c.rush);
        EXPECT_FLOAT_EQ(m_local->m_stamina, c.left);
        // A rush swing with nothing in reach makes no miss trace.
        EXPECT_EQ(Waves(mark).size(), c.sounds);
        if (c.rush) {
            EXPECT_EQ(Waves(mark), std::vector<std::string>{"Acid.Charge.wav"});
            EXPECT_EQ(rush->GetIdealActivity(), qm::weapon::ACT_VM_BITE2);
        } else {
            EXPECT_NE(rush->GetIdealActivity(), qm::weapon::ACT_VM_BITE2);
        }
    }
}

TEST_F(SpecialWeapon, HoldingDrainsBySecondAndKeepsOneUnbrokenSwing) {
    auto* rush = Held<C_WeaponAntHeavyRush>("weapon_ant_heavy_rush");
    m_local->m_stamina = 100.0f;
    Frame(0.0f, true);
    ASSERT_EQ(rush->m_rush, 1);
    EXPECT_EQ(rush->GetIdealActivity(), qm::weapon::ACT_VM_BITE2);
    // This is kept to show that the second swing does not restart the animation; a restart would
    // move the idle time on by the 0.5 s between the swings.
    const float swingEnds = rush->m_flTimeWeaponIdle;
    EXPECT_FLOAT_EQ(swingEnds, Now() + host::kJawBite2Seconds);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 100.0f - 1.0f - kStamina);
    // Three frames of drain alone (the drain follows the frame time, 0.1 s),
    // then the second swing at the refire time, which leaves the animation
    // running.
    for (int i = 0; i < 3; ++i) Frame(0.125f, true);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 94.0f - 3.0f);
    // Four steps of 0.125 s add up to exactly 0.5 s in binary floating point, so this frame lands
    // on the refire time without rounding. It pays the drain and a swing, 91 - 1 - 5 = 85.
    Frame(0.125f, true);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 91.0f - 1.0f - kStamina);
    EXPECT_EQ(rush->GetIdealActivity(), qm::weapon::ACT_VM_BITE2);
    EXPECT_FLOAT_EQ(rush->m_flTimeWeaponIdle, swingEnds);
    EXPECT_FLOAT_EQ(rush->m_flNextPrimaryAttack, Now() + kCycle);
    EXPECT_EQ(rush->m_rush, 1);

    // Letting go ends it; so does a drain the owner cannot pay.
    Frame(0.1f, false);
    EXPECT_EQ(rush->m_rush, 0);
    // The button is pressed again 0.2 s after the second swing, less than a full cycle, and the
    // rush is still expected to start.
    Frame(0.1f, true);
    ASSERT_EQ(rush->m_rush, 1);
    // Half a point is less than the drain of 1, so the rush ends and the rest is left as it is,
    // not cut to zero.
    m_local->m_stamina = 0.5f;
    Frame(0.1f, true);
    EXPECT_EQ(rush->m_rush, 0);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 0.5f);
}

// Bit 0x2 decides: when it is set, PutAway clears both the rush and that bit and keeps the others,
// so 0x6 becomes 0x4. Without it, as with 0x1, the rush flag and the status stay untouched.
TEST_F(SpecialWeapon, PuttingTheRushAwayEndsItOnlyWithTheDoubleSpeedBit) {
    struct Case {
        int32_t status2;
        int32_t rushAfter;
        int32_t status2After;
    };
    const Case cases[] = {{0x2, 0, 0}, {0x2 | 0x4, 0, 0x4}, {0x1, 1, 0x1}};
    for (const Case& c : cases) {
        auto* rush = Held<C_WeaponAntHeavyRush>("weapon_ant_heavy_rush");
        // The flag is set by hand, so the case depends on neither stamina nor a think.
        rush->m_rush = 1;
        m_local->m_status2 = c.status2;
        rush->PutAway(nullptr);
        EXPECT_EQ(rush->m_rush, c.rushAfter) << c.status2;
        EXPECT_EQ(m_local->m_status2, c.status2After) << c.status2;
    }
    m_local->m_status2 = 0;
}

TEST_F(SpecialWeapon, TheTermiteRushRushesAlike) {
    auto* rush = Held<C_WeaponTermiteHeavyRush>("weapon_termite_heavy_rush");
    EXPECT_STREQ(rush->GetEntityClassName(), "weapon_termite_heavy_rush");
    m_local->m_stamina = 50.0f;
    Frame(0.0f, true);
    EXPECT_EQ(rush->m_rush, 1);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 50.0f - 1.0f - kStamina);
}

// ---------------------------------------------------------------------------
// Queen spawn

// An input that only tells and records its camera.
class CameraProbe : public CInput {
public:
    bool InThirdPerson() override { return third; }
    // Entering also changes what InThirdPerson answers, so a caller that asks first will not enter
    // twice.
    void EnterThirdPerson() override {
        ++entered;
        third = true;
    }
    bool third = false;
    int entered = 0;
};

// The query installed in SetUp is a lambda without captures, so it reaches the fixture's probe
// through this pointer. It must be set for as long as that query is installed.
CameraProbe* g_Probe = nullptr;

class QueenSpawn : public SpecialWeapon {
protected:
    void SetUp() override {
        SpecialWeapon::SetUp();
        m_savedInput = input;
        g_Probe = &m_probe;
        input = &m_probe;
        C_BasePlayer::SetInputThirdPersonQuery([] { return g_Probe->InThirdPerson(); });
    }
    void TearDown() override {
        // The query is removed before g_Probe becomes null, because the lambda uses the pointer
        // without a check.
        C_BasePlayer::SetInputThirdPersonQuery(nullptr);
        input = m_savedInput;
        g_Probe = nullptr;
        SpecialWeapon::TearDown();
    }
    CameraProbe m_probe;
    CInput* m_savedInput = nullptr;
};

TEST_F(QueenSpawn, TakingOutShowsTheLayingHudAndSwingsTheCameraBehindOnce) {
    struct Case {
        bool thirdBefore;
        int entered;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
        auto* spawn = Held<C_WeaponAntQueenSpawn>("weapon_ant_queen_spawn");
        m_probe.third = c.thirdBefore;
        m_probe.entered = 0;
        // Bit 0x800 is the one TakeOut clears and PutAway sets again; 0x4 stands for an unrelated
        // bit that both must leave alone.
        m_local->m_Local.m_iHideHUD = 0x800 | 0x4;
        spawn->TakeOut();
        EXPECT_EQ(m_local->m_Local.m_iHideHUD, 0x4);
        // The camera is asked to move once from first person and not at all when it is already
        // behind the player.
        EXPECT_EQ(m_probe.entered, c.entered) << "third person before: " << c.thirdBefore;
        EXPECT_TRUE(m_probe.third);
        spawn->PutAway(nullptr);
        EXPECT_EQ(m_local->m_Local.m_iHideHUD, 0x800 | 0x4);
    }
}

TEST_F(QueenSpawn, OneBlockedDirectionPlaysTheMissButStillAnimatesAndWaits) {
    struct Case {
        const char* what;
        bool ground;
        bool wall;
        const char* heard;
    };
    const Case cases[] = {{"all clear", true, false, "Jaw.Swing.wav"},
                          {"the right blocked", true, true, "Jaw.Miss.wav"},
                          {"in the air", false, false, "Jaw.Miss.wav"}};
    // The wall is made once, by the first case that wants it, and stays until TearDown, so the
    // clear case has to come first. Its box spans y from -174 to -126 and z from 8 to 56, across
    // the path to the right.
    Target* wall = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Direction 7 runs 250 units to the player's right, -y at yaw 0.
        if (c.wall && !wall) wall = MakeTarget(Vector(0.0f, -150.0f, 32.0f), 24.0f);
        auto* spawn = Held<C_WeaponTermiteQueenSpawn>("weapon_termite_queen_spawn");
        OnGround(c.ground);
        m_local->m_stamina = 20.0f;
        const size_t mark = SoundMark();
        Frame(0.0f, true);
        EXPECT_EQ(Waves(mark), std::vector<std::string>{c.heard});
        EXPECT_EQ(spawn->GetIdealActivity(), qm::weapon::ACT_VM_BITE);
        // The two timers differ: the primary attack waits for the script's cycle, the secondary
        // for the length of the bite animation. Both hold for a miss as well.
        EXPECT_FLOAT_EQ(spawn->m_flNextPrimaryAttack, Now() + kCycle);
        EXPECT_FLOAT_EQ(spawn->m_flNextSecondaryAttack, Now() + host::kJawBiteSeconds);
        EXPECT_FLOAT_EQ(m_local->m_stamina, 20.0f - kStamina) << "the base's handling pays";
    }
    // Clears the ground handle before TearDown releases the world entity it names.
    OnGround(false);
}

// ---------------------------------------------------------------------------
// Excrement, secretion, vomit, burrow

TEST_F(SpecialWeapon, ExcrementOnlyOnTheGroundAndWhenItCanBePaid) {
    struct Case {
        const char* what;
        bool ground;
        float stamina;
        bool done;
    };
    const Case cases[] = {{"on the ground", true, 12.0f, true},
                          {"in mid-air", false, 12.0f, false},
                          {"too tired", true, 4.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* poop = Held<C_WeaponAntWorkerPoop>("weapon_ant_worker_poop");
        OnGround(c.ground);
        m_local->m_stamina = c.stamina;
        // This is the time Held set; a refused attempt must leave it alone, so the player can try
        // again on the next frame.
        const float before = poop->m_flNextPrimaryAttack;
        const size_t mark = SoundMark();
        Frame(0.0f, true);
        if (c.done) {
            EXPECT_FLOAT_EQ(m_local->m_stamina, c.stamina - kStamina) << "paid once, by the attack";
            EXPECT_EQ(Waves(mark), std::vector<std::string>{"Jaw.Swing.wav"});
            EXPECT_EQ(poop->GetIdealActivity(), qm::weapon::ACT_VM_POOP);
            // Both attacks wait for the length of the animation here, not for the script's 0.5 s
            // cycle.
            EXPECT_FLOAT_EQ(poop->m_flNextPrimaryAttack, Now() + host::kPoopSeconds);
            EXPECT_FLOAT_EQ(poop->m_flNextSecondaryAttack, Now() + host::kPoopSeconds);
        } else {
            EXPECT_FLOAT_EQ(m_local->m_stamina, c.stamina);
            EXPECT_TRUE(Waves(mark).empty());
            EXPECT_NE(poop->GetIdealActivity(), qm::weapon::ACT_VM_POOP);
            EXPECT_EQ(poop->m_flNextPrimaryAttack, before);
        }
    }
    OnGround(false);
}

// Stamina of 12 pays for two spits, going 12, 7, 2. The third attempt comes at a valid time but 2
// is less than the cost of 5, so no wave is added.
TEST_F(SpecialWeapon, SecretionAndVomitSpitAtTheRefireTime) {
    for (const char* map : {"weapon_termite_soldier_secretion", "weapon_termite_worker_vomit"}) {
        SCOPED_TRACE(map);
        // The two arms have different pointer types, so one is cast to the shared base to give the
        // expression a single type.
        c_base_combat_weapon* spit =
            std::string(map).find("vomit") != std::string::npos
                ? static_cast<c_base_combat_weapon*>(Held<C_WeaponTermiteWorkerVomit>(map))
                : Held<C_WeaponTermiteSoldierSecretion>(map);
        m_local->m_stamina = 12.0f;
        const size_t mark = SoundMark();
        Frame(0.0f, true);
        EXPECT_EQ(Waves(mark), std::vector<std::string>{"Acid.Shoot.wav"});
        EXPECT_EQ(spit->GetIdealActivity(), qm::weapon::ACT_VM_SHOOT_ACID);
        EXPECT_FLOAT_EQ(spit->m_flNextPrimaryAttack, Now() + kCycle);
        EXPECT_FLOAT_EQ(spit->m_flNextSecondaryAttack, Now() + host::kAcidShootSeconds);
        EXPECT_FLOAT_EQ(m_local->m_stamina, 12.0f - kStamina);
        // Two steps of 0.25 s make one cycle: the first falls short of the refire time, the second
        // meets it exactly.
        Frame(0.25f, true);
        EXPECT_EQ(Waves(mark).size(), 1u) << "not before the refire time";
        Frame(0.25f, true);
        EXPECT_EQ(Waves(mark).size(), 2u);
        Frame(0.5f, true);
        EXPECT_EQ(Waves(mark).size(), 2u) << "too tired: 2 left";
    }
}

TEST_F(SpecialWeapon, TheBurrowNeverAttacksOnTheClient) {
    auto* burrow = Held<C_WeaponTermiteWorkerBurrow>("weapon_termite_worker_burrow");
    m_local->m_stamina = 50.0f;
    // A known activity is set first, so any attack animation would show up as a change.
    burrow->PlayActivity(ACT_VM_IDLE);
    const size_t mark = SoundMark();
    // Three frames of 0.5 s give the held button three full cycles in which to attack.
    for (int i = 0; i < 3; ++i) Frame(0.5f, true);
    EXPECT_FLOAT_EQ(m_local->m_stamina, 50.0f);
    EXPECT_TRUE(Waves(mark).empty());
    EXPECT_EQ(burrow->GetIdealActivity(), ACT_VM_IDLE);
    // The refire time is still the one Held set, now 1.5 s in the past. Exact comparison works
    // because steps of 0.5 s carry no rounding.
    EXPECT_EQ(burrow->m_flNextPrimaryAttack, Now() - 1.5f);
}

}  // namespace
