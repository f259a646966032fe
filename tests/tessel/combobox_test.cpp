// The combo box's items as the dialogs use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/combobox.h"

namespace {

class Heard : public tessel::Panel {
public:
    Heard() : Panel(nullptr, "heard") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        auto* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        senders.push_back(m->GetPtr("panel"));
    }
    std::vector<std::string> names;
    std::vector<void*> senders;
};

class ComboBoxTest : public ::testing::Test {
protected:
    std::string Text() {
        char text[64];
        box.GetText(text, sizeof text);
        return text;
    }
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::ComboBox box{nullptr, "box", 6, false};
    Heard heard;
};

TEST_F(ComboBoxTest, ActivatingAnItemShowsItsTextAndTellsTheListeners) {
    box.AddListener(&heard);
    KeyValues* data = new KeyValues("d", "drive", "C:\\");
    const int32_t c = box.AddItem("C:\\", data);
    data->SetString("drive", "D:\\");
    const int32_t d = box.AddItem("D:\\", data);
    data->Destroy();  // the box keeps copies
    EXPECT_EQ(box.GetItemCount(), 2);
    EXPECT_NE(c, d);
    EXPECT_EQ(box.GetActiveItem(), -1);
    EXPECT_EQ(box.GetActiveItemUserData(), nullptr);
    EXPECT_FALSE(box.IsEditable());
    EXPECT_EQ(box.VisibleLines(), 6);

    box.ActivateItem(d);
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(Text(), "D:\\");
    EXPECT_EQ(box.GetActiveItem(), d);
    EXPECT_STREQ(box.GetActiveItemUserData()->GetString("drive"), "D:\\");
    ASSERT_EQ(heard.names, std::vector<std::string>{"TextChanged"});
    EXPECT_EQ(heard.senders[0], &box);

    box.ActivateItem(99);  // unknown: nothing changes
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(box.GetActiveItem(), d);
    EXPECT_EQ(heard.names.size(), 1u);
}

TEST_F(ComboBoxTest, UpdateKeepsDataUnlessGivenAndRemoveAllKeepsTheText) {
    KeyValues* data = new KeyValues("d", "drive", "C:\\");
    const int32_t id = box.AddItem("C:\\", data);
    data->Destroy();
    box.ActivateItem(id);
    EXPECT_TRUE(box.UpdateItem(id, "C:\\games\\", nullptr));
    char text[32];
    box.GetItemText(id, text, sizeof text);
    EXPECT_STREQ(text, "C:\\games\\");
    EXPECT_STREQ(box.GetItemUserData(id)->GetString("drive"), "C:\\");
    KeyValues* other = new KeyValues("d", "drive", "E:\\");
    EXPECT_TRUE(box.UpdateItem(id, "E:\\", other));
    other->Destroy();
    EXPECT_STREQ(box.GetItemUserData(id)->GetString("drive"), "E:\\");
    EXPECT_FALSE(box.UpdateItem(id + 1, "x", nullptr));
    box.GetItemText(id, text, 4);  // bounded
    EXPECT_STREQ(text, "E:\\");

    box.RemoveAll();
    EXPECT_EQ(box.GetItemCount(), 0);
    EXPECT_EQ(box.GetActiveItem(), -1);
    EXPECT_EQ(Text(), "C:\\");  // the text shown stays
    box.GetItemText(id, text, sizeof text);
    EXPECT_STREQ(text, "");
}

}  // namespace
