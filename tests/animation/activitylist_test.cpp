// The activity table: its shared rows, lookups either way, the version and
// highest number across frees, collisions, and saved activity fields
// (including saved names of any claimed length).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "animation/activitylist.h"
#include "animation/eventlist.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "host/savegame.h"
#include "plinth/dbg.h"
#include "support/testsupport.h"
#include "tests/host/sharedtables.h"

namespace {

// Drives the shared activity table through its free functions, and single saved fields through the
// operations ActivityDataOps hands out. The table outlives a test, and tests here empty it, add
// rows or reset its highest number, so a rebuild comes before each one. The save fixture builds on
// the plain one: SaveField turns a number into bytes, RestoreField turns bytes into a number, and
// NamedRecord builds by hand the bytes both are held against.
void StartWorld() { studiotest::RebuildSharedTables(); }

class ActivityListTest : public ::testing::Test {
protected:
    void SetUp() override { StartWorld(); }
};

// Folds only the letters a to z, whatever the locale: 'i' is 105 - 97 + 65 = 73, 'I'. Other
// characters, such as underscores and digits, pass unchanged.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

TEST_F(ActivityListTest, SharedRowsAreRegisteredInNumberOrderWithoutGapsOrRepeats) {
    // An assertion that stops the test, since the loop below trusts this count as its bound. With
    // numbers from 0 to 1147 the count is 1148.
    ASSERT_EQ(ActivityList_Count(), kSharedActivityCount);
    EXPECT_EQ(ActivityList_HighestIndex(), 1147);
    std::set<std::string> seen;
    for (int32_t i = 0; i < kSharedActivityCount; ++i) {
        const ActivityListEntry* e = ActivityList_Entry(i);
        ASSERT_NE(e, nullptr);
        // Position and number agree only because the shared rows start at 0 without gaps;
        // ActivityList_Entry takes a position, ActivityList_NameForIndex a number.
        EXPECT_EQ(e->activityIndex, i);
        EXPECT_EQ(e->isPrivate, 0);
        const char* name = ActivityList_NameForIndex(i);
        ASSERT_NE(name, nullptr) << i;
        EXPECT_EQ(std::strncmp(name, "ACT_", 4), 0) << name;
        // insert answers false in second for a repeat. The folded key also catches two names that
        // differ only in case, which a lookup ignoring case could not tell apart.
        EXPECT_TRUE(seen.insert(Upper(name)).second) << "repeated " << name;
        EXPECT_EQ(ActivityList_IndexForName(name), i) << name;
    }
    // The families lie in their number ranges.
    struct Range {
        int32_t first, last;
        const char* prefix;
    };
    // Both ends are inclusive and each range starts right after the one before: 960 then 961, 1037
    // then 1038, 1109 then 1110. Numbers from 1132 up belong to none of these families.
    for (const Range& r : {Range{553, 960, "ACT_GZT_"}, Range{961, 1037, "ACT_QX2MP_"},
                           Range{1038, 1109, "ACT_MP_"}, Range{1110, 1131, "ACT_VM_"}}) {
        for (int32_t i = r.first; i <= r.last; ++i) {
            const char* name = ActivityList_NameForIndex(i);
            EXPECT_EQ(std::strncmp(name, r.prefix, std::strlen(r.prefix)), 0) << i << " " << name;
        }
    }
    // Below the first family only two prefixes are ruled out. ACT_VM_ cannot be, because early
    // rows use it too, such as ACT_VM_DRAW at 169.
    for (int32_t i = 0; i < 553; ++i) {
        const char* name = ActivityList_NameForIndex(i);
        EXPECT_NE(std::strncmp(name, "ACT_GZT_", 8), 0) << i;
        EXPECT_NE(std::strncmp(name, "ACT_MP_", 7), 0) << i;
    }
}

TEST_F(ActivityListTest, NamesResolveIgnoringCaseAndNumbersGiveTheirNames) {
    // The pairs sit on both sides of the family borders, such as 960 and 961 or 1131 and 1132, so
    // a row added or lost in between shifts a number and shows here.
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {
        {"ACT_RESET", 0},
        {"act_idle", 1},
        {"ACT_IDLE", 1},
        {"Act_Transition", 2},
        {"ACT_WALK", 6},
        {"ACT_RUN", 10},
        {"ACT_RUN_CROUCH", 12},
        {"ACT_DIERAGDOLL", 24},
        {"ACT_CROUCH", 44},
        {"ACT_CROUCHIDLE", 45},
        {"ACT_VM_DRAW", 169},
        {"ACT_VM_HOLSTER", 170},
        {"ACT_VM_IDLE", 171},
        {"ACT_RUNTOIDLE", 478},
        {"ACT_GZT_DEFUSE_TNT", 960},
        {"ACT_QX2MP_IDLE", 961},
        {"ACT_QX2MP_JUMP_SLAM", 1037},
        {"ACT_MP_STAND_IDLE_RIFTBOW", 1038},
        {"ACT_MP_ATTACK_SWIM_GRENADE_MELEE", 1109},
        {"ACT_VM_BITE", 1110},
        {"ACT_VM_MIDDLE", 1131},
        {"ACT_GRUBWING_JUMP_START", 1132},
        {"ACT_BACK_ATTACK", 1147},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityList_IndexForName(c.name), c.number) << c.name;
        // Both sides are folded because the table gives back the registered spelling, while a case
        // may be written otherwise, as "act_idle" is.
        EXPECT_EQ(Upper(ActivityList_NameForIndex(c.number)), Upper(c.name)) << c.number;
    }
    // The trailing space and the missing last letter show that the whole name must match: nothing
    // is trimmed and a prefix is not enough.
    for (const char* unknown : {"ACT_NOT_AN_ACTIVITY", "", "ACT_IDLE ", "ACT_IDL"}) {
        EXPECT_EQ(ActivityList_IndexForName(unknown), kActivityNone) << '"' << unknown << '"';
    }
    EXPECT_EQ(ActivityList_IndexForName(nullptr), kActivityNone);
    for (int32_t number : {-1, 1148, 5000}) EXPECT_EQ(ActivityList_NameForIndex(number), nullptr) << number;
}

TEST_F(ActivityListTest, FreeEmptiesTheTableAndBumpsTheVersionButKeepsTheHighestNumber) {
    // Only the distance from this value is checked, so the test does not depend on how many frees
    // came before it.
    const int32_t version = ActivityList_Version();
    ActivityList_Free();
    EXPECT_EQ(ActivityList_Version(), version + 1);
    EXPECT_EQ(ActivityList_Count(), 0);
    EXPECT_EQ(ActivityList_IndexForName("ACT_IDLE"), kActivityNone);
    EXPECT_EQ(ActivityList_NameForIndex(1), nullptr);
    EXPECT_EQ(ActivityList_HighestIndex(), 1147);
    ActivityList_Free();
    EXPECT_EQ(ActivityList_Version(), version + 2) << "every free counts, also on an empty table";

    ActivityList_RegisterShared();
    EXPECT_EQ(ActivityList_IndexForName("ACT_IDLE"), 1);
    EXPECT_EQ(ActivityList_Version(), version + 2) << "registering does not count";
    // Resetting touches the number alone: the rows are still registered, yet the highest reads 0.
    // A rebuild that wants a true value must reset before it registers, not after.
    ActivityList_ResetHighestIndex();
    EXPECT_EQ(ActivityList_HighestIndex(), 0);
}

// The registry maps a name to the entry's position, not to its number: a
// table whose numbers do not start at 0 must still resolve.
TEST_F(ActivityListTest, LookupsWorkForATableWhoseNumbersAreNotPositions) {
    // Freeing alone would leave the highest at 1147, and registering 900 could then never show as
    // the highest.
    ActivityList_Free();
    ActivityList_ResetHighestIndex();
    // The larger number goes in first, so position 0 holds 900 and position 1 holds 3. A lookup
    // that answered positions would give 0 and 1 instead.
    EXPECT_TRUE(ActivityList_RegisterSharedActivity("ACT_LATE", 900));
    EXPECT_TRUE(ActivityList_RegisterSharedActivity("ACT_EARLY", 3));
    EXPECT_EQ(ActivityList_IndexForName("act_late"), 900);
    EXPECT_EQ(ActivityList_IndexForName("ACT_EARLY"), 3);
    EXPECT_STREQ(ActivityList_NameForIndex(3), "ACT_EARLY");
    EXPECT_STREQ(ActivityList_NameForIndex(900), "ACT_LATE");
    EXPECT_EQ(ActivityList_HighestIndex(), 900) << "a smaller number does not lower the highest";
}

TEST_F(ActivityListTest, ACollisionWarnsAndChangesNothing) {
    // In turn: a new name on a taken number, a taken name on a free number, a row repeated
    // exactly, and a name and number taken by two different rows. The last warning names
    // ACT_RESET, not the holder of 1147, so the name clash is reported first. The left name keeps
    // the caller's spelling, the right one is the registered row's.
    const struct {
        const char* name;
        int32_t number;
        const char* warning;
    } cases[] = {
        {"ACT_SOMETHING_NEW", 1, "***\nShared activity collision! ACT_SOMETHING_NEW<->ACT_IDLE\n***\n"},
        {"ACT_WALK", 5000, "***\nShared activity collision! ACT_WALK<->ACT_WALK\n***\n"},
        {"act_walk", 6, "***\nShared activity collision! act_walk<->ACT_WALK\n***\n"},
        {"ACT_RESET", 1147, "***\nShared activity collision! ACT_RESET<->ACT_RESET\n***\n"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so the text compared holds that case's warning alone.
        qmtest::SpewCapture spew;
        EXPECT_FALSE(ActivityList_RegisterSharedActivity(c.name, c.number)) << c.name;
        EXPECT_EQ(spew.Text(SpewType::Warning), c.warning);
        EXPECT_EQ(ActivityList_Count(), kSharedActivityCount);
        // The refused 5000 must not count: the highest number may move only once a row is
        // accepted.
        EXPECT_EQ(ActivityList_HighestIndex(), 1147);
        EXPECT_EQ(ActivityList_IndexForName("ACT_IDLE"), 1);
        EXPECT_EQ(ActivityList_IndexForName("ACT_WALK"), 6);
        EXPECT_EQ(ActivityList_IndexForName("ACT_SOMETHING_NEW"), kActivityNone);
        EXPECT_STREQ(ActivityList_NameForIndex(1), "ACT_IDLE");
    }

    qmtest::SpewCapture spew;
    // The name refused with number 1 is accepted with a free one, so the refusal left no trace of
    // it. The gap between 1147 and 2000 is allowed.
    EXPECT_TRUE(ActivityList_RegisterSharedActivity("ACT_SOMETHING_NEW", 2000));
    EXPECT_EQ(spew.AllText(), "");
    EXPECT_EQ(ActivityList_IndexForName("ACT_SOMETHING_NEW"), 2000);
    EXPECT_EQ(ActivityList_HighestIndex(), 2000);
}

// ---------------------------------------------------------------------------
// Saved activity fields

class ActivitySaveTest : public ActivityListTest {
protected:
    // The override hides the base SetUp, so it is called by hand; without it these tests would run
    // on whatever table the last one left.
    void SetUp() override {
        ActivityListTest::SetUp();
        qmtest::BindEngineInterfaces(m_engine);
    }
    void TearDown() override {
        // Tests never release a buffer themselves: NewBuffer records each one, and all are dropped
        // here while the engine interfaces are still bound.
        for (CSaveRestoreBuffer* buffer : m_buffers) host::DropSaveData(m_engine, buffer);
        qmtest::UnbindEngineInterfaces();
    }

    CSaveRestoreBuffer* NewBuffer(int32_t size = 4096) {
        CSaveRestoreBuffer* buffer = SaveRestoreBuffer_Create(size);
        EXPECT_NE(buffer, nullptr);
        m_buffers.push_back(buffer);
        return buffer;
    }

    // Both pointers name the caller's own variable, so the operations read and write it directly
    // and it must outlive the call.
    static SaveRestoreFieldInfo Field(int32_t* activity) {
        return SaveRestoreFieldInfo{activity, activity, nullptr};
    }

    // The saved bytes of one activity field.
    std::vector<uint8_t> SaveField(int32_t activity) {
        // A new buffer for each field makes the write offset equal to the length of that one
        // record.
        CSaveRestoreBuffer* buffer = NewBuffer();
        CSave save(buffer);
        ISaveRestoreOps* ops = ActivityDataOps();
        ops->Save(Field(&activity), &save);
        const auto* base = reinterpret_cast<const uint8_t*>(buffer->BaseData());
        return std::vector<uint8_t>(base, base + save.GetWriteOffset());
    }

    // Restores one field from raw bytes followed by a sentinel word, and
    // answers whether the sentinel came next (the stream stayed in step).
    int32_t RestoreField(const std::vector<uint8_t>& bytes, bool* inStep = nullptr) {
        CSaveRestoreBuffer* buffer = NewBuffer(static_cast<int32_t>(bytes.size()) + 64);
        std::memcpy(buffer->BaseData(), bytes.data(), bytes.size());
        // Low byte first, this reads as 0x11223344. A restore that takes one byte too many or too
        // few makes the next word come out different.
        const uint8_t sentinel[4] = {0x44, 0x33, 0x22, 0x11};
        std::memcpy(buffer->BaseData() + bytes.size(), sentinel, 4);
        CRestore restore(buffer);
        restore.SetReadPos(0);
        // Not a table number, so a restore that writes nothing is not mistaken for one that
        // answered 0.
        int32_t activity = -12345;
        ISaveRestoreOps* ops = ActivityDataOps();
        ops->Restore(Field(&activity), &restore);
        if (inStep) *inStep = restore.ReadInt() == 0x11223344;
        return activity;
    }

    static std::vector<uint8_t> Word(uint32_t w) {
        return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                static_cast<uint8_t>(w >> 24)};
    }
    // The claim fills the low 16 bits and must not exceed 0xFFFF, or it would alter the marker
    // above it. It is separate from the real size of the bytes, so a test can make the two
    // disagree. A claim of 9 gives the bytes 09 00 80 80.
    static std::vector<uint8_t> NamedRecord(uint32_t claimed, const std::string& bytes) {
        std::vector<uint8_t> out = Word(0x80800000u | claimed);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    host::FakeEngine m_engine;
    std::vector<CSaveRestoreBuffer*> m_buffers;
};

TEST_F(ActivitySaveTest, AFieldIsSavedByNameWithItsLengthMarker) {
    const struct {
        int32_t activity;
        const char* name;
    } cases[] = {
        {171, "ACT_VM_IDLE"}, {1, "ACT_IDLE"}, {0, "ACT_RESET"}, {5000, "ACT_RESET"}, {-1, "ACT_RESET"}};
    for (const auto& c : cases) {
        const std::string name = c.name;
        // The claim counts the closing NUL: "ACT_IDLE" has 8 letters, so it claims 9 and the
        // record is 4 + 9 = 13 bytes.
        const std::vector<uint8_t> expected =
            NamedRecord(static_cast<uint32_t>(name.size() + 1), name + '\0');
        const std::vector<uint8_t> bytes = SaveField(c.activity);
        EXPECT_EQ(bytes, expected) << c.activity;
        bool inStep = false;
        // Numbers without a name are lost in saving: 5000 and -1 are written as ACT_RESET and come
        // back as 0.
        EXPECT_EQ(RestoreField(bytes, &inStep), c.activity == 171 || c.activity == 1 ? c.activity : 0)
            << c.activity;
        EXPECT_TRUE(inStep);
    }
    // 5000 has no name: the marker word is 0x8080000A before "ACT_RESET".
    EXPECT_EQ(SaveField(5000)[0], 0x0A);
    EXPECT_EQ(SaveField(5000)[3], 0x80);
    EXPECT_EQ(SaveField(5000)[2], 0x80);
}

TEST_F(ActivitySaveTest, SavingFromAnEmptyTableStillWritesActivityZerosName) {
    ActivityList_Free();
    const std::string name = "ACT_RESET";
    // 6 would be ACT_WALK in a full table. With no rows left, the fallback name cannot come from
    // the table, so saving must supply it itself.
    EXPECT_EQ(SaveField(6), NamedRecord(10, name + '\0'));
}

TEST_F(ActivitySaveTest, RestoreReadsRawWordsAndResolvesNamesAgainstTheCurrentTable) {
    bool inStep = false;
    // A word without the marker is taken as the number itself and needs no name.
    EXPECT_EQ(RestoreField(Word(7), &inStep), 7);
    EXPECT_TRUE(inStep);
    EXPECT_EQ(RestoreField(Word(0x7FFFFFFF)), 0x7FFFFFFF) << "only the 0x8080 marker means a name";
    // The upper half is 0x8081, one off the marker, so all 16 upper bits count and not just the
    // top one. The word comes back whole, as a negative number.
    EXPECT_EQ(RestoreField(Word(0x80810005)), static_cast<int32_t>(0x80810005u));
    EXPECT_EQ(RestoreField(NamedRecord(9, std::string("act_walk\0", 9))), 6) << "resolved ignoring case";
    EXPECT_EQ(RestoreField(NamedRecord(12, std::string("ACT_GONE_NOW\0", 13))), 0) << "unregistered name";

    // A rebuilt table resolves the saved name to its number of today.
    const std::vector<uint8_t> saved = SaveField(171);
    // The field had to be saved before this: from an emptied table it would have been written as
    // ACT_RESET.
    ActivityList_Free();
    EXPECT_TRUE(ActivityList_RegisterSharedActivity("ACT_VM_IDLE", 42));
    EXPECT_EQ(RestoreField(saved), 42);
}

// A saved game is a file: the claimed length is up to 65535 bytes.
TEST_F(ActivitySaveTest, LongOrUnterminatedSavedNamesStayInStepAndResolveOnlyWhenTerminated) {
    // The explicit length 9 keeps the NUL inside the string, which a plain literal would end at.
    // The tail of 2991 letters brings the record to the claimed 3000 bytes.
    std::string longTail = std::string("ACT_IDLE\0", 9) + std::string(3000 - 9, 'x');
    std::string noNul(3000, 'A');
    std::string huge = std::string("ACT_RUN\0", 8) + std::string(0xFFFF - 8, 'z');
    // The name ends at the first NUL and the rest of the claim is skipped, so the padded names
    // still give 1 and 10. "ACT_IDLE" with a claim of 8 has no NUL inside it and gives 0, although
    // its letters match a row.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t expected;
    } cases[] = {
        {"terminated name inside a long claim", NamedRecord(3000, longTail), 1},
        {"largest claim", NamedRecord(0xFFFF, huge), 10},
        {"no NUL inside a long claim", NamedRecord(3000, noNul), 0},
        {"no NUL inside a short claim", NamedRecord(8, "ACT_IDLE"), 0},
        {"empty claim", NamedRecord(0, ""), 0},
        {"1023 letters then NUL", NamedRecord(1024, std::string(1023, 'B') + '\0'), 0},
    };
    for (const auto& c : cases) {
        bool inStep = false;
        EXPECT_EQ(RestoreField(c.bytes, &inStep), c.expected) << c.what;
        // Names that resolve to 0 must use up their whole claim too, or each field after them in
        // the stream would be read from the wrong place.
        EXPECT_TRUE(inStep) << c.what;
    }
}

// Random words and bytes never read past the data and never yield a number
// that is neither the raw word nor a registered activity.
TEST_F(ActivitySaveTest, RandomSavedWordsAndNamesRestoreToARawWordOrATableNumber) {
    // The fixed seed repeats the same words on each run, so a failing iteration can be found
    // again.
    std::mt19937 rng(1234);
    for (int iteration = 0; iteration < 300; ++iteration) {
        const bool named = (rng() & 1) != 0;
        const uint32_t length = rng() % 2048;
        const uint32_t word = named ? (0x80800000u | length) : static_cast<uint32_t>(rng());
        std::vector<uint8_t> bytes = Word(word);
        const uint32_t payload = named ? length : rng() % 16;
        for (uint32_t i = 0; i < payload; ++i)
            bytes.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng()));
        // Plants a registered name right after the marker word in about half of the named records.
        // The length test keeps the 8 copied bytes inside the payload.
        if (named && (rng() & 1) && length > 8) std::memcpy(bytes.data() + 4, "ACT_RUN\0", 8);
        bool inStep = false;
        const int32_t activity = RestoreField(bytes, &inStep);
        if ((word & 0xFFFF0000u) == 0x80800000u) {
            // 0 lies inside the range, so names that do not resolve pass as well as the planted
            // ones, which give 10.
            EXPECT_TRUE(activity >= 0 && activity < kSharedActivityCount) << activity;
            EXPECT_TRUE(inStep) << iteration;
        } else {
            // Staying in step is not checked here: only the word is read, so up to 15 payload
            // bytes may lie between it and the sentinel.
            EXPECT_EQ(activity, static_cast<int32_t>(word));
        }
    }
}

TEST_F(ActivitySaveTest, EmptinessAndTextParsingFollowTheSlotOrder) {
    ISaveRestoreOps* ops = ActivityDataOps();
    int32_t activity = 0;
    // Empty means 0, which is also the number of ACT_RESET, so a field holding that activity
    // counts as empty.
    EXPECT_TRUE(ops->IsEmpty(Field(&activity)));
    activity = 5;
    EXPECT_FALSE(ops->IsEmpty(Field(&activity)));
    // Parsing is refused even for a registered name, and the field keeps its 5.
    EXPECT_FALSE(ops->Parse(Field(&activity), "ACT_IDLE"));
    EXPECT_EQ(activity, 5);
    ops->MakeEmpty(Field(&activity));
    EXPECT_EQ(activity, 0);
}

}  // namespace
