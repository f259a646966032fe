// Menus: keyboard navigation with and without a scroll bar, type-ahead,
// scroll bars for tall menus, placement beside a reference and of cascades,
// the alt-key close, closing on a press outside, and the scroll bar and
// menu items they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/guifocusrequests.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/scrollbar.h"

namespace {

using tessel::Menu;
using tessel::MenuItem;
using Kind = host::GuiEvent::Kind;

// Records the names of the messages that reach it.
class Listener : public tessel::Panel {
public:
    explicit Listener(Panel* parent) : Panel(parent, "listener") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        names.emplace_back(message->GetName());
        KeyValues* copy = const_cast<KeyValues*>(message);
        if (names.back() == "MenuItemSelected") selected.push_back(copy->GetPtr("panel"));
        if (names.back() == "Command") commands.emplace_back(copy->GetString("command"));
        Panel::OnMessage(message, from);
    }
    int32_t Count(const char* name) const {
        int32_t n = 0;
        for (const auto& s : names) n += s == name;
        return n;
    }
    std::vector<std::string> names;
    std::vector<void*> selected;        // "panel" of each "MenuItemSelected"
    std::vector<std::string> commands;  // "command" of each "Command"
};

class MenuTest : public ::testing::Test {
protected:
    MenuTest() {
        m_engine.surface.SetScreenSize(640, 480);
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 640, 480);
    }
    Menu* NewMenu(const std::vector<const char*>& texts) {
        auto* menu = new Menu(&m_dialog, "menu");
        for (const char* text : texts) menu->AddItem("item", text, "cmd", &m_dialog);
        menu->DoLayout();
        return menu;
    }
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    void MoveCursor(int32_t x, int32_t y) {
        m_engine.guiPump.Queue({Kind::CursorMove, x, y});
        m_engine.guiPump.RunFrame(16);
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::EditablePanel m_dialog{nullptr, "dialog"};
};

// ---- Keys ----

TEST_F(MenuTest, DownOnTheLastItemWrapsWithoutAScrollBarAndStaysWithOne) {
    Menu* plain = NewMenu({"a", "b", "c"});
    ASSERT_FALSE(plain->IsScrollBarShown());
    plain->HighlightItem(2);
    plain->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(plain->HighlightedItemId(), 0);
    EXPECT_TRUE(plain->GetItem(0)->IsArmedState());
    plain->HandleKeyCodeTyped(tessel::KEY_UP);
    EXPECT_EQ(plain->HighlightedItemId(), 2);

    Menu* scrolled = NewMenu({"a", "b", "c"});
    scrolled->SetVisibleItemLimit(2);
    scrolled->DoLayout();
    ASSERT_TRUE(scrolled->IsScrollBarShown());
    scrolled->HighlightItem(2);
    scrolled->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(scrolled->HighlightedItemId(), 2);
}

TEST_F(MenuTest, ArrowsSkipItemsWithEmptyTextAndDoNothingWithoutRows) {
    Menu* menu = NewMenu({"a", "", "", "d"});
    menu->HighlightItem(0);
    menu->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(menu->HighlightedItemId(), 3);
    menu->HandleKeyCodeTyped(tessel::KEY_UP);
    EXPECT_EQ(menu->HighlightedItemId(), 0);

    Menu* empty = NewMenu({});
    empty->HandleKeyCodeTyped(tessel::KEY_DOWN);
    empty->HandleKeyCodeTyped(tessel::KEY_UP);
    EXPECT_EQ(empty->HighlightedItemId(), -1);
}

TEST_F(MenuTest, TypeAheadFindsTheNextItemByFirstLetterOrKeepsTheStart) {
    Menu* menu = NewMenu({"apple", "Banana", "cherry", "blue"});
    menu->HandleKeyTyped('z');
    EXPECT_EQ(menu->HighlightedItemId(), 0);
    EXPECT_TRUE(menu->GetItem(0)->IsArmedState());
    menu->HandleKeyTyped('b');
    EXPECT_EQ(menu->HighlightedItemId(), 1);
    menu->HandleKeyTyped('B');
    EXPECT_EQ(menu->HighlightedItemId(), 3);
    menu->HandleKeyTyped('z');
    EXPECT_EQ(menu->HighlightedItemId(), 3);
}

TEST_F(MenuTest, WithAltHeldAKeyPostsMenuCloseAndIsStillHandled) {
    Menu* menu = NewMenu({"a", "b"});
    Listener listener(&m_dialog);
    menu->AddActionTarget(&listener);
    m_engine.guiPump.Queue({Kind::KeyPress, tessel::KEY_LALT, 0});
    m_engine.guiPump.RunFrame(16);
    menu->HandleKeyCodeTyped(tessel::KEY_DOWN);
    Deliver();
    EXPECT_EQ(listener.Count("MenuClose"), 1);
    EXPECT_EQ(menu->HighlightedItemId(), 0);
}

// ---- Scroll bar ----

TEST_F(MenuTest, MenuTallerThanTheWorkspaceScrollsAndIsCutToTheAvailableHeight) {
    std::vector<const char*> texts(25, "row");
    Menu* menu = NewMenu(texts);
    EXPECT_TRUE(menu->IsScrollBarShown());
    // 480 less the stock "MenuBorder" (a pixel above and below) and 20
    // leaves 458: twenty rows of 22 fit, inside the border.
    EXPECT_EQ(menu->GetVisibleRowCount(), 20);
    EXPECT_LE(menu->GetHeight(), 458);
    EXPECT_EQ(menu->GetHeight(), 1 + 440 + 1);

    // Without a row limit the arrows scroll by the rows actually shown.
    menu->HighlightItem(19);
    menu->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(menu->HighlightedItemId(), 20);
    EXPECT_EQ(menu->GetScrollBar()->GetValue(), 1);

    // The wheel moves the window, inside the scroll bar's range.
    menu->HandleMouseWheeled(-100);
    EXPECT_EQ(menu->GetScrollBar()->GetValue(), 5);
}

TEST_F(MenuTest, ScrollBarKeepsItsValueInRangeAndReportsChanges) {
    Listener listener(&m_dialog);
    tessel::ScrollBar bar(&m_dialog, "bar", true);
    bar.AddActionTarget(&listener);
    bar.SetRange(0, 10);
    bar.SetVisibleSpan(4);
    bar.SetValue(9);
    EXPECT_EQ(bar.GetValue(), 6);
    bar.SetValue(-3);
    EXPECT_EQ(bar.GetValue(), 0);
    bar.SetValue(0);
    bar.SetButtonStep(2);
    bar.StepByButton(1);
    EXPECT_EQ(bar.GetValue(), 2);
    Deliver();
    // Three changes relayed from the slider, and the step's own report.
    EXPECT_EQ(listener.Count("ScrollBarSliderMoved"), 4);
}

// A slider moved by the user closes any open cascade and lays the rows out
// again from the new first row.
TEST_F(MenuTest, SliderMovedClosesCascadesAndScrollsTheRows) {
    auto* menu = new Menu(&m_dialog, "menu");
    auto* cascade = new Menu(nullptr, "cascade");
    cascade->AddItem("inner", "inner", "c", &m_dialog);
    menu->AddCascadingItem("more", "more", nullptr, cascade);
    for (int32_t i = 0; i < 24; ++i) menu->AddItem("row", "row", "cmd", &m_dialog);
    menu->SetShown(true);
    menu->DoLayout();
    ASSERT_TRUE(menu->IsScrollBarShown());
    menu->GetItem(0)->OpenCascadeMenu();
    ASSERT_TRUE(cascade->IsShown());

    // The user works the menu's own scroll bar: the focus is in the menu, so
    // closing the cascade does not close the menu with it.
    m_engine.input.SetKeyFocus(menu->GetScrollBar()->GetHandle());
    menu->GetScrollBar()->SetValue(3);
    Deliver();
    EXPECT_FALSE(cascade->IsShown());
    EXPECT_TRUE(menu->NeedsLayout());
    m_engine.guiPump.RunFrame(16);
    int32_t x, y;
    menu->GetItem(3)->GetPosition(x, y);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(menu->GetItemIdAtRow(3), 3);
    EXPECT_EQ(menu->GetItem(0)->GetHeight(), 0);  // scrolled out: no bounds
}

// ---- Text inset ----

// Items take the scheme's "Menu.TextInset" (6 in the stock scheme); only a
// menu with a check mark replaces it with the mark's width, so that the
// texts line up past the marks.
TEST_F(MenuTest, ItemsKeepTheSchemeInsetUnlessAMarkNeedsTheRoom) {
    const auto textX = [this](Menu* menu) {
        menu->SetPosition(100, 100);
        menu->SetShown(true);
        m_engine.guiPump.RunFrame(16);
        MenuItem* item = menu->GetItem(0);
        int32_t ix = 0, iy = 0;
        item->LocalToScreen(ix, iy);
        int32_t least = INT32_MAX;
        for (const auto& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text && op.panel == item->GetHandle())
                least = std::min(least, op.x0 - ix);
        menu->SetShown(false);
        return least;
    };
    Menu* plain = NewMenu({"open", "save"});
    EXPECT_EQ(textX(plain), 6);

    Menu* marked = NewMenu({"open"});
    marked->AddCheckableItem("grid", "grid", "cmd", &m_dialog);
    marked->DoLayout();
    EXPECT_GT(textX(marked), 6);
}

// ---- Placement ----

TEST_F(MenuTest, PlacementPrefersBelowThenAboveThenBeside) {
    auto* reference = new tessel::Panel(&m_dialog, "ref");
    const struct {
        int32_t rx, ry, rw, menuTall;
        int32_t x, y;
    } cases[] = {
        {50, 100, 80, 200, 50, 121},   // below: 100 + 20 + 1
        {50, 400, 80, 200, 50, 200},   // near the bottom: above
        // Beside, the menu ends at the available height: 480 less the two
        // pixels of the stock "MenuBorder" and 20.
        {50, 150, 80, 300, 130, 158},  // neither: beside, to the right
        {580, 150, 50, 300, 480, 158}, // beside at the right edge: to the left
    };
    for (const auto& c : cases) {
        Menu* menu = NewMenu({});
        reference->SetPanelBounds(c.rx, c.ry, c.rw, 20);
        menu->SetDimensions(100, c.menuTall);
        menu->PositionRelativeTo(reference, 0, 0, false);
        int32_t x, y;
        menu->GetPosition(x, y);
        EXPECT_EQ((std::vector<int32_t>{x, y}), (std::vector<int32_t>{c.x, c.y})) << c.rx << "," << c.ry;
    }
}

TEST_F(MenuTest, CascadeOpensBesideItsItemAndToTheLeftAtTheRightEdge) {
    for (int32_t menuX : {10, 600}) {
        auto* top = new Menu(&m_dialog, "top");
        auto* cascade = new Menu(nullptr, "cascade");
        cascade->AddItem("one", "one", "c1", &m_dialog);
        top->AddCascadingItem("more", "more", nullptr, cascade);
        top->DoLayout();
        top->SetPosition(menuX, 10);
        MenuItem* item = top->GetItem(0);
        item->OpenCascadeMenu();
        int32_t ix = 0, iy = 0;
        item->LocalToScreen(ix, iy);
        int32_t cx, cy;
        cascade->GetPosition(cx, cy);
        if (menuX == 10) {
            EXPECT_EQ(cx, ix + item->GetWidth() + 1);
        } else {
            EXPECT_EQ(cx, ix - cascade->GetWidth() - 2);
            EXPECT_LT(cx, menuX);
        }
        EXPECT_EQ(cy, iy - 1);
        EXPECT_TRUE(cascade->IsShown());
        EXPECT_TRUE(item->IsArmedState());
    }
}

// The pointer arms items by the items' messages, except in key mode; a
// focus that leaves the menu closes it.
TEST_F(MenuTest, PointerMessagesArmItemsAndLosingTheFocusCloses) {
    Listener listener(&m_dialog);
    Menu* menu = NewMenu({"a", "b"});
    menu->AddActionTarget(&listener);
    MenuItem* b = menu->GetItem(1);
    KeyValues* entered = new KeyValues("CursorEnteredMenuItem", "VPanel", static_cast<int32_t>(b->GetHandle()));
    menu->OnMessage(entered, 0);
    EXPECT_EQ(menu->HighlightedItemId(), 1);
    EXPECT_TRUE(b->IsArmedState());
    KeyValues* exited = new KeyValues("CursorExitedMenuItem", "VPanel", static_cast<int32_t>(b->GetHandle()));
    menu->OnMessage(exited, 0);
    EXPECT_FALSE(b->IsArmedState());

    menu->HandleKeyCodePressed(tessel::KEY_DOWN);
    EXPECT_TRUE(menu->IsKeyMode());
    menu->OnMessage(entered, 0);
    EXPECT_FALSE(b->IsArmedState());
    entered->Destroy();
    exited->Destroy();

    menu->SetShown(true);
    m_engine.guiPump.RunFrame(16);
    ASSERT_TRUE(menu->IsShown());
    ASSERT_EQ(m_engine.input.GetFocus(), menu->GetHandle());
    // While the menu is the frontmost popup a request from outside it leaves
    // the focus there; a window that comes in front of it takes the focus
    // its control asks for, and the menu, losing it, closes.
    auto* window = new tessel::Panel(nullptr, "window");
    window->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    window->MakePopup(false, false);
    window->SetPanelBounds(400, 300, 200, 100);
    window->MoveToFront();
    auto* field = new tessel::Panel(window, "field");
    field->SetPanelBounds(10, 10, 50, 20);
    field->RequestFocus(0);
    EXPECT_EQ(m_engine.input.GetFocus(), field->GetHandle());
    Deliver();
    EXPECT_FALSE(menu->IsShown());
    EXPECT_GE(listener.Count("MenuClose"), 1);
    delete window;
}

// Showing a menu asks the engine's root for the key focus. The root's popup
// rule would give a shown menu the focus anyway: only the count of requests
// tells a menu that stopped asking.
TEST_F(MenuTest, AShownMenuAsksTheEngineRootForTheFocus) {
    Menu* menu = NewMenu({"a", "b"});
    const int32_t before = host::RootFocusRequests();
    menu->SetShown(true);
    EXPECT_EQ(host::RootFocusRequests() - before, 1);
    // The dialog holding the menu answers for its popup.
    EXPECT_EQ(host::LastRootFocusRequest(), m_dialog.GetHandle());
    m_engine.guiPump.RunFrame(16);
    EXPECT_EQ(m_engine.input.GetFocus(), menu->GetHandle());
}

// ---- Open menus ----

TEST_F(MenuTest, APressOutsideEveryOpenMenuHidesThemAllOneInsideKeepsThem) {
    // The menus belong to a small panel: a press there counts as inside.
    auto* owner = new tessel::Panel(&m_dialog, "owner");
    owner->SetPanelBounds(0, 0, 40, 20);
    auto* first = new Menu(owner, "first");
    auto* second = new Menu(owner, "second");
    // Layouts size a menu by its items: each needs one to be hit.
    first->AddItem("a", "a", nullptr);
    second->AddItem("b", "b", nullptr);
    // Neither takes keys: of two that did, the one in front would take the
    // key focus and the other, losing it, would close.
    first->SetKeyboardInputAccepted(false);
    second->SetKeyboardInputAccepted(false);
    first->SetShown(true);
    second->SetShown(true);
    first->SetPanelBounds(100, 100, 80, 40);
    second->SetPanelBounds(300, 100, 80, 40);
    ASSERT_EQ(Menu::OpenMenuCount(), 2);

    MoveCursor(105, 105);
    Menu::CloseMenusOnPress(&m_dialog, tessel::MOUSE_LEFT);
    EXPECT_TRUE(first->IsShown());
    EXPECT_TRUE(second->IsShown());

    MoveCursor(10, 10);
    Menu::CloseMenusOnPress(&m_dialog, tessel::MOUSE_LEFT);
    EXPECT_TRUE(first->IsShown());

    MoveCursor(600, 10);
    Menu::CloseMenusOnPress(&m_dialog, tessel::MOUSE_LEFT);
    EXPECT_FALSE(first->IsShown());
    EXPECT_FALSE(second->IsShown());
    EXPECT_EQ(Menu::OpenMenuCount(), 0);
}

// ---- Items ----

TEST_F(MenuTest, MoveItemBeforeAnUnknownIdKeepsTheItemAtTheEnd) {
    Menu* menu = NewMenu({"a", "b", "c"});
    menu->MoveItem(2, 0);
    EXPECT_EQ((std::vector<int32_t>{menu->GetItemIdAtRow(0), menu->GetItemIdAtRow(1), menu->GetItemIdAtRow(2)}),
              (std::vector<int32_t>{2, 0, 1}));
    menu->MoveItem(2, 99);
    EXPECT_EQ((std::vector<int32_t>{menu->GetItemIdAtRow(0), menu->GetItemIdAtRow(1), menu->GetItemIdAtRow(2)}),
              (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(menu->GetItemIdAtRow(3), -1);
}

TEST_F(MenuTest, SelectingAnItemHidesTheMenuReportsItAndFlipsItsCheck) {
    Listener listener(&m_dialog);
    auto* menu = new Menu(&listener, "menu");
    const int32_t id = menu->AddCheckableItem("check", "check", "toggle", &m_dialog);
    menu->DoLayout();
    menu->SetShown(true);
    menu->ActivateItem(id);
    Deliver();
    EXPECT_TRUE(menu->GetItem(id)->IsChecked());
    EXPECT_FALSE(menu->IsShown());
    EXPECT_EQ(menu->ActiveItemId(), id);
    EXPECT_EQ(listener.Count("MenuItemSelected"), 1);

    // A plain item ignores a check.
    const int32_t plain = menu->AddItem("plain", "cmd", &m_dialog);
    menu->SetItemChecked(plain, true);
    EXPECT_FALSE(menu->GetItem(plain)->IsChecked());
}

// A menu holds at most 4096 items: the next add answers no id and leaves
// the menu as it was.
TEST_F(MenuTest, AMenuStopsAt4096Items) {
    auto* menu = new Menu(&m_dialog, "menu");
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(menu->AddItem("row", &m_dialog), i);
    EXPECT_EQ(menu->AddItem("late", "late", "cmd", &m_dialog), Menu::kInvalidItemId);
    EXPECT_EQ(menu->AddCheckableItem("late", &m_dialog), Menu::kInvalidItemId);
    EXPECT_EQ(menu->GetItem(4096), nullptr);
    EXPECT_EQ(menu->GetItemIdAtRow(4095), 4095);
    EXPECT_EQ(menu->GetItemIdAtRow(4096), -1);
}

// A separator follows its anchor item, three pixels tall across the row,
// and pushes the rows below it down; the anchor of AddSeparator is the
// last item, and a hidden anchor hides its separator.
TEST_F(MenuTest, SeparatorsSitUnderTheirItemsAndPushTheRowsDown) {
    auto* menu = new Menu(&m_dialog, "menu");
    for (const char* text : {"a", "b", "c"}) menu->AddItem("item", text, "cmd", &m_dialog);
    menu->InsertSeparatorAfter(0);
    menu->AddSeparator();
    // Rows take the menu's width as the layout finds it; the first layout
    // sizes the menu to its items.
    menu->DoLayout();
    menu->DoLayout();
    int32_t left, top, right, bottom;
    menu->GetInsets(left, top, right, bottom);
    std::vector<tessel::Panel*> separators;
    for (int32_t i = 0; i < menu->GetChildCount(); ++i)
        if (std::string(menu->GetChild(i)->GetClassName()) == "MenuSeparator") separators.push_back(menu->GetChild(i));
    ASSERT_EQ(separators.size(), 2u);

    auto rowY = [&](int32_t id) {
        int32_t x, y;
        menu->GetItem(id)->GetPosition(x, y);
        return y;
    };
    EXPECT_EQ((std::vector<int32_t>{rowY(0), rowY(1), rowY(2)}), (std::vector<int32_t>{0, 25, 47}));
    const struct {
        tessel::Panel* separator;
        int32_t y;
    } cases[] = {{separators[0], 22}, {separators[1], 69}};
    for (const auto& c : cases) {
        EXPECT_TRUE(c.separator->IsShown()) << c.y;
        int32_t x, y, w, t;
        c.separator->GetRect(x, y, w, t);
        EXPECT_EQ((std::vector<int32_t>{x, y, w, t}), (std::vector<int32_t>{0, c.y, menu->GetWidth(), 3}));
    }
    EXPECT_EQ(menu->GetHeight(), top + 72 + bottom);

    menu->SetItemVisible(0, false);
    menu->DoLayout();
    EXPECT_FALSE(separators[0]->IsShown());
    EXPECT_EQ(rowY(1), 0);
    EXPECT_EQ(menu->GetHeight(), top + 47 + bottom);

    // The line: a fill from (4, 1) to (wide - 1, 2).
    m_engine.surface.SetRasterise(false);
    m_engine.surface.BeginFrame();
    separators[1]->Paint();
    ASSERT_EQ(m_engine.surface.Log().size(), 1u);
    const auto& line = m_engine.surface.Log()[0];
    EXPECT_EQ((std::vector<int32_t>{line.x0, line.y0, line.x1, line.y1}),
              (std::vector<int32_t>{4, 1, menu->GetWidth() - 1, 2}));
}

// A choice in a cascade climbs the chain: every level hides and the panel
// that owns the top menu hears of the chosen item once.
TEST_F(MenuTest, SubMenuSelectionHidesEveryLevelAndReachesTheTopOwner) {
    Listener owner(&m_dialog);
    auto* top = new Menu(&owner, "top");
    auto* middle = new Menu(nullptr, "middle");
    auto* bottom = new Menu(nullptr, "bottom");
    bottom->AddItem("first", "first", "cmd-first", &m_dialog);
    const int32_t deep = bottom->AddItem("deep", "deep", "cmd-deep", &m_dialog);
    middle->AddCascadingItem("more", "more", nullptr, bottom);
    top->AddCascadingItem("more", "more", nullptr, middle);
    top->DoLayout();
    top->SetShown(true);
    top->GetItem(0)->OpenCascadeMenu();
    middle->GetItem(0)->OpenCascadeMenu();
    ASSERT_TRUE(middle->IsShown());
    ASSERT_TRUE(bottom->IsShown());

    bottom->ActivateItem(deep);
    Deliver();
    EXPECT_FALSE(bottom->IsShown());
    EXPECT_FALSE(middle->IsShown());
    EXPECT_FALSE(top->IsShown());
    EXPECT_EQ(owner.selected, (std::vector<void*>{bottom->GetItem(deep)}));
    EXPECT_EQ(bottom->ActiveItemId(), deep);
    EXPECT_EQ(Menu::OpenMenuCount(), 0);
}

// Commands that reach the menu (its items may target it) go on to its
// listeners as "Command" and as the panel's own command message.
TEST_F(MenuTest, CommandsReachingTheMenuGoOnToItsListeners) {
    Listener listener(&m_dialog);
    auto* menu = new Menu(&m_dialog, "menu");
    menu->AddActionTarget(&listener);
    const int32_t id = menu->AddItem("open", "Open", "open-file", menu);
    menu->DoLayout();
    menu->SetShown(true);
    menu->ActivateItem(id);
    Deliver();
    EXPECT_EQ(listener.commands, (std::vector<std::string>{"open-file"}));
    EXPECT_EQ(listener.Count("open-file"), 1);
}

// The add forms: names default to the text, commands to "Command" with the
// given text (or the text itself), and the kind follows the family.
TEST_F(MenuTest, AddFormsNameTheItemAndSetItsCommandAndKind) {
    auto* menu = new Menu(&m_dialog, "menu");
    auto* cascade = new Menu(nullptr, "cascade");
    const int32_t ids[] = {
        menu->AddItem("Plain", &m_dialog),
        menu->AddCheckableItem("check", u"Wide", "cmd-check", &m_dialog),
        menu->AddCascadingItem("Sub", new KeyValues("Custom", "command", "cmd-sub"), &m_dialog, cascade),
        menu->AddCheckableItem("Bare", &m_dialog),
    };
    const struct {
        const char* name;
        std::u16string text;
        const char* message;
        const char* command;
        bool checkable, cascading;
    } expected[] = {
        {"Plain", u"Plain", "Command", "Plain", false, false},
        {"check", u"Wide", "Command", "cmd-check", true, false},
        {"Sub", u"Sub", "Custom", "cmd-sub", false, true},
        {"Bare", u"Bare", "Command", "Bare", true, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        MenuItem* item = menu->GetItem(ids[i]);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_STREQ(item->GetName(), expected[i].name) << i;
        char16_t text[16];
        menu->GetItemText(ids[i], text, static_cast<int32_t>(sizeof(text)));
        EXPECT_EQ(std::u16string(text), expected[i].text) << i;
        EXPECT_STREQ(item->CommandMessage()->GetName(), expected[i].message) << i;
        EXPECT_STREQ(item->CommandMessage()->GetString("command"), expected[i].command) << i;
        EXPECT_EQ(item->IsCheckable(), expected[i].checkable) << i;
        EXPECT_EQ(item->HasCascadeMenu(), expected[i].cascading) << i;
    }
    EXPECT_EQ(cascade->GetParent(), menu->GetItem(ids[2]));
}

TEST_F(MenuTest, ItemsByIdAndNameAndTheirUserData) {
    auto* menu = new Menu(&m_dialog, "menu");
    KeyValues* data = new KeyValues("data", "value", 7);
    const int32_t first = menu->AddItem("open", "Open", "cmd-open", &m_dialog, data);
    const int32_t second = menu->AddItem("Open", &m_dialog);
    auto* cascade = new Menu(nullptr, "cascade");
    const int32_t inner = cascade->AddItem("deep", "Deep", "cmd-deep", &m_dialog, data);
    const int32_t third = menu->AddCascadingItem("more", "More", nullptr, cascade);
    data->Destroy();

    // The item keeps its own copy of the data.
    ASSERT_NE(menu->ItemUserData(first), nullptr);
    EXPECT_EQ(menu->ItemUserData(first)->GetInt("value"), 7);
    EXPECT_EQ(menu->ItemUserData(second), nullptr);
    cascade->ActivateItem(inner);
    EXPECT_EQ(menu->ItemUserData(third), cascade->ItemUserData(inner));
    menu->SetItemEnabled(first, false);
    EXPECT_EQ(menu->ItemUserData(first), nullptr);
    EXPECT_EQ(menu->ItemUserData(42), nullptr);

    // Both items are named "open" without regard to case.
    menu->SetItemEnabledByName("OPEN", true);
    menu->SetItemVisibleByName("open", false);
    EXPECT_TRUE(menu->GetItem(first)->IsEnabled());
    EXPECT_FALSE(menu->GetItem(first)->IsShown());
    EXPECT_FALSE(menu->GetItem(second)->IsShown());
    EXPECT_TRUE(menu->GetItem(third)->IsShown());

    menu->UpdateItem(second, u"Reopen", new KeyValues("Command", "command", "again"));
    menu->UpdateItem(99, "lost", new KeyValues("Command", "command", "never"));
    char16_t text[16];
    menu->GetItemText(second, text, static_cast<int32_t>(sizeof(text)));
    EXPECT_EQ(std::u16string(text), u"Reopen");
    EXPECT_STREQ(menu->GetItem(second)->CommandMessage()->GetString("command"), "again");
    menu->GetItemText(99, text, static_cast<int32_t>(sizeof(text)));
    EXPECT_EQ(std::u16string(text), u"");
}

}  // namespace
