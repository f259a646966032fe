// The tree view's nodes, selection and lazy children.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/textruns.h"
#include "tessel/imageset.h"
#include "tessel/toolkit.h"
#include "tessel/treeview.h"

namespace {

// Adds two children to a node each time it is asked.
class GrowingTree : public tessel::TreeView {
public:
    GrowingTree() : TreeView(nullptr, "tree") {}
    void GenerateChildrenOfNode(int32_t index) override {
        ++asked;
        for (const char* name : {"one", "two"}) {
            KeyValues* data = new KeyValues("node", "Text", name);
            AddItem(data, index);
            data->Destroy();
        }
    }
    int32_t asked = 0;
};

class Heard : public tessel::Panel {
public:
    Heard() : Panel(nullptr, "heard") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        names.emplace_back(const_cast<KeyValues*>(message)->GetName());
    }
    std::vector<std::string> names;
};

KeyValues* Node(const char* text, int32_t expand) {
    KeyValues* data = new KeyValues("node", "Text", text);
    data->SetInt("Expand", expand);
    return data;
}

class TreeViewTest : public ::testing::Test {
protected:
    int32_t Add(const char* text, int32_t expand, int32_t parent) {
        KeyValues* data = Node(text, expand);
        const int32_t index = tree.AddItem(data, parent);
        data->Destroy();
        return index;
    }
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    GrowingTree tree;
};

TEST_F(TreeViewTest, NodesKeepTheirParentsAndOrder) {
    EXPECT_EQ(tree.GetRootItemIndex(), -1);
    const int32_t root = Add("root", 1, -1);
    const int32_t a = Add("a", 0, root);
    const int32_t b = Add("b", 1, root);
    const int32_t a1 = Add("a1", 0, a);
    EXPECT_EQ(Add("orphan", 0, 42), -1);
    EXPECT_EQ(tree.GetRootItemIndex(), root);
    EXPECT_EQ(tree.GetNumChildren(root), 2);
    EXPECT_EQ(tree.GetChild(root, 0), a);
    EXPECT_EQ(tree.GetChild(root, 1), b);
    EXPECT_EQ(tree.GetChild(root, 2), -1);
    EXPECT_EQ(tree.GetItemParent(a1), a);
    EXPECT_EQ(tree.GetItemParent(root), -1);
    EXPECT_STREQ(tree.GetItemData(a1)->GetString("Text"), "a1");
    EXPECT_EQ(tree.GetItemData(99), nullptr);

    // A new root replaces the whole tree.
    const int32_t fresh = Add("fresh", 0, -1);
    EXPECT_EQ(tree.GetItemCount(), 1);
    EXPECT_EQ(tree.GetRootItemIndex(), fresh);
    EXPECT_FALSE(tree.IsItemIndexValid(a1));
}

TEST_F(TreeViewTest, OpeningGeneratesChildrenOnceAndOnlyWhenOffered) {
    const int32_t root = Add("root", 1, -1);
    const int32_t leaf = Add("leaf", 0, root);
    const int32_t branch = Add("branch", 1, root);
    tree.ExpandItem(leaf, true);
    EXPECT_EQ(tree.asked, 0);
    EXPECT_TRUE(tree.IsItemExpanded(leaf));
    tree.ExpandItem(branch, true);
    tree.ExpandItem(branch, false);
    tree.ExpandItem(branch, true);
    EXPECT_EQ(tree.asked, 1);
    EXPECT_EQ(tree.GetNumChildren(branch), 2);
    // The root already has children: nothing is generated for it.
    tree.ExpandItem(root, true);
    EXPECT_EQ(tree.asked, 1);
}

TEST_F(TreeViewTest, SelectionAndImages) {
    Heard heard;
    tree.AddListener(&heard);
    const int32_t root = Add("root", 0, -1);
    const int32_t a = Add("a", 0, root);
    const int32_t b = Add("b", 0, root);
    tree.AddSelectedItem(a, true, false);
    tree.AddSelectedItem(b, false, false);
    EXPECT_TRUE(tree.IsItemSelected(a));
    EXPECT_EQ(tree.GetFirstSelectedItem(), a);
    tree.AddSelectedItem(b, true, false);
    EXPECT_FALSE(tree.IsItemSelected(a));
    EXPECT_EQ(tree.GetFirstSelectedItem(), b);
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(heard.names, std::vector<std::string>(3, "TreeViewItemSelected"));
    tree.ClearSelection();
    EXPECT_EQ(tree.GetFirstSelectedItem(), -1);
    tree.AddSelectedItem(-5, true, false);
    EXPECT_EQ(tree.GetFirstSelectedItem(), -1);
    m_engine.toolkit.DeliverDuePosts();
    EXPECT_EQ(heard.names.size(), 3u);  // an unknown node selects nothing and tells no one

    // An owned image set is deleted when replaced (the sanitizer checks).
    tree.SetImageList(new tessel::ImageSet(false), true);
    auto* kept = new tessel::ImageSet(false);
    tree.SetImageList(kept, false);
    EXPECT_EQ(tree.GetImageList(), kept);
    tree.SetImageList(nullptr, false);
    delete kept;
}

TEST_F(TreeViewTest, PaintsTheOpenedPartIndented) {
    const int32_t root = Add("root", 1, -1);
    const int32_t a = Add("a", 0, root);
    Add("a1", 0, a);  // under a closed node: not painted
    Add("b", 0, root);
    tree.ExpandItem(root, true);
    tree.AddSelectedItem(a, true, false);
    tree.SetRect(0, 0, 200, 200);
    // The lines are drawn in the scheme's font.
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    tree.ApplyScheme(schemes->GetIScheme(schemes->GetDefaultScheme()));
    m_engine.surface.BeginFrame();
    m_engine.panels.PaintTraverse(tree.GetHandle(), true, true);
    std::vector<std::pair<std::string, int32_t>> lines;  // text, indent
    std::vector<int32_t> textY, fillY;
    for (const host::SurfaceOp& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Fill) fillY.push_back(op.y0);
    for (const qmtest::TextRun& run : qmtest::TextRuns(m_engine.surface)) {
        textY.push_back(run.y0);
        lines.emplace_back(std::string(run.text.begin(), run.text.end()), run.x0);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].first, "root");
    EXPECT_EQ(lines[1].first, "a");
    EXPECT_EQ(lines[2].first, "b");
    EXPECT_EQ(lines[1].second - lines[0].second, 16);
    EXPECT_EQ(lines[2].second, lines[1].second);
    // The selected line has a band behind it.
    EXPECT_NE(std::find(fillY.begin(), fillY.end(), textY[1]), fillY.end());
    EXPECT_EQ(std::find(fillY.begin(), fillY.end(), textY[2]), fillY.end());
}

}  // namespace
