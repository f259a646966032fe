// The text window: "show_info" and the server's record, the four content
// types, what server content may open against what the local user may, the
// temporary page file, and the close keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame/stringtablehooks.h"
#include "game/ui/textwindow.h"
#include "gameuiworld.h"
#include "host/fakewebview.h"
#include "host/stringtables.h"
#include "lattice/keyvalues.h"
#include "tessel/keycode.h"
#include "tessel/textentry.h"
#include "support/testsupport.h"

namespace qmtest {
namespace {

using qm::dialog::text_window;

// Gives the tests a private directory as the file system's root, a string table named "InfoPanel"
// and the viewport's own "info" window. Content reaches that window in two ways: Run() types a
// console line, which counts as the user's, and ServerData() hands over a record, which counts as
// the server's. Text(), TextShown(), PageShown() and Opened() then read back what the window did
// with it.
class TextWindowTest : public GameUiWorld {
protected:
    // One sixteenth of a second, which a float holds exactly, so adding up frames brings no
    // rounding error. The closing test counts in it: 20 updates are 1.25 seconds and 12 are 0.75.
    static constexpr float kFrame = 0.0625f;

    void SetUp() override {
        // The base goes first, because the lines below already use the engine and look the panel
        // up in the viewport.
        GameUiWorld::SetUp();
        m_engine->globals.frametime = kFrame;
        // The random suffix keeps test processes that run at the same time out of each other's
        // directories.
        m_root = std::filesystem::temp_directory_path() / ("qm_textwindow_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_root);
        m_engine->fileSystem.SetRoot(m_root.string());
        m_table = m_tables.CreateStringTable("InfoPanel");
        // The global borrows the fixture's table, so TearDown must clear it before m_tables is
        // destroyed.
        g_pStringTableInfoPanel = m_table;
        Register("show_info");
        m_window = dynamic_cast<text_window*>(Panel("info"));
        // The cast gives null for a missing panel and for one of another class. A fatal failure in
        // SetUp makes gtest skip the test's body, so the tests can use m_window unchecked.
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        g_pStringTableInfoPanel = nullptr;
        GameUiWorld::TearDown();
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test. It runs after the base's tear-down, when the windows have
        // finished with their files.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Creates the missing directories on the way, so a name such as "docs/readme.txt" works at
    // once. Binary mode keeps the bytes as given, which the length checks depend on.
    void Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = m_root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void ApplyDefaultScheme() {
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        m_window->ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_root / name); }

    // The server's record, as "TESSELMenu" hands it to the data operation.
    void ServerData(int32_t type, const char* title, const char* message) {
        KeyValues* data = new KeyValues("data");
        data->SetInt("type", type);
        data->SetString("title", title);
        data->SetString("message", message);
        // The record is destroyed before Reset() runs, so whatever the window then shows must come
        // from what SetData() took out of it, not from a kept pointer.
        m_window->SetData(data);
        data->Destroy();
        m_window->Reset();  // as the showing does
    }

    std::string Text() {
        // Twice the 2047 bytes the window keeps of a file, so a cut seen by a test is the window's
        // and not this buffer's.
        char buffer[4096] = {};
        m_window->text()->GetText(buffer, static_cast<int32_t>(sizeof buffer));
        return buffer;
    }
    bool TextShown() { return m_window->text()->IsShown(); }
    bool PageShown() { return m_window->page()->IsShown(); }
    // The cast is unchecked and holds because the test host supplies the web view. With any other
    // view behind the page it would be undefined behaviour.
    host::FakeWebView& View() { return *static_cast<host::FakeWebView*>(m_window->page()->GetWebView()); }
    // Addresses the page opened since the last call.
    std::vector<std::string> Opened() {
        // Copies what lies beyond m_seen, then moves m_seen to the end, so reading the list also
        // consumes it. After two openings and one call, the next call returns an empty list until
        // the page opens a third address.
        std::vector<std::string> out(View().Opened().begin() + static_cast<long>(m_seen), View().Opened().end());
        m_seen = View().Opened().size();
        return out;
    }

    std::filesystem::path m_root;
    host::FakeNetworkStringTableContainer m_tables;
    host::FakeNetworkStringTable* m_table = nullptr;
    // Borrowed from the viewport, which owns it. Once m_viewport is reset and the deferred deletes
    // have run, this pointer must not be used.
    text_window* m_window = nullptr;
    size_t m_seen = 0;
};

// ---- "show_info" and the record -------------------------------------------------

TEST_F(TextWindowTest, ShowInfoFillsTheWindowCutsItsTextsAndShowsIt) {
    // Longer than the window keeps: of 300 characters the first 254 remain, both in the stored
    // message and in the text on screen.
    const std::string long300(300, 'x');
    Run(("show_info 0 T " + long300).c_str());
    EXPECT_TRUE(m_window->IsVisible());
    EXPECT_EQ(m_window->type(), 0);
    EXPECT_STREQ(m_window->title(), "T");
    EXPECT_EQ(std::string(m_window->message()), std::string(254, 'x'));
    EXPECT_TRUE(TextShown());
    EXPECT_FALSE(PageShown());
    EXPECT_EQ(Text(), std::string(254, 'x'));
    // The source is recorded along with the content, because it decides later which addresses and
    // file names may open.
    EXPECT_EQ(m_window->content_source(), text_window::source::user);
}

TEST_F(TextWindowTest, TheCommandArgumentIsKeptOnlyWithExactlyFourArgumentsAndNeverRun) {
    struct Case {
        const char* line;
        bool fills;
        const char* command;
    };
    // The command's own name is not counted. Two arguments change nothing, three fill the window
    // with an empty command, four also keep the command, and with five the command is dropped
    // rather than cut to "quit".
    const Case cases[] = {
        {"show_info 0 Title", false, ""},
        {"show_info 0 Title Body quit", true, "quit"},
        {"show_info 0 Title Body quit extra", true, ""},
        {"show_info 0 Title Body", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Filled with a marker first, so that a field left alone ("before") can be told from one
        // that was emptied ("").
        m_window->set_info(0, "before", "before", "before");
        m_engine->engineClient.ClearCommands();
        Run(c.line);
        EXPECT_STREQ(m_window->message(), c.fills ? "Body" : "before");
        EXPECT_STREQ(m_window->command(), c.fills ? c.command : "before");
        // The window hands nothing to the console.
        EXPECT_TRUE(m_engine->engineClient.Commands().empty());
    }
}

TEST_F(TextWindowTest, WithoutTheInfoPanelShowInfoSaysSoAndAnUnknownTypeShowsNothing) {
    // A viewport that has no "info" panel.
    class EmptyViewport : public IViewPort {
    public:
        void UpdateAllPanels() override {}
        void ShowPanel(IViewPortPanel*, bool) override { ++shows; }
        void ShowPanelByName(const char*, bool) override {}
        void ShowBackGround(bool) override {}
        IViewPortPanel* FindPanelByName(const char*) override { return nullptr; }
        IViewPortPanel* GetActivePanel() override { return nullptr; }
        int shows = 0;
    } empty;
    IViewPort* real = g_pViewPort;
    g_pViewPort = &empty;
    {
        // The inner block ends this capture before the next one starts, so the two do not overlap.
        SpewCapture spew;
        Run("show_info 0 T M");
        EXPECT_NE(spew.AllText().find("Couldn't find info panel.\n"), std::string::npos);
    }
    g_pViewPort = real;
    EXPECT_EQ(empty.shows, 0);

    SpewCapture spew;
    // An unknown type is reported by number and leaves both the text and the page hidden, rather
    // than falling back to one of them.
    ServerData(7, "T", "M");
    EXPECT_NE(spew.AllText().find("text_window::Update: unknown content type 7\n"), std::string::npos);
    EXPECT_FALSE(TextShown());
    EXPECT_FALSE(PageShown());
}

// ---- Files ---------------------------------------------------------------------

TEST_F(TextWindowTest, AFileIsShownAsTextCutTo2047BytesAndAnHtmlFileOpensInThePage) {
    std::string big(3000, 'a');
    // Index 2046 is the 2047th byte, the last one kept. A cut one byte earlier would lose the 'Z',
    // and one byte later would end in 'a'; the checks on size and last character catch both.
    big[2046] = 'Z';
    Write("docs/readme.txt", big);
    // Upper case on purpose: the extension is recognised whatever its case, while the address
    // keeps the name's spelling.
    Write("docs/motd.HTML", "<p>hi</p>");
    ServerData(3, "T", "docs/readme.txt");
    EXPECT_TRUE(TextShown());
    EXPECT_FALSE(PageShown());
    EXPECT_EQ(Text().size(), 2047u);
    EXPECT_EQ(Text().back(), 'Z');

    ServerData(3, "T", "docs/motd.HTML");
    EXPECT_FALSE(TextShown());
    EXPECT_TRUE(PageShown());
    // The page gets a full local address, with the relative name's forward slashes turned into
    // backslashes.
    EXPECT_EQ(Opened(), (std::vector<std::string>{"file://C:\\docs\\motd.HTML"}));

    // A missing file shows nothing.
    ServerData(3, "T", "docs/none.txt");
    EXPECT_FALSE(TextShown());
    EXPECT_FALSE(PageShown());
}

// ---- The string table -------------------------------------------------------------

TEST_F(TextWindowTest, InfoPanelEntriesOpenAsAddressTextOrATemporaryPage) {
    const std::string html = "<html><body>welcome</body></html>";
    // Passes the length without the terminating zero, so an entry holds exactly the characters of
    // its string.
    auto add = [this](const char* name, const std::string& data) {
        m_table->AddString(name, data.data(), static_cast<int32_t>(data.size()));
    };
    add("motd", html);
    add("upper", "HTTP://qm.example/");
    add("lower", "http://qm.example/news");
    add("plain", "just words");
    add("empty", "");

    ServerData(1, "T", "motd");
    EXPECT_TRUE(PageShown());
    EXPECT_TRUE(m_window->wrote_temp_file());
    std::ifstream in(m_root / text_window::kTempFile, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), html);
    EXPECT_EQ(Opened(), (std::vector<std::string>{"file://C:\\cache\\text_window.html"}));

    ServerData(1, "T", "upper");
    EXPECT_TRUE(TextShown());
    EXPECT_FALSE(PageShown());
    EXPECT_EQ(Text(), "HTTP://qm.example/");

    ServerData(1, "T", "lower");
    EXPECT_TRUE(PageShown());
    // The list holds one address, which also shows that "upper" opened nothing in between.
    EXPECT_EQ(Opened(), (std::vector<std::string>{"http://qm.example/news"}));

    ServerData(1, "T", "plain");
    EXPECT_EQ(Text(), "just words");

    // An entry without data and a name that is not in the table end the same way, with both views
    // hidden.
    for (const char* nothing : {"empty", "missing"}) {
        SCOPED_TRACE(nothing);
        ServerData(1, "T", nothing);
        EXPECT_FALSE(TextShown());
        EXPECT_FALSE(PageShown());
    }
    EXPECT_TRUE(Opened().empty());
}

TEST_F(TextWindowTest, TheTemporaryPageIsOneFixedFileRemovedWithTheWindow) {
    const std::string page = "<b>a</b>";
    m_table->AddString("../../evil.html", page.data(), static_cast<int32_t>(page.size()));
    // The 8 is the length of the markup without its terminating zero.
    m_table->AddString("second", "<i>b</i>", 8);
    ServerData(1, "T", "../../evil.html");
    ServerData(1, "T", "second");
    // The entry's name never becomes a file name: only the fixed file exists.
    EXPECT_FALSE(Exists("evil.html"));
    ASSERT_TRUE(Exists(text_window::kTempFile));
    std::ifstream in(m_root / text_window::kTempFile, std::ios::binary);
    // The second entry replaced the first completely; its text was not appended.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<i>b</i>");
    // Closed before the deletions below, since Windows does not let a file be removed while a
    // stream holds it open.
    in.close();

    // The viewport's own window, and one made on its own, both clean up.
    text_window* own = new text_window(m_viewport.get());
    // This window never showed a page, yet destroying it removes the file that m_window wrote: the
    // destructor clears the shared fixed name, not merely a file of its own.
    delete own;
    EXPECT_FALSE(Exists(text_window::kTempFile));
    ServerData(1, "T", "second");
    ASSERT_TRUE(Exists(text_window::kTempFile));
    m_viewport.reset();
    // Panels may be queued for deletion instead of dying with the viewport, so the queue is run
    // before the file is looked for.
    m_engine->toolkit.RunDeferredDeletes();
    EXPECT_FALSE(Exists(text_window::kTempFile));
}

// ---- Server content against the user's ---------------------------------------------

TEST_F(TextWindowTest, ServerContentOpensOnlyWebAddressesAndRelativeNamesWhileTheUserOpensAny) {
    Write("notes.txt", "the notes");
    // Also creates the "docs" directory, without which the path "docs/../notes.txt" would lead
    // nowhere.
    Write("docs/page.htm", "<p/>");
    struct Case {
        int32_t type;
        const char* message;
        bool serverShows;
    };
    // Type 2 is an address and type 3 a file name. From the server an address must start with http
    // or https in either case, and a name must not step up a directory; from the user the same
    // messages all open.
    const Case cases[] = {
        {2, "http://qm.example/", true},
        {2, "HTTPS://qm.example/", true},
        {2, "file://C:\\docs\\page.htm", false},
        {2, "javascript:alert(1)", false},
        {2, "ftp://qm.example/", false},
        {3, "docs/../notes.txt", false},
        {3, "docs\\..\\notes.txt", false},
        {3, "docs/page.htm", true},
        {3, "notes.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ServerData(c.type, "T", c.message);
        EXPECT_EQ(TextShown() || PageShown(), c.serverShows);
        // Drops what the server's turn opened, so that the comparison below sees the user's turn
        // alone.
        Opened();

        // The quotes keep the message a single argument of the console line.
        const std::string line = "show_info " + std::to_string(c.type) + " T \"" + c.message + "\"";
        Run(line.c_str());
        EXPECT_EQ(m_window->content_source(), text_window::source::user);
        EXPECT_TRUE(TextShown() || PageShown());
        if (c.type == 2) {
            EXPECT_EQ(Opened(), (std::vector<std::string>{c.message}));
        }
        if (c.type == 3 && std::string(c.message).find(".txt") != std::string::npos) {
            // The user's path through ".." really is followed: both spellings end at notes.txt in
            // the root.
            EXPECT_EQ(Text(), "the notes");
        }
        m_window->ShowPanel(false);
    }
    // A record from the server after the user's is the server's again.
    ServerData(2, "T", "file://C:\\docs\\page.htm");
    EXPECT_EQ(m_window->content_source(), text_window::source::server);
    EXPECT_FALSE(PageShown());
}

TEST_F(TextWindowTest, ServerNamesMustBeRelative) {
    struct Case {
        const char* name;
        bool relative;
    };
    // Two dots count only as a whole path component, so "a..b.txt" and "..a" pass while "a/.."
    // does not. A leading slash of either kind, a colon at any place and an empty name are
    // refused.
    const Case cases[] = {
        {"a.txt", true},      {"a/b/c.txt", true},   {"a..b.txt", true},   {"..a", true},
        {"..", false},        {"a/..", false},       {"../a", false},      {"a/../b", false},
        {"/a", false},        {"\\a", false},        {"C:a", false},       {"a/b:c", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::dialog::TextWindow_IsRelativeName(c.name), c.relative) << c.name;
}

// ---- Closing ---------------------------------------------------------------------

TEST_F(TextWindowTest, EnterZeroEscapeAndTheCloseItemCloseWithTheFade) {
    SetLocalPlayer(2, true);
    ApplyDefaultScheme();
    // The -1 stands for a press on the close item in place of a key. The casts give the list one
    // element type, which the loop needs to deduce it.
    for (int32_t key : {static_cast<int32_t>(tessel::KEY_ENTER), static_cast<int32_t>(tessel::KEY_0),
                        static_cast<int32_t>(tessel::KEY_ESCAPE), -1}) {
        SCOPED_TRACE(key);
        Run("show_info 0 T M");
        ASSERT_TRUE(m_window->IsVisible());
        EXPECT_EQ(m_window->get_state(), text_window::kStateOpening);
        // The items are told to open at once, while the window itself stays in its opening state
        // until the fade has run.
        EXPECT_EQ(m_window->close_item().get_state(), qm::control::pheromone::kStateOpen);
        EXPECT_EQ(m_window->backdrop().get_state(), qm::control::pheromone::kStateOpen);
        for (int32_t i = 0; i < 20; ++i) m_window->Update();
        EXPECT_EQ(m_window->get_state(), text_window::kStateOpen);
        // The text follows the close item's alpha, the page three quarters of it.
        const float alpha = m_window->close_item().get_fade();
        EXPECT_EQ(m_window->text()->GetOpacity(), static_cast<int32_t>(alpha));
        // Both opacities are cut to whole numbers: an alpha of 255 gives the text 255 and the page
        // 191, from 191.25.
        EXPECT_EQ(m_window->page()->GetOpacity(), static_cast<int32_t>(alpha * 0.75f));

        if (key >= 0)
            m_window->HandleKeyCodePressed(key);
        else
            m_window->on_pheromone_pressed(&m_window->close_item());
        EXPECT_EQ(m_window->get_state(), text_window::kStateClosing);
        EXPECT_EQ(m_window->close_item().get_state(), qm::control::pheromone::kStateClosed);
        EXPECT_EQ(m_window->backdrop().get_state(), qm::control::pheromone::kStateClosed);
        EXPECT_TRUE(m_window->IsVisible());  // fading out
        // Bounded at 12 frames, so a window that never finishes its fade fails the next check
        // instead of hanging the test.
        for (int32_t i = 0; i < 12 && m_window->IsVisible(); ++i) m_window->Update();
        EXPECT_FALSE(m_window->IsVisible());
    }
    // Another item's press does not close.
    Run("show_info 0 T M");
    m_window->on_pheromone_pressed(&m_window->backdrop());
    EXPECT_NE(m_window->get_state(), text_window::kStateClosing);
}

}  // namespace
}  // namespace qmtest
