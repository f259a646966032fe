// The viewport base: adding and finding panels, showing and hiding them by
// name with one active input panel, the think, "game_newmap", the console
// commands, the root-size layout and the screen-size rebuild.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginetessel.h"
#include "frame/clientmode.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/baseviewport.h"
#include "lattice/convar.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/panel.h"

namespace {

// A viewport panel that is a toolkit panel and counts its updates.
class TestViewPanel : public tessel::Panel, public IViewPortPanel {
public:
    // Starts hidden, so a panel that is on show was shown by the viewport or by the test.
    TestViewPanel(const char* name, bool input, std::vector<std::string>* deaths = nullptr)
        : tessel::Panel(nullptr, name), m_bInput(input), m_pDeaths(deaths) {
        SetShown(false);
    }
    // Noting the name here lets a test check both that a panel was deleted and in which order.
    ~TestViewPanel() override {
        if (m_pDeaths) m_pDeaths->push_back(tessel::Panel::GetName());
    }
    // Both bases declare GetName(), so the call has to name the toolkit's; unqualified, it would
    // call itself forever.
    const char* GetName() override { return tessel::Panel::GetName(); }
    void SetData(KeyValues*) override {}
    void Reset() override {}
    void Update() override { ++updates; }
    bool NeedsUpdate() override { return needsUpdate; }
    bool HasInputElements() override { return m_bInput; }
    void ShowPanel(bool state) override { SetShown(state); }
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    int32_t updates = 0;
    bool needsUpdate = false;

private:
    bool m_bInput;
    // Borrowed, and null when no record is wanted. The list has to outlive the panel, whose
    // destructor writes to it.
    std::vector<std::string>* m_pDeaths;
};

// A viewport whose default panels are "a" and "b" (input) and "hud_note"
// (no input); it remembers how often it made them.
class TestViewport : public CBaseViewport {
public:
    // The panels outlive this part of the viewport: the base deletes them.
    explicit TestViewport(std::vector<std::string>* deaths) : m_pDeaths(deaths) {}
    // Runs once at Start() and again for each rebuild, so builds tells the two apart. The order of
    // adding is also the order in which the tests expect the deletions.
    void CreateDefaultPanels() override {
        ++builds;
        AddNewPanel(new TestViewPanel("a", true, m_pDeaths));
        AddNewPanel(new TestViewPanel("b", true, m_pDeaths));
        AddNewPanel(new TestViewPanel("hud_note", false, m_pDeaths));
    }
    // The cast holds because every panel added in these tests is a TestViewPanel. An unknown name
    // stays null.
    TestViewPanel* Get(const char* name) { return static_cast<TestViewPanel*>(FindPanelByName(name)); }
    int32_t builds = 0;

private:
    std::vector<std::string>* m_pDeaths;
};

// Counts the layouts the viewport asks of the client mode.
class LayoutCountingMode : public ClientModeShared {
public:
    void Layout() override { ++layouts; }
    int32_t layouts = 0;
};

class ViewportTest : public ::testing::Test {
protected:
    // The engine pointers, the console and the root panels are in place before Start(), which
    // builds the background and the default panels.
    void SetUp() override {
        m_engine.engineClient.AttachConsole(&m_engine.console);
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineTessel = &m_engine.engineTessel;
        g_pGlobals = &m_engine.globals;
        m_engine.engineTessel.AttachRoots(&m_engine.guiRoots);
        m_gui = std::make_unique<qmtest::GuiRuntime>(m_engine);
        m_viewport = std::make_unique<TestViewport>(&m_deaths);
        m_viewport->Start(nullptr, &m_engine.gameEvents);
    }
    // The viewport goes first and may leave panels queued for deletion. The queue is run while the
    // toolkit runtime still exists, and only then are the runtime and the global pointers taken
    // away.
    void TearDown() override {
        m_viewport.reset();
        m_engine.toolkit.RunDeferredDeletes();
        m_gui.reset();
        g_pEngineClient = nullptr;
        g_pEngineTessel = nullptr;
        g_pGlobals = nullptr;
    }
    // Looked up afresh at each call, because a rebuild replaces the panels and a kept pointer
    // would dangle.
    TestViewPanel* A() { return m_viewport->Get("a"); }
    TestViewPanel* B() { return m_viewport->Get("b"); }

    host::FakeEngine m_engine;
    // Declared before m_viewport so that it is destroyed after it: panel destructors append to it.
    std::vector<std::string> m_deaths;
    std::unique_ptr<qmtest::GuiRuntime> m_gui;
    std::unique_ptr<TestViewport> m_viewport;
};

TEST_F(ViewportTest, StartMakesAHiddenBackgroundAndTheDefaultPanelsUnderTheViewport) {
    EXPECT_TRUE(m_viewport->IsStarted());
    ASSERT_NE(m_viewport->GetBackGround(), nullptr);
    EXPECT_FALSE(m_viewport->GetBackGround()->IsShown());
    EXPECT_EQ(m_viewport->GetBackGround()->GetZOrder(), -20);
    // The three default panels only: the background is not in the list.
    EXPECT_EQ(m_viewport->PanelCount(), 3);
    EXPECT_EQ(A()->GetParentHandle(), m_viewport->GetHandle());
    EXPECT_EQ(g_pViewPort, static_cast<IViewPort*>(m_viewport.get()));
    EXPECT_EQ(m_engine.gameEvents.ListenerCount("game_newmap"), 1);
    EXPECT_NE(m_viewport->GetAnimationController(), nullptr);
    EXPECT_TRUE(m_viewport->IsIdle());
}

TEST_F(ViewportTest, AddNewPanelRefusesNullAndATakenName) {
    qmtest::SpewCapture spew;
    EXPECT_FALSE(m_viewport->AddNewPanel(nullptr));
    // Lives on the stack, which is fine only because a refused panel stays with the caller. Had it
    // been accepted, the viewport would delete it.
    TestViewPanel twin("a", true);
    EXPECT_FALSE(m_viewport->AddNewPanel(&twin));
    EXPECT_NE(spew.AllText().find("CBaseViewport::AddNewPanel: NULL panel.\n"), std::string::npos);
    EXPECT_NE(spew.AllText().find("CBaseViewport::AddNewPanel: panel with name 'a' already exists.\n"),
              std::string::npos);
    EXPECT_EQ(m_viewport->PanelCount(), 3);
    // Names compare exactly.
    EXPECT_EQ(m_viewport->FindPanelByName("A"), nullptr);
}

// The viewport keeps the active input panel and one remembered panel. Showing "b" hides "a" and
// remembers it; hiding a panel makes the remembered one active again and empties that memory.
TEST_F(ViewportTest, AnInputPanelDisplacesTheActiveOneAndGivesItBackWhenHidden) {
    m_viewport->ShowPanelByName("a", true);
    EXPECT_EQ(m_viewport->GetActivePanel(), A());
    m_viewport->ShowPanelByName("b", true);
    EXPECT_EQ(m_viewport->GetActivePanel(), B());
    EXPECT_EQ(m_viewport->GetLastActivePanel(), A());
    EXPECT_FALSE(A()->IsShown());
    EXPECT_TRUE(B()->IsShown());

    // A panel without input elements leaves the active one.
    m_viewport->ShowPanelByName("hud_note", true);
    EXPECT_EQ(m_viewport->GetActivePanel(), B());

    // Hiding a panel that is not active still brings the remembered one back.
    m_viewport->ShowPanelByName("hud_note", false);
    EXPECT_EQ(m_viewport->GetActivePanel(), A());
    EXPECT_TRUE(A()->IsShown());
    EXPECT_EQ(m_viewport->GetLastActivePanel(), nullptr);
}

TEST_F(ViewportTest, HidingTheActivePanelRestoresTheOneItDisplaced) {
    m_viewport->ShowPanelByName("a", true);
    m_viewport->ShowPanelByName("b", true);
    m_viewport->ShowPanelByName("b", false);
    EXPECT_EQ(m_viewport->GetActivePanel(), A());
    EXPECT_TRUE(A()->IsShown());
    EXPECT_FALSE(B()->IsShown());
    // "active" stands for whichever panel is active, here "a". Nothing is remembered any more, so
    // no panel takes its place.
    m_viewport->ShowPanelByName("active", false);
    EXPECT_EQ(m_viewport->GetActivePanel(), nullptr);
    EXPECT_FALSE(A()->IsShown());
}

TEST_F(ViewportTest, APanelThatHidesItselfIsNoticedAtTheNextThink) {
    m_viewport->ShowPanelByName("a", true);
    m_viewport->ShowPanelByName("b", true);
    // Hidden behind the viewport's back, so it still counts as active until RunFrame() compares.
    // With "a" remembered, "a" returns; the second time nothing is remembered and the active panel
    // becomes null.
    B()->SetShown(false);
    EXPECT_EQ(m_viewport->GetActivePanel(), B());
    m_viewport->RunFrame();
    EXPECT_EQ(m_viewport->GetActivePanel(), A());
    EXPECT_TRUE(A()->IsShown());
    A()->SetShown(false);
    m_viewport->RunFrame();
    EXPECT_EQ(m_viewport->GetActivePanel(), nullptr);
}

TEST_F(ViewportTest, NamesAllAndActiveAreSpecialOnlyInTheirExactSpelling) {
    m_viewport->ShowPanelByName("all", true);
    // "a" and "b" both take input and displace each other, so the test asks for at least one of
    // them and not for both.
    EXPECT_TRUE(A()->IsShown() || B()->IsShown());
    EXPECT_TRUE(m_viewport->Get("hud_note")->IsShown());
    m_viewport->ShowPanelByName("All", false);  // no panel has that name
    EXPECT_TRUE(m_viewport->Get("hud_note")->IsShown());
    m_viewport->ShowPanelByName("all", false);
    for (const char* name : {"a", "b", "hud_note"}) EXPECT_FALSE(m_viewport->Get(name)->IsShown()) << name;
    m_viewport->ShowPanelByName("nobody", true);  // nothing, without a message
    // The cast picks the overload that takes a panel; a null one is ignored.
    m_viewport->ShowPanel(static_cast<IViewPortPanel*>(nullptr), true);
}

TEST_F(ViewportTest, DemoPlaybackKeepsInputPanelsHiddenOutsideTelevision) {
    m_engine.engineClient.SetPlayingDemo(true);
    m_viewport->ShowPanelByName("a", true);
    EXPECT_FALSE(A()->IsShown());
    m_viewport->ShowPanelByName("hud_note", true);
    EXPECT_TRUE(m_viewport->Get("hud_note")->IsShown());
    // The demo is still playing here, so the television flag alone lifts the ban.
    m_engine.engineClient.SetSpectatorTV(true);
    m_viewport->ShowPanelByName("a", true);
    EXPECT_TRUE(A()->IsShown());
}

TEST_F(ViewportTest, ShowAndHideCommandsTakeExactlyOneName) {
    // No start-up code registers the commands in this test, so each is found by name in the
    // module's linked list and handed to the console by hand.
    for (const char* name : {"showpanel", "hidepanel"}) {
        ConCommandBase* base = nullptr;
        for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
            if (std::strcmp(b->NameText(), name) == 0) base = b;
        ASSERT_NE(base, nullptr) << name;
        m_engine.console.RegisterConCommandBase(base);
    }
    m_engine.console.Execute("showpanel a");
    EXPECT_TRUE(A()->IsShown());
    // Two names, or none in the call after it, leave "a" on show: the command does nothing rather
    // than act on the first name.
    m_engine.console.Execute("hidepanel a b");
    EXPECT_TRUE(A()->IsShown());
    m_engine.console.Execute("hidepanel");
    EXPECT_TRUE(A()->IsShown());
    m_engine.console.Execute("hidepanel a");
    EXPECT_FALSE(A()->IsShown());
}

TEST_F(ViewportTest, ANewMapHidesEveryPanelAndTelevisionShowsTheSpectatorPanel) {
    // Not one of the default panels, so the test adds it. The viewport owns it once it is
    // accepted.
    TestViewPanel* spec = new TestViewPanel("specgui", false);
    ASSERT_TRUE(m_viewport->AddNewPanel(spec));
    m_viewport->ShowPanelByName("all", true);
    IGameEvent* event = m_engine.gameEvents.CreateEvent("game_newmap");
    ASSERT_NE(event, nullptr);
    // Called directly and not fired through the manager, so the event stays the test's: it is used
    // twice and freed at the end.
    m_viewport->FireGameEvent(event);
    for (const char* name : {"a", "b", "hud_note", "specgui"})
        EXPECT_FALSE(m_viewport->Get(name)->IsShown()) << name;
    m_engine.engineClient.SetSpectatorTV(true);
    m_viewport->FireGameEvent(event);
    EXPECT_TRUE(spec->IsShown());
    m_engine.gameEvents.FreeEvent(event);
}

TEST_F(ViewportTest, TheThinkUpdatesShownPanelsThatAskAndLaysOutOncePerRootSize) {
    LayoutCountingMode mode;
    IClientMode* saved = g_pClientMode;
    g_pClientMode = &mode;
    A()->needsUpdate = true;
    B()->needsUpdate = true;
    m_viewport->ShowPanelByName("a", true);
    // Read after the panel is shown, so an update made by showing it does not count. The think
    // must then add exactly one.
    const int32_t before = A()->updates;
    m_viewport->RunFrame();
    EXPECT_EQ(A()->updates, before + 1);
    EXPECT_EQ(B()->updates, 0);  // hidden

    EXPECT_EQ(mode.layouts, 1);  // the first think finds a new size
    m_viewport->RunFrame();
    EXPECT_EQ(mode.layouts, 1);
    // The think compares the root's size with the one it last saw. The first frame after this
    // change lays out, and the second finds nothing new.
    m_engine.panels.SetSize(m_engine.guiRoots.Get(ENGINE_PANEL_CLIENT_MODULE), 640, 480);
    m_viewport->RunFrame();
    m_viewport->RunFrame();
    EXPECT_EQ(mode.layouts, 2);
    // mode is a local object, so the global pointer must be put back before it goes out of scope.
    g_pClientMode = saved;
}

TEST_F(ViewportTest, AScreenSizeChangeRebuildsEveryPanel) {
    m_viewport->ShowPanelByName("a", true);
    m_viewport->OnScreenSizeChanged(1024, 768);
    // Old panels may be deleted only when the queue runs, so it is run before the deaths are read.
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(m_viewport->builds, 2);
    EXPECT_EQ(m_viewport->PanelCount(), 3);
    // Every old panel died exactly once, and none of the new ones did.
    EXPECT_EQ(m_deaths, (std::vector<std::string>{"a", "b", "hud_note"}));
    // The active panel is not carried over: "a" exists again after the rebuild, but as a new,
    // hidden panel.
    EXPECT_EQ(m_viewport->GetActivePanel(), nullptr);
    ASSERT_NE(m_viewport->GetBackGround(), nullptr);
    EXPECT_FALSE(A()->IsShown());
}

TEST_F(ViewportTest, TheMarkerDrawsTwoRedLinesMeetingAtItsValue) {
    ConCommandBase* base = nullptr;
    for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
        if (std::strcmp(b->NameText(), "cl_leveloverviewmarker") == 0) base = b;
    ASSERT_NE(base, nullptr);
    ConVar* marker = static_cast<ConVar*>(base);
    // The surface and the roots get the same size as the viewport, so its coordinates are also the
    // pixels read back below.
    m_engine.surface.SetScreenSize(200, 200);
    m_engine.guiRoots.SetScreenSize(200, 200);
    m_viewport->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_CLIENT_MODULE));
    m_viewport->SetRect(0, 0, 200, 200);
    m_viewport->SetShown(true);
    marker->SetIntValue(100);
    m_engine.guiPump.RunFrame(16);
    // The variable is global, so it is set back once the frame is painted, before any check.
    marker->SetIntValue(0);
    auto red = [this](int32_t x, int32_t y) {
        const host::Rgba p = m_engine.surface.Image().PixelAt(x, y);
        return p.r == 255 && p.g == 0 && p.b == 0;
    };
    // One line runs down from the top to (100, 100) and the other runs in from the left to the
    // same point. Neither goes past it, so (150, 100) and (100, 150) stay clear.
    EXPECT_TRUE(red(100, 50));
    EXPECT_TRUE(red(50, 100));
    EXPECT_TRUE(red(100, 100));
    EXPECT_FALSE(red(50, 50));
    EXPECT_FALSE(red(150, 100));
    EXPECT_FALSE(red(100, 150));
    // Without a parent the viewport deletes its background itself.
    m_viewport->ReparentToHandle(0);
}

}  // namespace

namespace {

// The viewport and its panels belong to the client mode: a parent they were
// reparented under (the client root) does not delete them when it goes.
TEST_F(ViewportTest, AParentThatGoesLeavesTheViewportAndItsPanelsToTheirOwner) {
    auto* parent = new tessel::Panel(nullptr, "root");
    m_viewport->ReparentToHandle(parent->GetHandle());
    // Reparenting the viewport moves its panels too: they now sit directly under the new parent.
    EXPECT_EQ(A()->GetParentHandle(), parent->GetHandle());
    delete parent;
    EXPECT_TRUE(m_deaths.empty());
    ASSERT_NE(A(), nullptr);
    m_viewport->ReparentToHandle(0);
    // Deletes the panels at once, with no deferred queue to run, and TearDown() then finds the
    // pointer already empty.
    m_viewport.reset();
    EXPECT_EQ(m_deaths, (std::vector<std::string>{"a", "b", "hud_note"}));
}

}  // namespace
