// The text window: one piece of information on a darkened screen, a plain
// text, a web page, a file of the game's search path or an entry of the
// server's "InfoPanel" string table. A radial menu with a large backdrop
// item behind the text and a single close item. "show_info" and the
// server's "TESSELMenu" fill it; its viewport name is "info".
//
// Where the content came from decides what it may open. The server's may
// open only web addresses ("http://", "https://"), files named relative to
// the search path, and pages the window wrote or resolved itself; what the
// local user typed opens whatever it names.
#pragma once
#include <cstdint>

#include "game/ui/html.h"
#include "game/ui/pheromone.h"
#include "game/ui/pheromonemenu.h"

class KeyValues;

namespace tessel {
class TextEntry;
}

namespace qm::dialog {

class text_window : public pheromone {
public:
    // Content types.
    static constexpr int32_t kTypeText = 0;
    static constexpr int32_t kTypeStringTableEntry = 1;
    static constexpr int32_t kTypeAddress = 2;
    static constexpr int32_t kTypeFile = 3;
    // Buffers, bytes with the terminator: a title or message of the server
    // keeps 254 characters, the command 254.
    static constexpr int32_t kTitleBytes = 255;
    static constexpr int32_t kMessageBytes = 2048;
    static constexpr int32_t kCommandBytes = 256;
    static constexpr int32_t kCopyBytes = 255;
    // A file shown as text shows at most this many bytes.
    static constexpr int32_t kFileTextBytes = 2047;
    // Longest full local path a page address is made of.
    static constexpr int32_t kLocalPathBytes = 260;
    // Where a string-table entry's HTML is written: always this one file in
    // the game's own folder, whatever the entry is called.
    static constexpr const char* kTempFolder = "cache";
    static constexpr const char* kTempFile = "cache/text_window.html";
    static constexpr const char* kLayoutFile = "resource/dialog/text_window.res";

    // Who gave the content.
    enum class source : int32_t { server = 0, user = 1 };

    explicit text_window(IViewPort* viewport);
    ~text_window() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void PaintBackground() override;
    // Enter closes; 0 and Escape close through the radial menu.
    void HandleKeyCodePressed(int32_t code) override;

    const char* viewport_name() override { return "info"; }
    // The server's record ("TESSELMenu"): type, title, message, command.
    void SetData(KeyValues* data) override;
    void Reset() override;
    void Update() override;

    void on_state_changed(int32_t state) override;
    void on_pheromone_pressed(control::pheromone* item) override;

    // The console command's record: as SetData, marked as the user's.
    void set_user_data(KeyValues* data);
    // Texts are cut to 254 characters; a null command empties it. Runs the
    // update once. The content counts as the server's unless the last
    // record came through set_user_data.
    virtual void set_info(int32_t type, const char* title, const char* message, const char* command);

    void show_text(const char* text);
    void show_address(const char* address);
    void show_file(const char* name);
    void show_string_table_entry(const char* name);

    int32_t type() const { return m_type; }
    const char* title() const { return m_title; }
    const char* message() const { return m_message; }
    // Kept for the server's page; the client never runs it.
    const char* command() const { return m_command; }
    source content_source() const { return m_source; }
    tessel::TextEntry* text() const { return m_text; }
    control::html* page() const { return m_page; }
    control::pheromone& backdrop() { return m_backdrop; }
    control::pheromone& close_item() { return m_close_item; }
    // Whether the last string-table entry was written to the temporary file.
    bool wrote_temp_file() const { return m_wrote_temp_file; }

private:
    static const char* TextWindowClassName() { return "text_window"; }
    void ReadRecord(KeyValues* data, source from);
    // The page's file address of a file the window itself resolved.
    void ShowResolvedFile(const char* name);

    control::pheromone m_backdrop;
    control::pheromone m_close_item;
    char m_title[kTitleBytes] = {};
    char m_message[kMessageBytes] = {};
    char m_command[kCommandBytes] = {};
    int32_t m_type = kTypeText;
    tessel::TextEntry* m_text = nullptr;  // owned
    control::html* m_page = nullptr;      // owned
    source m_source = source::server;
    source m_pending_source = source::server;  // of the record being read
    bool m_wrote_temp_file = false;
};

// Server content: a web address of "http://" or "https://" (any case).
bool TextWindow_IsWebAddress(const char* address);
// Server content: a file name relative to the search path, with no ".."
// component, no ':' and no leading separator.
bool TextWindow_IsRelativeName(const char* name);

}  // namespace qm::dialog
