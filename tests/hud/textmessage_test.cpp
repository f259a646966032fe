// The text-message renderer: what a frame is fed, how its paint walks the
// pen (blanks take room but draw nothing), the frame's item limit, the
// metrics it answers, and its silence without a panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnosticsfixture.h"
#include "hud/hudmanager.h"
#include "hud/textmessagepanel.h"

namespace {

// Gives each test a freshly created panel and takes it down again. The tests feed text through the
// renderer interface and then look at the stored items or at what the fake surface drew.
class TextMessageTest : public qmtest::DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        // SetDefaultFont reads this global, so it is pointed at the fixture's font and the former
        // value is restored in TearDown.
        m_savedCentreFont = g_hCenterPrintFont;
        g_hCenterPrintFont = m_font;
        m_engine.guiRoots.SetScreenSize(1024, 768);
        Get_TextMessage()->Create(m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS));
        ASSERT_NE(Panel(), nullptr);
    }
    void TearDown() override {
        // The panel goes first, while the engine roots it was created under are still there.
        Get_TextMessage()->Destroy();
        g_hCenterPrintFont = m_savedCentreFont;
        DiagnosticsTest::TearDown();
    }
    static CTextMessagePanel* Panel() { return Get_TextMessagePanel()->GetPanel(); }

    struct Drawn {
        std::u16string text;
        int32_t x, y;
        int32_t r, g, b, a;
        bool operator==(const Drawn&) const = default;
    };
    // Paints the frame and answers the characters the surface drew.
    std::vector<Drawn> PaintFrame() {
        // Starts a new log, so the characters collected below come from this paint alone; a test
        // that paints twice relies on it.
        m_engine.surface.BeginFrame();
        Panel()->Paint();
        std::vector<Drawn> drawn;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text)
                drawn.push_back({m_engine.surface.LogText(op), op.x0, op.y0, op.colour.r, op.colour.g, op.colour.b,
                                 op.colour.a});
        return drawn;
    }
    // The pen moves by the sum of the three ABC widths, the same sum the renderer is expected to
    // use for its steps and text sizes.
    int32_t Advance(char16_t ch) {
        int32_t a = 0, b = 0, c = 0;
        m_engine.surface.GetCharABCwide(m_font, ch, a, b, c);
        return a + b + c;
    }

    HFont m_savedCentreFont = 0;
};

TEST_F(TextMessageTest, AFrameKeepsWhatItWasFedInOrderAndShowsWhileItHasAny) {
    ITextMessage* renderer = Get_TextMessage();
    EXPECT_FALSE(Panel()->IsShown());
    renderer->SetPosition(12, -3);
    // An alpha of 300 must be held at 255; cutting it to a byte would leave 300 - 256 = 44.
    renderer->AddChar(255, 128, 0, 300, u'\u00e9');
    renderer->SetFont(77);
    renderer->SetDefaultFont();
    EXPECT_TRUE(Panel()->IsShown());
    // A tick must not hide the panel while items are waiting to be painted.
    Panel()->Tick();
    EXPECT_TRUE(Panel()->IsShown());

    const CUtlVector<TextMessageItem>& items = Get_TextMessagePanel()->Items();
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items[0].kind, TextMessageItem::kPosition);
    EXPECT_EQ(items[0].x, 12);
    EXPECT_EQ(items[0].y, -3);
    EXPECT_EQ(items[1].kind, TextMessageItem::kCharacter);
    EXPECT_EQ(items[1].character, 0xE9);
    EXPECT_EQ(items[1].r, 255);
    EXPECT_EQ(items[1].g, 128);
    EXPECT_EQ(items[1].b, 0);
    EXPECT_EQ(items[1].a, 255) << "colours are bytes";
    EXPECT_EQ(items[2].kind, TextMessageItem::kFont);
    EXPECT_EQ(items[2].font, 77u);
    EXPECT_EQ(items[3].kind, TextMessageItem::kFont);
    EXPECT_EQ(items[3].font, m_font) << "the default is the centre-print font";
    EXPECT_EQ(Panel()->CurrentFont(), m_font);
}

// Five characters are fed and three drawn. The space and the tab leave no drawing but still push
// the next character to the right, and each SetPosition moves the pen afresh.
TEST_F(TextMessageTest, PaintWalksThePenAndBlanksAdvanceItUndrawn) {
    ITextMessage* renderer = Get_TextMessage();
    renderer->SetPosition(10, 20);
    for (char16_t ch : std::u16string(u"A B")) renderer->AddChar(200, 100, 50, 255, ch);
    renderer->SetPosition(300, 40);
    renderer->AddChar(1, 2, 3, 4, u'\t');
    renderer->AddChar(1, 2, 3, 4, u'!');

    const std::vector<Drawn> drawn = PaintFrame();
    const int32_t bX = 10 + Advance(u'A') + Advance(u' ');
    const std::vector<Drawn> expected = {
        {u"A", 10, 20, 200, 100, 50, 255},
        {u"B", bX, 20, 200, 100, 50, 255},
        {u"!", 300 + Advance(u'\t'), 40, 1, 2, 3, 4},
    };
    EXPECT_EQ(drawn, expected);
    EXPECT_GT(bX, 10 + Advance(u'A')) << "the blank took room";

    // The frame is done: nothing is left and the panel hides.
    EXPECT_EQ(Get_TextMessagePanel()->Items().Count(), 0);
    EXPECT_FALSE(Panel()->IsShown());
    // Painting again without new items draws nothing, so text must be fed anew for each frame.
    EXPECT_TRUE(PaintFrame().empty());
}

// The position takes one of the 2048 places, so of the 2058 characters 2047 are kept and drawn and
// the last 11 are dropped. Painting empties the list, and the next character is accepted as item
// 1.
TEST_F(TextMessageTest, AFrameHoldsAtMost2048ItemsAndTheNextStartsEmpty) {
    ITextMessage* renderer = Get_TextMessage();
    renderer->SetPosition(0, 0);
    for (int32_t i = 0; i < CTextMessagePanel::kMaxItems + 10; ++i) renderer->AddChar(255, 255, 255, 255, u'x');
    EXPECT_EQ(Get_TextMessagePanel()->Items().Count(), CTextMessagePanel::kMaxItems);
    EXPECT_EQ(PaintFrame().size(), static_cast<size_t>(CTextMessagePanel::kMaxItems - 1));
    renderer->AddChar(255, 255, 255, 255, u'y');
    EXPECT_EQ(Get_TextMessagePanel()->Items().Count(), 1);
}

TEST_F(TextMessageTest, SizesAndMetricsComeFromTheCurrentOrGivenFont) {
    ITextMessage* renderer = Get_TextMessage();
    const int32_t tall = m_engine.surface.GetFontTall(m_font);
    int32_t wide = -1, height = -1;
    renderer->GetTextSize(wide, height, "Ab c");
    EXPECT_EQ(wide, Advance(u'A') + Advance(u'b') + Advance(u' ') + Advance(u'c'));
    EXPECT_EQ(height, tall);

    int32_t table[256][4] = {};
    // Font 0 stands for the current font, which here is the centre-print font.
    EXPECT_EQ(renderer->GetCharMetrics(table, 0), tall);
    int32_t a = 0, b = 0, c = 0;
    m_engine.surface.GetCharABCwide(m_font, u'W', a, b, c);
    EXPECT_EQ(table['W'][0], a);
    EXPECT_EQ(table['W'][1], b);
    EXPECT_EQ(table['W'][2], c);
    EXPECT_EQ(table['W'][3], a + b + c);
    // Codes above 127 are asked as signed bytes.
    m_engine.surface.GetCharABCwide(m_font, static_cast<char16_t>(-23), a, b, c);
    // Code 0xE9 is 233, which as a signed byte is 233 - 256 = -23. As a char16_t that becomes
    // 0xFFE9, and this is the character whose widths must land in row 0xE9.
    EXPECT_EQ(table[0xE9][3], a + b + c);
    EXPECT_EQ(renderer->GetCharMetrics(nullptr, m_font), tall) << "no table: the height alone";
}

TEST_F(TextMessageTest, WithoutAPanelNothingIsKeptOrMeasured) {
    Get_TextMessage()->Destroy();
    EXPECT_EQ(Panel(), nullptr);
    ITextMessage* renderer = Get_TextMessage();
    renderer->SetPosition(1, 1);
    renderer->AddChar(1, 1, 1, 1, u'a');
    renderer->SetFont(m_font);
    renderer->SetDefaultFont();
    EXPECT_EQ(Get_TextMessagePanel()->Items().Count(), 0);
    // Starting at -1 shows that the zeros below are written by the call even when there is no
    // panel.
    int32_t wide = -1, tall = -1;
    renderer->GetTextSize(wide, tall, "abc");
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(tall, 0);
    int32_t table[256][4] = {};
    EXPECT_EQ(renderer->GetCharMetrics(table, m_font), 0);
    EXPECT_EQ(table['a'][3], 0);
}

}  // namespace
