/*
 * Exercises the directory layer through its wildcard and time helpers, an in-memory implementation
 * and one that maps drive C onto a real folder. Both implementations are driven through the same
 * interface: a pattern opens a search, entries are read until none is left, and the search object
 * closes itself when it goes out of scope. The tests pin down Windows path rules on any host:
 * names match without case, either slash separates, and nothing above the drive root can be
 * reached. The chosen layer, the environment and the time zone belong to the whole process, so
 * tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "os/directory.h"
#include "os/memorydirectories.h"
#include "os/posixdirectories.h"

namespace {

using os::DirectoryEntry;
using os::LocalTime;

// Reads the search to its end and keeps the names in the order the layer gives them. A pattern
// that opens no search yields an empty list, and the search closes on return.
std::vector<std::string> Names(os::DirectoryLayer& layer, const char* pattern) {
    std::vector<std::string> names;
    os::DirectorySearch search(layer, pattern);
    DirectoryEntry e;
    while (search.Next(e)) names.push_back(e.name);
    return names;
}

// Takes the fields as UTC and returns 100-nanosecond ticks since the start of 1601, the unit the
// layers store.
uint64_t FileTimeOf(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s = 0) {
    return os::UtcToFileTime(LocalTime{y, mo, d, h, mi, s});
}

// ---- Wildcards and times ---------------------------------------------------------

TEST(DirectoryWildcard, MatchesLikeTheSystem) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "anything.txt", true},
        {"*", ".hidden", true},
        {"*.*", "noextension", true},
        {"*.*", "a.b.c", true},
        {"*.txt", "Notes.TXT", true},
        {"*.TXT", "notes.txt", true},
        {"*.txt", "notes.txt.bak", false},
        {"*.txt", "txt", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"?", "", false},
        {"a?c", "ABC", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"notes", "NOTES", true},
        {"notes", "notes2", false},
        {"*a", "banana", true},
        {"**", "", true},
    };
    // "*.*" also matches names without a dot, but in "*.txt" the dot is required, so "txt" fails.
    // "*a" against "banana" needs the star to be extended past the first two matches of "a", up to
    // the last letter.
    for (const Case& c : cases)
        EXPECT_EQ(os::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// The cases cover the zero point, the Unix epoch 11644473600 seconds later, a leap day in a
// century year that is divisible by 400, and the 366th day of a leap year.
TEST(DirectoryFileTime, CalendarRoundTrip) {
    struct Case {
        LocalTime t;
        uint64_t fileTime;
    } cases[] = {
        {{1601, 1, 1, 0, 0, 0}, 0ull},
        {{1970, 1, 1, 0, 0, 0}, 116444736000000000ull},
        {{2000, 2, 29, 23, 59, 59}, 125963423990000000ull},
        {{2024, 12, 31, 12, 30, 5}, 133801218050000000ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(os::UtcToFileTime(c.t), c.fileTime) << c.t.year;
        LocalTime back{};
        // 9999999 is one tick short of a full second, so the conversion back must cut and not
        // round up to the next second.
        os::FileTimeToUtc(c.fileTime + 9999999ull, back);  // sub-second ticks drop
        EXPECT_EQ(back.year, c.t.year);
        EXPECT_EQ(back.month, c.t.month);
        EXPECT_EQ(back.day, c.t.day);
        EXPECT_EQ(back.hour, c.t.hour);
        EXPECT_EQ(back.minute, c.t.minute);
        EXPECT_EQ(back.second, c.t.second);
    }
}

// ---- In-memory layer -------------------------------------------------------------

class MemoryDirectories : public ::testing::Test {
protected:
    // Adding Music also brings its parent Games into being, which the later entries and the
    // listing of the root rely on. The first time given is the creation, the second the last
    // write.
    void SetUp() override {
        ASSERT_TRUE(
            layer.AddFolder("C:\\Games\\Music", FileTimeOf(2020, 1, 2, 3, 4), FileTimeOf(2021, 5, 6, 7, 8)));
        ASSERT_TRUE(layer.AddFile("C:\\Games\\readme.TXT", 1536, FileTimeOf(2019, 1, 1, 0, 0),
                                  FileTimeOf(2022, 3, 4, 13, 0),
                                  os::kAttributeArchive | os::kAttributeReadOnly));
        ASSERT_TRUE(layer.AddFile("C:\\Games\\b.dat", 500));
        ASSERT_TRUE(layer.AddFolder("C:\\Games\\.git"));
    }
    os::MemoryDirectoryLayer layer;
};

TEST_F(MemoryDirectories, ListsPatternsWithTheSystemsDotEntries) {
    // The dot entries come first and the rest is sorted without case: "b.dat" precedes "Music",
    // which an ordering by character code would reverse.
    EXPECT_EQ(Names(layer, "C:\\Games\\*.*"),
              (std::vector<std::string>{".", "..", ".git", "b.dat", "Music", "readme.TXT"}));
    EXPECT_EQ(Names(layer, "c:/games/*.txt"), (std::vector<std::string>{"readme.TXT"}));
    EXPECT_EQ(Names(layer, "C:\\Games\\?.dat"), (std::vector<std::string>{"b.dat"}));
    // A drive root has no "." or "..".
    EXPECT_EQ(Names(layer, "C:\\*"), (std::vector<std::string>{"Games"}));
    // Nothing matching, a missing folder, a file as folder, another drive,
    // no wildcard component: no search at all.
    for (const char* pattern : {"C:\\Games\\*.exe", "C:\\None\\*", "C:\\Games\\b.dat\\*", "D:\\*",
                                "C:\\Games\\", "*.*", "C:\\..\\*"}) {
        DirectoryEntry e;
        EXPECT_EQ(layer.FindFirst(pattern, e), os::kNoSearch) << pattern;
    }
    // A search that fails to open leaves nothing behind that a caller would have to close.
    EXPECT_EQ(layer.OpenSearches(), 0);
}

TEST_F(MemoryDirectories, EntriesCarryTheirChosenData) {
    std::vector<DirectoryEntry> entries;
    {
        os::DirectorySearch search(layer, "C:\\Games\\*");
        DirectoryEntry e;
        while (search.Next(e)) entries.push_back(e);
        // Reading the last entry does not close the search; it stays open until the object is
        // destroyed at the end of this block.
        EXPECT_EQ(layer.OpenSearches(), 1);
    }
    EXPECT_EQ(layer.OpenSearches(), 0);  // the search closed itself
    // Must stop the test on a mismatch, because the fixed indexes below would otherwise read past
    // the end. Music and readme.TXT follow the two dot entries, .git and b.dat.
    ASSERT_EQ(entries.size(), 6u);
    const DirectoryEntry& music = entries[4];
    EXPECT_STREQ(music.name, "Music");
    EXPECT_TRUE(music.isFolder);
    EXPECT_EQ(music.attributes, static_cast<uint32_t>(os::kAttributeFolder));
    EXPECT_EQ(music.creationTime, FileTimeOf(2020, 1, 2, 3, 4));
    EXPECT_EQ(music.lastWriteTime, FileTimeOf(2021, 5, 6, 7, 8));
    const DirectoryEntry& readme = entries[5];
    EXPECT_FALSE(readme.isFolder);
    EXPECT_EQ(readme.size, 1536u);
    EXPECT_EQ(readme.attributes, static_cast<uint32_t>(os::kAttributeArchive | os::kAttributeReadOnly));
    EXPECT_EQ(readme.lastWriteTime, FileTimeOf(2022, 3, 4, 13, 0));
}

// Searches are counted under the folder they name, without regard to case, and a search of a
// missing folder counts too: 2 + 1 = 3. Music was only listed as an entry, so its own count stays
// 0.
TEST_F(MemoryDirectories, CountsSearchesPerFolder) {
    Names(layer, "C:\\Games\\*");
    Names(layer, "c:\\games\\*.txt");
    Names(layer, "C:\\Missing\\*");
    EXPECT_EQ(layer.Searches(), 3);
    EXPECT_EQ(layer.SearchesOf("C:\\GAMES\\"), 2);
    EXPECT_EQ(layer.SearchesOf("C:\\Missing\\"), 1);
    EXPECT_EQ(layer.SearchesOf("C:\\Games\\Music\\"), 0);
}

TEST_F(MemoryDirectories, CreatesOneFolderWhoseParentExists) {
    EXPECT_TRUE(layer.CreateFolder("C:\\Games\\New"));
    EXPECT_TRUE(layer.IsFolder("c:\\games\\new"));
    EXPECT_FALSE(layer.CreateFolder("C:\\Games\\NEW"));         // names compare without case
    EXPECT_FALSE(layer.CreateFolder("C:\\Games\\readme.txt"));  // a file holds the name
    EXPECT_FALSE(layer.CreateFolder("C:\\Nope\\Child"));        // no parent
    EXPECT_FALSE(layer.CreateFolder("C:\\"));
    EXPECT_FALSE(layer.CreateFolder("C:\\..\\Outside"));
    EXPECT_FALSE(layer.CreateFolder("Q:\\Else"));
    // The parent exists and the name is free, so only this switch can make the next request fail.
    layer.SetFailCreate(true);
    EXPECT_FALSE(layer.CreateFolder("C:\\Games\\Other"));
    EXPECT_FALSE(layer.Exists("C:\\Games\\Other"));
    // Refused requests are recorded as well: one success, six refusals by rule and one forced
    // failure make 8.
    EXPECT_EQ(layer.CreateRequests().size(), 8u);
}

TEST_F(MemoryDirectories, LocalTimeEnvironmentAndDrives) {
    LocalTime t{};
    ASSERT_TRUE(layer.FileTimeToLocal(FileTimeOf(2022, 3, 4, 23, 30), t));
    EXPECT_EQ(t.hour, 23);
    // Sixty minutes ahead of UTC, 23:30 on the 4th becomes 00:30 on the 5th, so the shift must
    // carry into the date.
    layer.SetZoneOffsetMinutes(60);
    ASSERT_TRUE(layer.FileTimeToLocal(FileTimeOf(2022, 3, 4, 23, 30), t));
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 30);

    layer.SetEnvironment("HOME_DIR", "C:\\Users");
    char value[16];
    EXPECT_TRUE(layer.GetEnvironment("HOME_DIR", value, sizeof value));
    EXPECT_STREQ(value, "C:\\Users");
    // The value has 8 characters and needs 9 bytes with its terminator. Instead of a cut value the
    // caller gets false and an empty string.
    EXPECT_FALSE(layer.GetEnvironment("HOME_DIR", value, 8));  // would be cut
    EXPECT_STREQ(value, "");
    EXPECT_FALSE(layer.GetEnvironment("UNSET", value, sizeof value));

    layer.AddDrive("d:\\");
    char drives[12];
    // Each root takes 4 bytes with its terminator, so two roots make 8 and the second starts at
    // offset 4. The drive added in lower case is reported in upper case.
    ASSERT_EQ(layer.DriveRoots(drives, sizeof drives), 8);
    EXPECT_STREQ(drives, "C:\\");
    EXPECT_STREQ(drives + 4, "D:\\");
    EXPECT_EQ(layer.DriveRoots(drives, 7), 4);  // a root that does not fit whole is left out
}

TEST(DirectoryLayerChoice, ProcessWideChoiceAndNoDriveDefault) {
    // The choice is process-wide, so the test first clears it to see the default whatever ran
    // before.
    os::UseDirectoryLayer(nullptr);
    DirectoryEntry e;
    // Off Windows nothing is reachable until a program chooses.
    EXPECT_EQ(os::Directories().FindFirst("C:\\*", e), os::kNoSearch);
    char drives[8];
    EXPECT_EQ(os::Directories().DriveRoots(drives, sizeof drives), 0);

    os::MemoryDirectoryLayer layer;
    layer.AddFile("C:\\x.txt", 1);
    os::UseDirectoryLayer(&layer);
    EXPECT_EQ(&os::Directories(), &layer);
    EXPECT_EQ(Names(os::Directories(), "C:\\*"), (std::vector<std::string>{"x.txt"}));
    // Directories() hands out the chosen object itself, not a copy, so the choice must be dropped
    // before the local layer is destroyed.
    os::UseDirectoryLayer(nullptr);
    EXPECT_NE(&os::Directories(), &layer);
}

// ---- Drive "C:\\" on a folder --------------------------------------------------

class PosixDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/qmdirXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        // The drive sits one level below the temporary folder, so there is something real above
        // the root, secret.txt, that a faulty path could reach.
        root = base + "/drive";
        std::filesystem::create_directories(root + "/Games/Music/Rock");
        std::filesystem::create_directories(root + "/Games/.cache");
        std::ofstream(root + "/Games/Readme.txt") << std::string(1536, 'x');
        std::ofstream(root + "/Games/b.dat") << "12345";
        std::ofstream(base + "/secret.txt") << "outside";
        // The link points from inside the drive to the folder above it. It exists on disk, but the
        // layer must neither list it nor follow it.
        std::filesystem::create_directory_symlink(base, root + "/Games/escape");
        layer = std::make_unique<os::PosixDirectoryLayer>(root + "/");
        // The old zone is copied before setenv can invalidate the pointer, and hadZone tells an
        // unset variable from an empty one. UTC makes local times predictable on any host.
        const char* tz = std::getenv("TZ");
        if (tz) savedZone = tz, hadZone = true;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (hadZone)
            ::setenv("TZ", savedZone.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        std::error_code ec;
        // remove_all deletes the link itself without following it, so it does not loop back into
        // this folder. The error code overload keeps a failed cleanup from throwing.
        std::filesystem::remove_all(base, ec);
    }
    std::string base, root, savedZone;
    bool hadZone = false;
    std::unique_ptr<os::PosixDirectoryLayer> layer;
};

TEST_F(PosixDirectories, MapsDriveCOntoTheFolderWithoutCase) {
    EXPECT_EQ(Names(*layer, "C:\\GAMES\\*.*"),
              (std::vector<std::string>{".", "..", ".cache", "b.dat", "Music", "Readme.txt"}));
    EXPECT_EQ(Names(*layer, "c:/games/music/*"), (std::vector<std::string>{".", "..", "Rock"}));
    EXPECT_EQ(Names(*layer, "C:\\Games\\*.TXT"), (std::vector<std::string>{"Readme.txt"}));
    EXPECT_EQ(Names(*layer, "C:\\*"), (std::vector<std::string>{"Games"}));

    std::string mapped;
    // Existing components take the spelling found on disk, so the result opens on a file system
    // that distinguishes case.
    ASSERT_TRUE(layer->MapPath("C:\\games\\MUSIC\\rock", mapped));
    EXPECT_EQ(mapped, root + "/Games/Music/Rock");
    ASSERT_TRUE(layer->MapPath("C:\\Games\\New Folder", mapped));  // missing: as written
    EXPECT_EQ(mapped, root + "/Games/New Folder");

    std::vector<DirectoryEntry> entries;
    os::DirectorySearch search(*layer, "C:\\Games\\*");
    DirectoryEntry e;
    while (search.Next(e)) entries.push_back(e);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries[4].isFolder);
    // Only the folder bit is tested, so further attributes would not matter here.
    EXPECT_EQ(entries[4].attributes & os::kAttributeFolder, static_cast<uint32_t>(os::kAttributeFolder));
    EXPECT_FALSE(entries[5].isFolder);
    EXPECT_EQ(entries[5].size, 1536u);
    // The real write time is not known in advance, so the test asks only that one is given.
    EXPECT_NE(entries[5].lastWriteTime, 0u);
}

TEST_F(PosixDirectories, NeverReachesAboveTheRoot) {
    DirectoryEntry e;
    // These try a step up from the root, one step down and two up, the link, another drive, a
    // network path, a host path and a path relative to the drive's current folder.
    for (const char* pattern : {"C:\\..\\*", "C:\\Games\\..\\..\\*", "C:\\Games\\escape\\*", "D:\\*",
                                "\\\\server\\x\\*", "/etc/*", "C:relative\\*"}) {
        EXPECT_EQ(layer->FindFirst(pattern, e), os::kNoSearch) << pattern;
    }
    // The link is not listed either, and no folder is made through it.
    EXPECT_EQ(Names(*layer, "C:\\Games\\esc*"), std::vector<std::string>{});
    EXPECT_FALSE(layer->CreateFolder("C:\\Games\\escape\\made"));
    EXPECT_FALSE(layer->CreateFolder("C:\\..\\made"));
    // Either request would have made this same folder, since both the link and the step above the
    // root lead to base.
    EXPECT_FALSE(std::filesystem::exists(base + "/made"));
    std::string mapped;
    EXPECT_FALSE(layer->MapPath("C:\\..\\secret.txt", mapped));
    // ".." inside the drive stays inside.
    EXPECT_EQ(Names(*layer, "C:\\Games\\Music\\..\\*.dat"), (std::vector<std::string>{"b.dat"}));
}

TEST_F(PosixDirectories, CreatesFoldersAndAnswersTimeAndEnvironment) {
    EXPECT_TRUE(layer->CreateFolder("C:\\games\\Saves"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Games/Saves"));  // made in the existing folder's case
    // The host may allow both spellings side by side, but the layer must treat them as one name.
    EXPECT_FALSE(layer->CreateFolder("C:\\Games\\SAVES"));
    EXPECT_FALSE(layer->CreateFolder("C:\\Games\\Missing\\Child"));
    // The parent is the root and exists, so the 300-character name alone causes the refusal.
    EXPECT_FALSE(layer->CreateFolder(("C:\\" + std::string(300, 'n')).c_str()));

    LocalTime t{};
    ASSERT_TRUE(layer->FileTimeToLocal(FileTimeOf(2023, 7, 8, 0, 5), t));
    EXPECT_EQ(t.year, 2023);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 8);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 5);

    ::setenv("QM_DIR_TEST_VALUE", "abc", 1);
    // Four bytes hold "abc" and its terminator exactly; with a size of 3 the value would be cut,
    // so the call fails.
    char value[4];
    EXPECT_TRUE(layer->GetEnvironment("QM_DIR_TEST_VALUE", value, sizeof value));
    EXPECT_STREQ(value, "abc");
    EXPECT_FALSE(layer->GetEnvironment("QM_DIR_TEST_VALUE", value, 3));
    ::unsetenv("QM_DIR_TEST_VALUE");
    EXPECT_FALSE(layer->GetEnvironment("QM_DIR_TEST_VALUE", value, sizeof value));

    char drives[8];
    ASSERT_EQ(layer->DriveRoots(drives, sizeof drives), 4);
    EXPECT_STREQ(drives, "C:\\");
}

}  // namespace
