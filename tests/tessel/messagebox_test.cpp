// The message box: its size and place, what its buttons post and when it
// closes; and the divider it sits beside in the layout editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/button.h"
#include "tessel/divider.h"
#include "tessel/label.h"
#include "tessel/messagebox.h"

namespace {

using tessel::MessageBox;
using tessel::Panel;

class Heard : public Panel {
public:
    Heard() : Panel(nullptr, "heard") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        auto* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        commands.emplace_back(m->GetString("command", "<none>"));
    }
    std::vector<std::string> names, commands;
};

class MessageBoxTest : public ::testing::Test {
protected:
    MessageBoxTest() { m_engine.surface.SetScreenSize(1024, 768); }
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
        m_engine.toolkit.RunDeferredDeletes();
    }
    tessel::IScheme* Scheme() { return m_engine.schemes.GetIScheme(m_engine.schemes.GetDefaultScheme()); }
    // A box with a text, shown and settled; handle kept to see it go.
    MessageBox* Show(const char* text, tessel::Frame* over = nullptr) {
        auto* box = new MessageBox("Title", text);
        box->AddActionTarget(&heard);
        box->ShowWindow(over);
        box->ApplyScheme(Scheme());
        box->DoLayout();
        handle = Panel::ToolkitHandleOf(box->GetHandle());
        return box;
    }
    bool Alive() { return Panel::FromToolkitHandle(handle) != nullptr; }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Heard heard;
    tessel::ToolkitHandle handle = tessel::kInvalidToolkitHandle;
};

TEST_F(MessageBoxTest, SizesAroundItsTextAndCentresOnTheScreenOrItsFrame) {
    MessageBox* box = Show("first line of the message\nand a second");
    int32_t cw = 0, ct = 0;
    box->GetMessageLabel()->MeasureContent(cw, ct);
    ASSERT_GT(cw, 0);
    int32_t x, y, w, h;
    box->GetRect(x, y, w, h);
    EXPECT_EQ(w, cw + 100);
    EXPECT_EQ(h, ct + 100);
    EXPECT_EQ(x, (1024 - w) / 2);
    EXPECT_EQ(y, (768 - h) / 2);
    // The label is sized to its text and centred on x + right / 2.
    int32_t cx, cy, cwide, ctall;
    box->GetClientArea(cx, cy, cwide, ctall);
    int32_t lx, ly, lw, lh;
    box->GetMessageLabel()->GetRect(lx, ly, lw, lh);
    EXPECT_EQ(lw, cw);
    EXPECT_EQ(lh, ct);
    EXPECT_EQ(lx, cx + (cx + cwide) / 2 - cw / 2);
    EXPECT_EQ(ly, cy + 15);
    // OK alone: centred under the text, 15 pixels off the bottom.
    int32_t ox, oy, ow, oh;
    box->GetOkButton()->GetRect(ox, oy, ow, oh);
    EXPECT_EQ(ox, cx + (cx + cwide) / 2 - ow / 2);
    EXPECT_EQ(oy, cy + ctall - oh - 15);
    delete box;

    tessel::Frame owner(nullptr, "owner");
    owner.SetRect(100, 50, 600, 500);
    MessageBox* over = Show("short", &owner);
    over->GetMessageLabel()->MeasureContent(cw, ct);
    // Centred as sized for its text; a layout may widen it for its buttons.
    over->GetPosition(x, y);
    EXPECT_EQ(x, 100 + (600 - (cw + 100)) / 2);
    EXPECT_EQ(y, 50 + (500 - (ct + 100)) / 2);
    delete over;
}

// A fixed-width font whose glyphs are 10 pixels wide and 20 tall: the two
// lines of 29 characters and the label's inset make a 300 x 40 text.
TEST_F(MessageBoxTest, ATextOf300By40MakesABoxOf400By140) {
    host::GuiFonts& fonts = m_engine.surface.Fonts();
    const HFont font = fonts.Add("Box20", "Default", 20);
    ASSERT_NE(font, 0u);
    fonts.SetMetrics(font, {20, 0, 10, 0});
    auto* box = new MessageBox("Title", "abcdefghijklmnopqrstuvwxyzabc\nabcdefghijklmnopqrstuvwxyzabc");
    box->GetMessageLabel()->SetTextFont(font);
    int32_t cw = 0, ct = 0;
    box->GetMessageLabel()->MeasureContent(cw, ct);
    ASSERT_EQ(cw, 300);
    ASSERT_EQ(ct, 40);
    box->ShowWindow();
    box->ApplyScheme(Scheme());
    EXPECT_EQ(box->GetWidth(), 400);
    EXPECT_EQ(box->GetHeight(), 140);
    int32_t x = 0, y = 0;
    box->GetPosition(x, y);
    EXPECT_EQ(x, (1024 - 400) / 2);
    EXPECT_EQ(y, (768 - 140) / 2);
    delete box;
}

TEST_F(MessageBoxTest, OkPostsItsCommandOnlyWhenOneIsSetAndThenCloses) {
    MessageBox* box = Show("text");
    box->Command("OnOk");
    Deliver();
    EXPECT_TRUE(heard.names.empty());
    EXPECT_FALSE(Alive());

    box = Show("text");
    box->SetOkCommand("x");
    box->Command("onok");  // any letter case
    Deliver();
    ASSERT_EQ(heard.names, std::vector<std::string>{"Command"});
    EXPECT_EQ(heard.commands[0], "x");
    EXPECT_FALSE(Alive());

    // A message of the caller's own, and a command it does not know: that
    // closes the box too, telling nobody.
    box = Show("text");
    box->SetOkCommand(new KeyValues("Saved", "command", "y"));
    box->Command("Unknown");
    Deliver();
    EXPECT_EQ(heard.names.size(), 1u);
    EXPECT_FALSE(Alive());

    // The cancel button has no message, and is hidden.
    box = Show("text");
    EXPECT_FALSE(box->GetCancelButton()->IsShown());
    box->Command("OnCancel");
    Deliver();
    EXPECT_EQ(heard.names.size(), 1u);
    EXPECT_FALSE(Alive());
}

TEST_F(MessageBoxTest, AfterSetCloseButtonShownItsCommandsLeaveItOpen) {
    MessageBox* box = Show("text");
    box->SetOkCommand("again");
    box->SetCloseButtonShown(true);
    box->Command("OnOk");
    box->Command("OnOk");
    Deliver();
    EXPECT_EQ(heard.commands, (std::vector<std::string>{"again", "again"}));
    ASSERT_TRUE(Alive());
    EXPECT_TRUE(box->IsShown());
    // "ShutdownRequest" still closes it.
    box->PostMessage(box, new KeyValues("ShutdownRequest"));
    Deliver();
    EXPECT_FALSE(Alive());
}

TEST_F(MessageBoxTest, ModalOverAModalFrameHandsModalityBack) {
    tessel::Frame owner(nullptr, "owner");
    owner.RunModal();
    MessageBox::ResetShownRecord();
    auto* box = new MessageBox("#title", "#text", &owner);
    EXPECT_FALSE(box->IsShown());
    box->DoModal(&owner);
    EXPECT_TRUE(box->IsShown());
    EXPECT_TRUE(box->WasShownModal());
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), box->GetHandle());
    EXPECT_EQ(MessageBox::ShownCount(), 1);
    EXPECT_EQ(MessageBox::LastShown(), box);
    EXPECT_STREQ(box->TitleText(), "#title");
    EXPECT_STREQ(box->MessageText(), "#text");
    box->Command("OnOk");
    Deliver();
    EXPECT_EQ(MessageBox::LastShown(), nullptr);
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), owner.GetHandle());
    m_engine.input.ReleaseAppModalSurface();
}

TEST_F(MessageBoxTest, TwoButtonsSplitTheWidthFromTheOkButtonsSize) {
    MessageBox* box = Show("a much longer line of message text");
    box->GetCancelButton()->SetShown(true);
    box->GetCancelButton()->SetDimensions(300, 40);
    // Positions come from the client area as it was before the box widens
    // for its two buttons.
    int32_t cx, cy, cw, ch;
    box->GetClientArea(cx, cy, cw, ch);
    const int32_t right = cx + cw;
    box->DoLayout();
    int32_t ox, oy, ow, oh, kx, ky, kw, kh;
    box->GetOkButton()->GetRect(ox, oy, ow, oh);
    box->GetCancelButton()->GetRect(kx, ky, kw, kh);
    EXPECT_EQ(ox, cx + right / 4 - ow / 2);
    EXPECT_EQ(kx, cx + 3 * right / 4 - ow / 2);  // from the OK button's width
    EXPECT_EQ(ky, oy);
    EXPECT_EQ(kw, 300);  // each keeps its own size
    EXPECT_EQ(kh, 40);
    EXPECT_GE(box->GetWidth(), 2 * (ow + kw) + 30);
    delete box;
}

TEST_F(MessageBoxTest, FactoryMakesABoxAndADividerWithTheirStartingLooks) {
    Panel* made = CBuildFactoryHelper::CreateControl("MessageBox");
    auto* box = dynamic_cast<MessageBox*>(made);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->TitleText(), "MessageBox");
    EXPECT_STREQ(box->MessageText(), "MessageBoxText");
    EXPECT_EQ(box->GetParent(), nullptr);
    EXPECT_TRUE(box->DeletesWhenClosed());
    EXPECT_FALSE(box->IsResizable());
    delete box;

    Panel* divider = CBuildFactoryHelper::CreateControl("Divider");
    ASSERT_NE(dynamic_cast<tessel::Divider*>(divider), nullptr);
    EXPECT_EQ(divider->GetWidth(), 128);
    EXPECT_EQ(divider->GetHeight(), 2);
    EXPECT_STREQ(divider->GetClassName(), "Divider");
    const tessel::SchemeHandle sunken =
        m_engine.schemes.AddIdentityScheme("Sunken", R"("Scheme" { "Borders" { "ButtonDepressedBorder" { "inset" "1 1 1 1" } } })");
    tessel::IScheme* scheme = m_engine.schemes.GetIScheme(sunken);
    ASSERT_NE(scheme->GetBorder("ButtonDepressedBorder"), nullptr);
    divider->ApplyScheme(scheme);
    EXPECT_EQ(divider->GetBorder(), scheme->GetBorder("ButtonDepressedBorder"));
    delete divider;
}

}  // namespace
