// Sectioned lists: sections and their headers, sorted rows, text and image
// cells and their placement, row colours, selection by mouse and keys,
// paging, scrolling, row reuse, edit mode, settings and the answers for
// unknown sections and items.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/image.h"
#include "tessel/imageset.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"
#include "tessel/sectionedlistpanel.h"
#include "tessel/textimage.h"

namespace {

using tessel::CItemButton;
using tessel::CSectionHeader;
using tessel::SectionedListPanel;
using Kind = host::GuiEvent::Kind;

// Each key has a grey of its own, from 10 to 90, so a colour found on a cell, a header or a fill
// points to one key only. The divider test picks out its fill by the red channel alone and would
// miscount if another key also used 90.
constexpr const char* kListScheme = R"("Scheme"
{
    "BaseSettings"
    {
        "SectionedListPanel.TextColor"                   "10 10 10 255"
        "SectionedListPanel.BrightTextColor"             "20 20 20 255"
        "SectionedListPanel.SelectedTextColor"           "30 30 30 255"
        "SectionedListPanel.OutOfFocusSelectedTextColor" "40 40 40 255"
        "SectionedListPanel.SelectedBgColor"             "50 50 50 255"
        "SectionedListPanel.OutOfFocusSelectedBgColor"   "60 60 60 255"
        "SectionedListPanel.BgColor"                     "70 70 70 255"
        "SectionedListPanel.HeaderTextColor"             "80 80 80 255"
        "SectionedListPanel.DividerColor"                "90 90 90 255"
    }
}
)";

// These repeat entries of the scheme text above by value, so a change to one of those greys must
// be made in both places.
const Color kText(10, 10, 10, 255), kBright(20, 20, 20, 255), kSelected(30, 30, 30, 255),
    kOutOfFocus(40, 40, 40, 255), kSelectedBg(50, 50, 50, 255), kOutOfFocusBg(60, 60, 60, 255);

// An image of a fixed size that draws nothing.
class BlockImage final : public tessel::Image {
public:
    BlockImage(int32_t wide, int32_t tall) { SetSize(wide, tall); }
    void Paint() override {}
};

// Records the messages that reach it, as the list's parent and listener.
class Recorder : public tessel::Panel {
public:
    explicit Recorder(Panel* parent) : Panel(parent, "recorder") {}
    // Each matching message is copied into an entry before the base class handles it, so the tests
    // can read it after the message itself is gone. Matching messages are still passed on, so
    // recording does not change how they are handled.
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        auto* m = const_cast<KeyValues*>(message);
        const std::string name = m->GetName();
        // Only what the list reports; focus traffic and ticks pass.
        if (name.compare(0, 4, "Item") != 0 && name != "KeyCodeTyped" && name != "MouseWheeled") {
            Panel::OnMessage(message, from);
            return;
        }
        // The default of -99 marks a key the message did not carry. It cannot be mistaken for -1,
        // which the list uses for "no item", or for the mouse and key codes the tests compare.
        Entry entry{m->GetName(), m->GetInt("itemID", -99), m->GetInt("code", -99), m->GetInt("delta", -99),
                    m->GetPtr("SubPanel")};
        entries.push_back(entry);
        Panel::OnMessage(message, from);
    }
    struct Entry {
        std::string name;
        int32_t itemID;
        int32_t code;
        int32_t delta;
        void* subPanel;
    };
    // Gives the names in order of arrival, so one comparison checks which messages came, how many
    // and in what sequence.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Entry& e : entries) names.push_back(e.name);
        return names;
    }
    std::vector<Entry> entries;
};

// An item without data counts as score 0, so the sort function can be called with any pair of IDs.
// The value is read from the list on each call, so a record replaced by ChangeItem sorts by its
// new score.
int32_t ScoreOf(SectionedListPanel* list, int32_t itemID) {
    KeyValues* data = list->ItemData(itemID);
    return data ? data->GetInt("score", 0) : 0;
}

// Higher scores first.
bool ByScore(SectionedListPanel* list, int32_t a, int32_t b) { return ScoreOf(list, a) > ScoreOf(list, b); }

// Builds a live panel tree for each test: a fake engine, a recording dialog under its panel root
// and an empty list inside that dialog. Tests change the list, call Settle so that posted
// messages, layout and painting happen, then read child panels, recorded messages or the surface's
// log. List positions are relative to the list, whose corner is at (10, 10) on the screen, while
// mouse events and logged fills use screen coordinates.
class SectionedListTest : public ::testing::Test {
protected:
    // The scheme is set on the dialog, and the list takes its colours from there as a child. The
    // dialog is also added as an action target, so it hears the list both as parent and as
    // listener. The closing Settle lets the scheme and first layout take effect before a test
    // begins.
    SectionedListTest() {
        m_engine.surface.SetScreenSize(640, 480);
        m_engine.surface.SetRasterise(false);
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetSchemeHandle(m_engine.schemes.LoadSchemeFromText("ListTest", kListScheme));
        m_dialog.SetRect(0, 0, 640, 480);
        m_list = new SectionedListPanel(&m_dialog, "list");
        m_list->SetRect(10, 10, 300, 400);
        m_list->AddActionTarget(&m_dialog);
        Settle();
    }

    // Delivers posts, settles schemes and layouts and paints.
    void Settle() {
        // One frame is not enough: a message posted while input is handled in the first frame
        // arrives in the second. Checks on posted messages such as ItemSelected therefore come
        // after this call, while selection and scroll values can be read straight after the call
        // that sets them.
        m_engine.guiPump.RunFrame(16);
        m_engine.guiPump.RunFrame(16);
    }
    // The fixture keeps every record it makes and destroys them in its destructor, so a test may
    // hand one to the list and still read or change it afterwards. Tests must not destroy these
    // themselves.
    KeyValues* Record(const char* name, int32_t score = 0) {
        m_records.push_back(new KeyValues("item", "name", name));
        m_records.back()->SetInt("score", score);
        return m_records.back();
    }
    int32_t Add(int32_t section, const char* name, int32_t score = 0) {
        return m_list->AddItem(section, Record(name, score));
    }
    // The shown row of an item.
    CItemButton* RowOf(int32_t itemID) {
        for (int32_t i = 0; i < m_list->GetChildCount(); ++i) {
            auto* row = dynamic_cast<CItemButton*>(m_list->GetChild(i));
            if (row && row->GetID() == itemID && row->IsShown() &&
                !(row->GetFlags() & tessel::Panel::MARKED_FOR_DELETION))
                return row;
        }
        return nullptr;
    }
    // Unlike RowOf, this counts hidden spares and rows waiting for deletion too. That is how the
    // tests tell a reused row from a newly made one.
    int32_t CountRows() {
        int32_t n = 0;
        for (int32_t i = 0; i < m_list->GetChildCount(); ++i) n += dynamic_cast<CItemButton*>(m_list->GetChild(i)) != nullptr;
        return n;
    }
    // Walks the display positions from the top over all sections. Items whose section does not
    // exist are not counted by GetItemCount and so do not appear here, although they still exist
    // in the list.
    std::vector<int32_t> DisplayOrder() {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < m_list->GetItemCount(); ++i) ids.push_back(m_list->ItemAtRow(i));
        return ids;
    }
    std::vector<int32_t> Selections() {
        std::vector<int32_t> ids;
        for (const auto& e : m_dialog.entries)
            if (e.name == "ItemSelected") ids.push_back(e.itemID);
        return ids;
    }
    void Rect(tessel::Panel* panel, int32_t& x, int32_t& y, int32_t& w, int32_t& h) { panel->GetRect(x, y, w, h); }
    // Takes screen coordinates and a button code, where 0 is the left button and 1 the one that
    // opens the context menu. The cursor is moved first so that the press lands on the panel under
    // it, and the second frame delivers what the press posted.
    void Click(int32_t x, int32_t y, int32_t code) {
        m_engine.guiPump.Queue({Kind::CursorMove, x, y});
        m_engine.guiPump.Queue({Kind::MousePress, code});
        m_engine.guiPump.Queue({Kind::MouseRelease, code});
        m_engine.guiPump.RunFrame(16);
        m_engine.guiPump.RunFrame(16);
    }
    // One column "name" of 100 pixels in section 1.
    void OneSection(tessel::SectionSortFunc sort = nullptr) {
        m_list->CreateSection(1, "first", sort);
        m_list->AddSectionColumn(1, "name", "Name", 0, 100);
    }

    ~SectionedListTest() override {
        // This body runs before the members are destroyed, so the records go while the dialog and
        // its list still exist. The list must not need them from here on.
        for (KeyValues* record : m_records) record->Destroy();
    }

    host::FakeEngine m_engine;
    // Declaration order matters: the runtime is built on the engine, and the dialog comes after
    // both. Destruction runs in reverse, so the dialog is gone before the runtime and engine it
    // was used with.
    qmtest::GuiRuntime m_gui{m_engine};
    Recorder m_dialog{nullptr};
    SectionedListPanel* m_list = nullptr;
    std::vector<KeyValues*> m_records;
};

}  // namespace

// ---- Sections and the placement of rows ----

TEST_F(SectionedListTest, EmptySectionsShowNoHeaderUnlessKeptVisibleWhichAddsHeaderAndGap) {
    // Of four sections only the first and last get items. The second stays empty and hidden, and
    // the third is empty but kept, which separates "takes no room" from "takes a header and a
    // gap". The 8-bit and 16-bit forms of CreateSection are both used.
    m_list->CreateSection(1, "one");
    m_list->CreateSection(2, u"two (empty)");
    m_list->CreateSection(3, "three (kept)");
    m_list->CreateSection(4, "four");
    m_list->KeepSectionVisible(2, true);  // by position: the section with ID 3
    for (int32_t id : {1, 2, 3, 4}) m_list->AddSectionColumn(id, "name", "Name", 0, 100);
    const int32_t a = Add(1, "a"), b = Add(1, "b"), c = Add(4, "c");
    Settle();

    // The header font is 10 tall, so headers are 17; rows are 20; sections
    // end 8 below their last row; everything sits 5 in from the list's edges.
    struct Expect {
        tessel::Panel* panel;
        bool shown;
        int32_t y, tall;
    } expect[] = {
        {m_list->SectionHeader(0), true, 5, 17}, {RowOf(a), true, 22, 20},
        {RowOf(b), true, 42, 20},                {m_list->SectionHeader(1), false, 0, 0},
        {m_list->SectionHeader(2), true, 70, 17}, {m_list->SectionHeader(3), true, 95, 17},
        {RowOf(c), true, 112, 20},
    };
    for (size_t i = 0; i < std::size(expect); ++i) {
        ASSERT_NE(expect[i].panel, nullptr) << i;
        EXPECT_EQ(expect[i].panel->IsShown(), expect[i].shown) << i;
        if (!expect[i].shown) continue;
        int32_t x, y, w, h;
        Rect(expect[i].panel, x, y, w, h);
        EXPECT_EQ(x, 5) << i;
        EXPECT_EQ(y, expect[i].y) << i;
        EXPECT_EQ(w, 290) << i;
        EXPECT_EQ(h, expect[i].tall) << i;
    }
    int32_t wide = 0, tall = 0;
    m_list->GetContentSize(wide, tall);
    EXPECT_EQ(wide, 300);
    // The last row ends at 112 + 20 = 132, and the gap of 8 below a section is counted for the
    // last one too. At 140 of 400 pixels everything fits, so no scroll bar is shown.
    EXPECT_EQ(tall, 140);
    EXPECT_FALSE(m_list->GetScrollBar()->IsShown());
}

TEST_F(SectionedListTest, EqualItemsKeepTheirAddingOrderAlsoAfterChangeItem) {
    OneSection(&ByScore);
    m_list->CreateSection(2, "second");  // no sort function: adding order
    // The two ties score 5 with another item added between them, so a sort that does not keep
    // adding order could swap them. The last item names a section that was never created: it gets
    // an ID but no place in the display.
    const int32_t low = Add(1, "low", 1), firstTie = Add(1, "tie1", 5), high = Add(1, "high", 9),
                  secondTie = Add(1, "tie2", 5), other = Add(2, "other"), lost = Add(7, "no such section");
    Settle();
    EXPECT_EQ(DisplayOrder(), (std::vector<int32_t>{high, firstTie, secondTie, low, other}));

    // Changing the first tie's record (to the same score) keeps its place
    // before the second; a higher score moves it up.
    m_list->ChangeItem(firstTie, 1, Record("tie1", 5));
    Settle();
    EXPECT_EQ(DisplayOrder(), (std::vector<int32_t>{high, firstTie, secondTie, low, other}));
    m_list->ChangeItem(secondTie, 1, Record("tie2", 10));
    Settle();
    EXPECT_EQ(DisplayOrder(), (std::vector<int32_t>{secondTie, high, firstTie, low, other}));
    // An item can move to another section.
    m_list->ChangeItem(low, 2, Record("low", 1));
    Settle();
    EXPECT_EQ(DisplayOrder(), (std::vector<int32_t>{secondTie, high, firstTie, low, other}));
    EXPECT_EQ(m_list->SectionOfItem(low), 2);
    EXPECT_EQ(m_list->SectionOfItem(lost), 7);
    EXPECT_TRUE(m_list->ItemExists(lost));
}

TEST_F(SectionedListTest, SectionTextColourAndVisibilityGoByPositionNotByID) {
    m_list->CreateSection(50, "a");
    m_list->CreateSection(7, "b");
    const Color red(200, 0, 0, 255);
    // Position 1 is the section with ID 7. The IDs 50 and 7 are chosen so that neither is a valid
    // position, which makes a mix-up of the two visible.
    m_list->SetSectionTextColour(1, red);
    m_list->SetSectionTextColour(2, Color(1, 2, 3, 4));   // out of range: nothing
    m_list->SetSectionTextColour(-1, Color(1, 2, 3, 4));
    EXPECT_EQ(m_list->SectionHeader(1)->GetForegroundColor(), red);
    EXPECT_EQ(m_list->SectionHeader(1)->GetDividerColor(), red);
    EXPECT_NE(m_list->SectionHeader(0)->GetForegroundColor(), red);
    // Section 7 has no items, so its header would appear if the number were taken as an ID.
    m_list->KeepSectionVisible(7, true);  // an ID, not a position: nothing
    Settle();
    EXPECT_FALSE(m_list->SectionHeader(1)->IsShown());
}

TEST_F(SectionedListTest, ClearSectionsDeletesHeadersAndKeepsItemsOutOfTheDisplay) {
    OneSection();
    const int32_t a = Add(1, "a");
    Settle();
    // The count is taken with one header and one row present. After clearing it must fall by
    // exactly one: the header goes, while the row stays a child for its item.
    const int32_t children = m_list->GetChildCount();
    m_list->ClearSections();
    EXPECT_EQ(m_list->SectionHeader(0), nullptr);
    EXPECT_EQ(m_list->SectionColumnCount(1), 0);
    EXPECT_EQ(m_list->GetItemCount(), 0);
    EXPECT_TRUE(m_list->ItemExists(a));
    // The child count is checked only after these frames, because the header leaves the section
    // list at once but may remain a child until its deletion is carried out.
    Settle();
    EXPECT_EQ(m_list->GetChildCount(), children - 1);
}

TEST_F(SectionedListTest, SchemeColoursAndTheHeadersDividerLine) {
    OneSection();
    Add(1, "a");
    Settle();
    EXPECT_EQ(m_list->GetBackgroundColor(), Color(70, 70, 70, 255));
    CSectionHeader* header = m_list->SectionHeader(0);
    EXPECT_EQ(header->GetForegroundColor(), Color(80, 80, 80, 255));
    EXPECT_EQ(header->GetDividerColor(), Color(90, 90, 90, 255));
    EXPECT_EQ(header->GetTextFont(), m_engine.surface.Fonts().Find("DefaultVerySmall"));
    // The header (290 x 17) sits at (15, 15) on the screen; its divider is
    // the line one pixel above its bottom, one pixel in from each side.
    int32_t dividers = 0;
    for (const host::SurfaceOp& op : m_engine.surface.Log()) {
        if (op.kind != host::SurfaceOp::Kind::Fill || op.colour.r != 90) continue;
        // Counting the fills guards the loop: if no divider were painted, the checks inside would
        // never run and the test would pass without them.
        ++dividers;
        EXPECT_EQ(op.x0, 16);
        EXPECT_EQ(op.y0, 30);
        EXPECT_EQ(op.x1, 303);
        EXPECT_EQ(op.y1, 31);
    }
    EXPECT_EQ(dividers, 1);
}

// ---- Columns and cells ----

TEST_F(SectionedListTest, UnknownSectionsColumnsAndItemsAnswerNothingAndChangeNothing) {
    // The list holds one section with one column and one item, so item + 1 is the first ID past
    // the end, row 1 the first row past the end and column 1 the first column past the end.
    // Negative numbers cover the other side.
    OneSection();
    const int32_t item = Add(1, "a");
    KeyValues* data = Record("x");
    EXPECT_FALSE(m_list->AddSectionColumn(9, "c", u"C", 0, 10));
    EXPECT_FALSE(m_list->AddSectionColumn(9, "c", "C", 0, 10));
    EXPECT_FALSE(m_list->ChangeColumn(9, "name", u"N"));
    EXPECT_FALSE(m_list->ChangeColumn(1, "missing", u"N"));
    EXPECT_FALSE(m_list->SetSectionHeaderData(9, data));
    EXPECT_FALSE(m_list->ChangeItem(item + 1, 1, data));
    EXPECT_FALSE(m_list->ChangeItem(-1, 1, data));
    EXPECT_FALSE(m_list->RemoveItem(item + 1));
    EXPECT_EQ(m_list->ItemData(item + 1), nullptr);
    EXPECT_EQ(m_list->SectionOfItem(-5), -1);
    EXPECT_FALSE(m_list->ItemExists(item + 1));
    EXPECT_EQ(m_list->ItemAtRow(1), -1);
    EXPECT_EQ(m_list->ItemAtRow(-1), -1);
    m_list->SetSelectedItem(item + 1);
    m_list->SetItemTextColour(item + 1, Color(1, 1, 1, 1));
    EXPECT_EQ(m_list->GetSelectedItem(), -1);
    // The two rounds fail for different reasons: section 9 does not exist, while section 1 exists
    // but has no column 1. The answers must be the same, null for texts and 0 for numbers.
    for (int32_t section : {9, 1}) {
        const int32_t column = section == 9 ? 0 : 1;
        EXPECT_EQ(m_list->SectionColumnName(section, column), nullptr);
        EXPECT_EQ(m_list->SectionColumnText(section, column), nullptr);
        EXPECT_EQ(m_list->SectionColumnFlags(section, column), 0);
        EXPECT_EQ(m_list->SectionColumnWidth(section, column), 0);
    }
    EXPECT_EQ(m_list->SectionColumnName(1, -1), nullptr);
    EXPECT_EQ(m_list->SectionColumnCount(9), 0);
    // The outputs start at 1 so that a failed call has to clear them. Combining all four with "or"
    // gives 0 only if each one is 0.
    int32_t x = 1, y = 1, w = 1, h = 1;
    EXPECT_FALSE(m_list->CellBounds(item + 1, 0, x, y, w, h));
    EXPECT_EQ(x | y | w | h, 0);
    // The calls above must also leave the existing item alone, so the display still holds just
    // that one.
    EXPECT_EQ(DisplayOrder(), std::vector<int32_t>{item});
}

TEST_F(SectionedListTest, ColumnNamesAndTextsAreCutAndFoundWithoutCase) {
    m_list->CreateSection(1, "s");
    // Both strings are longer than a column keeps: 40 characters are cut to 31 for the name and 80
    // to 63 for the text. Flags and width are checked as well, so a long string is seen not to
    // spill into them.
    const std::string longName(40, 'n');
    const std::u16string longText(80, u't');
    ASSERT_TRUE(m_list->AddSectionColumn(1, longName.c_str(), longText.c_str(), 4, 33));
    EXPECT_EQ(std::string(m_list->SectionColumnName(1, 0)), std::string(31, 'n'));
    EXPECT_EQ(std::u16string(m_list->SectionColumnText(1, 0)), std::u16string(63, u't'));
    EXPECT_EQ(m_list->SectionColumnFlags(1, 0), 4);
    EXPECT_EQ(m_list->SectionColumnWidth(1, 0), 33);

    // The lookup uses the name as stored, 31 characters, but in capitals, so it succeeds only when
    // case is ignored.
    EXPECT_TRUE(m_list->ChangeColumn(1, std::string(31, 'N').c_str(), u"new"));
    EXPECT_EQ(std::u16string(m_list->SectionColumnText(1, 0)), u"new");

    // 8-bit texts are tried as tokens first, then converted.
    m_engine.localize.AddString("Score_Title", u"Punkte", "");
    m_list->AddSectionColumn(1, "score", "#Score_Title", 0, 10);
    m_list->AddSectionColumn(1, "plain", "Plain", 0, 10);
    EXPECT_EQ(std::u16string(m_list->SectionColumnText(1, 1)), u"Punkte");
    EXPECT_EQ(std::u16string(m_list->SectionColumnText(1, 2)), u"Plain");
    EXPECT_EQ(m_list->SectionColumnCount(1), 3);
}

// Sections made again under the same IDs with fewer columns: the items
// show again in them, and the rows, which keep their section, rebuild their
// cells to the new count once and then keep them.
TEST_F(SectionedListTest, CellsFollowASectionMadeAgainWithFewerColumns) {
    m_list->CreateSection(1, "s");
    for (const char* name : {"name", "b", "c"}) m_list->AddSectionColumn(1, name, name, 0, 40);
    const int32_t item = Add(1, "a");
    Settle();
    ASSERT_EQ(RowOf(item)->ImageCount(), 3);

    // The item survives this call, and the section is made again before any frame runs. The row
    // therefore meets the new section with three cells still in place and has to drop two of them.
    m_list->ClearSections();
    m_list->CreateSection(1, "s");
    m_list->AddSectionColumn(1, "name", "Name", 0, 40);
    m_list->RefreshItem(item);
    Settle();
    CItemButton* row = RowOf(item);
    ASSERT_EQ(row->ImageCount(), 1);
    ASSERT_EQ(m_list->SectionHeader(0)->ImageCount(), 1);
    // Keeping the pointers makes a rebuild visible. If the refresh below made new cells although
    // the count already matched, the addresses or the cell counts would no longer agree with
    // these.
    tessel::IImage* cell = row->ImageAt(0);
    tessel::IImage* title = m_list->SectionHeader(0)->ImageAt(0);
    m_list->RefreshItem(item);
    m_list->SectionHeader(0)->ScheduleLayout();
    Settle();
    EXPECT_EQ(row->ImageAt(0), cell);
    EXPECT_EQ(m_list->SectionHeader(0)->ImageAt(0), title);
    EXPECT_EQ(std::u16string(dynamic_cast<tessel::TextImage*>(cell)->Text()), u"a");
}

// A width of -1 takes each row's own content width (8 pixels a character in
// the default font); columns without an image take no room.
TEST_F(SectionedListTest, ContentWidthColumnsAndCellBoundsFollowEachRow) {
    m_list->CreateSection(1, "s");
    m_list->AddSectionColumn(1, "name", "Name", 0, -1);
    m_list->AddSectionColumn(1, "icon", "", tessel::ColumnImage, 30);
    m_list->AddSectionColumn(1, "score", "Score", 0, 40);
    const int32_t shortRow = Add(1, "ab"), longRow = Add(1, "abcdef");
    Settle();

    const struct {
        int32_t item, column, x, wide;
    } cases[] = {
        {shortRow, 0, 0, 16}, {shortRow, 2, 16, 40}, {longRow, 0, 0, 48}, {longRow, 2, 48, 40},
        {longRow, 1, 88, 0},  // no image: skipped, nothing found
    };
    for (const auto& c : cases) {
        int32_t x = -1, y = -1, w = -1, h = -1;
        ASSERT_TRUE(m_list->CellBounds(c.item, c.column, x, y, w, h));
        EXPECT_EQ(x, c.x) << c.item << "/" << c.column;
        EXPECT_EQ(w, c.wide) << c.item << "/" << c.column;
        EXPECT_EQ(h, 20);
        // The height and vertical position are those of the whole row, in the list's coordinates:
        // 5 + 17 = 22 for the first row and 20 more for the second.
        EXPECT_EQ(y, c.item == shortRow ? 22 : 42);
    }
    // A hidden row has no cells.
    m_list->RemoveAll();
    int32_t x = 1, y = 1, w = 1, h = 1;
    EXPECT_FALSE(m_list->CellBounds(shortRow, 0, x, y, w, h));
}

TEST_F(SectionedListTest, ImageCellsShowOnlyNumbersInsideTheSetAboveZero) {
    tessel::ImageSet images(true);
    auto* first = new BlockImage(12, 12);
    // The first image added answers to number 1, not 0, so a record's 0 can mean "no image". With
    // two images the highest usable number is 2, which makes 3 the first one past the set.
    images.AddImage(first);
    images.AddImage(new BlockImage(14, 14));
    m_list->SetImageSet(&images, false);
    m_list->CreateSection(1, "s");
    m_list->AddSectionColumn(1, "name", "Name", 0, 50);
    m_list->AddSectionColumn(1, "icon", "", tessel::ColumnImage, 20);

    const struct {
        const char* label;
        bool hasValue;
        int32_t value;
        tessel::IImage* expected;
    } cases[] = {
        {"one", true, 1, first}, {"zero", true, 0, nullptr}, {"absent", false, 0, nullptr},
        {"past the set", true, 3, nullptr}, {"negative", true, -1, nullptr},
    };
    std::vector<int32_t> ids;
    for (const auto& c : cases) {
        KeyValues* data = Record(c.label);
        if (c.hasValue) data->SetInt("icon", c.value);
        ids.push_back(m_list->AddItem(1, data));
    }
    Settle();
    for (size_t i = 0; i < std::size(cases); ++i) {
        CItemButton* row = RowOf(ids[i]);
        ASSERT_NE(row, nullptr);
        // A cell that shows nothing keeps its slot with a null image. The count stays at 2, so
        // cell numbers go on matching column numbers.
        EXPECT_EQ(row->ImageCount(), 2) << cases[i].label;
        EXPECT_EQ(row->ImageAt(1), cases[i].expected) << cases[i].label;
    }
    // Without a set nothing shows either.
    m_list->SetImageSet(nullptr, false);
    // Changing the set does not by itself prove anything about rows already built, so the row that
    // did show an image is refreshed before it is looked at again.
    m_list->RefreshItem(ids[0]);
    Settle();
    EXPECT_EQ(RowOf(ids[0])->ImageAt(1), nullptr);
}

// Cell images are placed by their clips: the first text column 6 in, a
// right-aligned one flush with its column's end, a half-indented one half
// its width in. Positions are read after a paint placed the images.
TEST_F(SectionedListTest, RowCellsArePlacedByTheirColumnFlags) {
    m_list->CreateSection(1, "s");
    m_list->AddSectionColumn(1, "a", "A", 0, 60);
    m_list->AddSectionColumn(1, "b", "B", tessel::ColumnRightAligned, 50);
    m_list->AddSectionColumn(1, "c", "C", tessel::ColumnHalfIndent, 50);
    m_list->AddSectionColumn(1, "d", "D", 0, 40);
    KeyValues* data = Record("row");
    for (const char* key : {"a", "b", "c", "d"}) data->SetString(key, "xx");  // 16 pixels each
    const int32_t item = m_list->AddItem(1, data);
    Settle();
    CItemButton* row = RowOf(item);
    ASSERT_NE(row, nullptr);
    // The columns start at 0, 60, 110 and 160, and each text is 16 pixels wide. The second ends at
    // 110 and so starts at 94, and the third is moved by half of 16 to 118. The fourth sits
    // exactly at its column's start, as the indent of 6 is for the first text column only.
    const int32_t expectX[] = {6, 60 + 50 - 16, 110 + 8, 160};
    for (int32_t i = 0; i < 4; ++i) {
        auto* image = dynamic_cast<tessel::TextImage*>(row->ImageAt(i));
        ASSERT_NE(image, nullptr) << i;
        int32_t x = 0, y = 0;
        image->GetImagePosition(x, y);
        EXPECT_EQ(x, expectX[i]) << i;
        EXPECT_EQ(std::u16string(image->Text()), u"xx");
    }
}

// A header text runs on over later columns that show nothing, unless it is
// right-aligned; the clip cuts it 2 pixels before the span's end.
TEST_F(SectionedListTest, HeaderTextsSpanEmptyColumnsAndHeaderImagesComeFromTheRecord) {
    tessel::ImageSet images(true);
    auto* badge = new BlockImage(9, 9);
    images.AddImage(badge);
    m_list->SetImageSet(&images, false);
    m_list->CreateSection(1, "s");
    const std::u16string longTitle(40, u'w');  // 200 pixels in the header font
    m_list->AddSectionColumn(1, "title", longTitle.c_str(), 0, 100);
    m_list->AddSectionColumn(1, "badge", u"", tessel::ColumnHeaderImage, 50);
    m_list->AddSectionColumn(1, "team", u"", tessel::ColumnHeaderImage, 30);
    m_list->AddSectionColumn(1, "ping", longTitle.c_str(), tessel::ColumnRightAligned, 60);
    KeyValues* header = Record("header");
    // With "team" set, the third column shows the badge and stops the title's run. "badge" has no
    // value, so the second column counts as empty and the title may cover it.
    header->SetInt("team", 1);  // "badge" absent: no image
    m_list->SetSectionHeaderData(1, header);
    Add(1, "a");
    Settle();

    CSectionHeader* sectionHeader = m_list->SectionHeader(0);
    ASSERT_EQ(sectionHeader->ImageCount(), 4);
    EXPECT_EQ(sectionHeader->ImageAt(1), nullptr);
    EXPECT_EQ(sectionHeader->ImageAt(2), badge);
    auto* title = dynamic_cast<tessel::TextImage*>(sectionHeader->ImageAt(0));
    auto* ping = dynamic_cast<tessel::TextImage*>(sectionHeader->ImageAt(3));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(std::u16string(title->Text()), longTitle);
    int32_t x = 0, y = 0, w = 0, h = 0;
    title->GetImageSize(w, h);
    // The title needs 200 pixels but gets 148, so the clip and not the text decides its width
    // here.
    EXPECT_EQ(w, 100 + 50 - 2);  // spans the empty "badge" column only
    ping->GetImagePosition(x, y);
    // The last column starts at 100 + 50 + 30 = 180 and ends at 240. A right-aligned text keeps
    // its right end there and grows to the left, so this one starts at 40, well before its own
    // column.
    EXPECT_EQ(x, 180 + 60 - 200);  // flush with its column's end
    // The record is a copy.
    EXPECT_NE(sectionHeader->GetHeaderData(), header);
    EXPECT_EQ(sectionHeader->GetHeaderData()->GetInt("team"), 1);
}

TEST_F(SectionedListTest, RowTextColoursFollowSelectionFocusBrightnessAndOverride) {
    m_list->CreateSection(1, "s");
    m_list->AddSectionColumn(1, "name", "Name", 0, 100);
    m_list->AddSectionColumn(1, "score", "Score", tessel::ColumnBright, 50);
    KeyValues* data = Record("a");
    data->SetString("score", "1");
    const int32_t plain = m_list->AddItem(1, data), other = Add(1, "b");
    Settle();
    // Reads both cells of a row, the plain column first and the bright one second. It relies on
    // text columns having a text image even when the record has no value for them, as for "score"
    // in the second item.
    auto colours = [&](int32_t item) {
        CItemButton* row = RowOf(item);
        return std::vector<Color>{static_cast<tessel::Image*>(dynamic_cast<tessel::TextImage*>(row->ImageAt(0)))->GetColor(),
                                  dynamic_cast<tessel::TextImage*>(row->ImageAt(1))->GetColor()};
    };
    EXPECT_EQ(colours(plain), (std::vector<Color>{kText, kBright}));

    // Selecting moves the focus to the row.
    m_list->SetSelectedItem(plain);
    Settle();
    EXPECT_EQ(m_engine.input.GetFocus(), RowOf(plain)->GetHandle());
    EXPECT_EQ(colours(plain), (std::vector<Color>{kSelected, kSelected}));
    EXPECT_TRUE(RowOf(plain)->IsSelected());

    // Moving the focus away keeps the item selected but changes its colour. The bright column
    // follows too: brightness counts only while a row is not selected.
    m_engine.input.SetKeyFocus(m_dialog.GetHandle());
    Settle();
    EXPECT_EQ(colours(plain), (std::vector<Color>{kOutOfFocus, kOutOfFocus}));

    // An item's own colour wins, except selected with the focus.
    const Color own(1, 2, 3, 255);
    m_list->SetItemTextColour(other, own);
    m_list->SetItemTextColour(plain, own);
    Settle();
    EXPECT_EQ(colours(other), (std::vector<Color>{own, own}));
    EXPECT_EQ(colours(plain), (std::vector<Color>{own, own}));
    // The item's own colour is still set at this point. The selected colour returning shows that
    // the focus is weighed when colours are applied and that the override is not lost.
    m_engine.input.SetKeyFocus(RowOf(plain)->GetHandle());
    Settle();
    EXPECT_EQ(colours(plain), (std::vector<Color>{kSelected, kSelected}));
}

TEST_F(SectionedListTest, OnlyTheSelectedRowPaintsItsBackgroundInTheFocusColour) {
    OneSection();
    const int32_t a = Add(1, "a"), b = Add(1, "b");
    Settle();
    m_list->SetSelectedItem(b);
    Settle();
    // Counts the logged fills of one colour, comparing red, green and blue but not alpha. The
    // expected counts fall from 1 to 0 after a focus change, so they depend on older paints no
    // longer being in the log.
    auto fills = [&](const Color& colour) {
        int32_t n = 0;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            n += op.kind == host::SurfaceOp::Kind::Fill && op.colour.r == colour.r() && op.colour.g == colour.g() &&
                 op.colour.b == colour.b();
        return n;
    };
    EXPECT_EQ(fills(kSelectedBg), 1);
    EXPECT_EQ(fills(kOutOfFocusBg), 0);
    EXPECT_FALSE(RowOf(a)->IsSelected());
    m_engine.input.SetKeyFocus(m_dialog.GetHandle());
    Settle();
    EXPECT_EQ(fills(kSelectedBg), 0);
    EXPECT_EQ(fills(kOutOfFocusBg), 1);
    // Selecting another row takes the background from the first.
    m_list->SetSelectedItem(a);
    Settle();
    EXPECT_FALSE(RowOf(b)->IsSelected());
    EXPECT_EQ(fills(kSelectedBg), 1);
}

// ---- Removing and reusing rows ----

TEST_F(SectionedListTest, RemoveAllKeepsRowsAsSparesAndHandsIDsOutFromZeroAgain) {
    OneSection();
    const int32_t a = Add(1, "a");
    Add(1, "b");
    Add(1, "c");
    Settle();
    m_list->SetSelectedItem(a);
    Settle();
    // The row's address is kept from before the removal, to recognise the same panel when it comes
    // back for a new item.
    CItemButton* firstRow = RowOf(a);
    const int32_t rows = CountRows();
    ASSERT_EQ(rows, 3);

    m_list->RemoveAll();
    EXPECT_EQ(m_list->GetItemCount(), 0);
    EXPECT_EQ(m_list->GetSelectedItem(), -1);
    EXPECT_FALSE(m_list->ItemExists(a));
    // Hiding and deselecting happen within RemoveAll itself, as no frame has run since. A spare
    // that stayed marked as selected would show the next item highlighted.
    EXPECT_FALSE(firstRow->IsShown());
    EXPECT_FALSE(firstRow->IsSelected());

    const int32_t again = Add(1, "new");
    EXPECT_EQ(again, 0);
    Settle();
    CItemButton* reused = RowOf(again);
    ASSERT_NE(reused, nullptr);
    // Spares are handed out from the first one on, so the new item gets the row the first item
    // had. The checks that follow make sure nothing of its old state remains: not the selection,
    // not the text, and no extra row is made.
    EXPECT_EQ(reused, firstRow);
    EXPECT_FALSE(reused->IsSelected());
    EXPECT_EQ(CountRows(), rows);
    EXPECT_EQ(std::u16string(dynamic_cast<tessel::TextImage*>(reused->ImageAt(0))->Text()), u"new");
    EXPECT_EQ(m_list->GetSelectedItem(), -1);
}

TEST_F(SectionedListTest, RemovedItemsLeaveTheDisplayTheSelectionAndTheirIDForReuse) {
    OneSection();
    const int32_t a = Add(1, "a"), b = Add(1, "b"), c = Add(1, "c");
    Settle();
    m_list->SetSelectedItem(b);
    ASSERT_TRUE(m_list->RemoveItem(b));
    EXPECT_EQ(m_list->GetSelectedItem(), -1);
    EXPECT_FALSE(m_list->ItemExists(b));
    EXPECT_EQ(DisplayOrder(), (std::vector<int32_t>{a, c}));
    Settle();
    // Removing a single item gets rid of its row, unlike RemoveAll, which keeps all of them as
    // spares. The row count therefore falls from 3 to 2 once the frames have run.
    EXPECT_EQ(CountRows(), 2);
    EXPECT_EQ(Add(1, "d"), b);  // the freed node comes back first
    Settle();
    // The new item carries the old ID, lower than the last item's, yet comes last in the display.
    // Adding order decides when there is no sort function, not the ID.
    EXPECT_EQ(DisplayOrder(), (std::vector<int32_t>{a, c, b}));
    EXPECT_GE(m_list->LastItemId(), 3);
}

// ---- Mouse ----

TEST_F(SectionedListTest, RowPressesReportTheItemAndSelectIt) {
    OneSection();
    const int32_t a = Add(1, "a"), b = Add(1, "b");
    Settle();
    // Row b lies at y 42..62 inside the list, which sits at (10, 10).
    Click(30, 10 + 50, 1);
    ASSERT_GE(m_dialog.entries.size(), 2u);
    EXPECT_EQ(m_dialog.entries[0].name, "ItemContextMenu");
    EXPECT_EQ(m_dialog.entries[0].itemID, b);
    EXPECT_EQ(m_dialog.entries[0].subPanel, RowOf(b));
    EXPECT_EQ(Selections(), std::vector<int32_t>{b});

    m_dialog.entries.clear();
    // The clock is moved on so that the next press is taken as a new click and not as the second
    // half of a double click.
    m_engine.guiClock.Advance(1000);
    Click(30, 10 + 30, 0);
    EXPECT_EQ(m_dialog.Names(), (std::vector<std::string>{"ItemLeftClick", "ItemSelected"}));
    EXPECT_EQ(m_dialog.entries[0].itemID, a);
    EXPECT_EQ(m_list->GetSelectedItem(), a);

    // The list's own area between the sections and below them reports
    // nothing.
    m_dialog.entries.clear();
    m_engine.guiClock.Advance(1000);
    Click(30, 10 + 300, 0);
    // Screen x 12 is x 2 in the list, just short of the rows, which start at 5. The height is that
    // of the first row, so only the horizontal position keeps this click from hitting it.
    Click(12, 10 + 30, 0);  // left of the rows
    EXPECT_TRUE(m_dialog.entries.empty());
    EXPECT_EQ(m_list->GetSelectedItem(), a);
}

TEST_F(SectionedListTest, DoubleClickReportsTheItemThenEnterToTheParent) {
    OneSection();
    Add(1, "a");
    const int32_t b = Add(1, "b");
    Settle();
    // The clock is not advanced between the two presses, which makes them a double click. The
    // second press reports only the double click and does not repeat the left click or the
    // selection.
    m_engine.guiPump.Queue({Kind::CursorMove, 30, 10 + 50});
    for (int32_t i = 0; i < 2; ++i) {
        m_engine.guiPump.Queue({Kind::MousePress, 0});
        m_engine.guiPump.Queue({Kind::MouseRelease, 0});
    }
    Settle();
    // The key goes to the parent at once; the posts arrive a frame later.
    EXPECT_EQ(m_dialog.Names(), (std::vector<std::string>{"KeyCodeTyped", "ItemLeftClick", "ItemSelected",
                                                         "ItemDoubleLeftClick"}));
    for (const auto& e : m_dialog.entries) {
        if (e.name == "KeyCodeTyped") {
            EXPECT_EQ(e.code, tessel::KEY_ENTER);
        }
        if (e.name == "ItemDoubleLeftClick") {
            EXPECT_EQ(e.itemID, b);
        }
    }
}

// ---- Keys ----

TEST_F(SectionedListTest, ArrowKeysStepThroughTheDisplayOrderFromEitherEnd) {
    OneSection(&ByScore);
    // Adding order and display order differ on purpose: by score the rows read high, mid, low.
    // Stepping by ID instead would give other results at the second key.
    const int32_t low = Add(1, "low", 1), high = Add(1, "high", 9), mid = Add(1, "mid", 5);
    Settle();
    const struct {
        int32_t key;
        int32_t selected;
    } steps[] = {
        {tessel::KEY_UP, low},   // nothing selected: the last item
        {tessel::KEY_UP, mid},   {tessel::KEY_UP, high},  {tessel::KEY_UP, high},  // top: stays
        {tessel::KEY_DOWN, mid}, {tessel::KEY_DOWN, low}, {tessel::KEY_DOWN, low},  // bottom: stays
        {tessel::KEY_LEFT, low}, {tessel::KEY_RIGHT, low},
    };
    for (const auto& s : steps) {
        m_list->HandleKeyCodeTyped(s.key);
        EXPECT_EQ(m_list->GetSelectedItem(), s.selected) << s.key;
    }
    Settle();
    // Nine keys give only five messages. A key that leaves the selection where it is, at either
    // end or sideways, reports nothing.
    EXPECT_EQ(Selections(), (std::vector<int32_t>{low, mid, high, mid, low}));

    // With nothing selected, down selects the first item in display order.
    m_list->RemoveAll();
    // The section and its sort function survive RemoveAll, so the item with score 2 stands first
    // although it was added second.
    const int32_t x = Add(1, "x", 1), y = Add(1, "y", 2);
    Settle();
    m_list->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(m_list->GetSelectedItem(), y);
    (void)x;
}

TEST_F(SectionedListTest, KeysOnAnEmptyListDoNothingAndOtherKeysGoToTheParent) {
    OneSection();
    // The movement keys are used up by the list even when there is nothing to select. The single
    // recorded message below comes from the enter key alone.
    for (int32_t key : {tessel::KEY_UP, tessel::KEY_DOWN, tessel::KEY_PAGEUP, tessel::KEY_PAGEDOWN})
        m_list->HandleKeyCodeTyped(key);
    EXPECT_EQ(m_list->GetSelectedItem(), -1);
    m_list->HandleKeyCodeTyped(tessel::KEY_ENTER);
    Settle();
    ASSERT_EQ(m_dialog.Names(), std::vector<std::string>{"KeyCodeTyped"});
    EXPECT_EQ(m_dialog.entries[0].code, tessel::KEY_ENTER);
}

// A page is the list's height in header rows (85 / 17 = 5); a change of
// section costs one more.
TEST_F(SectionedListTest, PageKeysCountSectionChangesAndStopAtTheEnds) {
    // The bar is switched off so that the width and scroll position play no part. Only the height
    // of 85 matters for the size of a page.
    m_list->SetRect(10, 10, 300, 85);
    m_list->ShowVerticalScrollBar(false);
    OneSection();
    m_list->CreateSection(2, "second");
    m_list->AddSectionColumn(2, "name", "Name", 0, 100);
    const int32_t a0 = Add(1, "a0"), a1 = Add(1, "a1"), a2 = Add(1, "a2");
    const int32_t b0 = Add(2, "b0"), b1 = Add(2, "b1"), b2 = Add(2, "b2"), b3 = Add(2, "b3");
    Settle();
    (void)a1;
    (void)b0;
    (void)b2;
    const struct {
        int32_t key;
        int32_t selected;
    } steps[] = {
        {tessel::KEY_PAGEDOWN, b1},  // nothing selected: from a0, with the section change
        {tessel::KEY_PAGEDOWN, b3},  // past the bottom: the last item
        {tessel::KEY_PAGEUP, a2},
        {tessel::KEY_PAGEUP, a0},    // past the top: the first item
    };
    for (const auto& s : steps) {
        m_list->HandleKeyCodeTyped(s.key);
        EXPECT_EQ(m_list->GetSelectedItem(), s.selected) << s.key;
    }
    EXPECT_EQ(m_list->GetScrollBar()->GetValue(), 0);
    (void)a0;
}

// ---- Scrolling ----

TEST_F(SectionedListTest, TheScrollBarShowsOnlyWhileRowsDoNotFitAndScrollsByPixels) {
    m_list->SetRect(10, 10, 300, 100);
    OneSection();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 10; ++i) ids.push_back(Add(1, "row"));
    Settle();
    tessel::ScrollBar* bar = m_list->GetScrollBar();
    ASSERT_TRUE(bar->IsShown());
    int32_t wide = 0, tall = 0;
    m_list->GetContentSize(wide, tall);
    // The parts are the top margin, the header, ten rows of 20 and the gap below the section: 230
    // pixels against a height of 100, so the bar is needed.
    EXPECT_EQ(tall, 5 + 17 + 200 + 8);
    int32_t minimum = -1, maximum = -1;
    bar->GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, tall);
    EXPECT_EQ(bar->GetVisibleSpan(), 100);
    int32_t x, y, w, h;
    Rect(bar, x, y, w, h);
    EXPECT_EQ(x, 300 - w - 2);
    EXPECT_EQ(h, 98);
    Rect(RowOf(ids[0]), x, y, w, h);
    // The rows give up the bar's width while it is shown and get it back at the end of this test.
    EXPECT_EQ(w, 290 - bar->GetWidth());

    // The wheel scrolls 60 pixels a notch; the rows follow.
    m_list->HandleMouseWheeled(-1);
    Settle();
    EXPECT_EQ(bar->GetValue(), 60);
    Rect(RowOf(ids[0]), x, y, w, h);
    EXPECT_EQ(y, 22 - 60);

    // KEY_UP from nothing selects the last row and brings it to the bottom.
    m_list->HandleKeyCodeTyped(tessel::KEY_UP);
    // The last row's top is at 22 + 9 * 20 = 202 in the content; the two 60s, for the current
    // scroll, cancel out. The result is 119, which puts the row's top 17 pixels, one header
    // height, above the lower edge.
    EXPECT_EQ(bar->GetValue(), 202 + 60 - 60 - 100 + 17);
    m_list->SetSelectedItem(ids[0]);
    m_list->BringItemIntoView(ids[0]);
    // Scrolling up puts the row's own top at the upper edge, so the value is 22 and not 0, and the
    // header stays out of view. No frame has run in between, so the value is right at once.
    EXPECT_EQ(bar->GetValue(), 22);

    // Once everything fits the bar goes, and its value is 0 again.
    m_list->SetRect(10, 10, 300, 400);
    Settle();
    EXPECT_FALSE(bar->IsShown());
    // A value left over from scrolling would keep the rows shifted upwards with no bar to bring
    // them back.
    EXPECT_EQ(bar->GetValue(), 0);
    Rect(RowOf(ids[0]), x, y, w, h);
    EXPECT_EQ(y, 22);
    EXPECT_EQ(w, 290);
}

TEST_F(SectionedListTest, AScrollBarNotAllowedNeverShows) {
    m_list->SetRect(10, 10, 300, 60);
    m_list->ShowVerticalScrollBar(false);
    OneSection();
    // Ten rows of 20 cannot fit into 60 pixels, so the bar would be needed here and only the
    // setting holds it back.
    for (int32_t i = 0; i < 10; ++i) Add(1, "row");
    Settle();
    EXPECT_FALSE(m_list->GetScrollBar()->IsShown());
    EXPECT_EQ(m_list->GetScrollBar()->GetValue(), 0);
}

// ---- Edit mode ----

TEST_F(SectionedListTest, EditModeLaysThePanelOverTheCellAndPassesKeysAndWheelUp) {
    m_list->CreateSection(1, "s");
    m_list->AddSectionColumn(1, "name", "Name", 0, 100);
    m_list->AddSectionColumn(1, "score", "Score", 0, 50);
    Add(1, "a");
    const int32_t b = Add(1, "b");
    Settle();
    m_list->SetSelectedItem(b);
    // The editor starts as a child of the dialog, so the parent check below shows that beginning
    // the edit moves it into the list.
    auto* editor = new tessel::Panel(&m_dialog, "editor");
    m_list->BeginCellEdit(b, 1, editor);
    Settle();
    EXPECT_TRUE(m_list->EditingCell());
    EXPECT_EQ(editor->GetParent(), m_list);
    EXPECT_TRUE(editor->IsShown());
    int32_t x, y, w, h;
    Rect(editor, x, y, w, h);
    // The cell starts where the first column of 100 ends and is as wide as its own column. The
    // height is 17, that of a header, not the row's 20.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 42);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 17);

    // Clearing drops the ItemSelected message from the selection above. The key and the wheel are
    // passed up directly, so both can be checked without running a frame.
    m_dialog.entries.clear();
    m_list->HandleKeyCodeTyped(tessel::KEY_UP);
    m_list->HandleMouseWheeled(2);
    EXPECT_EQ(m_list->GetSelectedItem(), b);
    ASSERT_EQ(m_dialog.Names(), (std::vector<std::string>{"KeyCodeTyped", "MouseWheeled"}));
    EXPECT_EQ(m_dialog.entries[0].code, tessel::KEY_UP);
    EXPECT_EQ(m_dialog.entries[1].delta, 2);

    m_list->EndCellEdit();
    EXPECT_FALSE(m_list->EditingCell());
    EXPECT_FALSE(editor->IsShown());
    // The list lets go of the editor instead of deleting it. The caller owns it again, which is
    // why the test deletes it at the end.
    EXPECT_EQ(editor->GetParent(), nullptr);
    m_list->HandleKeyCodeTyped(tessel::KEY_UP);
    EXPECT_NE(m_list->GetSelectedItem(), b);
    delete editor;
}

// ---- Settings ----

TEST_F(SectionedListTest, LineSpacingComesFromSettingsWithTwentyForZeroOrAbsent) {
    const struct {
        const char* text;  // null: the key is absent
        int32_t expected;
    } cases[] = {{nullptr, 20}, {"0", 20}, {"26", 26}};
    for (const auto& c : cases) {
        KeyValues* settings = new KeyValues("list");
        if (c.text) settings->SetString("linespacing", c.text);
        m_list->ReadSettings(settings);
        // The settings are destroyed straight after reading, so the list has to take the value out
        // and must not keep the pointer.
        settings->Destroy();
        // The last case leaves the spacing at 26, and the rows added below depend on that. Putting
        // another case after it would change the expected positions.
        EXPECT_EQ(m_list->GetLineSpacing(), c.expected) << (c.text ? c.text : "absent");
    }
    OneSection();
    const int32_t a = Add(1, "a"), b = Add(1, "b");
    Settle();
    int32_t x, ya, yb, w, h;
    Rect(RowOf(a), x, ya, w, h);
    Rect(RowOf(b), x, yb, w, h);
    EXPECT_EQ(yb - ya, 26);
    EXPECT_EQ(h, 26);

    // Proportional lists scale the value as the scheme scales layouts.
    m_list->SetProportionalMode(true);
    KeyValues* settings = new KeyValues("list", "linespacing", 30);
    m_list->ReadSettings(settings);
    settings->Destroy();
    EXPECT_EQ(m_list->GetLineSpacing(),
              m_engine.schemes.GetProportionalScaledValueEx(m_list->GetScheme(), 30));
    EXPECT_TRUE(RowOf(a)->IsProportional());
    EXPECT_TRUE(m_list->SectionHeader(0)->IsProportional());
}
