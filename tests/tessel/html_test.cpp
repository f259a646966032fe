// The HTML view over the host's fake web view: which navigations go ahead,
// custom protocols routed to panels, the offline page, the scroll bars and
// the bounds they leave the view, input passed on, showing, painting and
// the view's life.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "os/directory.h"
#include "os/memorydirectories.h"
#include "support/guiruntime.h"
#include "tessel/editablepanel.h"
#include "tessel/html.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"

namespace {

using tessel::HTML;
using Kind = host::GuiEvent::Kind;

// The painting test finds its strips by this exact colour, and the border's insets are repeated in
// the constants below, so a change to either value has to be carried into the code that expects
// it.
constexpr const char* kScheme = R"("Scheme" {
    "BaseSettings" { "HTML.BgColor" "10 20 30 255" }
    "Borders" { "BrowserBorder" { "inset" "2 3 4 5" } }
})";
// The border's insets: left, top, right, bottom.
constexpr int32_t kLeft = 2, kTop = 3, kRight = 4, kBottom = 5;

// Hears "CustomURL" and the keys the view passes up.
class Listener : public tessel::EditablePanel {
public:
    // Made without a parent, so whoever creates a listener hangs it under the engine's root panel
    // if it needs a place in the panel tree.
    explicit Listener(const char* name) : EditablePanel(nullptr, name) {}
    // Records the message first and then hands it to the base, so the panel's normal handling
    // still runs. The const is cast away only to call the getters. The defaults "?" and -1 make an
    // absent key visible: an empty address rest gives "p|", while a message without "url" would
    // give "p|?".
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        auto* m = const_cast<KeyValues*>(message);
        const std::string name = m->GetName();
        if (name == "CustomURL") urls.push_back(std::string(m->GetString("protocol", "?")) + "|" + m->GetString("url", "?"));
        if (name == "KeyCodePressed") keys.push_back(m->GetInt("code", -1));
        EditablePanel::OnMessage(message, from);
    }
    std::vector<std::string> urls;  // "protocol|url"
    std::vector<int32_t> keys;
};

// Sets or clears an environment variable for one test: the view reads it
// through the folder layer, so the test installs one that knows it.
class ScopedEnvironment {
public:
    // Remembers the layer in use before installing its own, since the destructor has to put that
    // one back. A null value sets nothing, so the variable is unset in the new layer. Two of these
    // may live in one scope: they are destroyed in reverse order, so each restores the layer that
    // it found.
    ScopedEnvironment(const char* name, const char* value) : m_previous(os::Directories()) {
        if (value) m_layer.SetEnvironment(name, value);
        os::UseDirectoryLayer(&m_layer);
    }
    ~ScopedEnvironment() { os::UseDirectoryLayer(&m_previous); }

private:
    os::MemoryDirectoryLayer m_layer;
    os::DirectoryLayer& m_previous;
};

}  // namespace

// Builds one HTML panel under a root listener, with a second listener beside it. Members are
// destroyed in reverse order, so the two listeners go before the runtime and the engine they were
// made under; keep m_engine and m_gui declared first.
class HTMLTest : public ::testing::Test {
protected:
    HTMLTest() {
        // The random suffix keeps test processes running side by side from sharing a folder, which
        // the destructor of one would delete under the other.
        m_dir = std::filesystem::temp_directory_path() / ("qm_html_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir);
        m_engine.fileSystem.SetRoot(m_dir.string());
        m_scheme = m_engine.schemes.AddIdentityScheme("HTMLTest", kScheme);
        m_root.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_root.SetPanelBounds(0, 0, 800, 600);
        m_other.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_html = new HTML(&m_root, "html");
        m_html->SetSchemeHandle(m_scheme);
        // Many expected numbers come from this rectangle. The view's own coordinates are the
        // pointer's less (10, 20), and the margins, bars and bounds are worked out from 300 by
        // 200.
        m_html->SetPanelBounds(10, 20, 300, 200);
        m_view = m_engine.surface.WebViewOf(m_html->GetHandle());
        // The view is shown only at the panel's first layout, so one frame is run before a test
        // starts.
        Frame();
    }
    ~HTMLTest() override {
        // The overload taking an error code does not throw on a failed removal; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Runs one frame and then delivers posted messages, because a listener hears nothing until its
    // post is delivered. Delivering one message may post another, hence the repeated rounds; the
    // limit of eight ends the loop when posts keep coming or stay pending.
    void Frame(uint32_t ms = 16) {
        m_engine.guiPump.RunFrame(ms);
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // Queues all the events before the single frame, so events passed together are handled in the
    // same frame. Tests that need a frame between a press and its release call this twice.
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    void WriteFile(const std::string& name) {
        const std::filesystem::path path = m_dir / name;
        // The name may contain folders, which have to exist before the stream can create the file.
        // The tests look only at which address is opened, so the content is a bare placeholder.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "<html></html>";
    }
    // The view's calls that start with `prefix`, in order.
    std::vector<std::string> CallsStarting(const char* prefix) {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test that does not scan the rest of the call.
        for (const std::string& call : m_view->Calls())
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
    std::vector<int32_t> Bounds() {
        int32_t x, y, w, h;
        m_view->GetBounds(x, y, w, h);
        return {x, y, w, h};
    }
    // Gives the page a content size and tells the panel.
    void Content(int32_t wide, int32_t tall) {
        // The size has to be in place before the update, since the update is what makes the panel
        // look at it.
        m_view->SetContentSize(wide, tall);
        m_view->Update();
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    std::filesystem::path m_dir;
    tessel::SchemeHandle m_scheme = 0;
    Listener m_root{"root"};
    Listener m_other{"other"};
    HTML* m_html = nullptr;  // the root's child
    host::FakeWebView* m_view = nullptr;
};

// ---- Navigation ---------------------------------------------------------------

TEST_F(HTMLTest, AProtocolTargetTakesItsAddressesAndRefusesThem) {
    m_html->AddProtocolTarget("p", &m_other);
    struct Case {
        const char* address;
        bool allowed;
        const char* posted;  // "protocol|url", or null for nothing
    } cases[] = {
        {"p://rest", false, "p|rest"},
        {"P://Rest/with?query", false, "p|Rest/with?query"},
        {"p://", false, "p|"},
        {"px://a", true, nullptr},
        {"p:", true, nullptr},
        {"p:/", true, nullptr},
        {"p", true, nullptr},
        {"", true, nullptr},
        {"http://p://x", true, nullptr},
    };
    for (const Case& c : cases) {
        // The same listener serves every case, so what the previous one posted is dropped first.
        m_other.urls.clear();
        EXPECT_EQ(m_html->OnNavigationStart(c.address, nullptr, false), c.allowed) << c.address;
        // The refusal is returned at once, but the message to the target is posted and arrives
        // only when the frame delivers it.
        Frame();
        if (c.posted)
            EXPECT_EQ(m_other.urls, std::vector<std::string>{c.posted}) << c.address;
        else
            EXPECT_TRUE(m_other.urls.empty()) << c.address;
    }
}

TEST_F(HTMLTest, EveryMatchingTargetHearsAndAGoneTargetStillRefuses) {
    auto* gone = new Listener("gone");
    gone->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    m_html->AddProtocolTarget("game", gone);
    m_html->AddProtocolTarget("GAME", &m_other);
    m_html->AddProtocolTarget("game", &m_root);
    // The target is deleted while the view still has it registered. The navigation that follows
    // must skip it and still reach the two remaining targets, each of which hears the protocol in
    // the spelling of its own registration.
    delete gone;
    Frame();

    // Only what the fake view does: a page link the view asks about.
    EXPECT_FALSE(m_view->Navigate("Game://join/7", nullptr));
    Frame();
    EXPECT_EQ(m_other.urls, std::vector<std::string>{"GAME|join/7"});
    EXPECT_EQ(m_root.urls, std::vector<std::string>{"game|join/7"});
    EXPECT_TRUE(m_view->Page().empty());

    // Only the gone target left for its name: still refused, nothing posted.
    HTML lone(&m_root, "lone");
    auto* target = new Listener("target");
    lone.AddProtocolTarget("x", target);
    // With its only target gone, "x" must still be refused: the registered name decides the
    // refusal, not whether somebody is there to hear it. The "y" address shows that other
    // protocols are unaffected.
    delete target;
    EXPECT_FALSE(lone.OnNavigationStart("x://y", nullptr, false));
    EXPECT_TRUE(lone.OnNavigationStart("y://x", nullptr, false));
}

TEST_F(HTMLTest, ALongProtocolNameIsKeptToItsFirst31Characters) {
    // The 40 letters are cut to 31 when registered. The 40-letter address then has another "q"
    // where "://" would have to follow, so it is not a match and goes ahead; the 31-letter address
    // matches and is refused.
    const std::string longName(40, 'q');
    m_html->AddProtocolTarget(longName.c_str(), &m_other);
    EXPECT_TRUE(m_html->OnNavigationStart((longName + "://a").c_str(), nullptr, false));
    EXPECT_FALSE(m_html->OnNavigationStart((longName.substr(0, 31) + "://a").c_str(), nullptr, false));
    Frame();
    EXPECT_EQ(m_other.urls, std::vector<std::string>{longName.substr(0, 31) + "|a"});
}

TEST_F(HTMLTest, NewWindowsOnlyAllowsBlankAndNewTargets) {
    EXPECT_TRUE(m_html->OnNavigationStart("http://a/", nullptr, false));
    // Before this call a navigation without a target name goes ahead; after it the same one is
    // refused. The target is compared as a whole and without regard to case, so "_NEW" passes
    // while the longer "_newer" and the shorter "_ne" do not.
    m_html->SetNewWindowsOnly(true);
    struct Case {
        const char* target;
        bool allowed;
    } cases[] = {{"_NEW", true}, {"_new", true}, {"_Blank", true}, {nullptr, false},
                 {"", false},    {"_self", false}, {"_newer", false}, {"_ne", false}};
    for (const Case& c : cases)
        EXPECT_EQ(m_html->OnNavigationStart("http://a/", c.target, false), c.allowed) << (c.target ? c.target : "null");
}

TEST_F(HTMLTest, ALocalPageLoadsOnlyWhenThePanelOpenedItItself) {
    EXPECT_FALSE(m_html->OnNavigationStart("file://C:\\secret.txt", nullptr, false));
    EXPECT_FALSE(m_html->OnNavigationStart("FILE://C:\\secret.txt", nullptr, false));
    EXPECT_FALSE(m_html->OnNavigationStart("file:/C:/secret.txt", nullptr, false));
    EXPECT_FALSE(m_html->OnNavigationStart("File:::C:\\secret.txt", nullptr, false));

    m_html->OpenPage("file://C:\\pages\\help.html", true);
    // The fake view loads only when told to, and this is where it asks the panel. The answer is
    // yes because the panel itself opened that address.
    EXPECT_TRUE(m_view->LoadPending());
    EXPECT_EQ(m_view->Page(), "file://C:\\pages\\help.html");
    // A link of that page into another local file does not load.
    EXPECT_FALSE(m_view->Navigate("file://C:\\pages\\other.html", nullptr));
    // The address the panel opened is a prefix of this one, so the permission has to come from
    // comparing the whole address.
    EXPECT_FALSE(m_html->OnNavigationStart("file://C:\\pages\\help.html.bak", nullptr, false));
    EXPECT_TRUE(m_html->OnNavigationStart("http://example.invalid/", nullptr, false));
}

TEST_F(HTMLTest, TheCursorFollowsLinksAndNavigationsUnlessTheViewDrawsItself) {
    m_view->PointerOverLink();
    EXPECT_EQ(m_html->GetCursorShape(), 14);
    m_view->PointerLeftLink();
    EXPECT_EQ(m_html->GetCursorShape(), 2);
    m_view->PointerOverLink();
    // The pointer has not left the link, yet a starting navigation puts the shape back to 2; the
    // link's shape must not outlast the page it was on.
    m_html->OnNavigationStart("http://a/", nullptr, false);
    EXPECT_EQ(m_html->GetCursorShape(), 2);

    // The feature is switched on before the second view is made. That view has shape 15 from its
    // construction, and neither entering nor leaving a link changes it.
    m_engine.surface.SetFeature(tessel::SURFACE_FEATURE_WEB_VIEW_DRAWS_ITSELF, true);
    HTML self(&m_root, "self");
    EXPECT_EQ(self.GetCursorShape(), 15);
    host::FakeWebView* view = m_engine.surface.WebViewOf(self.GetHandle());
    view->PointerOverLink();
    view->PointerLeftLink();
    EXPECT_EQ(self.GetCursorShape(), 15);
}

// ---- Opening pages -------------------------------------------------------------

TEST_F(HTMLTest, TheOfflinePageIsUsedOnlyWhenTheRegistrySaysExactlyOne) {
    WriteFile("Tavri/cached/offline_english.html");
    // The named file does not exist, so the default page written above is the one to be used. The
    // variable must still be set: the next test shows that without it the requested address is
    // opened even when the default page is on disk.
    ScopedEnvironment env(HTML::kOfflinePageVariable, "missing.html");
    struct Case {
        const char* label;
        bool set;  // the registry has no value until the first case that sets one
        int32_t value;
        bool forceOnline;
        const char* opened;
    } cases[] = {
        {"absent", false, 0, false, "http://a/"},
        {"zero", true, 0, false, "http://a/"},
        {"two", true, 2, false, "http://a/"},
        {"minus one", true, -1, false, "http://a/"},
        {"one, forced online", true, 1, true, "http://a/"},
        {"one", true, 1, false, "file://C:\\Tavri\\cached\\offline_english.html"},
    };
    for (const Case& c : cases) {
        // The registry keeps its value from one case to the next and there is no step to clear it,
        // so the "absent" case has to stay first in the table.
        if (c.set) m_engine.system.SetRegistryInteger(HTML::kOfflineRegistryValue, c.value);
        m_view->ClearCalls();
        m_html->OpenPage("http://a/", c.forceOnline);
        EXPECT_EQ(CallsStarting("open "), std::vector<std::string>{std::string("open ") + c.opened}) << c.label;
    }
}

TEST_F(HTMLTest, TheOfflinePageComesFromTheVariableOrTheDefaultAndIsGivenUpRatherThanCut) {
    m_engine.system.SetRegistryInteger(HTML::kOfflineRegistryValue, 1);
    WriteFile("pages/off.html");
    WriteFile("Tavri/cached/offline_english.html");
    // As many characters as the name has bytes leaves no room for the terminating zero. Such a
    // name is not shortened; the requested address is opened instead.
    const std::string tooLong(HTML::kOfflineNameBytes, 'n');
    struct Case {
        const char* variable;  // null: unset
        const char* opened;
    } cases[] = {
        {"pages/off.html", "file://C:\\pages\\off.html"},
        {"pages/none.html", "file://C:\\Tavri\\cached\\offline_english.html"},
        {nullptr, "http://a/"},
        {tooLong.c_str(), "http://a/"},
    };
    for (const Case& c : cases) {
        // Made anew in each round, so every case starts from a layer that knows only its own
        // variable, or none for null.
        ScopedEnvironment env(HTML::kOfflinePageVariable, c.variable);
        m_view->ClearCalls();
        m_html->OpenPage("http://a/", false);
        EXPECT_EQ(CallsStarting("open "), std::vector<std::string>{std::string("open ") + c.opened})
            << (c.variable ? c.variable : "unset");
    }
    // Only two of the four cases ask for a local copy. The missing "pages/none.html" is never
    // copied, and the unset and the overlong variable give up before a copy is requested.
    EXPECT_EQ(m_engine.fileSystem.LocalCopies(),
              (std::vector<std::string>{"pages/off.html", "Tavri\\cached\\offline_english.html"}));

    // No offline page on disk: the local path is unknown, the page given up.
    std::filesystem::remove(m_dir / "Tavri/cached/offline_english.html");
    ScopedEnvironment env(HTML::kOfflinePageVariable, "pages/none.html");
    m_view->ClearCalls();
    m_html->OpenPage("http://a/", false);
    EXPECT_EQ(CallsStarting("open "), std::vector<std::string>{"open http://a/"});

    // A path that fits the 128-byte name but not the 260-byte address.
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/x.html";
    WriteFile(deep);
    ScopedEnvironment deepEnv(HTML::kOfflinePageVariable, deep.c_str());
    m_view->ClearCalls();
    m_html->OpenPage("http://a/", false);
    EXPECT_EQ(CallsStarting("open "), std::vector<std::string>{"open http://a/"});
}

// ---- Scroll bars and bounds ----------------------------------------------------

TEST_F(HTMLTest, ScrollBarsAppearOnlyForContentLargerThanThePanel) {
    tessel::ScrollBar* vbar = m_html->GetVerticalScrollBar();
    tessel::ScrollBar* hbar = m_html->GetHorizontalScrollBar();
    // Positions and margins are derived from the bar's own width, so the table holds whatever that
    // width is.
    const int32_t bw = vbar->GetWidth();
    struct Case {
        int32_t cw, ch;
        bool vertical, horizontal;
        int32_t rightMargin, bottomMargin;
        int32_t vbarTall, hbarWide;
    } cases[] = {
        {-1, -1, false, false, 0, 0, 0, 0},
        {300, 200, false, false, 0, 0, 0, 0},
        {300, 201, true, false, bw + 1, 0, 200 - 2, 0},
        {301, 200, false, true, 0, bw + 2, 0, 300 - 1},
        {900, 900, true, true, bw + 1, bw + 2, 200 - bw - 2, 300 - bw - 1},
        {-1, 900, false, false, 0, 0, 0, 0},
    };
    // Content is compared with the full 300 by 200 panel, so an exact fit shows no bar and one
    // pixel more shows one. A size of -1 on either side means no bars at all, even with 900 on the
    // other. With both bars, each is shortened to leave the corner free: the vertical one goes
    // from 198 to 198 less the bar's width.
    for (const Case& c : cases) {
        Content(c.cw, c.ch);
        const std::string label = std::to_string(c.cw) + "x" + std::to_string(c.ch);
        EXPECT_EQ(vbar->IsShown(), c.vertical) << label;
        EXPECT_EQ(hbar->IsShown(), c.horizontal) << label;
        EXPECT_EQ(m_html->GetRightMargin(), c.rightMargin) << label;
        EXPECT_EQ(m_html->GetBottomMargin(), c.bottomMargin) << label;
        // The last two values are the panel's size less the margin and the right or bottom inset;
        // the left and top insets are not taken off. Without bars that gives 2, 3, 296, 195.
        EXPECT_EQ(Bounds(), (std::vector<int32_t>{kLeft, kTop, 300 - c.rightMargin - kRight,
                                                  200 - c.bottomMargin - kBottom}))
            << label;
        int32_t x, y, w, h, lo, hi;
        if (c.vertical) {
            vbar->GetRect(x, y, w, h);
            EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({300 - bw - 1, 1, bw, c.vbarTall}))
                << label;
            vbar->GetRange(lo, hi);
            EXPECT_EQ(hi, c.ch) << label;
            // The window is half the panel's side less 5: 95 for the height of 200, and 145 for
            // the width of 300 below.
            EXPECT_EQ(vbar->GetVisibleSpan(), 200 / 2 - 5) << label;
            EXPECT_EQ(vbar->GetButtonStep(), 5) << label;
        }
        if (c.horizontal) {
            hbar->GetRect(x, y, w, h);
            EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({1, 200 - bw - 1, c.hbarWide, bw}))
                << label;
            hbar->GetRange(lo, hi);
            EXPECT_EQ(hi, c.cw) << label;
            EXPECT_EQ(hbar->GetVisibleSpan(), 300 / 2 - 5) << label;
        }
    }
}

TEST_F(HTMLTest, ASmallPanelsBarsKeepAWindowOfAtLeastOne) {
    Content(500, 500);
    // Half the side less 5 gives 5 for a side of 20, but 0, -3 and -5 for 10, 4 and 1, which must
    // all be raised to 1.
    for (int32_t side : {20, 10, 4, 1}) {
        m_html->SetDimensions(side, side);
        Frame();
        EXPECT_EQ(m_html->GetVerticalScrollBar()->GetVisibleSpan(), side / 2 - 5 >= 1 ? side / 2 - 5 : 1) << side;
        EXPECT_EQ(m_html->GetHorizontalScrollBar()->GetVisibleSpan(), side / 2 - 5 >= 1 ? side / 2 - 5 : 1) << side;
        EXPECT_GE(m_html->GetVerticalScrollBar()->GetVisibleSpan(), 1);
    }
}

TEST_F(HTMLTest, BarsThatAreNotAllowedStayHiddenAndTheMarginsKeepTheirRoom) {
    Content(900, 900);
    // Taken while both bars are shown. The content stays larger than the panel on both sides, so
    // after the switch only the permission can be hiding the bars, and the margins must not have
    // shrunk with them.
    const int32_t right = m_html->GetRightMargin(), bottom = m_html->GetBottomMargin();
    m_html->SetScrollBarsAllowed(false);
    Content(900, 901);
    EXPECT_FALSE(m_html->GetVerticalScrollBar()->IsShown());
    EXPECT_FALSE(m_html->GetHorizontalScrollBar()->IsShown());
    EXPECT_EQ(m_html->GetRightMargin(), right);
    EXPECT_EQ(m_html->GetBottomMargin(), bottom);
}

TEST_F(HTMLTest, ScrollingMovesTheViewsBoundsAndAFinishedNavigationResetsIt) {
    // The width equals the panel's, so only the vertical bar appears once the page has loaded.
    m_view->SetPageSize("http://long/", 300, 2000);
    m_html->OpenPage("http://long/", false);
    ASSERT_TRUE(m_view->LoadPending());
    Frame();  // the bar's first value arrives a moment after it appears
    ASSERT_TRUE(m_html->GetVerticalScrollBar()->IsShown());

    // The wheel goes to the panel under the pointer, so the pointer is moved there first. Two
    // notches down scroll by 50, that is 25 each, and the view's top becomes 3 + 50 = 53.
    Run({{Kind::CursorMove, 50, 50}, {Kind::Wheel, -2, 0}});
    EXPECT_EQ(m_html->GetVerticalScrollBar()->GetValue(), 50);
    EXPECT_EQ(Bounds()[1], kTop + 50);
    // Keys, unlike the wheel, go to the panel with the focus. Page down and space each scroll by
    // the panel's height of 200, so 50 becomes 450, and page up then brings it back to 250.
    m_html->RequestFocus(0);
    Run({{Kind::KeyPress, tessel::KEY_PAGEDOWN, 0}, {Kind::KeyRelease, tessel::KEY_PAGEDOWN, 0}});
    Run({{Kind::KeyPress, tessel::KEY_SPACE, 0}, {Kind::KeyRelease, tessel::KEY_SPACE, 0}});
    EXPECT_EQ(m_html->GetVerticalScrollBar()->GetValue(), 450);
    Run({{Kind::KeyPress, tessel::KEY_PAGEUP, 0}, {Kind::KeyRelease, tessel::KEY_PAGEUP, 0}});
    EXPECT_EQ(m_html->GetVerticalScrollBar()->GetValue(), 250);
    EXPECT_EQ(Bounds()[1], kTop + 250);
    // Keys still reach the parent.
    EXPECT_EQ(m_root.keys, (std::vector<int32_t>{tessel::KEY_PAGEDOWN, tessel::KEY_SPACE, tessel::KEY_PAGEUP}));

    // The navigation finishes while the page is scrolled to 250. The value and the view's top must
    // both return to the start and a repaint must be waiting, or the new page would appear partly
    // scrolled away.
    ASSERT_TRUE(m_view->Navigate("http://long/", "_self"));
    EXPECT_EQ(m_html->GetVerticalScrollBar()->GetValue(), 0);
    EXPECT_EQ(Bounds()[1], kTop);
    EXPECT_TRUE(m_html->IsRepaintPending());
}

// ---- Input, showing, painting, life ---------------------------------------------

TEST_F(HTMLTest, MouseInputReachesTheViewAtThePointer) {
    m_view->ClearCalls();
    // The pointer at (50, 50) less the panel's corner (10, 20) is (40, 30) in the view. In the
    // recorded calls the second number is 2 for a move, 1 for a press and 0 for a release; a
    // double press is passed on as an ordinary press.
    Run({{Kind::CursorMove, 10 + 40, 20 + 30}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    m_html->HandleMouseDoublePressed(tessel::MOUSE_LEFT);
    EXPECT_EQ(CallsStarting("mouse"),
              (std::vector<std::string>{"mouse 0 2 40 30", "mouse 0 1 40 30", "mouse 0 0 40 30", "mouse 0 1 40 30"}));

    // With the right button held back, the press still takes the focus.
    m_html->SetRightButtonPassed(false);
    // The focus is moved away first, so that finding it on the view afterwards proves that the
    // press took it.
    m_root.RequestFocus(0);
    Frame();
    m_view->ClearCalls();
    Run({{Kind::MousePress, tessel::MOUSE_RIGHT, 0}});
    EXPECT_TRUE(CallsStarting("mouse").empty());
    EXPECT_TRUE(m_html->HasFocus());
    // Only the press is held back: the release of the right button still reaches the view.
    Run({{Kind::MouseRelease, tessel::MOUSE_RIGHT, 0}});
    EXPECT_EQ(CallsStarting("mouse"), std::vector<std::string>{"mouse 1 0 40 30"});
}

TEST_F(HTMLTest, TheViewIsShownAtTheFirstLayoutAndHiddenWithThePanel) {
    auto* html = new HTML(&m_root, "fresh");
    host::FakeWebView* view = m_engine.surface.WebViewOf(html->GetHandle());
    EXPECT_TRUE(html->IsShowPending());
    EXPECT_FALSE(view->Shown());
    Frame();
    EXPECT_TRUE(view->Shown());
    EXPECT_FALSE(html->IsShowPending());

    html->SetShown(false);
    EXPECT_FALSE(view->Shown());
    html->SetShown(true);  // no layout pending: straight to the view
    EXPECT_TRUE(view->Shown());

    // With a layout pending, showing the panel does not reach the view at once but waits for that
    // layout. Hiding it again must cancel the waiting show, or the next frame would bring up the
    // view of a hidden panel.
    html->ScheduleLayout();
    html->SetShown(false);
    html->SetShown(true);
    EXPECT_TRUE(html->IsShowPending());
    html->SetShown(false);
    EXPECT_FALSE(html->IsShowPending());
    Frame();
    EXPECT_FALSE(view->Shown());
}

TEST_F(HTMLTest, PaintingRefreshesOnceThenDrawsThePageAndFillsUnderTheBars) {
    Content(900, 900);
    Frame(50);  // the bars' first values arrive a moment after they appear
    Frame();
    m_html->HandleSliderMoved();  // as a scroll would: the page must be refreshed
    // Both counts are taken after the slider call and before the frame, so the differences belong
    // to that one repaint. The second frame has nothing new to show and must not refresh again.
    const int32_t refreshes = m_view->Refreshes();
    const int32_t paints = m_view->Image().Paints();
    Frame();
    EXPECT_EQ(m_view->Refreshes(), refreshes + 1);
    EXPECT_FALSE(m_html->IsRepaintPending());
    EXPECT_GT(m_view->Image().Paints(), paints);
    Frame();
    EXPECT_EQ(m_view->Refreshes(), refreshes + 1);

    // The strips under the bars, in the scheme's colour, inside the border.
    const int32_t rm = m_html->GetRightMargin(), bm = m_html->GetBottomMargin();
    std::vector<std::vector<int32_t>> strips;
    // The surface logs screen coordinates, so the panel's position (10, 20) is taken off to
    // compare in the panel's own. Earlier strips may be in the log too, which is why only the last
    // two are checked.
    for (const host::SurfaceOp& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Fill && op.panel == m_html->GetHandle() && op.colour.r == 10 &&
            op.colour.g == 20 && op.colour.b == 30)
            strips.push_back({op.x0 - 10, op.y0 - 20, op.x1 - 10, op.y1 - 20});
    ASSERT_GE(strips.size(), 2u);
    const std::vector<int32_t> right = {300 - rm - kRight, kTop, 300 - kRight, 200 - kBottom};
    // The bottom strip ends where the right one begins, so the corner between the bars belongs to
    // the right strip, which is drawn first.
    const std::vector<int32_t> bottom = {kLeft, 200 - bm - kBottom, 300 - rm - kRight, 200 - kBottom};
    EXPECT_EQ(strips[strips.size() - 2], right);
    EXPECT_EQ(strips[strips.size() - 1], bottom);
}

TEST_F(HTMLTest, AViewThatDrawsItselfIsNeitherRefreshedNorPainted) {
    m_engine.surface.SetFeature(tessel::SURFACE_FEATURE_WEB_VIEW_DRAWS_ITSELF, true);
    auto* html = new HTML(&m_root, "self");
    html->SetPanelBounds(0, 0, 100, 100);
    host::FakeWebView* view = m_engine.surface.WebViewOf(html->GetHandle());
    Frame();
    // Input must not start a refresh either, so a press comes before the second frame and the
    // counts are read after it.
    html->HandleMousePressed(tessel::MOUSE_LEFT);
    Frame();
    EXPECT_EQ(view->Refreshes(), 0);
    EXPECT_EQ(view->Image().Paints(), 0);
    EXPECT_FALSE(html->IsRepaintPending());
}

TEST_F(HTMLTest, TheSurfaceDeletesTheViewWithThePanelAndNothingCallsItAfter) {
    auto* html = new HTML(&m_root, "short");
    // The fake's view can still be questioned after the panel is deleted, which lets the test ask
    // whether it was deleted and whether anything called it later.
    host::FakeWebView* view = m_engine.surface.WebViewOf(html->GetHandle());
    Frame();
    delete html;
    EXPECT_TRUE(view->Deleted());
    // Gives a late layout, paint or message the chance to call the deleted view before the calls
    // are counted.
    Frame();
    EXPECT_EQ(view->CallsAfterDelete(), 0);
    EXPECT_FALSE(m_engine.surface.WebViews().back().live);
}

TEST_F(HTMLTest, ExtremeWheelsAndContentSizesScrollToTheEndsWithoutOverflow) {
    Content(300, INT32_MAX);
    Frame(50);
    tessel::ScrollBar* vbar = m_html->GetVerticalScrollBar();
    ASSERT_TRUE(vbar->IsShown());
    // INT32_MIN has no positive counterpart in 32 bits, and multiplying it by the step for each
    // notch would overflow as well. The value must stop at the range's end less the window:
    // 2147483647 - 95 = 2147483552.
    m_html->HandleMouseWheeled(INT32_MIN);
    EXPECT_EQ(vbar->GetValue(), INT32_MAX - vbar->GetVisibleSpan());
    m_html->HandleKeyCodePressed(tessel::KEY_PAGEDOWN);
    EXPECT_EQ(vbar->GetValue(), INT32_MAX - vbar->GetVisibleSpan());
    Frame();
    // Adding the top inset of 3 still fits, because the window of 95 keeps the value that far
    // below the limit.
    EXPECT_EQ(Bounds()[1], INT32_MAX - vbar->GetVisibleSpan() + kTop);
    m_html->HandleMouseWheeled(INT32_MAX);
    EXPECT_EQ(vbar->GetValue(), 0);
}
