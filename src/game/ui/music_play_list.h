// The player's own music list: a dialog that shows the songs, adds files or
// whole folders, removes songs and changes their order, keeps the list in
// "playlist.txt" and hands it to the music player after every change.
// Without a stored list it starts from the game's own music folder, found
// through the registry.
//
// "playlist.txt" (text, in the "GAME" path) holds one song a line:
//     "sound/music/theme.mp3" "3:05"
// the path with forward slashes and the length as minutes and seconds, each
// in double quotes, one space between. Lines are read 259 characters at a
// time; a line without both quoted fields, or whose song is gone, is skipped.
#pragma once
#include <cstdint>

#include "game/singleton.h"
#include "game/ui/opendialog.h"
#include "game/ui/zentra.h"
#include "lattice/utlvector.h"
#include "tessel/directoryselectdialog.h"
#include "tessel/listpanel.h"

namespace tessel {
class Menu;
}

namespace qm::control {
class button;
}

namespace qm::dialog {

class music_play_list : public zentra, public qm::common::singleton<music_play_list> {
public:
    // The stored list, in the "GAME" path.
    static constexpr const char* kFileName = "playlist.txt";
    // A line of the file, terminator included: a song whose line would not
    // fit is refused, since a cut line loses the song at the next load.
    static constexpr int32_t kLineBytes = 260;
    // Paths, terminator included.
    static constexpr int32_t kPathBytes = 260;
    // The registry value naming the game's install folder, and its room.
    static constexpr const char* kRegistryKey = "Software\\Kestrine\\Tavri";
    static constexpr const char* kRegistryValue = "ZentraModInstallPath";
    static constexpr int32_t kRegistryBytes = 512;
    // Appended to the install folder to find the game's own songs.
    static constexpr const char* kMusicPattern = "\\qm\\sound\\music\\*.mp3";
    // The file is read up to this size: four thousand full lines.
    static constexpr int32_t kMaxFileBytes = 1 << 20;
    // What add_song answers when no row was added.
    static constexpr int32_t kNoRow = -1;

    // The list of songs: a double click or Enter plays the selected one.
    class songs_list : public tessel::ListPanel {
    public:
        explicit songs_list(music_play_list* owner);
        void HandleMouseDoublePressed(int32_t code) override;
        void HandleKeyCodeTyped(int32_t code) override;
        // Opens and plays the selected row's song, looping.
        void play_selected();

    private:
        music_play_list* m_owner;  // the parent
    };

    // Picks one file to add.
    class open_dialog : public open {
    public:
        explicit open_dialog(music_play_list* owner);
        void OnOpen() override;

    private:
        music_play_list* m_owner;  // the parent
    };

    // Picks a folder whose songs are all added.
    class open_dir : public tessel::DirectorySelectDialog {
    public:
        explicit open_dir(music_play_list* owner);
    };

    // Builds the controls, loads the list and hands it to the music player.
    music_play_list();
    ~music_play_list() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // The zentra's scheme, then resizable, then one update.
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Command(const char* command) override;

    // ---- IViewPortPanel ----
    // Updates only while the add menu is open: each hides it once it has
    // lost the focus.
    bool NeedsUpdate() override;
    void Update() override;

    // Adds a row for a song the file system finds; `length` ("m:ss") is
    // kept when valid, else measured by the music player. kNoRow when the
    // song is missing, or its path or line would not fit.
    int32_t add_song(const char* path, const char* length);
    // Writes every row, by user value, to "playlist.txt".
    void save();
    // Reads "playlist.txt" afresh (or builds the default list), keeps the
    // row of `keep`'s order selected (-1: the first row) and hands the list
    // to the music player.
    void load(int32_t keep);
    // "DirectorySelected": adds every song of the folder.
    void on_directory_selected(const char* dir);

    // Song paths in list order (owned).
    int32_t path_count() const { return m_paths.Count(); }
    const char* path_at(int32_t index) const { return m_paths[index]; }
    songs_list* songs() const { return m_songs; }
    // The file window once "AddFile" made it; null before.
    open_dialog* file_picker() const;
    // The folder window while it is open; null otherwise.
    open_dir* folder_picker() const;
    tessel::Menu* add_menu() const { return m_add_menu; }

    // Whether a length text is digits around exactly one ':'.
    static bool is_valid_length(const char* length);

private:
    static const char* PlayListClassName() { return "music_play_list"; }

    void free_paths();
    void hand_to_player();
    // Builds the list from the game's own music folder and saves it.
    void build_default_list();
    void remove_selected();
    void move_selected(int32_t step);

    CUtlVector<char*> m_paths;         // owned copies, slashes forward
    control::button* m_add = nullptr;  // children: the panel tree deletes them
    control::button* m_remove = nullptr;
    control::button* m_move_up = nullptr;
    control::button* m_move_down = nullptr;
    songs_list* m_songs = nullptr;
    // Held by handle: the panel tree may take them down before the
    // destructor does.
    tessel::ToolkitHandle m_file_picker = tessel::kInvalidToolkitHandle;
    // The folder window also deletes itself when it closes.
    tessel::ToolkitHandle m_folder_picker = tessel::kInvalidToolkitHandle;
    tessel::Menu* m_add_menu = nullptr;
};

}  // namespace qm::dialog
