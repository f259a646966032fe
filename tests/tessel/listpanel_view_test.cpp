// Multi-column lists on screen: placing headers and resize handles, paging
// and hit testing, painting cells and the empty-list text, selection by the
// mouse and the keys, the wheel, the cell editor, resizing columns by
// message and by dragging, the column-choice menu, and the saved column
// settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/textruns.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/listpanel.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/scrollbar.h"
#include "tessel/textimage.h"

namespace {

using tessel::ListPanel;
using Kind = host::GuiEvent::Kind;

constexpr const char* kListScheme = R"("Scheme"
{
    "BaseSettings"
    {
        "ListPanel.BgColor"                     "10 10 10 255"
        "ListPanel.TextColor"                   "20 20 20 255"
        "ListPanel.SelectedTextColor"           "30 30 30 255"
        "ListPanel.DisabledTextColor"           "40 40 40 255"
        "ListPanel.SelectedBgColor"             "50 50 50 255"
        "ListPanel.SelectedOutOfFocusBgColor"   "60 60 60 255"
        "ListPanel.EmptyListInfoTextColor"      "70 70 70 255"
        "ScrollBar.Wide"                        "16"
    }
    "Fonts"
    {
        "Default"      { "1" { "name" "Default" "tall" "16" } }
        "DefaultSmall" { "1" { "name" "Default" "tall" "12" } }
    }
}
)";

const Color kText(20, 20, 20, 255), kSelectedText(30, 30, 30, 255), kDisabledText(40, 40, 40, 255),
    kSelectedBg(50, 50, 50, 255), kOutOfFocusBg(60, 60, 60, 255), kEmptyText(70, 70, 70, 255);

// The list sits at (kListX, kListY) on the screen, 400 x 200. Its headers
// are 20 tall and its rows 18 (the 16-pixel font + 2), so the table starts
// 21 below its top and ten rows fill a page. The scheme makes the scroll
// bar 16 wide (17 without it), leaving 382 for the columns.
constexpr int32_t kListX = 10, kListY = 10, kListWide = 400, kListTall = 200;
constexpr int32_t kRowTall = 18, kTableY = 21, kAvailable = 382;

// Records what the list reports, as its parent and listener.
class Recorder : public tessel::Panel {
public:
    explicit Recorder(Panel* parent) : Panel(parent, "recorder") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        auto* m = const_cast<KeyValues*>(message);
        const std::string name = m->GetName();
        if (name == "ItemSelected" || name == "OpenContextMenu" || name == "KeyCodeTyped" || name == "MouseWheeled")
            entries.push_back({name, m->GetInt("itemID", -99), m->GetInt("code", -99), m->GetInt("delta", -99)});
        Panel::OnMessage(message, from);
    }
    struct Entry {
        std::string name;
        int32_t itemID;
        int32_t code;
        int32_t delta;
    };
    int32_t Count(const std::string& name) const {
        int32_t n = 0;
        for (const Entry& e : entries) n += e.name == name;
        return n;
    }
    std::vector<Entry> entries;
};

// A panel to edit cells with.
class Editor : public tessel::Panel {
public:
    Editor() : Panel(nullptr, "editor") {}
};

class ListViewTest : public ::testing::Test {
protected:
    ListViewTest() {
        m_engine.surface.SetScreenSize(640, 480);
        m_engine.surface.SetRasterise(false);
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetSchemeHandle(m_engine.schemes.LoadSchemeFromText("ListViewTest", kListScheme));
        m_dialog.SetRect(0, 0, 640, 480);
        m_list = NewList();
        Settle();
    }
    ~ListViewTest() override {
        if (m_editor.GetParent()) m_editor.ReparentToHandle(0);
    }

    ListPanel* NewList() {
        auto* list = new ListPanel(&m_dialog, "list");
        list->SetRect(kListX, kListY, kListWide, kListTall);
        list->AddActionTarget(&m_dialog);
        return list;
    }
    // "name" 100, "size" 80, "kind" 60 wide, none resizing with the window.
    void ThreeColumns(ListPanel* list, int32_t sizeFlags = 0) {
        list->AddColumn(0, "name", "Name", 100, 0);
        list->AddColumn(1, "size", "Size", 80, sizeFlags);
        list->AddColumn(2, "kind", "Kind", 60, 0);
    }
    int32_t Add(const char* name, int32_t size = 0, const char* kind = "file") {
        KeyValues* data = new KeyValues("item", "name", name);
        data->SetInt("size", size);
        data->SetString("kind", kind);
        const int32_t id = m_list->AddItem(data, 0, false, false);
        data->Destroy();
        return id;
    }
    // Rows named "r0", "r1", ...
    std::vector<int32_t> AddRows(int32_t count) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < count; ++i) ids.push_back(Add(("r" + std::to_string(i)).c_str(), i));
        return ids;
    }
    void Settle() {
        m_engine.guiPump.RunFrame(16);
        m_engine.guiPump.RunFrame(16);
    }
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const host::GuiEvent& e : events) m_engine.guiPump.Queue(e);
        Settle();
    }
    void Hold(int32_t key) { Run({{Kind::KeyPress, key, 0}}); }
    void Release(int32_t key) { Run({{Kind::KeyRelease, key, 0}}); }
    // A press and release at a screen point.
    void Click(int32_t x, int32_t y, int32_t code = tessel::MOUSE_LEFT) {
        Run({{Kind::CursorMove, x, y}, {Kind::MousePress, code, 0}, {Kind::MouseRelease, code, 0}});
    }
    // The middle of a row on the screen (first shown row = 0), in the
    // first column.
    void ClickRow(int32_t drawnRow, int32_t code = tessel::MOUSE_LEFT) {
        Click(kListX + 20, kListY + kTableY + drawnRow * kRowTall + kRowTall / 2, code);
    }
    std::vector<int32_t> Selection() {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < m_list->GetSelectedCount(); ++i) ids.push_back(m_list->GetSelectedItemID(i));
        return ids;
    }
    void Rect(tessel::Panel* panel, int32_t& x, int32_t& y, int32_t& w, int32_t& h) { panel->GetRect(x, y, w, h); }
    int32_t HeaderWide(int32_t position) { return m_list->ColumnHeader(position)->GetWidth(); }
    // The text operations of the last frame, with their screen positions.
    struct DrawnText {
        std::u16string text;
        int32_t x, y;
        Color colour;
    };
    std::vector<DrawnText> Texts() {
        std::vector<DrawnText> out;
        for (const qmtest::TextRun& run : qmtest::TextRuns(m_engine.surface))
            out.push_back({run.text, run.x0, run.y0, Color(run.colour.r, run.colour.g, run.colour.b, run.colour.a)});
        return out;
    }
    const DrawnText* FindText(const std::vector<DrawnText>& texts, const std::u16string& text) {
        for (const DrawnText& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    // Fills of the last frame in a colour.
    int32_t FillsIn(Color colour) {
        int32_t n = 0;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            n += op.kind == host::SurfaceOp::Kind::Fill && op.colour.r == colour.r() && op.colour.g == colour.g() &&
                 op.colour.b == colour.b();
        return n;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Recorder m_dialog{nullptr};
    Editor m_editor;
    ListPanel* m_list = nullptr;
};

}  // namespace

// ---- Layout ----

TEST_F(ListViewTest, HeadersStartOnePixelLeftAndTheLastShownColumnFillsTheRest) {
    ThreeColumns(m_list);
    Settle();
    struct Expect {
        int32_t x, wide;
    } expect[] = {{-1, 100}, {99, 80}, {179, kAvailable - 179}};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t x, y, w, h;
        Rect(m_list->ColumnHeader(i), x, y, w, h);
        EXPECT_EQ(x, expect[i].x) << i;
        EXPECT_EQ(y, 0) << i;
        EXPECT_EQ(w, expect[i].wide) << i;
        EXPECT_EQ(h, 16) << i;  // the scroll bar's width
    }
    // Handles straddle the right edges of all but the last column.
    int32_t x, y, w, h;
    Rect(m_list->ColumnDragger(0), x, y, w, h);
    EXPECT_EQ(x, 99 - 4);
    EXPECT_EQ(w, 8);
    EXPECT_TRUE(m_list->ColumnDragger(1)->IsShown());
    EXPECT_FALSE(m_list->ColumnDragger(2)->IsShown());

    tessel::ScrollBar* bar = m_list->GetVerticalScrollBar();
    Rect(bar, x, y, w, h);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_EQ(x, kListWide - 16 - 2);
    EXPECT_EQ(h, kListTall - 2);
}

TEST_F(ListViewTest, ColumnsThatResizeWithTheWindowTakeTheWidthChanges) {
    ThreeColumns(m_list, ListPanel::COLUMN_RESIZEWITHWINDOW);
    Settle();
    // First layout: the one resizing column takes all the room left over.
    EXPECT_EQ(HeaderWide(0), 100);
    EXPECT_EQ(HeaderWide(1), 80 + (kAvailable - 240));
    EXPECT_EQ(HeaderWide(2), 61);  // to the edge, from x = -1
    const int32_t before = HeaderWide(1);
    m_list->SetDimensions(kListWide + 40, kListTall);
    Settle();
    EXPECT_EQ(HeaderWide(0), 100);
    EXPECT_EQ(HeaderWide(1), before + 40);
    EXPECT_EQ(HeaderWide(2), 61);
}

TEST_F(ListViewTest, AListTooNarrowForTheMinimumsShrinksEveryShownColumnAlike) {
    for (int32_t i = 0; i < 3; ++i) {
        const std::string name = "c" + std::to_string(i);
        m_list->AddColumnWithLimits(i, name.c_str(), name.c_str(), 100, 100, 500, 0);
    }
    m_list->SetDimensions(250, kListTall);
    Settle();
    // 232 available for 300 of minimums: each loses (232 - 300) / 3 = 22,
    // below its minimum; the last takes what remains.
    EXPECT_EQ(HeaderWide(0), 78);
    EXPECT_EQ(HeaderWide(1), 78);
    EXPECT_EQ(HeaderWide(2), 232 - (-1 + 78 + 78));
}

TEST_F(ListViewTest, HiddenColumnsArePassedOverByLayoutAndPainting) {
    ThreeColumns(m_list);
    m_list->SetColumnShown(0, false);
    Add("alpha", 7, "doc");
    Settle();
    EXPECT_FALSE(m_list->ColumnHeader(0)->IsShown());
    int32_t x, y, w, h;
    Rect(m_list->ColumnHeader(1), x, y, w, h);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(w, 80);

    // Painting skips the hidden column: "size" is drawn in the first place.
    std::vector<DrawnText> texts = Texts();
    EXPECT_EQ(FindText(texts, u"alpha"), nullptr);
    const DrawnText* size = FindText(texts, u"7");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->x, kListX + 2 + 3);
    const DrawnText* kind = FindText(texts, u"doc");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->x, kListX + 80 + 2 + 3);

    // Hit testing and cell bounds still count the hidden header's width.
    int32_t row, position;
    ASSERT_TRUE(m_list->GetCellAtPosition(kListX + 50, kListY + kTableY + 5, row, position));
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(m_list->GetCellAtPosition(kListX + 105, kListY + kTableY + 5, row, position));
    EXPECT_EQ(position, 1);
    int32_t cx, cy, cw, ch;
    ASSERT_TRUE(m_list->CellBounds(0, 1, cx, cy, cw, ch));
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(cw, 80);
}

// ---- Paging, hit testing and cell bounds ----

TEST_F(ListViewTest, PagingFollowsTheScrollBarOnlyWhileRowsOverflow) {
    ThreeColumns(m_list);
    EXPECT_FLOAT_EQ(m_list->RowsPerPage(), 10.0f);
    AddRows(10);
    Settle();
    m_list->GetVerticalScrollBar()->SetValue(3);
    EXPECT_EQ(m_list->GetFirstShownRow(), 0);  // ten rows fit the page

    AddRows(15);
    Settle();
    // Layout gives the bar the rows as its range and the page as its
    // window, one row per button press.
    tessel::ScrollBar* bar = m_list->GetVerticalScrollBar();
    int32_t minimum = -1, maximum = -1;
    bar->GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 25);
    EXPECT_EQ(bar->GetVisibleSpan(), 10);
    EXPECT_EQ(bar->GetButtonStep(), 1);
    m_list->GetVerticalScrollBar()->SetValue(7);
    EXPECT_EQ(m_list->GetFirstShownRow(), 7);
    // The bar's range is the rows, its window the page.
    m_list->GetVerticalScrollBar()->SetValue(1000);
    EXPECT_EQ(m_list->GetFirstShownRow(), 25 - 10);
}

TEST_F(ListViewTest, CellsAtScreenPointsAndTheirBounds) {
    ThreeColumns(m_list);
    AddRows(25);
    Settle();
    m_list->GetVerticalScrollBar()->SetValue(5);
    struct Case {
        int32_t x, y;  // list-local
        bool hit;
        int32_t row, position;
    } cases[] = {
        {0, kTableY, true, 5, 0},
        {99, kTableY + kRowTall - 1, true, 5, 0},
        {100, kTableY + kRowTall, true, 6, 1},
        {239, kTableY + 9 * kRowTall, true, 14, 2},
        {240, kTableY, false, -1, -1},  // right of the last header's width (60 as made)
        {5, kTableY - 1, false, -1, -1},
        {-1, kTableY + 3, false, -1, -1},
        {5, kTableY + 100 * kRowTall, false, -1, -1},  // below the last row
    };
    // The last header was widened by layout: hit testing uses real widths.
    const int32_t lastWide = HeaderWide(2);
    for (const Case& c : cases) {
        int32_t row = 7, position = 7;
        const int32_t x = c.x == 240 ? 180 + lastWide : c.x;
        EXPECT_EQ(m_list->GetCellAtPosition(kListX + x, kListY + c.y, row, position), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(position, c.position) << c.x << "," << c.y;
    }

    int32_t x, y, w, h;
    ASSERT_TRUE(m_list->CellBounds(7, 1, x, y, w, h));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, kTableY + 2 * kRowTall);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, kRowTall);
    EXPECT_FALSE(m_list->CellBounds(4, 0, x, y, w, h));   // above the page
    EXPECT_FALSE(m_list->CellBounds(15, 0, x, y, w, h));  // below the page
    EXPECT_FALSE(m_list->CellBounds(7, 3, x, y, w, h));   // no such column
    EXPECT_FALSE(m_list->CellBounds(-1, 0, x, y, w, h));
}

TEST_F(ListViewTest, RowFontSetsTheRowHeightAndANullFontIsIgnored) {
    EXPECT_EQ(m_list->GetRowHeight(), kRowTall);
    const HFont big = m_engine.surface.Fonts().Add("ListViewBig", "Default", 30);
    m_list->SetRowFont(big);
    EXPECT_EQ(m_list->GetRowHeight(), 32);
    m_list->SetRowFont(0);
    EXPECT_EQ(m_list->GetRowHeight(), 32);
}

// ---- Painting ----

TEST_F(ListViewTest, EmptyListTextIsDrawnInsideTheTableCornerOnlyWhileNoRowShows) {
    ThreeColumns(m_list);
    m_list->SetEmptyText("nothing here");
    Settle();
    std::vector<DrawnText> texts = Texts();
    const DrawnText* empty = FindText(texts, u"nothing here");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->x, kListX + 8);
    EXPECT_EQ(empty->y, kListY + kTableY + 4);
    EXPECT_EQ(empty->colour, kEmptyText);

    const int32_t id = Add("one");
    Settle();
    EXPECT_EQ(FindText(Texts(), u"nothing here"), nullptr);
    m_list->SetItemShown(id, false);
    Settle();
    EXPECT_NE(FindText(Texts(), u"nothing here"), nullptr);
}

TEST_F(ListViewTest, CellsPaintInRowsWithTheirColoursAndStopAtTheBottom) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(30);
    KeyValues* data = m_list->ItemData(ids[1]);
    data->SetColor("cellcolor", Color(1, 2, 3, 255));
    m_list->MarkItemDisabled(ids[2], true);
    m_list->MarkItemDisabled(ids[3], true);
    m_list->AddToSelection(ids[3]);
    m_list->AddToSelection(ids[4]);
    Settle();

    std::vector<DrawnText> texts = Texts();
    struct Expect {
        const char16_t* text;
        int32_t drawnRow;
        Color colour;
    } expect[] = {
        {u"r0", 0, kText},         {u"r1", 1, Color(1, 2, 3, 255)}, {u"r2", 2, kDisabledText},
        {u"r3", 3, kText},  // disabled and selected: the scheme has none, so the text colour
        {u"r4", 4, kSelectedText},
    };
    for (const Expect& e : expect) {
        const DrawnText* t = FindText(texts, e.text);
        ASSERT_NE(t, nullptr) << std::string(e.text, e.text + 2);
        EXPECT_EQ(t->x, kListX + 5);
        EXPECT_GE(t->y, kListY + kTableY + e.drawnRow * kRowTall);
        EXPECT_LT(t->y, kListY + kTableY + (e.drawnRow + 1) * kRowTall);
        EXPECT_EQ(t->colour, e.colour) << std::string(e.text, e.text + 2);
    }
    // Ten full rows fit; the eleventh would be cut short, so painting stops.
    EXPECT_NE(FindText(texts, u"r9"), nullptr);
    EXPECT_EQ(FindText(texts, u"r10"), nullptr);
    // The list does not have the focus: selected rows are out of focus.
    EXPECT_GT(FillsIn(kOutOfFocusBg), 0);
    EXPECT_EQ(FillsIn(kSelectedBg), 0);
    // The cell label is only shown while a cell is drawn.
    EXPECT_FALSE(m_list->GetCellLabel()->IsShown());
}

TEST_F(ListViewTest, CellsShowTheirTextHoweverItIsHeldAndPaintingLeavesItAsItWas) {
    m_engine.localize.AddToken("Known", u"Translated");
    ThreeColumns(m_list);
    const int32_t plain = Add("plain", 12);
    Add("#Known");
    const int32_t wide = Add("x");
    const int32_t wideToken = Add("x");
    m_list->ItemData(wide)->SetWString("name", u"wide text");
    m_list->ItemData(wideToken)->SetWString("name", u"#Known");
    for (int32_t frame = 0; frame < 2; ++frame) {
        Settle();
        std::vector<DrawnText> texts = Texts();
        for (const char16_t* text : {u"plain", u"12", u"Translated", u"wide text"})
            EXPECT_NE(FindText(texts, text), nullptr) << frame << " " << std::string(text, text + 3);
        EXPECT_EQ(FindText(texts, u"#Known"), nullptr) << frame;
    }
    // Painted values settle as wide text and stay so from paint to paint.
    EXPECT_EQ(m_list->ItemData(plain)->GetValueType("name"), KeyValues::TYPE_WSTRING);
    EXPECT_EQ(m_list->ItemData(wide)->GetValueType("name"), KeyValues::TYPE_WSTRING);
}

TEST_F(ListViewTest, SelectedRowsUseTheFocusedBackgroundWhileTheListHasFocus) {
    ThreeColumns(m_list);
    AddRows(3);
    Settle();
    ClickRow(1);  // selects and takes the focus
    ASSERT_TRUE(m_list->HasFocus());
    Settle();
    // One fill per shown cell of the selected row.
    EXPECT_EQ(FillsIn(kSelectedBg), 3);
    EXPECT_EQ(FillsIn(kOutOfFocusBg), 0);
}

TEST_F(ListViewTest, PaintingALongListKeepsToOneCellLabel) {
    ThreeColumns(m_list);
    AddRows(200);
    Settle();
    const int32_t children = m_list->GetChildCount();
    m_list->GetVerticalScrollBar()->SetValue(100);
    Settle();
    EXPECT_EQ(m_list->GetChildCount(), children);
    EXPECT_NE(FindText(Texts(), u"r100"), nullptr);
    EXPECT_EQ(FindText(Texts(), u"r99"), nullptr);
}

// ---- Selection by the mouse ----

TEST_F(ListViewTest, PlainPressesSelectOneRowAndAPressBelowTheRowsClearsIt) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(4);
    Settle();
    ClickRow(2);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[2]});
    EXPECT_EQ(m_dialog.Count("ItemSelected"), 1);
    ClickRow(0);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[0]});
    ClickRow(6);  // below the last row
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(m_list->GetLastSelectedItem(), -1);
    EXPECT_EQ(m_dialog.Count("ItemSelected"), 2);
}

TEST_F(ListViewTest, RightPressOnASelectedRowKeepsTheSelectionAndOpensTheContextMenu) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(4);
    Settle();
    m_list->AddToSelection(ids[3]);
    m_list->AddToSelection(ids[1]);
    Settle();
    m_dialog.entries.clear();
    ClickRow(1, tessel::MOUSE_RIGHT);
    EXPECT_EQ(Selection(), (std::vector<int32_t>{ids[3], ids[1]}));
    ASSERT_EQ(m_dialog.entries.size(), 1u);
    EXPECT_EQ(m_dialog.entries[0].name, "OpenContextMenu");
    EXPECT_EQ(m_dialog.entries[0].itemID, ids[3]);  // the first selected

    // On an unselected row it selects that row; below the rows it clears
    // and reports no item.
    ClickRow(2, tessel::MOUSE_RIGHT);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[2]});
    ClickRow(8, tessel::MOUSE_RIGHT);
    EXPECT_TRUE(Selection().empty());
    ASSERT_EQ(m_dialog.Count("OpenContextMenu"), 3);
    EXPECT_EQ(m_dialog.entries.back().itemID, -1);
}

TEST_F(ListViewTest, ShiftSelectsRangesFromTheAnchorAndControlKeepsWhatWasSelected) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(8);
    Settle();
    // No anchor: only the pressed row.
    Hold(tessel::KEY_LSHIFT);
    ClickRow(3);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[3]});
    // From the anchor down, top to bottom, in place of the old selection.
    ClickRow(6);
    EXPECT_EQ(Selection(), (std::vector<int32_t>{ids[3], ids[4], ids[5], ids[6]}));
    Release(tessel::KEY_LSHIFT);

    // With control as well the old selection stays and only new rows join.
    ClickRow(0);
    Hold(tessel::KEY_RCONTROL);
    ClickRow(7);
    Hold(tessel::KEY_RSHIFT);
    m_dialog.entries.clear();
    ClickRow(4);
    EXPECT_EQ(Selection(), (std::vector<int32_t>{ids[0], ids[7], ids[4], ids[5], ids[6]}));
    EXPECT_EQ(m_dialog.Count("ItemSelected"), 3);
}

TEST_F(ListViewTest, ShiftWithAHiddenAnchorTakesThePressedRowAndControlKeepsTheRest) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(4);
    Settle();
    m_list->AddToSelection(ids[0]);
    m_list->AddToSelection(ids[1]);
    // The anchor is hidden since: the pressed row stands in for it.
    m_list->SetItemShown(ids[1], false);
    m_list->AddToSelection(ids[1]);
    Settle();
    Hold(tessel::KEY_LSHIFT);
    Hold(tessel::KEY_LCONTROL);
    ClickRow(1);  // ids[2] after ids[1] was hidden
    EXPECT_EQ(Selection(), (std::vector<int32_t>{ids[0], ids[1], ids[2]}));
}

TEST_F(ListViewTest, ControlPressOnASelectedRowRemovesItWithoutAMessage) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(4);
    Settle();
    Hold(tessel::KEY_LCONTROL);
    ClickRow(0);
    ClickRow(2);
    EXPECT_EQ(Selection(), (std::vector<int32_t>{ids[0], ids[2]}));
    m_dialog.entries.clear();
    ClickRow(0);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[2]});
    EXPECT_FALSE(m_list->IsItemSelected(ids[0]));
    EXPECT_EQ(m_list->GetLastSelectedItem(), ids[0]);  // the next range starts there
    EXPECT_TRUE(m_dialog.entries.empty());
}

TEST_F(ListViewTest, CellModeSelectsCellsAndAControlPressOnTheOnlyCellClearsIt) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(3);
    m_list->SetCellSelectionMode(true);
    Settle();
    const int32_t rowY = kListY + kTableY + kRowTall + 5;
    Click(kListX + 120, rowY);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[1]});
    EXPECT_EQ(m_list->SelectedColumn(), 1);
    Hold(tessel::KEY_LCONTROL);
    Click(kListX + 200, rowY);  // another cell of the row
    EXPECT_EQ(m_list->SelectedColumn(), 2);
    Click(kListX + 200, rowY);  // the only selected cell again
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(m_list->SelectedColumn(), -1);
    Release(tessel::KEY_LCONTROL);

    // Only the selected cell of the row paints selected.
    Click(kListX + 20, rowY);
    Settle();
    EXPECT_EQ(FillsIn(kSelectedBg), 1);
    // SelectCell ignores a position that is no column.
    m_list->SelectCell(ids[2], 3);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[1]});
}

TEST_F(ListViewTest, DoublePressPassesEnterToTheParent) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(2);
    Settle();
    const int32_t y = kListY + kTableY + 5;
    Run({{Kind::CursorMove, kListX + 20, y},
         {Kind::MousePress, tessel::MOUSE_LEFT, 0},
         {Kind::MouseRelease, tessel::MOUSE_LEFT, 0},
         {Kind::MousePress, tessel::MOUSE_LEFT, 0},
         {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[0]});
    ASSERT_EQ(m_dialog.Count("KeyCodeTyped"), 1);
    for (const Recorder::Entry& e : m_dialog.entries) {
        if (e.name == "KeyCodeTyped") {
            EXPECT_EQ(e.code, tessel::KEY_ENTER);
        }
    }
}

// ---- Keys and the wheel ----

TEST_F(ListViewTest, KeysMoveTheSelectionAndKeepItOnThePage) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(35);
    Settle();
    tessel::ScrollBar* bar = m_list->GetVerticalScrollBar();
    m_list->SelectOnly(ids[0]);
    struct Step {
        int32_t key;
        int32_t row;       // selected afterwards
        int32_t firstRow;  // first shown afterwards
    } steps[] = {
        {tessel::KEY_PAGEDOWN, 9, 0},    // the last row of the page
        {tessel::KEY_PAGEDOWN, 18, 9},   // a further page
        {tessel::KEY_DOWN, 19, 10},
        {tessel::KEY_PAGEUP, 10, 10},    // to the top of the page
        {tessel::KEY_PAGEUP, 1, 1},      // from the top, a page up
        {tessel::KEY_UP, 0, 0},
        {tessel::KEY_UP, 0, 0},          // held at the first row
        {tessel::KEY_END, 34, 25},
        {tessel::KEY_DOWN, 34, 25},      // held at the last row
        {tessel::KEY_HOME, 0, 0},
    };
    for (const Step& s : steps) {
        m_list->HandleKeyCodeTyped(s.key);
        EXPECT_EQ(Selection(), std::vector<int32_t>{ids[s.row]}) << s.key;
        EXPECT_EQ(bar->GetValue(), s.firstRow) << s.key;
    }
    // A key the list does not use goes to its parent.
    m_list->HandleKeyCodeTyped(tessel::KEY_ENTER);
    EXPECT_EQ(m_dialog.Count("KeyCodeTyped"), 1);
}

TEST_F(ListViewTest, KeyAfterAMultipleSelectionSelectsOnlyTheNewRow) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(5);
    Settle();
    m_list->AddToSelection(ids[1]);
    m_list->AddToSelection(ids[3]);
    m_list->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[4]});
    // The same row again, with one item selected: nothing changes.
    Settle();
    m_dialog.entries.clear();
    m_list->HandleKeyCodeTyped(tessel::KEY_END);
    Settle();
    EXPECT_EQ(m_dialog.Count("ItemSelected"), 0);
    // No selection: the keys count from row 0.
    m_list->ClearSelection();
    m_list->HandleKeyCodeTyped(tessel::KEY_DOWN);
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[1]});
}

TEST_F(ListViewTest, LeftAndRightMoveBetweenCellsOnlyInCellMode) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(3);
    Settle();
    // Outside cell mode the keys go to the parent.
    m_list->SelectOnly(ids[1]);
    m_list->HandleKeyCodeTyped(tessel::KEY_RIGHT);
    EXPECT_EQ(m_dialog.Count("KeyCodeTyped"), 1);

    m_list->SetCellSelectionMode(true);
    m_list->SelectCell(ids[1], 1);
    m_list->HandleKeyCodeTyped(tessel::KEY_RIGHT);
    EXPECT_EQ(m_list->SelectedColumn(), 2);
    m_list->HandleKeyCodeTyped(tessel::KEY_RIGHT);
    EXPECT_EQ(m_list->SelectedColumn(), 2);  // not past the last column
    m_list->HandleKeyCodeTyped(tessel::KEY_LEFT);
    m_list->HandleKeyCodeTyped(tessel::KEY_LEFT);
    m_list->HandleKeyCodeTyped(tessel::KEY_LEFT);
    EXPECT_EQ(m_list->SelectedColumn(), 0);
    m_list->HandleKeyCodeTyped(tessel::KEY_DOWN);  // keeps the column
    EXPECT_EQ(Selection(), std::vector<int32_t>{ids[2]});
    EXPECT_EQ(m_list->SelectedColumn(), 0);
    EXPECT_EQ(m_dialog.Count("KeyCodeTyped"), 1);
}

TEST_F(ListViewTest, WithoutRowsKeysDoNothing) {
    ThreeColumns(m_list);
    Settle();
    for (int32_t key : {tessel::KEY_DOWN, tessel::KEY_ENTER, tessel::KEY_HOME}) m_list->HandleKeyCodeTyped(key);
    Settle();
    EXPECT_TRUE(m_dialog.entries.empty());
}

TEST_F(ListViewTest, WheelScrollsThreeRowsPerNotch) {
    ThreeColumns(m_list);
    AddRows(40);
    Settle();
    tessel::ScrollBar* bar = m_list->GetVerticalScrollBar();
    m_list->HandleMouseWheeled(-2);
    EXPECT_EQ(bar->GetValue(), 6);
    m_list->HandleMouseWheeled(1);
    EXPECT_EQ(bar->GetValue(), 3);
    m_list->HandleMouseWheeled(5);
    EXPECT_EQ(bar->GetValue(), 0);
}

// ---- The cell editor ----

TEST_F(ListViewTest, ACellEditorSitsOverItsCellAndTakesNoKeysOrWheel) {
    ThreeColumns(m_list);
    const std::vector<int32_t> ids = AddRows(20);
    Settle();
    m_list->GetVerticalScrollBar()->SetValue(4);
    m_list->SetColumnShown(0, false);
    m_list->BeginCellEdit(ids[6], 2, &m_editor);
    Settle();
    EXPECT_TRUE(m_list->IsEditingCell());
    EXPECT_EQ(m_editor.GetParent(), m_list);
    EXPECT_TRUE(m_editor.IsShown());
    int32_t x, y, w, h;
    Rect(&m_editor, x, y, w, h);
    // Like a painted cell: the hidden first column takes no room.
    EXPECT_EQ(x, 80 + 2);
    EXPECT_EQ(y, kTableY + 2 * kRowTall);
    EXPECT_EQ(w, HeaderWide(2));
    EXPECT_EQ(h, kRowTall - 1);

    m_list->HandleKeyCodeTyped(tessel::KEY_DOWN);
    m_list->HandleMouseWheeled(2);
    ASSERT_EQ(m_dialog.entries.size(), 2u);
    EXPECT_EQ(m_dialog.entries[0].name, "KeyCodeTyped");
    EXPECT_EQ(m_dialog.entries[0].code, tessel::KEY_DOWN);
    EXPECT_EQ(m_dialog.entries[1].name, "MouseWheeled");
    EXPECT_EQ(m_dialog.entries[1].delta, 2);
    EXPECT_EQ(m_list->GetVerticalScrollBar()->GetValue(), 4);
    EXPECT_TRUE(Selection().empty());

    m_list->EndCellEdit();
    EXPECT_FALSE(m_list->IsEditingCell());
    EXPECT_FALSE(m_editor.IsShown());
    EXPECT_EQ(m_editor.GetParent(), nullptr);
}

// ---- Resizing columns ----

TEST_F(ListViewTest, WideningAColumnStopsWhereTheColumnsAfterItReachTheirMinimums) {
    ThreeColumns(m_list);
    Settle();
    m_list->OnColumnResized(0, 500);
    // 400 - 2 - (20 + 20) - (-1) - 16 at most.
    EXPECT_EQ(HeaderWide(0), 343);
    Settle();
    EXPECT_EQ(HeaderWide(0), 342);
    EXPECT_EQ(HeaderWide(1), 20);
    EXPECT_EQ(HeaderWide(2), 21);

    // Narrowing holds the column at its minimum.
    m_list->OnColumnResized(1, -50);
    EXPECT_EQ(HeaderWide(1), 20);
    // Positions from a message outside the columns are ignored.
    m_list->OnColumnResized(3, 10);
    m_list->OnColumnResized(-1, 10);
    Settle();
    EXPECT_EQ(HeaderWide(0), 342);
}

TEST_F(ListViewTest, DraggingAResizeHandleResizesItsColumn) {
    ThreeColumns(m_list);
    m_list->AddColumn(3, "fixed", "Fixed", 40, ListPanel::COLUMN_FIXEDSIZE);
    Settle();
    const int32_t handleX = kListX + 99, handleY = kListY + 5;
    Run({{Kind::CursorMove, handleX, handleY}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Run({{Kind::CursorMove, handleX + 30, handleY}});
    Run({{Kind::CursorMove, handleX + 20, handleY}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(HeaderWide(0), 120);
    EXPECT_EQ(HeaderWide(1), 80);
    // After release the pointer moves freely.
    Run({{Kind::CursorMove, handleX + 60, handleY}});
    EXPECT_EQ(HeaderWide(0), 120);
    // A fixed column's handle does not move (the fixed column is last, so
    // the one before it has a handle; the fixed column's own is hidden).
    EXPECT_FALSE(m_list->ColumnDragger(3)->IsMovable());
}

TEST_F(ListViewTest, ResizingToContentsFitsTheWidestShownCell) {
    ThreeColumns(m_list);
    Add("a", 1, "short");
    const int32_t hidden = Add("b", 2, "a rather longer kind of text");
    Add("c", 3, "mid length");
    Settle();
    tessel::TextImage probe("mid length");
    probe.SetTextFont(m_list->GetEmptyListText()->GetTextFont());
    int32_t midWide = 0, tall = 0;
    probe.GetTextSize(midWide, tall);

    m_list->SetItemShown(hidden, false);  // hidden rows do not count
    m_list->OnResizeColumnToContents(1);  // the widest is the header "Size"
    const int32_t sizeWide = HeaderWide(1);
    m_list->OnResizeColumnToContents(2);
    EXPECT_EQ(HeaderWide(2), midWide + 4);
    EXPECT_LT(sizeWide, 80);
    EXPECT_GE(sizeWide, 20);
    // Out-of-range positions and image columns are ignored.
    m_list->AddColumn(3, "icon", "Icon", 40, ListPanel::COLUMN_IMAGE);
    const int32_t widths[] = {HeaderWide(0), HeaderWide(1), HeaderWide(2), HeaderWide(3)};
    for (int32_t column : {4, -2, 3}) m_list->OnResizeColumnToContents(column);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(HeaderWide(i), widths[i]) << i;
}

// ---- The column-choice menu ----

TEST_F(ListViewTest, ColumnMenuListsColumnsByDisplayPositionAndTogglesThem) {
    ThreeColumns(m_list);
    m_list->AddColumn(1, "locked", "Locked", 50, ListPanel::COLUMN_UNHIDABLE);
    m_list->SetColumnShown(3, false);  // "kind"
    Settle();
    // Disabled: a right press on a header opens nothing.
    Click(kListX + 20, kListY + 5, tessel::MOUSE_RIGHT);
    EXPECT_EQ(m_list->LookupChild("ContextMenu"), nullptr);

    m_list->SetColumnMenuEnabled(true);
    Click(kListX + 20, kListY + 5, tessel::MOUSE_RIGHT);
    auto* menu = dynamic_cast<tessel::Menu*>(m_list->LookupChild("ContextMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsShown());
    ASSERT_EQ(menu->GetItemCount(), 4);
    struct Expect {
        const char16_t* text;
        bool checked, enabled;
    } expect[] = {{u"Name", true, true}, {u"Locked", true, false}, {u"Size", true, true}, {u"Kind", false, true}};
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t id = menu->GetItemIdAtRow(i);
        char16_t text[32];
        menu->GetItemText(id, text, static_cast<int32_t>(sizeof(text)));
        EXPECT_EQ(std::u16string(text), expect[i].text) << i;
        EXPECT_EQ(menu->GetItem(id)->IsChecked(), expect[i].checked) << i;
        EXPECT_EQ(menu->GetItem(id)->IsEnabled(), expect[i].enabled) << i;
    }
    // The fourth item shows the fourth column by its display position.
    menu->ActivateItem(menu->GetItemIdAtRow(3));
    Settle();
    EXPECT_TRUE(m_list->IsColumnShown(3));
    menu->ActivateItem(menu->GetItemIdAtRow(0));
    Settle();
    EXPECT_FALSE(m_list->IsColumnShown(0));

    // Opening again replaces the menu.
    Click(kListX + 110, kListY + 5, tessel::MOUSE_RIGHT);
    m_engine.toolkit.RunDeferredDeletes();
    int32_t menus = 0;
    for (int32_t i = 0; i < m_list->GetChildCount(); ++i)
        menus += dynamic_cast<tessel::Menu*>(m_list->GetChild(i)) != nullptr;
    EXPECT_EQ(menus, 1);
}

TEST_F(ListViewTest, ToggleMessagesOutsideTheColumnsOrForUnhidableColumnsChangeNothing) {
    ThreeColumns(m_list);
    m_list->AddColumn(3, "locked", "Locked", 50, ListPanel::COLUMN_UNHIDABLE | ListPanel::COLUMN_HIDDEN);
    Settle();
    for (int32_t col : {-1, 4, 1000}) m_list->OnToggleColumnVisible(col);
    m_list->OnToggleColumnVisible(3);
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(m_list->IsColumnShown(i)) << i;
    m_list->OnToggleColumnVisible(1);
    EXPECT_FALSE(m_list->IsColumnShown(1));
    m_list->OnToggleColumnVisible(1);
    EXPECT_TRUE(m_list->IsColumnShown(1));
}

// ---- Saved column settings ----

TEST_F(ListViewTest, SavedSettingsRestoreWidthsAndHiddenColumnsByPosition) {
    EXPECT_TRUE(m_list->HasUserValues());
    ThreeColumns(m_list);
    Settle();
    m_list->OnColumnResized(0, 30);
    m_list->SetColumnShown(1, false);
    Settle();
    KeyValues* saved = new KeyValues("list");
    m_list->StoreUserValues(saved);
    EXPECT_EQ(saved->GetInt("0_width", -1), 130);
    EXPECT_EQ(saved->GetInt("0_hidden", -1), 0);
    EXPECT_EQ(saved->GetInt("1_hidden", -1), 1);
    EXPECT_EQ(saved->GetInt("1_width", -1), 80);

    ListPanel* other = NewList();
    ThreeColumns(other);
    Settle();
    other->ApplyUserValues(saved);
    Settle();
    KeyValues* again = new KeyValues("list");
    other->StoreUserValues(again);
    for (const char* key : {"0_width", "0_hidden", "1_width", "1_hidden", "2_width", "2_hidden"})
        EXPECT_EQ(again->GetInt(key, -1), saved->GetInt(key, -2)) << key;
    saved->Destroy();
    again->Destroy();
}

TEST_F(ListViewTest, SavedSettingsAreHeldToTheColumnsLimits) {
    ThreeColumns(m_list);
    m_list->AddColumnWithLimits(3, "limited", "Limited", 50, 30, 90, 0);
    Settle();
    KeyValues* values = new KeyValues("list");
    values->SetInt("0_width", 5);      // below the minimum of 20
    values->SetInt("3_width", 4000);   // above the maximum of 90
    values->SetInt("1_hidden", 2);     // neither 0 nor 1
    values->SetInt("2_hidden", 1);
    values->SetInt("9_hidden", 1);     // no such column
    m_list->ApplyUserValues(values);
    values->Destroy();
    EXPECT_EQ(HeaderWide(0), 20);
    EXPECT_EQ(HeaderWide(3), 90);
    EXPECT_TRUE(m_list->IsColumnShown(1));
    EXPECT_FALSE(m_list->IsColumnShown(2));
    EXPECT_EQ(HeaderWide(1), 80);  // no width given: unchanged
}
