// The panel list: rows stacked at their own heights with a gap, ids that
// survive until their row goes, and the scroll bar over the interior.
#include <gtest/gtest.h>

#include <vector>

#include "host/fakeengine.h"
#include "support/guiruntime.h"
#include "tessel/editablepanel.h"
#include "tessel/label.h"
#include "tessel/panellistpanel.h"
#include "tessel/scrollbar.h"

namespace {

using tessel::Panel;
using tessel::PanelListPanel;

class PanelListTest : public ::testing::Test {
protected:
    PanelListTest() { list.SetDimensions(300, 200); }
    // A row with a panel of the height and, when asked, a label.
    int32_t Row(int32_t tall, bool labelled = true) {
        auto* panel = new Panel(nullptr, "row");
        panel->SetDimensions(50, tall);
        Panel* label = labelled ? new tessel::Label(nullptr, "caption", "caption") : nullptr;
        return list.AddItem(label, panel);
    }
    static int32_t Y(Panel* panel) {
        int32_t x = 0, y = 0;
        panel->GetPosition(x, y);
        return y;
    }
    static int32_t X(Panel* panel) {
        int32_t x = 0, y = 0;
        panel->GetPosition(x, y);
        return x;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    PanelListPanel list{nullptr, "list"};
};

TEST_F(PanelListTest, AnEmptyListIsOneGapTall) {
    EXPECT_EQ(list.GetGap(), 5);
    list.DoLayout();
    EXPECT_EQ(list.ComputeTotalHeight(), 5);
    EXPECT_EQ(list.GetInterior()->GetHeight(), 5);
    EXPECT_TRUE(list.GetScrollBar()->IsShown());
    int32_t lo = -1, hi = -1;
    list.GetScrollBar()->GetRange(lo, hi);
    EXPECT_EQ(hi, 5);
    EXPECT_EQ(list.GetPanelInRow(0), nullptr);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(PanelListTest, RowsStackAtTheirOwnHeightsFiveApartAndLabelsShareTheColumn) {
    const int32_t a = Row(20);
    const int32_t b = Row(40, false);
    const int32_t c = Row(30);
    list.DoLayout();
    EXPECT_EQ(Y(list.GetItemPanel(a)), 5);
    EXPECT_EQ(Y(list.GetItemPanel(b)), 5 + 20 + 5);
    EXPECT_EQ(Y(list.GetItemPanel(c)), 5 + 20 + 5 + 40 + 5);
    EXPECT_EQ(list.ComputeTotalHeight(), 5 + 20 + 5 + 40 + 5 + 30 + 5);
    // Every panel starts after the label column, labelled or not.
    const int32_t panelX = 100 + 5;
    for (int32_t id : {a, b, c}) EXPECT_EQ(X(list.GetItemPanel(id)), panelX) << id;
    EXPECT_EQ(list.GetItemLabel(b), nullptr);
    Panel* label = list.GetItemLabel(c);
    int32_t lx, ly, lw, lh;
    label->GetRect(lx, ly, lw, lh);
    EXPECT_EQ(lx, 0);
    EXPECT_EQ(ly, Y(list.GetItemPanel(c)));
    EXPECT_EQ(lw, 100);
    EXPECT_EQ(lh, 30);
    // The panels take the rest of the width beside the bar.
    const int32_t bar = list.GetScrollBar()->GetWidth();
    EXPECT_EQ(list.GetItemPanel(a)->GetWidth(), 300 - panelX - bar - 12);
    EXPECT_EQ(list.GetItemPanel(a)->GetParent(), list.GetInterior());
    EXPECT_EQ(list.GetPanelInRow(1), list.GetItemPanel(b));
    EXPECT_EQ(list.GetPanelInRow(3), nullptr);
    EXPECT_EQ(list.GetPanelInRow(-1), nullptr);
}

TEST_F(PanelListTest, RemovingAMiddleRowClosesTheGapAndFreesItsId) {
    const int32_t a = Row(20);
    const int32_t b = Row(40);
    const int32_t c = Row(30);
    list.RemoveItem(b);
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(list.GetItemPanel(b), nullptr);
    EXPECT_EQ(list.GetItemLabel(b), nullptr);
    EXPECT_EQ(list.GetItemCount(), 2);
    list.DoLayout();
    EXPECT_EQ(Y(list.GetItemPanel(c)), 5 + 20 + 5);
    EXPECT_EQ(list.GetPanelInRow(1), list.GetItemPanel(c));
    list.RemoveItem(b);  // gone already: nothing
    for (int32_t bad : {-1, 99}) {
        EXPECT_EQ(list.GetItemPanel(bad), nullptr);
        list.RemoveItem(bad);
    }
    EXPECT_EQ(list.GetItemCount(), 2);
    // The freed id comes back, at the end of the rows.
    const int32_t d = Row(10);
    EXPECT_EQ(d, b);
    EXPECT_EQ(list.GetPanelInRow(2), list.GetItemPanel(d));
    EXPECT_NE(list.GetItemPanel(a), nullptr);
}

TEST_F(PanelListTest, TheBarScrollsTheInteriorAndTheWheelMovesIt24PerNotch) {
    for (int32_t i = 0; i < 10; ++i) Row(45);  // 10 x 50 + 5 = 505 pixels
    list.DoLayout();
    tessel::ScrollBar* bar = list.GetScrollBar();
    EXPECT_EQ(bar->GetVisibleSpan(), 200);
    EXPECT_EQ(bar->GetButtonStep(), 50);
    list.HandleMouseWheeled(-2);
    EXPECT_EQ(bar->GetValue(), 48);
    list.DoLayout();
    int32_t x = 0, y = 0;
    list.GetInterior()->GetPosition(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -48);
    list.ScrollToTop();
    EXPECT_EQ(bar->GetValue(), 0);

    // Emptying without deleting leaves the panels to their owner.
    Panel* kept = list.GetPanelInRow(0);
    list.RemoveAllWithoutDeleting();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetPanelInRow(0), nullptr);
    EXPECT_EQ(kept->GetHeight(), 45);  // still alive (the sanitizer would see otherwise)
    list.DeleteAllItems();
}

}  // namespace
