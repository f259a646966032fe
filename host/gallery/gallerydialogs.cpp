/*
 * Puts fixed files behind a simulated drive C: and shows two dialogs and a web page over it. Build
 * writes the files first, then points the engine's file system and the directory layer at them,
 * and only after that creates the dialogs, which read the folder as they open. Texts and icons are
 * registered before the dialogs for the same reason. Frames are run between the steps, because the
 * file list must be filled before a row in it can be selected.
 */
#include "host/gallery/gallerydialogs.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/fakewebview.h"
#include "host/schemeedges.h"
#include "lattice/keyvalues.h"
#include "os/directory.h"
#include "tessel/directoryselectdialog.h"
#include "tessel/fileopendialog.h"
#include "tessel/html.h"
#include "tessel/label.h"
#include "tessel/listpanel.h"
#include "tessel/panel.h"

namespace host::gallerydialogs {

namespace {

// The stock scheme gives frames, lists, buttons and fields their colours
// and the file and folder icons; the scene sets only its page.
const std::string kDialogsScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        // The page behind the controls.
        "Panel.FgColor"     "150 170 210 255"
        "Panel.BgColor"     "24 26 32 255"
    }
}
)"});

// The fixture folder: a few files of telling sizes and two folders, each
// last written at a fixed time (hours after midnight UTC on 3 March 2026) so
// the screenshot is the same on every run.
struct FixtureFile {
    const char* path;
    int32_t bytes;
    // Stays within one day: 5 is 00:05 and 1439 is 23:59, the last minute before midnight.
    int32_t minutes;  // after midnight
};
// Order matters for folder dates: each file stamps its folder too, so the last entry in a folder
// decides that folder's time.
const FixtureFile kFixture[] = {
    {"maps\\burrow_01.map", 40000, 600}, {"maps\\hive_02.map", 52000, 610}, {"saves\\colony.sav", 1536, 725},
    {"notes.txt", 500, 750},            {"readme.txt", 2300, 5},          {"colony_log.txt", 12000, 780},
    {"queen.cfg", 120, 1439},           {"scores.dat", 3100000, 901},
};

// The dialogs' own words, as the game's localisation table holds them.
struct Token {
    const char* name;
    const char16_t* text;
};
const Token kTokens[] = {
    {"FileOpenDialog_Open", u"Open"},
    {"FileOpenDialog_Save", u"Save"},
    {"FileOpenDialog_Cancel", u"Cancel"},
    {"FileOpenDialog_Look_in", u"Look in:"},
    {"FileOpenDialog_File_name", u"File name:"},
    {"FileOpenDialog_File_type", u"Type:"},
    {"FileOpenDialog_Col_Name", u"Name"},
    {"FileOpenDialog_Col_Size", u"Size"},
    {"FileOpenDialog_Col_Type", u"Type"},
    {"FileOpenDialog_Col_DateModified", u"Date Modified"},
    {"FileOpenDialog_Col_DateCreated", u"Date Created"},
    {"FileOpenDialog_Col_Attributes", u"Attributes"},
    {"FileOpenDialog_FileType_Folder", u"File Folder"},
    {"Tessel_Select", u"Select"},
    {"Tessel_Cancel", u"Cancel"},
    {"Tessel_CreateFolder", u"New folder"},
};

// The file clock's reading of a UTC moment, through the offset between the
// two clocks now.
std::filesystem::file_time_type FileTimeOf(std::chrono::system_clock::time_point when) {
    // The clocks may count from different starting points, so a system time cannot be used as a
    // file time directly. Its distance from now can: a moment one hour ago becomes the file
    // clock's now minus one hour. The two readings are taken one after the other, so the result
    // can be off by the tiny gap between them.
    const auto fileNow = std::filesystem::file_time_type::clock::now();
    const auto systemNow = std::chrono::system_clock::now();
    return fileNow + std::chrono::duration_cast<std::filesystem::file_time_type::duration>(when - systemNow);
}

// Gives false as soon as one file cannot be written, leaving the files made so far in place.
// Folder and timestamp errors go into `ec` and do not stop the work; a folder that could not be
// made shows up when the file inside it fails to open.
bool WriteFixture(const std::filesystem::path& files) {
    using namespace std::chrono;
    // Midnight UTC, so the machine's time zone does not shift the stored moments.
    const system_clock::time_point day = sys_days{year{2026} / March / 3};
    std::error_code ec;
    std::filesystem::create_directories(files, ec);
    for (const FixtureFile& f : kFixture) {
        std::string relative = f.path;
        // A backslash separates folders only on Windows. With '/' instead, parent_path finds
        // "maps" in "maps/hive_02.map" on every platform.
        for (char& c : relative)
            if (c == '\\') c = '/';
        const std::filesystem::path path = files / relative;
        std::filesystem::create_directories(path.parent_path(), ec);
        {
            // The inner block closes the stream before the time is set; a later flush on closing
            // would put the current time back on the file.
            std::ofstream out(path, std::ios::binary);
            out << std::string(static_cast<size_t>(f.bytes), 'x');
            if (!out) return false;
        }
        // Half a minute past the mark absorbs the small error of the clock conversion: minute 600
        // is stored as about 10:00:30, so it still reads 10:00 if it lands slightly early or late.
        std::filesystem::last_write_time(path, FileTimeOf(day + minutes{f.minutes} + seconds{30}), ec);
        // Creating a file changes its folder's own write time, so the folder is stamped after the
        // file. "maps" ends at minute 610, 10:10, and the top folder at 901, 15:01, from
        // "scores.dat".
        std::filesystem::last_write_time(path.parent_path(), FileTimeOf(day + minutes{f.minutes} + seconds{30}), ec);
    }
    return true;
}

// 16 x 16 icons drawn from rows of characters: '#' the outline, 'y' the
// folder's yellow, 'w' white, 'g' green; anything else clear.
std::vector<uint8_t> IconPixels(const char* const rows[16]) {
    // All zero means alpha 0, so characters the switch does not name stay clear.
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Rows run top to bottom, four bytes a pixel: x 3, y 2 starts at byte (2 * 16 + 3) * 4
            // = 140.
            uint8_t* p = &rgba[static_cast<size_t>((y * 16 + x) * 4)];
            switch (rows[y][x]) {
                case '#': p[0] = 40, p[1] = 34, p[2] = 20, p[3] = 255; break;
                case 'y': p[0] = 236, p[1] = 196, p[2] = 84, p[3] = 255; break;
                case 'w': p[0] = 240, p[1] = 240, p[2] = 244, p[3] = 255; break;
                case 'g': p[0] = 90, p[1] = 200, p[2] = 110, p[3] = 255; break;
                default: break;
            }
        }
    return rgba;
}

const char* const kFolderUpIcon[16] = {
    "                ", "      ##        ", "     #gg#       ", "    #gggg#      ", "   ###gg###     ",
    "     #gg#       ", " #####gg#####   ", " #yyy#gg#yyy#   ", " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ",
    " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #yyyyyyyyyyy#  ", " #############  ", "                ",
    "                ",
};
const char* const kNewFolderIcon[16] = {
    "                ", "          #     ", "         #w#    ", "        ##w##   ", "       #wwwww#  ",
    "        ##w##   ", " ####    #w#    ", " #yyy#    #     ", " #yyyyyyyyyy#   ", " #yyyyyyyyyy#   ",
    " #yyyyyyyyyy#   ", " #yyyyyyyyyy#   ", " #yyyyyyyyyy#   ", " ############   ", "                ",
    "                ",
};

}  // namespace

tessel::Panel* Build(FakeEngine& engine, const std::filesystem::path& files) {
    // Leaves before the engine is touched, so a failed write creates no panel to free.
    if (!WriteFixture(files)) return nullptr;
    engine.fileSystem.SetRoot(files.string());
    engine.fileSystem.SetCurrentDirectory("C:\\");
    os::UseDirectoryLayer(engine.fileSystem.FolderLayer());
    for (const Token& t : kTokens) engine.localize.AddString(t.name, t.text, "");
    engine.surface.AddGeneratedTexture("resource/icon_folderup", 16, 16, IconPixels(kFolderUpIcon));
    engine.surface.AddGeneratedTexture("resource/icon_newfolder", 16, 16, IconPixels(kNewFolderIcon));

    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryDialogs", kDialogsScheme.c_str());
    auto* root = new tessel::Panel(nullptr, "Root");
    root->SetSchemeHandle(scheme);
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));

    auto* fileDialog = new tessel::FileOpenDialog(nullptr, "Open a colony file", true);
    fileDialog->Reparent(root);
    fileDialog->SetSchemeHandle(scheme);
    fileDialog->AddFilter("*.txt;*.cfg;*.dat;*.sav;*.map", "Colony files", true);
    fileDialog->AddFilter("*", "All files", false);
    fileDialog->SetPosition(10, 10);
    fileDialog->Activate();
    engine.guiPump.RunFrame(15);
    engine.guiPump.RunFrame(15);
    // Rows count from zero, so this is the fourth one shown. SelectOnly takes an item ID, which
    // need not equal the row number in a sorted list.
    fileDialog->FileList()->SelectOnly(fileDialog->FileList()->GetItemIDAtRow(3));
    fileDialog->OnItemSelected();

    // The folder dialog beside it, opened down to "C:\maps".
    auto* folderDialog = new tessel::DirectorySelectDialog(nullptr, "Choose a folder");
    folderDialog->Reparent(root);
    folderDialog->SetSchemeHandle(scheme);
    // Ends at x 1014, which leaves the same 10 pixel margin on the right as the file dialog has on
    // the left.
    folderDialog->SetRect(620, 10, 394, 384);
    folderDialog->OpenTreeAlongPath("C:\\maps\\", true);
    folderDialog->Activate();

    // A page taller and wider than its view: both scroll bars show.
    auto* caption = new tessel::Label(root, "htmlcaption", "HTML view: a generated page larger than the view");
    caption->SetRect(10, 404, 600, 20);
    auto* html = new tessel::HTML(root, "Page");
    html->SetRect(10, 428, 1004, 330);
    html->OpenPage("http://colony.example/help", true);
    // The page size is filed under the same address that OpenPage was given, and before
    // LoadPending finishes the load. At 1400 x 900 against a view of 1004 x 330, the page
    // overflows both ways. Without a web view this step is skipped and the scene is still
    // returned.
    if (FakeWebView* view = engine.surface.WebViewOf(html->GetHandle())) {
        view->SetPageSize("http://colony.example/help", 1400, 900);
        view->LoadPending();
    }
    engine.guiPump.RunFrame(15);
    engine.guiPump.RunFrame(15);
    return root;
}

}  // namespace host::gallerydialogs
