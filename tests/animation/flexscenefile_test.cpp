// Expression files: the check at load, the cache and the names it refuses,
// random settings and their chains, and expressions added into the global
// weights through a face's translation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/flexscenefile.h"
#include "tests/animation/faceenv.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studiotest;
using facetest::FaceWorld;
using facetest::Slot;

// Exercises expression files from raw bytes to facial weights. A small file description is turned
// into bytes by a builder; the load check sees those bytes intact and with single fields
// overwritten, while the fixture tests write them into a test file system and fetch them through
// the manager by name. A file found there stays cached, and a lookup that passes a face also gives
// that face its translation from the file's controller numbers to global slots. Applying a setting
// follows random choices to a value setting, then adds scaled values into a shared weight array,
// so tests clear that array before summing.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    // Low byte first: 100000 is 0x000186A0 and is stored as A0 86 01 00. The shift runs on the
    // unsigned value, so -1 becomes four FF bytes.
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Copies instead of casting the pointer, since the offset need not be aligned for an int32_t. The
// bytes are taken in host order, which matches PutI32 on a little-endian machine.
int32_t GetI32(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Setting 0 is "happy", a list of controller and value pairs; setting 1 is "pick", a random one
// holding setting and weight pairs. Two oddities are deliberate and must survive edits: value
// entry 7 lies beyond the three controllers, and the second choice of "pick" leads to setting -1.
// The file still has to pass the load check with both.
KfeDesc SmallFile() {
    KfeDesc d;
    d.controllers = {"jaw_drop", "LEFT_SMILE", "not_on_the_face"};
    KfeSetting happy;
    happy.name = "happy";
    happy.values = {{0, 0.5f}, {1, 0.25f}, {2, 1.0f}, {7, 9.0f}};
    KfeSetting pick;
    pick.name = "pick";
    pick.random = true;
    pick.choices = {{0, 1}, {-1, 1}};
    d.settings = {happy, pick};
    d.visemeIndex = {-1, 0};
    return d;
}

// ---------------------------------------------------------------------------
// The check at load

TEST(FlexSceneFileCheck, AcceptsAWellFormedFileAndNamesTheFirstFaultOfABrokenOne) {
    const std::vector<uint8_t> good = BuildKfe(SmallFile());
    // Starts non-null so that the null expected below proves a successful check clears the reason.
    const char* why = "unset";
    ASSERT_TRUE(CFlexSceneFile::Validate(good.data(), static_cast<int32_t>(good.size()), &why));
    EXPECT_EQ(why, nullptr);

    // The table offsets come from the built file itself, so the cases can aim at a record or name
    // entry without fixing the builder's layout here.
    const int32_t settings = GetI32(good, kfe::kSettingIndex);
    const int32_t keys = GetI32(good, kfe::kKeyNameIndex);
    // One four-byte field is damaged per case. The large counts also probe size arithmetic: 1 <<
    // 29 elements of four bytes come to 2^31, one more than an int32_t can hold, so a product
    // taken in 32 bits could wrap and look small.
    const struct {
        const char* label;
        size_t at;  // field to overwrite
        int32_t value;
        const char* why;
    } cases[] = {
        {"setting count past the file", kfe::kNumSettings, 100000, "setting records"},
        {"negative setting count", kfe::kNumSettings, -1, "setting records"},
        {"setting offset past the file", kfe::kSettingIndex, 1 << 30, "setting records"},
        {"setting name outside", static_cast<size_t>(settings) + kfe::kSettingName, -100000, "setting name"},
        {"entry count past the file", static_cast<size_t>(settings) + kfe::kSettingNumEntries, 1 << 28,
         "setting entries"},
        {"entries before the file", static_cast<size_t>(settings) + kfe::kSettingEntryIndex, -10000,
         "setting entries"},
        {"index table past the file", kfe::kNumIndexes, 1 << 29, "viseme index"},
        {"name table past the file", kfe::kNumKeys, 1 << 29, "controller name table"},
        {"controller name outside", static_cast<size_t>(keys), 1 << 30, "controller name"},
    };
    for (const auto& c : cases) {
        // A fresh copy per case keeps faults from piling up; otherwise an earlier one would be
        // reported in place of the one under test.
        std::vector<uint8_t> bad = good;
        PutI32(bad, c.at, c.value);
        EXPECT_FALSE(CFlexSceneFile::Validate(bad.data(), static_cast<int32_t>(bad.size()), &why)) << c.label;
        EXPECT_STREQ(why, c.why) << c.label;
    }

    // A header cut short, and a last name without its terminator.
    EXPECT_FALSE(CFlexSceneFile::Validate(good.data(), kfe::kHeaderBytes - 1, &why));
    EXPECT_STREQ(why, "header");
    std::vector<uint8_t> unterminated = good;
    // The final byte is the terminator of the last controller name, so replacing it lets that
    // string run to the end of the buffer.
    unterminated.back() = 'x';
    EXPECT_FALSE(
        CFlexSceneFile::Validate(unterminated.data(), static_cast<int32_t>(unterminated.size()), &why));
    EXPECT_STREQ(why, "controller name");
}

// ---------------------------------------------------------------------------
// The cache

class ExpressionFileTest : public FaceWorld {};

TEST_F(ExpressionFileTest, InitLoadsTheThreeVisemeFilesAndACachedFileIsFoundInAnyCase) {
    for (const char* name : {"phonemes", "phonemes_weak", "phonemes_strong"}) WriteKfe(name, SmallFile());
    CFlexSceneFileManager& manager = FlexSceneFileManager();
    EXPECT_STREQ(manager.Name(), "CFlexSceneFileManager");
    // The counter is compared by difference, so reads made through the manager before this point
    // do not matter.
    const int32_t reads = manager.ReadCount();
    ASSERT_TRUE(manager.Init());
    EXPECT_EQ(manager.FileCount(), 3);
    EXPECT_EQ(manager.ReadCount() - reads, 3);
    EXPECT_EQ(engine.fileSystem.ReadsOf("expressions/phonemes.kfe"), 1);

    // With load off, this lookup can only be answered from what Init cached.
    CFlexSceneFile* file = manager.FindExpressionFile(nullptr, "phonemes", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(manager.FindExpressionFile(nullptr, "PHONEMES", true), file);
    EXPECT_EQ(manager.FindExpressionFile(nullptr, "Phonemes_Strong", true),
              manager.FindExpressionFile(nullptr, "phonemes_strong", false));
    EXPECT_EQ(manager.ReadCount() - reads, 3) << "a cached file is not read again";
    EXPECT_EQ(engine.fileSystem.ReadsOf("expressions/phonemes.kfe"), 1);

    // The entity gets its translation with the lookup.
    C_BaseFlex* face = MakeFace();
    EXPECT_FALSE(face->HasFlexTranslation(file));
    // A cache hit must still build the translation: the file was loaded before this face existed,
    // and nothing is read here.
    manager.FindExpressionFile(face, "phonemes", false);
    EXPECT_TRUE(face->HasFlexTranslation(file));

    manager.Shutdown();
    EXPECT_EQ(manager.FileCount(), 0);
    EXPECT_EQ(engine.fileSystem.LiveReadBuffers(), 0);
}

TEST_F(ExpressionFileTest, MissingFilesAreTriedAgainAndDamagedOnesWarnOnceAndStayOut) {
    CFlexSceneFileManager& manager = FlexSceneFileManager();
    const int32_t reads = manager.ReadCount();
    EXPECT_EQ(manager.FindExpressionFile(nullptr, "missing", false), nullptr);
    EXPECT_EQ(manager.ReadCount() - reads, 0) << "without load nothing is read";
    EXPECT_EQ(manager.FindExpressionFile(nullptr, "missing", true), nullptr);
    EXPECT_EQ(manager.FindExpressionFile(nullptr, "missing", true), nullptr);
    // Both failed attempts count as reads, so a miss is not remembered and a file that appears
    // later can still be found.
    EXPECT_EQ(manager.ReadCount() - reads, 2);

    std::vector<uint8_t> damaged = BuildKfe(SmallFile());
    PutI32(damaged, kfe::kNumSettings, 1 << 20);
    WriteFile("expressions/damaged.kfe", damaged);
    qmtest::SpewCapture spew;
    EXPECT_EQ(manager.FindExpressionFile(nullptr, "damaged", true), nullptr);
    // The failure is remembered without regard to case, hence one read and one warning for two
    // lookups.
    EXPECT_EQ(manager.FindExpressionFile(nullptr, "DAMAGED", true), nullptr);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("expressions/damaged.kfe"), std::string::npos);
    EXPECT_EQ(engine.fileSystem.ReadsOf("expressions/damaged.kfe"), 1);
    EXPECT_EQ(engine.fileSystem.LiveReadBuffers(), 0) << "the damaged file's buffer went back at once";
}

TEST_F(ExpressionFileTest, NamesThatWouldLeaveTheFolderOrNotFitAreRefusedUnread) {
    WriteKfe("a..b", SmallFile());
    WriteKfe("sub/ok", SmallFile());
    CFlexSceneFileManager& manager = FlexSceneFileManager();
    // Exactly kExpressionNameBytes characters, which leaves no room for the terminator; one
    // character fewer is accepted at the end of the test.
    const std::string longName(kExpressionNameBytes, 'n');
    // Covers the empty name, a leading slash of either kind, a drive prefix, and ".." as a whole
    // path component at the start, middle and end. "a..b" passes because its dots are only part of
    // a component.
    for (const std::string& name : {std::string(""), std::string("/abs"), std::string("\\abs"),
                                    std::string("c:thing"), std::string("../up"), std::string("a/../../b"),
                                    std::string("x/.."), std::string("x\\..\\y"), longName}) {
        EXPECT_FALSE(CFlexSceneFileManager::IsAcceptableName(name.c_str())) << name;
        EXPECT_EQ(manager.FindExpressionFile(nullptr, name.c_str(), true), nullptr) << name;
    }
    // Has to come before the two accepted lookups, which do read files.
    EXPECT_EQ(engine.fileSystem.WholeFileReads(), 0);
    EXPECT_NE(manager.FindExpressionFile(nullptr, "a..b", true), nullptr);
    EXPECT_NE(manager.FindExpressionFile(nullptr, "sub/ok", true), nullptr);
    EXPECT_TRUE(CFlexSceneFileManager::IsAcceptableName(std::string(kExpressionNameBytes - 1, 'n').c_str()));
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(ExpressionFileTest, RandomChoicesFollowTheirWeightsAndChainsEndEvenWhenTheyCircle) {
    // Choices refer to settings by position in d.settings: 2, 3 and 4 are a, b and c, while 5 and
    // 6 are the two loops that point at each other. The last field is the stored current choice,
    // so bad_choice starts at 7 with a single entry.
    KfeDesc d;
    d.controllers = {"jaw_drop"};
    KfeSetting zeros{"zeros", true, {}, {{2, 0}, {3, 0}, {4, 0}}, 0};
    KfeSetting onlyMiddle{"only_middle", true, {}, {{2, 0}, {3, 5}, {4, 0}}, 0};
    KfeSetting a{"a", false, {{0, 1.0f}}, {}, 0};
    KfeSetting b{"b", false, {{0, 2.0f}}, {}, 0};
    KfeSetting c{"c", false, {{0, 3.0f}, {0, 4.0f}}, {}, 0};
    KfeSetting loopOne{"loop_one", true, {}, {{6, 1}}, 0};
    KfeSetting loopTwo{"loop_two", true, {}, {{5, 1}}, 0};
    KfeSetting badChoice{"bad_choice", true, {}, {{2, 1}}, 7};
    d.settings = {zeros, onlyMiddle, a, b, c, loopOne, loopTwo, badChoice};
    std::vector<uint8_t> bytes = BuildKfe(d);
    ASSERT_TRUE(CFlexSceneFile::Validate(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr));
    CFlexSceneFile file(bytes.data(), static_cast<int32_t>(bytes.size()));

    // Repeated because the pick is random; a zero-weight entry chosen now and then could slip
    // through a single round.
    for (int round = 0; round < 20; ++round) {
        ChooseRandomSetting(&file, 0);
        EXPECT_EQ(file.CurrentChoice(0), 2) << "all weights 0: the last entry";
        ChooseRandomSetting(&file, 1);
        EXPECT_EQ(file.CurrentChoice(1), 1) << "the only weighted entry";
    }
    // Entry 2 of "zeros" names setting 4, which is "c" with its two values.
    EXPECT_EQ(ResolveSetting(&file, 0), 4);
    FlexSettingValues v = SettingValues(&file, 0);
    EXPECT_EQ(v.setting, 4);
    EXPECT_EQ(v.count, 2);
    EXPECT_FLOAT_EQ(file.ValueEntryValue(v.setting, 1), 4.0f);

    // A value setting leads to itself; a cycle ends within the setting count
    // and yields nothing; a choice outside the entries stops the chain.
    EXPECT_EQ(ResolveSetting(&file, 2), 2);
    // Either loop member is accepted, since where the walk stops depends on how many steps it is
    // allowed.
    const int32_t cycled = ResolveSetting(&file, 5);
    EXPECT_TRUE(cycled == 5 || cycled == 6);
    EXPECT_EQ(SettingValues(&file, 5).count, -1);
    EXPECT_EQ(ResolveSetting(&file, 7), 7);
    EXPECT_EQ(SettingValues(&file, 7).count, -1);
    EXPECT_EQ(ResolveSetting(&file, 99), -1);
    EXPECT_EQ(SettingValues(&file, -1).count, -1);
}

TEST_F(ExpressionFileTest, ExpressionsAddAtTheGlobalSlotsOfTheFacesControllers) {
    WriteKfe("faces", SmallFile());
    C_BaseFlex* face = MakeFace();
    CFlexSceneFile* file = FlexSceneFileManager().FindExpressionFile(face, "faces", true);
    ASSERT_NE(file, nullptr);
    ClearWeights();
    float* w = GlobalFlexWeights();

    // The upper-case name also shows that settings are found regardless of case.
    face->ApplyExpressionSetting("HAPPY", 2.0f, file, false);
    // "jaw_drop" 0.5 and "not_on_the_face" 1.0, which the face lacks and so
    // reaches its controller 0, "jaw_drop"; entry 7 names no controller.
    EXPECT_FLOAT_EQ(w[Slot("jaw_drop")], 2.0f * (0.5f + 1.0f));
    EXPECT_FLOAT_EQ(w[Slot("left_smile")], 2.0f * 0.25f);
    EXPECT_EQ(face->FlexControllerLocalToGlobal(file, 2), Slot("jaw_drop"));
    EXPECT_EQ(face->FlexControllerLocalToGlobal(file, 7), -1);
    float sum = 0.0f;
    for (int32_t i = 0; i < kGlobalFlexWeights; ++i) sum += w[i];
    // 3.0 on jaw_drop plus 0.5 on left_smile; any stray write, such as the 9.0 of entry 7, would
    // change the total.
    EXPECT_FLOAT_EQ(sum, 3.5f);

    // A random setting whose choice holds setting -1 adds nothing; unknown
    // settings add nothing.
    ClearWeights();
    file->SetCurrentChoice(1, 1);
    face->ApplyExpressionSetting("pick", 1.0f, file, false);
    face->ApplyExpressionSetting("no_such_setting", 1.0f, file, false);
    for (int32_t i = 0; i < kGlobalFlexWeights; ++i) ASSERT_EQ(w[i], 0.0f) << i;
    // Its other choice leads to "happy".
    file->SetCurrentChoice(1, 0);
    // The weights are still zero from the loop above, so the 0.25 comes from this call alone:
    // entry 0 of "pick" leads to setting 0, whose left smile value is scaled by 1.
    face->ApplyExpressionSetting("pick", 1.0f, file, false);
    EXPECT_FLOAT_EQ(w[Slot("left_smile")], 0.25f);
}

TEST_F(ExpressionFileTest, AMissingTranslationIsWarnedAboutAndBuiltOnTheSpot) {
    WriteKfe("faces", SmallFile());
    // Loaded without a face, so the one made next has no translation for this file.
    CFlexSceneFile* file = FlexSceneFileManager().FindExpressionFile(nullptr, "faces", true);
    ASSERT_NE(file, nullptr);
    C_BaseFlex* face = MakeFace();
    qmtest::SpewCapture spew;
    EXPECT_EQ(face->FlexControllerLocalToGlobal(file, 1), Slot("left_smile"));
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("Unable to find mapping for flexcontroller 1"),
              std::string::npos);
    EXPECT_TRUE(face->HasFlexTranslation(file));
    EXPECT_EQ(face->FlexControllerLocalToGlobal(file, 0), Slot("jaw_drop"));
    // Still one warning: the first lookup built the whole translation, not just the entry for
    // controller 1.
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
}

}  // namespace
