/*
 * Keeps a list of songs in step on screen, in a text file and in the music player. Three numbers
 * describe a song's place: its index in m_paths, its row's "order" field and its row's user value;
 * add_song gives a new song the same number for all three. Removing and moving change only the
 * rows; save then writes them by user value, and load rebuilds paths and rows from the file, so
 * the numbers run without gaps again. Adding appends at the end, so it saves and hands the paths
 * over without a reload. The pickers report back through OnOpen and the "DirectorySelected"
 * message.
 */
#include "game/ui/music_play_list.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/engineclient.h"
#include "engine/filesystem.h"
#include "frame/engineinterfaces.h"
#include "game/ui/button.h"
#include "game/ui/music.h"
#include "lattice/keyvalues.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "os/directory.h"
#include "os/registry.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/messagemap.h"

namespace {

constexpr const char* kPlayListLayoutFile = "resource/dialog/music_play_list.res";
constexpr const char* kLineFormat = "\"%s\" \"%s\"\n";
// Quotes, the space and the line feed around a line's two fields.
constexpr size_t kLineOverhead = 6;

void ForwardSlashes(char* text) {
    for (; *text; ++text)
        if (*text == '\\') *text = '/';
}

// The part of a path after its last '/'.
const char* LastPart(const char* path) {
    // Only '/' is looked for, so backslashes have to be turned first; add_song does that before it
    // takes the row's name from here. The result points into `path` and lives no longer than it.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// With no file system no song counts as present, so add_song refuses it before any row or path is
// made.
bool GameFileExists(const char* path) { return g_pFileSystem && g_pFileSystem->FileExists(path, "GAME"); }

// One song read from a line: the path (slashes forward) and the length text.
struct ParsedLine {
    char path[qm::dialog::music_play_list::kLineBytes];
    char length[qm::dialog::music_play_list::kLineBytes];
};

// The two quoted fields of one line of at most 259 characters. The second
// field is looked for from two characters past the end of the first field's
// text, counted from the line's start (a line begins with its opening
// quote, so that is the second field's opening quote). A line with one
// field ends before that point: it is skipped, never searched past its end.
bool ParseLine(const char* line, size_t length, ParsedLine& out) {
    // `line` points into the middle of the file's text and has no terminator of its own. The
    // searches therefore use memchr with a count worked out from `end`, not strchr.
    const char* end = line + length;
    const char* open = static_cast<const char*>(std::memchr(line, '"', length));
    if (!open) return false;
    const char* close =
        static_cast<const char*>(std::memchr(open + 1, '"', static_cast<size_t>(end - open - 1)));
    if (!close) return false;
    const size_t pathLength = static_cast<size_t>(close - open - 1);
    // For "sound/music/theme.mp3" "3:05" the path has 21 characters: quote at 0, text at 1 to 21,
    // quote at 22, space at 23, so 21 + 3 = 24 is the second field's opening quote.
    const size_t start = pathLength + 3;
    if (start > length) return false;
    // The count may be zero: "a.mp3" and a line feed make 8 characters, and 5 + 3 is 8 as well. A
    // search over no bytes finds nothing, and the line is refused.
    const char* open2 = static_cast<const char*>(std::memchr(line + start, '"', length - start));
    if (!open2) return false;
    const char* close2 =
        static_cast<const char*>(std::memchr(open2 + 1, '"', static_cast<size_t>(end - open2 - 1)));
    if (!close2) return false;
    // Nothing is written to `out` until both fields are found. A field's own two quotes lie
    // outside it, so at most 257 of the 259 characters are copied and the terminator fits.
    std::memcpy(out.path, open + 1, pathLength);
    out.path[pathLength] = '\0';
    const size_t lengthChars = static_cast<size_t>(close2 - open2 - 1);
    std::memcpy(out.length, open2 + 1, lengthChars);
    out.length[lengthChars] = '\0';
    for (char* c = out.path; *c; ++c)
        if (*c == '\\') *c = '/';
    return true;
}

// The whole file, or its first kMaxFileBytes; false when it does not open.
bool ReadListFile(std::vector<char>& text) {
    if (!g_pFileSystem) return false;
    FsHandle file = g_pFileSystem->Open(qm::dialog::music_play_list::kFileName, "rt", "GAME");
    if (!file) return false;
    uint32_t size = g_pFileSystem->Size(file);
    // Capping the size before the buffer is made bounds the memory used and keeps the cast to
    // int32_t below from overflowing.
    if (size > static_cast<uint32_t>(qm::dialog::music_play_list::kMaxFileBytes))
        size = qm::dialog::music_play_list::kMaxFileBytes;
    text.resize(size);
    const int32_t read = size ? g_pFileSystem->Read(text.data(), static_cast<int32_t>(size), file) : 0;
    // A text-mode read can deliver fewer bytes than Size reported, and a failed one none.
    // Shrinking to the real count keeps the unread tail from being parsed as lines.
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    g_pFileSystem->Close(file);
    // An empty file is still a success. load relies on this to tell a list the player has emptied
    // from one that was never stored.
    return true;
}

}  // namespace

namespace qm::dialog {

// ============================================================================
// The list of songs
// ============================================================================

qm::dialog::music_play_list::songs_list::songs_list(qm::dialog::music_play_list* owner)
    : tessel::ListPanel(owner, "music_list"), m_owner(owner) {}

void qm::dialog::music_play_list::songs_list::HandleMouseDoublePressed(int32_t) {
    // The double click's first press selected the row. The list's own
    // double press would press again and type Enter, playing twice.
    play_selected();
}

// Enter stops here and is not passed to the base; all other keys keep the list's usual handling.
void qm::dialog::music_play_list::songs_list::HandleKeyCodeTyped(int32_t code) {
    if (code == tessel::KEY_ENTER) {
        play_selected();
        return;
    }
    tessel::ListPanel::HandleKeyCodeTyped(code);
}

void qm::dialog::music_play_list::songs_list::play_selected() {
    if (GetSelectedCount() <= 0) return;
    KeyValues* data = ItemData(GetSelectedItemID(0));
    if (!data) return;
    // "order" is the song's index in m_paths, set by add_song. A row without the field gives -1
    // and is turned away by the range check, as is an index past the end.
    const int32_t order = data->GetInt("order", -1);
    if (order < 0 || order >= m_owner->path_count()) return;
    media::music& player = qm::media::music::instance();
    if (player.open(m_owner->path_at(order))) player.play(true);
}

// ============================================================================
// The two pickers
// ============================================================================

qm::dialog::music_play_list::open_dialog::open_dialog(qm::dialog::music_play_list* owner)
    : open(owner, "#MusicPlayList_OpenFile", true), m_owner(owner) {
    AddFilter("*.mp3;*.wav", "#MusicPlayList_SongFilter", true);
}

void qm::dialog::music_play_list::open_dialog::OnOpen() {
    open::OnOpen();
    // The base runs first, and an empty path after it means there is nothing to add. The empty
    // length passed on below fails is_valid_length, which makes add_song ask the player for the
    // duration.
    if (!get_chosen_path()[0]) return;
    m_owner->add_song(get_chosen_path(), "");
    m_owner->save();
    m_owner->hand_to_player();
}

qm::dialog::music_play_list::open_dir::open_dir(qm::dialog::music_play_list* owner)
    : tessel::DirectorySelectDialog(owner, "#MusicPlayList_OpenDir") {
    SetStartFolder(g_pEngineClient ? g_pEngineClient->GetGameDirectory() : "");
    // The folder choice arrives as a message, not as a call: the owner has to be a target for its
    // "DirectorySelected" binding to run on_directory_selected.
    AddActionTarget(owner);
}

// ============================================================================
// The dialog
// ============================================================================

qm::dialog::music_play_list::music_play_list() : zentra("music_play_list") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set(this, false);

    // A button's name is also its command, so a name changed here must be changed in Command's
    // comparisons too.
    struct {
        control::button** slot;
        const char* name;
        const char* image;
    } const buttons[] = {
        {&m_add, "add", "icons/play_list_add"},
        {&m_remove, "remove", "icons/play_list_remove"},
        {&m_move_up, "move_up", "icons/play_list_move_up"},
        {&m_move_down, "move_down", "icons/play_list_move_down"},
    };
    for (const auto& b : buttons) {
        *b.slot = new control::button(this, b.name, b.image);
        (*b.slot)->SetCommand(b.name);
        (*b.slot)->AddActionTarget(this);
    }

    m_songs = new songs_list(this);
    // The column names "name" and "duration" are the keys add_song fills in a row's data; a
    // renamed key would leave its column blank.
    m_songs->AddColumnWithLimits(0, "name", "#MusicPlayList_Name", 207, 150, 500,
                                 tessel::ListPanel::COLUMN_RESIZEWITHWINDOW);
    m_songs->AddColumn(1, "duration", "#MusicPlayList_Duration", 64, tessel::ListPanel::COLUMN_FIXEDSIZE);

    m_add_menu = new tessel::Menu(this, "AddMenu");
    m_add_menu->AddItem("#MusicPlayList_AddFolder", "AddFolder", this);
    m_add_menu->AddItem("#MusicPlayList_AddFile", "AddFile", this);
    m_add_menu->SetShown(false);

    // load fills m_songs, so it has to come after the list is made. The constructor needs no
    // hand-over of its own, since load ends with one.
    load(-1);
    LoadSettingsAndFocus(kPlayListLayoutFile, nullptr);
    ScheduleLayout(false, false);
}

qm::dialog::music_play_list::~music_play_list() {
    // The pickers are windows of their own; each is deleted once, here or
    // by the panel tree before.
    delete folder_picker();
    delete file_picker();
    // m_paths holds bare pointers, and its own destruction would release the array but not the
    // strings.
    free_paths();
}

tessel::MessageMap* qm::dialog::music_play_list::GetMessageMap() {
    // The map is built on the first call and shared by all later ones; `this` is used only during
    // that first call, to reach the base's map. Linking to that map keeps the base's messages
    // working here.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(PlayListClassName());
        tessel::LinkMessageMap(m, zentra::GetMessageMap(), &PlayListClassName);
        // The message's "dir" string becomes the method's argument, so both names must match what
        // the folder window sends.
        tessel::AddMessageBinding<&qm::dialog::music_play_list::on_directory_selected>(
            m, "DirectorySelected", tessel::MessageParamType::String, "dir");
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* qm::dialog::music_play_list::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(PlayListClassName());
        tessel::LinkAnimationMap(m, zentra::GetAnimationMap(), &PlayListClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* qm::dialog::music_play_list::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(PlayListClassName());
        tessel::LinkKeyBindingMap(m, zentra::GetKeyBindingMap(), &PlayListClassName);
        return m;
    }();
    return map;
}

void qm::dialog::music_play_list::ApplyScheme(tessel::IScheme* scheme) {
    zentra::ApplyScheme(scheme);
    SetResizable(true);
    Update();
}

// The base sees each command first, even a null one; the comparisons below need a real string,
// hence the check after it.
void qm::dialog::music_play_list::Command(const char* command) {
    zentra::Command(command);
    if (!command) return;
    if (std::strcmp(command, "add") == 0) {
        m_add_menu->PlaceNextTo(this, tessel::Menu::PLACE_AT_CURSOR, 0, true);
    } else if (std::strcmp(command, "AddFile") == 0) {
        // Made on first use: a file window's construction posts its folder
        // box's change, and the engine must not be left holding that
        // message when the game quits without the window ever being used.
        open_dialog* picker = file_picker();
        if (!picker) {
            picker = new open_dialog(this);
            m_file_picker = tessel::Panel::ToolkitHandleOf(picker->GetHandle());
        }
        picker->Activate();
        picker->RunModal();
    } else if (std::strcmp(command, "AddFolder") == 0) {
        open_dir* picker = folder_picker();
        // A folder window that has closed is gone, its handle resolves to null, and a new one is
        // made that starts in the game directory again. Storing a plain pointer instead would
        // leave it dangling after the first use.
        if (!picker) {
            picker = new open_dir(this);
            m_folder_picker = tessel::Panel::ToolkitHandleOf(picker->GetHandle());
        }
        picker->Activate();
        picker->RunModal();
    } else if (std::strcmp(command, "remove") == 0) {
        remove_selected();
    } else if (std::strcmp(command, "move_up") == 0) {
        move_selected(-1);
    } else if (std::strcmp(command, "move_down") == 0) {
        move_selected(1);
    }
}

qm::dialog::music_play_list::open_dialog* qm::dialog::music_play_list::file_picker() const {
    return dynamic_cast<open_dialog*>(tessel::Panel::FromToolkitHandle(m_file_picker));
}

qm::dialog::music_play_list::open_dir* qm::dialog::music_play_list::folder_picker() const {
    return dynamic_cast<open_dir*>(tessel::Panel::FromToolkitHandle(m_folder_picker));
}

bool qm::dialog::music_play_list::NeedsUpdate() { return m_add_menu && m_add_menu->IsShown(); }

void qm::dialog::music_play_list::Update() {
    if (m_add_menu && m_add_menu->IsShown() && !m_add_menu->HasFocus()) m_add_menu->SetShown(false);
}

// ---- Songs ---------------------------------------------------------------------

bool qm::dialog::music_play_list::is_valid_length(const char* length) {
    if (!length) return false;
    int32_t colons = 0;
    for (const char* c = length; *c; ++c) {
        if (*c == ':')
            ++colons;
        else if (*c < '0' || *c > '9')
            return false;
    }
    // Exactly one colon is asked for: "3:05" passes, "1:02:03" has two and fails, and empty text
    // has none and fails. Callers use that last case to request a measured length.
    return colons == 1;
}

int32_t qm::dialog::music_play_list::add_song(const char* path, const char* length) {
    // Every refusal in this method comes before m_songs or m_paths is touched, so a refused song
    // leaves no half-made entry. The same song may be added twice; nothing here looks for
    // duplicates.
    if (!path || std::strlen(path) >= static_cast<size_t>(kPathBytes)) return kNoRow;
    if (!GameFileExists(path)) return kNoRow;
    char file[kPathBytes];
    V_CopyN(file, path, kPathBytes);
    ForwardSlashes(file);
    // Asked again because the text has changed: the spelling with forward slashes is the one
    // stored and later opened, so that one must be found as well.
    if (!GameFileExists(file)) return kNoRow;

    // Declared outside the `if` because `duration` may point into it until the row's data is
    // filled.
    char measured[media::music::kTimeTextSize];
    const char* duration = length;
    if (!is_valid_length(length)) {
        qm::media::music::instance().get_duration_text(measured, file);
        duration = measured;
    }
    // The line must come back whole at the next load.
    if (std::strlen(file) + std::strlen(duration) + kLineOverhead >= static_cast<size_t>(kLineBytes))
        return kNoRow;

    char* copy = String_Duplicate(file);
    if (!copy) return kNoRow;
    // Taken before the path is appended, so it is the index the path will get. With three songs in
    // the list the new one has order 3, user value 3 and m_paths[3].
    const int32_t order = m_paths.Count();
    KeyValues* data = new KeyValues("data");
    data->SetString("file", file);
    data->SetString("name", LastPart(file));
    data->SetString("duration", duration);
    data->SetInt("order", order);
    const int32_t row = m_songs->AddItem(data, static_cast<uint32_t>(order), false, false);
    data->Destroy();
    m_paths.Append(copy);
    return row;
}

void qm::dialog::music_play_list::save() {
    if (!g_pFileSystem) return;
    // Opening for writing empties the old file at once, so an empty list leaves an empty file, and
    // the next load shows no songs rather than building the default list.
    FsHandle file = g_pFileSystem->Open(kFileName, "wt", "GAME");
    if (!file) return;
    // Rows by user value. After a removal the values have a gap, so the
    // walk goes on to the largest value rather than stopping at the row
    // count, which would drop the rows past the gap.
    uint32_t last = 0;
    const int32_t count = m_songs->GetItemCount();
    for (int32_t r = 0; r < count; ++r) {
        const uint32_t value = m_songs->ItemUserData(m_songs->GetItemIDAtRow(r));
        if (value > last) last = value;
    }
    // With user values 0, 1 and 3 left after a removal, `last` is 3: pass 2 finds no row and is
    // skipped, and pass 3 still writes its song. The count check keeps an empty list from being
    // searched for value 0.
    for (uint32_t i = 0; count > 0 && i <= last; ++i) {
        const int32_t row = m_songs->FindItemByUserData(i);
        if (row == m_songs->NoItemID()) continue;
        KeyValues* data = m_songs->ItemData(row);
        if (!data) continue;
        char line[kLineBytes];
        const int32_t written = V_FormatN(line, kLineBytes, kLineFormat, data->GetString("file", ""),
                                          data->GetString("duration", ""));
        if (written > 0) g_pFileSystem->Write(line, static_cast<int32_t>(std::strlen(line)), file);
    }
    g_pFileSystem->Close(file);
}

void qm::dialog::music_play_list::load(int32_t keep) {
    std::vector<char> text;
    const bool haveFile = ReadListFile(text);

    // Read before the rows are cleared, because `keep` is an item of the old list and its data
    // goes with it. Zero, the first row, stands when there is nothing to keep.
    int32_t remembered = 0;
    if (keep != -1 && m_songs->ItemIDExists(keep))
        if (KeyValues* data = m_songs->ItemData(keep)) remembered = data->GetInt("order", 0);

    // Paths and rows are emptied together; add_song numbers new songs from m_paths.Count(), so a
    // leftover path would shift every order against its row.
    free_paths();
    m_songs->RemoveAllItems();

    if (haveFile) {
        // Lines as a 260-byte line buffer takes them: 259 characters at
        // most, a longer line continuing as the next.
        size_t at = 0;
        while (at < text.size()) {
            size_t length = 0;
            // The line feed is counted into the line, so `length` is at least 1 and `at` moves on
            // in each pass. Since only text between quotes is kept, the line feed does not reach a
            // field.
            while (at + length < text.size() && length < static_cast<size_t>(kLineBytes - 1)) {
                if (text[at + length++] == '\n') break;
            }
            ParsedLine parsed;
            if (ParseLine(text.data() + at, length, parsed) && GameFileExists(parsed.path)) {
                char measured[media::music::kTimeTextSize];
                const char* duration = parsed.length;
                if (!is_valid_length(duration)) {
                    qm::media::music::instance().get_duration_text(measured, parsed.path);
                    duration = measured;
                }
                add_song(parsed.path, duration);
            }
            at += length;
        }
    } else {
        build_default_list();
    }

    // The orders are new by now, so the row is looked up by its number and not by its old item. An
    // empty list has no match and ends with the selection cleared.
    const int32_t select = m_songs->FindItemByUserData(static_cast<uint32_t>(remembered));
    if (select != m_songs->NoItemID())
        m_songs->SelectOnly(select);
    else
        m_songs->ClearSelection();
    hand_to_player();
}

void qm::dialog::music_play_list::build_default_list() {
    char folder[kRegistryBytes];
    const bool found = os::ReadRegistryString(os::kRegistryCurrentUser, kRegistryKey, kRegistryValue, folder,
                                              kRegistryBytes);
    // Without the folder the pattern alone would search the drive's root;
    // without room for the pattern, a cut pattern would search elsewhere.
    if (found && folder[0] &&
        std::strlen(folder) + std::strlen(kMusicPattern) < static_cast<size_t>(kRegistryBytes)) {
        // The pattern has 21 characters, so a folder of up to 490 passes the check above: 490 + 21
        // + the terminator fill the 512 bytes exactly.
        std::strcat(folder, kMusicPattern);
        os::DirectorySearch search(folder);
        os::DirectoryEntry entry;
        while (search.Next(entry)) {
            // The leading dot rules out "." and ".." along with other names that start with one.
            if (entry.isFolder || entry.name[0] == '.') continue;
            char song[kPathBytes];
            if (V_FormatN(song, kPathBytes, "sound/music/%s", entry.name) >= kPathBytes) continue;
            add_song(song, "");
        }
    }
    // Saved even when no song was found, so that the next load reads a stored list and does not
    // search the folder again. load does the hand-over to the player once this returns.
    save();
}

void qm::dialog::music_play_list::on_directory_selected(const char* dir) {
    char pattern[kPathBytes];
    if (!dir || V_FormatN(pattern, kPathBytes, "%s*.mp3", dir) >= kPathBytes) return;
    os::DirectorySearch search(pattern);
    os::DirectoryEntry entry;
    while (search.Next(entry)) {
        if (entry.isFolder || entry.name[0] == '.') continue;
        char song[kPathBytes];
        if (V_FormatN(song, kPathBytes, "%s%s", dir, entry.name) >= kPathBytes) continue;
        add_song(song, "");
    }
    // Saving and handing over wait until the whole folder is added, so the file is rewritten once
    // and not once a song.
    save();
    hand_to_player();
}

void qm::dialog::music_play_list::free_paths() {
    for (char* path : m_paths) MemOverride_Free(path);
    m_paths.RemoveAll();
}

void qm::dialog::music_play_list::hand_to_player() {
    // Appending can move the array m_paths keeps, and free_paths releases the strings in it. Any
    // change to m_paths must therefore be followed by a new hand-over of base and count.
    qm::media::music::instance().set_play_list(m_paths.Base(), m_paths.Count());
}

// ---- Removing and moving ---------------------------------------------------------

void qm::dialog::music_play_list::remove_selected() {
    if (m_songs->GetSelectedCount() <= 0) return;
    KeyValues* data = m_songs->ItemData(m_songs->GetSelectedItemID(0));
    if (!data) return;
    // "order" is used as a row position here, which relies on the rows standing in list order, as
    // load and add_song leave them.
    const int32_t row = m_songs->GetItemIDAtRow(data->GetInt("order", -1));
    if (row == -1) return;
    m_songs->RemoveItem(row);
    save();
    // Rebuilding from the saved file closes the gap in the numbers and drops the removed song from
    // m_paths; -1 selects the first row.
    load(-1);
}

void qm::dialog::music_play_list::move_selected(int32_t step) {
    if (m_songs->GetSelectedCount() <= 0) return;
    const int32_t selected = m_songs->GetSelectedItemID(0);
    KeyValues* data = m_songs->ItemData(selected);
    if (!data) return;
    const int32_t k = data->GetInt("order", -1);
    const int32_t target = k + step;
    if (target < 0 || target >= m_paths.Count()) return;
    const int32_t other = m_songs->GetItemIDAtRow(target);
    if (other == -1) return;
    // Moving row 2 up gives k = 2 and target = 1: the selected row takes user value 1 and its
    // neighbour 2, so save writes them swapped. The neighbour's own "order" may stay stale, since
    // the reload makes all rows anew.
    data->SetInt("order", target);
    m_songs->SetItemUserData(selected, static_cast<uint32_t>(target));
    m_songs->SetItemUserData(other, static_cast<uint32_t>(k));
    save();
    // The selected row's "order" was already set to its target, and load reads it before clearing
    // the list, so the selection follows the song to its new place.
    load(selected);
}

}  // namespace qm::dialog
