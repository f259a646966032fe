// The session's weapon scripts as the module reads them: the plain ones
// through the world's one pass over the scripts folder, the enciphered one
// only under the key a rules class of the game hands out.
#include <gtest/gtest.h>

#include "entities/weaponscript.h"
#include "frame/gamerules.h"
#include "host/worldsession.h"
#include "support/filesandbox.h"

namespace {

// A game's rules that ship enciphered scripts; the key is the rules'
// setting, given by whoever sets the game up.
class ScriptKeyRules final : public C_MultiplayRules {
public:
    void SetWeaponScriptKey(const unsigned char* key) { m_key = key; }
    const unsigned char* GetWeaponScriptKey() override { return m_key; }

private:
    const unsigned char* m_key = nullptr;
};

class SessionWeaponScripts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host::SeedWeaponScripts(sandbox.files.Root())); }
    void TearDown() override { WeaponScripts_Clear(); }

    const FileWeaponInfo_t& Record(const char* weapon) {
        return *GetWeaponInfoByHandle(FindOrAddWeaponInfo(weapon));
    }

    qmtest::FileSandbox sandbox{"qm_sessionscripts_"};
};

TEST_F(SessionWeaponScripts, OnePassReadsEveryPlainScriptWithItsDefaults) {
    LoadAllWeaponScripts(&sandbox.files, nullptr);
    for (const std::string& weapon : host::SessionWeaponScripts()) {
        EXPECT_TRUE(Record(weapon.c_str()).bParsedScript) << weapon;
        // Once for the record, once for the weapon's HUD sprites.
        EXPECT_EQ(sandbox.files.ReadsOf(("scripts/" + weapon + ".txt").c_str()), 2) << weapon;
    }
    // No "default_clip": the clip size; no clip at all: -1 for both.
    EXPECT_EQ(Record("weapon_stinger").iDefaultClip1, 6);
    EXPECT_EQ(Record("weapon_spitter").iDefaultClip1, 40);
    EXPECT_EQ(Record("weapon_mandible").iMaxClip1, -1);
    EXPECT_EQ(Record("weapon_mandible").iDefaultClip1, -1);
    // "None" is no ammunition; the game's table has no "Venom".
    EXPECT_STREQ(Record("weapon_mandible").szAmmo1, "");
    EXPECT_EQ(Record("weapon_mandible").iAmmoType, -1);
    EXPECT_STREQ(Record("weapon_stinger").szAmmo1, "Venom");
    EXPECT_EQ(Record("weapon_stinger").iAmmoType, -1);
    EXPECT_EQ(Record("weapon_stinger").iFlags, 0);
    EXPECT_STREQ(Record("weapon_spitter").aShootSounds[6], "Spitter.Reload");
    // The enciphered script is not among the plain ones the pass lists.
    EXPECT_EQ(sandbox.files.ReadsOf("scripts/weapon_sealed.ctx"), 0);
}

TEST_F(SessionWeaponScripts, TheEncipheredScriptReadsOnlyUnderTheRulesKey) {
    ScriptKeyRules rules;
    ASSERT_EQ(GameRules(), &rules);
    WeaponInfoHandle_t handle = InvalidWeaponInfoHandle();
    EXPECT_FALSE(
        LoadWeaponScriptForHandle(&sandbox.files, "weapon_sealed", &handle, rules.GetWeaponScriptKey()));
    EXPECT_FALSE(GetWeaponInfoByHandle(handle)->bParsedScript);

    rules.SetWeaponScriptKey(host::kSessionScriptKey);
    EXPECT_TRUE(
        LoadWeaponScriptForHandle(&sandbox.files, "weapon_sealed", &handle, rules.GetWeaponScriptKey()));
    EXPECT_STREQ(GetWeaponInfoByHandle(handle)->szPrintName, "Sealed Stinger");
    EXPECT_EQ(GetWeaponInfoByHandle(handle)->iMaxClip1, 12);
}

}  // namespace
