// The player's own music list: "playlist.txt" read and written, the rules
// for a song's row and length, moving and removing rows, the default list
// from the registry's install folder, a whole folder added, and a row
// played by Enter or a double click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/ui/music_play_list.h"
#include "lattice/keyvalues.h"
#include "tessel/filecompletionedit.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "zentraworld.h"

namespace qmtest {
namespace {

using qm::dialog::music_play_list;

struct Row {
    std::string file, name, duration;
    int32_t order;
    bool operator==(const Row& o) const {
        return file == o.file && name == o.name && duration == o.duration && order == o.order;
    }
};
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.file << ", " << r.name << ", " << r.duration << ", " << r.order << "}";
}

class PlayListTest : public ZentraWorld {
protected:
    void SetUp() override {
        ZentraWorld::SetUp();
        Song("sound/music/a.mp3", 65);
        Song("sound/music/b.mp3", 125);
        Song("sound/music/c.mp3", 3600 + 7);
    }
    music_play_list& List() { return *music_play_list::get(); }
    // The rows as shown, top to bottom; the user value must equal "order".
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        music_play_list::songs_list* songs = List().songs();
        for (int32_t r = 0; r < songs->GetItemCount(); ++r) {
            const int32_t id = songs->GetItemIDAtRow(r);
            KeyValues* data = songs->ItemData(id);
            EXPECT_EQ(static_cast<int32_t>(songs->ItemUserData(id)), data->GetInt("order")) << "row " << r;
            rows.push_back({data->GetString("file"), data->GetString("name"), data->GetString("duration"),
                            data->GetInt("order")});
        }
        return rows;
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (int32_t i = 0; i < List().path_count(); ++i) paths.emplace_back(List().path_at(i));
        return paths;
    }
    // The shown row of the one selected item; -1 without a selection.
    int32_t SelectedRow() {
        music_play_list::songs_list* songs = List().songs();
        if (songs->GetSelectedCount() != 1) return -1;
        return songs->GetItemRow(songs->GetSelectedItemID(0));
    }
    void SelectRow(int32_t row) { List().songs()->SelectOnly(List().songs()->GetItemIDAtRow(row)); }
    static std::string Line(const std::string& path, const std::string& length) {
        return "\"" + path + "\" \"" + length + "\"\n";
    }
};

TEST_F(PlayListTest, TheStoredListLoadsLineByLineAndSavesInRowOrder) {
    WriteList(Line("sound/music/a.mp3", "1:5") +                          // kept as written
              Line("sound\\music\\b.mp3", "2x:05") +                      // letters: measured again
              "\"sound/music/c.mp3\"\n" +                                 // no second field
              Line("sound/music/missing.mp3", "1:00") +                   // gone
              "no quotes at all\n" + Line("sound/music/a.mp3", "0:30") +  // the same song again
              Line("sound/music/c.mp3", "61:0"));
    StartViewport();
    const std::vector<Row> expected = {
        {"sound/music/a.mp3", "a.mp3", "1:5", 0},
        {"sound/music/b.mp3", "b.mp3", "02:05", 1},
        {"sound/music/a.mp3", "a.mp3", "0:30", 2},
        {"sound/music/c.mp3", "c.mp3", "61:0", 3},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"sound/music/a.mp3", "sound/music/b.mp3",
                                                 "sound/music/a.mp3", "sound/music/c.mp3"}));
    EXPECT_EQ(SelectedRow(), 0);
    // The list went to the player, which opened its first song unplayed.
    EXPECT_STREQ(Player().get_current_file(), "sound/music/a.mp3");
    EXPECT_FALSE(Player().is_playing());

    List().save();
    EXPECT_EQ(ReadList(), Line("sound/music/a.mp3", "1:5") + Line("sound/music/b.mp3", "02:05") +
                              Line("sound/music/a.mp3", "0:30") + Line("sound/music/c.mp3", "61:0"));
}

TEST_F(PlayListTest, ALastLineWithOneFieldIsNotReadPastItsEnd) {
    // The line before ends in a quoted field; a search that ran on past the
    // last line's end would find it.
    WriteList(Line("sound/music/a.mp3", "1:00") + "\"sound/music/b.mp3\"");
    StartViewport();
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].file, "sound/music/a.mp3");

    // A line longer than the line buffer continues as the next line: its
    // second part has no first field and is skipped.
    const std::string longName = "sound/music/" + std::string(240, 'x') + ".mp3";
    Song(longName.c_str(), 10);
    WriteList(Line(longName, "1:00") + Line("sound/music/b.mp3", "2:00"));
    List().load(-1);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].file, "sound/music/b.mp3");
}

TEST_F(PlayListTest, ALengthIsValidWithDigitsAroundOneColon) {
    struct Case {
        const char* length;
        bool valid;
    } const cases[] = {
        {"1:5", true}, {"12:34", true},  {"123:4", true},  {":", true},      {"1:", true},     {"", false},
        {"12", false}, {"1:2:3", false}, {"1a:00", false}, {" 1:00", false}, {"-1:00", false},
    };
    for (const Case& c : cases) EXPECT_EQ(music_play_list::is_valid_length(c.length), c.valid) << c.length;
    EXPECT_FALSE(music_play_list::is_valid_length(nullptr));
}

TEST_F(PlayListTest, ASongIsRefusedRatherThanCutWhenItsPathOrLineWouldNotFit) {
    StartViewport();
    // Path lengths around the limits: a line is the path, the length and 6
    // more characters, and must leave room for its terminator in 260 bytes.
    auto pathOf = [](size_t length) {
        std::string path = "sound/" + std::string(120, 'd') + "/";
        path += std::string(length - path.size() - 4, 'e') + ".mp3";
        return path;
    };
    const std::string fits = pathOf(249), lineTooLong = pathOf(250), pathTooLong = pathOf(260);
    for (const std::string* path : {&fits, &lineTooLong, &pathTooLong}) Song(path->c_str(), 61);

    EXPECT_NE(List().add_song(fits.c_str(), "1:00"), music_play_list::kNoRow);
    EXPECT_EQ(List().add_song(lineTooLong.c_str(), "1:00"), music_play_list::kNoRow);
    EXPECT_EQ(List().add_song(pathTooLong.c_str(), ""), music_play_list::kNoRow);
    EXPECT_EQ(List().add_song("sound/music/missing.mp3", "1:00"), music_play_list::kNoRow);
    // Measured: "01:01" (5 characters) instead of "1:00" (4): one less fits.
    EXPECT_EQ(List().add_song(pathOf(249).c_str(), ""), music_play_list::kNoRow);
    EXPECT_NE(List().add_song(pathOf(249).c_str(), "1:0"), music_play_list::kNoRow);
    EXPECT_EQ(List().path_count(), 2);

    // What was taken comes back whole.
    List().save();
    List().load(-1);
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].file, fits);
    EXPECT_EQ(rows[0].duration, "1:00");
    EXPECT_EQ(rows[1].duration, "1:0");
}

TEST_F(PlayListTest, AnAddedSongKeepsAValidLengthAndMeasuresAnyOther) {
    StartViewport();
    ASSERT_EQ(List().path_count(), 0);
    const int32_t kept = List().add_song("sound\\music\\c.mp3", "9:99");
    const int32_t measured = List().add_song("sound/music/c.mp3", "soon");
    ASSERT_NE(kept, music_play_list::kNoRow);
    ASSERT_NE(measured, music_play_list::kNoRow);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"sound/music/c.mp3", "c.mp3", "9:99", 0},
                                        {"sound/music/c.mp3", "c.mp3", "60:07", 1}}));
}

TEST_F(PlayListTest, MovingAndRemovingRewriteTheFileAndKeepTheOrderDense) {
    WriteList(Line("sound/music/a.mp3", "1:05") + Line("sound/music/b.mp3", "2:05") +
              Line("sound/music/c.mp3", "60:07"));
    StartViewport();
    const std::string original = ReadList();

    // The first row up and the last row down change nothing.
    SelectRow(0);
    List().Command("move_up");
    SelectRow(2);
    List().Command("move_down");
    EXPECT_EQ(ReadList(), original);
    EXPECT_EQ(Rows()[0].file, "sound/music/a.mp3");

    // The middle row up: it stays selected in its new place.
    SelectRow(1);
    List().Command("move_up");
    EXPECT_EQ(ReadList(), Line("sound/music/b.mp3", "2:05") + Line("sound/music/a.mp3", "1:05") +
                              Line("sound/music/c.mp3", "60:07"));
    EXPECT_EQ(Rows()[0].file, "sound/music/b.mp3");
    EXPECT_EQ(SelectedRow(), 0);
    List().Command("move_down");
    List().Command("move_down");
    EXPECT_EQ(Paths(),
              (std::vector<std::string>{"sound/music/a.mp3", "sound/music/c.mp3", "sound/music/b.mp3"}));
    EXPECT_EQ(SelectedRow(), 2);

    // Removing renumbers from the file and selects the first row.
    SelectRow(1);
    List().Command("remove");
    EXPECT_EQ(Rows(), (std::vector<Row>{{"sound/music/a.mp3", "a.mp3", "1:05", 0},
                                        {"sound/music/b.mp3", "b.mp3", "2:05", 1}}));
    EXPECT_EQ(SelectedRow(), 0);
    List().Command("remove");
    List().Command("remove");
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(List().path_count(), 0);
    EXPECT_TRUE(ListExists());
    EXPECT_EQ(ReadList(), "");
    // Nothing selected, nothing to remove or move.
    List().Command("remove");
    List().Command("move_down");
    EXPECT_EQ(ReadList(), "");
}

TEST_F(PlayListTest, WithoutAStoredListTheInstallFolderGivesTheDefaultOne) {
    m_registry.SetString(os::kRegistryCurrentUser, kRegistryKey, kRegistryValue, "C:\\Games\\Zentra");
    const char* folder = "C:\\Games\\Zentra\\qm\\sound\\music\\";
    for (const char* name : {"b.mp3", "a.mp3", ".hidden.mp3", "notingame.mp3", "readme.txt"})
        m_folders.AddFile((std::string(folder) + name).c_str(), 100);
    m_folders.AddFolder((std::string(folder) + "folder.mp3").c_str());
    Song("sound/music/.hidden.mp3", 5);
    Song("sound/music/folder.mp3", 5);
    StartViewport();

    EXPECT_EQ(m_folders.SearchesOf(folder), 1);
    // In the order the search gave them (the in-memory folders sort by name).
    EXPECT_EQ(Paths(), (std::vector<std::string>{"sound/music/a.mp3", "sound/music/b.mp3"}));
    EXPECT_EQ(ReadList(), Line("sound/music/a.mp3", "01:05") + Line("sound/music/b.mp3", "02:05"));
    EXPECT_EQ(SelectedRow(), 0);
}

TEST_F(PlayListTest, AnUnusableRegistryValueSearchesNothingAndStillWritesTheList) {
    // No value at all: no search at the drive's root, and an empty list.
    StartViewport();
    EXPECT_EQ(m_folders.SearchesOf("\\qm\\sound\\music\\"), 0);
    EXPECT_EQ(m_folders.SearchesOf("C:\\qm\\sound\\music\\"), 0);
    EXPECT_TRUE(ListExists());
    EXPECT_EQ(ReadList(), "");

    const std::string unterminated = "C:\\Games\\Zentra";
    const std::string full(512, 'x');         // fills the buffer, no terminator
    const std::string noRoom(512 - 20, 'y');  // fits, but the pattern would not
    const uint32_t number = 42;
    struct Case {
        const char* what;
        bool set;
        uint32_t type;
        const void* bytes;
        uint32_t size;
        int32_t searches;
    } const cases[] = {
        {"no value", false, 0, nullptr, 0, 0},
        {"a number", true, os::kRegistryTypeDword, &number, 4, 0},
        {"512 bytes without a terminator", true, os::kRegistryTypeString, full.data(), 512, 0},
        {"no room for the pattern", true, os::kRegistryTypeString, noRoom.c_str(),
         static_cast<uint32_t>(noRoom.size() + 1), 0},
        {"empty", true, os::kRegistryTypeString, "", 1, 0},
        // Stored without its terminator but short: it is the folder.
        {"unterminated", true, os::kRegistryTypeString, unterminated.data(),
         static_cast<uint32_t>(unterminated.size()), 1},
    };
    m_folders.AddFile("C:\\Games\\Zentra\\qm\\sound\\music\\a.mp3", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_registry.Clear();
        if (c.set)
            m_registry.SetValue(os::kRegistryCurrentUser, kRegistryKey, kRegistryValue, c.type, c.bytes,
                                c.size);
        const int32_t before = m_folders.Searches();
        std::remove((m_sandbox.Root() / "playlist.txt").string().c_str());
        List().load(-1);
        EXPECT_EQ(m_folders.Searches() - before, c.searches);
        EXPECT_TRUE(ListExists());
        EXPECT_EQ(ReadList(), c.searches ? Line("sound/music/a.mp3", "01:05") : "");
    }
}

TEST_F(PlayListTest, AChosenFolderAddsItsSongs) {
    os::UseDirectoryLayer(m_sandbox.files.FolderLayer());
    StartViewport();
    m_sandbox.Write("Mine/one.mp3", "song");
    m_sandbox.Write("Mine/two.mp3", "song");
    m_sandbox.Write("Mine/.skip.mp3", "song");
    m_sandbox.Write("Mine/notes.txt", "text");
    m_sandbox.Write("Mine/sub.mp3/inner.mp3", "song");
    ASSERT_TRUE(Player().open("sound/music/a.mp3"));
    Player().play(false);
    List().on_directory_selected("C:\\Mine\\");
    // The host's media cannot render these drive paths: each length reads
    // "00:00", and, as the player has always done, a length it cannot read
    // closes the song that was playing.
    EXPECT_FALSE(Player().is_playing());
    std::vector<std::string> paths = Paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"C:/Mine/one.mp3", "C:/Mine/two.mp3"}));
    EXPECT_NE(ReadList().find("\"C:/Mine/one.mp3\" \"00:00\"\n"), std::string::npos);
    // The message reaches the dialog by name, as the folder window sends it.
    KeyValues* message = new KeyValues("DirectorySelected", "dir", "C:\\Mine\\");
    List().OnMessage(message, 0);
    message->Destroy();
    EXPECT_EQ(List().path_count(), 4);
}

TEST_F(PlayListTest, EnterOrADoubleClickPlaysTheSelectedSongLooping) {
    WriteList(Line("sound/music/a.mp3", "1:05") + Line("sound/music/b.mp3", "2:05"));
    StartViewport();
    music_play_list::songs_list* songs = List().songs();
    SelectRow(1);
    songs->HandleKeyCodeTyped(tessel::KEY_ENTER);
    EXPECT_STREQ(Player().get_current_file(), "sound/music/b.mp3");
    EXPECT_TRUE(Player().is_playing());

    Player().stop();
    Player().stop();
    // The first press of a double click selected the row.
    SelectRow(0);
    songs->HandleMouseDoublePressed(0);
    EXPECT_STREQ(Player().get_current_file(), "sound/music/a.mp3");
    EXPECT_TRUE(Player().is_playing());
    // Other keys keep the list's own handling: down moves the selection.
    songs->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_STREQ(Player().get_current_file(), "sound/music/a.mp3");
}

TEST_F(PlayListTest, TheAddMenuAndThePickers) {
    StartViewport();
    tessel::Menu* menu = List().add_menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetItemCount(), 2);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(List().NeedsUpdate());
    List().Command("add");
    EXPECT_TRUE(menu->IsShown());
    EXPECT_TRUE(List().NeedsUpdate());
    // The update closes the menu once it no longer has the focus.
    List().Update();
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(List().NeedsUpdate());

    EXPECT_EQ(List().file_picker(), nullptr);
    List().Command("AddFile");
    ASSERT_NE(List().file_picker(), nullptr);
    EXPECT_TRUE(List().file_picker()->IsShown());
    EXPECT_EQ(List().folder_picker(), nullptr);
    List().Command("AddFolder");
    ASSERT_NE(List().folder_picker(), nullptr);
    EXPECT_TRUE(List().folder_picker()->IsShown());
}

TEST_F(PlayListTest, AFileChosenInTheFileWindowIsAddedSavedAndHandedOn) {
    os::UseDirectoryLayer(m_sandbox.files.FolderLayer());
    StartViewport();
    List().Command("AddFile");
    music_play_list::open_dialog* picker = List().file_picker();
    ASSERT_NE(picker, nullptr);
    picker->SetStartFolder("C:\\sound\\music\\");
    picker->FileNameField()->SetText("b.mp3");
    picker->OnOpen();
    EXPECT_STREQ(picker->get_chosen_path(), "C:\\sound\\music\\b.mp3");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"C:/sound/music/b.mp3"}));
    EXPECT_NE(ReadList().find("\"C:/sound/music/b.mp3\""), std::string::npos);
    // Handed to the player, which opened it as its first entry.
    EXPECT_STREQ(Player().get_current_file(), "C:/sound/music/b.mp3");

    // No name: nothing chosen, nothing added.
    picker->FileNameField()->SetText("");
    picker->OnOpen();
    EXPECT_STREQ(picker->get_chosen_path(), "");
    EXPECT_EQ(List().path_count(), 1);
}

}  // namespace
}  // namespace qmtest
