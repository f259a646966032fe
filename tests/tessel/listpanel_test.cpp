// Multi-column lists, their data side: columns in the store and the two
// column orders, header commands, shown and hidden columns, items and their
// sort-index references, cell text and images, the default comparison, tie
// ids, ranking and the row sort, header clicks, the drag-data hook, the
// resize handles' messages and the control factory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/buildfactory.h"
#include "tessel/image.h"
#include "tessel/imageset.h"
#include "tessel/listpanel.h"
#include "tessel/scrollbar.h"
#include "tessel/tooltip.h"

namespace {

using tessel::ListPanel;
using tessel::ListPanelItem;
using tessel::ListSortEntry;
using Kind = host::GuiEvent::Kind;
using tessel::MOUSE_LEFT;
using tessel::MOUSE_RIGHT;

// A key-value tree that frees itself (trees are freed through Destroy).
class Tree {
public:
    explicit Tree(const char* name) : m_tree(new KeyValues(name)) {}
    ~Tree() { m_tree->Destroy(); }
    // A copy would hold the same pointer, and the tree would be destroyed twice.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    KeyValues* operator->() const { return m_tree; }
    // This lends the pointer and keeps ownership. A tree that the callee takes over, such as a
    // posted message, must be a plain new KeyValues instead.
    operator KeyValues*() const { return m_tree; }

private:
    KeyValues* m_tree;
};

class BlockImage final : public tessel::Image {
public:
    BlockImage() { SetSize(4, 4); }
    void Paint() override {}
};

// Records what reaches the list's own message handlers that the view half
// answers, and opens the selection to the tests.
class ProbeList : public ListPanel {
public:
    ProbeList(Panel* parent, const char* name) : ListPanel(parent, name) {}
    void OnOpenColumnChoiceMenu() override { ++menuRequests; }
    // The override records the step and does not call the base class, so a drag in these tests
    // leaves the column width as it was.
    void OnColumnResized(int32_t column, int32_t delta) override { resized.push_back({column, delta}); }
    void OnResizeColumnToContents(int32_t column) override { fitted.push_back(column); }
    void Select(int32_t itemID) { SelectionAppend(itemID); }
    void Unselect(int32_t itemID) { SelectionRemove(itemID); }

    int32_t menuRequests = 0;
    std::vector<std::pair<int32_t, int32_t>> resized;
    std::vector<int32_t> fitted;
};

class ListPanelTest : public ::testing::Test {
protected:
    ListPanelTest() {
        m_engine.surface.SetScreenSize(640, 480);
        m_engine.surface.SetRasterise(false);
        m_root.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_root.SetRect(0, 0, 640, 480);
        m_list = new ProbeList(&m_root, "list");
        // The offset of (10, 10) matters for queued mouse events, whose positions are not relative
        // to the list.
        m_list->SetRect(10, 10, 400, 300);
    }
    // The tie counter is static and so shared by all lists in the process. Resetting it to 1 keeps
    // a test that moved it to 50 or to the largest value from affecting the next one.
    ~ListPanelTest() override { ListPanel::SetTieCounterForTests(1); }

    // Runs two frames, so that a message posted while the first one runs has a second in which to
    // arrive.
    void Settle() {
        m_engine.guiPump.RunFrame(16);
        m_engine.guiPump.RunFrame(16);
    }
    // An item with a text value under "name" and an int under "size".
    int32_t Add(const char* name, int32_t size = 0, bool sortSoon = false) {
        // The tree is destroyed on return, which works because AddItem copies the data;
        // ItemLookupsAndInvalidIds checks that copy.
        Tree data("item");
        data->SetString("name", name);
        data->SetInt("size", size);
        return m_list->AddItem(data, 0, false, sortSoon);
    }
    // Two columns: "name" (text) and "size" (int values).
    void TwoColumns() {
        m_list->AddColumn(0, "name", "Name", 100, 0);
        m_list->AddColumn(1, "size", "Size", 60, 0);
    }
    // Gives the ids in display order. Hidden items have no row, so they are missing here even
    // though their ids still exist.
    std::vector<int32_t> Rows() {
        std::vector<int32_t> ids;
        for (int32_t row = 0; row < m_list->GetItemCount(); ++row) ids.push_back(m_list->GetItemIDAtRow(row));
        return ids;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // Reads the item data by key instead of the cell, so the result does not depend on which
        // columns exist or where they stand.
        for (int32_t id : Rows()) names.push_back(m_list->ItemData(id)->GetString("name"));
        return names;
    }
    std::vector<std::string> HeaderNames() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < m_list->GetColumnCount(); ++i) names.push_back(m_list->ColumnHeader(i)->GetName());
        return names;
    }
    std::string Cell(int32_t itemID, int32_t position, int32_t bytes = 256) {
        // The buffer starts full of 'x', so an empty result shows that CellText wrote a terminator
        // and did not merely leave zeros behind. It holds one character more than the size passed
        // on: 256 bytes give 129 characters.
        std::vector<char16_t> buffer(static_cast<size_t>(bytes / 2 + 1), u'x');
        m_list->CellText(itemID, position, buffer.data(), bytes);
        std::string out;
        // Narrowing to char loses nothing for the plain ASCII texts used in these tests.
        for (const char16_t* p = buffer.data(); *p; ++p) out.push_back(static_cast<char>(*p));
        return out;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::Panel m_root{nullptr, "root"};
    ProbeList* m_list = nullptr;
};

}  // namespace

// ---- Columns ----

TEST_F(ListPanelTest, AddColumnLimitsAndMovableHandleFollowTheFlags) {
    struct Case {
        int32_t flags;
        int32_t minWidth, maxWidth;
        bool movable;
    } cases[] = {
        {0, 20, 10000, true},
        {ListPanel::COLUMN_RESIZEWITHWINDOW, 20, 10000, true},
        // Fixed and not resizing with the window: pinned to its width.
        {ListPanel::COLUMN_FIXEDSIZE, 75, 75, false},
        // Fixed but resizing with the window keeps the defaults; the handle
        // still does not move.
        {ListPanel::COLUMN_FIXEDSIZE | ListPanel::COLUMN_RESIZEWITHWINDOW, 20, 10000, false},
    };
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
        // Each case is added at the end, so its index in the table is also its display position in
        // the checks below.
        m_list->AddColumn(i, ("c" + std::to_string(i)).c_str(), "C", 75, cases[i].flags);
        int32_t lo = 0, hi = 0;
        m_list->GetColumnLimits(i, lo, hi);
        EXPECT_EQ(lo, cases[i].minWidth) << i;
        EXPECT_EQ(hi, cases[i].maxWidth) << i;
        EXPECT_EQ(m_list->ColumnDragger(i)->IsMovable(), cases[i].movable) << i;
        EXPECT_EQ(m_list->ColumnHeader(i)->GetWidth(), 75) << i;
        EXPECT_EQ(m_list->ColumnHeader(i)->GetHeight(), ListPanel::kInitialHeaderTall) << i;
    }
    // Equal explicit limits also stop the handle.
    m_list->AddColumnWithLimits(4, "eq", "Eq", 50, 50, 50, 0);
    // Limits of 50 and 50 leave no width to drag to, so the handle is fixed although the flags are
    // 0.
    EXPECT_FALSE(m_list->ColumnDragger(4)->IsMovable());
    m_list->AddColumnWithLimits(5, "free", "Free", 50, 10, 90, 0);
    EXPECT_TRUE(m_list->ColumnDragger(5)->IsMovable());
}

TEST_F(ListPanelTest, HeaderCommandsFollowDisplayPositionsThroughInsertsAndDrops) {
    auto expectCommands = [this](const std::vector<std::string>& names) {
        // The names are checked first, and a mismatch leaves the lambda at once, so the loop never
        // indexes names beyond its end.
        ASSERT_EQ(HeaderNames(), names);
        for (int32_t i = 0; i < m_list->GetColumnCount(); ++i) {
            KeyValues* command = m_list->ColumnHeader(i)->CommandMessage();
            ASSERT_NE(command, nullptr);
            EXPECT_STREQ(command->GetName(), "SetSortColumn");
            // The number in the command is the display position, so every insert or drop has to
            // renumber the headers behind it. A stale number would sort by the wrong column.
            EXPECT_EQ(command->GetInt("column", -1), i) << names[i];
        }
    };
    // The order grows as a; then a b; then c a b after the insert at 0; then c a d b after the
    // insert at 2.
    m_list->AddColumn(0, "a", "A", 50, 0);
    m_list->AddColumn(1, "b", "B", 50, 0);
    m_list->AddColumn(0, "c", "C", 50, 0);  // in front
    m_list->AddColumn(2, "d", "D", 50, 0);  // in the middle
    expectCommands({"c", "a", "d", "b"});
    EXPECT_EQ(m_list->CreationOrderCount(), 4);

    // Position 1 holds a. After the drop d and b move down to 1 and 2 and get new commands, while
    // the creation order stays at 4 entries because the items' index references are numbered by
    // it.
    m_list->DropColumn(1);
    expectCommands({"c", "d", "b"});
    EXPECT_EQ(m_list->CreationOrderCount(), 4) << "the creation order is never shortened";
    // The lookup ignores case, so "B" finds b, which now stands at position 2.
    EXPECT_EQ(m_list->ColumnByName("B"), 2);
    EXPECT_EQ(m_list->ColumnByName("a"), -1);

    // A position past the end appends rather than writing outside the order.
    m_list->AddColumn(99, "e", "E", 50, 0);
    expectCommands({"c", "d", "b", "e"});

    // Turning sorting off and on again.
    m_list->EnableColumnSort(1, false);
    EXPECT_STREQ(m_list->ColumnHeader(1)->CommandMessage()->GetName(), "Command");
    // The default "x" tells an empty command string from a missing key: the header still has a
    // message, but one that asks for nothing.
    EXPECT_STREQ(m_list->ColumnHeader(1)->CommandMessage()->GetString("command", "x"), "");
    m_list->EnableColumnSort(1, true);
    expectCommands({"c", "d", "b", "e"});
}

TEST_F(ListPanelTest, HiddenAndUnhidableFlags) {
    using L = ListPanel;
    m_list->AddColumn(0, "plain", "P", 50, 0);
    m_list->AddColumn(1, "hidden", "H", 50, L::COLUMN_HIDDEN);
    m_list->AddColumn(2, "stays", "S", 50, L::COLUMN_HIDDEN | L::COLUMN_UNHIDABLE);
    m_list->AddColumn(3, "locked", "L", 50, L::COLUMN_UNHIDABLE);

    EXPECT_TRUE(m_list->IsColumnShown(0));
    EXPECT_FALSE(m_list->IsColumnShown(1));
    EXPECT_FALSE(m_list->ColumnHeader(1)->IsShown());
    EXPECT_FALSE(m_list->ColumnDragger(1)->IsShown());
    EXPECT_TRUE(m_list->IsColumnShown(2)) << "flags 8 | 16 keep the column shown";
    EXPECT_TRUE(m_list->ColumnHeader(2)->IsShown());

    m_list->SetColumnShown(0, false);
    m_list->SetColumnShown(1, true);
    // Hiding an unhidable column is ignored, so column 3 stays shown, along with its header.
    // Columns 0 and 1 follow the calls.
    m_list->SetColumnShown(3, false);
    EXPECT_FALSE(m_list->IsColumnShown(0));
    EXPECT_FALSE(m_list->ColumnHeader(0)->IsShown());
    EXPECT_TRUE(m_list->IsColumnShown(1));
    EXPECT_TRUE(m_list->ColumnHeader(1)->IsShown());
    EXPECT_TRUE(m_list->IsColumnShown(3));
    EXPECT_TRUE(m_list->ColumnHeader(3)->IsShown());
}

TEST_F(ListPanelTest, TheTwoHundredFiftySixthColumnStopsTheProgram) {
    for (int32_t i = 0; i < ListPanel::kMaxColumns; ++i) m_list->AddColumn(i, "c", "C", 20, 0);
    EXPECT_EQ(m_list->GetColumnCount(), 255);
    // The limit is tested before anything changes, since the count is still 255 afterwards. All
    // 255 columns share the name "c", so duplicate names are accepted.
    EXPECT_FATAL_ERROR(m_list->AddColumn(0, "one too many", "X", 20, 0), "CUtlLinkedList overflow!\n");
    EXPECT_EQ(m_list->GetColumnCount(), 255);
    // A dropped column's slot is taken again without complaint.
    m_list->DropColumn(10);
    // The limit counts columns in use, not columns ever created: 255 - 1 + 1 is 255 again, so this
    // insert passes.
    m_list->AddColumn(0, "again", "A", 20, 0);
    EXPECT_EQ(m_list->GetColumnCount(), 255);
    EXPECT_EQ(m_list->ColumnByName("again"), 0);
}

TEST_F(ListPanelTest, HeaderTextCopiesAreBoundedAndTerminated) {
    m_list->AddColumn(0, "name", "Header text", 100, 0);
    char buffer[32];
    EXPECT_TRUE(m_list->CopyHeaderText(0, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "Header text");

    char small[7];
    std::memset(small, 'x', sizeof(small));
    // A size of 5 leaves room for four characters and the terminator, so small[4] is the
    // terminator and small[5] must keep its 'x'.
    EXPECT_TRUE(m_list->CopyHeaderText(0, small, 5));
    EXPECT_STREQ(small, "Head");
    EXPECT_EQ(small[5], 'x') << "nothing past the caller's size is written";

    // Only position 0 exists, so -1, the first position past the end and a far one must all be
    // refused.
    for (int32_t position : {-1, 1, 7}) EXPECT_FALSE(m_list->CopyHeaderText(position, buffer, sizeof(buffer)));
    EXPECT_FALSE(m_list->CopyHeaderText(0, buffer, 0));
    EXPECT_FALSE(m_list->CopyHeaderText(0, nullptr, 8));

    m_list->SetHeaderText(0, u"Wide");
    EXPECT_TRUE(m_list->CopyHeaderText(0, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "Wide");
}

TEST_F(ListPanelTest, HeaderTooltipIsSingleLineWithoutDelay) {
    m_list->AddColumn(0, "name", "Name", 100, 0);
    m_list->SetHeaderTooltip(0, "What this is");
    tessel::Tooltip* tooltip = m_list->ColumnHeader(0)->GetTooltip();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_STREQ(tooltip->GetText(), "What this is");
    EXPECT_TRUE(tooltip->IsSingleLineForm());
    EXPECT_EQ(tooltip->GetTooltipDelay(), 0);
}

TEST_F(ListPanelTest, HeadersTakeTheSmallSchemeFontWhenTheSchemeApplies) {
    m_list->AddColumn(0, "name", "Name", 100, 0);
    // The font arrives with the scheme pass during a frame, not in AddColumn, so the frames must
    // run before the check.
    Settle();
    const HFont small = m_engine.surface.Fonts().Find("DefaultSmall");
    // Without this check a missing font would give 0 on both sides, and the comparison below would
    // pass for nothing.
    ASSERT_NE(small, 0u);
    EXPECT_EQ(m_list->ColumnHeader(0)->GetTextFont(), small);
}

// ---- Items and their sort-index references ----

TEST_F(ListPanelTest, DroppedColumnsKeepReferenceSlotsAndNewColumnsGrowThem) {
    TwoColumns();
    const int32_t a = Add("a", 1), b = Add("b", 2);
    // An item has one reference slot for each column created so far, which is two here.
    EXPECT_EQ(m_list->GetItemRecord(a)->sortIndexRefs.Count(), 2);

    m_list->DropColumn(0);
    EXPECT_EQ(m_list->GetItemRecord(a)->sortIndexRefs.Count(), 2);
    // Re-indexing and removing skip the dropped column's slot.
    m_list->ReindexItem(a);
    m_list->RemoveItem(b);
    const int32_t c = Add("c", 0);
    // Item c is added while only one column is left, yet it gets two slots: slots are counted by
    // columns created, and a dropped column keeps its place.
    EXPECT_EQ(m_list->GetItemRecord(c)->sortIndexRefs.Count(), 2);

    // This is the third column created, so existing items grow from two slots to three and are
    // entered into the new column's index at once, although its key has been used before.
    m_list->AddColumn(1, "name", "Name again", 100, 0);
    EXPECT_EQ(m_list->GetItemRecord(a)->sortIndexRefs.Count(), 3);
    EXPECT_EQ(m_list->GetItemRecord(c)->sortIndexRefs.Count(), 3);
    CUtlVector<ListSortEntry> entries;
    m_list->SortIndexEntries(1, entries);
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries[0].item->id, c) << "greatest name first";
    EXPECT_EQ(entries[1].item->id, a);
    // The slot number is the creation number, 2, and not the display position, 1. A value of 0 or
    // more shows that the item really is in that column's index.
    EXPECT_EQ(m_list->GetItemRecord(c)->sortIndexRefs[2] >= 0, true);

    // The new column sorts.
    m_list->OnSetSortColumn(1);
    // The index runs from the greatest value down, while an ascending sort shows the smallest
    // first, so the rows are the reverse of the entries above.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(ListPanelTest, ItemLookupsAndInvalidIds) {
    TwoColumns();
    Tree named("Alpha");
    named->SetString("name", "x");
    const int32_t a = m_list->AddItem(named, 7, false, false);
    const int32_t b = Add("y");
    named->SetString("name", "changed after adding");
    EXPECT_STREQ(m_list->ItemData(a)->GetString("name"), "x") << "the list keeps its own copy";

    // The match is on the name of the item's tree, "Alpha", without regard to case. It has nothing
    // to do with the value stored under "name".
    EXPECT_EQ(m_list->FindItemByName("ALPHA"), a);
    EXPECT_EQ(m_list->FindItemByName("beta"), -1);
    EXPECT_EQ(m_list->FindItemByUserData(7), a);
    EXPECT_EQ(m_list->FindItemByUserData(8), m_list->NoItemID());
    m_list->SetItemUserData(b, 8);
    EXPECT_EQ(m_list->ItemUserData(b), 8u);
    EXPECT_EQ(m_list->GetItemRow(b), 1);
    EXPECT_EQ(m_list->FirstItemID(), a);
    EXPECT_EQ(m_list->NextItemID(a), b);
    EXPECT_EQ(m_list->NextItemID(b), -1);

    // Two items exist, so these ids name none. Lookups must answer with null, 0 or -1, and the
    // setters and RemoveItem must do nothing, which the count of 2 after the loops confirms for
    // removal.
    for (int32_t bad : {-1, 2, 1000}) {
        EXPECT_FALSE(m_list->ItemIDExists(bad));
        EXPECT_EQ(m_list->ItemData(bad), nullptr);
        EXPECT_EQ(m_list->GetItemRecord(bad), nullptr);
        EXPECT_EQ(m_list->ItemUserData(bad), 0u);
        EXPECT_EQ(m_list->GetItemRow(bad), -1);
        EXPECT_EQ(m_list->NextItemID(bad), -1);
        m_list->SetItemUserData(bad, 3);
        m_list->SetItemShown(bad, false);
        m_list->MarkItemDisabled(bad, true);
        m_list->ReindexItem(bad);
        m_list->RemoveItem(bad);
    }
    for (int32_t row : {-1, 2}) EXPECT_EQ(m_list->GetItemIDAtRow(row), -1);
    EXPECT_EQ(m_list->GetItemCount(), 2);

    m_list->MarkItemDisabled(a, true);
    EXPECT_EQ(m_list->ItemData(a)->GetInt("disabled", -1), 1);
    m_list->MarkItemDisabled(a, false);
    // Enabling writes 0 and does not delete the key: the default of -1 would show if the key were
    // missing.
    EXPECT_EQ(m_list->ItemData(a)->GetInt("disabled", -1), 0);

    // A freed id is handed out again.
    m_list->RemoveItem(a);
    EXPECT_FALSE(m_list->ItemIDExists(a));
    EXPECT_EQ(Rows(), std::vector<int32_t>{b});
    // Because ids are reused, an id kept after its item was removed may later name a different
    // item.
    EXPECT_EQ(Add("z"), a);

    m_list->RemoveAllItems();
    EXPECT_EQ(m_list->GetItemCount(), 0);
    EXPECT_EQ(m_list->FirstItemID(), -1);
    CUtlVector<ListSortEntry> entries;
    // Emptying the list must empty the sort index as well, or its entries would point at items
    // that are gone.
    m_list->SortIndexEntries(0, entries);
    EXPECT_EQ(entries.Count(), 0);
}

TEST_F(ListPanelTest, ItemImageFieldsComeFromTheData) {
    BlockImage icon;
    Tree data("item");
    data->SetInt("image", 3);
    data->SetInt("imageSelected", 4);
    data->SetPtr("iconImage", &icon);
    const int32_t withAll = m_list->AddItem(data, 0, false, false);
    Tree plain("item");
    // A text under iconImage must not be read as an address, so the icon of this item stays null.
    plain->SetString("iconImage", "not a pointer");
    const int32_t without = m_list->AddItem(plain, 0, false, false);

    const ListPanelItem* a = m_list->GetItemRecord(withAll);
    EXPECT_TRUE(a->hasImage);
    EXPECT_EQ(a->image, 3);
    EXPECT_EQ(a->selectedImage, 4);
    EXPECT_EQ(a->icon, &icon);
    const ListPanelItem* b = m_list->GetItemRecord(without);
    EXPECT_FALSE(b->hasImage);
    EXPECT_EQ(b->image, 0);
    EXPECT_EQ(b->icon, nullptr);
    EXPECT_TRUE(b->shown);
    // No sort has run yet, so both ranks are still 0. Ranks given by a sort start at 2.
    EXPECT_EQ(b->primaryRank, 0);
    EXPECT_EQ(b->secondaryRank, 0);
}

TEST_F(ListPanelTest, CellTextLocalisesTokensAndStaysInsideTheBuffer) {
    m_engine.localize.AddToken("Known", u"Translated");
    m_list->AddColumn(0, "name", "Name", 100, 0);
    // With an empty name there is no key to look up, so the cells of this column are empty for
    // every item.
    m_list->AddColumn(1, "", "Nameless", 100, 0);
    const int32_t token = Add("#Known");
    const int32_t unknown = Add("#Unknown");
    const int32_t plain = Add("plain text");
    Tree number("item");
    number->SetInt("name", 42);
    const int32_t numeric = m_list->AddItem(number, 0, false, false);

    EXPECT_EQ(Cell(token, 0), "Translated");
    EXPECT_EQ(Cell(unknown, 0), "#Unknown");
    EXPECT_EQ(Cell(plain, 0), "plain text");
    // The value is stored as an int and turned into text only for the cell.
    EXPECT_EQ(Cell(numeric, 0), "42");
    EXPECT_EQ(Cell(plain, 1), "") << "a column without a name shows nothing";
    EXPECT_EQ(Cell(plain, 2), "");
    EXPECT_EQ(Cell(plain, -1), "");
    EXPECT_EQ(Cell(99, 0), "");

    // 12 bytes: 6 characters, the sixth the terminator; past it untouched.
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    m_list->CellText(plain, 0, buffer, 12);
    EXPECT_EQ(std::u16string(buffer), u"plain");
    EXPECT_EQ(buffer[6], u'x');
    // An odd byte count rounds down; one byte holds no character at all.
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    m_list->CellText(plain, 0, buffer, 1);
    EXPECT_EQ(buffer[0], u'x');
    m_list->CellText(plain, 0, buffer, 0);
    EXPECT_EQ(buffer[0], u'x');
    // There is no result to check here; the call only has to return without writing through the
    // null pointer.
    m_list->CellText(plain, 0, nullptr, 12);
}

TEST_F(ListPanelTest, CellImageNeedsASetAPositiveIndexAndANamedColumn) {
    m_list->AddColumn(0, "icon", "Icon", 20, ListPanel::COLUMN_IMAGE);
    BlockImage first, second;
    auto* set = new tessel::ImageSet(false);
    set->AddImage(&first);
    set->AddImage(&second);
    Tree data("item");
    // Index 0 of a set is its blank image and added images count from 1, so 2 means second and 3
    // is one past the end.
    data->SetInt("icon", 2);
    const int32_t two = m_list->AddItem(data, 0, false, false);
    // The same tree can be changed and added again, since each AddItem takes its own copy.
    data->SetInt("icon", 0);
    const int32_t zero = m_list->AddItem(data, 0, false, false);
    data->SetInt("icon", 3);
    const int32_t beyond = m_list->AddItem(data, 0, false, false);

    EXPECT_EQ(m_list->CellImage(two, 0), nullptr) << "no image set yet";
    // The second argument gives the set to the list. The set itself was made with false, so it
    // does not delete the two images, which are on the stack.
    m_list->SetImageSet(set, true);
    EXPECT_EQ(m_list->CellImage(two, 0), &second);
    // Index 0 is valid in the set, but a cell treats it as no image and gets null, not the blank
    // one.
    EXPECT_EQ(m_list->CellImage(zero, 0), nullptr);
    EXPECT_EQ(m_list->CellImage(beyond, 0), nullptr);
    EXPECT_EQ(m_list->CellImage(two, 1), nullptr);
    EXPECT_EQ(m_list->CellImage(-1, 0), nullptr);
    // Handing the owned set in again must not free it under the list.
    m_list->SetImageSet(set, true);
    EXPECT_EQ(m_list->CellImage(two, 0), &second);
}

// ---- Comparison, ties and sorting ----

TEST_F(ListPanelTest, DefaultComparisonIsNumericForIntsAndCaseBlindForText) {
    TwoColumns();
    Add("beta", 10);
    Add("Alpha", 9);
    Add("gamma", 100);
    m_list->OnSetSortColumn(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    m_list->OnSetSortColumn(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "beta", "gamma"})) << "9 < 10 < 100, not as text";
    // Asking for the column that is already the primary one turns the direction. This also
    // separates the two columns, since names and sizes happen to give the same ascending order.
    m_list->OnSetSortColumn(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
}

TEST_F(ListPanelTest, ReadingCellsLeavesNumbersNumbersForTheNextIndexing) {
    TwoColumns();
    const int32_t ten = Add("beta", 10), nine = Add("Alpha", 9), hundred = Add("gamma", 100);
    // Painting reads every cell; reindexing afterwards compares the values again.
    for (int32_t id : {ten, nine, hundred}) {
        EXPECT_EQ(Cell(id, 1), std::to_string(m_list->ItemData(id)->GetInt("size")));
        // Making the cell text must not turn the stored int into a string. If it did, the
        // reindexing below would compare text, where "10" comes before "9".
        EXPECT_EQ(m_list->ItemData(id)->GetValueType("size"), KeyValues::TYPE_INT);
    }
    for (int32_t id : {ten, nine, hundred}) m_list->ReindexItem(id);
    m_list->OnSetSortColumn(1);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{nine, ten, hundred})) << "9 < 10 < 100, not as text";
}

TEST_F(ListPanelTest, TextColumnGivesTheComparedItemAnEmptyKey) {
    m_list->AddColumn(0, "label", "Label", 100, 0);
    Tree with("item");
    with->SetString("label", "b");
    // This item has to come first: the second is then compared with it on insertion, and that
    // comparison creates the missing key in the second item's data.
    m_list->AddItem(with, 0, false, false);
    Tree without("item");
    const int32_t bare = m_list->AddItem(without, 0, false, false);
    KeyValues* key = m_list->ItemData(bare)->FindKey("label");
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->GetString(), "");
    // The empty value sorts first.
    m_list->OnSetSortColumn(0);
    EXPECT_EQ(Rows().front(), bare);
}

TEST_F(ListPanelTest, ImageColumnComparesPointerValues) {
    m_list->AddColumn(0, "ptr", "P", 20, ListPanel::COLUMN_IMAGE);
    // Addresses inside one array grow with the index, so the expected order is certain. The
    // pointers are only compared, never read through.
    int32_t storage[3] = {};
    Tree data("item");
    data->SetPtr("ptr", &storage[2]);
    const int32_t high = m_list->AddItem(data, 0, false, false);
    data->SetPtr("ptr", &storage[0]);
    const int32_t low = m_list->AddItem(data, 0, false, false);
    data->SetPtr("ptr", &storage[1]);
    const int32_t middle = m_list->AddItem(data, 0, false, false);
    m_list->OnSetSortColumn(0);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{low, middle, high}));
}

TEST_F(ListPanelTest, HeaderClicksSortReverseAndKeepTheOldColumnAsSecondary) {
    TwoColumns();
    // The variable names give the name and size: a1 is name a, size 1. The ids rise in the order
    // a1, b2, a2, b1, and that decides the ties below.
    const int32_t a1 = Add("a", 1), b2 = Add("b", 2), a2 = Add("a", 2), b1 = Add("b", 1);
    // A real click on the header: its command reaches the list as a message->
    m_list->ColumnHeader(1)->DoClick();
    Settle();
    EXPECT_EQ(m_list->GetSortColumn(), 1);
    // Sizes tie in pairs. For size 1, b1 was added after a1 and goes first; for size 2, a2 was
    // added after b2 and goes first, which gives b1 a1 a2 b2.
    EXPECT_TRUE(m_list->IsSortAscending());
    // Ties on size fall back to the higher id first.
    EXPECT_EQ(Rows(), (std::vector<int32_t>{b1, a1, a2, b2}));

    m_list->ColumnHeader(1)->DoClick();
    Settle();
    EXPECT_FALSE(m_list->IsSortAscending());
    // The exact reverse of the ascending rows: the direction turns the order within a tie too, so
    // equal items do not keep their places.
    EXPECT_EQ(Rows(), (std::vector<int32_t>{b2, a2, a1, b1}));

    // Name becomes primary, size secondary in the old (descending)
    // direction; within equal names the order follows the primary direction.
    m_list->ColumnHeader(0)->DoClick();
    Settle();
    EXPECT_EQ(m_list->GetSortColumn(), 0);
    EXPECT_EQ(m_list->GetSecondarySortColumn(), 1);
    EXPECT_FALSE(m_list->IsSecondarySortAscending());
    EXPECT_FALSE(m_list->IsSortAscending()) << "the primary direction is not reset";
    // Names descend, so both b items come first, and within a name the larger size leads: b2 b1,
    // then a2 a1.
    EXPECT_EQ(Rows(), (std::vector<int32_t>{b2, b1, a2, a1}));
    m_list->OnSetSortColumn(0);
    // Again a full reversal. The sizes within a name turn as well, although the secondary column
    // was not touched by this call.
    EXPECT_EQ(Rows(), (std::vector<int32_t>{a1, a2, b1, b2}));
}

TEST_F(ListPanelTest, EqualItemsShareTieIdsAndRanksAndOrderByIdBothWays) {
    TwoColumns();
    // A known start value makes the ids given below predictable; the fixture's destructor sets the
    // counter back.
    ListPanel::SetTieCounterForTests(50);
    const int32_t x = Add("same", 5), y = Add("same", 5), z = Add("other", 5);
    CUtlVector<ListSortEntry> entries;
    m_list->SortIndexEntries(0, entries);
    ASSERT_EQ(entries.Count(), 3);
    EXPECT_EQ(entries[0].item->id, x) << "greatest first; an equal later entry after the earlier";
    EXPECT_EQ(entries[1].item->id, y);
    EXPECT_EQ(entries[0].tieId, entries[1].tieId);
    EXPECT_NE(entries[0].tieId, 0);
    // 0 means no tie, so the counter must never hand it out as an id.
    EXPECT_EQ(entries[2].tieId, 0) << "'other' never compared equal to anything";

    m_list->OnSetSortColumn(0);
    // Ranks are given from the greatest value down: the group "same" gets 2 and "other" gets 3. A
    // higher rank therefore means a smaller value, and an ascending sort shows it first.
    EXPECT_EQ(m_list->GetItemRecord(z)->primaryRank, 3);
    EXPECT_EQ(m_list->GetItemRecord(x)->primaryRank, 2) << "the first rank given is 2";
    EXPECT_EQ(m_list->GetItemRecord(y)->primaryRank, 2);
    // x and y share rank 2, so the higher id, y, goes first. The second request turns everything
    // and puts x ahead of y.
    EXPECT_EQ(Rows(), (std::vector<int32_t>{z, y, x}));
    m_list->OnSetSortColumn(0);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{x, y, z}));
}

TEST_F(ListPanelTest, TieCounterWrapsPastTheLargestValueToOne) {
    ListPanel::SetTieCounterForTests(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ListPanel::NextTieId(), std::numeric_limits<int32_t>::max());
    // After the largest value the next id is 1. Adding one would overflow a signed integer, and
    // going to 0 would mean no tie.
    EXPECT_EQ(ListPanel::NextTieId(), 1);
    ListPanel::SetTieCounterForTests(std::numeric_limits<int32_t>::max());
    TwoColumns();
    // The items are equal in both columns, so both need a tie id. With the counter at its largest
    // value it has to wrap during these adds.
    for (int32_t i = 0; i < 4; ++i) Add("same", 1);
    CUtlVector<ListSortEntry> entries;
    m_list->SortIndexEntries(1, entries);
    for (const ListSortEntry& entry : entries) EXPECT_GT(entry.tieId, 0);
}

TEST_F(ListPanelTest, HiddenItemsTakeNoRankAndReturnAtTheEndUntilTheNextSort) {
    TwoColumns();
    const int32_t c = Add("c"), a = Add("a"), b = Add("b");
    m_list->OnSetSortColumn(0);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{a, b, c}));

    m_list->Select(a);
    // Hiding takes the row out at once, without a sort, so b and c close up while the item and its
    // id live on.
    m_list->SetItemShown(a, false);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{b, c}));
    EXPECT_FALSE(m_list->IsItemSelected(a)) << "hiding drops the item from the selection";
    EXPECT_TRUE(m_list->NeedsSort());
    m_list->SortItems();
    // Only shown items are ranked: c is the greatest and gets 2, b gets 3, and the hidden a is
    // passed over.
    EXPECT_EQ(m_list->GetItemRecord(b)->primaryRank, 3);
    EXPECT_EQ(m_list->GetItemRecord(c)->primaryRank, 2);

    m_list->SetItemShown(a, true);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{b, c, a})) << "appended, not yet in place";
    EXPECT_TRUE(m_list->NeedsSort());
    // A second append here would give the item two rows, so a call that changes nothing has to be
    // dropped; the count below stays at 3.
    m_list->SetItemShown(a, true);  // unchanged: ignored
    EXPECT_EQ(m_list->GetItemCount(), 3);
    m_list->SortItems();
    EXPECT_EQ(Rows(), (std::vector<int32_t>{a, b, c}));
    EXPECT_FALSE(m_list->NeedsSort());
}

TEST_F(ListPanelTest, SortingFewerThanTwoRowsOnlyClearsTheFlag) {
    TwoColumns();
    m_list->SetPrimarySortColumn(0);
    const int32_t only = Add("only", 0, true);
    // The last argument of Add asks for a later sort. It only raises the flag, and the rows do not
    // move until SortItems runs.
    EXPECT_TRUE(m_list->NeedsSort());
    m_list->SortItems();
    EXPECT_FALSE(m_list->NeedsSort());
    EXPECT_EQ(m_list->GetItemRecord(only)->primaryRank, 0) << "no ranking ran";

    // Two rows sort; a reindex after a change in place does not ask for it.
    const int32_t before = Add("before", 0, true);
    m_list->SortItems();
    EXPECT_EQ(Rows(), (std::vector<int32_t>{before, only}));
    m_list->ItemData(before)->SetString("name", "zzz");
    // Changing the data in place does not move the item's entry in the index, so ReindexItem has
    // to follow. Without it, the next sort would still use the place that "before" had.
    m_list->ReindexItem(before);
    EXPECT_FALSE(m_list->NeedsSort());
    m_list->SortItems();
    // "zzz" is now greater than "only", so the two rows change places, but only because SortItems
    // was called.
    EXPECT_EQ(Rows(), (std::vector<int32_t>{only, before}));
}

TEST_F(ListPanelTest, CustomSortFunctionRebuildsTheIndex) {
    TwoColumns();
    const int32_t a = Add("a", 3), b = Add("b", 1), c = Add("c", 2);
    // Reverse by name through a sort function of the owner's.
    m_list->SetColumnSortFunction(0, [](ListPanel*, const ListPanelItem& x, const ListPanelItem& y) {
        // Negating strcmp makes the greatest name count as the smallest, so an ascending sort
        // gives c b a. The items were indexed by the default comparison when added, so setting the
        // function has to rebuild that index.
        return -std::strcmp(x.data->GetString("name"), y.data->GetString("name"));
    });
    m_list->OnSetSortColumn(0);
    EXPECT_EQ(Rows(), (std::vector<int32_t>{c, b, a}));
    m_list->SetColumnSortFunction(0, nullptr);
    // SortItems is used here because OnSetSortColumn on the current column would also turn the
    // direction.
    m_list->SortItems();
    EXPECT_EQ(Rows(), (std::vector<int32_t>{a, b, c}));
}

TEST_F(ListPanelTest, SortColumnMessagesOutsideTheColumnsAreIgnored) {
    TwoColumns();
    const int32_t b = Add("b"), a = Add("a");
    for (int32_t bad : {-1, 2, 1000}) {
        // The message travels the same posted route as a header click, so the position has to be
        // checked on arrival. With two columns, 2 is the first bad one. The sort column stays -1
        // and the rows keep the order of adding.
        m_list->PostMessage(m_list, new KeyValues("SetSortColumn", "column", bad));
        Settle();
        EXPECT_EQ(m_list->GetSortColumn(), -1) << bad;
        EXPECT_EQ(Rows(), (std::vector<int32_t>{b, a})) << bad;
    }
}

// ---- Selection membership and drag data ----

TEST_F(ListPanelTest, RemovingAnItemTakesEveryCopyOutOfTheSelection) {
    TwoColumns();
    const int32_t a = Add("a"), b = Add("b");
    m_list->Select(a);
    m_list->Select(b);
    // This puts a into the selection twice, so the removal below has two copies to find.
    m_list->Select(a);
    EXPECT_TRUE(m_list->IsItemSelected(a));
    // A copy left behind would matter, since the freed id goes to the next item added, which would
    // then appear selected without a click.
    m_list->RemoveItem(a);
    EXPECT_FALSE(m_list->IsItemSelected(a));
    EXPECT_TRUE(m_list->IsItemSelected(b));
    // The freed id comes back unselected.
    EXPECT_EQ(Add("again"), a);
    EXPECT_FALSE(m_list->IsItemSelected(a));
    m_list->ClearItems();
    EXPECT_FALSE(m_list->IsItemSelected(b));
}

TEST_F(ListPanelTest, DragDataCopiesEarlierSelectionsWholeAndTheLastOnesChildren) {
    TwoColumns();
    const int32_t a = Add("a"), b = Add("b"), c = Add("c");
    m_list->GetItemRecord(a)->dragData = new KeyValues("first", "file", "a.txt");
    m_list->GetItemRecord(c)->dragData = new KeyValues("last", "file", "c.txt");
    m_list->Select(a);
    m_list->Select(b);  // no drag data: skipped
    m_list->Select(c);
    Tree message("DragDrop");
    // The order of selection decides the layout. a is not the last, so its tree goes in whole
    // under "first"; c is the last, so only its children are copied, straight into the message.
    m_list->FillDragData(message);
    KeyValues* child = message->FindKey("first");
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetString("file"), "a.txt");
    EXPECT_STREQ(message->GetString("file"), "c.txt");
    // The name of the last tree is lost in the copy, so a receiver finds "file" at the top level
    // and no "last" key.
    EXPECT_EQ(message->FindKey("last"), nullptr);
}

// ---- Headers and resize handles ----

TEST_F(ListPanelTest, RightPressOnAnEnabledHeaderAsksForTheColumnMenu) {
    TwoColumns();
    m_list->ColumnHeader(0)->HandleMousePressed(MOUSE_RIGHT);
    // There is no Settle before this check: the request reaches the list during the press itself.
    EXPECT_EQ(m_list->menuRequests, 1) << "sent, not posted";
    m_list->ColumnHeader(0)->SetEnabled(false);
    m_list->ColumnHeader(0)->HandleMousePressed(MOUSE_RIGHT);
    EXPECT_EQ(m_list->menuRequests, 1);
    // A left press selects the header without sending anything.
    m_list->ColumnHeader(1)->HandleMousePressed(MOUSE_LEFT);
    EXPECT_TRUE(m_list->ColumnHeader(1)->IsSelectedState());
    EXPECT_EQ(m_list->menuRequests, 1);
}

TEST_F(ListPanelTest, DraggingAHandleReportsDeltasAndDoublePressFitsTheColumn) {
    m_list->AddColumn(0, "name", "Name", 100, 0);
    m_list->AddColumn(1, "fixed", "Fixed", 50, ListPanel::COLUMN_FIXEDSIZE);
    tessel::Dragger* handle = m_list->ColumnDragger(0);
    EXPECT_EQ(handle->GetCursorShape(), tessel::Dragger::kResizeCursor);
    // Together with the list's offset the handle covers 106 to 114 across and 10 to 34 down, so
    // the press at (110, 15) lands on it.
    handle->SetRect(96, 0, 8, 24);  // the list sits at (10, 10)
    Settle();

    m_engine.guiPump.Queue({Kind::CursorMove, 110, 15});
    m_engine.guiPump.Queue({Kind::MousePress, MOUSE_LEFT});
    m_engine.guiPump.Queue({Kind::CursorMove, 125, 15});
    m_engine.guiPump.Queue({Kind::CursorMove, 120, 16});
    // The release has to come before the move to 150. That move would otherwise be reported as a
    // third step.
    m_engine.guiPump.Queue({Kind::MouseRelease, MOUSE_LEFT});
    m_engine.guiPump.Queue({Kind::CursorMove, 150, 15});
    Settle();
    // Each value is the step from the previous position, not from the press: 125 - 110 = 15, then
    // 120 - 125 = -5.
    EXPECT_EQ(m_list->resized, (std::vector<std::pair<int32_t, int32_t>>{{0, 15}, {0, -5}}));
    EXPECT_FALSE(handle->IsDragging());

    handle->HandleMouseDoublePressed(MOUSE_LEFT);
    // The request to fit the column is posted, unlike the header's menu request, so frames must
    // run before it is seen.
    Settle();
    EXPECT_EQ(m_list->fitted, std::vector<int32_t>{0});

    // The fixed column's handle neither drags nor fits.
    tessel::Dragger* fixed = m_list->ColumnDragger(1);
    fixed->HandleMousePressed(MOUSE_LEFT);
    EXPECT_FALSE(fixed->IsDragging());
    fixed->HandleMouseDoublePressed(MOUSE_LEFT);
    Settle();
    // The single entry is the one from the first handle; the double press on the fixed column
    // added nothing.
    EXPECT_EQ(m_list->fitted, std::vector<int32_t>{0});
}

TEST_F(ListPanelTest, FactoryMakesAListAndItAnswersItHasUserConfiguration) {
    tessel::Panel* panel = CBuildFactoryHelper::CreateControl("listpanel");
    // The cast gives null if the factory made another kind of panel, and the assertion stops the
    // test before the pointer is used.
    auto* list = dynamic_cast<ListPanel*>(panel);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->HasUserValues());
    EXPECT_EQ(list->GetParent(), nullptr);
    EXPECT_NE(list->GetVerticalScrollBar(), nullptr);
    EXPECT_STREQ(list->GetVerticalScrollBar()->GetName(), "VertScrollBar");
    EXPECT_FALSE(list->GetVerticalScrollBar()->IsShown());
    // The panel was made without a parent, so the test owns it and deletes it.
    delete panel;
}
