// Weapon scripts read from the host's file system: the keys and their
// defaults, the dictionary, enciphered scripts and the names refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "entities/weaponscript.h"
#include "frame/gamerules.h"
#include "game/ammodef_game.h"
#include "host/scriptcipher.h"
#include "lattice/keyvalues.h"
#include "support/filesandbox.h"
#include "testammodef.h"

namespace {

// Used both to encipher the test scripts and to read them back, so a change here stays consistent
// on both sides. It has eight bytes, the size of the blocks the cipher works on.
constexpr unsigned char kTestKey[8] = {'h', 'i', 'v', 'e', 'k', 'e', 'y', '7'};

// A rules class that hands out the script key it was given, as a game that
// ships enciphered scripts would.
class KeyedRules : public C_GameRules {
public:
    explicit KeyedRules(const unsigned char* key) : m_key(key) {}
    bool IsMultiplayerGame() override { return true; }
    const unsigned char* GetWeaponScriptKey() override { return m_key; }

private:
    // Borrowed and not copied, so the array given to the constructor must outlive the rules
    // object.
    const unsigned char* m_key;
};

std::string Encipher(const std::string& plain, const unsigned char* key) {
    return host::EncipherScript(plain, key);
}

class WeaponScriptFileTest : public ::testing::Test {
protected:
    // Folders and ammunition come first because a load resolves both: the file is looked up
    // through the path ids, and an ammunition name becomes a type number through the installed
    // definition.
    void SetUp() override {
        sandbox.files.SetPathIdFolder("GAME", "game");
        sandbox.files.SetPathIdFolder("MOD", "mod");
        m_bullet = m_ammo.Add("bullet");
        Install_AmmoDef(&m_ammo);
    }
    // The script dictionary outlives a test, and the tests reuse names such as weapon_a with
    // different keys; without the clear, a later test would be handed the record read by an
    // earlier one. The ammunition definition is taken out because it points at a member of this
    // fixture, which is about to be destroyed.
    void TearDown() override {
        WeaponScripts_Clear();
        Install_AmmoDef(nullptr);
    }

    // Writes a plain script into the "GAME" folder, with the body wrapped in one WeaponData block.
    // An empty body therefore still gives a script that parses, which is how the tests get at the
    // default values.
    void Script(const std::string& weapon, const std::string& body) {
        sandbox.Write("game/scripts/" + weapon + ".txt", "WeaponData\n{\n" + body + "}\n");
    }
    // Loads one script and returns the dictionary's own record. A failed load is reported but does
    // not stop the test, which goes on with the record for whatever handle was left; the invalid
    // handle also has a record, holding constructed values.
    const FileWeaponInfo_t& Load(const char* weapon, const unsigned char* key = nullptr) {
        WeaponInfoHandle_t handle = InvalidWeaponInfoHandle();
        EXPECT_TRUE(LoadWeaponScriptForHandle(&sandbox.files, weapon, &handle, key)) << weapon;
        return *GetWeaponInfoByHandle(handle);
    }

    qmtest::FileSandbox sandbox{"qm_weaponscripts_"};
    qmtest::TestAmmoDef m_ammo;
    // The type number the definition gave "bullet"; -1 until SetUp has run, the same value an
    // unknown ammunition name resolves to.
    int32_t m_bullet = -1;
};

// A missing default clip takes the clip size read from the same script, so the sizes have to be
// read first. weapon_a gives 30 and 3 and gets 30 and 3 as defaults; weapon_c gives size 8 but
// names 24 itself, so 24 stands, and its second default is 2 although the second size stays -1.
TEST_F(WeaponScriptFileTest, ClipDefaultsFollowTheClipSizesJustRead) {
    struct Case {
        const char* weapon;
        const char* keys;
        int32_t clip1, clip2, default1, default2;
    } cases[] = {
        {"weapon_a", "\"clip_size\" \"30\" \"clip2_size\" \"3\"\n", 30, 3, 30, 3},
        {"weapon_b", "", -1, -1, -1, -1},
        {"weapon_c", "\"clip_size\" \"8\" \"default_clip\" \"24\" \"default_clip2\" \"2\"\n", 8, -1, 24, 2},
    };
    for (const Case& c : cases) {
        Script(c.weapon, c.keys);
        const FileWeaponInfo_t& info = Load(c.weapon);
        EXPECT_EQ(info.iMaxClip1, c.clip1) << c.weapon;
        EXPECT_EQ(info.iMaxClip2, c.clip2) << c.weapon;
        EXPECT_EQ(info.iDefaultClip1, c.default1) << c.weapon;
        EXPECT_EQ(info.iDefaultClip2, c.default2) << c.weapon;
    }
}

// The name is kept as written while the type comes from a lookup that ignores case: "Bullet" stays
// "Bullet" but finds the type added as "bullet". A name the definition lacks, such as "acid",
// keeps its text and gets type -1. Lower-case "none" takes that same route, which is why its text
// survives where "None" is dropped.
TEST_F(WeaponScriptFileTest, AmmunitionNamesAndTypes) {
    struct Case {
        const char* weapon;
        const char* keys;
        const char* name1;
        int32_t type1;
        const char* name2;
        int32_t type2;
    } cases[] = {
        // Only "None" exactly stands for no ammunition.
        {"weapon_a", "\"primary_ammo\" \"None\" \"secondary_ammo\" \"none\"\n", "", -1, "none", -1},
        {"weapon_b", "", "", -1, "", -1},
        {"weapon_c", "\"primary_ammo\" \"Bullet\" \"secondary_ammo\" \"acid\"\n", "Bullet", m_bullet, "acid",
         -1},
    };
    for (const Case& c : cases) {
        Script(c.weapon, c.keys);
        const FileWeaponInfo_t& info = Load(c.weapon);
        EXPECT_STREQ(info.szAmmo1, c.name1) << c.weapon;
        EXPECT_EQ(info.iAmmoType, c.type1) << c.weapon;
        EXPECT_STREQ(info.szAmmo2, c.name2) << c.weapon;
        EXPECT_EQ(info.iAmmo2Type, c.type2) << c.weapon;
    }
    // An unread record keeps the constructed types.
    EXPECT_EQ(GetWeaponInfoByHandle(InvalidWeaponInfoHandle())->iAmmoType, 0);
    EXPECT_EQ(GetWeaponInfoByHandle(InvalidWeaponInfoHandle())->iAmmo2Type, 0);
}

// One script sets each kind of key to something other than its default where it can, so a key
// wired to the wrong field shows up. The second, bare script then pins the defaults themselves.
TEST_F(WeaponScriptFileTest, EveryKeyReachesItsField) {
    Script(
        "weapon_stinger",
        "\"printname\" \"Stinger\" \"viewmodel\" \"models/v_stinger.mdl\"\n"
        "\"playermodel\" \"models/w_stinger.mdl\" \"anim_prefix\" \"sting\"\n"
        "\"bucket\" \"2\" \"bucket_position\" \"1\" \"weight\" \"5\" \"rumble\" \"3\"\n"
        "\"autoswitchto\" \"0\" \"autoswitchfrom\" \"2\"\n"
        "\"item_flags\" \"12\" \"ITEM_FLAG_SELECTONEMPTY\" \"1\" \"ITEM_FLAG_LIMITINWORLD\" \"0\"\n"
        "\"ITEM_FLAG_NOAMMOPICKUPS\" \"5\" \"ITEM_FLAG_EXHAUSTIBLE\" \"1\"\n"
        "\"MeleeWeapon\" \"1\" \"BuiltRightHanded\" \"0\" \"AllowFlipping\" \"0\" \"showusagehint\" \"1\"\n"
        "\"SoundData\" { \"empty\" \"Stinger.Empty\" \"single_shot\" \"\" \"special3\" \"Stinger.Last\" }\n");
    const FileWeaponInfo_t& info = Load("weapon_stinger");
    EXPECT_TRUE(info.bParsedScript);
    EXPECT_STREQ(info.szClassName, "weapon_stinger");
    EXPECT_STREQ(info.szPrintName, "Stinger");
    EXPECT_STREQ(info.szViewModel, "models/v_stinger.mdl");
    EXPECT_STREQ(info.szWorldModel, "models/w_stinger.mdl");
    EXPECT_STREQ(info.szAnimationPrefix, "sting");
    EXPECT_EQ(info.iSlot, 2);
    EXPECT_EQ(info.iPosition, 1);
    EXPECT_EQ(info.iWeight, 5);
    EXPECT_EQ(info.iRumbleEffect, 3);
    EXPECT_FALSE(info.bAutoSwitchTo);
    // Switches are read as zero or not zero: "autoswitchfrom" "2" counts as true.
    EXPECT_TRUE(info.bAutoSwitchFrom);
    // 12 = 8|4; +1 select-on-empty, -8 limit-in-world, +16 exhaustible; 5
    // is neither 0 nor 1 and leaves no-ammo-pickups as it was.
    EXPECT_EQ(info.iFlags, 4 | 1 | 16);
    EXPECT_TRUE(info.m_bMeleeWeapon);
    EXPECT_FALSE(info.m_bBuiltRightHanded);
    EXPECT_FALSE(info.m_bAllowFlipping);
    EXPECT_TRUE(info.bShowUsageHint);
    // Sounds are stored by the position of their category and not by their order in the script:
    // "empty" is 0, "single_shot" 1 and "special3" 13.
    EXPECT_STREQ(info.aShootSounds[0], "Stinger.Empty");
    EXPECT_STREQ(info.aShootSounds[1], "");
    EXPECT_STREQ(info.aShootSounds[13], "Stinger.Last");

    // A script without the keys takes the constructed values.
    Script("weapon_bare", "");
    const FileWeaponInfo_t& bare = Load("weapon_bare");
    EXPECT_STREQ(bare.szPrintName, "!!! Missing printname on weapon");
    // The default is the limit-in-world bit, the same 8 that the first script switched off with
    // its own key.
    EXPECT_EQ(bare.iFlags, 8);
    EXPECT_EQ(bare.iRumbleEffect, -1);
    EXPECT_TRUE(bare.bAutoSwitchTo);
    EXPECT_TRUE(bare.m_bBuiltRightHanded);
}

// The bulk load finds scripts by a name pattern on the "GAME" path, and the read counters of the
// sandbox show which files it touched.
TEST_F(WeaponScriptFileTest, AllScriptsLoadOnceUnderOneHandlePerName) {
    Script("weapon_stinger", "\"clip_size\" \"6\"\n");
    Script("weapon_mandible", "\"clip_size\" \"1\"\n");
    Script("notaweapon", "\"clip_size\" \"9\"\n");
    sandbox.Write("mod/scripts/weapon_modonly.txt", "WeaponData { }\n");

    LoadAllWeaponScripts(&sandbox.files, nullptr);
    // A directory search has to be closed again once the listing is done.
    EXPECT_EQ(sandbox.files.OpenFinds(), 0);
    WeaponInfoHandle_t stinger = InvalidWeaponInfoHandle();
    // Names match without regard to case, so this finds the existing record and gives the same
    // handle as the lower-case name.
    EXPECT_TRUE(LoadWeaponScriptForHandle(&sandbox.files, "WEAPON_Stinger", &stinger, nullptr));
    EXPECT_EQ(stinger, FindOrAddWeaponInfo("weapon_stinger"));
    EXPECT_EQ(GetWeaponInfoByHandle(stinger)->iMaxClip1, 6);
    // Read once for the record and once for its HUD sprites, not again for
    // the second name.
    EXPECT_EQ(sandbox.files.ReadsOf("game/scripts/weapon_stinger.txt"), 2);
    EXPECT_EQ(GetWeaponInfoByHandle(FindOrAddWeaponInfo("weapon_mandible"))->iMaxClip1, 1);
    // Neither the file outside the pattern nor the other path's file was read.
    EXPECT_EQ(sandbox.files.ReadsOf("game/scripts/notaweapon.txt"), 0);
    EXPECT_EQ(sandbox.files.ReadsOf("mod/scripts/weapon_modonly.txt"), 0);

    // The dictionary has entries: a second pass reads nothing new.
    Script("weapon_later", "\"clip_size\" \"4\"\n");
    // Counting open requests as well as reads catches a second pass that tries a file and fails,
    // which the read counter alone could miss.
    const int opensBefore = sandbox.files.OpenRequests();
    LoadAllWeaponScripts(&sandbox.files, nullptr);
    EXPECT_EQ(sandbox.files.OpenRequests(), opensBefore);
    EXPECT_EQ(sandbox.files.ReadsOf("game/scripts/weapon_later.txt"), 0);
}

TEST_F(WeaponScriptFileTest, EncipheredScriptLoadsOnlyWithTheRulesKey) {
    // Not a multiple of 8 bytes: the tail is stored plain.
    const std::string plain = "WeaponData\n{\n\"clip_size\" \"12\"\n\"printname\" \"Sealed\"\n}\n";
    // Guards the example itself: the text has 53 bytes, six whole blocks and a tail of 5. Editing
    // it to a multiple of 8 would leave the tail handling untested.
    ASSERT_NE(plain.size() % 8, 0u);
    sandbox.Write("mod/scripts/weapon_sealed.ctx", Encipher(plain, kTestKey));

    WeaponInfoHandle_t handle = InvalidWeaponInfoHandle();
    // Without a key the .ctx file is of no use, and no plain script exists, so the load fails.
    EXPECT_FALSE(LoadWeaponScriptForHandle(&sandbox.files, "weapon_sealed", &handle, nullptr));
    EXPECT_FALSE(GetWeaponInfoByHandle(handle)->bParsedScript);

    KeyedRules rules(kTestKey);
    // The failed attempt above must not stick: the same name loads once the key is supplied.
    const FileWeaponInfo_t& info = Load("weapon_sealed", rules.GetWeaponScriptKey());
    EXPECT_EQ(info.iMaxClip1, 12);
    EXPECT_STREQ(info.szPrintName, "Sealed");

    // A wrong key deciphers to text that is no script.
    const unsigned char wrong[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    KeyValues* tree = OpenWeaponScriptFile(&sandbox.files, "scripts/weapon_sealed", wrong);
    // Garbage may or may not parse into a tree, depending on the bytes, so both outcomes are
    // accepted as long as the real value does not come through. A tree that does come back belongs
    // to the caller and has to be destroyed.
    if (tree) {
        EXPECT_NE(tree->GetInt("clip_size", -1), 12);
        tree->Destroy();
    }
    // A plain script takes precedence over the enciphered one.
    sandbox.Write("mod/scripts/weapon_sealed.txt", "WeaponData { \"clip_size\" \"3\" }\n");
    // Opened directly because the dictionary already holds a parsed weapon_sealed and would answer
    // 12 without looking at the new file. The path is given without an extension; the function
    // picks .txt or .ctx.
    tree = OpenWeaponScriptFile(&sandbox.files, "scripts/weapon_sealed", kTestKey);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetInt("clip_size"), 3);
    tree->Destroy();
}

TEST_F(WeaponScriptFileTest, OversizedEncipheredScriptIsRefusedUnread) {
    std::string big = "WeaponData { \"clip_size\" \"5\" }\n";
    // Padding with spaces changes the size but not the content, so the size is the sole reason for
    // the refusal.
    big.resize(kMaxEncipheredScriptBytes + 1, ' ');
    sandbox.Write("mod/scripts/weapon_huge.ctx", Encipher(big, kTestKey));
    WeaponInfoHandle_t handle = InvalidWeaponInfoHandle();
    EXPECT_FALSE(LoadWeaponScriptForHandle(&sandbox.files, "weapon_huge", &handle, kTestKey));
    // The refusal must also close the file it opened to learn the size.
    EXPECT_EQ(sandbox.files.OpenFiles(), 0);

    // One byte under the limit still reads.
    big.resize(kMaxEncipheredScriptBytes, ' ');
    sandbox.Write("mod/scripts/weapon_large.ctx", Encipher(big, kTestKey));
    EXPECT_EQ(Load("weapon_large", kTestKey).iMaxClip1, 5);
}

TEST_F(WeaponScriptFileTest, NamesThatWouldLeaveTheScriptsFolderAreRefused) {
    Script("weapon_ok", "");
    sandbox.Write("game/secret.txt", "WeaponData { \"clip_size\" \"66\" }\n");
    // 128-byte path: "scripts/" + name + ".ctx" + terminator leaves 115.
    const std::string longest(115, 'w');
    const std::string tooLong(116, 'w');
    Script(longest, "\"clip_size\" \"7\"\n");
    // Covers parent folders, both slash styles, a drive colon, the empty name and one character
    // too many.
    const char* refused[] = {"../secret", "sub/weapon_ok", "sub\\weapon_ok", "c:weapon_ok", "..",
                             "",          tooLong.c_str()};
    for (const char* name : refused) {
        const int opensBefore = sandbox.files.OpenRequests();
        // Starts at 0 so the check below sees what the refused call stored and not a value left
        // from here.
        WeaponInfoHandle_t handle = 0;
        EXPECT_FALSE(LoadWeaponScriptForHandle(&sandbox.files, name, &handle, kTestKey)) << name;
        EXPECT_EQ(handle, InvalidWeaponInfoHandle()) << name;
        // An unchanged count shows the name was turned down before the file system was asked, and
        // not because the file was missing.
        EXPECT_EQ(sandbox.files.OpenRequests(), opensBefore) << name;
    }
    EXPECT_EQ(Load(longest.c_str()).iMaxClip1, 7);
    // Long names that differ only past any fixed width keep their own records.
    const std::string other = std::string(114, 'w') + "x";
    EXPECT_NE(FindOrAddWeaponInfo(other.c_str()), FindOrAddWeaponInfo(longest.c_str()));
    // The script exists, so what fails here is the missing place to store the handle.
    EXPECT_FALSE(LoadWeaponScriptForHandle(&sandbox.files, "weapon_ok", nullptr, nullptr));
}

}  // namespace
