// Buttons: clicks by pointer and keys in each activation mode, commands
// (and the web addresses among them), the default-button protocol, the
// pressed look and the settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/button.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"

namespace {

using tessel::Button;
using Kind = host::GuiEvent::Kind;

// Hears the commands its buttons send.
class Recorder : public tessel::EditablePanel {
public:
    // Starts without a parent; the fixture attaches it to the engine root by handle once the
    // engine and the runtime exist.
    Recorder() : EditablePanel(nullptr, "dialog") {}
    // A null command is kept as an empty string, because building a std::string from null is
    // undefined. It still adds an entry, so a test that expects no commands fails on a null one
    // too.
    void Command(const char* command) override { commands.emplace_back(command ? command : ""); }
    std::vector<std::string> commands;
};

// Puts a 400 x 300 dialog at the root's origin, with a button covering x 10 to 89 and y 10 to 29.
// The tests rely on these numbers: (20, 15) is over the button, while (300, 200) is over the
// dialog but off the button.
class ButtonTest : public ::testing::Test {
protected:
    ButtonTest() {
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 400, 300);
        // The dialog is passed twice, first as the parent and then as the target that receives
        // "go". This is how a click ends up in the recorder's list.
        m_button = new Button(&m_dialog, "ok", "OK", &m_dialog, "go");
        m_button->SetPanelBounds(10, 10, 80, 20);
    }
    // Queues the whole batch, runs a single frame over it and then delivers the posts, since
    // commands arrive as posted messages. Checks made afterwards see the state left by the last
    // event, so a test that needs the state between press and release must split them into two
    // calls.
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        m_engine.guiPump.RunFrame(16);
        Deliver();
    }
    void Deliver() {
        // Delivering a post can queue another, hence the loop. The limit of 8 rounds keeps
        // messages that go on posting each other from hanging the test.
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    const std::vector<std::string>& Commands() { return m_dialog.commands; }

    // The order of these members matters: the runtime takes the engine, and the dialog needs both.
    // Destruction runs in reverse, so the dialog goes while the engine still exists.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Recorder m_dialog;
    Button* m_button = nullptr;  // the dialog's child
};

// ---- Pointer ----

TEST_F(ButtonTest, ClickOverTheButtonSendsTheCommandOnce) {
    Run({{Kind::CursorMove, 20, 15}});
    EXPECT_TRUE(m_button->IsArmedState());
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    EXPECT_TRUE(m_button->IsSelectedState());
    EXPECT_TRUE(m_button->IsPressedLook());
    // In the default activation mode the press just selects the button; the command has to wait
    // for the release.
    EXPECT_TRUE(Commands().empty());
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(Commands(), (std::vector<std::string>{"go"}));
    EXPECT_FALSE(m_button->IsSelectedState());
    // The cursor leaves the button but stays inside the dialog, which is enough to disarm it.
    Run({{Kind::CursorMove, 300, 200}});
    EXPECT_FALSE(m_button->IsArmedState());
}

TEST_F(ButtonTest, PressDragOffAndReleaseClicksNothingAndClearsSelected) {
    Run({{Kind::CursorMove, 20, 15}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    // Guards the checks below: had the press never selected the button, they would pass without
    // proving anything.
    ASSERT_TRUE(m_button->IsSelectedState());
    // The move and the release share one frame, and the release falls outside the button's box.
    // Selected must be cleared all the same, or the button would stay pressed.
    Run({{Kind::CursorMove, 300, 200}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(m_button->IsSelectedState());
    EXPECT_FALSE(m_button->IsPressedLook());
}

TEST_F(ButtonTest, OnlyAcceptedMouseButtonsClick) {
    Run({{Kind::CursorMove, 20, 15}, {Kind::MousePress, tessel::MOUSE_RIGHT, 0}});
    EXPECT_FALSE(m_button->IsSelectedState());
    Run({{Kind::MouseRelease, tessel::MOUSE_RIGHT, 0}});
    EXPECT_TRUE(Commands().empty());

    m_button->SetClickButton(tessel::MOUSE_RIGHT, true);
    EXPECT_TRUE(m_button->AcceptsClickButton(tessel::MOUSE_RIGHT));
    // No cursor move is needed here, because the cursor still rests at (20, 15) from the first
    // batch.
    Run({{Kind::MousePress, tessel::MOUSE_RIGHT, 0}, {Kind::MouseRelease, tessel::MOUSE_RIGHT, 0}});
    EXPECT_EQ(Commands().size(), 1u);

    m_button->SetClickButton(tessel::MOUSE_LEFT, false);
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    // The count is still 1 from the right click, so the refused left click has added nothing.
    // Accepting one mouse button and refusing another are separate settings.
    EXPECT_EQ(Commands().size(), 1u);
    // Codes outside the mask are refused, not shifted out of range.
    EXPECT_FALSE(m_button->AcceptsClickButton(40));
    EXPECT_FALSE(m_button->AcceptsClickButton(-1));
}

TEST_F(ButtonTest, ActivationModesClickOnPressOrOnAnyRelease) {
    m_button->SetActivationMode(Button::ACTIVATE_ON_PRESSED);
    Run({{Kind::CursorMove, 20, 15}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(Commands().size(), 1u);
    // In this mode the press both sends the command and brings the key focus to the button. The
    // release that follows must not send a second command.
    EXPECT_EQ(m_engine.input.GetFocus(), m_button->GetHandle());
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(Commands().size(), 1u);

    // Mode 2 clicks on a release over the button without a press there.
    m_button->SetActivationMode(Button::ACTIVATE_ON_RELEASED_ANYWHERE);
    // Calls the handler directly instead of queueing an event, so that no press comes first. As
    // this bypasses Run, the posted command has to be delivered by hand.
    m_button->HandleMouseReleased(tessel::MOUSE_LEFT);
    Deliver();
    EXPECT_EQ(Commands().size(), 2u);
}

// ---- Keys ----

TEST_F(ButtonTest, SpacePressedAndReleasedClicksOnceAndDisarms) {
    // Key events go to the panel with the focus, so the button must hold it before the space key
    // is queued.
    m_button->RequestFocus(0);
    ASSERT_EQ(m_engine.input.GetFocus(), m_button->GetHandle());
    Run({{Kind::KeyPress, tessel::KEY_SPACE, 0}});
    EXPECT_TRUE(m_button->IsArmedState());
    EXPECT_TRUE(m_button->IsSelectedState());
    EXPECT_TRUE(Commands().empty());
    Run({{Kind::KeyRelease, tessel::KEY_SPACE, 0}});
    EXPECT_EQ(Commands(), (std::vector<std::string>{"go"}));
    // The key press set the armed state without any cursor move in this test, so the key release
    // has to take it back as well as the selected state.
    EXPECT_FALSE(m_button->IsArmedState());
    EXPECT_FALSE(m_button->IsSelectedState());
}

// Enter in the dialog presses its current default button: the default
// one while the focus is on a control that cannot be default.
TEST_F(ButtonTest, EnterClicksTheCurrentDefaultButton) {
    m_button->SetAsDefaultButton(1);
    // Becoming the default button is announced by a posted message. It must reach the dialog
    // before Enter is pressed, or the dialog would not yet know which button to click.
    Deliver();
    auto* field = new tessel::Panel(&m_dialog, "field");
    field->RequestFocus(0);
    // The key goes to the field, which has the focus, so a recorded "go" proves that Enter was
    // passed on to the default button.
    Run({{Kind::KeyPress, tessel::KEY_ENTER, 0}});
    EXPECT_EQ(Commands(), (std::vector<std::string>{"go"}));
}

// "Hotkey" reaches the button's binding before the label's: it clicks and
// leaves the focus alone, where a plain label hands the focus on.
TEST_F(ButtonTest, HotkeyMessageClicksAButtonAndFocusesALabelsAssociate) {
    auto* field = new tessel::Panel(&m_dialog, "field");
    auto* label = new tessel::Label(&m_dialog, "caption", "Name");
    label->SetAssociate(field);
    m_button->RequestFocus(0);  // before it has an associate to pass the focus to
    m_button->SetAssociate(field);
    ASSERT_EQ(m_engine.input.GetFocus(), m_button->GetHandle());

    // OnMessage leaves the message with its caller, so the same object can serve the button and
    // then the label, and is destroyed once after both.
    KeyValues* hotkey = new KeyValues("Hotkey");
    m_button->OnMessage(hotkey, 0);
    Deliver();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"go"}));
    EXPECT_EQ(m_engine.input.GetFocus(), m_button->GetHandle());
    EXPECT_FALSE(m_button->IsSelectedState());

    label->OnMessage(hotkey, 0);
    Deliver();
    EXPECT_EQ(m_engine.input.GetFocus(), field->GetHandle());
    // The count stays at 1: the label has moved the focus without sending a command of its own.
    EXPECT_EQ(Commands().size(), 1u);
    hotkey->Destroy();

    // "PressButton" clicks too.
    KeyValues* press = new KeyValues("PressButton");
    m_button->OnMessage(press, 0);
    // The message is destroyed before the posts are delivered, so the click it caused must not
    // depend on it any longer.
    press->Destroy();
    Deliver();
    EXPECT_EQ(Commands().size(), 2u);
}

// ---- Size and focus rectangle ----

// A label fits its measured content; a button adds 8 pixels each way to
// its measure, which counts the 6-pixel text inset it starts with.
TEST_F(ButtonTest, FitToContentSizesLabelsToTheirMeasureAndButtonsEightMore) {
    const HFont font = m_engine.surface.Fonts().Find("Default");
    // With glyphs 6 wide and 10 tall, the two letters of "OK" measure 12 x 10.
    m_engine.surface.Fonts().SetMetrics(font, {10, 1, 4, 1});  // 6 x 10 a glyph
    tessel::Label label(&m_dialog, "l", "OK");
    Button button(&m_dialog, "b", "OK");
    // Expected sizes: the label is 12 x 10, and the button is 6 + 12 + 8 = 26 wide and 10 + 8 = 18
    // tall. The inset counts in the width alone.
    const struct {
        tessel::Label* control;
        int32_t wide, tall;
    } cases[] = {{&label, 12, 10}, {&button, 6 + 12 + 8, 10 + 8}};
    for (const auto& c : cases) {
        c.control->SetTextFont(font);
        // Starts far larger than the content, so a FitToContent that does nothing, or that can
        // only grow a control, fails the check.
        c.control->SetDimensions(200, 100);
        c.control->FitToContent();
        EXPECT_EQ((std::vector<int32_t>{c.control->GetWidth(), c.control->GetHeight()}),
                  (std::vector<int32_t>{c.wide, c.tall}))
            << c.control->GetName();
    }
}

// A dotted one-pixel frame inside the box, every other pixel, in the
// scheme's focus colour.
TEST_F(ButtonTest, FocusRectIsADottedFrameInTheFocusColour) {
    m_button->ApplyScheme(nullptr);  // focus colour: opaque black by default
    m_engine.surface.SetRasterise(false);
    m_engine.surface.BeginFrame();
    // Leaves an unrelated colour set on the surface. If DrawFocusRect did not set its own, the
    // fills would be logged with 9, 9, 9, 9.
    m_engine.surface.DrawSetColor(Color(9, 9, 9, 9));
    m_button->DrawFocusRect(0, 0, 6, 4);
    std::vector<std::string> grid(4, std::string(6, '.'));
    for (const auto& op : m_engine.surface.Log()) {
        EXPECT_EQ(op.kind, host::SurfaceOp::Kind::Fill);
        EXPECT_EQ((std::vector<int32_t>{op.colour.r, op.colour.g, op.colour.b, op.colour.a}),
                  (std::vector<int32_t>{0, 0, 0, 255}));
        // Replays the logged fills into a character grid. The right and bottom edges of a fill are
        // exclusive, so a one-pixel dot has x1 = x0 + 1.
        for (int32_t y = op.y0; y < op.y1; ++y)
            for (int32_t x = op.x0; x < op.x1; ++x) {
                // Stops the test before a fill outside the 6 x 4 box could index past the grid.
                ASSERT_TRUE(x >= 0 && x < 6 && y >= 0 && y < 4) << x << "," << y;
                grid[static_cast<size_t>(y)][static_cast<size_t>(x)] = 'X';
            }
    }
    // Dots are two apart, counted from the left end of the rows and the top end of the columns.
    // The top row has x = 0, 2 and 4, and the right column adds x = 5 at y = 0 and 2, which is why
    // two dots touch in the top right corner while the bottom right corner stays empty.
    EXPECT_EQ(grid, (std::vector<std::string>{"X.X.XX", "......", "X....X", "X.X.X."}));
}

// ---- Commands ----

TEST_F(ButtonTest, UrlCommandsOpenOnlyWebAddressesAndAlwaysPost) {
    const struct {
        const char* command;
        const char* opened;  // null: nothing opened
    } cases[] = {
        {"url http://a.b", "http://a.b"},
        {"URL https://x.y/z", "https://x.y/z"},
        {"url abc", nullptr},
        {"url file://c/windows/evil.exe", nullptr},
        {"url ftp://host", nullptr},
        {"urlhttp://a.b", nullptr},
    };
    for (const auto& c : cases) {
        m_dialog.commands.clear();
        // The list of shell opens grows over the whole test, so each row compares with the count
        // taken before its click.
        const size_t before = m_engine.system.ShellOpens().size();
        m_button->SetCommandText(c.command);
        m_button->Click();
        Deliver();
        EXPECT_EQ(Commands(), (std::vector<std::string>{c.command})) << c.command;
        const auto& opens = m_engine.system.ShellOpens();
        if (c.opened) {
            ASSERT_EQ(opens.size(), before + 1) << c.command;
            // The "url " prefix is cut off: what is opened is the bare address, with the verb
            // "open".
            EXPECT_EQ(opens.back(), (std::pair<std::string, std::string>{"open", c.opened}));
        } else {
            EXPECT_EQ(opens.size(), before) << c.command;
        }
    }
    // Without a command a click sends nothing.
    m_dialog.commands.clear();
    m_button->SetCommandMessage(nullptr);
    m_button->Click();
    Deliver();
    EXPECT_TRUE(Commands().empty());
}

// ---- Default button and look ----

// Records the default-button messages that reach it.
class DefaultWatcher : public tessel::Panel {
public:
    DefaultWatcher() : Panel(nullptr, "watcher") {
        // The message map is shared by all watchers, so its binding is added once, by the first
        // one constructed. Without the flag a second watcher would add the binding again.
        static bool registered = false;
        if (registered) return;
        registered = true;
        tessel::MessageMap* map = GetMessageMap();
        tessel::LinkMessageMap(map, Panel::GetMessageMap(), &ClassName);
        // Ties the message's pointer value "button" to the argument of OnDefault.
        tessel::AddMessageBinding<&DefaultWatcher::OnDefault>(map, "DefaultButtonSet", tessel::MessageParamType::Pointer,
                                                              "button");
    }
    tessel::MessageMap* GetMessageMap() override {
        static tessel::MessageMap* map = tessel::GetOrCreateMessageMap("TestDefaultWatcher");
        return map;
    }
    void OnDefault(void* button) { seen.push_back(button); }
    static const char* ClassName() { return "TestDefaultWatcher"; }
    std::vector<void*> seen;
};

TEST_F(ButtonTest, SetAsDefaultTwicePostsOnce) {
    DefaultWatcher watcher;
    auto* button = new Button(&watcher, "b", "B");
    button->SetAsDefaultButton(1);
    // The button is the default one already, so this call must not post again.
    button->SetAsDefaultButton(1);
    Deliver();
    // Comparing the whole list checks two things at once: that there was one message, and that it
    // named this button.
    EXPECT_EQ(watcher.seen, (std::vector<void*>{button}));
    EXPECT_TRUE(button->IsDefaultState());
    button->SetAsDefaultButton(0);
    // The state drops at once, before any post is delivered. The delivery below then shows that
    // the watcher hears nothing about a button that stops being the default.
    EXPECT_FALSE(button->IsDefaultState());
    Deliver();
    EXPECT_EQ(watcher.seen.size(), 1u);

    KeyValues* query = new KeyValues("canbedefaultbutton");
    // The answer is written into the query object itself; the return value tells that the query
    // was understood. The caller still owns the object and destroys it.
    EXPECT_TRUE(button->QueryValues(query));
    EXPECT_EQ(query->GetInt("result"), 1);
    query->Destroy();
}

TEST_F(ButtonTest, DisabledButtonNeverLooksDepressedEvenForced) {
    // Forcing gives the pressed look to a button that is neither armed nor selected.
    m_button->SetForcedDepressed(true);
    EXPECT_TRUE(m_button->IsPressedLook());
    m_button->SetEnabled(false);
    m_button->UpdateDepressedLook();
    EXPECT_FALSE(m_button->IsPressedLook());
    // Armed and selected can be set while the button is disabled. They are kept without showing,
    // and give the pressed look at the end, once the button is enabled and no longer forced.
    m_button->SetArmedState(true);
    m_button->SetSelectedState(true);
    EXPECT_FALSE(m_button->IsPressedLook());
    m_button->SetEnabled(true);
    m_button->SetForcedDepressed(false);
    EXPECT_TRUE(m_button->IsPressedLook());  // armed and selected
}

TEST_F(ButtonTest, ColoursAndBorderFollowTheState) {
    // Each colour has its own red value, so a mix-up of text and background, or of two states,
    // shows in the comparison.
    const Color nf(1, 0, 0, 255), nb(2, 0, 0, 255), af(3, 0, 0, 255), ab(4, 0, 0, 255), df(5, 0, 0, 255),
        db(6, 0, 0, 255);
    m_button->SetNormalColors(nf, nb);
    m_button->SetArmedColors(af, ab);
    m_button->SetDepressedColors(df, db);
    // Made-up addresses, told apart by value alone. Nothing in this test may draw or read a border
    // through them.
    tessel::IBorder* normal = reinterpret_cast<tessel::IBorder*>(0x10);
    tessel::IBorder* pressed = reinterpret_cast<tessel::IBorder*>(0x20);
    tessel::IBorder* focus = reinterpret_cast<tessel::IBorder*>(0x30);
    m_button->SetNormalBorder(normal);
    m_button->SetPressedBorder(pressed);
    m_button->SetFocusBorder(focus);

    EXPECT_EQ(m_button->CurrentFgColor(), nf);
    EXPECT_EQ(m_button->PickBorder(false, false, false, false), normal);
    m_button->SetArmedState(true);
    EXPECT_EQ(m_button->CurrentBgColor(), ab);
    m_button->SetSelectedState(true);
    // Armed and selected together take the depressed colours, which win over the armed ones.
    EXPECT_EQ(m_button->CurrentFgColor(), df);
    // With all arguments true the pressed border wins over the focus border. The next check passes
    // just the last one, the key focus, and gets the focus border.
    EXPECT_EQ(m_button->PickBorder(true, true, true, true), pressed);
    EXPECT_EQ(m_button->PickBorder(false, false, false, true), focus);
    m_button->SetAsDefaultButton(1);
    // The default state is read from the button and not from the arguments, so a default button
    // gets the focus border even when all of them are false.
    EXPECT_EQ(m_button->PickBorder(false, false, false, false), focus);
    m_button->SetKeyFocusBorderShown(false);
    // Switching the key focus border off covers both reasons for it: the button is still the
    // default one and the focus argument is true, yet the normal border is picked.
    EXPECT_EQ(m_button->PickBorder(false, false, false, true), normal);
}

// ---- Settings ----

TEST_F(ButtonTest, SettingsCarryCommandDefaultAndSelectedOnlyWhenGiven) {
    Button button(&m_dialog, "b", "B");
    KeyValues* out = new KeyValues("b");
    button.WriteSettings(out);
    EXPECT_EQ(out->FindKey("selected"), nullptr);
    EXPECT_EQ(out->FindKey("command"), nullptr);
    // The fallback of -1 tells a missing key from a stored 0: "default" is written even when it is
    // off, unlike the two keys above.
    EXPECT_EQ(out->GetInt("default", -1), 0);
    out->Destroy();

    KeyValues* in = new KeyValues("b", "command", "doit");
    in->SetInt("default", 1);
    in->SetInt("selected", 1);
    button.ReadSettings(in);
    // The settings are destroyed before the checks, so the button must have taken its own copy of
    // the command.
    in->Destroy();
    EXPECT_TRUE(button.IsSelectedState());
    EXPECT_TRUE(button.IsDefaultState());
    KeyValues* query = new KeyValues("GetCommand");
    EXPECT_TRUE(button.QueryValues(query));
    EXPECT_STREQ(query->GetString("command"), "doit");
    query->Destroy();

    KeyValues* out2 = new KeyValues("b");
    button.WriteSettings(out2);
    EXPECT_STREQ(out2->GetString("command"), "doit");
    EXPECT_EQ(out2->GetInt("default", -1), 1);
    // Unlike in the first output, "selected" is written now, because the settings read above
    // contained it.
    EXPECT_EQ(out2->GetInt("selected", -1), 1);
    out2->Destroy();
    // Matches a part of the description, so text around it may change, but the order and spelling
    // of these three entries may not.
    EXPECT_NE(std::string(button.DescribeSettings()).find("string font, string command, int default"),
              std::string::npos);
}

TEST_F(ButtonTest, FactoriesMakeLabelsAndButtons) {
    for (const char* name : {"Label", "button"}) {
        tessel::Panel* made = CBuildFactoryHelper::CreateControl(name);
        ASSERT_NE(made, nullptr) << name;
        // Compares two truths: the class must be Button exactly when the name asked for was
        // "button". "Label" must therefore give some other class.
        EXPECT_EQ(std::string(made->GetClassName()) == "Button", std::string(name) == "button") << name;
        // The control was made without a parent, so the test has to delete it.
        delete made;
    }
}

}  // namespace
