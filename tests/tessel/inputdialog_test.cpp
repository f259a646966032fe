// The one-line prompt and the message box: what they tell and how they close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/inputdialog.h"
#include "tessel/messagebox.h"
#include "tessel/textentry.h"

namespace {

class Heard : public tessel::Panel {
public:
    Heard() : Panel(nullptr, "heard") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        auto* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        texts.emplace_back(m->GetString("text", "<none>"));
    }
    std::vector<std::string> names, texts;
};

class PromptTest : public ::testing::Test {
protected:
    void Deliver() {
        m_engine.toolkit.DeliverDuePosts();
        m_engine.toolkit.RunDeferredDeletes();
    }
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Heard heard;
};

TEST_F(PromptTest, InputDialogTellsTheTextOrTheCancelAndGoes) {
    struct Case {
        const char* command;
        const char* name;
        const char* text;
    } cases[] = {{"OK", "InputCompleted", "typed name"}, {"Cancel", "InputCanceled", "<none>"}};
    for (const Case& c : cases) {
        auto* prompt = new tessel::InputDialog(nullptr, "Title", "Name:", "default");
        const tessel::ToolkitHandle handle = tessel::Panel::ToolkitHandleOf(prompt->GetHandle());
        prompt->AddListener(&heard);
        prompt->SetMultiline(false);
        EXPECT_FALSE(prompt->IsMultiline());
        KeyValues* context = new KeyValues("NewFolder");
        prompt->RunModal(context);
        context->Destroy();
        EXPECT_STREQ(prompt->GetContext()->GetName(), "NewFolder");
        EXPECT_EQ(m_engine.input.GetAppModalSurface(), prompt->GetHandle());
        char text[32];
        prompt->GetEntry()->GetText(text, sizeof text);
        EXPECT_STREQ(text, "default");
        prompt->GetEntry()->SetText("typed name");
        prompt->Command(c.command);
        Deliver();
        ASSERT_EQ(heard.names.back(), c.name);
        EXPECT_EQ(heard.texts.back(), c.text);
        EXPECT_EQ(tessel::Panel::FromToolkitHandle(handle), nullptr) << c.command;
        EXPECT_EQ(m_engine.input.GetAppModalSurface(), 0u);
    }
}

TEST_F(PromptTest, MessageBoxRecordsWhatItShowedAndGivesModalityBack) {
    tessel::MessageBox::ResetShownRecord();
    tessel::Frame owner(nullptr, "owner");
    owner.RunModal();
    auto* box = new tessel::MessageBox("#title", "#text", &owner);
    EXPECT_FALSE(box->WasShown());
    box->DoModal(&owner);
    EXPECT_EQ(tessel::MessageBox::ShownCount(), 1);
    EXPECT_EQ(tessel::MessageBox::LastShown(), box);
    EXPECT_STREQ(box->TitleText(), "#title");
    EXPECT_STREQ(box->MessageText(), "#text");
    EXPECT_TRUE(box->WasShownModal());
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), box->GetHandle());
    box->Command("OK");
    Deliver();
    EXPECT_EQ(tessel::MessageBox::LastShown(), nullptr);  // gone once closed
    EXPECT_EQ(m_engine.input.GetAppModalSurface(), owner.GetHandle());

    auto* plain = new tessel::MessageBox("t", std::string(400, 'x').c_str());
    plain->ShowWindow();
    EXPECT_FALSE(plain->WasShownModal());
    EXPECT_EQ(std::string(plain->MessageText()).size(), 255u);  // kept text is bounded
    EXPECT_EQ(tessel::MessageBox::ShownCount(), 2);
    delete plain;
    m_engine.input.ReleaseAppModalSurface();
}

}  // namespace
