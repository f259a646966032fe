// Labels: hotkeys, alignment, embossed disabled text, settings with dialog
// variables, and the focus they hand to their associate.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/textruns.h"
#include "tessel/editablepanel.h"
#include "tessel/label.h"
#include "tessel/textimage.h"

namespace {

using tessel::Label;
using tessel::PanelHandle;

// An image of a fixed size that draws nothing.
class BlockImage final : public tessel::Image {
public:
    BlockImage(int32_t wide, int32_t tall) { SetSize(wide, tall); }
    void Paint() override {}
};

class LabelTest : public ::testing::Test {
protected:
    LabelTest() {
        m_engine.surface.SetRasterise(false);
        m_engine.surface.BeginFrame();
        m_font = m_engine.surface.Fonts().Find("Default");
        // Every glyph 6 pixels wide (1 + 4 + 1) and 10 tall.
        m_engine.surface.Fonts().SetMetrics(m_font, {10, 1, 4, 1});
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    }
    const std::vector<host::SurfaceOp>& Log() { return m_engine.surface.Log(); }
    std::u16string TextOf(Label& label) {
        char16_t text[64];
        label.GetText(text, static_cast<int32_t>(sizeof(text)));
        return text;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    HFont m_font = 0;
    tessel::EditablePanel m_dialog{nullptr, "dialog"};
};

// ---- Hotkeys ----

TEST_F(LabelTest, HotkeyIsTheCharacterAfterASingleAmpersand) {
    Label label(&m_dialog, "l", "");
    const struct {
        const char* text;
        char hotkey;
    } cases[] = {
        {"&As", 'a'}, {"&&A", 0}, {"&&&b", 'b'}, {"end&", 0}, {"a&-b&C", 'c'}, {"none", 0}, {"x&9", '9'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(label.FindHotkeyChar(c.text), c.hotkey) << c.text;
        const std::u16string wide(c.text, c.text + std::string(c.text).size());
        EXPECT_EQ(label.FindHotkeyChar(wide.c_str()), static_cast<char16_t>(c.hotkey)) << c.text;
    }
}

// The 8-bit constructor shows its text as given; the wide one takes the
// hotkey. The hotkey answers in either case.
TEST_F(LabelTest, OnlyTheWideConstructorAndSetTextTakeTheHotkey) {
    Label narrow(&m_dialog, "narrow", "&Open");
    EXPECT_EQ(narrow.GetHotkey(), 0);
    EXPECT_EQ(narrow.PanelForHotkey(u'o'), nullptr);
    narrow.SetText("&Open");
    EXPECT_EQ(narrow.PanelForHotkey(u'O'), &narrow);

    Label wide(&m_dialog, "wide", u"&Open");
    EXPECT_EQ(wide.GetHotkey(), u'o');
    EXPECT_EQ(wide.PanelForHotkey(u'o'), &wide);
    EXPECT_EQ(wide.PanelForHotkey(u'p'), nullptr);

    // A token's hotkey comes from its text; an unknown token gives none.
    m_engine.localize.AddToken("Menu_Save", u"&Save");
    wide.SetText("#Menu_Save");
    EXPECT_EQ(wide.GetHotkey(), u's');
    EXPECT_EQ(TextOf(wide), u"&Save");
    wide.SetText("#Missing");
    EXPECT_EQ(wide.GetHotkey(), 0);
    EXPECT_EQ(TextOf(wide), u"#Missing");
}

// ---- Alignment ----

TEST_F(LabelTest, ContentOriginFollowsTheAlignmentCode) {
    Label label(&m_dialog, "l", "");
    label.SetDimensions(100, 40);
    BlockImage block(20, 10);
    label.RemoveAllImages();
    label.AppendImage(&block, 0);
    const struct {
        int32_t code, x0, y0;
    } cases[] = {
        {0, 0, 0}, {1, 40, 0}, {2, 80, 0}, {3, 0, 15}, {4, 40, 15},
        {5, 80, 15}, {6, 0, 30}, {7, 40, 30}, {8, 80, 30},
    };
    for (const auto& c : cases) {
        label.SetTextAlignment(c.code);
        int32_t x0, y0, x1, y1;
        label.ComputeContentOrigin(x0, y0, x1, y1);
        EXPECT_EQ((std::vector<int32_t>{x0, y0, x1, y1}), (std::vector<int32_t>{c.x0, c.y0, c.x0 + 20, c.y0 + 10}))
            << "code " << c.code;
    }
}

// An image wider than the label starts at the left so its beginning shows,
// but the vertical rule of the code stays.
TEST_F(LabelTest, ImageWiderThanTheLabelAlignsLeftButKeepsItsRow) {
    Label label(&m_dialog, "l", "");
    label.SetDimensions(100, 40);
    BlockImage wide(150, 10), narrow(5, 4);
    label.RemoveAllImages();
    label.AppendImage(&narrow, 0);
    label.AppendImage(&wide, 0);
    for (int32_t code : {4, 5, 8}) {
        label.SetTextAlignment(code);
        int32_t x0, y0, x1, y1;
        label.ComputeContentOrigin(x0, y0, x1, y1);
        EXPECT_EQ(x0, 0) << code;
        EXPECT_EQ(y0, code == 8 ? 30 : 15) << code;
        EXPECT_EQ(x1, 155) << code;
    }
}

// A fixed x and a width limit place and cut one entry; a clip asked for an
// entry that does not exist changes nothing.
TEST_F(LabelTest, ImageClipPlacesAndCutsAnEntryAndIgnoresBadIndexes) {
    Label label(&m_dialog, "l", "");
    label.SetDimensions(100, 20);
    label.SetTextAlignment(Label::a_northwest);
    BlockImage first(30, 10), second(30, 10);
    label.RemoveAllImages();
    label.AppendImage(&first, 2);
    label.AppendImage(&second, 3);
    label.SetImageClip(2, 0, 0);
    label.SetImageClip(-1, 0, 0);
    label.DrawContent();
    int32_t x, y, w, t;
    second.GetPosition(x, y);
    EXPECT_EQ(x, 35);  // 2 + 30 + 3

    label.SetImageClip(1, 50, 12);
    label.DrawContent();
    second.GetPosition(x, y);
    second.GetSize(w, t);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, t}), (std::vector<int32_t>{50, 0, 12, 10}));
}

// Image indexes come from code and layout tables: the list stops at 256
// entries, and indexes past that change nothing.
TEST_F(LabelTest, ImageListStopsAt256Entries) {
    Label label(&m_dialog, "l", "text");
    BlockImage block(2, 2);
    label.PutImage(255, &block, 0);
    EXPECT_EQ(label.ImageCount(), 256);
    EXPECT_EQ(label.ImageAt(255), &block);
    EXPECT_EQ(label.AppendImage(&block, 0), -1);
    label.PutImage(256, &block, 0);
    label.ReserveImageSlots(100000);
    label.MoveTextImage(4000);
    EXPECT_EQ(label.ImageCount(), 256);
    EXPECT_EQ(label.GetTextImageIndex(), 0);
    EXPECT_EQ(label.ImageAt(0), label.TextImageOf());

    // Inside the list the text image moves and its old entry empties.
    label.MoveTextImage(3);
    EXPECT_EQ(label.GetTextImageIndex(), 3);
    EXPECT_EQ(label.ImageAt(3), label.TextImageOf());
    EXPECT_EQ(label.ImageAt(0), nullptr);
}

// ---- Painting ----

// Disabled text is embossed: the shadow one pixel down and right in the
// first colour, flushed, then the face in the second.
TEST_F(LabelTest, DisabledLabelDrawsItsTextTwiceOnePixelApart) {
    Label label(&m_dialog, "l", "Hi");
    label.SetDimensions(100, 30);
    label.SetTextFont(m_font);
    label.TextImageOf()->ResizeToContent();
    label.SetDisabledTextColor1(Color(200, 0, 0, 255));
    label.SetDisabledTextColor2(Color(0, 0, 200, 255));
    label.SetEnabled(false);
    label.DrawContent();

    // West: y = (30 - 10) / 2.
    std::vector<qmtest::TextRun> runs = qmtest::TextRuns(m_engine.surface);
    ASSERT_EQ(runs.size(), 2u);
    const struct {
        int32_t x, y, r, b;
    } expected[] = {{1, 11, 200, 0}, {0, 10, 0, 200}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(runs[i].x0, expected[i].x) << i;
        EXPECT_EQ(runs[i].y0, expected[i].y) << i;
        EXPECT_EQ(runs[i].colour.r, expected[i].r) << i;
        EXPECT_EQ(runs[i].colour.b, expected[i].b) << i;
        EXPECT_EQ(runs[i].text, u"Hi") << i;
    }
    // The flush falls between the shadow's two glyphs and the face's.
    EXPECT_EQ(m_engine.surface.TextFlushes(), (std::vector<size_t>{2}));

    // Enabled, the text is drawn once in the foreground colour.
    m_engine.surface.BeginFrame();
    label.SetEnabled(true);
    label.SetForegroundColor(Color(1, 2, 3, 255));
    label.DrawContent();
    runs = qmtest::TextRuns(m_engine.surface);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].colour.g, 2);
    EXPECT_TRUE(m_engine.surface.TextFlushes().empty());
}

TEST_F(LabelTest, DashesRunAlongTheLongerSideAndStopAtTheEnd) {
    Label label(&m_dialog, "l", "");
    label.DrawDashes(0, 0, 20, 2, 4, 3);
    std::vector<int32_t> across;
    for (const auto& op : Log()) across.insert(across.end(), {op.x0, op.x1});
    EXPECT_EQ(across, (std::vector<int32_t>{0, 4, 7, 11, 14, 18}));

    m_engine.surface.BeginFrame();
    label.DrawDashes(0, 0, 2, 9, 5, 0);
    std::vector<int32_t> down;
    for (const auto& op : Log()) down.insert(down.end(), {op.y0, op.y1});
    EXPECT_EQ(down, (std::vector<int32_t>{0, 5, 5, 9}));

    // A step that does not advance draws nothing rather than looping.
    m_engine.surface.BeginFrame();
    label.DrawDashes(0, 0, 20, 2, 0, 0);
    EXPECT_TRUE(Log().empty());
}

// ---- Settings ----

TEST_F(LabelTest, UnknownAlignmentNameKeepsTheAlignmentAndWritingNamesIt) {
    Label label(&m_dialog, "l", "");
    const struct {
        const char* name;
        int32_t code;
    } reads[] = {{"EAST", 5}, {"middle", 5}, {"south-west", 6}, {"", 6}, {"north", 1}};
    for (const auto& r : reads) {
        KeyValues* settings = new KeyValues("l", "textAlignment", r.name);
        label.ReadSettings(settings);
        settings->Destroy();
        EXPECT_EQ(label.GetTextAlignment(), r.code) << r.name;
    }
    const struct {
        int32_t code;
        const char* name;
    } writes[] = {{3, "west"}, {4, "center"}, {8, "south-east"}, {42, "west"}};
    for (const auto& w : writes) {
        label.SetTextAlignment(w.code);
        KeyValues* out = new KeyValues("l");
        label.WriteSettings(out);
        EXPECT_STREQ(out->GetString("textAlignment"), w.name) << w.code;
        out->Destroy();
    }
}

TEST_F(LabelTest, SettingsRoundTripTonesFontWrapAndAssociate) {
    auto* field = new tessel::Panel(&m_dialog, "field");
    Label label(&m_dialog, "l", "");
    KeyValues* settings = new KeyValues("l");
    settings->SetString("labelText", "Name:");
    settings->SetString("associate", "field");
    settings->SetInt("brighttext", 1);
    settings->SetString("font", "DefaultSmall");
    settings->SetInt("wrap", 1);
    label.ReadSettings(settings);
    settings->Destroy();
    label.DrawContent();  // resolves the associate
    EXPECT_EQ(label.GetAssociate(), field);
    EXPECT_EQ(label.GetTextTone(), 2);
    EXPECT_EQ(label.GetTextFont(), m_engine.surface.Fonts().Find("DefaultSmall"));
    EXPECT_TRUE(label.TextImageOf()->GetWrap());

    KeyValues* out = new KeyValues("l");
    label.WriteSettings(out);
    EXPECT_STREQ(out->GetString("labelText"), "Name:");
    EXPECT_STREQ(out->GetString("associate"), "field");
    EXPECT_EQ(out->GetInt("dulltext", -1), 0);
    EXPECT_EQ(out->GetInt("brighttext", -1), 1);
    EXPECT_STREQ(out->GetString("font"), "DefaultSmall");
    EXPECT_EQ(out->GetInt("wrap", -1), 1);
    out->Destroy();

    // An empty font name clears the stored one and falls back to "Default".
    KeyValues* again = new KeyValues("l", "font", "");
    label.ReadSettings(again);
    again->Destroy();
    EXPECT_EQ(label.GetTextFont(), m_font);
    KeyValues* out2 = new KeyValues("l");
    label.WriteSettings(out2);
    EXPECT_EQ(out2->FindKey("font"), nullptr);
    out2->Destroy();

    EXPECT_NE(std::string(label.DescribeSettings()).find(", string labelText, string associate, alignment "
                                                         "textAlignment, int wrap, int dulltext, int brighttext, "
                                                         "string font"),
              std::string::npos);
}

// "%player%" becomes a token of its own that the dialog variables fill; a
// plain text set afterwards keeps the token, so the next push restores it.
TEST_F(LabelTest, DialogVariableTextFollowsEachPushAndWritesBackAsWritten) {
    Label label(&m_dialog, "l", "");
    KeyValues* settings = new KeyValues("l", "labelText", "%player%");
    label.ReadSettings(settings);
    settings->Destroy();
    EXPECT_EQ(TextOf(label), u"%player%");

    m_dialog.SetDialogVar("player", "Ann");
    EXPECT_EQ(TextOf(label), u"Ann");

    KeyValues* out = new KeyValues("l");
    label.WriteSettings(out);
    EXPECT_STREQ(out->GetString("labelText"), "%player%");
    out->Destroy();

    label.SetText("plain");
    EXPECT_EQ(TextOf(label), u"plain");
    label.SetText(u"wide");
    m_dialog.SetDialogVar("player", "Bo");
    EXPECT_EQ(TextOf(label), u"Bo");

    // A text that never came from a token is left alone.
    Label plain(&m_dialog, "p", "fixed");
    m_dialog.SetDialogVar("player", "Cy");
    EXPECT_EQ(TextOf(plain), u"fixed");
}

// ---- Messages and focus ----

TEST_F(LabelTest, SetTextMessageTakesEitherWidthAndGetTextAnswersWide) {
    Label label(&m_dialog, "l", "old");
    KeyValues* narrow = new KeyValues("SetText", "text", "&narrow");
    label.OnMessage(narrow, 0);
    narrow->Destroy();
    EXPECT_EQ(TextOf(label), u"&narrow");
    EXPECT_EQ(label.GetHotkey(), u'n');

    KeyValues* wide = new KeyValues("SetText", "text", u"wide");
    label.OnMessage(wide, 0);
    wide->Destroy();
    EXPECT_EQ(TextOf(label), u"wide");

    KeyValues* number = new KeyValues("SetText", "text", 7);
    label.OnMessage(number, 0);
    number->Destroy();
    EXPECT_EQ(TextOf(label), u"wide");

    KeyValues* query = new KeyValues("gettext");
    EXPECT_TRUE(label.QueryValues(query));
    EXPECT_EQ(std::u16string(query->GetWString("text")), u"wide");
    query->Destroy();
}

TEST_F(LabelTest, ClickFocusesTheAssociateExceptInBuildMode) {
    auto* field = new tessel::Panel(&m_dialog, "field");
    auto* other = new tessel::Panel(&m_dialog, "other");
    Label label(&m_dialog, "l", "");
    KeyValues* settings = new KeyValues("l", "associate", "field");
    label.ReadSettings(settings);
    settings->Destroy();
    label.DrawContent();

    label.HandleMousePressed(tessel::MOUSE_LEFT);
    EXPECT_EQ(m_engine.input.GetFocus(), field->GetHandle());

    other->RequestFocus(0);
    label.OnHotkeyMessage();
    EXPECT_EQ(m_engine.input.GetFocus(), field->GetHandle());

    other->RequestFocus(0);
    m_dialog.EnableBuildMode();
    label.HandleMousePressed(tessel::MOUSE_LEFT);
    EXPECT_EQ(m_engine.input.GetFocus(), other->GetHandle());

    // The label itself or null is no associate.
    label.SetAssociate(&label);
    EXPECT_EQ(label.GetAssociate(), nullptr);
}

// ---- Layout ----

TEST_F(LabelTest, LayoutAndMeasuringFitTheTextImage) {
    Label label(&m_dialog, "l", "abcd");  // 24 x 10 in the test font
    label.SetTextFont(m_font);
    label.SetDimensions(15, 20);
    label.DoLayout();
    int32_t w, t;
    label.TextImageOf()->GetSize(w, t);
    EXPECT_EQ((std::vector<int32_t>{w, t}), (std::vector<int32_t>{15, 10}));

    // A label wider than its text keeps the text's own width.
    label.SetDimensions(50, 20);
    label.DoLayout();
    label.TextImageOf()->GetSize(w, t);
    EXPECT_EQ(w, 24);

    // With another image the text takes what is left.
    BlockImage icon(12, 16);
    label.AppendImage(&icon, 4);
    label.SetTextOffset(3, 0);
    label.DoLayout();
    label.TextImageOf()->GetSize(w, t);
    EXPECT_EQ(w, 50 - 3 - 12);

    // Measuring counts the text at its content width, the offset and the
    // gaps (once more on top of those in the span).
    label.MeasureContent(w, t);
    EXPECT_EQ((std::vector<int32_t>{w, t}), (std::vector<int32_t>{3 + (35 + 12 + 4) - 35 + 24 + 4, 16}));
}

// A label narrower than its one-line text cuts it with "..."; a wrapped one
// lays it out on lines, measured against its own width at the next layout.
TEST_F(LabelTest, NarrowLabelCutsItsTextAndAWrappedOneBreaksIt) {
    Label cut(&m_dialog, "cut", "abcdefgh");
    cut.SetTextFont(m_font);
    cut.SetDimensions(30, 10);
    cut.DoLayout();
    cut.DrawContent();
    std::vector<qmtest::TextRun> runs = qmtest::TextRuns(m_engine.surface);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, u"ab...");

    m_engine.surface.BeginFrame();
    Label wrapped(&m_dialog, "wrapped", u"&Open the box");
    KeyValues* settings = new KeyValues("wrapped", "wrap", 1);
    wrapped.ReadSettings(settings);
    settings->Destroy();
    wrapped.SetTextFont(m_font);
    wrapped.SetDimensions(60, 40);
    wrapped.DoLayout();
    wrapped.DoLayout();
    wrapped.DrawContent();
    runs = qmtest::TextRuns(m_engine.surface);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, u"Open the");
    EXPECT_EQ(runs[1].text, u"box");
    EXPECT_EQ(runs[1].x0, runs[0].x0);
    EXPECT_EQ(runs[1].y0, runs[0].y0 + 10);
    EXPECT_EQ(wrapped.GetHotkey(), u'o');
}

}  // namespace
