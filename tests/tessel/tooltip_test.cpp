// Tooltips through the shared popup: the delay counted on the GUI clock,
// placement against the screen's edges, sizing to the width/height ratio
// and the one-line forms, the reuse of a fit, the popup's life, and a popup
// that never takes the key focus from an open list, menu or text entry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/fakeengine.h"
#include "host/guitestscheme.h"
#include "lattice/keyvalues.h"
#include "menudialog.h"
#include "support/guiruntime.h"
#include "tessel/combobox.h"
#include "tessel/menu.h"
#include "tessel/menubutton.h"
#include "tessel/panel.h"
#include "tessel/textentry.h"
#include "tessel/tooltip.h"

namespace {

using tessel::Panel;
using tessel::TextEntry;
using tessel::Tooltip;

constexpr int32_t kScreenWide = 1024;
constexpr int32_t kScreenTall = 768;

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_engine.surface.SetScreenSize(kScreenWide, kScreenTall));
        owner = new Panel(nullptr, "owner");
        owner->SetSchemeHandle(m_engine.schemes.AddIdentityScheme("TooltipTest", host::kToolkitTestScheme));
        owner->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        owner->SetRect(0, 0, kScreenWide, kScreenTall);
        owner->SetMouseInputAccepted(true);
    }
    void TearDown() override { delete owner; }

    void Frame(uint32_t ms = 16) { m_engine.guiPump.RunFrame(ms); }
    void MoveCursor(int32_t x, int32_t y) {
        m_engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, x, y});
        Frame();
    }
    TextEntry* Popup() { return Tooltip::GetSharedPopup(); }
    bool PopupShown() { return Popup() && Popup()->IsShown(); }
    // Shows the owner's tooltip with the text at once, the cursor at (x, y).
    Tooltip* ShowAt(const char* text, int32_t x, int32_t y) {
        Tooltip* tip = owner->GetTooltip();
        tip->SetText(text);
        tip->SetTooltipDelay(0);
        MoveCursor(x, y);
        Frame();
        return tip;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Panel* owner = nullptr;
};

TEST_F(TooltipTest, ShowsAtTheFirstFrameAfterTheDelayOfRestAndHidesOnLeaving) {
    owner->SetRect(100, 100, 200, 100);
    owner->GetTooltip()->SetText("Opens the map");
    EXPECT_FALSE(PopupShown());
    MoveCursor(150, 150);  // enters: the delay starts now
    int32_t waited = 0;
    while (!PopupShown() && waited < 2000) {
        Frame(10);
        waited += 10;
    }
    // Counted from the frame that brought the cursor in; the popup shows in
    // the first frame at or after the delay, never before.
    EXPECT_EQ(waited, Tooltip::kDefaultDelayMs);
    ASSERT_NE(Popup(), nullptr);
    char text[32];
    Popup()->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Opens the map");
    EXPECT_TRUE(owner->GetTooltip()->IsVisible());

    MoveCursor(500, 500);  // leaves the owner
    EXPECT_FALSE(PopupShown());
    EXPECT_FALSE(owner->GetTooltip()->IsShowing());
}

// Right of the cursor while the popup fits there: below the cursor, else
// with its bottom on the cursor line. Left of it otherwise: level with the
// cursor, else 20 pixels higher than the cursor line.
TEST_F(TooltipTest, PlacementKeepsClearOfTheRightAndBottomEdges) {
    ShowAt("Somewhere to go", 10, 10);
    int32_t w = 0, h = 0;
    Popup()->GetDimensions(w, h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    const struct {
        const char* where;
        int32_t x, y;
        int32_t px, py;
    } cases[] = {
        {"open", 100, 100, 100, 100 + Tooltip::kCursorGap},
        {"near the bottom", 100, kScreenTall - h - 10, 100, kScreenTall - h - 10 - h},
        {"near the right", kScreenWide - w + 5, 100, kScreenWide - w + 5 - w, 100},
        {"bottom right", kScreenWide - 3, kScreenTall - 3, kScreenWide - 3 - w, kScreenTall - 3 - h - Tooltip::kCursorGap},
        // The edges of "room": exactly w to the right is not enough.
        {"right edge exact", kScreenWide - w, 100, kScreenWide - 2 * w, 100},
        {"right edge fits", kScreenWide - w - 1, 100, kScreenWide - w - 1, 100 + Tooltip::kCursorGap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        MoveCursor(c.x, c.y);
        Frame();
        int32_t x = 0, y = 0;
        Popup()->GetPosition(x, y);
        EXPECT_EQ(x, c.px);
        EXPECT_EQ(y, c.py);
        EXPECT_TRUE(PopupShown());
    }
}

TEST_F(TooltipTest, ALongTextIsWrappedToAtLeastTwiceAsWideAsTall) {
    std::string text;
    // Long words leave ragged lines, so the first width is too narrow.
    while (text.size() < 400) text += "antidisestablishmentarianism ";
    // The first wrapped width, from the text on one line.
    TextEntry probe(nullptr, "probe");
    probe.SetFont(m_engine.surface.Fonts().Find("DefaultSmall"));
    probe.SetText(text.c_str());
    probe.SizeToText();
    const int32_t first = static_cast<int32_t>(std::sqrt(2.0 * probe.GetWidth() * probe.GetHeight()));

    ShowAt(text.c_str(), 10, 10);
    TextEntry* popup = Popup();
    EXPECT_TRUE(popup->IsMultiline());
    EXPECT_GT(popup->LineCount(), 2);
    const int32_t w = popup->GetWidth(), h = popup->GetHeight();
    EXPECT_GE(static_cast<double>(w) / h, 2.0);
    ASSERT_GT(w, first) << "the text should need widening";
    // Widened one pixel at a time: one pixel less falls below the ratio.
    popup->SetWidth(w - 1);
    popup->FitHeightToText();
    EXPECT_LT(static_cast<double>(w - 1) / popup->GetHeight(), 2.0);
}

TEST_F(TooltipTest, AShortTextThatWouldWrapIntoTwoLinesShowsOnOne) {
    const char* text = "Save it now";
    // The fixture: on one line, then at the first wrapped width, the text
    // takes exactly two lines in a width below 100.
    TextEntry probe(nullptr, "probe");
    probe.SetFont(m_engine.surface.Fonts().Find("DefaultSmall"));
    probe.SetText(text);
    probe.SizeToText();
    const int32_t oneLineWide = probe.GetWidth(), oneLineTall = probe.GetHeight();
    probe.SetMultiline(true);
    const int32_t first = static_cast<int32_t>(std::sqrt(2.0 * oneLineWide * oneLineTall));
    probe.SetDimensions(first, 0);
    probe.FitHeightToText();
    ASSERT_LT(first, Tooltip::kNarrowWidth);
    ASSERT_EQ(probe.LineCount(), 2);

    ShowAt(text, 10, 10);
    EXPECT_FALSE(Popup()->IsMultiline());
    EXPECT_EQ(Popup()->GetWidth(), oneLineWide);
    EXPECT_EQ(Popup()->GetHeight(), oneLineTall);
}

TEST_F(TooltipTest, TheSingleLineFormNeverWraps) {
    std::string text(300, 'x');
    Tooltip* tip = owner->GetTooltip();
    tip->SetTooltipFormatToSingleLine();
    ShowAt(text.c_str(), 10, 10);
    EXPECT_FALSE(Popup()->IsMultiline());
    EXPECT_GT(Popup()->GetWidth(), 2 * Popup()->GetHeight() * 10);
}

// A frame with the same text, font and screen reuses the last fit, and the
// reused size is the one a fresh fit gives; a new text is fitted anew.
TEST_F(TooltipTest, AFitIsReusedOnlyWhileTextFontAndScreenStay) {
    std::string longText;
    while (longText.size() < 400) longText += "words to wrap ";
    ShowAt(longText.c_str(), 10, 10);
    int32_t w = 0, h = 0;
    Popup()->GetDimensions(w, h);
    Frame();
    EXPECT_EQ(Popup()->GetWidth(), w);
    EXPECT_EQ(Popup()->GetHeight(), h);

    // Someone else sizing the popup between frames does not stick.
    Popup()->SetDimensions(5, 5);
    Frame();
    EXPECT_EQ(Popup()->GetWidth(), w);
    EXPECT_EQ(Popup()->GetHeight(), h);

    owner->GetTooltip()->SetText("short");
    Frame();
    EXPECT_LT(Popup()->GetWidth(), w);

    // A fresh popup fits the long text to the same size.
    owner->GetTooltip()->HideTooltip();
    Tooltip::ReleaseSharedPopup();
    ASSERT_EQ(Popup(), nullptr);
    Tooltip fresh(owner, longText.c_str());
    Frame();
    fresh.SetTooltipDelay(0);
    fresh.ResetDelay();
    fresh.ShowTooltip(owner);
    EXPECT_EQ(Popup()->GetWidth(), w);
    EXPECT_EQ(Popup()->GetHeight(), h);
    fresh.HideTooltip();
}

TEST_F(TooltipTest, ThePopupTakesTheSchemesFontColoursAndBorder) {
    ShowAt("Coloured", 10, 10);
    TextEntry* popup = Popup();
    EXPECT_EQ(popup->GetFont(), m_engine.surface.Fonts().Find("DefaultSmall"));
    EXPECT_EQ(popup->GetBackgroundColor(), Color(255, 255, 200, 255));
    EXPECT_EQ(popup->GetForegroundColor(), Color(0, 0, 1, 255));
    ASSERT_NE(popup->GetBorder(), nullptr);
    EXPECT_STREQ(popup->GetBorder()->GetName(), "ToolTipBorder");
    EXPECT_FALSE(popup->IsEditable());
}

// One popup serves every tooltip; the last text set or shown is what it
// holds. It outlives the panels it is shown under.
TEST_F(TooltipTest, OnePopupServesEveryTooltipAndOutlivesItsPanels) {
    Tooltip* first = ShowAt("First", 10, 10);
    TextEntry* popup = Popup();
    auto* other = new Panel(owner, "other");
    other->GetTooltip()->SetText("Second");
    EXPECT_EQ(Popup(), popup);
    char text[16];
    popup->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Second");
    first->ShowTooltip(owner);
    popup->GetText(text, sizeof text);
    EXPECT_STREQ(text, "First");

    other->GetTooltip()->SetTooltipDelay(0);
    other->GetTooltip()->ShowTooltip(other);
    EXPECT_EQ(popup->GetParent(), other);
    // The panel goes while its tooltip shows: the popup stays, hidden.
    delete other;
    ASSERT_EQ(Popup(), popup);
    EXPECT_FALSE(popup->IsShown());
}

TEST_F(TooltipTest, AnEmptyTooltipTextInSettingsMakesNoTooltip) {
    Tooltip::ReleaseSharedPopup();
    Panel panel(nullptr, "plain");
    KeyValues* settings = new KeyValues("plain", "tooltiptext", "");
    panel.ReadSettings(settings);
    EXPECT_EQ(Popup(), nullptr);  // no tooltip was ever made
    KeyValues* written = new KeyValues("out");
    panel.WriteSettings(written);
    EXPECT_EQ(written->FindKey("tooltiptext"), nullptr);
    settings->SetString("tooltiptext", "Hint");
    panel.ReadSettings(settings);
    EXPECT_NE(Popup(), nullptr);
    panel.WriteSettings(written);
    EXPECT_STREQ(written->GetString("tooltiptext"), "Hint");
    settings->Destroy();
    written->Destroy();
}

// ---- Over a dialog a player uses ----

// The engine gives the key focus to the frontmost popup that takes keys, and
// the tooltip's popup comes to the front when it shows. While the pointer
// rests on a control with a tooltip, an open pick list or menu stays open
// with the focus, and a text entry being typed in keeps it.
TEST(TooltipDialogTest, ATooltipNeverTakesTheFocusFromAnOpenListMenuOrTextEntry) {
    enum class Opened { PickList, Menu, TextEntry };
    const struct {
        const char* name;
        Opened opened;
    } cases[] = {
        {"pick list", Opened::PickList},
        {"menu", Opened::Menu},
        {"text entry", Opened::TextEntry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::FakeEngine engine;
        qmtest::GuiRuntime gui{engine};
        ASSERT_TRUE(engine.surface.SetScreenSize(640, 480));
        qmtest::MenuDialog dialog{engine};
        for (const char* name : {"Apple", "Banana", "Avocado"}) dialog.combo->AddItem(name, nullptr);
        auto* menu = new tessel::Menu(nullptr, "optionsMenu");
        for (const char* text : {"first", "second"}) menu->AddItem(text, text, text, dialog.panel);
        dialog.button->SetMenu(menu);
        dialog.Settle();

        // Opened the way a player opens it, then the pointer rests on a
        // control beside it.
        Panel* held = nullptr;
        Panel* rested = nullptr;
        switch (c.opened) {
            case Opened::PickList:
                dialog.ClickIn(dialog.combo);
                held = dialog.combo->GetMenu();
                rested = dialog.button;
                break;
            case Opened::Menu:
                dialog.ClickIn(dialog.button);
                held = menu;
                rested = dialog.combo;
                break;
            case Opened::TextEntry:
                dialog.ClickIn(dialog.note);
                held = dialog.note;
                rested = dialog.button;
                break;
        }
        ASSERT_TRUE(held->IsShown());
        ASSERT_EQ(dialog.Focus(), held->GetHandle());
        rested->GetTooltip()->SetText("What this does");
        rested->GetTooltip()->SetTooltipDelay(0);
        int32_t x = 0, y = 0;
        qmtest::MenuDialog::ScreenPoint(rested, rested->GetWidth() / 2, rested->GetHeight() / 2, x, y);
        dialog.MoveTo(x, y);
        dialog.Settle(10);
        ASSERT_TRUE(rested->GetTooltip()->IsVisible()) << "the tooltip shows over the dialog";
        EXPECT_TRUE(held->IsShown());
        EXPECT_EQ(dialog.Focus(), held->GetHandle());
    }
}

}  // namespace
