// The game's weapon base: its receive tables and class record, the precache
// and its error, the stamina an attack costs, which attack a command runs,
// the refire delay, owner-only and predicted sounds, and when the weapon is
// drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "effects/predictionsystem.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/netclasses.h"
#include "frame/prediction.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"
#include "game/weapons/c_base_combat_weapon.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "plinth/dbg.h"
#include "support/filesandbox.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// ---------------------------------------------------------------------------
// Tables and class record

struct PropRow {
    // One expected row of a receive table. Position counts too, because rows are compared index by
    // index.
    const char* name;
    NetPropType type;
};

void ExpectTable(const NetReceiveTable& table, const char* name, const std::vector<PropRow>& rows) {
    EXPECT_STREQ(table.GetName(), name);
    // Stops before the loop could ask for a row the table does not have. A fatal failure in a
    // helper returns from the helper alone, so the calling test goes on to its next table.
    ASSERT_EQ(table.GetNumProps(), static_cast<int32_t>(rows.size())) << name;
    for (size_t i = 0; i < rows.size(); ++i) {
        const NetReceiveProp* prop = table.GetProp(static_cast<int32_t>(i));
        EXPECT_STREQ(prop->m_pVarName, rows[i].name) << name << " #" << i;
        EXPECT_EQ(prop->m_RecvType, rows[i].type) << rows[i].name;
    }
}

TEST(BaseCombatWeaponTables, NoBaseClassAndTheTwoLocalTables) {
    ExpectTable(DT_base_combat_weapon::g_RecvTable, "DT_base_combat_weapon",
                {{"LocalWeaponData", DPT_DataTable},
                 {"LocalActiveWeaponData", DPT_DataTable},
                 {"m_iViewModelIndex", DPT_Int},
                 {"m_iState", DPT_Int},
                 {"m_hOwner", DPT_Int}});
    ExpectTable(DT_local_weapon_data::g_RecvTable, "DT_local_weapon_data", {{"m_nViewModelIndex", DPT_Int}});
    ExpectTable(DT_local_active_weapon_data::g_RecvTable, "DT_local_active_weapon_data",
                {{"m_flNextPrimaryAttack", DPT_Float},
                 {"m_flNextSecondaryAttack", DPT_Float},
                 {"m_nNextThinkTick", DPT_Int},
                 {"m_flTimeWeaponIdle", DPT_Float}});
    // The owner arrives as an integer, so its type says nothing about its meaning. The proxy is
    // what turns the number into an entity handle, and it has to be checked separately.
    EXPECT_EQ(DT_base_combat_weapon::g_RecvTable.GetProp(4)->m_ProxyFn, &NetProxy_EntityHandle);
}

// ---------------------------------------------------------------------------
// The fixture: a local player and another player of the game's class, a
// weapon script in a sandbox, and the sounds the tests play.

constexpr int32_t kLocalIndex = 1;
constexpr int32_t kOtherIndex = 2;
constexpr int32_t kWeaponIndex = 20;
// Serves both as the map class name and as the script's file name, so the precache finds
// game/scripts/weapon_test_bite.txt through the weapon's class.
constexpr const char* kScriptName = "weapon_test_bite";

// A game weapon whose map class name is the test script's, and whose
// attacks and idle handling are counted rather than run.
class TestWeapon : public c_base_combat_weapon {
public:
    // Made with new instead of by the network layer, so it enters itself in the entity list.
    // Sounds that come from the weapon are later recognised by this index, 20.
    TestWeapon() {
        index = kWeaponIndex;
        ClientEntityList().AddNetworkableEntity(this, kWeaponIndex);
    }
    // Adds no fields of its own; what counts is the class name, which must be the same string as
    // in the class map entry below for the weapon to be found under the script's name. The array
    // has one empty element because C++ allows no empty array, and both objects are static because
    // callers keep using the returned pointer.
    datadesc_t* GetPredictionFieldList() override {
        static fielddesc_t s_Fields[] = {fielddesc_t{}};
        static datadesc_t s_Desc =
            DataDesc_Make(s_Fields, "test_bite_weapon", c_base_combat_weapon::GetPredictionFieldList());
        return &s_Desc;
    }
    // The counting versions do not call the base, so they leave the next attack time alone. The
    // base's own refire delay is therefore tested with a networked weapon instead.
    void FirePrimary() override { ++primary; }
    void FireSecondary() override { ++secondary; }
    void RunIdle() override { ++idles; }
    int32_t primary = 0, secondary = 0, idles = 0;
};

// Runs once during static initialisation, before any test starts, so the mapping exists for the
// whole run and is not added again by each SetUp.
const bool g_TestWeaponMapped = [] {
    Get_ClassMap()->Add(kScriptName, "test_bite_weapon", static_cast<int32_t>(sizeof(TestWeapon)), nullptr);
    return true;
}();

class HullRules : public C_MultiplayRules {
public:
    const GameRulesViewVectors* GetHullTable() const override { return &vectors; }
    GameRulesViewVectors vectors;
};

class GameWeaponTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)g_TestWeaponMapped;
        qmtest::BindEngineInterfaces(m_engine);
        // Well above zero, so that a moment before now and one after it can both be expressed.
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.015f;
        m_engine.globals.maxClients = 8;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        // Files asked for under "GAME" are read from the sandbox's "game" directory, which is why
        // Script() writes below game/scripts.
        m_sandbox.files.SetPathIdFolder("GAME", "game");
        m_net = std::make_unique<host::ClientNetworkLayer>(ClientClassList_Head(), &ClientEntityList(),
                                                           &m_engine.globals);
        m_rules = new HullRules;
        m_local = Player(kLocalIndex);
        m_other = Player(kOtherIndex);
        // Makes the first player the local one; prediction, owner-only sounds and drawing all
        // treat that player differently from the second.
        C_BasePlayer::SetLocalPlayer(m_local);
        host::SoundScriptEntry ownerOnly;
        ownerOnly.name = "Test.OwnerOnly";
        ownerOnly.waves = {"owner.wav"};
        ownerOnly.playToOwnerOnly = true;
        m_engine.soundEmitter.AddScript(ownerOnly);
        host::SoundScriptEntry heard;
        heard.name = "Test.Heard";
        heard.waves = {"heard.wav"};
        heard.soundLevel = 90;
        m_engine.soundEmitter.AddScript(heard);
        // The precache tests name these two in weapon data, and they need entries because strict
        // mode, set below, treats unknown names as no sound.
        for (const char* name : {"Bite.Shoot", "Bite.Miss"}) {
            host::SoundScriptEntry bite;
            bite.name = name;
            bite.waves = {"bite.wav"};
            m_engine.soundEmitter.AddScript(bite);
        }
        // Unknown names are no sounds, as the real sound scripts have it.
        m_engine.soundEmitter.SetStrict(true);
    }
    void TearDown() override {
        // The fixture owns the weapon and deletes it first, while players, rules and engine
        // bindings still exist. A test that made none leaves a null pointer, which delete accepts.
        delete m_weapon;
        C_BasePlayer::SetLocalPlayer(nullptr);
        // Delivers what is still queued while the entities it concerns are alive; after the
        // release below those entries would point at nothing.
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        delete m_rules;
        // Script records are cached globally by name, and the tests here reuse one name with
        // different contents. Without the clearing, a test could see the values of the one before.
        WeaponScripts_Clear();
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // Creates the player as the server would, with serial number 1, and delivers the queued change
    // notices before returning it. The result is null if the entity is not of the game's player
    // class.
    c_qm_player* Player(int32_t index) {
        auto* p = static_cast<C_BaseEntity*>(m_net->CreateEntity("qm_player", index, 1, {}));
        DataChangedQueue_Deliver();
        return dynamic_cast<c_qm_player*>(p);
    }
    // Wraps the body in the outer "WeaponData" block. It has to be called before Weapon(), because
    // the file is read while the weapon loads its assets.
    void Script(const std::string& body) {
        m_sandbox.Write(std::string("game/scripts/") + kScriptName + ".txt", "WeaponData\n{\n" + body + "}\n");
    }
    // A weapon of the test script, precached, held by `owner`.
    TestWeapon* Weapon(C_BaseEntity* owner) {
        // Overwrites the pointer without deleting an earlier weapon, so a test that calls this in
        // a loop must delete the old one first.
        m_weapon = new TestWeapon;
        m_weapon->LoadAssets();
        m_weapon->AssignOwner(owner);
        return m_weapon;
    }
    void Think(int32_t buttons) {
        // The buttons belong to the player, not to the weapon, so without a player owner the
        // argument has no effect and the weapon still gets its think call.
        if (c_qm_player* owner = m_weapon->player_owner()) owner->m_nButtons = buttons;
        m_weapon->ThinkAfterFrame();
    }
    float Now() const { return m_engine.globals.curtime; }

    host::FakeEngine m_engine;
    qmtest::FileSandbox m_sandbox{"qm_gameweapon_"};
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    HullRules* m_rules = nullptr;
    c_qm_player* m_local = nullptr;
    c_qm_player* m_other = nullptr;
    TestWeapon* m_weapon = nullptr;
};

TEST_F(GameWeaponTest, NetworkedWeaponFollowsItsOwnerAndAnswersItsNames) {
    ASSERT_NE(m_local, nullptr);
    // A networked handle has the entity index in its low 11 bits and the serial number above them:
    // index 1 with serial 1 is 1 + 2048 = 2049. The serial must match the one Player() used, or
    // the owner would not resolve.
    const int32_t ownerHandle = kLocalIndex | (1 << 11);
    auto* weapon = dynamic_cast<c_base_combat_weapon*>(static_cast<C_BaseEntity*>(m_net->CreateEntity(
        "base_combat_weapon", 30, 1,
        {ServerProp::Table("LocalWeaponData", {ServerProp::Int("m_nViewModelIndex", 1)}),
         ServerProp::Table("LocalActiveWeaponData", {ServerProp::Float("m_flNextPrimaryAttack", 12.5f),
                                                     ServerProp::Float("m_flNextSecondaryAttack", 13.5f),
                                                     ServerProp::Int("m_nNextThinkTick", 77),
                                                     ServerProp::Float("m_flTimeWeaponIdle", 14.5f)}),
         ServerProp::Int("m_iViewModelIndex", 5), ServerProp::Int("m_iState", 2),
         ServerProp::Int("m_hOwner", ownerHandle)})));
    // Run before the fields are read, so that the weapon has also handled the notice of its new
    // data.
    DataChangedQueue_Deliver();
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->m_nViewModelIndex, 1);
    EXPECT_FLOAT_EQ(weapon->m_flNextPrimaryAttack, 12.5f);
    EXPECT_FLOAT_EQ(weapon->m_flNextSecondaryAttack, 13.5f);
    EXPECT_EQ(weapon->m_nNextThinkTick, 77);
    EXPECT_FLOAT_EQ(weapon->m_flTimeWeaponIdle, 14.5f);
    EXPECT_EQ(weapon->m_iViewModelIndex, 5);
    EXPECT_EQ(weapon->m_iState, 2);
    EXPECT_EQ(weapon->player_owner(), m_local);
    EXPECT_STREQ(weapon->GetClassTypeName(), "base_combat_weapon");
    EXPECT_STREQ(weapon->GetTypeLabel(), "c_base_combat_weapon");
    EXPECT_STREQ(weapon->GetNetClassEntry()->m_pNetworkName, "base_combat_weapon");
    EXPECT_TRUE(weapon->IsClientPredicted());
    EXPECT_TRUE(weapon->m_costs_stamina);
    EXPECT_TRUE(weapon->WantsPrediction()) << "the local player's weapon is predicted";
    // The six added operations.
    EXPECT_EQ(weapon->weapon_id(), 0);
    EXPECT_FALSE(weapon->reserved_query());
    EXPECT_EQ(weapon->attack_activity(false), 1110);
    EXPECT_EQ(weapon->attack_activity(true), 1110);
    EXPECT_EQ(weapon->miss_activity(false), 192);
    EXPECT_EQ(weapon->miss_activity(true), 193);
}

// ---------------------------------------------------------------------------
// Precache

TEST_F(GameWeaponTest, PrecacheReadsTheScriptOfTheMapClassName) {
    Script("\"viewmodel\" \"models/v_bite.mdl\"\n"
           "\"primary_weapon\" { \"cycle_time\" \"0.5\" \"sound\" { \"shoot\" \"Bite.Shoot\" } }\n");
    // Registered before the weapon is made, because the view model's index is looked up while the
    // assets load.
    const int32_t model = m_engine.modelInfo.AddStudio("models/v_bite.mdl", Vector(), Vector(1, 1, 1));
    TestWeapon* weapon = Weapon(nullptr);
    // The script names no ammunition, and -1 is what marks a weapon without an ammunition type.
    EXPECT_EQ(weapon->m_iPrimaryAmmoType, -1);
    EXPECT_EQ(weapon->m_iSecondaryAmmoType, -1);
    EXPECT_EQ(weapon->m_iViewModelIndex, model);
    EXPECT_FLOAT_EQ(weapon->script().primary.cycle_time, 0.5f);
    EXPECT_FLOAT_EQ(weapon->FireInterval(), 0.5f) << "the refire delay is the primary's cycle time";
    const auto& cached = m_engine.soundEmitter.Precached();
    EXPECT_NE(std::find(cached.begin(), cached.end(), "Bite.Shoot"), cached.end());
}

// Global because the spew handler is a plain function without a context argument, so it has
// nowhere else to put the text.
std::vector<std::string> g_Messages;
void KeepMessages(SpewType, int, const char* text) { g_Messages.emplace_back(text); }

TEST_F(GameWeaponTest, MissingScriptPrintsTheClassNameAndStillPrecachesSounds) {
    // The record was made (and given sounds) by an earlier reader; the file
    // itself is gone.
    WeaponInfoHandle_t handle = FindOrAddWeaponInfo(kScriptName);
    auto* record = dynamic_cast<qm::weapon::info*>(GetWeaponInfoByHandle(handle));
    ASSERT_NE(record, nullptr);
    std::strcpy(record->secondary.sounds[qm::weapon::sound_miss], "Bite.Miss");
    g_Messages.clear();
    // Installed only around the creation of the weapon, so the list holds the precache's output
    // and little else.
    SpewOutput_Set(KeepMessages);
    TestWeapon* weapon = Weapon(nullptr);
    SpewOutput_Set(nullptr);
    EXPECT_NE(std::find(g_Messages.begin(), g_Messages.end(),
                        std::string("Error reading weapon data file for: ") + kScriptName + "\n"),
              g_Messages.end());
    // The failed read does not end the precache: the sound already in the record is still cached.
    const auto& cached = m_engine.soundEmitter.Precached();
    EXPECT_NE(std::find(cached.begin(), cached.end(), "Bite.Miss"), cached.end());
    // Nothing was read, so the cost keeps its default of zero.
    EXPECT_EQ(weapon->script().primary.stamina, 0.0f);
}

// ---------------------------------------------------------------------------
// Attacks

TEST_F(GameWeaponTest, AnAttackPaysItsStaminaFirstOrDoesNotHappen) {
    struct Case {
        const char* label;
        bool costs;
        float stamina;      // the owner's before
        int32_t attacks;    // primary attacks run
        float staminaAfter;
    } cases[] = {
        {"short of the cost", true, 4.0f, 0, 4.0f},
        {"exactly the cost", true, 5.0f, 1, 0.0f},
        {"more than the cost", true, 12.0f, 1, 7.0f},
        {"a weapon that costs nothing", false, 0.0f, 1, 0.0f},
    };
    Script("\"primary_weapon\" { \"stamina\" \"5\" }\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Null on the first pass, the previous row's weapon afterwards. A fresh weapon per row
        // starts its counters at zero.
        delete m_weapon;
        Weapon(m_local)->m_costs_stamina = c.costs;
        m_local->m_stamina = c.stamina;
        // The attack times stay as the new weapon has them, and the clock at 10 seconds is already
        // past them, so stamina alone decides here.
        Think(WEAPON_BTN_ATTACK);
        EXPECT_EQ(m_weapon->primary, c.attacks);
        EXPECT_FLOAT_EQ(m_local->m_stamina, c.staminaAfter);
        EXPECT_EQ(m_weapon->idles, 0) << "a failed payment is no idle frame either";
    }
}

TEST_F(GameWeaponTest, TheButtonsAndAttackTimesPickTheAttack) {
    struct Case {
        const char* label;
        int32_t buttons;
        // Zero sets the attack time to exactly the current time, which already counts as ready;
        // 0.5 puts it half a second ahead.
        float primaryReady, secondaryReady;  // seconds from now
        int32_t primary, secondary, idles;
    } cases[] = {
        {"attack", WEAPON_BTN_ATTACK, 0.0f, 0.0f, 1, 0, 0},
        {"both buttons: the primary wins", WEAPON_BTN_ATTACK | WEAPON_BTN_ATTACK2, 0.0f, 0.0f, 1, 0, 0},
        {"second button alone", WEAPON_BTN_ATTACK2, 0.0f, 0.0f, 0, 1, 0},
        {"primary not ready: the second button's turn", WEAPON_BTN_ATTACK | WEAPON_BTN_ATTACK2, 0.5f, 0.0f, 0, 1,
         0},
        {"primary not ready", WEAPON_BTN_ATTACK, 0.5f, 0.0f, 0, 0, 1},
        {"secondary not ready", WEAPON_BTN_ATTACK2, 0.0f, 0.5f, 0, 0, 1},
        {"nothing held", 0, 0.0f, 0.0f, 0, 0, 1},
    };
    // The two costs differ, so the stamina left tells which attack was paid for: from 10, a
    // primary leaves 9, a secondary 7 and an idle frame 10.
    Script("\"primary_weapon\" { \"stamina\" \"1\" }\n\"secondary_weapon\" { \"stamina\" \"3\" }\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        delete m_weapon;
        Weapon(m_local);
        m_local->m_stamina = 10.0f;
        m_weapon->m_flNextPrimaryAttack = Now() + c.primaryReady;
        m_weapon->m_flNextSecondaryAttack = Now() + c.secondaryReady;
        Think(c.buttons);
        EXPECT_EQ(m_weapon->primary, c.primary);
        EXPECT_EQ(m_weapon->secondary, c.secondary);
        // Idle handling runs when no attack was picked, including when a button is held but its
        // attack is not ready yet. That differs from an attack picked but not affordable, which
        // runs neither.
        EXPECT_EQ(m_weapon->idles, c.idles);
        EXPECT_FLOAT_EQ(m_local->m_stamina, 10.0f - c.primary * 1.0f - c.secondary * 3.0f)
            << "each attack pays its own cost";
    }
}

TEST_F(GameWeaponTest, WithoutAPlayerOwnerNothingRunsAndBoneAccessIsBalanced) {
    Script("");
    Weapon(nullptr);
    // Think() finds no player to give the button to, and the weapon must return before it picks an
    // attack or handles idling.
    Think(WEAPON_BTN_ATTACK);
    EXPECT_EQ(m_weapon->primary + m_weapon->secondary + m_weapon->idles, 0);

    // Bone access is a global nesting count, so an unbalanced opening would leak into later code.
    // It is read before the frame that has an owner and compared after it.
    const int32_t depth = C_BaseAnimating::BoneAccessDepth();
    m_weapon->AssignOwner(m_local);
    Think(0);
    EXPECT_EQ(m_weapon->idles, 1);
    EXPECT_EQ(C_BaseAnimating::BoneAccessDepth(), depth) << "the weapon closes the bone access it opened";
}

TEST_F(GameWeaponTest, TheBasePrimaryAttackWaitsTheCycleTime) {
    Script("\"primary_weapon\" { \"cycle_time\" \"0.4\" }\n");
    // The real class rather than TestWeapon, whose counting attack would never set the next attack
    // time.
    auto* weapon = dynamic_cast<c_base_combat_weapon*>(
        static_cast<C_BaseEntity*>(m_net->CreateEntity("base_combat_weapon", 31, 1, {})));
    ASSERT_NE(weapon, nullptr);
    // The networked weapon reads the script of its own class's name.
    WeaponInfoHandle_t handle = InvalidWeaponInfoHandle();
    // Nobody wrote a script under this weapon's own class name, so the test's script is loaded by
    // hand and its handle put into the weapon on the next line.
    ASSERT_TRUE(LoadWeaponScriptForHandle(&m_sandbox.files, kScriptName, &handle, nullptr));
    weapon->m_hWeaponFileInfo = handle;
    weapon->AssignOwner(m_local);
    weapon->m_flNextPrimaryAttack = Now();
    m_local->m_nButtons = WEAPON_BTN_ATTACK;
    weapon->ThinkAfterFrame();
    // The delay counts from the current time: 10 seconds plus the script's 0.4 gives 10.4.
    EXPECT_FLOAT_EQ(weapon->m_flNextPrimaryAttack, Now() + 0.4f);
}

// ---------------------------------------------------------------------------
// Sounds

TEST_F(GameWeaponTest, SoundsReachWhomTheScriptSays) {
    // An empty block still creates the file, so the weapon loads without a read error and with
    // default values.
    Script("");
    Weapon(m_local);
    m_weapon->play_sound("Test.OwnerOnly", 0.25f);
    m_weapon->play_sound("Test.Heard", 0.0f);
    m_weapon->play_sound("", 0.0f);
    m_weapon->play_sound("Test.Unknown", 0.0f);
    // A reference to the live list, not a copy, so the later size checks see the sounds added
    // after this line.
    const auto& emitted = m_engine.engineSound.Emitted();
    ASSERT_EQ(emitted.size(), 2u) << "empty and unknown names play nothing";
    EXPECT_EQ(emitted[0].recipients, std::vector<int32_t>{kLocalIndex});
    EXPECT_EQ(emitted[0].entityIndex, kLocalIndex);
    EXPECT_FLOAT_EQ(emitted[0].startTime, 0.25f);
    // Although the weapon plays it, the sound is attached to the player who holds it, and so has
    // index 1 and not 20.
    EXPECT_EQ(emitted[1].entityIndex, kLocalIndex) << "a heard sound comes from the owner";

    // Another player's owner-only sound reaches nobody here; without an
    // owner it does not play at all, while a heard one comes from the weapon.
    m_weapon->AssignOwner(m_other);
    m_weapon->play_sound("Test.OwnerOnly", 0.0f);
    ASSERT_EQ(emitted.size(), 3u);
    // The emission is still recorded, with an empty list of recipients. Playing to nobody is thus
    // distinct from not playing, which would leave the size at 2.
    EXPECT_TRUE(emitted[2].recipients.empty());
    m_weapon->AssignOwner(nullptr);
    m_weapon->play_sound("Test.OwnerOnly", 0.0f);
    m_weapon->play_sound("Test.Heard", 0.0f);
    // Of the two calls without an owner just one adds an entry: 3 becomes 4, and the entry is the
    // heard sound.
    ASSERT_EQ(emitted.size(), 4u);
    EXPECT_EQ(emitted[3].entityIndex, kWeaponIndex);
}

TEST_F(GameWeaponTest, APredictedWeaponIsHeardOnlyTheFirstTime) {
    Script("");
    Weapon(m_local);
    // The first pass is a command predicted for the first time, the second the same command run
    // again after a correction. Without the distinction the player would hear the sound twice.
    for (bool firstTime : {true, false}) {
        prediction->SetPredictionFlagsForTest(true, firstTime);
        IPredictionSystem::SuppressEvents(!firstTime);
        m_weapon->play_sound("Test.Heard", 0.0f);
        m_weapon->play_sound("Test.OwnerOnly", 0.0f);
    }
    // The suppression and the prediction flags are global, so both are put back before the test
    // ends and later tests find them off.
    IPredictionSystem::SuppressEvents(false);
    prediction->SetPredictionFlagsForTest(false, false);
    const auto& emitted = m_engine.engineSound.Emitted();
    int32_t heard = 0;
    // Counts listeners rather than emissions, because a sound that reaches nobody may still be in
    // the list. The first pass contributes one listener for each of its two sounds, the second
    // none.
    for (const host::EmittedSound& sound : emitted) heard += static_cast<int32_t>(sound.recipients.size());
    EXPECT_EQ(heard, 2) << "the re-run command's two sounds reach nobody";
}

TEST_F(GameWeaponTest, StopSoundPicksTheEntity) {
    Script("");
    Weapon(m_local);
    m_weapon->stop_sound("Test.OwnerOnly");
    m_weapon->stop_sound("Test.Heard");
    m_weapon->stop_sound("");
    m_weapon->stop_sound("Test.Unknown");
    m_weapon->AssignOwner(nullptr);
    m_weapon->stop_sound("Test.OwnerOnly");
    m_weapon->stop_sound("Test.Heard");
    const auto& stopped = m_engine.engineSound.Stopped();
    // Two stops with an owner, none for the empty and the unknown name, and one of the two without
    // an owner. Stopping follows the same choice of entity as playing, otherwise a stop would miss
    // the sound it is meant for.
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(stopped[0].entityIndex, kLocalIndex);
    EXPECT_EQ(stopped[1].entityIndex, kLocalIndex);
    EXPECT_EQ(stopped[2].entityIndex, kWeaponIndex);
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(GameWeaponTest, DrawnOnlyWhereTheOwnerAllows) {
    struct Case {
        const char* label;
        int32_t owner;  // 0 none
        // In the rows below 2 is a weapon in active use and 1 one that is merely carried. The
        // state matters just for another player's weapon.
        int32_t state;
        bool noDraw;
        bool drawn;
    } cases[] = {
        {"no-draw bit", 0, 0, true, false},
        {"lying in the world", 0, 0, false, true},
        {"the local player's own", kLocalIndex, 2, false, false},
        {"another player's active weapon", kOtherIndex, 2, false, true},
        {"another player's carried weapon", kOtherIndex, 1, false, false},
        {"another player's, hidden", kOtherIndex, 2, true, false},
    };
    Script("");
    Weapon(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One weapon serves all rows, so owner, state and effect bits are each set anew; a value
        // left from the row before would falsify the next.
        m_weapon->AssignOwner(c.owner == kLocalIndex ? m_local : c.owner == kOtherIndex ? m_other : nullptr);
        m_weapon->m_iState = c.state;
        m_weapon->SetEffectBits(c.noDraw ? EF_NODRAW : 0);
        EXPECT_EQ(m_weapon->WantsToDraw(), c.drawn);
    }
}

TEST_F(GameWeaponTest, EquipClearsTheAttackWaitAndTakesTheViewModel) {
    Script("\"viewmodel\" \"models/v_bite.mdl\"\n");
    m_engine.modelInfo.AddStudio("models/v_bite.mdl", Vector(), Vector(1, 1, 1));
    Weapon(nullptr);
    // Far beyond the clock's 10 seconds, so a wait left over from an earlier owner would be
    // noticed.
    m_weapon->m_flNextPrimaryAttack = 99.0f;
    m_weapon->m_flNextSecondaryAttack = 99.0f;
    // Set beforehand so that its absence afterwards is the work of HandTo(). The later check looks
    // at this bit alone.
    m_weapon->SetEffectBits(0x100);
    m_weapon->HandTo(m_other);
    EXPECT_EQ(m_weapon->player_owner(), m_other);
    // Both waits end at the current time instead of at zero, which makes the weapon ready from the
    // moment it is handed over.
    EXPECT_FLOAT_EQ(m_weapon->m_flNextPrimaryAttack, Now());
    EXPECT_FLOAT_EQ(m_weapon->m_flNextSecondaryAttack, Now());
    EXPECT_EQ(m_weapon->m_fEffects & 0x100, 0);
    EXPECT_EQ(m_weapon->GetModelSlot(), m_weapon->m_iViewModelIndex);
}

}  // namespace
