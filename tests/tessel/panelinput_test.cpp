// Panel input: presses and triple presses, the cursor and modal gates, keys
// travelling up the tree to the root, tab navigation, key bindings run once
// per key, and key-bindings contexts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/keybindingscontext.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"
#include "tessel/panel.h"
#include "tessel/tooltip.h"

namespace {

using tessel::KEY_A;
using tessel::KEY_B;
using tessel::KEY_C;
using tessel::KEY_D;
using tessel::KEY_E;

// Records the hooks the input messages reach.
class InputProbe : public tessel::Panel {
public:
    using Panel::Panel;
    // The button code is dropped from this entry and its siblings, so a test compares only the
    // kind and order of the hooks.
    void HandleMousePressed(int32_t) override { log.push_back("press"); }
    void HandleMouseDoublePressed(int32_t) override { log.push_back("double"); }
    void HandleMouseTriplePressed(int32_t) override { log.push_back("triple"); }
    void HandleMouseReleased(int32_t) override { log.push_back("release"); }
    void HandleCursorEntered() override { log.push_back("entered"); }
    void HandleCursorExited() override { log.push_back("exited"); }
    // Unlike the button hooks, this one logs its arguments, so a test can tell panel coordinates
    // from screen coordinates.
    void OnCursorMoved(int32_t x, int32_t y) override {
        log.push_back("moved " + std::to_string(x) + " " + std::to_string(y));
    }
    void HandleMouseWheeled(int32_t delta) override { log.push_back("wheel " + std::to_string(delta)); }
    void HandleKeyCodePressed(int32_t code) override { log.push_back("key pressed " + std::to_string(code)); }
    void HandleKeyTyped(int32_t unichar) override { log.push_back("char " + std::to_string(unichar)); }
    void HandleKeyCodeReleased(int32_t code) override { log.push_back("key released " + std::to_string(code)); }
    void HandleKeyFocusTicked() override { log.push_back("key tick"); }
    void HandleMouseFocusTicked() override { log.push_back("mouse tick"); }
    // Returning true reports the request as met by this panel. The logged handle shows which panel
    // asked, which the tab test compares with its child's handle.
    bool RequestNextFocus(tessel::PanelHandle panel) override {
        log.push_back("next " + std::to_string(panel));
        return true;
    }
    bool RequestPreviousFocus(tessel::PanelHandle panel) override {
        log.push_back("previous " + std::to_string(panel));
        return true;
    }
    std::vector<std::string> log;
};

// Two classes with key-binding maps of their own, so that one's bound keys
// are not the other's: "Act" is an ordinary binding, "Watch" a passive one.
template <int32_t Tag>
class Binder : public tessel::Panel {
public:
    using Panel::Panel;
    // The static sits in a member of a template, so Binder<0> and Binder<1> each build their own
    // map, once, on the first call. Bindings go into that shared map rather than into the panel,
    // and nothing here removes them. The tests therefore bind a different key each, so that one
    // test's binding can't run in another.
    tessel::KeyBindingMap* GetKeyBindingMap() override {
        static tessel::KeyBindingMap* map = [] {
            const char* name = Tag == 0 ? "InputTestChildBinder" : "InputTestParentBinder";
            tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(name);
            // Linking to the "Panel" map makes it the base of this one, so a Binder adds its two
            // bindings to what a panel already has.
            tessel::LinkKeyBindingMap(m, tessel::GetOrCreateKeyBindingMap("Panel"), nullptr);
            tessel::AddKeyBinding<&Binder::Act>(m, "Act");
            tessel::AddKeyBinding<&Binder::Watch>(m, "Watch", true);
            return m;
        }();
        return map;
    }
    // Counters rather than flags, because the tests must tell a binding that ran once from one
    // that ran twice for the same key.
    void Act() { ++acts; }
    void Watch() { ++watches; }
    int acts = 0;
    int watches = 0;
};
using ChildBinder = Binder<0>;
using ParentBinder = Binder<1>;

class PanelInput : public ::testing::Test {
protected:
    void SetUp() override {
        // A clock that never read 0 as "now", like a running machine's.
        m_engine.guiClock.Advance(10000);
    }
    // Delivers a message the way the engine's input does, synchronously.
    static void Send(tessel::Panel& panel, KeyValues* message) {
        // The message is handed over by the caller: the tests pass a fresh KeyValues and keep no
        // pointer, and it is destroyed here once the handlers have returned.
        panel.OnMessage(message, 0);
        message->Destroy();
    }
    static void Press(tessel::Panel& panel, const char* kind) { Send(panel, new KeyValues(kind, "code", 0)); }
    static void Type(tessel::Panel& panel, int32_t key) { Send(panel, new KeyValues("KeyCodeTyped", "code", key)); }
    // A panel under the engine's root, whose client reports keys that reach
    // it as unhandled.
    tessel::PanelHandle EngineRoot() { return m_engine.guiRoots.Get(ENGINE_PANEL_ROOT); }
    const std::vector<int32_t>& Unhandled() { return m_engine.input.UnhandledKeys(); }

    // The engine must stay declared before the runtime, which is built from a reference to it.
    // Members are destroyed in reverse order, so the runtime goes first.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

// ---- presses ----

TEST_F(PanelInput, APressSoonAfterADoublePressIsATriplePressWhereAllowed) {
    // The window is open below 300 ms: 299 still makes a triple press and 300 is an ordinary one.
    // The last row is inside the window but not allowed, so it stays a plain press.
    const struct {
        uint32_t afterDoubleMs;
        bool allowed;
        const char* arrives;
    } cases[] = {
        {250, true, "triple"}, {299, true, "triple"}, {300, true, "press"},
        {1000, true, "press"}, {250, false, "press"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.afterDoubleMs << " ms, allowed " << c.allowed);
        // A new panel for each row keeps the time of the previous row's double press out of this
        // one.
        InputProbe panel(nullptr, "probe");
        panel.AllowTriplePress(c.allowed);
        Press(panel, "MouseDoublePressed");
        m_engine.guiClock.Advance(c.afterDoubleMs);
        Press(panel, "MousePressed");
        // Must stop the test on failure, since the next lines index both entries.
        ASSERT_EQ(panel.log.size(), 2u);
        EXPECT_EQ(panel.log[0], "double");
        EXPECT_EQ(panel.log[1], c.arrives);
        // The press after a triple press is an ordinary one.
        m_engine.guiClock.Advance(10);
        // In the first row this press comes 250 + 10 = 260 ms after the double press, still inside
        // the window. It is ordinary only because the triple press has used up the double press.
        Press(panel, "MousePressed");
        EXPECT_EQ(panel.log.back(), "press");
    }
}

TEST_F(PanelInput, CursorCodeZeroIgnoresPressesEnteringAndLeaving) {
    InputProbe panel(nullptr, "probe");
    // With this shape set, the six messages below must leave the log empty. The second half sends
    // much the same messages with the default shape, to show that the shape alone made the
    // difference.
    panel.SetCursorShape(tessel::kCursorNone);
    Press(panel, "MousePressed");
    Press(panel, "MouseDoublePressed");
    Press(panel, "MouseReleased");
    Send(panel, new KeyValues("CursorEntered"));
    Send(panel, new KeyValues("CursorExited"));
    Send(panel, new KeyValues("CursorMoved", "xpos", 5, "ypos", 6));
    EXPECT_TRUE(panel.log.empty());

    panel.SetCursorShape(tessel::kCursorDefault);
    // The offset makes the conversion visible: 105 - 100 = 5 and 56 - 50 = 6. At position 0, 0
    // both coordinate systems would give the same numbers.
    panel.SetPosition(100, 50);
    Send(panel, new KeyValues("CursorEntered"));
    Press(panel, "MousePressed");
    Send(panel, new KeyValues("CursorMoved", "xpos", 105, "ypos", 56));
    Send(panel, new KeyValues("CursorExited"));
    // The motion arrives in the panel's own coordinates.
    EXPECT_EQ(panel.log, (std::vector<std::string>{"entered", "press", "moved 5 6", "exited"}));
}

TEST_F(PanelInput, RefusedMouseInputReachesNoHook) {
    InputProbe panel(nullptr, "probe");
    // The cursor shape is left at its default here, so the refusal is the only thing that can hold
    // the messages back.
    panel.SetMouseInputAccepted(false);
    Press(panel, "MousePressed");
    Press(panel, "MouseReleased");
    Send(panel, new KeyValues("CursorEntered"));
    EXPECT_TRUE(panel.log.empty());
}

TEST_F(PanelInput, AModalSubtreeLetsInputInOrOutByItsRestrictingFlag) {
    // Input is delivered exactly when the two flags agree: a restricting subtree keeps input to
    // itself, and one that does not restrict shuts itself out and leaves the rest open.
    const struct {
        bool restricting;
        bool inside;
        bool delivered;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
    tessel::Panel modal(nullptr, "modal");
    auto* inner = new InputProbe(&modal, "inner");
    InputProbe outer(nullptr, "outer");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "restricting " << c.restricting << ", inside " << c.inside);
        m_engine.input.SetModalSubTree(modal.GetHandle(), c.restricting);
        InputProbe& target = c.inside ? *inner : outer;
        // The same two probes serve the four rows, so entries from an earlier row have to go
        // before counting.
        target.log.clear();
        Press(target, "MousePressed");
        Send(target, new KeyValues("CursorMoved", "xpos", 1, "ypos", 1));
        // Two entries are the press and the motion; a shut gate must stop both.
        EXPECT_EQ(target.log.size(), c.delivered ? 2u : 0u);
        // A key typed where the gate is shut is reported unhandled at once.
        const size_t before = Unhandled().size();
        // Neither tree hangs under the engine's root, so a key that is delivered climbs to a
        // parentless panel and is not reported. A rise in the count can therefore come only from
        // the gate.
        Type(target, KEY_E);
        EXPECT_EQ(Unhandled().size(), before + (c.delivered ? 0u : 1u));
    }
    // Replaces the handle of a local panel with 0 before that panel is destroyed at the end of the
    // test.
    m_engine.input.SetModalSubTree(0, true);
}

TEST_F(PanelInput, TheTooltipRestartsOnEnteringShowsOnMovingAndHidesOnLeaving) {
    tessel::Panel panel(nullptr, "tipped");
    tessel::Tooltip* tip = panel.GetTooltip();
    tip->SetText("Hint");
    Send(panel, new KeyValues("CursorEntered"));
    // IsShowing turns true on entering, while IsVisible waits for the delay and a frame. The two
    // are checked separately for that reason.
    EXPECT_TRUE(tip->IsShowing());
    m_engine.guiClock.Advance(400);
    // Moving keeps it showing without restarting the delay.
    Send(panel, new KeyValues("CursorMoved", "xpos", 3, "ypos", 4));
    // 400 + 100 = 500 ms have now passed since entering, but only 100 since the motion. The tip
    // would still be hidden if moving had restarted the delay.
    m_engine.guiClock.Advance(100);
    // The tip becomes visible during a frame, not when the clock moves, so the panel has to run
    // one.
    panel.RunFrame();
    EXPECT_TRUE(tip->IsVisible());
    Send(panel, new KeyValues("CursorExited"));
    EXPECT_FALSE(tip->IsShowing());
    EXPECT_FALSE(tip->IsVisible());
}

// ---- what a panel does not use ----

TEST_F(PanelInput, UnusedInputTravelsToTheParent) {
    InputProbe parent(nullptr, "parent");
    // The child is a plain Panel, whose own handlers use none of these messages, so what the
    // parent logs has come up through the child.
    auto* child = new tessel::Panel(&parent, "child");
    Send(*child, new KeyValues("MouseWheeled", "delta", -3));
    Send(*child, new KeyValues("KeyCodePressed", "code", KEY_A));
    Send(*child, new KeyValues("KeyTyped", "unichar", 'x'));
    Send(*child, new KeyValues("KeyCodeReleased", "code", KEY_A));
    Send(*child, new KeyValues("KeyFocusTicked"));
    Send(*child, new KeyValues("MouseFocusTicked"));
    // The numbers are the values as sent: KEY_A is 11 and 'x' is 120, so the arguments survive the
    // climb as well as the kind.
    EXPECT_EQ(parent.log, (std::vector<std::string>{"wheel -3", "key pressed 11", "char 120", "key released 11",
                                                    "key tick", "mouse tick"}));
    // A child refusing the keyboard passes keys on without its hooks.
    parent.log.clear();
    child->SetKeyboardInputAccepted(false);
    parent.SetKeyboardInputAccepted(true);
    Send(*child, new KeyValues("KeyTyped", "unichar", 'y'));
    EXPECT_EQ(parent.log, (std::vector<std::string>{"char 121"}));
}

TEST_F(PanelInput, AFocusRequestClimbsToTheEnginesRootWhichGivesTheFocus) {
    tessel::Panel top(nullptr, "top");
    top.ReparentToHandle(EngineRoot());
    auto* leaf = new tessel::Panel(&top, "leaf");
    // The request goes from leaf to top to the engine's root. The focus must land on the leaf that
    // asked, not on a panel that merely passed the request on.
    Send(*leaf, new KeyValues("RequestFocus", "direction", 0));
    EXPECT_EQ(m_engine.input.GetFocus(), leaf->GetHandle());
}

// ---- keys ----

TEST_F(PanelInput, TheHostPumpsTypedKeysUpToTheRootWhichReportsThemUnhandled) {
    tessel::Panel top(nullptr, "top");
    top.ReparentToHandle(EngineRoot());
    auto* middle = new tessel::Panel(&top, "middle");
    auto* leaf = new tessel::Panel(middle, "leaf");
    // The pump's key event carries no panel, so the key focus decides where the climb starts.
    m_engine.input.SetKeyFocus(leaf->GetHandle());
    m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyPress, KEY_C, 0});
    m_engine.guiPump.RunFrame(16);
    // One entry, although the key passed leaf, middle and top: only the end of the climb reports
    // it.
    EXPECT_EQ(Unhandled(), (std::vector<int32_t>{KEY_C}));
}

TEST_F(PanelInput, TheSurfacesRootPanelReportsAKeyItself) {
    tessel::Panel root(nullptr, "root");
    // Kept so that the engine's own root can be put back at the end, while the local root still
    // exists.
    const tessel::PanelHandle engineRoot = m_engine.surface.GetEmbeddedPanel();
    m_engine.surface.SetEmbeddedPanel(root.GetHandle());
    auto* leaf = new tessel::Panel(&root, "leaf");
    // The tree is not under the engine's root, so the report can come only from the panel that the
    // surface now names as its root.
    Type(*leaf, KEY_D);
    EXPECT_EQ(Unhandled(), (std::vector<int32_t>{KEY_D}));
    // Refusing the keyboard, it still reports and passes the key up.
    root.SetKeyboardInputAccepted(false);
    Type(root, KEY_E);
    EXPECT_EQ(Unhandled(), (std::vector<int32_t>{KEY_D, KEY_E}));
    m_engine.surface.SetEmbeddedPanel(engineRoot);
}

TEST_F(PanelInput, TabAsksTheParentForTheNextFocusAndShiftTabForThePrevious) {
    InputProbe parent(nullptr, "parent");
    parent.ReparentToHandle(EngineRoot());
    auto* child = new tessel::Panel(&parent, "child");
    const std::string handle = std::to_string(child->GetHandle());
    m_engine.input.SetKeyFocus(child->GetHandle());
    // The order is Tab down, Tab up, right Shift down, Tab down. Shift is still held at the second
    // Tab, which turns that request into one for the previous focus.
    m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyPress, tessel::KEY_TAB, 0});
    m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyRelease, tessel::KEY_TAB, 0});
    m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyPress, tessel::KEY_RSHIFT, 0});
    m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyPress, tessel::KEY_TAB, 0});
    m_engine.guiPump.RunFrame(16);
    std::vector<std::string> focus;
    // The parent also logs ordinary keys that the child leaves unused, so only the focus requests
    // are picked out. A find at position 0 tests for a prefix.
    for (const std::string& entry : parent.log)
        if (entry.rfind("next", 0) == 0 || entry.rfind("previous", 0) == 0) focus.push_back(entry);
    EXPECT_EQ(focus, (std::vector<std::string>{"next " + handle, "previous " + handle}));
    // Tab is used, not reported; the shift key itself is not.
    EXPECT_EQ(Unhandled(), (std::vector<int32_t>{tessel::KEY_RSHIFT}));
}

class KeyBindings : public PanelInput {
protected:
    void SetUp() override {
        // The base SetUp has to be called by hand, or the clock would still stand at its starting
        // value.
        PanelInput::SetUp();
        parent.ReparentToHandle(EngineRoot());
        child = new ChildBinder(&parent, "child");
    }
    // A member of the derived fixture, so it is built after the engine and runtime and destroyed
    // before them.
    ParentBinder parent{nullptr, "parent"};
    ChildBinder* child = nullptr;
};

TEST_F(KeyBindings, AnOrdinaryBindingRunsOnceAndStopsTheKey) {
    // Both panels bind the same key, so a zero count on the parent proves that the child's binding
    // ended the search.
    child->BindKey("Act", KEY_A, 0);
    parent.BindKey("Act", KEY_A, 0);
    Type(*child, KEY_A);
    EXPECT_EQ(child->acts, 1);
    EXPECT_EQ(parent.acts, 0);
    EXPECT_TRUE(Unhandled().empty());
}

TEST_F(KeyBindings, APassiveBindingLetsTheParentsRunToo) {
    child->BindKey("Watch", KEY_B, 0);
    // The passive binding lets the search go on to the parent, whose ordinary binding uses the
    // key. That is why nothing is reported unhandled below.
    parent.BindKey("act", KEY_B, 0);  // names compare without case
    Type(*child, KEY_B);
    EXPECT_EQ(child->watches, 1);
    EXPECT_EQ(parent.acts, 1);
    EXPECT_TRUE(Unhandled().empty());
}

TEST_F(KeyBindings, AParentsBindingRunsOnceForAKeyThatTravelsUp) {
    parent.BindKey("Watch", KEY_C, 0);
    Type(*child, KEY_C);
    // Once through the chain from the child; not again when the unused key
    // then reaches the parent on its way to the root.
    EXPECT_EQ(parent.watches, 1);
    // A passive binding does not use the key up, so it still climbs to the root and is reported,
    // although the binding ran.
    EXPECT_EQ(Unhandled(), (std::vector<int32_t>{KEY_C}));
    // Unchained, the parent's binding is not asked at all.
    child->SetKeyBindingChained(false);
    Type(*child, KEY_C);
    // The count stays at 1 from the first key. With chaining off, even the key's later climb
    // through the parent does not run the parent's binding.
    EXPECT_EQ(parent.watches, 1);
}

TEST_F(KeyBindings, ModifiersMustMatchExactly) {
    child->BindKey("Act", KEY_D, tessel::MODIFIER_CONTROL | tessel::MODIFIER_SHIFT);
    // Four tries follow: no modifier, control alone, control with shift, then alt added. Only the
    // third equals the bound set, so too many modifiers fail just as too few do.
    Type(*child, KEY_D);
    // KeyPressed sets the held state directly, without the pump. The binding names control without
    // a side, so the right-hand key counts.
    m_engine.input.KeyPressed(tessel::KEY_RCONTROL);
    Type(*child, KEY_D);
    EXPECT_EQ(child->acts, 0);
    m_engine.input.KeyPressed(tessel::KEY_LSHIFT);
    Type(*child, KEY_D);
    EXPECT_EQ(child->acts, 1);
    m_engine.input.KeyPressed(tessel::KEY_LALT);
    Type(*child, KEY_D);
    EXPECT_EQ(child->acts, 1);
}

TEST_F(KeyBindings, NoneRunsForAPanelOutsideTheApplicationModalPanel) {
    child->BindKey("Act", KEY_E, 0);
    tessel::Panel modal(nullptr, "modal");
    // The modal panel is unrelated to the tree, so the child lies outside it. The binding is
    // skipped, yet the key still reaches the root and is reported.
    m_engine.input.SetAppModalSurface(modal.GetHandle());
    Type(*child, KEY_E);
    EXPECT_EQ(child->acts, 0);
    EXPECT_EQ(Unhandled(), (std::vector<int32_t>{KEY_E}));
    // Inside it, the binding runs.
    m_engine.input.SetAppModalSurface(parent.GetHandle());
    Type(*child, KEY_E);
    EXPECT_EQ(child->acts, 1);
    m_engine.input.ReleaseAppModalSurface();
}

TEST_F(KeyBindings, BindingAnUnknownNameChangesNothing) {
    tessel::KeyBindingMap* map = child->GetKeyBindingMap();
    // Taken relative to the current count because the class's map is shared, and may hold keys
    // bound by earlier tests.
    const int32_t before = map->boundKeys.Count();
    child->BindKey("NoSuchBinding", KEY_A, 0);
    EXPECT_EQ(map->boundKeys.Count(), before);
    child->BindKey("Act", tessel::KEY_F1, 0);
    ASSERT_EQ(map->boundKeys.Count(), before + 1);
    // A new binding is appended, so the old count is its index.
    EXPECT_STREQ(map->boundKeys[before].bindingName, "Act");
    EXPECT_FALSE(map->boundKeys[before].sharedName);
}

// ---- key-bindings contexts ----

TEST_F(PanelInput, AnUnnamedPanelIsRefusedAContextAndANamedOneJoinsOnce) {
    const tessel::KeyBindingsContextHandle context =
        tessel::CreateKeyBindingsContext("scripts/bindings.txt", "MOD");
    qmtest::SpewCapture spew;
    {
        tessel::Panel unnamed(nullptr, "");
        // Joining by name is refused and the panel count stays 0, but the handle is stored, so the
        // file name can still be looked up through it.
        unnamed.SetKeyBindingsContext(context);
        EXPECT_EQ(spew.AllText(), "Can't add Keybindings Context for unnamed panels\n");
        EXPECT_EQ(tessel::KeyBindingsContextPanelCount(context), 0);
        // The context is kept all the same.
        EXPECT_EQ(unnamed.GetKeyBindingsContext(), context);
        EXPECT_STREQ(unnamed.KeyBindingsFileName(), "scripts/bindings.txt");
    }
    spew.Clear();
    {
        tessel::Panel named(nullptr, "named");
        EXPECT_FALSE(named.HasKeyBindingsContext());
        EXPECT_STREQ(named.KeyBindingsFileName(), "");
        EXPECT_EQ(named.KeyBindingsPathId(), nullptr);
        named.SetKeyBindingsContext(context);
        // The second call with the same context must neither count the panel twice nor print
        // anything.
        named.SetKeyBindingsContext(context);
        EXPECT_TRUE(spew.AllText().empty());
        EXPECT_EQ(tessel::KeyBindingsContextPanelCount(context), 1);
        EXPECT_STREQ(named.KeyBindingsPathId(), "MOD");
        // Moving to another context leaves the first.
        const tessel::KeyBindingsContextHandle other = tessel::CreateKeyBindingsContext("other.txt", nullptr);
        named.SetKeyBindingsContext(other);
        EXPECT_EQ(tessel::KeyBindingsContextPanelCount(context), 0);
        EXPECT_TRUE(tessel::KeyBindingsContextHasPanel(other, &named));
        EXPECT_EQ(named.KeyBindingsPathId(), nullptr);
        // Goes back to the first context so that the destructor at the end of this block has a
        // membership to remove, which the count after it checks.
        named.SetKeyBindingsContext(context);
    }
    // The destructor left it.
    EXPECT_EQ(tessel::KeyBindingsContextPanelCount(context), 0);
    tessel::DestroyKeyBindingsContext(context);
}

}  // namespace
