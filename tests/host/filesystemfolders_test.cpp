// The host file system's folder operations on its sandbox drive "C:\\".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/directory.h"
#include "support/filesandbox.h"

namespace {

// Keeps the low byte of each unit, which is right for plain ASCII only, and relies on the text
// being terminated.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

class SandboxDrive : public ::testing::Test {
protected:
    // One file with an extension, one without, and one at the top of the drive, so that paths,
    // file types and searches each have something to find.
    void SetUp() override {
        sandbox.Write("docs/Notes.txt", "hello");
        sandbox.Write("docs/plain", "x");
        sandbox.Write("game.cfg", "y");
        // The sandbox's real folder on the host, used to check results behind the file system's
        // back.
        root = sandbox.files.Root();
    }
    qmtest::FileSandbox sandbox{"qm_folders_"};
    std::string root;
};

// Case, the kind of slash and a closing slash make no difference, and relative names are resolved
// inside the sandbox. Another drive, a path that climbs above the root, or a host path such as
// /etc is neither folder nor file.
TEST_F(SandboxDrive, AnswersFullPathsOnTheSandboxDriveOnly) {
    host::FakeFileSystem& fs = sandbox.files;
    struct Case {
        const char* path;
        bool folder;
        bool file;
    } cases[] = {
        {"C:\\", true, false},
        {"c:/docs", true, false},
        {"C:\\DOCS\\", true, false},
        {"C:\\docs\\notes.TXT", false, true},
        {"C:\\docs\\missing", false, false},
        {"docs", true, false},
        {"docs/Notes.txt", false, true},
        {"D:\\docs", false, false},
        {"C:\\..\\", false, false},
        {"C:\\docs\\..\\..\\x", false, false},
        {"/etc", false, false},
    };
    for (const Case& c : cases) {
        // Both questions are put to every path, so a folder that also passed for a file would be
        // noticed.
        EXPECT_EQ(fs.IsDirectory(c.path), c.folder) << c.path;
        EXPECT_EQ(fs.FileExists(c.path), c.file) << c.path;
    }
}

TEST_F(SandboxDrive, CurrentFolderTypesAndLocalPaths) {
    host::FakeFileSystem& fs = sandbox.files;
    char current[8];
    ASSERT_TRUE(fs.GetCurrentDirectory(current, sizeof current));
    EXPECT_STREQ(current, "C:\\");
    fs.SetCurrentDirectory("C:\\docs\\");
    // The closing backslash is kept, so "C:\\docs\\" as written in the source has 8 characters and
    // needs 9 bytes with its terminator, one more than offered.
    EXPECT_FALSE(fs.GetCurrentDirectory(current, 8));  // would be cut
    EXPECT_STREQ(current, "");

    // The type is the extension in capitals followed by "File", or just "File" without an
    // extension. A path that does not exist or lies on another drive gives an empty text.
    struct TypeCase {
        const char* path;
        const char* type;
    } types[] = {
        {"C:\\docs", "File folder"}, {"C:\\docs\\Notes.txt", "TXT File"},
        {"C:\\docs\\plain", "File"}, {"C:\\game.cfg", "CFG File"},
        {"C:\\nothing.txt", ""},     {"E:\\x.txt", ""},
    };
    for (const TypeCase& t : types) {
        char16_t buffer[80];
        // The size is in bytes, not characters: 160 for these 80 units.
        fs.GetFileTypeForFullPath(t.path, buffer, sizeof buffer);
        EXPECT_EQ(Narrow(buffer), t.type) << t.path;
    }
    // Four units are 8 bytes, room for three characters and the terminator. Were the size taken
    // for a count of characters, the call would write past the end.
    char16_t small[4];
    fs.GetFileTypeForFullPath("C:\\docs", small, sizeof small);
    EXPECT_EQ(Narrow(small), "Fil");  // a description is cut to the buffer, terminated

    char local[64];
    fs.GetLocalCopy("docs/Notes.txt");
    EXPECT_EQ(fs.LocalCopies(), std::vector<std::string>{"docs/Notes.txt"});
    ASSERT_NE(fs.GetLocalPath("docs/Notes.txt", local, sizeof local), nullptr);
    EXPECT_STREQ(local, "C:\\docs\\Notes.txt");
    EXPECT_EQ(fs.GetLocalPath("docs/none.txt", local, sizeof local), nullptr);
    EXPECT_EQ(fs.GetLocalPath("../outside", local, sizeof local), nullptr);
    // The path has 17 characters and needs 18 bytes. A cut path could name another file, so the
    // call gives null and empties the buffer.
    EXPECT_EQ(fs.GetLocalPath("docs/Notes.txt", local, 10), nullptr);  // never cut
    EXPECT_STREQ(local, "");
}

TEST_F(SandboxDrive, CreatesHierarchiesInsideTheSandbox) {
    host::FakeFileSystem& fs = sandbox.files;
    // Neither a nor b exists yet, so the missing level in between has to be made as well.
    fs.CreateDirHierarchy("C:\\docs\\a\\b");
    fs.CreateDirHierarchy("made/here");
    fs.CreateDirHierarchy("C:\\..\\escaped");
    fs.CreateDirHierarchy("D:\\other");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/docs/a/b"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/made/here"));
    // Looks beside the sandbox's folder, where the climbing path would have ended up.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root).parent_path() / "escaped"));
    // Counts what was asked for, not what was made: the two refused paths are in the list too.
    EXPECT_EQ(fs.CreatedHierarchies().size(), 4u);
}

TEST_F(SandboxDrive, FolderLayerServesTheSandboxAndLeavesWithTheFileSystem) {
    os::DirectoryEntry e;
    {
        // Lives only in this inner block, so that its destructor has run before the last check. It
        // serves the same folder as the fixture's own file system.
        host::FakeFileSystem files;
        files.SetRoot(root);
        ASSERT_NE(files.FolderLayer(), nullptr);
        os::UseDirectoryLayer(files.FolderLayer());
        // The search pattern ignores case too, since "n*" finds Notes.txt. A search that was found
        // has to be closed by its handle.
        const int32_t search = os::Directories().FindFirst("C:\\docs\\n*", e);
        ASSERT_NE(search, os::kNoSearch);
        EXPECT_STREQ(e.name, "Notes.txt");
        os::Directories().FindClose(search);
        char drives[16];
        // Three characters for the drive's root and one terminator make 4, so there is room for no
        // second drive.
        EXPECT_EQ(os::Directories().DriveRoots(drives, sizeof drives), 4);  // its sandbox, nothing else
        // A new sandbox keeps the layer installed, over the new folder.
        files.SetRoot(root + "/docs");
        EXPECT_EQ(&os::Directories(), files.FolderLayer());
        // The same file now lies at the top of the drive, which shows that the installed layer
        // follows the new root.
        const int32_t moved = os::Directories().FindFirst("C:\\n*", e);
        ASSERT_NE(moved, os::kNoSearch);
        EXPECT_STREQ(e.name, "Notes.txt");
        os::Directories().FindClose(moved);
    }
    // Gone with its file system: no dangling layer is left in use.
    EXPECT_EQ(os::Directories().FindFirst("C:\\docs\\*", e), os::kNoSearch);
}

// Without a path id every search path is tried, a skin's folder before the
// game's; a file marked read-only opens for reading but never for writing,
// even for a user the host's own permissions would let write.
TEST(FileSearchPaths, SkinComesBeforeGameAndReadOnlyFilesRefuseWrites) {
    qmtest::FileSandbox sandbox("qm_searchpaths_");
    host::FakeFileSystem& fs = sandbox.files;
    // GAME is set first, yet the plain lookup below finds the skin's copy, so the folder set
    // earliest does not win.
    fs.SetPathIdFolder("GAME", "game");
    fs.SetPathIdFolder("SKIN", "skin");
    sandbox.Write("game/ui/a.res", "game");
    sandbox.Write("skin/ui/a.res", "skin");
    sandbox.Write("game/ui/b.res", "game");
    // A null path id means searching every path. The buffer is zeroed and one byte is held back
    // from the read, so the text is terminated whatever the file holds.
    const auto read = [&fs](const char* name, const char* pathId) {
        FsHandle file = fs.Open(name, "rb", pathId);
        if (!file) return std::string("none");
        char text[16] = {};
        fs.Read(text, sizeof text - 1, file);
        fs.Close(file);
        return std::string(text);
    };
    EXPECT_EQ(read("ui/a.res", nullptr), "skin");
    EXPECT_EQ(read("ui/b.res", nullptr), "game");
    EXPECT_EQ(read("ui/a.res", "GAME"), "game");

    fs.SetReadOnly("ui/a.res", "GAME", true);
    // "rb+" is refused along with the rest: it keeps the file's bytes, but it still asks to write.
    for (const char* mode : {"wb", "w", "ab", "rb+"}) EXPECT_EQ(fs.Open("ui/a.res", mode, "GAME"), nullptr) << mode;
    EXPECT_EQ(read("ui/a.res", "GAME"), "game");
    // Only that copy: the skin's is another file.
    FsHandle skin = fs.Open("ui/a.res", "wb", "SKIN");
    EXPECT_NE(skin, nullptr);
    fs.Close(skin);
    // With the mark taken off, the very same open succeeds, so the refusals above came from the
    // mark and not from the path.
    fs.SetReadOnly("ui/a.res", "GAME", false);
    FsHandle game = fs.Open("ui/a.res", "wb", "GAME");
    EXPECT_NE(game, nullptr);
    fs.Close(game);
    // Each successful open was closed, and the refused ones must not have left a handle behind.
    EXPECT_EQ(fs.OpenFiles(), 0);
}

// Opening for writing starts the file empty, whatever it held and however
// long; appending and updating keep what is there.
TEST(FileWrites, WriteModesStartEmptyAndTheOthersKeepTheBytes) {
    qmtest::FileSandbox sandbox("qm_writes_");
    host::FakeFileSystem& fs = sandbox.files;
    const auto read = [&fs](const char* name) {
        FsHandle file = fs.Open(name, "rb");
        if (!file) return std::string("none");
        // Sized from the file itself, so old bytes left behind the new text would show up in the
        // comparison.
        std::string text(fs.Size(file), '\0');
        fs.Read(text.data(), static_cast<int32_t>(text.size()), file);
        fs.Close(file);
        return text;
    };
    const auto write = [&fs](const char* name, const char* mode, const std::string& text) {
        FsHandle file = fs.Open(name, mode);
        // A fatal assertion leaves only this lambda, not the test, which goes on to its next read.
        ASSERT_NE(file, nullptr) << mode;
        fs.Write(text.data(), static_cast<int32_t>(text.size()), file);
        fs.Close(file);
    };
    sandbox.Write("cfg/long.txt", "a much longer first text");
    // The old text has 24 bytes and the new one 5. If the file were not emptied, the read would
    // give "shorth longer first text".
    write("cfg/long.txt", "wb", "short");
    EXPECT_EQ(read("cfg/long.txt"), "short");
    // Nothing is written here, so it is the opening itself that must empty the file.
    write("cfg/long.txt", "w", "");
    EXPECT_EQ(read("cfg/long.txt"), "");
    write("cfg/long.txt", "ab", "one");
    write("cfg/long.txt", "a", "two");
    EXPECT_EQ(read("cfg/long.txt"), "onetwo");
    // Updating starts at the front and replaces only as many bytes as are written: "onetwo"
    // becomes "ONetwo".
    write("cfg/long.txt", "rb+", "ON");
    EXPECT_EQ(read("cfg/long.txt"), "ONetwo");
    // The plus adds reading to the mode but does not keep the old bytes, unlike "rb+".
    write("cfg/long.txt", "w+b", "x");
    EXPECT_EQ(read("cfg/long.txt"), "x");
    // A new file in a folder that exists.
    write("cfg/new.txt", "wb", "new");
    EXPECT_EQ(read("cfg/new.txt"), "new");
    EXPECT_EQ(fs.OpenFiles(), 0);
}

}  // namespace
