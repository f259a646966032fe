// The menu button: opening below or above, a second press closing, a
// release over an item firing it, a selection closing the menu and passing
// "MenuClose" on, focus loss, Enter with and without modifier keys, and the
// cases that open nothing; on a plain panel, and in a dialog (a window frame
// holding an editable panel built from a layout file) driven by the mouse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "menudialog.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menubutton.h"
#include "tessel/menuitem.h"

namespace {

using tessel::Menu;
using tessel::MenuButton;
using Kind = host::GuiEvent::Kind;

class Listener : public tessel::Panel {
public:
    explicit Listener(Panel* parent) : Panel(parent, "listener") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        KeyValues* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        if (names.back() == "Command") commands.emplace_back(m->GetString("command"));
        Panel::OnMessage(message, from);
    }
    int32_t Count(const char* name) const {
        int32_t n = 0;
        for (const auto& s : names) n += s == name;
        return n;
    }
    std::vector<std::string> names;
    std::vector<std::string> commands;
};

class MenuButtonTest : public ::testing::Test {
protected:
    MenuButtonTest() {
        m_engine.surface.SetScreenSize(640, 480);
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 640, 480);
    }
    // A button at (x, y), 80 x 20, with a menu of three items commanding
    // the listener.
    MenuButton* NewButton(int32_t x, int32_t y) {
        auto* button = new MenuButton(&m_dialog, "button", "Options");
        button->SetRect(x, y, 80, 20);
        auto* menu = new Menu(nullptr, "menu");
        for (const char* text : {"first", "second", "third"}) menu->AddItem(text, text, text, &m_listener);
        button->SetMenu(menu);
        button->AddActionTarget(&m_listener);
        return button;
    }
    void Frame() { m_engine.guiPump.RunFrame(16); }
    void Queue(Kind kind, int32_t a, int32_t b = 0) { m_engine.guiPump.Queue({kind, a, b}); }
    void ClickAt(int32_t x, int32_t y) {
        Queue(Kind::CursorMove, x, y);
        Queue(Kind::MousePress, 0);
        Queue(Kind::MouseRelease, 0);
        Frame();
        Frame();
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    // A plain panel: the opened menu's focus request reaches the engine's
    // root unchanged. MenuButtonDialogTest covers the editable panel.
    tessel::Panel m_dialog{nullptr, "dialog"};
    Listener m_listener{&m_dialog};
};

TEST_F(MenuButtonTest, APressOpensTheMenuBelowOrAboveWithoutRoomAndASecondPressCloses) {
    struct Case {
        int32_t y;
        int32_t direction;
        bool below;
    };
    const Case cases[] = {
        {100, MenuButton::OPEN_BELOW, true},
        {440, MenuButton::OPEN_BELOW, false},  // no room below
        {300, MenuButton::OPEN_ABOVE, false},
        {10, MenuButton::OPEN_ABOVE, true},  // no room above
    };
    for (const Case& c : cases) {
        MenuButton* button = NewButton(100, c.y);
        button->SetOpenDirection(c.direction);
        Menu* menu = button->GetMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetParent(), button);
        EXPECT_FALSE(menu->IsShown());

        ClickAt(110, c.y + 5);
        ASSERT_TRUE(menu->IsShown()) << c.y;
        EXPECT_TRUE(button->IsDepressed()) << c.y;
        int32_t mx = 0, my = 0;
        menu->GetPosition(mx, my);
        if (c.below)
            EXPECT_EQ(my, c.y + 20 + 1) << c.y;
        else
            EXPECT_EQ(my + menu->GetHeight(), c.y) << c.y;

        ClickAt(110, c.y + 5);
        EXPECT_FALSE(menu->IsShown()) << c.y;
        EXPECT_FALSE(button->IsDepressed()) << c.y;
        delete button;
    }
}

// The button does not hold the mouse, so the release lands on the item
// under the pointer; the selection closes the menu and tells the button's
// listeners.
TEST_F(MenuButtonTest, AReleaseOverAnItemFiresItAndTheSelectionClosesTheMenu) {
    MenuButton* button = NewButton(100, 100);
    Menu* menu = button->GetMenu();
    Queue(Kind::CursorMove, 110, 105);
    Queue(Kind::MousePress, 0);
    Frame();
    ASSERT_TRUE(menu->IsShown());
    tessel::MenuItem* second = menu->GetItem(1);
    int32_t x = 0, y = 0;
    second->LocalToScreen(x, y);
    Queue(Kind::CursorMove, x + 5, y + 5);
    Frame();
    Queue(Kind::MouseRelease, 0);
    // Item to menu to button to listener: a post per frame.
    for (int32_t i = 0; i < 4; ++i) Frame();

    EXPECT_EQ(m_listener.commands, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(button->IsDepressed());
    EXPECT_GE(m_listener.Count("MenuClose"), 1);
}

TEST_F(MenuButtonTest, EnterOpensOnlyWithoutModifierKeys) {
    for (int32_t modifier : {tessel::KEY_LSHIFT, tessel::KEY_RSHIFT, tessel::KEY_LALT, tessel::KEY_RALT,
                             tessel::KEY_LCONTROL, tessel::KEY_RCONTROL}) {
        MenuButton* button = NewButton(100, 100);
        Queue(Kind::KeyPress, modifier);
        Frame();
        button->HandleKeyCodeTyped(tessel::KEY_ENTER);
        EXPECT_FALSE(button->GetMenu()->IsShown()) << modifier;
        Queue(Kind::KeyRelease, modifier);
        Frame();
        button->HandleKeyCodeTyped(tessel::KEY_ENTER);
        EXPECT_TRUE(button->GetMenu()->IsShown()) << modifier;
        // Other keys open nothing.
        button->HideMenu();
        button->HandleKeyCodeTyped(tessel::KEY_A);
        EXPECT_FALSE(button->GetMenu()->IsShown()) << modifier;
        delete button;
    }
}

TEST_F(MenuButtonTest, NothingOpensWithoutAMenuOrWithADisabledOneAndTheCommandNeverFires) {
    auto* bare = new MenuButton(&m_dialog, "bare", "Bare");
    bare->SetCommand("bare");
    bare->AddActionTarget(&m_listener);
    bare->DoClick();
    MenuButton* button = NewButton(100, 100);
    button->SetCommand("own");
    button->GetMenu()->SetEnabled(false);
    button->DoClick();
    EXPECT_FALSE(button->GetMenu()->IsShown());
    EXPECT_FALSE(button->IsDepressed());
    button->GetMenu()->SetEnabled(true);
    button->DoClick();
    EXPECT_TRUE(button->GetMenu()->IsShown());
    Frame();
    EXPECT_TRUE(m_listener.commands.empty());

    // Never a dialog's default button.
    KeyValues* question = new KeyValues("CanBeDefaultButton");
    EXPECT_TRUE(bare->AnswerRequest(question));
    EXPECT_EQ(question->GetInt("result", -1), 0);
    question->Destroy();
}

TEST_F(MenuButtonTest, LosingTheFocusElsewhereClosesIntoTheMenuDoesNot) {
    MenuButton* button = NewButton(100, 100);
    button->DoClick();
    ASSERT_TRUE(button->GetMenu()->IsShown());
    m_engine.input.SetKeyFocus(button->GetMenu()->GetHandle());
    button->KillFocus();
    EXPECT_TRUE(button->GetMenu()->IsShown());
    m_engine.input.SetKeyFocus(m_dialog.GetHandle());
    button->KillFocus();
    EXPECT_FALSE(button->GetMenu()->IsShown());
    EXPECT_FALSE(button->IsDepressed());
}

TEST_F(MenuButtonTest, MenuCloseFromTheMenuHidesItAndIsPassedOn) {
    MenuButton* button = NewButton(100, 100);
    button->DoClick();
    Frame();
    m_listener.names.clear();
    button->OnMessage(new KeyValues("MenuClose"), button->GetMenu()->GetHandle());
    EXPECT_FALSE(button->GetMenu()->IsShown());
    EXPECT_FALSE(button->IsDepressed());
    Frame();
    EXPECT_EQ(m_listener.Count("MenuClose"), 1);
}

TEST_F(MenuButtonTest, TheFactoryMakesAButtonThatOpensOnPressWithoutCapture) {
    auto* button = dynamic_cast<MenuButton*>(CBuildFactoryHelper::CreateControl("MenuButton"));
    ASSERT_NE(button, nullptr);
    char text[32];
    button->GetText(text, sizeof(text));
    EXPECT_STREQ(text, "MenuButton");
    EXPECT_EQ(button->ActivationMode(), tessel::Button::ACTIVATE_ON_PRESSED);
    EXPECT_FALSE(button->CapturesMouse());
    EXPECT_EQ(button->GetOpenDirection(), MenuButton::OPEN_BELOW);
    EXPECT_EQ(button->GetOpenOffset(), 0);
    delete button;
}

// ---- in a dialog ----

class MenuButtonDialogTest : public ::testing::Test {
protected:
    MenuButtonDialogTest() {
        m_engine.surface.SetScreenSize(640, 480);
        button = m_dialog.button;
        menu = new Menu(nullptr, "optionsMenu");
        for (const char* text : {"first", "second", "third"}) menu->AddItem(text, text, text, m_listener);
        button->SetMenu(menu);
        button->AddActionTarget(m_listener);
        m_dialog.Settle();
    }
    // The screen point inside the menu's item.
    void ItemPoint(int32_t id, int32_t& x, int32_t& y) {
        qmtest::MenuDialog::ScreenPoint(menu->GetItem(id), 5, 5, x, y);
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::MenuDialog m_dialog{m_engine};
    Listener* m_listener = new Listener(m_dialog.panel);
    MenuButton* button = nullptr;
    Menu* menu = nullptr;
};

// The press opens the menu, which takes the key focus as the frontmost
// popup and stays open through the frames after it; a click on an item runs
// its command and closes the menu, and the focus goes back into the dialog.
TEST_F(MenuButtonDialogTest, AClickOpensTheMenuWhichStaysOpenAndAClickOnAnItemRunsIt) {
    ASSERT_NE(button, nullptr);
    m_dialog.ClickIn(button);
    ASSERT_TRUE(menu->IsShown());
    EXPECT_TRUE(button->IsDepressed());
    EXPECT_EQ(m_dialog.Focus(), menu->GetHandle());
    m_dialog.Settle(10);
    EXPECT_TRUE(menu->IsShown()) << "still open frames later";
    int32_t mx = 0, my = 0, bx = 0, by = 0;
    menu->GetPosition(mx, my);
    button->LocalToScreen(bx, by);
    EXPECT_EQ(my, by + button->GetHeight() + 1) << "below the button";

    int32_t x = 0, y = 0;
    ItemPoint(1, x, y);
    m_dialog.MoveTo(x, y);
    EXPECT_TRUE(menu->IsShown());
    m_dialog.ClickAt(x, y);
    EXPECT_EQ(m_listener->commands, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(button->IsDepressed());
    EXPECT_GE(m_listener->Count("MenuClose"), 1);
    EXPECT_EQ(m_dialog.Focus(), button->GetHandle()) << "back to the control that opened it";
}

// Holding the focus, the open menu takes the keys: Down and Enter choose an
// item just as the pointer does.
TEST_F(MenuButtonDialogTest, TheOpenMenuTakesTheKeys) {
    m_dialog.ClickIn(button);
    ASSERT_TRUE(menu->IsShown());
    m_dialog.Key(tessel::KEY_DOWN);
    m_dialog.Key(tessel::KEY_DOWN);
    m_dialog.Key(tessel::KEY_ENTER);
    EXPECT_EQ(m_listener->commands, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(menu->IsShown());
}

// A second press on the button closes the menu; a press anywhere else in
// the dialog closes it too, and reaches what lies there.
TEST_F(MenuButtonDialogTest, ASecondPressOrAPressElsewhereInTheDialogCloses) {
    m_dialog.ClickIn(button);
    ASSERT_TRUE(menu->IsShown());
    m_dialog.ClickIn(button);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(button->IsDepressed());

    m_dialog.ClickIn(button);
    ASSERT_TRUE(menu->IsShown());
    m_dialog.ClickIn(m_dialog.note);
    EXPECT_FALSE(menu->IsShown());
    EXPECT_FALSE(button->IsDepressed());
    EXPECT_EQ(m_dialog.Focus(), m_dialog.note->GetHandle());
    EXPECT_TRUE(m_listener->commands.empty());
}

}  // namespace
