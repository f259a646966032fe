// Client GUI start-up and shutdown: the failed starts, the global panels'
// order and parents, the loading and paused pictures, the HUD size and the
// panel-animation listing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/enginetessel.h"
#include "engine/tessel.h"
#include "frame/engineinterfaces.h"
#include "game/ui/rootpanel.h"
#include "host/fakeengine.h"
#include "hud/centerprint.h"
#include "hud/clientgui.h"
#include "hud/debugoverlaypanel.h"
#include "hud/fpspanel.h"
#include "hud/hudsize.h"
#include "hud/loadingdisc.h"
#include "hud/messagechars.h"
#include "hud/netgraphpanel.h"
#include "hud/textmessagepanel.h"
#include "lattice/convar.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace {

// Walks the global command list by exact name and skips entries of command kind, since only a
// variable may be cast to ConVar. Gives null when no variable has the name, so callers assert on
// the result first.
ConVar* FindConVar(const char* name) {
    for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext())
        if (std::strcmp(base->NameText(), name) == 0 && !base->IsCommandKind()) return static_cast<ConVar*>(base);
    return nullptr;
}

// The engine's factory without the toolkit's internal input service.
void* FactoryWithoutInputInternal(const char* name, int32_t* code) {
    // Only this one name is refused. Every other request goes on to the fake engine with its code
    // pointer, so the failure is tied to this single service.
    if (std::strcmp(name, TESSEL_INPUTINTERNAL_INTERFACE_VERSION) == 0) return nullptr;
    return host::FakeEngine::AppSystemFactory()(name, code);
}

// Publishes the fake engine's client and toolkit services through the global pointers that the
// client code reads. Tests that need a running GUI make a GuiRuntime as a local, so it is gone
// before TearDown clears those pointers.
class ClientGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.engineClient.AttachConsole(&m_engine.console);
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineTessel = &m_engine.engineTessel;
        m_engine.engineTessel.AttachRoots(&m_engine.guiRoots);
    }
    // m_engine dies with the fixture right after this, so the global pointers would dangle if they
    // were left set.
    void TearDown() override {
        g_pEngineClient = nullptr;
        g_pEngineTessel = nullptr;
    }
    host::FakeEngine m_engine;
};

TEST_F(ClientGuiTest, StartUpFailsWithoutTheInternalInputService) {
    EXPECT_FALSE(ClientGui_Startup(&FactoryWithoutInputInternal));
    // The list has one entry and that entry is null, so this connect offers the toolkit none of
    // the fake engine's services after the failed start.
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
}

// The global panels hang under the engine's global layer (6) and its tools
// layer (3) in a fixed order, shown by each layer's children, and go after
// the root.
TEST_F(ClientGuiTest, GlobalPanelsComeInOrderAndGoAfterTheRoot) {
    // The layer handles are read before the GUI starts and compared with the panels' parents
    // later. Zero means no panel, so both must be non-zero for those comparisons to mean anything.
    const uint32_t globals = m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS);
    const uint32_t tools = m_engine.guiRoots.Get(ENGINE_PANEL_TOOLS);
    ASSERT_NE(globals, 0u);
    ASSERT_NE(tools, 0u);
    // Gives the panel's index among the layer's children, or -1 when it is not one of them. A null
    // panel ends the loop before its handle is read and also gives -1.
    auto childAt = [this](uint32_t layer, tessel::Panel* panel) {
        for (int32_t i = 0; panel && i < m_engine.panels.GetChildCount(layer); ++i)
            if (m_engine.panels.GetChild(layer, i) == panel->GetHandle()) return i;
        return -1;
    };

    // A child of the root notes, when the root deletes it, whether the
    // global panels still live.
    struct Witness : tessel::Panel {
        // Being parented to the client root is what ties this panel's lifetime to the root's, so
        // its destructor runs during the root's deletion.
        explicit Witness(bool* panelsAlive) : tessel::Panel(Get_ClientRoot(), "witness"), alive(panelsAlive) {}
        // The flag becomes true only if all four pointers are still set at this moment; one panel
        // deleted too early makes it false.
        ~Witness() override {
            *alive = Get_TextMessagePanel()->GetPanel() && Get_CenterPrint()->GetLabel() &&
                     Get_MessageChars()->GetPanel() && Get_FPSPanel()->GetPanel();
        }
        bool* alive;
    };
    // Lives outside the block because the witness writes to it while the block is being left. It
    // starts false, so a witness that is never deleted fails the test too.
    bool panelsAliveAtRootDeletion = false;
    {
        // Leaving this block shuts the GUI down, and the checks after it look at what the shutdown
        // left behind.
        qmtest::GuiRuntime gui(m_engine);
        ASSERT_TRUE(gui.Started());
        ClientGui_CreateGlobalPanels();
        // Text messages, centre print, (loading disc), message characters
        // and the debug overlay, in that order under the globals. The
        // loading disc waits for its first picture.
        tessel::Panel* const inGlobals[] = {Get_TextMessagePanel()->GetPanel(), Get_CenterPrint()->GetLabel(),
                                            Get_MessageChars()->GetPanel(), Get_DebugOverlayPanel()->Panel()};
        // Starting at -1 makes a panel missing from the layer fail as well, since childAt gives -1
        // for it. Positions need only rise: 0, 1, 3, 4 would pass, while 0, 2, 1 would fail at the
        // third panel.
        int32_t previous = -1;
        for (tessel::Panel* panel : inGlobals) {
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->GetParentHandle(), globals);
            const int32_t at = childAt(globals, panel);
            EXPECT_GT(at, previous);
            previous = at;
        }
        EXPECT_EQ(Get_LoadingDisc()->Parent(), globals);
        EXPECT_EQ(Get_LoadingDisc()->LoadingPanel(), nullptr);
        EXPECT_EQ(Get_LoadingDisc()->PausedPanel(), nullptr);
        // The frame counter comes before the net graph in the tools layer.
        CFPSPanel* fps = Get_FPSPanel()->GetPanel();
        CNetGraphPanel* graph = Get_NetGraphPanel()->GetPanel();
        ASSERT_NE(fps, nullptr);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(fps->GetParentHandle(), tools);
        EXPECT_EQ(graph->GetParentHandle(), tools);
        // Without this check a frame counter missing from the layer would give -1 and still pass
        // the comparison below.
        EXPECT_GE(childAt(tools, fps), 0);
        EXPECT_LT(childAt(tools, fps), childAt(tools, graph));
        // Not deleted here, because the root owns its children and deletes them.
        new Witness(&panelsAliveAtRootDeletion);
    }
    EXPECT_TRUE(panelsAliveAtRootDeletion);
    EXPECT_EQ(Get_TextMessagePanel()->GetPanel(), nullptr);
    EXPECT_EQ(Get_CenterPrint()->GetLabel(), nullptr);
    EXPECT_EQ(Get_MessageChars()->GetPanel(), nullptr);
    EXPECT_EQ(Get_DebugOverlayPanel()->Panel(), nullptr);
    EXPECT_EQ(Get_FPSPanel()->GetPanel(), nullptr);
    EXPECT_EQ(Get_NetGraphPanel()->GetPanel(), nullptr);
    EXPECT_EQ(Get_ClientRootPanel(), 0u);
}

TEST_F(ClientGuiTest, TheLoadingAndPausedPicturesFollowTheEngine) {
    ConVar* showPaused = FindConVar("cl_showpausedimage");
    ASSERT_NE(showPaused, nullptr);
    qmtest::GuiRuntime gui(m_engine);
    ASSERT_TRUE(gui.Started());
    Get_LoadingDisc()->Create(m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS));
    struct Case {
        const char* what;
        bool loading, paused, demo, gameMenu, heldBack, showVariable;
        bool loadingShown, pausedShown;
    };
    // The last three rows each take the "paused" row and change one condition, so a failure points
    // at that condition. Demo playback is tried with both pictures wanted and must hide both.
    const Case cases[] = {
        {"nothing", false, false, false, false, false, true, false, false},
        {"loading", true, false, false, false, false, true, true, false},
        {"paused", false, true, false, false, false, true, false, true},
        {"both", true, true, false, false, false, true, true, true},
        {"demo playback", true, true, true, false, false, true, false, false},
        {"game menu over a pause", false, true, false, true, false, true, false, false},
        {"held back by the engine", false, true, false, false, true, true, false, false},
        {"cl_showpausedimage 0", false, true, false, false, false, false, false, false},
    };
    // A picture that has not been made yet counts as hidden, so rows that expect nothing accept a
    // null panel.
    auto shown = [](CLoadingDiscPanel* panel) { return panel && panel->IsShown(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All six inputs are set for each row, because the engine state and the panels carry over.
        // The rows therefore also check hiding: both pictures are up after "both" and must be gone
        // after "demo playback".
        m_engine.engineClient.drawingLoadingImage = c.loading;
        m_engine.engineClient.SetPaused(c.paused);
        m_engine.engineClient.SetPlayingDemo(c.demo);
        m_engine.engineTessel.SetGameUIVisible(c.gameMenu);
        m_engine.engineClient.holdsBackPausedImage = c.heldBack;
        showPaused->SetIntValue(c.showVariable ? 1 : 0);
        ClientGui_UpdateLoadingAndPaused();
        EXPECT_EQ(shown(Get_LoadingDisc()->LoadingPanel()), c.loadingShown);
        EXPECT_EQ(shown(Get_LoadingDisc()->PausedPanel()), c.pausedShown);
    }
    // The variable outlives this test and the last row left it at 0, which would keep the paused
    // picture hidden for later tests.
    showPaused->SetIntValue(1);
    Get_LoadingDisc()->Destroy();
}

TEST_F(ClientGuiTest, TheHudCoversTheScreenUntilTheClientRootExists) {
    qmtest::GuiRuntime gui(m_engine);
    m_engine.surface.SetScreenSize(800, 600);
    m_engine.guiRoots.SetScreenSize(800, 600);
    // With the client root absent, the size has to come from the 800 by 600 screen set above.
    m_engine.engineTessel.SetAbsent(ENGINE_PANEL_CLIENT_MODULE, true);
    int32_t wide = 0, tall = 0;
    Get_HudSize(wide, tall);
    EXPECT_EQ(wide, 800);
    EXPECT_EQ(tall, 600);
    m_engine.engineTessel.SetAbsent(ENGINE_PANEL_CLIENT_MODULE, false);
    // A size unlike the screen's shows which source answered: 640 by 480 can only come from the
    // client root.
    m_engine.panels.SetSize(m_engine.guiRoots.Get(ENGINE_PANEL_CLIENT_MODULE), 640, 480);
    Get_HudSize(wide, tall);
    EXPECT_EQ(wide, 640);
    EXPECT_EQ(tall, 480);
}

TEST_F(ClientGuiTest, PanelAnimationListsOneClassOrAll) {
    ConCommandBase* command = nullptr;
    for (ConCommandBase* b = ConCommandBase::ListHead(); b; b = b->GetNext())
        if (std::strcmp(b->NameText(), "cl_panelanimation") == 0) command = b;
    ASSERT_NE(command, nullptr);
    // Execute finds commands by name in the fake console, so the command has to be registered
    // there first.
    m_engine.console.RegisterConCommandBase(command);
    qmtest::SpewCapture spew;
    m_engine.console.Execute("cl_panelanimation NoSuchPanelClass");
    EXPECT_NE(spew.AllText().find("No such Panel Animation class NoSuchPanelClass\n"), std::string::npos);
    // A second capture is needed because the first already holds the "No such" line, which would
    // fail the check for its absence.
    qmtest::SpewCapture all;
    m_engine.console.Execute("cl_panelanimation");
    EXPECT_EQ(all.AllText().find("No such Panel Animation class"), std::string::npos);
    EXPECT_FALSE(all.AllText().empty());
}

}  // namespace
