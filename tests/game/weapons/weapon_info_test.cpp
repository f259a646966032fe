// The game's weapon script record: every key of both attacks with its
// default, the projectile model's two defaults, the effect code, the order
// sounds are cached in, long and out-of-range values, and the database
// handing out the game's record.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "game/weapons/weapon_info.h"
#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/filesandbox.h"
#include "tests/entities/enginebinding.h"

namespace {

using qm::weapon::attack;
using qm::weapon::info;

// Each test gets a fresh fake engine that records the sounds cached and the model indexes asked
// for, and the tests read those records back through m_engine.
class WeaponInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        // The sound emitter global is set here by hand and nulled in TearDown, because it points
        // into m_engine, which dies with the fixture.
        g_pSoundEmitter = &m_engine.soundEmitter;
    }
    void TearDown() override {
        // The script database outlives a single test, so it is emptied here, while the engine
        // interfaces are still bound. Otherwise a record loaded by one test could be found by the
        // next.
        WeaponScripts_Clear();
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // Parses a script body as the database would.
    void Parse(info& record, const std::string& body, const char* name = "weapon_ant_soldier_acid") {
        // The tree lives just for this call. Tests read the record's texts after Destroy, so
        // ParseScript has to copy what it keeps rather than point into the tree.
        KeyValues* tree = new KeyValues("WeaponData");
        // The root block is added here, so callers write just the keys inside it. A failed ASSERT
        // leaves this helper alone: the calling test carries on with an unparsed record and fails
        // at its own checks.
        ASSERT_TRUE(tree->LoadFromText("test.txt", ("WeaponData\n{\n" + body + "}\n").c_str()));
        record.ParseScript(tree, name);
        tree->Destroy();
    }

    host::FakeEngine m_engine;
};

// Every number, flag and name of an attack that was never given.
void ExpectDefaults(const attack& a, const char* label) {
    // The label is printed with each failure below, which tells the primary attack from the
    // secondary when one test checks both.
    SCOPED_TRACE(label);
    EXPECT_FALSE(a.charge_hold_release);
    EXPECT_FALSE(a.aim);
    EXPECT_FALSE(a.bash);
    // A float field added to the attack has to be added here too, or its default goes unchecked.
    // Exact comparison is fine because zero has an exact float value.
    const float numbers[] = {a.hold_time,     a.cycle_time,         a.stamina,        a.stamina_per_second,
                             a.damage_player, a.damage_structure,   a.min_angle,      a.max_angle,
                             a.punch,         a.melee_radius_damage, a.projectile_speed, a.projectile_radius_damage,
                             a.start_up,      a.start_forward,      a.start_right,    a.gravity,
                             a.hit_duration};
    for (float n : numbers) EXPECT_EQ(n, 0.0f);
    EXPECT_EQ(a.upgrade, 0);
    EXPECT_EQ(a.effect, 0);
    // The one number here whose default is not zero: an attack that says nothing about it has a
    // limit of 1.
    EXPECT_EQ(a.max_hit, 1);
    EXPECT_STREQ(a.prefix, "");
    EXPECT_STREQ(a.aim_prefix, "");
    // Holds for an attack without a projectile block. An empty projectile block already fills in a
    // model, so such an attack must not be passed to this helper.
    EXPECT_STREQ(a.projectile_model, "");
    for (int32_t s = 0; s < qm::weapon::kAttackSounds; ++s) EXPECT_STREQ(a.sounds[s], "") << s;
}

TEST_F(WeaponInfoTest, MissingBlocksKeepEveryDefault) {
    info record;
    // A secondary attack with empty sub-blocks: the blocks exist, their keys do not.
    Parse(record, "\"printname\" \"Acid\"\n\"secondary_weapon\" { \"melee\" { } \"damage\" { } \"sound\" { } }\n");
    // The two attacks reach their defaults by different routes: the primary has no block at all,
    // while the secondary has blocks in which each key lookup finds nothing.
    ExpectDefaults(record.primary, "no primary block");
    ExpectDefaults(record.secondary, "empty sub-blocks");
    EXPECT_STREQ(record.szPrintName, "Acid") << "the common keys are still read";
    EXPECT_TRUE(record.bParsedScript);
    // The name belongs to the record type; the script name handed to Parse,
    // "weapon_ant_soldier_acid", does not show up here.
    EXPECT_STREQ(record.name(), "info");
}

TEST_F(WeaponInfoTest, EveryKeyLandsInItsField) {
    info record;
    // Within each block the numbers differ, so a key read into a neighbour's field is caught. The
    // key "radius_damage" appears in both melee (64) and projectile (12), which shows that each is
    // looked up in its own block.
    Parse(record,
          "\"primary_weapon\" {\n"
          "  \"charge_hold_release\" \"0.5\" \"hold_time\" \"1.5\" \"cycle_time\" \"0.75\"\n"
          "  \"stamina\" \"5\" \"stamina_per_second\" \"2.5\" \"upgrade\" \"3\"\n"
          "  \"animation\" { \"prefix\" \"bite\" \"aim_prefix\" \"aim_bite\" \"aim\" \"1\" }\n"
          "  \"damage\" { \"player\" \"20\" \"structure\" \"35\" }\n"
          "  \"melee\" { \"bash\" \"1\" \"min_angle\" \"-30\" \"max_angle\" \"45\" \"radius_damage\" \"64\"\n"
          "              \"punch\" \"2\" \"max_hit\" \"3.9\" }\n"
          "  \"projectile\" { \"speed\" \"900\" \"radius_damage\" \"12\" \"start_up\" \"1\" \"start_forward\" \"2\"\n"
          "                   \"start_right\" \"3\" \"gravity\" \"0.4\" \"model\" \"models/spit.mdl\" }\n"
          "  \"hit_effect\" { \"duration\" \"4\" \"effect\" \"SLOWDOWN\" }\n"
          "}\n");
    const attack& a = record.primary;
    // The script gives 0.5, which an integer read would turn into 0 and so into false. The flag
    // therefore has to be read as a float and compared with zero.
    EXPECT_TRUE(a.charge_hold_release) << "any number but 0 is true";
    EXPECT_FLOAT_EQ(a.hold_time, 1.5f);
    EXPECT_FLOAT_EQ(a.cycle_time, 0.75f);
    EXPECT_FLOAT_EQ(a.stamina, 5.0f);
    EXPECT_FLOAT_EQ(a.stamina_per_second, 2.5f);
    EXPECT_EQ(a.upgrade, 3);
    EXPECT_STREQ(a.prefix, "bite");
    EXPECT_STREQ(a.aim_prefix, "aim_bite");
    EXPECT_TRUE(a.aim);
    EXPECT_FLOAT_EQ(a.damage_player, 20.0f);
    EXPECT_FLOAT_EQ(a.damage_structure, 35.0f);
    EXPECT_TRUE(a.bash);
    EXPECT_FLOAT_EQ(a.min_angle, -30.0f);
    EXPECT_FLOAT_EQ(a.max_angle, 45.0f);
    EXPECT_FLOAT_EQ(a.melee_radius_damage, 64.0f);
    EXPECT_FLOAT_EQ(a.punch, 2.0f);
    // The script gives 3.9: truncating yields 3, where rounding would yield 4.
    EXPECT_EQ(a.max_hit, 3) << "read as a number and truncated";
    EXPECT_FLOAT_EQ(a.projectile_speed, 900.0f);
    EXPECT_FLOAT_EQ(a.projectile_radius_damage, 12.0f);
    EXPECT_FLOAT_EQ(a.start_up, 1.0f);
    EXPECT_FLOAT_EQ(a.start_forward, 2.0f);
    EXPECT_FLOAT_EQ(a.start_right, 3.0f);
    EXPECT_FLOAT_EQ(a.gravity, 0.4f);
    EXPECT_STREQ(a.projectile_model, "models/spit.mdl");
    EXPECT_FLOAT_EQ(a.hit_duration, 4.0f);
    EXPECT_EQ(a.effect, qm::weapon::kHitEffectSlowdown);
    EXPECT_STREQ(record.szAnimationPrefix, "bite") << "the common record gets the primary prefix";
    // Also shows that nothing read for the primary attack spills into the secondary.
    ExpectDefaults(record.secondary, "no secondary block");
}

TEST_F(WeaponInfoTest, ProjectileModelDefaultsOnlyInsideABlock) {
    struct Case {
        const char* body;
        const char* model;
    } cases[] = {
        {"\"primary_weapon\" { \"projectile\" { \"speed\" \"1\" } }\n", "models/weapons/projectiles/acid.mdl"},
        {"\"primary_weapon\" { \"cycle_time\" \"1\" }\n", ""},
        {"\"primary_weapon\" { \"projectile\" { \"model\" \"models/x.mdl\" } }\n", "models/x.mdl"},
    };
    for (const Case& c : cases) {
        // A new record for each case, so that a model left by the case before cannot satisfy the
        // check.
        info record;
        Parse(record, c.body);
        EXPECT_STREQ(record.primary.projectile_model, c.model) << c.body;
    }
}

TEST_F(WeaponInfoTest, OnlySlowdownInAnyCaseIsAnEffect) {
    struct Case {
        const char* text;
        int32_t code;
    } cases[] = {{"slowdown", 4}, {"SlowDown", 4}, {"SLOWDOWN", 4}, {"slow", 0}, {"slowdown2", 0}, {"", 0}};
    for (const Case& c : cases) {
        info record;
        Parse(record, std::string("\"primary_weapon\" { \"hit_effect\" { \"effect\" \"") + c.text + "\" } }\n");
        // The whole text has to match apart from case: "slow" is too short and "slowdown2" too
        // long, and both give 0, the same code as an empty text.
        EXPECT_EQ(record.primary.effect, c.code) << '"' << c.text << '"';
    }
}

TEST_F(WeaponInfoTest, SoundsAreCachedInReadOrderWithTheModels) {
    info record;
    // The file lists the sounds in another order than they are read.
    Parse(record,
          "\"viewmodel\" \"models/v_acid.mdl\"\n"
          "\"primary_weapon\" {\n"
          "  \"sound\" { \"hit\" \"P.Hit\" \"swing\" \"P.Swing\" \"miss\" \"P.Miss\" \"explode\" \"P.Explode\"\n"
          "              \"charge\" \"P.Charge\" \"hold\" \"P.Hold\" \"shoot\" \"P.Shoot\" }\n"
          "  \"projectile\" { }\n"
          "}\n"
          "\"secondary_weapon\" { \"sound\" { \"miss\" \"S.Miss\" \"shoot\" \"S.Shoot\" } }\n");
    // Read order is shoot, hold, charge, explode, miss, swing, hit, with the whole primary attack
    // before the secondary. The secondary names two sounds, so it adds two entries and its five
    // empty ones add none.
    const std::vector<std::string> expected = {"P.Shoot", "P.Hold",  "P.Charge", "P.Explode", "P.Miss",
                                               "P.Swing", "P.Hit",   "S.Shoot",  "S.Miss"};
    EXPECT_EQ(m_engine.soundEmitter.Precached(), expected);
    EXPECT_STREQ(record.primary.sound(qm::weapon::sound_explode), "P.Explode");
    EXPECT_STREQ(record.secondary.sound(qm::weapon::sound_hit), "") << "an unnamed sound stays empty";

    // The primary's empty projectile block asks for the default model. The secondary has no
    // projectile block, so there is no third query.
    const std::vector<std::string>& models = m_engine.modelInfo.IndexQueries();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0], "models/v_acid.mdl") << "the view model first";
    EXPECT_EQ(models[1], "models/weapons/projectiles/acid.mdl");
}

TEST_F(WeaponInfoTest, PrecacheCachesTheNamedSoundsOfBothAttacks) {
    info record;
    // The names are written straight into the record, hit before shoot. The result still lists
    // shoot first, so the order comes from the sound index and not from the order of filling.
    std::strcpy(record.primary.sounds[qm::weapon::sound_hit], "P.Hit");
    std::strcpy(record.primary.sounds[qm::weapon::sound_shoot], "P.Shoot");
    std::strcpy(record.secondary.sounds[qm::weapon::sound_charge], "S.Charge");
    // Nothing was parsed in this test, so the emitter's list holds what this one call cached.
    record.precache_sounds();
    EXPECT_EQ(m_engine.soundEmitter.Precached(), (std::vector<std::string>{"P.Shoot", "P.Hit", "S.Charge"}));
}

// Scripts are outside data: long texts are cut, and numbers far outside
// what a field holds are held at its ends.
TEST_F(WeaponInfoTest, LongTextsAreCutAndHugeNumbersSaturate) {
    // 300 characters overrun both the attack's texts, which keep 255, and the common prefix, which
    // keeps 15.
    const std::string longName(300, 'p');
    info record;
    Parse(record, "\"primary_weapon\" { \"animation\" { \"prefix\" \"" + longName +
                      "\" } \"melee\" { \"max_hit\" \"1e20\" } \"sound\" { \"shoot\" \"" + longName +
                      "\" } }\n");
    EXPECT_EQ(std::strlen(record.primary.prefix), 255u);
    EXPECT_EQ(std::strlen(record.primary.sounds[qm::weapon::sound_shoot]), 255u);
    EXPECT_EQ(std::strlen(record.szAnimationPrefix), 15u) << "the common prefix keeps its terminator";
    // 1e20 is far above 2147483647, the largest int32_t. Converting such a float directly is
    // undefined in C++, so the value must be clamped before the conversion.
    EXPECT_EQ(record.primary.max_hit, std::numeric_limits<int32_t>::max());
    info negative;
    Parse(negative, "\"secondary_weapon\" { \"melee\" { \"max_hit\" \"-1e20\" } }\n");
    EXPECT_EQ(negative.secondary.max_hit, std::numeric_limits<int32_t>::min());
}

TEST_F(WeaponInfoTest, TheDatabaseHandsOutTheGamesRecord) {
    qmtest::FileSandbox sandbox("qm_weaponinfo_");
    // Maps the GAME search path to the sandbox's "game" folder, so the file written below is found
    // as scripts/weapon_ant_worker_bite.txt.
    sandbox.files.SetPathIdFolder("GAME", "game");
    sandbox.Write("game/scripts/weapon_ant_worker_bite.txt",
                  "WeaponData\n{\n\"primary_weapon\" { \"cycle_time\" \"0.25\" }\n}\n");
    WeaponInfoHandle_t handle = InvalidWeaponInfoHandle();
    // The script is named without folder or extension. The load has to replace the invalid handle,
    // and the checks below depend on that, hence the ASSERT.
    ASSERT_TRUE(LoadWeaponScriptForHandle(&sandbox.files, "weapon_ant_worker_bite", &handle, nullptr));
    // The database stores records by their common base type. The cast proves that the object
    // behind the handle really is the game's own type, so its attack fields exist.
    EXPECT_NE(dynamic_cast<info*>(GetWeaponInfoByHandle(handle)), nullptr);
    EXPECT_FLOAT_EQ(qm::weapon::info_of(handle).primary.cycle_time, 0.25f);
    // An invalid handle reads the defaults rather than failing.
    EXPECT_EQ(qm::weapon::info_of(InvalidWeaponInfoHandle()).primary.max_hit, 1);
}

}  // namespace
