// The tree view and its rows: the item table, sorted siblings, selection and
// its messages, scrolling, generated children, keys and in-place editing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"
#include "tessel/treenode.h"
#include "tessel/treeview.h"

namespace {

using Kind = host::GuiEvent::Kind;
using tessel::TreeNode;

// Generates the children it was told to for a node, and records the hooks.
class Tree : public tessel::TreeView {
public:
    // The tree starts with no parent; the fixture hangs it under the engine's panel root before
    // any test body runs.
    Tree() : TreeView(nullptr, "tree") {}
    // The call is counted before anything is added, so a node with nothing to generate still shows
    // up in asked. Indexing toGenerate with an unknown index inserts an empty list, and the loop
    // then adds nothing. Each KeyValues is destroyed right after AddItem, yet tests read the
    // item's data afterwards, so item data must not depend on the caller's object staying alive.
    void GenerateChildrenOfNode(int32_t index) override {
        ++asked[index];
        for (const std::string& text : toGenerate[index]) {
            KeyValues* data = new KeyValues("node", "Text", text.c_str());
            AddItem(data, index);
            data->Destroy();
        }
    }
    // One string per report, such as "1:name->renamed" for item 1, lets a test compare index, old
    // text and new text in one go.
    void OnLabelChanged(int32_t index, const char* original, const char* changed) override {
        labelChanges.push_back(std::to_string(index) + ":" + original + "->" + changed);
    }
    // Recorded as "index@x,y", for example "1@60,25", so that a test can check the item and the
    // cursor position together.
    void GenerateContextMenu(int32_t index, int32_t x, int32_t y) override {
        menus.push_back(std::to_string(index) + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    std::map<int32_t, std::vector<std::string>> toGenerate;
    std::vector<std::string> menus;
    std::map<int32_t, int32_t> asked;
    std::vector<std::string> labelChanges;
};

// Action target of the tree. It appends to names and items once per message, so the entries at the
// same position in both belong to the same message.
class Heard : public tessel::Panel {
public:
    Heard() : Panel(nullptr, "heard") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        // The cast is there to call the getters; the message is read and not changed. The default
        // -99 marks a message without an itemIndex and can't be mistaken for -1, the tree's answer
        // for no item.
        auto* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        items.push_back(m->GetInt("itemIndex", -99));
    }
    std::vector<std::string> names;
    std::vector<int32_t> items;
};

// A strict less-than on the "name" key, not on "Text". For equal names it returns false both ways
// round, so the tree must settle the order of equal siblings by itself.
bool ByName(KeyValues* a, KeyValues* b) { return std::string(a->GetString("name")) < b->GetString("name"); }

// Gives each test a 200 by 200 tree at the origin of the engine's panel root, with heard
// listening. Because the tree sits at 0,0, the points that tests send as screen coordinates are
// tree coordinates as well.
class TreeViewTest : public ::testing::Test {
protected:
    TreeViewTest() {
        tree.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        tree.SetRect(0, 0, 200, 200);
        tree.AddActionTarget(&heard);
        Frame();  // the scheme: its font sets the row height
    }
    // The items go while tree is still a whole Tree and while heard, m_gui and m_engine exist,
    // because a destructor's body runs before its members are destroyed.
    ~TreeViewTest() override { tree.RemoveAll(); }
    // Returns the new item's index, or -1 when the parent is no item. A parent of -1 makes a root.
    // An expand of 1 gives the row an expand box before it has children. The name is the sort key
    // that ByName reads, and it is left out of the data when null.
    int32_t Add(const char* text, int32_t parent, int32_t expand = 0, const char* name = nullptr) {
        KeyValues* data = new KeyValues("node", "Text", text);
        data->SetInt("Expand", expand);
        if (name) data->SetString("name", name);
        const int32_t index = tree.AddItem(data, parent);
        data->Destroy();
        return index;
    }
    // Reads the texts from the item data, not from the labels, so the result shows the order in
    // the item table whether or not the rows are expanded or laid out. An invalid parent has 0
    // children and gives an empty list.
    std::vector<std::string> ChildTexts(int32_t parent) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < tree.GetNumChildren(parent); ++i)
            texts.emplace_back(tree.GetItemData(tree.GetChild(parent, i))->GetString("Text"));
        return texts;
    }
    void Frame(uint32_t ms = 16) { m_engine.guiPump.RunFrame(ms); }
    // Everything in the list is queued before one 16 ms frame runs. Events that have to fall into
    // different frames need separate calls.
    void Events(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    // A left click at a point of the tree view (screen = tree coordinates).
    void Click(int32_t x, int32_t y) {
        // Press and release take one frame each, so two Click calls in a row put their presses
        // only about 32 ms apart, which counts as a double click. Tests that want two single
        // clicks run a long Frame between them.
        Events({{Kind::CursorMove, x, y}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
        Events({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    }
    // Handling a message may post another one, so delivery repeats until nothing is pending. The
    // limit of 8 rounds keeps messages that go on posting from hanging the test.
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // Rows of 20 pixels: a font 18 tall.
    void UseRowsOf20() {
        // The row height comes out as the font height plus 2, here 18 + 2 = 20. Tests that click
        // at fixed points call this first, since their y values are worked out as row * 20.
        const HFont font = m_engine.surface.Fonts().Add("Rows18", "Default", 18);
        tree.SetFont(font);
        ASSERT_EQ(tree.GetRowHeight(), 20);
    }
    // Calls the row's handler directly, past the event pump and focus. At least one item must be
    // selected, or there is no row to type into.
    void Type(int32_t key) {
        // Keys go to the row of the first selected item, as focus would have it.
        tree.GetNode(tree.GetFirstSelectedItem())->HandleKeyCodeTyped(key);
    }

    // The order of these members matters: they are built from top to bottom and destroyed from
    // bottom to top. The tree therefore goes before the panel it sends messages to, and both go
    // before the runtime and the engine.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Heard heard;
    Tree tree;
};

// ---- Items ------------------------------------------------------------------------

TEST_F(TreeViewTest, TheItemTableKeepsParentsChildrenAndReusesSlots) {
    EXPECT_EQ(tree.GetRootItemIndex(), -1);
    const int32_t root = Add("root", -1);
    const int32_t a = Add("a", root);
    const int32_t b = Add("b", root);
    const int32_t a1 = Add("a1", a);
    EXPECT_EQ(tree.GetItemCount(), 4);
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"a", "b"}));  // adding order without a sort
    EXPECT_EQ(tree.GetItemParent(a1), a);
    EXPECT_EQ(tree.GetItemParent(root), -1);
    EXPECT_EQ(tree.GetNextChildItemIndex(a), b);
    EXPECT_EQ(tree.GetPrevChildItemIndex(a), -1);
    EXPECT_EQ(tree.GetPrevChildItemIndex(b), a);
    // Capacity counts slots, not items, so it may be larger than the item count and is checked as
    // a lower bound.
    EXPECT_GE(tree.GetItemCapacity(), 4);

    // Indexes outside the table are answered, never read.
    for (int32_t bad : {-1, 99, 70000}) {
        EXPECT_EQ(tree.GetNumChildren(bad), 0) << bad;
        EXPECT_EQ(tree.GetChild(bad, 0), -1) << bad;
        EXPECT_EQ(tree.GetItemParent(bad), -1) << bad;
        EXPECT_EQ(tree.GetItemData(bad), nullptr) << bad;
        EXPECT_FALSE(tree.ModifyItem(bad, nullptr)) << bad;
    }
    EXPECT_EQ(tree.GetChild(root, 2), -1);
    // A parent that is no item adds nothing.
    EXPECT_EQ(Add("orphan", 42), -1);
    EXPECT_EQ(tree.GetItemCount(), 4);

    // Removing frees the slot for the next item.
    tree.RemoveItem(b, false);
    EXPECT_FALSE(tree.IsItemIndexValid(b));
    EXPECT_EQ(Add("c", root), b);
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"a", "c"}));
}

TEST_F(TreeViewTest, SortedSiblingsStayInNameOrderAndEqualKeysInAddingOrder) {
    // The orders make a new item land at the front, in the middle and at the end of its siblings.
    // With b, c, a the last one goes before both others; with b, a, c it goes after them.
    const std::vector<std::vector<const char*>> orders = {
        {"b", "a", "c"}, {"c", "b", "a"}, {"a", "b", "c"}, {"b", "c", "a"}};
    for (const auto& order : orders) {
        tree.RemoveAll();
        tree.SetSortFunc(&ByName);
        const int32_t root = Add("root", -1);
        for (const char* name : order) Add(name, root, 0, name);
        EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"a", "b", "c"})) << order[0] << order[1] << order[2];
    }
    // The sort function is not set again here, yet the order below is still sorted: RemoveAll
    // drops the items and keeps the function.
    tree.RemoveAll();
    const int32_t root = Add("root", -1);
    Add("b", root, 0, "b");
    Add("m1", root, 0, "m");
    Add("a", root, 0, "a");
    Add("m2", root, 0, "m");
    Add("m3", root, 0, "m");
    Add("z", root, 0, "z");
    // The three m items share the name "m" and differ in their text. Each new one goes behind the
    // equal ones already there, so m2 follows m1 although "a" was added between them.
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"a", "b", "m1", "m2", "m3", "z"}));
}

TEST_F(TreeViewTest, ModifyItemMovesAnItemOnlyWhenItLeavesItsOrder) {
    tree.SetSortFunc(&ByName);
    const int32_t root = Add("root", -1);
    const int32_t a = Add("a", root, 0, "a");
    Add("c", root, 0, "c");
    Add("e", root, 0, "e");
    // Replaces text and sort key together. The item keeps its index a through every move among its
    // siblings, which is why the same index works for each call.
    auto rename = [&](const char* text, const char* name) {
        KeyValues* data = new KeyValues("node", "Text", text);
        data->SetString("name", name);
        EXPECT_TRUE(tree.ModifyItem(a, data));
        data->Destroy();
    };
    rename("b", "b");  // still first
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"b", "c", "e"}));
    // "d" now sorts after "c" and before "e", so the item moves from first to second place. The
    // next two renames take it to the end and back to the front.
    rename("d", "d");
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"c", "d", "e"}));
    rename("f", "f");
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"c", "e", "f"}));
    rename("a", "a");
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_STREQ(tree.GetItemData(a)->GetString("Text"), "a");
}

TEST_F(TreeViewTest, RemovingAnItemTakesItsSubtreeOutOfTableAndSelection) {
    const int32_t root = Add("root", -1);
    const int32_t a = Add("a", root);
    const int32_t a1 = Add("a1", a);
    const int32_t a11 = Add("a11", a1);
    const int32_t b = Add("b", root);
    // With false as the second argument each call adds to the selection, so three items are
    // selected here, two of them inside the subtree about to be removed.
    tree.AddSelectedItem(a11, false, false);
    tree.AddSelectedItem(a1, false, false);
    tree.AddSelectedItem(b, false, false);
    tree.RemoveItem(a, false);
    // Five items less a, a1 and a11 leave root and b.
    EXPECT_EQ(tree.GetItemCount(), 2);
    for (int32_t gone : {a, a1, a11}) EXPECT_FALSE(tree.IsItemIndexValid(gone)) << gone;
    EXPECT_EQ(tree.GetSelectedItemCount(), 1);
    EXPECT_EQ(tree.GetFirstSelectedItem(), b);
    EXPECT_EQ(ChildTexts(root), std::vector<std::string>{"b"});

    // A negative index removes the item of the opposite index, at once.
    tree.RemoveItem(-b, false);
    // Negating works as a mark only for an index other than 0, because -0 is 0 again. Here b was
    // added after other items.
    EXPECT_FALSE(tree.IsItemIndexValid(b));
    EXPECT_EQ(tree.GetNumChildren(root), 0);
}

TEST_F(TreeViewTest, PromotedChildrenTakeTheRemovedItemsPlace) {
    const int32_t root = Add("root", -1);
    Add("first", root);
    const int32_t mid = Add("mid", root);
    const int32_t x = Add("x", mid);
    const int32_t y = Add("y", mid);
    Add("last", root);
    // With true as the second argument the children move up to the parent, in their own order and
    // at the place of the removed item. Only mid leaves the table: six items become five.
    tree.RemoveItem(mid, true);
    EXPECT_EQ(ChildTexts(root), (std::vector<std::string>{"first", "x", "y", "last"}));
    EXPECT_EQ(tree.GetItemParent(x), root);
    EXPECT_EQ(tree.GetItemParent(y), root);
    EXPECT_EQ(tree.GetItemCount(), 5);
}

// ---- Selection ----------------------------------------------------------------

TEST_F(TreeViewTest, ClicksSelectClearAddAndSelectRanges) {
    UseRowsOf20();
    const int32_t root = Add("root", -1);
    std::vector<int32_t> rows = {root};
    for (const char* text : {"a", "b", "c", "d"}) rows.push_back(Add(text, root));
    tree.ExpandItem(root, true);
    Frame();
    // Delivers and then drops whatever the setup posted, so that heard.names[0] below belongs to
    // the press.
    Deliver();
    heard.names.clear();
    heard.items.clear();

    // A plain press on an unselected row: cleared, then selected.
    Events({{Kind::CursorMove, 60, 1 * 20 + 5}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Deliver();
    ASSERT_GE(heard.names.size(), 2u);
    EXPECT_EQ(heard.names[0], "TreeViewItemSelectionCleared");
    EXPECT_EQ(heard.names[1], "TreeViewItemSelected");
    EXPECT_EQ(heard.items[1], rows[1]);
    Events({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    // Lets enough time pass that the next click isn't taken as the second half of a double click.
    Frame(500);

    // Control adds without clearing.
    Events({{Kind::KeyPress, tessel::KEY_LCONTROL, 0}});
    Click(60, 3 * 20 + 5);
    Events({{Kind::KeyRelease, tessel::KEY_LCONTROL, 0}});
    EXPECT_EQ(tree.GetSelectedItemCount(), 2);
    EXPECT_TRUE(tree.IsItemSelected(rows[1]));
    EXPECT_TRUE(tree.IsItemSelected(rows[3]));
    Frame(500);

    // Shift selects every visible row from the anchor (the last plain
    // click) to the clicked row.
    Events({{Kind::KeyPress, tessel::KEY_LSHIFT, 0}});
    // The Control click on row 3 did not move the anchor, which is still row 1. Rows 1 to 4 are
    // selected, four in all; an anchor at row 3 would have given two.
    Click(60, 4 * 20 + 5);
    Events({{Kind::KeyRelease, tessel::KEY_LSHIFT, 0}});
    CUtlVector<int32_t> selected;
    tree.GetSelectedItems(selected);
    ASSERT_EQ(selected.Count(), 4);
    EXPECT_EQ(selected[0], rows[4]);  // most recent first
    EXPECT_EQ(selected[3], rows[1]);
    Frame(500);

    // Left of x = 20 in the tree view's own area: nothing changes.
    Deliver();
    heard.names.clear();
    tree.HandleMousePressed(tessel::MOUSE_LEFT);  // the cursor is still over a row
    m_engine.input.CursorMoved(10, 2 * 20 + 5);
    tree.HandleMousePressed(tessel::MOUSE_LEFT);
    Deliver();
    EXPECT_EQ(tree.GetSelectedItemCount(), 4);
    EXPECT_TRUE(heard.names.empty());
    // Below the last row: the selection is cleared.
    m_engine.input.CursorMoved(60, 190);
    tree.HandleMousePressed(tessel::MOUSE_LEFT);
    EXPECT_EQ(tree.GetSelectedItemCount(), 0);
}

TEST_F(TreeViewTest, SelectAllFollowsTheItemTableAndDeselectingMovesTheAnchor) {
    // A second root leaves the first tree in the table, at its head.
    const int32_t old = Add("old", -1);
    const int32_t b = Add("b", old);
    // Adding another item with parent -1 makes it the root, while the items of the earlier tree
    // stay valid in the table.
    const int32_t a = Add("root", -1);
    ASSERT_EQ(tree.GetRootItemIndex(), a);
    Deliver();
    heard.names.clear();
    heard.items.clear();
    tree.SelectAll();
    Deliver();
    EXPECT_EQ(tree.GetSelectedItemCount(), 3);
    EXPECT_EQ(tree.GetFirstSelectedItem(), old);  // the head of the table, not the root
    // Three items are selected but a single message is sent, and it carries the index of the root.
    EXPECT_EQ(heard.names, std::vector<std::string>{"TreeViewItemSelected"});
    EXPECT_EQ(heard.items, std::vector<int32_t>{a});

    tree.RemoveSelectedItem(b);
    Deliver();
    EXPECT_FALSE(tree.IsItemSelected(b));
    EXPECT_EQ(heard.names.back(), "TreeViewItemDeselected");
    EXPECT_EQ(heard.items.back(), b);
    EXPECT_EQ(tree.GetAnchor(), b);
    tree.RemoveSelectedItem(b);  // not selected: nothing
    Deliver();
    // The two messages are the one from SelectAll and the one from the first deselection; the
    // repeated call added none.
    EXPECT_EQ(heard.names.size(), 2u);
}

// ---- Layout and scrolling --------------------------------------------------------

TEST_F(TreeViewTest, FiftyRowsInTwoHundredPixelsScrollTenAtATimeAndThreePerNotch) {
    UseRowsOf20();
    const int32_t root = Add("root", -1);
    for (int32_t i = 0; i < 49; ++i) Add("row", root);
    tree.ExpandItem(root, true);
    Frame();
    tessel::ScrollBar* bar = tree.GetVerticalScrollBar();
    ASSERT_TRUE(bar->IsShown());
    EXPECT_FALSE(tree.GetHorizontalScrollBar()->IsShown());
    // The bar counts in rows, not pixels: 200 / 20 = 10 rows in view, out of the root plus 49
    // children = 50.
    EXPECT_EQ(bar->GetVisibleSpan(), 10);
    int32_t lo = -1, hi = -1;
    bar->GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    tree.HandleMouseWheeled(-1);
    EXPECT_EQ(bar->GetValue(), 3);
    // Lays the rows out again for the new scroll value before their positions are read.
    tree.DoLayout();
    // The first three rows are hidden, the fourth is at the top.
    EXPECT_FALSE(tree.GetNode(tree.GetChild(root, 1))->IsShown());
    // The root is row 0, so child i is row i + 1. With 3 rows scrolled away, child 2 is row 3 and
    // sits at the top.
    TreeNode* top = tree.GetNode(tree.GetChild(root, 2));
    int32_t x = 0, y = -1;
    top->GetPosition(x, y);
    EXPECT_TRUE(top->IsShown());
    EXPECT_EQ(y, 0);
    EXPECT_EQ(x, 20);  // depth 1
    // y 25 is the second line on screen: 25 / 20 = 1, plus the 3 scrolled rows gives row 4, which
    // is child 3. An x of 5 lies in the strip left of 20 and finds no item.
    EXPECT_EQ(tree.FindItemUnderMouse(50, 25), tree.GetChild(root, 3));
    EXPECT_EQ(tree.FindItemUnderMouse(5, 25), -1);

    int32_t topRow = -1, rowsVisible = -1;
    bool horizontal = true;
    tree.GetScrollInfo(topRow, rowsVisible, horizontal);
    EXPECT_EQ(topRow, 3);
    EXPECT_EQ(rowsVisible, 10);
    EXPECT_FALSE(horizontal);

    // Selecting a row below the view scrolls it to the bottom row.
    const int32_t last = tree.GetChild(root, 48);
    tree.AddSelectedItem(last, true, false);
    // The last row has number 49. A value of 40 shows rows 40 to 49, the smallest scroll that
    // brings it into view.
    EXPECT_EQ(bar->GetValue(), 50 - 10);
}

TEST_F(TreeViewTest, AWideRowBringsTheHorizontalBarAndRedecidesTheVerticalOne) {
    UseRowsOf20();
    tree.SetDimensions(250, 200);
    const int32_t root = Add("root", -1);
    for (int32_t i = 0; i < 8; ++i) Add("row", root);  // 9 rows: fit in 200 pixels
    const int32_t wide = Add(std::string(40, 'w').c_str(), root);
    tree.ExpandItem(root, true);
    Frame();
    Frame();
    TreeNode* node = tree.GetNode(wide);
    const int32_t content = tree.GetRootNode()->GetSubtreeWidth() + 10;
    // The wide row is at depth 1, so its 20 pixels of indent count towards the width of the tree.
    // The scroll range adds another 10 pixels to that.
    ASSERT_EQ(tree.GetRootNode()->GetSubtreeWidth(), node->GetOwnWidth() + 20);
    ASSERT_GT(content, 250);
    tessel::ScrollBar* horizontal = tree.GetHorizontalScrollBar();
    ASSERT_TRUE(horizontal->IsShown());
    int32_t lo = -1, hi = -1;
    horizontal->GetRange(lo, hi);
    EXPECT_EQ(hi, content);
    EXPECT_EQ(horizontal->GetButtonStep(), 10);
    // 10 rows would fit in 200 pixels, but not in what the bar leaves.
    int32_t hw = 0, hh = 0;
    horizontal->GetDimensions(hw, hh);
    // The ten rows need exactly 200 pixels. Once the horizontal bar takes 1 to 20 of them, (200 -
    // hh) / 20 is 9, and 10 > 9 calls for the vertical bar. The tree has to decide on it after the
    // horizontal one is known.
    EXPECT_EQ(tree.GetVerticalScrollBar()->IsShown(), 10 > (200 - hh) / 20);
    EXPECT_TRUE(tree.GetVerticalScrollBar()->IsShown());
}

// ---- Nodes ------------------------------------------------------------------------

TEST_F(TreeViewTest, ExpandingAskForChildrenAndLosesTheBoxWhenNoneCome) {
    const int32_t root = Add("root", -1, 1);
    const int32_t empty = Add("empty", root, 1);
    const int32_t full = Add("full", root, 1);
    tree.toGenerate[full] = {"x", "y"};
    TreeNode* emptyNode = tree.GetNode(empty);
    EXPECT_TRUE(emptyNode->ShowsExpandBox());
    char box[4];
    emptyNode->GetExpandImage()->GetText(box, sizeof box);
    EXPECT_STREQ(box, "+");

    tree.ExpandItem(empty, true);
    EXPECT_EQ(tree.asked[empty], 1);
    EXPECT_FALSE(tree.IsItemExpanded(empty));
    EXPECT_FALSE(emptyNode->ShowsExpandBox());
    tree.ExpandItem(empty, true);
    // Losing the box does not stop a later expansion from asking again, so children that turn up
    // in the meantime can still appear.
    EXPECT_EQ(tree.asked[empty], 2);

    tree.ExpandItem(full, true);
    EXPECT_TRUE(tree.IsItemExpanded(full));
    EXPECT_EQ(ChildTexts(full), (std::vector<std::string>{"x", "y"}));
    tree.GetNode(full)->GetExpandImage()->GetText(box, sizeof box);
    EXPECT_STREQ(box, "-");
    // Generated children go on collapse and come again on the next expansion.
    tree.ExpandItem(full, false);
    EXPECT_EQ(tree.GetNumChildren(full), 0);
    tree.ExpandItem(full, true);
    // One request for each expansion: the collapse in between removed x and y, so they had to be
    // generated anew.
    EXPECT_EQ(tree.asked[full], 2);
    EXPECT_EQ(tree.GetNumChildren(full), 2);
}

TEST_F(TreeViewTest, CollapsingOverTheFirstSelectedItemSelectsTheCollapsedNode) {
    const int32_t root = Add("root", -1);
    const int32_t a = Add("a", root);
    const int32_t a1 = Add("a1", a);
    const int32_t b = Add("b", root);
    tree.ExpandItem(root, true);
    tree.ExpandItem(a, true);
    tree.AddSelectedItem(a1, true, false);
    // Item b is not an ancestor of a1, so collapsing it must leave the selection alone.
    tree.ExpandItem(b, false);  // elsewhere: nothing moves
    EXPECT_EQ(tree.GetFirstSelectedItem(), a1);
    tree.ExpandItem(a, false);
    EXPECT_EQ(tree.GetFirstSelectedItem(), a);
    EXPECT_EQ(tree.GetSelectedItemCount(), 1);
}

TEST_F(TreeViewTest, ArrowKeysWalkTheVisibleRows) {
    const int32_t root = Add("root", -1);
    const int32_t a = Add("a", root);
    const int32_t a1 = Add("a1", a);
    const int32_t a2 = Add("a2", a);
    const int32_t a21 = Add("a21", a2);
    const int32_t b = Add("b", root);
    // With these three open the visible rows are, from top to bottom, root, a, a1, a2, a21, b. The
    // expected steps can be read off this order.
    for (int32_t open : {root, a, a2}) tree.ExpandItem(open, true);
    struct Step {
        int32_t from, key, to;
    } steps[] = {
        {a1, tessel::KEY_UP, a},      // a first child: its parent
        {b, tessel::KEY_UP, a21},     // the previous sibling's last open row
        {a21, tessel::KEY_DOWN, b},   // the end of a subtree: the next outer row
        {a, tessel::KEY_DOWN, a1},    // open with children: the first child
        {a2, tessel::KEY_RIGHT, a21}, {a21, tessel::KEY_LEFT, a2}, {root, tessel::KEY_UP, root},
    };
    for (const Step& s : steps) {
        // With true as the second argument the old selection is cleared first, so each step starts
        // from its own row and does not depend on the step before.
        tree.AddSelectedItem(s.from, true, false);
        Type(s.key);
        EXPECT_EQ(tree.GetFirstSelectedItem(), s.to) << s.from << " key " << s.key;
        EXPECT_EQ(tree.GetSelectedItemCount(), 1);
    }
    tree.AddSelectedItem(a2, true, false);
    Type(tessel::KEY_LEFT);  // open with children: collapses
    EXPECT_FALSE(tree.IsItemExpanded(a2));
    // The collapse left a2 selected, so this key goes to the same row and opens it again.
    Type(tessel::KEY_RIGHT);
    EXPECT_TRUE(tree.IsItemExpanded(a2));
    Type(tessel::KEY_ESCAPE);
    EXPECT_EQ(tree.GetSelectedItemCount(), 0);
}

// Collapsing throws generated rows away; when the key that collapses comes
// from one of those rows, the row must outlive its own handler.
TEST_F(TreeViewTest, AKeyThatCollapsesItsOwnRowLeavesTheRowUntilTheDeferredDeletes) {
    const int32_t root = Add("root", -1);
    const int32_t folder = Add("folder", root, 1);
    tree.toGenerate[folder] = {"inner", "other"};
    tree.ExpandItem(root, true);
    tree.ExpandItem(folder, true);
    const int32_t inner = tree.GetChild(folder, 0);
    tree.AddSelectedItem(inner, true, false);
    // Typed into the row's label, it travels up to the row as a message.
    tree.GetNode(inner)->GetLabel()->HandleKeyCodeTyped(tessel::KEY_U);
    EXPECT_FALSE(tree.IsItemExpanded(folder));
    // The item leaves the table and the selection during the key handling itself. What waits for
    // the deferred deletes is the row object, so an index may already be invalid while its row
    // still exists.
    EXPECT_FALSE(tree.IsItemIndexValid(inner));
    EXPECT_EQ(tree.GetFirstSelectedItem(), folder);
    EXPECT_EQ(tree.GetSelectedItemCount(), 1);
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(tree.GetItemCount(), 2);
}

TEST_F(TreeViewTest, TheBoxTogglesADoubleClickTogglesAndARightClickAsksForAMenu) {
    UseRowsOf20();
    const int32_t root = Add("root", -1);
    const int32_t a = Add("a", root);
    Add("a1", a);
    tree.ExpandItem(root, true);
    Frame();
    // a's row is y 20..39; at depth 1 its box is x 20..39.
    Click(25, 25);
    EXPECT_TRUE(tree.IsItemExpanded(a));
    // The press on the box toggles the row without selecting it.
    EXPECT_EQ(tree.GetSelectedItemCount(), 0);
    Frame(1000);

    Events({{Kind::CursorMove, 60, 25}, {Kind::MousePress, tessel::MOUSE_RIGHT, 0}});
    Events({{Kind::MouseRelease, tessel::MOUSE_RIGHT, 0}});
    // A right press selects the row as well as asking for the menu, and the menu gets the cursor
    // position.
    EXPECT_EQ(tree.GetFirstSelectedItem(), a);
    EXPECT_EQ(tree.menus, std::vector<std::string>{std::to_string(a) + "@60,25"});
    Frame(1000);

    Click(60, 25);
    Click(60, 25);  // at once: a double press on the label
    // The row was open, so ending closed means that the two clicks together toggled it once: the
    // first acts as a plain click, the second as the double click.
    EXPECT_FALSE(tree.IsItemExpanded(a));
    EXPECT_EQ(tree.GetFirstSelectedItem(), a);
}

TEST_F(TreeViewTest, RowsWithAnImageStartTheirLabelAt40) {
    const int32_t root = Add("root", -1);
    // Built by hand because Add has no way to set "Image".
    KeyValues* data = new KeyValues("node", "Text", "pic");
    data->SetInt("Image", 1);
    const int32_t pictured = tree.AddItem(data, root);
    data->Destroy();
    const int32_t plain = Add("plain", root);
    tree.ExpandItem(root, true);
    Frame();
    // The x values are relative to the row: the expand box takes the first 20 pixels, and an image
    // takes 20 more before the label.
    for (auto [item, x] : {std::pair{pictured, 40}, std::pair{plain, 20}}) {
        TreeNode* node = tree.GetNode(item);
        // The label's position is set by the row's own layout, so that runs before the position is
        // read.
        node->DoLayout();
        int32_t lx = 0, ly = 0;
        node->GetLabel()->GetPosition(lx, ly);
        EXPECT_EQ(lx, x);
        EXPECT_EQ(node->GetOwnWidth(), x + node->GetLabel()->GetWidth());
        EXPECT_EQ(node->GetLabel()->GetHeight(), tree.GetRowHeight());
    }
}

// ---- In-place editing ------------------------------------------------------------

class TreeEditTest : public TreeViewTest {
protected:
    // Editing by click takes both permissions, the one for the whole tree and the one for the
    // item. The item is row 1, y 20 to 39, so a click at 60,25 hits its label. The label pointer
    // is borrowed from the row and is good only while the item exists.
    void SetUp() override {
        UseRowsOf20();
        tree.SetAllowLabelEditing(true);
        root = Add("root", -1);
        item = Add("name", root);
        tree.ExpandItem(root, true);
        tree.SetItemLabelEditable(item, true);
        Frame();
        label = tree.GetNode(item)->GetLabel();
    }
    int32_t root = -1, item = -1;
    tessel::TreeNodeText* label = nullptr;
};

TEST_F(TreeEditTest, ASlowSecondClickOpensTheEditorAndADoubleClickDoesNot) {
    Click(60, 25);  // selects
    // This does two jobs: it keeps the next click from counting as a double click, and it lets the
    // label be painted as selected, which the check below looks at.
    Frame(1000);
    ASSERT_EQ(tree.GetFirstSelectedItem(), item);
    ASSERT_TRUE(label->AllTextSelected());  // painted as selected
    Click(60, 25);
    EXPECT_TRUE(label->IsWaiting());
    // About 316 ms have passed since the press, short of the 500 ms wait; the next 300 ms take it
    // to about 616.
    Frame(300);
    EXPECT_FALSE(label->IsEditing());
    Frame(300);  // past 500 ms
    EXPECT_TRUE(label->IsEditing());
    EXPECT_TRUE(tree.IsLabelBeingEdited());
    EXPECT_TRUE(label->IsEditable());
    label->FinishEditing(true);
    EXPECT_FALSE(tree.IsLabelBeingEdited());
    Frame(1000);

    // A second click followed at once by a double click: no editor.
    Click(60, 25);
    ASSERT_TRUE(label->IsWaiting());
    // The cursor hasn't moved, so this press lands on the same label soon after the last one. It
    // counts as a double click and cancels the wait.
    Events({{Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Events({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_FALSE(label->IsWaiting());
    Frame(1000);
    EXPECT_FALSE(label->IsEditing());
}

TEST_F(TreeEditTest, EscapeRestoresEnterCommitsAndOnlyAChangeIsTold) {
    tree.StartEditingLabel(item);
    ASSERT_TRUE(label->IsEditing());
    // Stands in for typing: the text changes while the editor is open.
    label->SetText("renamed");
    label->HandleKeyCodeTyped(tessel::KEY_ESCAPE);
    Deliver();
    char text[32];
    label->GetText(text, sizeof text);
    EXPECT_STREQ(text, "name");
    EXPECT_FALSE(label->IsEditing());
    EXPECT_TRUE(tree.labelChanges.empty());

    tree.StartEditingLabel(item);
    label->HandleKeyCodeTyped(tessel::KEY_ENTER);  // unchanged
    Deliver();
    EXPECT_TRUE(tree.labelChanges.empty());

    // Enter on an editable label that is not being edited opens the editor.
    label->HandleKeyCodeTyped(tessel::KEY_ENTER);
    ASSERT_TRUE(label->IsEditing());
    label->SetText("renamed");
    label->HandleKeyCodeTyped(tessel::KEY_ENTER);
    Deliver();
    // The whole list is compared, so this also shows that the Escape and the unchanged Enter above
    // reported nothing.
    EXPECT_EQ(tree.labelChanges, std::vector<std::string>{std::to_string(item) + ":name->renamed"});
    label->GetText(text, sizeof text);
    EXPECT_STREQ(text, "renamed");  // the data is the owner's to change
    EXPECT_STREQ(tree.GetItemData(item)->GetString("Text"), "name");

    // Without permission from the tree the change is not passed on.
    tree.SetAllowLabelEditing(false);
    tree.StartEditingLabel(item);
    label->SetText("again");
    label->FinishEditing(false);
    Deliver();
    // The label held "renamed", so "again" is a real change; the count stays at the one report
    // from before.
    EXPECT_EQ(tree.labelChanges.size(), 1u);
}

}  // namespace
