/*
 * Shows one piece of content in a window that closes through an item or the Enter key: plain text,
 * a string table entry, a web address or a file. A record arrives through SetData or
 * set_user_data, and set_info copies it into the window's own buffers together with who sent it.
 * Reset then hides both content panels and lets the type pick a show function, which reveals
 * either the text entry or the page. The sender matters there: addresses and file names from the
 * server must pass the two rules below, while those from the local user skip them. Update ties the
 * opacity of the content to the fade of the close item.
 */
#include "game/ui/textwindow.h"

#include <cstring>
#include <new>

#include "engine/engineclient.h"
#include "engine/filesystem.h"
#include "engine/stringtables.h"
#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "frame/stringtablehooks.h"
#include "game/ui/mode.h"
#include "hud/baseviewport.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "lattice/utlvector.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"

namespace {

// The backdrop is shown but never reacts to the mouse; the close item does.
constexpr int32_t kBackdropFlags = 1;
constexpr int32_t kCloseItemFlags = 2;
// Seconds the items take to open and to close.
constexpr float kWindowItemOpenSeconds = 1.0f;
constexpr float kWindowItemCloseSeconds = 0.5f;
// The page is drawn a little fainter than the text and the items.
constexpr float kPageOpacityScale = 0.75f;
// Background type 2: the surface's rounded box.
constexpr int32_t kBackgroundRounded = 2;
// Where the items rest and stand, and the text area, in 640 x 480 units.
constexpr int32_t kCloseHomeX = 320, kCloseHomeY = 480, kClosePlaceY = 404, kCloseSize = 160;
constexpr int32_t kBackdropHomeY = 240, kBackdropSize = 640;
// The area spans x 32 to 608, which leaves 32 units free on each side of the 640, and y 48 to 336.
constexpr int32_t kContentX = 32, kContentY = 48, kContentWide = 576, kContentTall = 288;

// Bounded copy of at most kCopyBytes - 1 characters.
void CopyField(char* destination, int32_t bytes, const char* from) {
    // The smaller of the two limits wins, so a field larger than kCopyBytes is still filled only
    // up to that bound. A null source is copied as an empty string.
    const int32_t n = bytes < qm::dialog::text_window::kCopyBytes ? bytes : qm::dialog::text_window::kCopyBytes;
    V_CopyN(destination, from ? from : "", n);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return V_CompareNoCaseBounded(text, prefix, static_cast<int32_t>(std::strlen(prefix))) == 0;
}

void ShowInfoCommand() {
    if (!g_pViewPort || !g_pEngineClient) return;
    const int32_t argc = g_pEngineClient->Cmd_Argc();
    // The count includes the command's own name, so type, title and message make 4.
    if (argc < 4) return;
    IViewPortPanel* panel = g_pViewPort->FindPanelByName("info");
    if (!panel) {
        Msg("Couldn't find info panel.\n");
        return;
    }
    KeyValues* data = new KeyValues("data");
    data->SetInt("type", V_ParseInt(g_pEngineClient->Cmd_Argv(1)));
    data->SetString("title", g_pEngineClient->Cmd_Argv(2));
    data->SetString("message", g_pEngineClient->Cmd_Argv(3));
    // Without a "command" key, ReadRecord falls back to an empty string.
    if (argc == 5) data->SetString("command", g_pEngineClient->Cmd_Argv(4));
    // Typed or bound by the local user: trusted to open what it names.
    if (auto* window = dynamic_cast<qm::dialog::text_window*>(panel))
        window->set_user_data(data);
    else
        panel->SetData(data);
    // The data goes in before the panel is shown, so that it does not open with the previous
    // record.
    g_pViewPort->ShowPanel(panel, true);
    data->Destroy();
}

ConCommand show_info("show_info", ShowInfoCommand, "Shows a info panel: <type> <title> <message> [<command>]");

}  // namespace

namespace qm::dialog {

// ---- Trust rules --------------------------------------------------------------

bool TextWindow_IsWebAddress(const char* address) {
    // The two schemes need separate tests because they part at the fifth character, ':' against
    // 's'. Null is refused.
    return address && (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://"));
}

// Accepts a name that stays below the search path. Null, empty and rooted names fail, and so does
// any ':', which rules out drive letters and schemes such as "file:". For example "a/../b" is
// refused at its second slash, while "a..b/c" passes because its first component is four
// characters long.
bool TextWindow_IsRelativeName(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false;
    // A ".." component anywhere climbs out of the search path.
    const char* component = name;
    // The loop has no end condition of its own, because the terminator must also close a
    // component. Otherwise the last one would go unchecked and "maps/.." would pass.
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (c - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*c == 0) break;
            component = c + 1;
        }
    }
    return true;
}

// ---- Construction ---------------------------------------------------------------

text_window::text_window(IViewPort* viewport)
    : pheromone(viewport), m_backdrop(kBackdropFlags, nullptr), m_close_item(kCloseItemFlags, nullptr) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set_paint_background(true);
    set_worker_only(false);
    m_text = new tessel::TextEntry(this, "TextMessage");
    // Pages the server chose run no scripts.
    m_page = new control::html(this, "HTMLMessage", false);
    // The window deletes both itself: the panel tree only detaches them.
    m_text->SetAutoDelete(false);
    m_page->SetAutoDelete(false);
    LoadSettingsFile(kLayoutFile);
    ScheduleLayout();
    // Reset uses m_text and m_page, so it can run only after both have been created.
    Reset();
}

text_window::~text_window() {
    delete m_text;
    m_text = nullptr;
    delete m_page;
    m_page = nullptr;
    // This is the page that show_string_table_entry writes.
    if (IFileSystem* files = tessel::GetFileService()) files->RemoveFile(kTempFile, "GAME");
}

tessel::MessageMap* text_window::GetMessageMap() {
    // The static initialiser runs once, on the first call, so all windows share one map that is
    // already linked to the base menu's.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("text_window");
        tessel::LinkMessageMap(m, pheromone::GetMessageMap(), &TextWindowClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* text_window::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("text_window");
        tessel::LinkAnimationMap(m, pheromone::GetAnimationMap(), &TextWindowClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* text_window::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("text_window");
        tessel::LinkKeyBindingMap(m, pheromone::GetKeyBindingMap(), &TextWindowClassName);
        return m;
    }();
    return map;
}

void text_window::ApplyScheme(tessel::IScheme* scheme) {
    pheromone::ApplyScheme(scheme);
    m_close_item.place(static_cast<float>(Scale_Horizontal(kCloseHomeX)), static_cast<float>(Scale_Vertical(kCloseHomeY)),
                       static_cast<float>(Scale_Horizontal(kCloseHomeX)),
                       static_cast<float>(Scale_Vertical(kClosePlaceY)));
    // The size at rest is 0 and the open size 160, so the item grows out of nothing as it rises
    // from y 480 to 404.
    m_close_item.set_size(static_cast<float>(Scale_Horizontal(0)), static_cast<float>(Scale_Vertical(kCloseSize)));
    m_close_item.set_listener(this);

    m_backdrop.place(0.0f, static_cast<float>(Scale_Vertical(kBackdropHomeY)), 0.0f,
                     static_cast<float>(Scale_Vertical(kBackdropHomeY)));
    m_backdrop.set_size(static_cast<float>(Scale_Horizontal(0)), static_cast<float>(Scale_Vertical(kBackdropSize)));
    m_backdrop.set_bounds(0, 0, Scale_Horizontal(640), Scale_Vertical(480));

    // Both panels take the same rectangle, which works because Reset hides both and a show
    // function reveals just one.
    for (tessel::Panel* content : {static_cast<tessel::Panel*>(m_text), static_cast<tessel::Panel*>(m_page)}) {
        content->SetPosition(Scale_Horizontal(kContentX), Scale_Vertical(kContentY));
        content->SetDimensions(Scale_Horizontal(kContentWide), Scale_Vertical(kContentTall));
    }
    SetBorder(nullptr);
    SetPaintBackgroundType(kBackgroundRounded);
    SetBorderPainted(true);
    m_text->SetMultiline(true);

    m_backdrop.set_team(0);
    m_close_item.set_team(0);
    m_close_item.set_title("#Button_Close");
    Reset();
}

// ---- Data -----------------------------------------------------------------------

void text_window::SetData(KeyValues* data) { ReadRecord(data, source::server); }

void text_window::set_user_data(KeyValues* data) { ReadRecord(data, source::user); }

// The source travels beside set_info rather than through it: it is set before the call, copied
// into m_source inside, and put back to server afterwards. A later direct call of set_info
// therefore counts as coming from the server. Keep this order, or a user record's exemption would
// carry over to the next caller.
void text_window::ReadRecord(KeyValues* data, source from) {
    if (!data) return;
    m_pending_source = from;
    set_info(data->GetInt("type", 0), data->GetString("title", ""), data->GetString("message", ""),
             data->GetString("command", ""));
    m_pending_source = source::server;
}

// Takes bounded copies, so the caller may free its strings on return. Type and source are stored
// together, since Reset judges one by the other.
void text_window::set_info(int32_t type, const char* title, const char* message, const char* command) {
    CopyField(m_title, kTitleBytes, title);
    CopyField(m_message, kMessageBytes, message);
    CopyField(m_command, kCommandBytes, command);
    m_type = type;
    m_source = m_pending_source;
    Update();
}

// ---- Showing ---------------------------------------------------------------------

void text_window::Reset() {
    // Both panels start hidden, so a refused address, an unreadable file or an unknown type leaves
    // the title alone instead of old content.
    set_title(m_title, "");
    m_text->SetShown(false);
    m_page->SetShown(false);
    const bool trusted = m_source == source::user;
    switch (m_type) {
        case kTypeText:
            show_text(m_message);
            break;
        case kTypeStringTableEntry:
            show_string_table_entry(m_message);
            break;
        case kTypeAddress:
            if (trusted || TextWindow_IsWebAddress(m_message)) show_address(m_message);
            break;
        case kTypeFile:
            // A server name such as "../x.txt" or "c:x.txt" stops here and nothing is opened.
            if (trusted || TextWindow_IsRelativeName(m_message)) show_file(m_message);
            break;
        default:
            DevMsg("text_window::Update: unknown content type %i\n", m_type);
            break;
    }
}

void text_window::show_text(const char* text) {
    m_text->SetShown(true);
    // The entry's own 8-bit setter keeps only 1023 characters; a file shows
    // up to 2047, so the window widens the text itself.
    char16_t wide[kFileTextBytes + 1];
    // Without a localize service the entry gets an empty string rather than uninitialised memory.
    wide[0] = 0;
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService())
        localize->ConvertNarrowToWide(text, wide, static_cast<int32_t>(sizeof wide));
    m_text->SetText(wide);
    m_text->CursorTextStart();
}

void text_window::show_address(const char* address) {
    m_page->SetBorder(nullptr);
    m_page->SetPaintBackgroundType(kBackgroundRounded);
    m_page->SetScrollBarsAllowed(false);
    m_page->SetRightButtonPassed(false);
    m_page->SetShown(true);
    m_page->OpenPage(address, false);
}

void text_window::ShowResolvedFile(const char* name) {
    IFileSystem* files = tessel::GetFileService();
    if (!files) return;
    char localPath[kLocalPathBytes];
    if (!files->GetLocalPath(name, localPath, sizeof localPath)) return;
    V_ReplaceSlashes(localPath, '\\');
    char address[kLocalPathBytes + 8];
    if (V_FormatN(address, sizeof address, "file://%s", localPath) >= static_cast<int32_t>(sizeof address)) return;
    show_address(address);
}

void text_window::show_file(const char* name) {
    // The match may lie anywhere in the name, so "a.htm.txt" is also opened as a page.
    if (V_FindNoCase(name, ".htm")) {  // ".html" contains it
        ShowResolvedFile(name);
        return;
    }
    IFileSystem* files = tessel::GetFileService();
    if (!files) return;
    FsHandle file = files->Open(name, "rb", "GAME");
    if (!file) return;
    char text[kFileTextBytes + 1];
    const int32_t read = files->Read(text, kFileTextBytes, file);
    files->Close(file);
    // A failed or empty read puts the terminator at index 0 and shows an empty text. A full read
    // uses the extra byte of the buffer.
    text[read > 0 ? read : 0] = 0;
    show_text(text);
}

void text_window::show_string_table_entry(const char* name) {
    INetworkStringTable* table = g_pStringTableInfoPanel;
    if (!table) return;
    const int32_t index = table->FindStringIndex(name);
    if (index == INVALID_STRING_INDEX || index < 0) return;
    int32_t length = 0;
    const void* raw = table->GetStringUserData(index, &length);
    if (!raw || length <= 0) return;
    // The entry's bytes need not end in a terminator.
    CUtlVector<char> data;
    data.AssignArray(static_cast<const char*>(raw), length);
    // strlen below relies on this zero. A zero inside the entry ends the text earlier, and one at
    // its start shows nothing.
    data.Append(0);
    const char* html = data.Base();
    const int32_t textBytes = static_cast<int32_t>(std::strlen(html));
    if (textBytes == 0) return;
    if (std::strncmp(html, "http://", 7) == 0) {
        show_address(html);
        return;
    }
    if (html[0] != '<') {
        show_text(html);
        return;
    }
    IFileSystem* files = tessel::GetFileService();
    if (!files) return;
    files->CreateDirHierarchy(kTempFolder, "GAME");
    FsHandle file = files->Open(kTempFile, "wb", "GAME");
    if (!file) return;
    files->Write(html, textBytes, file);
    files->Flush(file);
    const uint32_t written = files->Size(file);
    files->Close(file);
    m_wrote_temp_file = true;
    // A size that differs from the text means an incomplete write, and such a page is not shown.
    if (written == static_cast<uint32_t>(textBytes)) show_file(kTempFile);
}

// ---- Frame and input ------------------------------------------------------------

void text_window::Update() {
    pheromone::Update();
    m_backdrop.think();
    m_close_item.think();
    // The fade is read after think, so the content follows this frame's value. A fade of 200 gives
    // the text an opacity of 200 and the page 150.
    const float alpha = m_close_item.get_fade();
    m_page->SetOpacity(static_cast<int32_t>(alpha * kPageOpacityScale));
    m_text->SetOpacity(static_cast<int32_t>(alpha));
}

void text_window::on_pheromone_pressed(control::pheromone* item) {
    if (item == &m_close_item) set_state(kStateClosing);
}

void text_window::HandleKeyCodePressed(int32_t code) {
    if (code == tessel::KEY_ENTER) {
        set_state(kStateClosing);
        return;
    }
    pheromone::HandleKeyCodePressed(code);
}

// Running the close item also fades the text and the page, since Update takes their opacity from
// it.
void text_window::on_state_changed(int32_t state) {
    if (state == kStateOpening) {
        m_backdrop.open(kWindowItemOpenSeconds);
        m_close_item.open(kWindowItemOpenSeconds);
    } else if (state == kStateClosing) {
        m_backdrop.close(kWindowItemCloseSeconds);
        m_close_item.close(kWindowItemCloseSeconds);
    }
}

void text_window::PaintBackground() {
    pheromone::PaintBackground();
    // The backdrop is painted first so that the close item lies on top of it.
    m_backdrop.paint();
    m_close_item.paint();
}

}  // namespace qm::dialog
