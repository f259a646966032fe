// Menu items: firing plain, checkable and cascading items, the cascade arrow
// and check box, the check box's drawing, the scheme's colours and inset, the
// item's messages to its menu, and a closing cascade closing its menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/guitestscheme.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/textruns.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/textimage.h"

namespace {

using tessel::Menu;
using tessel::MenuItem;

// Records the names and commands of the messages that reach it.
class Listener : public tessel::Panel {
public:
    explicit Listener(Panel* parent) : Panel(parent, "listener") {}
    // GetName and GetString are called through a non-const pointer, hence the cast; nothing here
    // changes the message.
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        KeyValues* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        // Only "Command" messages add to `commands`, so an index into it does not match the same
        // index in `names`.
        if (names.back() == "Command") commands.emplace_back(m->GetString("command"));
        Panel::OnMessage(message, from);
    }
    // Counts exact matches, letter case included; a name that never arrived gives 0.
    int32_t Count(const char* name) const {
        int32_t n = 0;
        for (const auto& s : names) n += s == name;
        return n;
    }
    std::vector<std::string> names;
    std::vector<std::string> commands;
};

// A menu that records what its items post to it before handling it.
class RecordingMenu : public Menu {
public:
    explicit RecordingMenu(Panel* parent) : Menu(parent, "menu") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        KeyValues* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        // One entry for each message, 0 when it has no "VPanel" key, so vpanels[i] belongs to
        // names[i].
        vpanels.push_back(m->GetInt("VPanel", 0));
        // The message still goes on to Menu, so items are armed and selections are passed on as in
        // a plain menu. Without this call the tests would see the posts but none of their effects.
        Menu::OnMessage(message, from);
    }
    std::vector<std::string> names;
    std::vector<int32_t> vpanels;
};

// Gives each test an engine with a 640 x 480 screen, a dialog of that size on the engine's root
// panel, and the toolkit's test scheme loaded. Tests build their menus as children of the dialog
// and call Deliver whenever an item's posts have to arrive.
class MenuItemTest : public ::testing::Test {
protected:
    MenuItemTest() {
        m_engine.surface.SetScreenSize(640, 480);
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 640, 480);
        m_scheme = m_engine.schemes.AddIdentityScheme("MenuItemTest", host::kToolkitTestScheme);
    }
    // Delivering a post can queue another (item to menu to listener), so one round is not enough.
    // The loop ends when the queue is empty, or after eight rounds so that posts which keep
    // causing posts cannot hang a test.
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    tessel::IScheme* Scheme() { return m_engine.schemes.GetIScheme(m_scheme); }

    // The order of these members matters: the runtime is built from the engine and the dialog
    // comes after both, so the dialog is destroyed first, while the other two still exist.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::EditablePanel m_dialog{nullptr, "dialog"};
    tessel::SchemeHandle m_scheme = 0;
};

// ---- Firing ----

TEST_F(MenuItemTest, FiringAPlainOrCheckableItemReportsItAndFlipsTheCheck) {
    auto* menu = new RecordingMenu(&m_dialog);
    // A local declared in the test body dies before the fixture's dialog, its parent.
    Listener target(&m_dialog);
    const int32_t plain = menu->AddItem("plain", "plain", "go", &target);
    const int32_t check = menu->AddCheckableItem("check", "check", "toggle", &target);
    MenuItem* checkItem = menu->GetItem(check);
    ASSERT_TRUE(checkItem->IsCheckable());
    EXPECT_FALSE(checkItem->IsChecked());

    // The check flips inside the call, before anything is delivered; only the command and the
    // menu's notice travel as posts. Two firings take it from off to on and back to off.
    checkItem->FireActionSignal();
    EXPECT_TRUE(checkItem->IsChecked());
    checkItem->FireActionSignal();
    EXPECT_FALSE(checkItem->IsChecked());
    menu->GetItem(plain)->FireActionSignal();
    EXPECT_FALSE(menu->GetItem(plain)->IsChecked());

    // The menu hears of each selection before it acts on it.
    Deliver();
    // Commands arrive in the order of firing, and unchecking sends the same command as checking.
    EXPECT_EQ(target.commands, (std::vector<std::string>{"toggle", "toggle", "go"}));
    int32_t selected = 0;
    for (const auto& name : menu->names) selected += name == "MenuItemSelected";
    // Two firings of the checkable item and one of the plain item.
    EXPECT_EQ(selected, 3);
}

TEST_F(MenuItemTest, ACascadingItemFiresNothingInMouseModeAndOpensItsMenuInKeyMode) {
    auto* menu = new RecordingMenu(&m_dialog);
    // Made without a parent; the item that receives it becomes its parent.
    auto* cascade = new Menu(nullptr, "cascade");
    cascade->AddItem("inner", "inner", "inner", &m_dialog);
    Listener target(&m_dialog);
    const int32_t id = menu->AddCascadingItem("more", "more", "more", &target, cascade);
    MenuItem* item = menu->GetItem(id);
    menu->SetShown(true);

    // The menu has not been put in key mode yet, so this firing must open nothing, arm nothing and
    // post neither a command nor a selection.
    item->FireActionSignal();
    Deliver();
    EXPECT_FALSE(cascade->IsShown());
    EXPECT_FALSE(item->IsArmedState());
    EXPECT_TRUE(target.commands.empty());
    for (const auto& name : menu->names) EXPECT_NE(name, "MenuItemSelected");

    menu->SetKeyboardMode(true);
    item->FireActionSignal();
    // Checked before Deliver: in key mode the cascade opens and the item is armed within the call
    // itself, not through a post.
    EXPECT_TRUE(cascade->IsShown());
    EXPECT_TRUE(item->IsArmedState());
    Deliver();
    // Even when it opens its menu, a cascading item sends its target no command.
    EXPECT_TRUE(target.commands.empty());
}

// ---- Images ----

TEST_F(MenuItemTest, ACheckableCascadeShowsTheArrowAndNoBoxOnePerSchemeChange) {
    auto* menu = new Menu(&m_dialog, "menu");
    auto* cascade = new Menu(nullptr, "cascade");
    // Asks for both a cascade and a check box. The cascade wins: the item is not checkable, its
    // box measures 0 x 0 and SetChecked has no effect.
    auto* item = new MenuItem(menu, "both", "both", cascade, true);
    EXPECT_FALSE(item->IsCheckable());
    EXPECT_TRUE(item->HasCascadeMenu());
    EXPECT_EQ(cascade->GetParent(), item);
    ASSERT_NE(item->GetCascadeArrow(), nullptr);
    int32_t wide = -1, tall = -1;
    item->GetCheckImageSize(wide, tall);
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(tall, 0);
    item->SetChecked(true);
    EXPECT_FALSE(item->IsChecked());

    // Each scheme change has to put the arrow back among the images. Three rounds would leave
    // three arrows if it were added without regard to one already there, so the count below must
    // be exactly 1.
    for (int32_t round = 0; round < 3; ++round) item->ApplyScheme(Scheme());
    int32_t arrows = 0;
    for (int32_t i = 0; i < item->ImageCount(); ++i) arrows += item->ImageAt(i) == item->GetCascadeArrow();
    EXPECT_EQ(arrows, 1);
    // With no check box in front, the text is the first image.
    EXPECT_EQ(item->ImageAt(0), item->TextImageOf());
    char16_t text[8];
    // The size passed is in bytes: 16 for the eight two-byte characters.
    item->GetCascadeArrow()->GetText(text, sizeof(text));
    EXPECT_EQ(std::u16string(text), u" 4");

    // The arrow follows the item's text colour.
    item->SetArmed(true);
    // The colour is read only after a layout has run in the armed state; white is the scheme's
    // armed text colour.
    item->DoLayout();
    EXPECT_EQ(item->GetCascadeArrow()->GetColor(), Color(255, 255, 255, 255));
}

TEST_F(MenuItemTest, ACheckableItemCarriesItsBoxFirstAndSizesIt) {
    auto* menu = new Menu(&m_dialog, "menu");
    const int32_t id = menu->AddCheckableItem("c", "c", "c", &m_dialog);
    MenuItem* item = menu->GetItem(id);
    EXPECT_EQ(item->GetCascadeArrow(), nullptr);
    // The check box takes image 0 and moves the text to 1. In an item without a box the text stays
    // at 0.
    EXPECT_EQ(item->GetTextImageIndex(), 1);
    ASSERT_NE(item->ImageAt(0), nullptr);
    item->ApplyScheme(Scheme());
    EXPECT_NE(item->ImageAt(0), nullptr);  // back after the label's scheme emptied it
    int32_t boxWide = 0, boxTall = 0, wide = 0, tall = 0;
    item->ImageAt(0)->GetContentSize(boxWide, boxTall);
    item->GetCheckImageSize(wide, tall);
    EXPECT_GT(boxWide, 0);
    // The gap between box and text is added to the width alone; the height is the box's own.
    EXPECT_EQ(wide, boxWide + MenuItem::kCheckImageGap);
    EXPECT_EQ(tall, boxTall);
}

// Paints one item in three states and compares where its check mark lands and in what colour.
// Disabled, the mark is drawn twice, one pixel apart, which gives the etched look.
TEST_F(MenuItemTest, ACheckedItemDrawsItsMarkOnceEnabledAndEtchedTwiceWhenDisabled) {
    auto* menu = new Menu(&m_dialog, "menu");
    const int32_t id = menu->AddCheckableItem("c", "c", "c", &m_dialog);
    MenuItem* item = menu->GetItem(id);
    menu->SetShown(true);
    item->ApplyScheme(Scheme());
    item->SetRect(0, 0, 120, 22);
    item->SetChecked(true);
    // One drawn check mark: the start of its text run on the screen, and its colour.
    struct Mark {
        int32_t x, y;
        host::Rgba colour;
    };
    // Paints the item and searches the text drawn. An 'a' counts as a check mark and a 'g' as the
    // box, which must be there in every state. The position kept is that of the run, not of the
    // single character.
    auto marks = [&] {
        // Starts a new frame for each call, so that marks painted by an earlier call are not
        // counted again.
        m_engine.surface.BeginFrame();
        m_engine.panels.PaintTraverse(item->GetHandle(), true, true);
        std::vector<Mark> found;
        bool box = false;
        for (const qmtest::TextRun& run : qmtest::TextRuns(m_engine.surface)) {
            for (size_t i = 0; i < run.text.size(); ++i) {
                if (run.text[i] == u'a') found.push_back({run.x0, run.y0, run.colour});
                if (run.text[i] == u'g') box = true;
            }
        }
        EXPECT_TRUE(box);
        return found;
    };
    std::vector<Mark> enabled = marks();
    ASSERT_EQ(enabled.size(), 1u);
    item->DoLayout();
    // Only the red part is compared, here and for the disabled marks.
    EXPECT_EQ(enabled[0].colour.r, item->GetStateFgColor().r());

    item->SetEnabled(false);
    std::vector<Mark> disabled = marks();
    ASSERT_EQ(disabled.size(), 2u);
    // The first mark is the offset one, a pixel right and down, and the second covers it at the
    // usual place. With an enabled mark at (4, 3), the disabled pair would be at (5, 4) and then
    // (4, 3).
    EXPECT_EQ(disabled[0].x - disabled[1].x, 1);
    EXPECT_EQ(disabled[0].y - disabled[1].y, 1);
    EXPECT_EQ(disabled[0].colour.r, 117);
    EXPECT_EQ(disabled[1].colour.r, 30);
    EXPECT_EQ(disabled[1].x, enabled[0].x);
    EXPECT_EQ(disabled[1].y, enabled[0].y);

    // Unchecked: the box alone.
    item->SetChecked(false);
    // The lambda still expects the box, so this shows that only the mark went away.
    EXPECT_TRUE(marks().empty());
}

// ---- Scheme ----

TEST_F(MenuItemTest, TheSchemeGivesTheMenuColoursTheInsetAndNoBorder) {
    auto* menu = new Menu(&m_dialog, "menu");
    MenuItem* item = menu->GetItem(menu->AddItem("i", "i", "i", &m_dialog));
    item->ApplyScheme(Scheme());
    // One button state with the text and background colours it must show.
    struct Case {
        bool armed, selected;
        Color text, back;
    };
    const Case cases[] = {
        {false, false, Color(220, 220, 220, 255), Color(50, 50, 60, 255)},
        {true, false, Color(255, 255, 255, 255), Color(70, 100, 160, 255)},
        // Depressed looks armed.
        {true, true, Color(255, 255, 255, 255), Color(70, 100, 160, 255)},
    };
    for (const Case& c : cases) {
        item->SetArmed(c.armed);
        item->SetSelected(c.selected);
        // Depressed needs both flags; being armed alone is not enough.
        EXPECT_EQ(item->IsDepressed(), c.armed && c.selected);
        // A failure prints the two flags as digits, so "10" means armed but not selected.
        EXPECT_EQ(item->GetStateFgColor(), c.text) << c.armed << c.selected;
        EXPECT_EQ(item->CurrentBgColor(), c.back) << c.armed << c.selected;
        item->DoLayout();
        // Checked after a layout in each state, since a plain button does get a border at that
        // point.
        EXPECT_EQ(item->GetBorder(), nullptr) << c.armed << c.selected;
    }
    KeyValues* question = new KeyValues("CanBeDefaultButton");
    EXPECT_TRUE(item->AnswerRequest(question));
    // The answer is written into the question itself. The default of -1 tells "no answer" apart
    // from the expected 0, and the caller still owns the question and destroys it.
    EXPECT_EQ(question->GetInt("result", -1), 0);
    question->Destroy();
}

TEST_F(MenuItemTest, AButtonWithItsBorderSwitchedOffDrawsNone) {
    tessel::Button button(&m_dialog, "b", "b");
    button.ApplyScheme(Scheme());
    button.DoLayout();
    // Makes sure the scheme supplies a border at all; otherwise the null check further down would
    // prove nothing.
    ASSERT_NE(button.GetBorder(), nullptr);
    button.SetBorderEnabled(false);
    // Armed and selected together make the button depressed, so the switch is tested against that
    // state too.
    button.SetArmed(true);
    button.SetSelected(true);
    button.DoLayout();
    EXPECT_EQ(button.GetBorder(), nullptr);
    button.SetArmed(false);
    button.SetSelected(false);
    button.SetBorderEnabled(true);
    // The border comes back with the next layout, without applying the scheme again.
    button.DoLayout();
    EXPECT_NE(button.GetBorder(), nullptr);
}

// ---- Messages ----

TEST_F(MenuItemTest, PointerEventsGoToTheMenuWhichArmsTheItem) {
    auto* menu = new RecordingMenu(&m_dialog);
    menu->AddItem("a", "a", "a", &m_dialog);
    MenuItem* item = menu->GetItem(0);
    menu->SetShown(true);
    // The item only posts to its menu here. The menu arms it when the post is delivered, which
    // leaves the menu in charge of which item is lit.
    item->HandleCursorEntered();
    EXPECT_FALSE(item->IsArmedState());  // not by itself
    Deliver();
    ASSERT_FALSE(menu->names.empty());
    EXPECT_EQ(menu->names.back(), "CursorEnteredMenuItem");
    // The post names its item by panel handle, carried as an integer under "VPanel".
    EXPECT_EQ(menu->vpanels.back(), static_cast<int32_t>(item->GetHandle()));
    EXPECT_TRUE(item->IsArmedState());
    item->HandleCursorExited();
    Deliver();
    EXPECT_EQ(menu->names.back(), "CursorExitedMenuItem");
    EXPECT_FALSE(item->IsArmedState());

    // The item passes this on as a post as well, and the menu switches itself to key mode on
    // receiving it.
    item->OnKeyModeSet();
    Deliver();
    EXPECT_EQ(menu->names.back(), "KeyModeSet");
    EXPECT_TRUE(menu->IsKeyMode());
}

TEST_F(MenuItemTest, InKeyModeAPointerMoveReEntersAndACascadeIgnoresKeyReleases) {
    auto* menu = new RecordingMenu(&m_dialog);
    auto* cascade = new Menu(nullptr, "cascade");
    cascade->AddItem("inner", "inner", "inner", &m_dialog);
    Listener target(&m_dialog);
    menu->AddCascadingItem("more", "more", "more", &target, cascade);
    menu->AddItem("plain", "plain", "plain", &target);
    MenuItem* more = menu->GetItem(0);
    MenuItem* plain = menu->GetItem(1);
    menu->SetShown(true);

    // In mouse mode a move within the item posts no entry. In key mode the same move does, which
    // lets the pointer take over from the keys.
    plain->OnCursorMoved(3, 4);
    Deliver();
    for (const auto& name : menu->names) EXPECT_NE(name, "CursorEnteredMenuItem");
    menu->SetKeyboardMode(true);
    plain->OnCursorMoved(3, 4);
    Deliver();
    ASSERT_FALSE(menu->names.empty());
    EXPECT_EQ(menu->names.back(), "CursorEnteredMenuItem");

    // Both items get the same Enter press and release while the menu is in key mode. The plain
    // item fires once for the pair. The cascading one must stay closed, although firing it
    // directly in key mode would open it.
    for (MenuItem* item : {more, plain}) {
        item->HandleKeyCodePressed(tessel::KEY_ENTER);
        item->HandleKeyCodeReleased(tessel::KEY_ENTER);
    }
    Deliver();
    EXPECT_FALSE(cascade->IsShown());
    EXPECT_EQ(target.commands, (std::vector<std::string>{"plain"}));
}

TEST_F(MenuItemTest, DisarmingLeavesAnItemWithACascadeLit) {
    auto* menu = new Menu(&m_dialog, "menu");
    auto* cascade = new Menu(nullptr, "cascade");
    // This overload takes no command: the arguments are name, text, target and cascade, and the
    // target may be null.
    menu->AddCascadingItem("more", "more", nullptr, cascade);
    menu->AddItem("plain", "plain", "p", &m_dialog);
    MenuItem* more = menu->GetItem(0);
    MenuItem* plain = menu->GetItem(1);
    plain->ArmItem();
    more->ArmItem();
    // Has no effect on `more`, because it has a cascade; the same call does disarm `plain`.
    more->DisarmItem();
    plain->DisarmItem();
    EXPECT_TRUE(more->IsArmedState());
    EXPECT_FALSE(plain->IsArmedState());
    // Closing the cascade disarms its item; a plain item is left alone.
    plain->SetArmed(true);
    more->CloseCascadeMenu();
    plain->CloseCascadeMenu();
    EXPECT_FALSE(more->IsArmedState());
    EXPECT_TRUE(plain->IsArmedState());
}

// Runs once with the key focus outside the menu and once with it on the menu itself. Each pass
// builds a menu of its own, so nothing carries over.
TEST_F(MenuItemTest, AClosingCascadeClosesItsMenuUnlessTheFocusStayedInside) {
    for (bool focusInside : {false, true}) {
        auto* menu = new Menu(&m_dialog, "menu");
        auto* cascade = new Menu(nullptr, "cascade");
        cascade->AddItem("inner", "inner", "i", &m_dialog);
        menu->AddCascadingItem("more", "more", nullptr, cascade);
        Listener listener(&m_dialog);
        menu->AddActionTarget(&listener);
        menu->SetShown(true);
        menu->GetItem(0)->OpenCascadeMenu();
        ASSERT_TRUE(cascade->IsShown());
        // Set before the cascade closes, because the outcome depends on where the focus is when
        // the close is handled.
        m_engine.input.SetKeyFocus(focusInside ? menu->GetHandle() : m_dialog.GetHandle());
        cascade->SetShown(false);
        Deliver();
        // Focus on the menu keeps it open and sends no "MenuClose"; focus on the dialog closes it
        // and tells the listener.
        EXPECT_EQ(menu->IsShown(), focusInside);
        EXPECT_EQ(listener.Count("MenuClose") > 0, !focusInside);
        // Matters for the pass that leaves the menu open: it is hidden while its listener still
        // exists.
        menu->SetShown(false);
    }
}

TEST_F(MenuItemTest, UserDataIsACopyAndACascadeAnswersItsActiveItems) {
    auto* menu = new Menu(&m_dialog, "menu");
    auto* cascade = new Menu(nullptr, "cascade");
    KeyValues* first = new KeyValues("data", "which", "first");
    KeyValues* second = new KeyValues("data", "which", "second");
    cascade->AddItem("a", "a", "a", &m_dialog, first);
    cascade->AddItem("b", "b", "b", &m_dialog, second);
    menu->AddCascadingItem("more", "more", nullptr, cascade);
    MenuItem* more = menu->GetItem(0);
    KeyValues* own = new KeyValues("data", "which", "own");
    more->SetUserData(own);
    own->SetString("which", "changed");
    cascade->ActivateItem(1);
    ASSERT_NE(more->GetUserData(), nullptr);
    // The cascade's active item answers, even though `more` was given data of its own. Activating
    // item 0 afterwards changes the answer to "first".
    EXPECT_STREQ(more->GetUserData()->GetString("which"), "second");
    cascade->ActivateItem(0);
    EXPECT_STREQ(more->GetUserData()->GetString("which"), "first");

    MenuItem* plain = cascade->GetItem(0);
    plain->SetUserData(own);
    // `own` was changed before this item received it, so the new value is what it reads.
    EXPECT_STREQ(plain->GetUserData()->GetString("which"), "changed");
    plain->SetUserData(nullptr);
    EXPECT_EQ(plain->GetUserData(), nullptr);
    // The trees remain the test's own after being handed to items, so each is destroyed once here.
    for (KeyValues* kv : {first, second, own}) kv->Destroy();
}

}  // namespace
