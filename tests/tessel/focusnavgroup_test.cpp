// The editable panel's keyboard and focus: tab steps through the focus
// group (skipping, ties, wrapping, nested panels and the hand-over to the
// parent), the default-button protocol and its messages, Enter on the
// current default button, and posted button pointers that went stale.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildgroup.h"
#include "tessel/editablepanel.h"
#include "tessel/focusnavgroup.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"

namespace {

using tessel::EditablePanel;
using tessel::KEY_ENTER;
using tessel::KEY_TAB;
using tessel::Panel;
using tessel::PanelHandle;

// A control that logs the default-button messages it gets, answers
// "CanBeDefaultButton" when it may be a default button, and answers its
// hotkey.
class Control : public Panel {
public:
    Control(Panel* parent, const char* name, int32_t tabPosition, bool canBeDefault = false)
        : Panel(parent, name), m_bCanBeDefault(canBeDefault) {
        SetTabPosition(tabPosition);
        static bool registered = false;
        if (registered) return;
        registered = true;
        tessel::MessageMap* map = GetMessageMap();
        tessel::LinkMessageMap(map, Panel::GetMessageMap(), &ClassName);
        tessel::AddMessageBinding<&Control::OnSetAsCurrentDefaultButton>(map, "SetAsCurrentDefaultButton",
                                                                         tessel::MessageParamType::Int, "state");
        tessel::AddMessageBinding<&Control::OnHotkey>(map, "Hotkey");
    }
    tessel::MessageMap* GetMessageMap() override {
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap("TestFocusControl");
        return map;
    }
    bool QueryValues(KeyValues* query) override {
        if (std::string(query->GetName()) == "CanBeDefaultButton") {
            if (m_bCanBeDefault) query->SetInt("result", 1);
            return m_bCanBeDefault;
        }
        return false;
    }
    Panel* PanelForHotkey(char16_t key) override { return key == m_Hotkey ? this : nullptr; }
    void OnSetAsCurrentDefaultButton(int32_t state) { log.push_back("default " + std::to_string(state)); }
    void OnHotkey() { log.push_back("hotkey"); }
    static const char* ClassName() { return "TestFocusControl"; }

    bool m_bCanBeDefault;
    char16_t m_Hotkey = 0;
    std::vector<std::string> log;
};

class EditablePanelFocus : public ::testing::Test {
protected:
    // The dialog under the engine's root, which moves the key focus to a
    // panel whose focus request reaches it and reports keys left unused.
    void PutUnderRoot(Panel& panel) { panel.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT)); }
    PanelHandle KeyFocus() { return m_engine.input.GetFocus(); }
    void PressKey(int32_t key) {
        m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyPress, key, 0});
        m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyRelease, key, 0});
        m_engine.guiPump.RunFrame(16);
        m_engine.toolkit.DeliverDuePosts();
    }
    // One round: what the delivered messages post waits for the next.
    void Deliver() { m_engine.toolkit.DeliverDuePosts(); }
    void DeliverAll() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round) Deliver();
    }
    const std::vector<int32_t>& Unhandled() { return m_engine.input.UnhandledKeys(); }
    // Posts the message with the pointer key "button" the way a button does.
    void PostButtonMessage(Panel& target, const char* name, void* button) {
        KeyValues* message = new KeyValues(name);
        message->SetPtr("button", button);
        m_engine.toolkit.PostMessage(target.GetHandle(), message, 0, 0.0f);
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

// ---- tab steps within one panel ----

TEST_F(EditablePanelFocus, TabStepsFollowTabPositionsSkippingWhatCannotTakeTheFocus) {
    struct Child {
        const char* name;
        int32_t tab;
        bool shown, enabled;
    };
    const std::vector<Child> children = {
        {"one", 1, true, true},   {"two", 2, true, true},     {"hidden", 3, false, true},
        {"off", 4, true, false},  {"outside", 0, true, true}, {"five", 5, true, true},
        {"fiveToo", 5, true, true}, {"seven", 7, true, true},
    };
    const struct {
        const char* from;  // null: from before the first control
        bool forward;
        const char* to;
    } steps[] = {
        {"one", true, "two"},
        // Hidden, disabled and tab position 0 are passed over; of two at the
        // same position the earlier child wins.
        {"two", true, "five"},
        {"five", true, "seven"},
        {"fiveToo", true, "seven"},
        // A top-level panel wraps at either end.
        {"seven", true, "one"},
        {nullptr, true, "one"},
        {"seven", false, "five"},
        {"five", false, "two"},
        {"one", false, "seven"},
        // A control outside the tab order steps as if before the first.
        {"outside", true, "one"},
        {"outside", false, "seven"},
    };
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    dialog.FocusGroupOf()->SetFocusTopLevel(true);
    for (const Child& c : children) {
        auto* control = new Control(&dialog, c.name, c.tab);
        control->SetShown(c.shown);
        control->SetEnabled(c.enabled);
    }
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.from ? s.from : "(none)") << (s.forward ? " forward" : " backward"));
        const PanelHandle from = s.from ? dialog.LookupChild(s.from)->GetHandle() : 0;
        const bool moved = s.forward ? dialog.RequestNextFocus(from) : dialog.RequestPreviousFocus(from);
        EXPECT_TRUE(moved);
        Panel* expected = dialog.LookupChild(s.to);
        EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentFocus(), expected);
        EXPECT_EQ(KeyFocus(), expected->GetHandle());
        EXPECT_EQ(dialog.CurrentKeyFocus(), expected->GetHandle());
    }
}

TEST_F(EditablePanelFocus, StepsWithNothingToFocusMoveNothing) {
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    auto* field = new Control(&dialog, "field", 1);
    m_engine.input.SetKeyFocus(field->GetHandle());

    // Backward from no control answers false at once.
    EXPECT_FALSE(dialog.RequestPreviousFocus(0));
    EXPECT_EQ(KeyFocus(), field->GetHandle());

    field->SetEnabled(false);
    EXPECT_FALSE(dialog.RequestNextFocus(field->GetHandle()));
    EXPECT_FALSE(dialog.RequestPreviousFocus(field->GetHandle()));
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentFocus(), nullptr);
    EXPECT_EQ(dialog.CurrentKeyFocus(), 0u);
}

// ---- tab through nested panels ----

// dialog: name (1), address (2) { street (1), town (2) }, ok (3)
class NestedDialog : public EditablePanelFocus {
protected:
    void SetUp() override {
        PutUnderRoot(dialog);
        name = new Control(&dialog, "name", 1);
        address = new EditablePanel(&dialog, "address");
        address->SetTabPosition(2);
        street = new Control(address, "street", 1);
        town = new Control(address, "town", 2);
        ok = new Control(&dialog, "ok", 3);
    }
    EditablePanel dialog{nullptr, "dialog"};
    Control* name = nullptr;
    EditablePanel* address = nullptr;
    Control* street = nullptr;
    Control* town = nullptr;
    Control* ok = nullptr;
};

TEST_F(NestedDialog, TabWalksIntoANestedPanelThroughItAndOnToTheNextControl) {
    m_engine.input.SetKeyFocus(name->GetHandle());
    const struct {
        Panel* to;
        const char* what;
    } walk[] = {
        {street, "into the nested panel at its first control"},
        {town, "within the nested panel"},
        {ok, "out of the nested panel to the enclosing panel's next control"},
        {name, "around at the top"},
    };
    for (const auto& step : walk) {
        SCOPED_TRACE(step.what);
        PressKey(KEY_TAB);
        EXPECT_EQ(KeyFocus(), step.to->GetHandle());
    }
    // The dialog remembers where its focus went; the step out of the nested
    // panel left that one remembering none.
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentFocus(), name);
    EXPECT_EQ(address->FocusGroupOf()->GetCurrentFocus(), nullptr);
    // Tab is used, never reported as unhandled.
    EXPECT_TRUE(Unhandled().empty());
}

TEST_F(NestedDialog, AnOuterPanelKnowsTheKeyFocusInsideANestedOne) {
    m_engine.input.SetKeyFocus(name->GetHandle());
    PressKey(KEY_TAB);
    ASSERT_EQ(KeyFocus(), street->GetHandle());
    EXPECT_EQ(address->CurrentKeyFocus(), street->GetHandle());
    EXPECT_EQ(dialog.CurrentKeyFocus(), street->GetHandle());
}

// A nested panel with nothing to focus hands every forward step back to its
// parent, which hands it straight back in: only the nesting limit ends it.
TEST_F(EditablePanelFocus, ForwardStepsThroughAnEmptyNestedPanelEnd) {
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    auto* empty = new EditablePanel(&dialog, "empty");
    empty->SetTabPosition(1);
    new Control(empty, "hidden", 1);
    empty->LookupChild("hidden")->SetShown(false);

    EXPECT_TRUE(dialog.RequestNextFocus(0));
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentFocus(), empty);

    // Once those steps have ended, a nested panel hands over again.
    auto* inner = new EditablePanel(&dialog, "inner");
    inner->SetTabPosition(2);
    auto* last = new Control(inner, "last", 1);
    auto* field = new Control(&dialog, "field", 3);
    EXPECT_TRUE(inner->RequestNextFocus(last->GetHandle()));
    EXPECT_EQ(KeyFocus(), field->GetHandle());
}

// ---- focus on entry, hotkeys ----

// A control's focus request is remembered on its way up and moves the key
// focus to it; a popup's goes on as the panel's own request, and is not
// remembered.
TEST_F(EditablePanelFocus, FocusRequestsAreRememberedUnlessAPopupAsks) {
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    auto* field = new Control(&dialog, "field", 0);
    auto* menu = new Control(&dialog, "menu", 0);
    menu->MakePopup();
    // Closed, as a menu is when it asks: a shown popup would keep the focus.
    menu->SetShown(false);

    field->RequestFocus(0);
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentFocus(), field);
    EXPECT_EQ(KeyFocus(), field->GetHandle());

    // The dialog, given the focus, passes it on to the control it remembers.
    menu->RequestFocus(0);
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentFocus(), field);
    EXPECT_EQ(KeyFocus(), field->GetHandle());

    // Neither this panel nor a popup counts as a key focus inside it.
    dialog.FocusGroupOf()->SetCurrentFocus(menu->GetHandle(), 0);
    EXPECT_EQ(dialog.CurrentKeyFocus(), 0u);
    dialog.FocusGroupOf()->SetCurrentFocus(dialog.GetHandle(), 0);
    EXPECT_EQ(dialog.CurrentKeyFocus(), 0u);
}


TEST_F(NestedDialog, FocusOnThePanelGoesToTheRememberedControlElseTheFirst) {
    dialog.SetFocus();
    EXPECT_EQ(KeyFocus(), name->GetHandle()) << "no control remembered: the one at tab position 1";
    ASSERT_TRUE(dialog.RequestNextFocus(name->GetHandle()));
    ASSERT_TRUE(address->RequestNextFocus(street->GetHandle()));
    m_engine.input.SetKeyFocus(0);
    dialog.SetFocus();
    EXPECT_EQ(KeyFocus(), town->GetHandle());
}

TEST_F(NestedDialog, HotkeysAnswerOnlyFromShownEnabledPanelsAndControls) {
    name->m_Hotkey = u'n';
    ok->m_Hotkey = u'n';
    street->m_Hotkey = u's';
    EXPECT_EQ(dialog.PanelForHotkey(u'n'), name);
    name->SetEnabled(false);
    EXPECT_EQ(dialog.PanelForHotkey(u'n'), ok) << "a disabled answer is passed over";
    EXPECT_EQ(dialog.PanelForHotkey(u's'), street) << "a nested panel answers for its controls";
    EXPECT_EQ(dialog.PanelForHotkey(u'x'), nullptr);
    address->SetEnabled(false);
    EXPECT_EQ(dialog.PanelForHotkey(u's'), nullptr);
    dialog.SetShown(false);
    EXPECT_EQ(dialog.PanelForHotkey(u'n'), nullptr);
}

// ---- the default button ----

TEST_F(EditablePanelFocus, FocusedControlsThatCanBeDefaultBecomeTheCurrentDefault) {
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    dialog.FocusGroupOf()->SetFocusTopLevel(true);
    auto* ok = new Control(&dialog, "ok", 3, true);
    auto* apply = new Control(&dialog, "apply", 2, true);
    auto* field = new Control(&dialog, "field", 1);
    PostButtonMessage(dialog, "DefaultButtonSet", ok);
    DeliverAll();
    tessel::FocusNavGroup* group = dialog.FocusGroupOf();
    EXPECT_EQ(group->GetDefaultButton(), ok->GetHandle());
    EXPECT_EQ(group->GetCurrentDefaultButton(), ok->GetHandle());
    EXPECT_EQ(ok->log, (std::vector<std::string>{"default 1"}));

    // Tabbing onto a button that can be default makes it current; the
    // previous current one is told it no longer is.
    ASSERT_TRUE(dialog.RequestNextFocus(field->GetHandle()));
    Deliver();
    EXPECT_EQ(group->GetCurrentDefaultButton(), apply->GetHandle());
    EXPECT_EQ(apply->log, (std::vector<std::string>{"default 1"}));
    EXPECT_EQ(ok->log, (std::vector<std::string>{"default 1", "default 0"}));

    // A control that cannot be default gives the part back to the default.
    ASSERT_TRUE(dialog.RequestNextFocus(ok->GetHandle()));
    Deliver();
    EXPECT_EQ(KeyFocus(), field->GetHandle());
    EXPECT_EQ(group->GetCurrentDefaultButton(), ok->GetHandle());
    EXPECT_EQ(apply->log, (std::vector<std::string>{"default 1", "default 0"}));
    EXPECT_EQ(ok->log, (std::vector<std::string>{"default 1", "default 0", "default 1"}));
    EXPECT_TRUE(field->log.empty());
}

// Clearing the default button leaves no button current, even when the
// current one is another button the focus made current.
TEST_F(EditablePanelFocus, ClearingTheDefaultButtonLeavesNoButtonCurrent) {
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    dialog.FocusGroupOf()->SetFocusTopLevel(true);
    auto* field = new Control(&dialog, "field", 1);
    auto* apply = new Control(&dialog, "apply", 2, true);
    auto* ok = new Control(&dialog, "ok", 3, true);
    tessel::FocusNavGroup* group = dialog.FocusGroupOf();

    group->SetDefaultButton(nullptr);  // nothing stored: nothing happens
    DeliverAll();
    EXPECT_TRUE(ok->log.empty());

    group->SetDefaultButton(ok);
    ASSERT_TRUE(dialog.RequestNextFocus(field->GetHandle()));
    DeliverAll();
    ASSERT_EQ(group->GetCurrentDefaultButton(), apply->GetHandle());
    ok->log.clear();
    apply->log.clear();

    group->SetDefaultButton(nullptr);
    DeliverAll();
    EXPECT_EQ(group->GetDefaultButton(), 0u);
    EXPECT_EQ(group->GetCurrentDefaultButton(), 0u);
    EXPECT_EQ(apply->log, (std::vector<std::string>{"default 0"}));
    EXPECT_TRUE(ok->log.empty());
    // Enter now finds no button to press.
    m_engine.input.SetKeyFocus(field->GetHandle());
    const size_t before = Unhandled().size();
    PressKey(KEY_ENTER);
    EXPECT_EQ(Unhandled().size(), before + 1);
    EXPECT_EQ(apply->log, (std::vector<std::string>{"default 0"}));
}

// Tab typed in a control steps forward, and backward while either shift key
// is held; gaps in the tab positions are stepped over.
TEST_F(EditablePanelFocus, TabAndShiftTabTypedInAControlStepThroughTheGaps) {
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    dialog.FocusGroupOf()->SetFocusTopLevel(true);
    auto* one = new Control(&dialog, "one", 1);
    auto* two = new Control(&dialog, "two", 2);
    auto* five = new Control(&dialog, "five", 5);
    const struct {
        Control* from;
        int32_t shift;  // KEY_NONE: no shift held
        Control* to;
    } steps[] = {
        {two, tessel::KEY_NONE, five},
        {five, tessel::KEY_NONE, one},
        {one, tessel::KEY_LSHIFT, five},
        {five, tessel::KEY_RSHIFT, two},
        {two, tessel::KEY_LSHIFT, one},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from->GetName() << " shift " << s.shift);
        m_engine.input.SetKeyFocus(s.from->GetHandle());
        if (s.shift != tessel::KEY_NONE) m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyPress, s.shift, 0});
        PressKey(KEY_TAB);
        if (s.shift != tessel::KEY_NONE) {
            m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyRelease, s.shift, 0});
            m_engine.guiPump.RunFrame(16);
        }
        EXPECT_EQ(KeyFocus(), s.to->GetHandle());
    }
}

// Without a default button of its own, a nested panel asks its parent to
// pick one again.
TEST_F(NestedDialog, FindDefaultButtonClimbsToThePanelThatHasOne) {
    auto* save = new Control(&dialog, "save", 0, true);
    PostButtonMessage(dialog, "DefaultButtonSet", save);
    Deliver();
    dialog.FocusGroupOf()->SetCurrentDefaultButton(0, true);
    Deliver();
    EXPECT_EQ(save->log, (std::vector<std::string>{"default 1", "default 0"}));
    save->log.clear();

    m_engine.toolkit.PostMessage(address->GetHandle(), new KeyValues("FindDefaultButton"), 0, 0.0f);
    Deliver();
    EXPECT_EQ(address->FocusGroupOf()->GetCurrentDefaultButton(), 0u);
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentDefaultButton(), 0u) << "passed on by a posted message";
    Deliver();
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentDefaultButton(), save->GetHandle());
    Deliver();
    EXPECT_EQ(save->log, (std::vector<std::string>{"default 1"}));
}

// Tabbing onto a control that cannot be default in a panel without a
// default button leaves none current there; the enclosing panel's default
// takes over.
TEST_F(NestedDialog, StepsInANestedPanelWithoutADefaultLeaveTheParentsCurrent) {
    auto* save = new Control(&dialog, "save", 0, true);
    PostButtonMessage(dialog, "DefaultButtonSet", save);
    Deliver();
    ASSERT_TRUE(address->RequestNextFocus(street->GetHandle()));
    Deliver();
    Deliver();
    EXPECT_EQ(address->FocusGroupOf()->GetCurrentDefaultButton(), 0u);
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentDefaultButton(), save->GetHandle());
    m_engine.input.SetKeyFocus(town->GetHandle());
    PressKey(KEY_ENTER);
    EXPECT_EQ(save->log, (std::vector<std::string>{"default 1", "hotkey"}));
}

TEST_F(NestedDialog, TheCurrentDefaultButtonClimbsToTheTopPanelSilently) {
    auto* find = new Control(address, "find", 0, true);
    PostButtonMessage(*address, "CurrentDefaultButtonSet", find);
    Deliver();
    EXPECT_EQ(address->FocusGroupOf()->GetCurrentDefaultButton(), find->GetHandle());
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentDefaultButton(), 0u) << "the parent learns of it by a posted message";
    Deliver();
    EXPECT_EQ(dialog.FocusGroupOf()->GetCurrentDefaultButton(), find->GetHandle());
    Deliver();
    EXPECT_TRUE(find->log.empty()) << "recording the current default sends nothing";

    // Enter anywhere in the dialog now presses it.
    m_engine.input.SetKeyFocus(name->GetHandle());
    PressKey(KEY_ENTER);
    EXPECT_EQ(find->log, (std::vector<std::string>{"hotkey"}));
}

TEST_F(EditablePanelFocus, EnterPressesTheCurrentDefaultButtonOnlyWhileItIsShownAndEnabled) {
    const struct {
        const char* what;
        bool shown, enabled, deleted;
        bool pressed;
    } cases[] = {
        {"shown and enabled", true, true, false, true},
        {"hidden", false, true, false, false},
        {"disabled", true, false, false, false},
        {"deleted", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t unhandledBefore = Unhandled().size();
        EditablePanel dialog(nullptr, "dialog");
        PutUnderRoot(dialog);
        auto* field = new Control(&dialog, "field", 1);
        auto* ok = new Control(&dialog, "ok", 2, true);
        PostButtonMessage(dialog, "DefaultButtonSet", ok);
        DeliverAll();
        ok->log.clear();
        ok->SetShown(c.shown);
        ok->SetEnabled(c.enabled);
        if (c.deleted) delete ok;
        m_engine.input.SetKeyFocus(field->GetHandle());
        PressKey(KEY_ENTER);
        if (!c.deleted) {
            EXPECT_EQ(ok->log, c.pressed ? std::vector<std::string>{"hotkey"} : std::vector<std::string>{});
        }
        // Otherwise the key is the panel's own, which passes it up to the
        // root unused.
        const std::vector<int32_t> unhandled(Unhandled().begin() + static_cast<std::ptrdiff_t>(unhandledBefore),
                                             Unhandled().end());
        EXPECT_EQ(unhandled, c.pressed ? std::vector<int32_t>{} : std::vector<int32_t>{KEY_ENTER});
    }
}

TEST_F(EditablePanelFocus, EnterWithoutADefaultButtonIsThePanelsOwnKey) {
    EditablePanel dialog(nullptr, "dialog");
    PutUnderRoot(dialog);
    auto* field = new Control(&dialog, "field", 1);
    m_engine.input.SetKeyFocus(field->GetHandle());
    PressKey(KEY_ENTER);
    EXPECT_EQ(Unhandled(), (std::vector<int32_t>{KEY_ENTER}));
}

// The pointer in a default-button message was posted earlier: by delivery
// the button may be gone, or it may never have been inside the panel. Such
// a pointer is never followed (the sanitizer build catches a read).
TEST_F(EditablePanelFocus, PostedButtonPointersAreUsedOnlyWhileTheButtonIsADescendant) {
    for (const char* message : {"DefaultButtonSet", "CurrentDefaultButtonSet"}) {
        SCOPED_TRACE(message);
        EditablePanel outer(nullptr, "outer");
        PutUnderRoot(outer);
        auto* dialog = new EditablePanel(&outer, "dialog");
        auto* gone = new Control(dialog, "gone", 1, true);
        Control stranger(nullptr, "stranger", 1, true);
        stranger.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));

        PostButtonMessage(*dialog, message, gone);
        delete gone;
        PostButtonMessage(*dialog, message, &stranger);
        Deliver();
        Deliver();
        EXPECT_EQ(dialog->FocusGroupOf()->GetDefaultButton(), 0u);
        EXPECT_EQ(dialog->FocusGroupOf()->GetCurrentDefaultButton(), 0u);
        EXPECT_EQ(outer.FocusGroupOf()->GetCurrentDefaultButton(), 0u) << "nothing climbs for a stale pointer";
        EXPECT_TRUE(stranger.log.empty());

        // A live descendant is taken.
        auto* kept = new Control(dialog, "kept", 1, true);
        PostButtonMessage(*dialog, message, kept);
        Deliver();
        EXPECT_EQ(dialog->FocusGroupOf()->GetCurrentDefaultButton(), kept->GetHandle());
        Deliver();
    }
}

// ---- children, queries ----

TEST_F(EditablePanelFocus, AddedChildrenJoinTheBuildGroupAndReportToThePanel) {
    EditablePanel dialog(nullptr, "dialog");
    ASSERT_NE(dialog.BuildGroupOf(), nullptr);
    auto* child = new Control(&dialog, "child", 0);
    EXPECT_EQ(child->GetBuildGroupHandle(), dialog.BuildGroupOf()->GetHandle());
    ASSERT_EQ(child->GetListeners().Count(), 1);
    EXPECT_EQ(Panel::FromToolkitHandle(child->GetListeners()[0]), &dialog);
}

TEST_F(EditablePanelFocus, TheControlFactoryQueryMakesControlsByClassName) {
    EditablePanel dialog(nullptr, "dialog");
    KeyValues* query = new KeyValues("controlfactory", "ControlName", "EditablePanel");
    ASSERT_TRUE(dialog.QueryValues(query));
    std::unique_ptr<Panel> made(static_cast<Panel*>(query->GetPtr("PanelPtr")));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "EditablePanel");
    query->Destroy();

    for (KeyValues* unanswered : {new KeyValues("ControlFactory", "ControlName", "NoSuchControl"),
                                  new KeyValues("BuildDialog"), new KeyValues("SomethingElse")}) {
        SCOPED_TRACE(unanswered->GetName());
        EXPECT_FALSE(dialog.QueryValues(unanswered));
        EXPECT_EQ(unanswered->GetPtr("PanelPtr"), nullptr);
        unanswered->Destroy();
    }
}

}  // namespace
