// The one-line prompt: what it posts, with the caller's context, and how it
// closes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/button.h"
#include "tessel/inputdialog.h"
#include "tessel/label.h"
#include "tessel/textentry.h"

namespace {

// Keeps a copy of every message it is sent.
class Heard : public tessel::Panel {
public:
    Heard() : Panel(nullptr, "heard") {}
    // The list holds clones made in OnMessage, and nothing else frees them, so they are destroyed
    // here.
    ~Heard() override {
        for (KeyValues* m : messages) m->Destroy();
    }
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        // Only names that begin with "Input" are kept, so other traffic to this panel cannot upset
        // the counts. The clone lets the tests read an answer after its delivery has ended.
        if (std::string(message->GetName()).rfind("Input", 0) == 0) messages.push_back(message->Clone());
    }
    std::vector<KeyValues*> messages;
};

// Returns the child names in their stored order, in lower case and without the sender, so cases
// can compare a whole list: an OK answer with a context gives text, newfolder.
std::vector<std::string> ChildNames(KeyValues* message) {
    std::vector<std::string> names;
    // "panel" is the sender, added on delivery. Key names are kept in one
    // table without regard to case: the first spelling seen is the one read.
    for (KeyValues* k = message->GetFirstChild(); k; k = k->GetNextSibling()) {
        std::string name = k->GetName();
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a signed char can hold.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "panel") names.push_back(name);
    }
    return names;
}

class InputDialogTest : public ::testing::Test {
protected:
    void Deliver() {
        // A delivered message may post another, so delivery repeats until nothing is pending.
        // Eight rounds is the ceiling, so a message that keeps posting itself cannot hang the
        // test.
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
        // Deferred deletes run last, after which a closed prompt's handle no longer finds a panel.
        m_engine.toolkit.RunDeferredDeletes();
    }
    host::FakeEngine m_engine;
    // Member order matters: the runtime is built on the engine and the panel comes after both, so
    // destruction in reverse order takes the panel down first.
    qmtest::GuiRuntime m_gui{m_engine};
    Heard heard;
};

TEST_F(InputDialogTest, OkAndCancelPostTheirAnswerWithTheContextAndClose) {
    struct Case {
        const char* command;
        const char* name;
        std::vector<std::string> children;
    } cases[] = {
        {"OK", "InputCompleted", {"text", "newfolder"}},
        {"ok", "InputCompleted", {"text", "newfolder"}},
        {"Cancel", "InputCanceled", {"newfolder"}},
        {"CANCEL", "InputCanceled", {"newfolder"}},
    };
    for (const Case& c : cases) {
        tessel::Frame owner(nullptr, "owner");
        // The owner takes modality before the prompt does, so there is a previous holder for the
        // prompt to give it back to.
        owner.RunModal();
        auto* prompt = new tessel::InputDialog(&heard, "Title", "Name:", "default");
        // The handle is kept because the prompt is gone after Deliver. From then on only the
        // handle may be used, never the pointer.
        const tessel::ToolkitHandle handle = tessel::Panel::ToolkitHandleOf(prompt->GetHandle());
        // The test never destroys the context: DoModal hands it to the prompt, and the command
        // passes it on with the message.
        KeyValues* context = new KeyValues("NewFolder", "kind", "folder");
        prompt->DoModal(context);
        EXPECT_EQ(prompt->GetContext(), context);
        EXPECT_EQ(m_engine.input.GetAppModalSurface(), prompt->GetHandle());
        prompt->GetEntry()->SetText("typed name");
        const size_t before = heard.messages.size();
        prompt->Command(c.command);
        EXPECT_EQ(prompt->GetContext(), nullptr);  // passed on with the message
        Deliver();
        ASSERT_EQ(heard.messages.size(), before + 1) << c.command;
        KeyValues* answer = heard.messages.back();
        EXPECT_STREQ(answer->GetName(), c.name);
        EXPECT_EQ(ChildNames(answer), c.children) << c.command;
        // The context arrives as a subtree under its own name, so its value is read by the path
        // NewFolder/kind.
        EXPECT_STREQ(answer->GetString("NewFolder/kind"), "folder");
        // Only the OK cases list two children; a cancelled prompt sends the context but no text.
        if (c.children.size() == 2) {
            EXPECT_STREQ(answer->GetString("text"), "typed name");
        }
        EXPECT_EQ(tessel::Panel::FromToolkitHandle(handle), nullptr) << c.command;
        // Modality goes back to the window that had it.
        EXPECT_EQ(m_engine.input.GetAppModalSurface(), owner.GetHandle());
        // The owner is destroyed at the end of this round, so modality is released first and the
        // next round starts without a holder.
        m_engine.input.ReleaseAppModalSurface();
    }
}

TEST_F(InputDialogTest, WithoutContextTheAnswerHasOnlyTheTextAndOtherCommandsGoToTheFrame) {
    auto* prompt = new tessel::InputDialog(&heard, "Title", "Name:", "abc");
    const tessel::ToolkitHandle handle = tessel::Panel::ToolkitHandleOf(prompt->GetHandle());
    prompt->DoModal();
    // The frame's own "Close" closes without an answer.
    prompt->Command("Close");
    Deliver();
    EXPECT_TRUE(heard.messages.empty());
    EXPECT_EQ(tessel::Panel::FromToolkitHandle(handle), nullptr);

    prompt = new tessel::InputDialog(&heard, "Title", "Name:", "abc");
    prompt->DoModal(nullptr);
    prompt->Command("OK");
    Deliver();
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(ChildNames(heard.messages[0]), std::vector<std::string>{"text"});
    EXPECT_STREQ(heard.messages[0]->GetString("text"), "abc");
    m_engine.input.ReleaseAppModalSurface();
}

TEST_F(InputDialogTest, StartsWithTheDefaultTextSelectedAndLaysOutItsRows) {
    auto* prompt = new tessel::InputDialog(nullptr, "Title", "Name:", "default");
    EXPECT_EQ(prompt->GetWidth(), 320);
    EXPECT_EQ(prompt->GetHeight(), 120);
    EXPECT_FALSE(prompt->IsResizable());
    EXPECT_TRUE(prompt->GetEntry()->AllTextSelected());
    EXPECT_STREQ(prompt->GetEntry()->GetName(), "Text");
    EXPECT_STREQ(prompt->GetPrompt()->GetName(), "Prompt");
    EXPECT_TRUE(prompt->GetListeners().Count() == 0);  // no parent, no target

    struct Case {
        bool small;
        int32_t top;
    } cases[] = {{false, 30}, {true, 15}};
    for (const Case& c : cases) {
        prompt->UseSmallCaption(c.small);
        prompt->SetDimensions(400, 200);
        prompt->DoLayout();
        int32_t x, y, w, h;
        prompt->GetPrompt()->GetRect(x, y, w, h);
        EXPECT_EQ(x, 24);
        EXPECT_EQ(y, c.top);
        // 400 less a margin of 24 on both sides leaves 352. The entry starts 30 below the prompt,
        // at 60 with the normal caption and 45 with the small one.
        EXPECT_EQ(w, 352);
        EXPECT_EQ(h, 24);
        prompt->GetEntry()->GetRect(x, y, w, h);
        EXPECT_EQ(y, c.top + 30);
        EXPECT_EQ(h, 100);
        prompt->GetOkButton()->GetRect(x, y, w, h);
        EXPECT_EQ(x, 228);
        EXPECT_EQ(y, 170);
        prompt->GetCancelButton()->GetRect(x, y, w, h);
        // Cancel ends at 304 + 72 = 376, which leaves the same margin of 24 on the right. OK
        // starts 76 further left, at 228.
        EXPECT_EQ(x, 304);
        EXPECT_EQ(w, 72);
    }

    prompt->SetMultiline(true);
    EXPECT_TRUE(prompt->GetEntry()->IsMultiline());
    prompt->SetMultiline(false);
    EXPECT_FALSE(prompt->GetEntry()->IsMultiline());
    // This prompt was never run or closed, so no deferred delete is due and the test frees it
    // itself.
    delete prompt;
}

}  // namespace
