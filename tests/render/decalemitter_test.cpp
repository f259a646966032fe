// The decal emitter system over the host's file system, effects and random
// stream: scripts written to a sandbox, decal numbers from the effects fake.
#include "render/decalemitter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/decalscript.h"
#include "host/fakeengine.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Each test writes a script into its own temporary directory, loads it through the fake file
// system, and compares the emitter's answers with the numbers the fake effects gave the same
// materials. The order is load, level start, choose: an entry has no engine number until
// LevelInitBeforeEntities looks it up, so a choice made earlier gives -1. Translation and the
// counts need only the load. The engine globals point into m_engine and are set only from SetUp to
// TearDown, while m_decals is constructed before that span and destroyed after it.
class DecalEmitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes running at the same time from sharing, and
        // deleting, each other's directory.
        m_sandbox = fs::temp_directory_path() / ("qm_decals_" + std::to_string(std::random_device()()));
        fs::create_directories(m_sandbox);
        m_engine.fileSystem.SetRoot(m_sandbox.string());
        g_pFileSystem = &m_engine.fileSystem;
        g_pEngineEffects = &m_engine.engineEffects;
        g_pEngineRandom = &m_engine.random;
        // A fixed seed makes the measured shares the same on every run.
        m_engine.random.SetSeed(46);
    }
    void TearDown() override {
        g_pFileSystem = nullptr;
        g_pEngineEffects = nullptr;
        g_pEngineRandom = nullptr;
        fs::remove_all(m_sandbox);
    }

    // Reads the script text as the system's script; the level start that
    // numbers the decals is left to the test.
    void Load(const char* text) {
        // ASSERT_TRUE needs a function returning void, and a failure here leaves Load only, not
        // the test that called it.
        ASSERT_TRUE(host::WriteDecalScript(m_sandbox.string(), text));
        m_decals.LoadDecalsFromScript(CDecalEmitterSystem::kScriptFile);
    }
    void LoadAndStartLevel(const char* text) {
        Load(text);
        m_decals.LevelInitBeforeEntities();
    }
    // Expectations go through the material name because the number depends on how many decals were
    // added before it.
    int32_t IndexOf(const char* material) const { return m_engine.engineEffects.DecalIndexOf(material); }

    host::FakeEngine m_engine;
    fs::path m_sandbox;
    CDecalEmitterSystem m_decals;
};

// ---- Weighted choice -------------------------------------------------------------

TEST_F(DecalEmitterTest, ChoicesFollowTheWeightsOverManySeededDraws) {
    struct Case {
        const char* weights[3];
        double expected[3];  // share of draws per entry
    };
    // Shares follow from each entry replacing the earlier choice with chance weight/sum. For 1, 1,
    // 2 the second entry wins 1/2 and the third 2/4, so the first keeps 1/2 * 1/2 = 0.25. While
    // the sum is 0 a later entry simply takes over, hence 0, 0 gives the second; a weight of 0
    // after a positive one never wins.
    const Case cases[] = {
        {{"1", "3", nullptr}, {0.25, 0.75, 0}},
        {{"1", "1", "2"}, {0.25, 0.25, 0.5}},
        {{"0", "0", "2"}, {0, 0, 1}},
        {{"0", "0", nullptr}, {0, 1, 0}},
        {{"2", "0", nullptr}, {1, 0, 0}},
        // Not a number: weight 0.
        {{"heavy", "1", nullptr}, {0, 1, 0}},
    };
    constexpr int kDraws = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.weights[0]) + " " + c.weights[1] + " " +
                     (c.weights[2] ? c.weights[2] : ""));
        std::string script = "decals { Pick {";
        int count = 0;
        for (const char* w : c.weights) {
            if (!w) break;
            script += " \"decals/pick" + std::to_string(count++) + "\" \"" + w + "\"";
        }
        // The section is present though unused, because a script without it prints a message at
        // load.
        script += " } TranslationData { } }";
        // Lists of the same name pile up rather than replace each other, so the previous case's
        // Pick has to be gone before this one loads.
        m_decals.Shutdown();
        m_engine.engineEffects.ClearDecals();
        LoadAndStartLevel(script.c_str());

        int hits[3] = {};
        for (int i = 0; i < kDraws; ++i) {
            const int32_t index = m_decals.ChooseDecalIndex("Pick");
            bool known = false;
            for (int e = 0; e < count; ++e) {
                if (index == IndexOf(("decals/pick" + std::to_string(e)).c_str())) {
                    ++hits[e];
                    known = true;
                }
            }
            // An index matching none of the script's entries stops the test at once, instead of
            // just lowering the shares.
            ASSERT_TRUE(known) << "index " << index;
        }
        // At 4000 draws the standard deviation of a share of 0.5 is about 0.008, so 0.03 leaves
        // nearly four deviations of room.
        for (int e = 0; e < count; ++e)
            EXPECT_NEAR(hits[e] / double(kDraws), c.expected[e], 0.03) << "entry " << e;
    }
}

// Draws pinned through the random fake: an entry keeps its place while the
// draw is below its weight, and the running sum sets each draw's range.
TEST_F(DecalEmitterTest, EachEntryKeepsItsPlaceOnlyWhileTheDrawIsBelowItsWeight) {
    LoadAndStartLevel("decals { Pick { a 1 b 3 } Zero { z0 0 z1 0 z2 2 } TranslationData { } }");
    struct Case {
        float firstDraw, secondDraw;
        const char* chosen;
    };
    // The first draw is held against a's weight 1, the second against b's weight 3. With 0.5 then
    // 2.9, a is taken and b replaces it; at exactly 3.0 the comparison fails and a stays. With 1.0
    // first, a misses its own draw and b takes the place with 0.0.
    const Case cases[] = {{0.5f, 2.9f, "b"}, {0.5f, 3.0f, "a"}, {0.5f, 4.0f, "a"}, {1.0f, 0.0f, "b"}};
    for (const Case& c : cases) {
        m_engine.random.QueueFloat(c.firstDraw);
        m_engine.random.QueueFloat(c.secondDraw);
        EXPECT_EQ(m_decals.ChooseDecalIndex("Pick"), IndexOf(c.chosen)) << c.firstDraw << " " << c.secondDraw;
        // An empty queue shows that both entries drew; a leftover number would also slip into the
        // next case.
        EXPECT_EQ(m_engine.random.QueuedFloats(), 0);
    }
    // Nothing is drawn while the sum is still 0.
    const int32_t drawsBefore = m_engine.random.FloatDraws();
    // One number is enough for three entries: z0 and z1 leave the sum at 0, and z2 draws 1.0,
    // which is below its weight 2.
    m_engine.random.QueueFloat(1.0f);
    EXPECT_EQ(m_decals.ChooseDecalIndex("Zero"), IndexOf("z2"));
    EXPECT_EQ(m_engine.random.FloatDraws(), drawsBefore + 1);
}

TEST_F(DecalEmitterTest, NamesWithoutAChoiceAnswerMinusOne) {
    LoadAndStartLevel("decals { Wood { decals/wood 1 } Bare { } TranslationData { } }");
    EXPECT_EQ(m_decals.ChooseDecalIndex("wOOD"), IndexOf("decals/wood"));
    // The cast gives the braced list a single element type; a bare nullptr beside string literals
    // would not deduce. Bare exists but has no entries, and answers like the unknown Stone.
    for (const char* name : {static_cast<const char*>(nullptr), "", "Bare", "Stone"})
        EXPECT_EQ(m_decals.ChooseDecalIndex(name), -1) << (name ? name : "null");
}

// The two names differ only in case, so a lookup matches both. Which of them answers is left open
// on purpose of the check: the test accepts either index.
TEST_F(DecalEmitterTest, ListsOfOneNameAreAllKeptAndEitherAnswers) {
    LoadAndStartLevel("decals { Twice { first 1 } twice { second 1 } TranslationData { } }");
    EXPECT_EQ(m_decals.ListCount(), 2);
    EXPECT_EQ(m_decals.EntryCount(), 2);
    const int32_t index = m_decals.ChooseDecalIndex("TWICE");
    EXPECT_TRUE(index == IndexOf("first") || index == IndexOf("second")) << index;
}

// ---- Loading and messages --------------------------------------------------------

TEST_F(DecalEmitterTest, MissingScriptPrintsBothMessagesAndEveryChoiceIsMinusOne) {
    // The capture has to exist before Init, which does the loading and printing. No script was
    // written to the sandbox, yet Init still returns true.
    qmtest::SpewCapture spew;
    EXPECT_TRUE(m_decals.Init());
    EXPECT_EQ(
        spew.AllText(),
        "CDecalEmitterSystem::LoadDecalsFromScript:  Unable to load 'scripts/decals_subrect.txt'\n"
        "CDecalEmitterSystem::LoadDecalsFromScript:  Script 'scripts/decals_subrect.txt' missing section "
        "'TranslationData'\n");
    m_decals.LevelInitBeforeEntities();
    EXPECT_TRUE(m_engine.engineEffects.DecalLookups().empty());
    for (const char* name : {"Impact.Concrete", "Impact.Metal", "Blood"})
        EXPECT_EQ(m_decals.ChooseDecalIndex(name), -1);
    const char* name = "Impact.Concrete";
    // EXPECT_EQ on two char pointers compares addresses, so this requires the caller's own pointer
    // back, not a copy with equal text.
    EXPECT_EQ(m_decals.TranslateDecalName(name, 'M'), name);
}

TEST_F(DecalEmitterTest, ScriptWithoutTranslationsKeepsItsListsAndSaysSo) {
    qmtest::SpewCapture spew;
    LoadAndStartLevel("decals { Wood { decals/wood 1 } }");
    EXPECT_EQ(
        spew.AllText(),
        "CDecalEmitterSystem::LoadDecalsFromScript:  Script 'scripts/decals_subrect.txt' missing section "
        "'TranslationData'\n");
    EXPECT_EQ(m_decals.ChooseDecalIndex("Wood"), IndexOf("decals/wood"));
    EXPECT_EQ(m_decals.TranslationCount(), 0);
}

TEST_F(DecalEmitterTest, TranslationsSkipEmptyValuesAndReportUnknownLists) {
    qmtest::SpewCapture spew;
    // The section name is matched without regard to case. Of the three pairs only X is stored: M
    // names a list that does not exist and is reported, while W is dropped without a message.
    Load(
        "decals { Impact.Wood { decals/wood 1 } "
        "translationdata { M Impact.Nothing W \"\" X Impact.Wood } }");
    EXPECT_EQ(spew.AllText(),
              "CDecalEmitterSystem::LoadDecalsFromScript:  Translation for game material type 'M' references "
              "unknown decal 'Impact.Nothing'\n");
    EXPECT_EQ(m_decals.TranslationCount(), 1);
    const char* name = "Impact.Concrete";
    EXPECT_EQ(m_decals.TranslateDecalName(name, 'M'), name);
    EXPECT_EQ(m_decals.TranslateDecalName(name, 'W'), name);
    EXPECT_STREQ(m_decals.TranslateDecalName(name, 'X'), "Impact.Wood");
}

TEST_F(DecalEmitterTest, KeysBesideTheListsAreNotLists) {
    // A key with a plain value is not a subsection, so stray adds neither a list nor an entry.
    Load("decals { stray 5 Wood { decals/wood 1 } TranslationData { } }");
    EXPECT_EQ(m_decals.ListCount(), 1);
    EXPECT_EQ(m_decals.EntryCount(), 1);
}

// ---- Translation -----------------------------------------------------------------

TEST_F(DecalEmitterTest, OnlyImpactConcreteTranslatesBySurface) {
    Load(host::DecalScriptText());
    struct Case {
        const char* name;
        char material;
        const char* expected;  // null: the name itself comes back
    };
    // The surface letter counts only when the name is Impact.Concrete in full, in any case;
    // Impact.Concrete2 shows that a matching prefix is not enough.
    const Case cases[] = {
        {"Impact.Concrete", 'M', "Impact.Metal"},
        {"IMPACT.CONCRETE", 'W', "Impact.Wood"},
        {"impact.concrete", 'm', "Impact.Metal"},  // the map ignores case
        {"Impact.Concrete", '-', ""},
        {"Impact.Concrete", 'C', nullptr},
        {"Impact.Concrete", 'G', nullptr},  // its value was empty
        {"Impact.Concrete", 'Y', nullptr},  // no translation
        {"Impact.Metal", 'W', nullptr},
        {"Impact.Metal", '-', nullptr},
        {"Blood", 'M', nullptr},
        {"Impact.Concrete2", '-', nullptr},
    };
    for (const Case& c : cases) {
        const char* got = m_decals.TranslateDecalName(c.name, c.material);
        if (c.expected)
            EXPECT_STREQ(got, c.expected) << c.name << " " << c.material;
        else
            EXPECT_EQ(got, c.name) << c.name << " " << c.material;
    }
    EXPECT_EQ(m_decals.TranslateDecalName(nullptr, 'M'), nullptr);
}

// ---- Level start and the game system ---------------------------------------------

TEST_F(DecalEmitterTest, LevelStartAsksTheEngineForEveryEntryInScriptOrder) {
    Load(host::DecalScriptText());
    // Before any level the entries have no engine numbers.
    EXPECT_EQ(m_decals.ChooseDecalIndex("Impact.Wood"), -1);
    // A decal the level already owns takes number 0 and shifts the script's: concrete gets 1 to 3,
    // metal 4 and 5, wood 6.
    m_engine.engineEffects.AddDecal("decals/level1_own");
    m_decals.LevelInitBeforeEntities();
    const std::vector<std::string> expected = {
        "decals/concrete/shot1", "decals/concrete/shot2", "decals/concrete/shot3",
        "decals/metal/shot1",    "decals/metal/shot2",    "decals/wood/shot1",
        "decals/blood1",         "decals/blood2",         "decals/yblood1"};
    EXPECT_EQ(m_engine.engineEffects.DecalLookups(), expected);
    EXPECT_EQ(static_cast<int>(expected.size()), host::kDecalScriptMaterials);
    EXPECT_EQ(m_decals.ChooseDecalIndex("Impact.Wood"), 6);

    // The next level numbers its decals anew.
    m_engine.engineEffects.ClearDecals();
    for (const char* own : {"decals/level2_a", "decals/level2_b", "decals/level2_c"})
        m_engine.engineEffects.AddDecal(own);
    m_decals.LevelInitBeforeEntities();
    EXPECT_EQ(m_decals.ChooseDecalIndex("Impact.Wood"), IndexOf("decals/wood/shot1"));
    // Three decals of the level's own take 0 to 2, so wood, sixth in the script, lands on 8. A
    // number kept from the first level would still be 6.
    EXPECT_EQ(IndexOf("decals/wood/shot1"), 8);
    EXPECT_EQ(m_decals.ChooseDecalIndex("YellowBlood"), IndexOf("decals/yblood1"));
}

TEST_F(DecalEmitterTest, GameSystemReadsTheScriptAtInitAndShutdownEmptiesEverything) {
    EXPECT_STREQ(m_decals.Name(), "CDecalEmitterSystem");
    EXPECT_FALSE(m_decals.RunsPerFrame());
    ASSERT_TRUE(host::WriteDecalScript(m_sandbox.string()));
    EXPECT_TRUE(m_decals.Init());
    EXPECT_EQ(m_decals.EntryCount(), host::kDecalScriptMaterials);
    EXPECT_EQ(m_decals.ListCount(), 5);
    EXPECT_EQ(m_decals.TranslationCount(), 2);
    m_decals.LevelInitBeforeEntities();
    EXPECT_GE(m_decals.ChooseDecalIndex("Blood"), 0);

    m_decals.Shutdown();
    EXPECT_EQ(m_decals.EntryCount(), 0);
    EXPECT_EQ(m_decals.ListCount(), 0);
    EXPECT_EQ(m_decals.TranslationCount(), 0);
    EXPECT_EQ(m_decals.ChooseDecalIndex("Blood"), -1);
    const char* name = "Impact.Concrete";
    EXPECT_EQ(m_decals.TranslateDecalName(name, 'M'), name);

    // A second start reads the script afresh, not on top of the first.
    EXPECT_TRUE(m_decals.Init());
    // Entries left over from the first Init would double this count.
    EXPECT_EQ(m_decals.EntryCount(), host::kDecalScriptMaterials);
    m_decals.LevelInitBeforeEntities();
    EXPECT_STREQ(m_decals.TranslateDecalName(name, 'M'), "Impact.Metal");
    EXPECT_EQ(m_decals.ChooseDecalIndex("Impact.Wood"), IndexOf("decals/wood/shot1"));
}

TEST_F(DecalEmitterTest, ModuleSystemIsTheInterfaceEveryCallerReaches) {
    // This is the module's own object, not the fixture's m_decals. The static_cast is unchecked,
    // so it relies on decalsystem() returning a CDecalEmitterSystem.
    IDecalEmitterSystem* system = decalsystem();
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(static_cast<CDecalEmitterSystem*>(system)->Name(), "CDecalEmitterSystem");
    EXPECT_EQ(system, decalsystem());
}

// ---- Hostile scripts -------------------------------------------------------------

// The tables number their records with 16 bits: a script past that is cut
// short with a message, never a fatal overflow.
TEST_F(DecalEmitterTest, ScriptsPastTheTablesAreCutShortWithAMessage) {
    // Two past the limit, so that more than one record has to be dropped. Names count from 0: l0
    // to l65533 fill the 65534 places and l65534 is the first one refused.
    constexpr int32_t kOver = CDecalEmitterSystem::kMaxRecords + 2;
    std::string lists = "decals {";
    for (int32_t i = 0; i < kOver; ++i) lists += " l" + std::to_string(i) + " { }";
    lists += " TranslationData { } }";
    {
        qmtest::SpewCapture spew;
        Load(lists.c_str());
        EXPECT_EQ(m_decals.ListCount(), CDecalEmitterSystem::kMaxRecords);
        EXPECT_NE(spew.AllText().find("has more than 65534 decal lists; 'l65534' and the rest are ignored"),
                  std::string::npos)
            << spew.AllText();
    }
    // The list table is full at this point, and Many could not be added without emptying it.
    m_decals.Shutdown();

    std::string materials = "decals { Many {";
    for (int32_t i = 0; i < kOver; ++i) materials += " m" + std::to_string(i) + " 1";
    // m0 is repeated after the cut; the entry count below shows that a name already held is not
    // added again either.
    materials += " m0 1 } TranslationData { } }";
    {
        qmtest::SpewCapture spew;
        Load(materials.c_str());
        EXPECT_EQ(m_decals.EntryCount(), CDecalEmitterSystem::kMaxRecords);
        EXPECT_NE(
            spew.AllText().find("names more than 65534 decal materials; 'm65534' and the rest are ignored"),
            std::string::npos)
            << spew.AllText();
        // The list itself is kept with what fitted.
        EXPECT_EQ(m_decals.ListCount(), 1);
        // A list cut at the limit must still be numbered and chosen from, with a weight sum of
        // 65534.
        m_decals.LevelInitBeforeEntities();
        EXPECT_GE(m_decals.ChooseDecalIndex("Many"), 0);
    }
}

}  // namespace
