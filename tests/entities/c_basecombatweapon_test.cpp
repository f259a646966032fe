// The combat weapon's shared rules driven through its think: the empty click,
// reloads and giving up, one shot per think at interval 0, the capped
// catch-up of a received attack time, the under-water click, activities with
// transitions, over-full clips and the script-sound slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "enginebinding.h"
#include "entities/bullets.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "game/ammodef_game.h"
#include "host/fakeengine.h"
#include "lattice/strtools.h"
#include "testammodef.h"
#include "tests/host/studiobuilder.h"

namespace qmtest {
namespace {

// The three indices must differ, since each entity registers itself in the client entity list
// under its own one. The player's index also lies within the maxClients of 4 that SetUp sets.
constexpr int32_t kPlayerIndex = 1;
constexpr int32_t kWeaponIndex = 2;
constexpr int32_t kViewModelIndex = 3;

// Sequence 6 of the weapon's model leads from the attack (4) to the idle
// (3) when the model has its transition graph.
constexpr int32_t kTransitionSequence = 6;
// Differs from the idle's 2 s, so the idle timer alone tells whether the bridge or the idle was
// played.
constexpr float kTransitionDuration = 0.25f;

// The weapon's studio model: after a reference pose (0) each activity has
// one sequence, with a duration; with `graph`, the idle and the attack sit
// on nodes and sequence 6 bridges the attack's node to the idle's.
int32_t RegisterWeaponModel(host::FakeEngine& engine, const char* name, bool graph) {
    // Without the graph both nodes stay 0, the same value the rows without a node use, so changing
    // activity finds no bridge and goes straight to the wanted sequence.
    studiotest::StudioModelBuilder m(name);
    m.AddBone(studiotest::MakeBone("root", -1, Vector()));
    const int32_t idleNode = graph ? m.AddNode("idle") : 0;
    const int32_t attackNode = graph ? m.AddNode("attack") : 0;
    // The idle's node is stored as the next stop on the way from the attack, which makes it a
    // single hop. Only this direction is entered; nothing bridges the idle to the attack.
    if (graph) m.SetNodeTransition(attackNode, idleNode, static_cast<uint8_t>(idleNode));
    // Row order sets the sequence numbers, and the tests name them outright: 3 for the idle, 4 for
    // the attack, 5 for the reload, 6 for the bridge. Add new rows at the end or those numbers
    // shift.
    struct Row {
        const char* label;
        int32_t activity;
        float seconds;
        int32_t entry, exit;
    } rows[] = {
        {"ref", -1, 1.0f, 0, 0},
        {"draw", ACT_VM_DRAW, 0.5f, 0, 0},
        {"holster", ACT_VM_HOLSTER, 0.4f, 0, 0},
        {"idle", ACT_VM_IDLE, 2.0f, idleNode, idleNode},
        {"fire", ACT_VM_PRIMARYATTACK, 0.1f, attackNode, attackNode},
        {"reload", ACT_VM_RELOAD, 1.5f, 0, 0},
        {"fire_to_idle", -1, kTransitionDuration, attackNode, idleNode},
    };
    for (const Row& r : rows) {
        studiotest::AnimDesc anim;
        anim.name = std::string(r.label) + "_anim";
        anim.frames = 2;
        // Two frames have one step between them, so the sequence lasts 1 / fps seconds. The
        // reload's 1.5 s gives about 0.667 fps, the bridge's 0.25 s gives 4 fps.
        anim.fps = 1.0f / r.seconds;
        studiotest::SequenceDesc seq;
        seq.label = r.label;
        seq.activity = r.activity;
        // The reference pose and the bridge belong to no activity, and weight 0 keeps them out of
        // any choice by activity. The bridge is reached through the nodes alone.
        seq.activityWeight = r.activity == -1 ? 0 : 1;
        seq.entryNode = r.entry;
        seq.exitNode = r.exit;
        // The animation is added first because the sequence's one-cell grid holds the index that
        // the call returns.
        seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
        m.AddSequence(seq);
    }
    studiotest::BuiltModel built = m.Build();
    // The bytes are moved out, so the built model must not be read after this. The result is what
    // SetModelIndex takes in the tests.
    return engine.modelInfo.Studio().Register(name, std::move(built.bytes));
}

// A game weapon as far as the shared rules see one: predicted on the
// client, its script given directly.
class TestWeapon : public C_BaseCombatWeapon {
public:
    // Only the three sound slots whose names the tests count are filled. The clip size of 10
    // matches the rounds SetUp loads, so the weapon starts full and a test must empty it to get a
    // reload.
    TestWeapon() {
        index = kWeaponIndex;
        ClientEntityList().AddNetworkableEntity(this, kWeaponIndex);
        V_CopyN(script.aShootSounds[WEAPON_SOUND_EMPTY], "Weapon.Empty", kWeaponSoundNameBytes);
        V_CopyN(script.aShootSounds[WEAPON_SOUND_SINGLE], "Weapon.Single", kWeaponSoundNameBytes);
        V_CopyN(script.aShootSounds[WEAPON_SOUND_RELOAD], "Weapon.Reload", kWeaponSoundNameBytes);
        script.iMaxClip1 = 10;
        script.iDefaultClip1 = 10;
    }

    bool IsClientPredicted() const override { return true; }
    // Passed on unchecked, even when negative, infinite or NaN, so that the base class has to cope
    // with such values itself.
    float FireInterval() override { return interval; }
    int32_t ClipCapacity1() const override { return script.iMaxClip1; }
    int32_t ClipCapacity2() const override { return script.iMaxClip2; }
    int32_t GetItemFlags() const override { return script.iFlags; }
    bool AutoSwitchFromAllowed() const override { return script.bAutoSwitchFrom; }
    // Has its own bounds check, which hides the base class's. A test of the base's check must
    // therefore name C_BaseCombatWeapon in the call.
    const char* GetSoundName(int32_t slot) const override {
        return slot >= 0 && slot < kWeaponSoundSlots ? script.aShootSounds[slot] : "";
    }

    // Public and read afresh by the overrides above, so a test can change flags, clip size or
    // switching between two thinks and the next query sees it.
    FileWeaponInfo_t script;
    float interval = 0.1f;
};

// The owner: its volleys and animation events are kept.
class TestPlayer : public C_BasePlayer {
public:
    TestPlayer() {
        index = kPlayerIndex;
        ClientEntityList().AddNetworkableEntity(this, kPlayerIndex);
    }
    // Keeps the volley without calling the base. One entry stands for one call, not one round:
    // volleys.size() counts the times the weapon fired, m_iShots the rounds in each.
    void ShootBullets(const BulletShotInfo& info) override { volleys.push_back(info); }
    std::vector<BulletShotInfo> volleys;
};

// Adds nothing to the view model but its registration. The weapon reaches it through its owner's
// hand slot 0, which SetUp fills.
class TestViewModel : public C_BaseViewModel {
public:
    TestViewModel() {
        index = kViewModelIndex;
        ClientEntityList().AddNetworkableEntity(this, kViewModelIndex);
    }
};

// Rules whose answer to the switch request a test picks; the requests are
// counted.
class SwitchRules : public C_MultiplayRules {
public:
    // Records the request and changes no weapon, so after a "yes" the test weapon is still the
    // active one and can be examined.
    bool SwitchToNextBestWeapon(C_BaseCombatCharacter* character, C_BaseCombatWeapon* current) override {
        ++requests;
        lastCharacter = character;
        lastWeapon = current;
        return answer;
    }
    bool answer = false;
    int32_t requests = 0;
    C_BaseCombatCharacter* lastCharacter = nullptr;
    C_BaseCombatWeapon* lastWeapon = nullptr;
};

// Each test gets a player holding a full, active weapon with a view model, on a fake engine whose
// clock moves only when told. SetUp and TearDown can also be run again inside a test, but m_engine
// and m_ammo live as long as the fixture and are not rebuilt by that.
class WeaponThinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine is bound before any entity is made, and TearDown unbinds it only after all of
        // them are deleted. Keep both orders when adding to the fixture.
        BindEngineInterfaces(m_engine);
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        // Well above zero, so tests can set attack times seconds in the past, such as Now() - 5,
        // and still have a positive time.
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.015f;
        m_engine.globals.maxClients = 4;
        m_ammo.Add("bullet");
        m_bullet = m_ammo.IndexOf("bullet");
        Install_AmmoDef(&m_ammo);
        m_rules = new SwitchRules;

        m_player = new TestPlayer;
        m_viewModel = new TestViewModel;
        m_weapon = new TestWeapon;
        m_plainModel = RegisterWeaponModel(m_engine, "models/weapons/v_plain.mdl", false);
        m_graphModel = RegisterWeaponModel(m_engine, "models/weapons/v_graph.mdl", true);
        // The plain model is the default, so activities start at once. Tests of transitions switch
        // to the graph model themselves.
        m_weapon->SetModelIndex(m_plainModel);
        m_player->m_hViewModel[0] = m_viewModel->GetOwnHandle();
        m_weapon->m_iPrimaryAmmoType = m_bullet;
        m_weapon->m_iClip1 = 10;
        // Three links tie the weapon to the player: its owner, a slot among the carried weapons
        // and the active weapon. The last two are handles taken from the weapon, so it must exist
        // first.
        m_weapon->AssignOwner(m_player);
        m_player->m_hMyWeapons[0] = m_weapon->GetOwnHandle();
        m_player->m_hActiveWeapon = m_weapon->GetOwnHandle();
        // With 10 in the clip and 30 carried, a full reload from empty leaves 20 here.
        m_player->m_iAmmo[m_bullet] = 30;
    }
    void TearDown() override {
        // Deletes in the reverse order of creation, so the weapon goes before the view model and
        // the player it refers to. The globals are cleared last, while nothing that uses them is
        // left.
        delete m_weapon;
        delete m_viewModel;
        delete m_player;
        delete m_rules;
        Install_AmmoDef(nullptr);
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        UnbindEngineInterfaces();
    }

    float Now() const { return m_engine.globals.curtime; }
    // Nothing else in the fixture moves the clock. Now() read after a Think is therefore the time
    // that think saw, and the expected times below depend on it.
    void Advance(float seconds) { m_engine.globals.curtime += seconds; }
    // One think with these buttons held (pressed this frame when `pressed`).
    void Think(int32_t buttons, int32_t pressed = 0) {
        // The buttons go to the player, as the weapon reads them from its owner. Leaving `pressed`
        // at 0 while a button is held stands for one kept down since an earlier frame.
        m_player->m_nButtons = buttons;
        m_player->m_afButtonPressed = pressed;
        m_weapon->ThinkAfterFrame();
    }
    // Counts everything emitted since the engine was made. The list is never cleared here, so
    // within a test the counts are running totals.
    int32_t Played(const char* sample) const {
        int32_t n = 0;
        for (const host::EmittedSound& sound : m_engine.engineSound.Emitted())
            if (sound.sample == sample) ++n;
        return n;
    }

    host::FakeEngine m_engine;
    TestAmmoDef m_ammo;
    int32_t m_bullet = -1;
    SwitchRules* m_rules = nullptr;
    TestPlayer* m_player = nullptr;
    TestViewModel* m_viewModel = nullptr;
    TestWeapon* m_weapon = nullptr;
    int32_t m_plainModel = 0;  // no transition graph
    int32_t m_graphModel = 0;  // sequence 6 bridges the attack to the idle
};

// ---------------------------------------------------------------------------
// Holding attack with an empty clip

TEST_F(WeaponThinkTest, EmptyClipClicksOnceThenReloadsOnTheNextThink) {
    // An empty clip takes two thinks to deal with. The first clicks and sets m_bFireOnEmpty; the
    // second finds the flag set, clears it and starts the reload.
    m_weapon->m_iClip1 = 0;

    Think(WEAPON_BTN_ATTACK, WEAPON_BTN_ATTACK);
    EXPECT_EQ(Played("Weapon.Empty"), 1);
    EXPECT_TRUE(m_weapon->m_bFireOnEmpty);
    EXPECT_FALSE(m_weapon->m_bInReload);
    EXPECT_TRUE(m_player->volleys.empty());

    Advance(0.1f);
    Think(WEAPON_BTN_ATTACK);
    EXPECT_EQ(Played("Weapon.Empty"), 1) << "no second click while the reload starts";
    EXPECT_TRUE(m_weapon->m_bInReload);
    EXPECT_FALSE(m_weapon->m_bFireOnEmpty);
    EXPECT_EQ(m_weapon->GetActivity(), ACT_VM_RELOAD);
    EXPECT_EQ(Played("Weapon.Reload"), 1);
    EXPECT_EQ(m_player->m_LastAnimationEvent, PLAYER_ANIM_RELOAD);
    // Every attack waits for the reload animation (1.5 s).
    const float ready = Now() + 1.5f;
    EXPECT_FLOAT_EQ(m_weapon->m_flNextPrimaryAttack, ready);
    EXPECT_FLOAT_EQ(m_weapon->m_flNextSecondaryAttack, ready);
    EXPECT_FLOAT_EQ(m_player->m_flNextAttack, ready);
    // The owner still carries 30 rounds, so a reload is possible and the rules are not asked for
    // another weapon.
    EXPECT_EQ(m_rules->requests, 0);

    // Once the animation is over the clip fills from the owner.
    Advance(1.6f);
    // No button is held, so no shot is taken from the refilled clip: 0 + 10 rounds in it, 30 - 10
    // left with the owner.
    Think(0);
    EXPECT_FALSE(m_weapon->m_bInReload);
    EXPECT_EQ(m_weapon->m_iClip1, 10);
    EXPECT_EQ(m_player->m_iAmmo[m_bullet], 20);
}

TEST_F(WeaponThinkTest, EmptyWithNothingLeftAsksTheRulesToSwitch) {
    struct Case {
        const char* label;
        bool rulesSwitch;
        int32_t itemFlags;
        int32_t requests;  // switch requests the rules see
        bool waitsAfter;   // next primary moved 0.3 s on
    } cases[] = {
        {"rules switch", true, 0, 1, true},
        {"rules refuse", false, 0, 1, false},
        {"weapon forbids switching when empty", true, ITEM_FLAG_NOAUTOSWITCHEMPTY, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The test framework has already called SetUp once and will call TearDown once more at the
        // end. Tearing down before setting up keeps the calls paired and gives each case new
        // entities and a request count of 0.
        TearDown();
        SetUp();
        m_weapon->m_iClip1 = 0;
        m_player->m_iAmmo[m_bullet] = 0;
        m_weapon->script.iFlags = c.itemFlags;
        m_rules->answer = c.rulesSwitch;

        Think(WEAPON_BTN_ATTACK, WEAPON_BTN_ATTACK);
        EXPECT_EQ(m_rules->requests, 0) << "the first think only clicks";
        Advance(0.1f);
        Think(WEAPON_BTN_ATTACK);
        EXPECT_EQ(m_rules->requests, c.requests);
        // Without a request both recorded pointers are still null, so they are compared only when
        // one is expected.
        if (c.requests) {
            EXPECT_EQ(m_rules->lastCharacter, static_cast<C_BaseCombatCharacter*>(m_player));
            EXPECT_EQ(m_rules->lastWeapon, m_weapon);
        }
        if (c.waitsAfter) {
            EXPECT_FLOAT_EQ(m_weapon->m_flNextPrimaryAttack, Now() + 0.3f);
        }
        EXPECT_FALSE(m_weapon->m_bInReload) << "nothing to reload from";
        EXPECT_TRUE(m_player->volleys.empty());
    }
}

// ---------------------------------------------------------------------------
// Shots per think

TEST_F(WeaponThinkTest, IntervalZeroFiresExactlyOneShotPerThink) {
    m_weapon->interval = 0.0f;
    m_weapon->m_flNextPrimaryAttack = Now() - 5.0f;  // far behind: would be many shots at any interval
    for (int32_t think = 0; think < 3; ++think) {
        // Interval 0 cannot be used to count missed shots, so each think fires one however late it
        // is: three thinks, three volleys of one round, 10 - 3 = 7 left.
        Think(WEAPON_BTN_ATTACK);
        Advance(0.015f);
    }
    ASSERT_EQ(m_player->volleys.size(), 3u);
    for (const BulletShotInfo& volley : m_player->volleys) {
        EXPECT_EQ(volley.m_iShots, 1);
        EXPECT_EQ(volley.m_iAmmoType, m_bullet);
        EXPECT_EQ(volley.m_iTracerFreq, 2);
        EXPECT_FLOAT_EQ(volley.m_flDistance, 56755.84f);
    }
    EXPECT_EQ(m_weapon->m_iClip1, 7);
    EXPECT_EQ(Played("Weapon.Single"), 3);
    EXPECT_EQ(m_player->m_LastAnimationEvent, PLAYER_ANIM_ATTACK1);
}

TEST_F(WeaponThinkTest, CatchUpShotsFollowTheIntervalAndTheClip) {
    // 0.25 s behind at 0.1 s: three intervals have started.
    m_weapon->interval = 0.1f;
    // Shots fall due at -0.25, -0.15 and -0.05 s from now, which makes three, and the next at
    // +0.05 s. Repeated float additions are not exact, hence the tolerance when the time is
    // checked.
    m_weapon->m_flNextPrimaryAttack = Now() - 0.25f;
    Think(WEAPON_BTN_ATTACK);
    ASSERT_EQ(m_player->volleys.size(), 1u);
    EXPECT_EQ(m_player->volleys[0].m_iShots, 3);
    EXPECT_EQ(m_weapon->m_iClip1, 7);
    EXPECT_NEAR(m_weapon->m_flNextPrimaryAttack, Now() + 0.05f, 1e-4f);

    // The clip bounds the volley and loses no more than it holds.
    m_weapon->m_iClip1 = 2;
    // A second at 0.1 s asks for far more than two rounds, so here the clip is the limit. Setting
    // the time back also saves advancing the clock before the next volley.
    m_weapon->m_flNextPrimaryAttack = Now() - 1.0f;
    Think(WEAPON_BTN_ATTACK);
    ASSERT_EQ(m_player->volleys.size(), 2u);
    EXPECT_EQ(m_player->volleys[1].m_iShots, 2);
    EXPECT_EQ(m_weapon->m_iClip1, 0);
}

// Received attack times and game intervals that would keep the catch-up
// loop going for ever (or never add anything) end within the cap.
TEST_F(WeaponThinkTest, ShotCountEndsForAnyReceivedTimeAndInterval) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two rows would never catch up by adding alone. Near -1.0e6 neighbouring floats are
    // 0.0625 apart, so adding 1.0e-6 changes nothing, and minus infinity plus 0.1 is still minus
    // infinity. A NaN attack time fails every comparison with now, so no shot is ever due.
    struct Case {
        const char* label;
        float nextAttackOffset;  // from now; applied to an absolute value when not finite
        float interval;
        int32_t shots;  // before the clip limit
    } cases[] = {
        {"far past, tiny interval", -1.0e6f, 1.0e-6f, C_BaseCombatWeapon::kMaxShotsPerFire},
        {"minus infinity", -inf, 0.1f, C_BaseCombatWeapon::kMaxShotsPerFire},
        {"negative interval counts as 0", -1.0f, -0.5f, 1},
        {"infinite interval counts as 0", -1.0f, inf, 1},
        {"NaN interval counts as 0", -1.0f, nan, 1},
        {"NaN attack time never fires", nan, 0.1f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_player->volleys.clear();
        // Large enough that the cap, not the clip, ends the long volleys. The script's size is
        // raised with it so the clip does not count as over-full.
        m_weapon->m_iClip1 = 5000;
        m_weapon->script.iMaxClip1 = 5000;
        m_weapon->interval = c.interval;
        m_weapon->m_flNextPrimaryAttack =
            std::isfinite(c.nextAttackOffset) ? Now() + c.nextAttackOffset : c.nextAttackOffset;
        // Called directly rather than through a think, so the result shows the shot count alone.
        m_weapon->FirePrimary();
        // A count of 0 makes no ShootBullets call at all, so there may be no first volley to read.
        const int32_t fired = m_player->volleys.empty() ? 0 : m_player->volleys[0].m_iShots;
        EXPECT_EQ(fired, c.shots);
        EXPECT_EQ(m_weapon->m_iClip1, 5000 - c.shots);
        // At the cap the backlog is dropped and the next attack counts from now. Stepping on from
        // the old time would leave it at minus infinity, and every later think would fire a full
        // volley.
        if (c.shots == C_BaseCombatWeapon::kMaxShotsPerFire) {
            EXPECT_FLOAT_EQ(m_weapon->m_flNextPrimaryAttack, Now() + c.interval);
        }
    }
}

// ---------------------------------------------------------------------------
// Under water

TEST_F(WeaponThinkTest, UnderWaterWithoutUnderwaterFireClicksAndWaits) {
    // Level 3 is the one that stops this weapon; level 2 below does not. The click costs no round
    // but sets the next attack 0.2 s on, so holding the button does not click on every think.
    m_player->m_nWaterLevel = 3;
    m_weapon->m_bFiresUnderwater = false;
    Think(WEAPON_BTN_ATTACK, WEAPON_BTN_ATTACK);
    EXPECT_TRUE(m_player->volleys.empty());
    EXPECT_EQ(Played("Weapon.Empty"), 1);
    EXPECT_EQ(m_weapon->m_iClip1, 10);
    EXPECT_FLOAT_EQ(m_weapon->m_flNextPrimaryAttack, Now() + 0.2f);

    // Waist deep, or with a weapon that fires under water, it fires.
    m_player->m_nWaterLevel = 2;
    Advance(0.3f);
    Think(WEAPON_BTN_ATTACK);
    // Counts volleys, not rounds. The 0.3 s step passes the 0.2 s wait, and catching up may put
    // more than one round into the volley.
    EXPECT_EQ(m_player->volleys.size(), 1u);
    m_player->m_nWaterLevel = 3;
    m_weapon->m_bFiresUnderwater = true;
    Advance(0.3f);
    Think(WEAPON_BTN_ATTACK);
    EXPECT_EQ(m_player->volleys.size(), 2u);
}

// ---------------------------------------------------------------------------
// Activities

TEST_F(WeaponThinkTest, MissingActivityReturnsFalseAndChangesNothing) {
    ASSERT_TRUE(m_weapon->PlayActivity(ACT_VM_IDLE));
    const float idle = m_weapon->m_flTimeWeaponIdle;
    // Kept to show that the failed call did not restart the view model's sequence either, as well
    // as leaving the weapon's own state alone.
    const int32_t parity = m_viewModel->m_nAnimationParity;

    EXPECT_FALSE(m_weapon->PlayActivity(ACT_VM_SECONDARYATTACK));
    EXPECT_EQ(m_weapon->GetActivity(), ACT_VM_IDLE);
    EXPECT_EQ(m_weapon->GetIdealActivity(), ACT_VM_IDLE);
    EXPECT_EQ(m_weapon->GetIdealSequence(), 3);
    EXPECT_EQ(m_weapon->GetSequence(), 3);
    EXPECT_FLOAT_EQ(m_weapon->m_flTimeWeaponIdle, idle);
    EXPECT_EQ(m_viewModel->m_nAnimationParity, parity);
}

TEST_F(WeaponThinkTest, TransitionPlaysAsActivityTwoThenKeepIdealPlaysTheIdeal) {
    m_weapon->SetModelIndex(m_graphModel);
    ASSERT_TRUE(m_weapon->PlayActivity(ACT_VM_PRIMARYATTACK));
    EXPECT_EQ(m_viewModel->GetSequence(), 4);
    EXPECT_EQ(m_viewModel->GetWeapon(), m_weapon);

    // The attack's node leads to the idle's through sequence 6, so that plays first. The idle is
    // only remembered as the ideal activity, and the idle timer follows the bridge's 0.25 s.
    ASSERT_TRUE(m_weapon->PlayActivity(ACT_VM_IDLE));
    EXPECT_EQ(m_weapon->GetActivity(), ACT_TRANSITION);
    EXPECT_EQ(m_weapon->GetIdealActivity(), ACT_VM_IDLE);
    EXPECT_EQ(m_viewModel->GetSequence(), kTransitionSequence);
    EXPECT_FLOAT_EQ(m_weapon->m_flTimeWeaponIdle, Now() + kTransitionDuration);

    // While the transition runs on the view model the ideal waits.
    m_weapon->KeepIdealActivity();
    EXPECT_EQ(m_weapon->GetActivity(), ACT_TRANSITION);

    // No animation runs in this test, so the end of the bridge is set by hand. That flag on the
    // view model is what lets KeepIdealActivity go on to the remembered idle.
    m_viewModel->m_bSequenceFinished = true;
    m_weapon->KeepIdealActivity();
    EXPECT_EQ(m_weapon->GetActivity(), ACT_VM_IDLE);
    EXPECT_EQ(m_viewModel->GetSequence(), 3);
    EXPECT_FLOAT_EQ(m_weapon->m_flTimeWeaponIdle, Now() + 2.0f);
}

TEST_F(WeaponThinkTest, DrawNeverTransitionsAndHiddenHandNeither) {
    m_weapon->SetModelIndex(m_graphModel);
    ASSERT_TRUE(m_weapon->PlayActivity(ACT_VM_PRIMARYATTACK));
    // The same step from attack to idle as in the test above, but with the view model hidden there
    // is nobody to show the bridge to, so the idle starts at once.
    m_viewModel->AddEffectBits(EF_NODRAW);
    ASSERT_TRUE(m_weapon->PlayActivity(ACT_VM_IDLE));
    EXPECT_EQ(m_weapon->GetActivity(), ACT_VM_IDLE);
}

// ---------------------------------------------------------------------------
// Reload edges and safety

TEST_F(WeaponThinkTest, OverFullClipReloadsNothingAndGivesNothingBack) {
    m_weapon->m_iClip1 = 14;  // received above the script's 10
    // The room left is 10 - 14 = -4. Used as it stands, it would take 4 rounds out of the clip and
    // raise the owner's 30 to 34.
    EXPECT_FALSE(m_weapon->StartReload());
    EXPECT_FALSE(m_weapon->m_bInReload);
    // Called although no reload began, so the arithmetic at the end of a reload is tested without
    // StartReload's refusal in front of it.
    m_weapon->CompleteReload();
    EXPECT_EQ(m_weapon->m_iClip1, 14);
    EXPECT_EQ(m_player->m_iAmmo[m_bullet], 30);
}

TEST_F(WeaponThinkTest, ReloadTakesOnlyWhatTheOwnerCarries) {
    m_weapon->m_iClip1 = 4;
    m_player->m_iAmmo[m_bullet] = 3;
    ASSERT_TRUE(m_weapon->StartReload());
    // Completes at once instead of waiting 1.5 s. The clip has room for 6 but the owner carries 3,
    // so 3 move: 4 + 3 = 7, and none are left.
    m_weapon->CompleteReload();
    EXPECT_EQ(m_weapon->m_iClip1, 7);
    EXPECT_EQ(m_player->m_iAmmo[m_bullet], 0);
}

TEST_F(WeaponThinkTest, ReloadButtonStartsAReloadAndCancelStopsIt) {
    m_weapon->m_iClip1 = 3;
    Think(WEAPON_BTN_RELOAD, WEAPON_BTN_RELOAD);
    EXPECT_TRUE(m_weapon->m_bInReload);
    EXPECT_EQ(m_weapon->GetActivity(), ACT_VM_RELOAD);
    m_weapon->CancelReload();
    EXPECT_FALSE(m_weapon->m_bInReload);
}

TEST_F(WeaponThinkTest, SoundSlotsOutsideTheBlockReadAsEmpty) {
    // The qualified call below skips TestWeapon's override and reaches the base class's own range
    // check.
    C_BaseCombatWeapon& base = *m_weapon;
    for (int32_t slot : {-1, 14, 1000, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(slot);
        EXPECT_STREQ(base.C_BaseCombatWeapon::GetSoundName(slot), "");
        base.PlayScriptSound(slot);
        base.StopScriptSound(slot);
    }
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
}

TEST_F(WeaponThinkTest, ViewModelIndexOutsideTheHandsSelectsNone) {
    // The index is a received value, so it may be negative or far beyond the two hands and must be
    // checked before it selects a slot.
    for (int32_t received : {-1, 2, 1 << 30}) {
        SCOPED_TRACE(received);
        m_weapon->m_nViewModelIndex = received;
        EXPECT_EQ(m_weapon->OwnerHandViewModel(), nullptr);
        EXPECT_FALSE(m_weapon->IsShownInHand());
        // The activity still succeeds without a view model, because the sequence comes from the
        // weapon's own model.
        EXPECT_TRUE(m_weapon->PlayActivity(ACT_VM_IDLE));
    }
    m_weapon->m_nViewModelIndex = 0;
    EXPECT_EQ(m_weapon->OwnerHandViewModel(), m_viewModel);
}

// ---------------------------------------------------------------------------
// Deploy and put away

TEST_F(WeaponThinkTest, TakeOutDrawsAndPutAwayHolsters) {
    // Hidden beforehand, so being shown afterwards is TakeOut's doing.
    m_viewModel->AddEffectBits(EF_NODRAW);
    ASSERT_TRUE(m_weapon->TakeOut());
    EXPECT_EQ(m_weapon->GetActivity(), ACT_VM_DRAW);
    EXPECT_TRUE(m_weapon->IsShownInHand());
    EXPECT_FLOAT_EQ(m_weapon->m_flNextPrimaryAttack, Now() + 0.5f);
    EXPECT_FLOAT_EQ(m_player->m_flNextAttack, Now() + 0.5f);

    // Set by hand to stand for a reload under way, which putting the weapon away must drop.
    m_weapon->m_bInReload = true;
    ASSERT_TRUE(m_weapon->PutAway(nullptr));
    EXPECT_FALSE(m_weapon->m_bInReload);
    EXPECT_EQ(m_weapon->GetActivity(), ACT_VM_HOLSTER);
    // The clock has not moved since the draw set this to Now() + 0.5. The earlier time now
    // expected shows the holster's length replaces the old value and is not merely a minimum.
    EXPECT_FLOAT_EQ(m_player->m_flNextAttack, Now() + 0.4f);
}

TEST_F(WeaponThinkTest, DeployRefusedWhenEmptyAndNotAllowedToSwitchAway) {
    m_weapon->m_iClip1 = 0;
    m_player->m_iAmmo[m_bullet] = 0;
    m_weapon->script.bAutoSwitchFrom = false;
    EXPECT_FALSE(m_weapon->TakeOut());
    // Still the value of a weapon that has played nothing: the refusal comes before the draw
    // activity starts.
    EXPECT_EQ(m_weapon->GetActivity(), 0);
    m_weapon->script.bAutoSwitchFrom = true;
    EXPECT_TRUE(m_weapon->TakeOut());
}

// ---------------------------------------------------------------------------
// Ammunition queries and the activity at a rate

TEST_F(WeaponThinkTest, AmmunitionQueriesReadClipsThenTheOwner) {
    struct Case {
        const char* label;
        int32_t clip1;
        int32_t carried;
        bool owned;
        int32_t flags;
        bool primaryRounds, atAll, usable;
    } cases[] = {
        {"rounds in the clip", 3, 0, true, 0, true, true, true},
        {"empty clip, owner carries", 0, 5, true, 0, true, true, true},
        {"empty clip, owner carries none", 0, 0, true, 0, false, false, false},
        {"select on empty", 0, 0, true, ITEM_FLAG_SELECTONEMPTY, false, false, true},
        {"no owner: the weapon's own count", 0, 0, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_weapon->m_iClip1 = c.clip1;
        m_player->m_iAmmo[m_bullet] = c.carried;
        m_weapon->script.iFlags = c.flags;
        // The last row takes the owner away and nothing gives it back, so the checks after the
        // loop run on a weapon without one.
        m_weapon->AssignOwner(c.owned ? m_player : nullptr);
        EXPECT_EQ(m_weapon->HasPrimaryRounds(), c.primaryRounds);
        EXPECT_EQ(m_weapon->HasAmmoAtAll(), c.atAll);
        // Differs from HasAmmoAtAll only in the ITEM_FLAG_SELECTONEMPTY row, where a weapon
        // without a round may still be chosen.
        EXPECT_EQ(m_weapon->HasUsableAmmo(), c.usable);
    }
    // A weapon that uses no ammunition always has some.
    m_weapon->m_iPrimaryAmmoType = -1;
    EXPECT_TRUE(m_weapon->HasAmmoAtAll());
    EXPECT_TRUE(m_weapon->HasUsableAmmo());
}

TEST_F(WeaponThinkTest, ActivityAtARateCapsThePlaybackAndFallsBackToIdle) {
    struct Case {
        int32_t activity;
        float rate;
        int32_t sequence;
        float playback;
    } cases[] = {
        {ACT_VM_RELOAD, 0.75f, 5, 2.0f},                                            // 1.5 s over 0.75
        {ACT_VM_RELOAD, 0.01f, 5, 12.0f},                                           // capped
        {ACT_VM_RELOAD, 0.0f, 5, 1.0f},                                             // no rate: normal speed
        {ACT_VM_RELOAD, -3.0f, 5, 1.0f},  {ACT_VM_SECONDARYATTACK, 1.0f, 3, 2.0f},  // missing: idle's 2 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The rate is the time in seconds the sequence should take, so playback is its own length
        // over that: 1.5 / 0.75 = 2, while 1.5 / 0.01 = 150 is cut to 12. A missing activity plays
        // the idle and still returns true, unlike PlayActivity, which returns false.
        EXPECT_TRUE(m_weapon->PlayActivityAtRate(c.activity, c.rate));
        EXPECT_EQ(m_weapon->GetSequence(), c.sequence);
        EXPECT_FLOAT_EQ(m_weapon->m_flPlaybackRate, c.playback);
    }
}

}  // namespace
}  // namespace qmtest
