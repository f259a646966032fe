// The three free-standing dialogs on their common window: where a shown
// dialog hangs, Escape, the score-board key, the visibility hook and the
// class maps.
#include <gtest/gtest.h>

#include "game/ui/credits.h"
#include "game/ui/music_play_list.h"
#include "game/ui/music_player.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"
#include "zentraworld.h"

namespace qmtest {
namespace {

// Counts the hook's runs.
class counting_dialog : public qm::dialog::zentra {
public:
    // The dialog is built directly by its test and not by the viewport, so this name only has to
    // satisfy the base constructor.
    counting_dialog() : zentra("counting") {}
    void on_visibility_changed() override { ++hooks; }
    int32_t hooks = 0;
};

class ZentraTest : public ZentraWorld {
protected:
    // The viewport can start at once, because these tests lay out no play list or folders for it
    // to load.
    void SetUp() override {
        ZentraWorld::SetUp();
        StartViewport();
    }
    // Gives null when the named panel is not built on the common window, which the first test
    // asserts against.
    qm::dialog::zentra* Dialog(const char* name) { return dynamic_cast<qm::dialog::zentra*>(Panel(name)); }
};

TEST_F(ZentraTest, EachDialogHangsUnderTheEngineOuterPanelAndEscapeHidesIt) {
    const tessel::PanelHandle outer = m_engine->engineTessel.GetPanel(ENGINE_PANEL_ROOT);
    // A zero handle would make the parent checks below compare against nothing.
    ASSERT_NE(outer, 0u);
    for (const char* name : {"credits", "music_player", "music_play_list"}) {
        SCOPED_TRACE(name);
        qm::dialog::zentra* dialog = Dialog(name);
        ASSERT_NE(dialog, nullptr);
        // The dialog inherits a GetName from each of two bases, so the cast and the qualified call
        // below pick one each.
        EXPECT_STREQ(static_cast<IViewPortPanel*>(dialog)->GetName(),
                     name);  // the viewport's name is the panel's
        EXPECT_STREQ(dialog->tessel::Panel::GetName(), name);
        EXPECT_TRUE(dialog->IsMovable());
        EXPECT_FALSE(dialog->IsProportional());
        EXPECT_FALSE(dialog->IsVisible());
        // Wherever it hung before, showing moves it under the outer panel.
        const tessel::PanelHandle client = m_engine->engineTessel.GetPanel(ENGINE_PANEL_CLIENT_MODULE);
        // Hangs the dialog in the wrong place first, so the later parent check can pass only if
        // ShowPanel moved it.
        dialog->SetParent(client);
        ASSERT_EQ(m_engine->panels.GetParent(dialog->GetHandle()), client);

        dialog->ShowPanel(true);
        EXPECT_TRUE(dialog->IsVisible());
        EXPECT_EQ(m_engine->panels.GetParent(dialog->GetHandle()), outer);
        EXPECT_TRUE(dialog->IsMouseInputAccepted());

        dialog->HandleKeyCodePressed(tessel::KEY_ESCAPE);
        EXPECT_FALSE(dialog->IsVisible());
        EXPECT_FALSE(dialog->IsMouseInputAccepted());
    }
}

TEST_F(ZentraTest, TheScoreBoardKeyShowsTheScoresFromEachDialog) {
    // Bound before any dialog is shown, because a dialog reads the key when it goes from hidden to
    // shown and keeps it.
    m_engine->gameUIFuncs.Bind("show_scores", tessel::KEY_S);
    for (const char* name : {"credits", "music_player", "music_play_list"}) {
        SCOPED_TRACE(name);
        // The previous round left the score board asked to show, so it is told to hide before the
        // next dialog is tried.
        Panel("scores")->ShowPanel(false);
        qm::dialog::zentra* dialog = Dialog(name);
        dialog->ShowPanel(true);
        EXPECT_EQ(dialog->scores_key(), tessel::KEY_S);
        dialog->HandleKeyCodePressed(tessel::KEY_S);
        EXPECT_TRUE(Panel("scores")->IsVisible());
        dialog->ShowPanel(false);
    }
    // Unbound: the key is nothing special.
    m_engine->gameUIFuncs.Bind("show_scores", 0);
    Panel("scores")->ShowPanel(false);
    // The board's lists slide out before it hides.
    for (int32_t i = 0; i < 12 && Panel("scores")->IsVisible(); ++i) {
        // Both the clock and the frame length advance. Twelve steps give the slide at most 1.2
        // seconds, and the assertion after the loop catches a board that never hides.
        m_engine->globals.curtime += 0.1f;
        m_engine->globals.frametime = 0.1f;
        m_viewport->RunFrame();
    }
    ASSERT_FALSE(Panel("scores")->IsVisible());
    // The dialog was hidden, so showing it reads the binding again and replaces the S it kept from
    // the loop.
    Dialog("credits")->ShowPanel(true);
    EXPECT_EQ(Dialog("credits")->scores_key(), 0);
    Dialog("credits")->HandleKeyCodePressed(tessel::KEY_S);
    EXPECT_FALSE(Panel("scores")->IsVisible());
}

TEST_F(ZentraTest, AskingForTheStateItHasOnlyRunsTheHook) {
    auto dialog = std::make_unique<counting_dialog>();
    const tessel::PanelHandle outer = m_engine->engineTessel.GetPanel(ENGINE_PANEL_ROOT);
    m_engine->gameUIFuncs.Bind("show_scores", tessel::KEY_S);
    dialog->ShowPanel(false);
    // The hook runs although nothing changed, so code placed in it must bear being called without
    // a real change.
    EXPECT_EQ(dialog->hooks, 1);
    EXPECT_EQ(dialog->scores_key(), 0);  // hiding a hidden dialog read nothing
    dialog->ShowPanel(true);
    EXPECT_EQ(dialog->hooks, 2);
    EXPECT_EQ(dialog->scores_key(), tessel::KEY_S);

    // Shown again: no re-reading of the key, no reparenting; only the hook.
    m_engine->gameUIFuncs.Bind("show_scores", tessel::KEY_T);
    // The parent is taken away so that a second reparenting would be visible. The key is rebound
    // to T above for the same reason.
    dialog->ReparentToHandle(0);
    dialog->ShowPanel(true);
    EXPECT_EQ(dialog->hooks, 3);
    EXPECT_EQ(dialog->scores_key(), tessel::KEY_S);
    EXPECT_NE(m_engine->panels.GetParent(dialog->GetHandle()), outer);

    // Closing through the frame hides it too.
    dialog->ReparentToHandle(outer);
    dialog->Close();
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(dialog->IsMouseInputAccepted());
}

TEST_F(ZentraTest, TheClassMapsChainThroughTheWindowToTheFrame) {
    qm::dialog::zentra* credits = Dialog("credits");
    tessel::MessageMap* map = credits->GetMessageMap();
    ASSERT_NE(map->baseMap, nullptr);
    EXPECT_STREQ(map->pfnClassName(), "credits");
    EXPECT_STREQ(map->baseMap->pfnClassName(), "zentra");
    // The qualified call skips virtual dispatch and returns the frame's own map instead of the
    // most derived one. The pointers must be equal, since a chain that left out the window or the
    // frame would lose that level's handlers.
    EXPECT_EQ(map->baseMap->baseMap, credits->tessel::Frame::GetMessageMap());
    EXPECT_STREQ(Dialog("music_player")->GetMessageMap()->baseMap->pfnClassName(), "zentra");
    EXPECT_STREQ(Dialog("music_play_list")->GetMessageMap()->baseMap->pfnClassName(), "zentra");
}

}  // namespace
}  // namespace qmtest
