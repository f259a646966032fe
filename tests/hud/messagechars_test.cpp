// The message characters: strings drawn for one frame or for a time, the id
// taken only from a format that passes an int first, removal by id, the
// 1024-string pool, lengths, and silence without a panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnosticsfixture.h"
#include "hud/messagechars.h"

namespace {

TEST(MessageCharsFormat, TheIdIsReadOnlyWhenTheFirstConversionTakesAnInt) {
    struct Case {
        const char* format;
        bool takesInt;
    };
    // What counts is the first argument the format consumes. "%*s" and "%.*s" take a width or
    // precision as an int before their string, and "%hd" and "%hhx" receive a promoted int. "100%%
    // %d" passes because "%%" consumes nothing, while "%" and "%-" end before any conversion is
    // complete.
    const Case cases[] = {
        {"%d", true},          {"id %i: %s", true},   {"%5u", true},       {"%-08x", true},
        {"%X", true},          {"%o", true},          {"%c", true},        {"%hd", true},
        {"%hhx", true},        {"%*s", true},         {"%.*s", true},      {"100%% %d", true},
        {"%s %d", false},      {"%f", false},         {"%ld", false},      {"%lld", false},
        {"%zu", false},        {"%p", false},         {"%1$d", false},     {"no conversion", false},
        {"%%", false},         {"", false},           {"%", false},        {"%-", false},
        {"%5.2f then %d", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(MessageChars_FormatStartsWithInt(c.format), c.takesInt);
    }
    EXPECT_FALSE(MessageChars_FormatStartsWithInt(nullptr));
}

class MessageCharsTest : public qmtest::DiagnosticsTest {
protected:
    // The base fixture goes first because the scheme applied at the end comes from it. Characters
    // are 7 pixels wide here and 8 again after TearDown, so the expected widths below are
    // multiples of 7. The clock starts at 20, the base for every expiry time in these tests.
    void SetUp() override {
        DiagnosticsTest::SetUp();
        m_engine.globals.curtime = 20.0f;
        m_engine.surface.DrawingSurface().SetCharacterWidth(7);
        Get_MessageChars()->Create(m_engine.guiRoots.Get(ENGINE_PANEL_GLOBALS));
        ASSERT_NE(Panel(), nullptr);
        Panel()->ApplyScheme(m_scheme.get());
    }
    void TearDown() override {
        Get_MessageChars()->Destroy();
        m_engine.surface.DrawingSurface().SetCharacterWidth(8);
        DiagnosticsTest::TearDown();
    }
    static CMessageCharsPanel* Panel() { return Get_MessageChars()->GetPanel(); }
    static IMessageChars* Chars() { return Get_MessageCharsInterface(); }
    // Paints a frame at that time; the strings drawn.
    std::vector<std::string> PaintAt(float time) {
        // The time is set before painting because expiry is judged against it. Old texts are
        // cleared first, so the result holds this one frame, in drawing order.
        m_engine.globals.curtime = time;
        ClearScreenTexts();
        Panel()->Paint();
        return ScreenTexts();
    }
};

TEST_F(MessageCharsTest, AOneFrameStringIsDrawnExactlyOnceAsLiteralText) {
    EXPECT_TRUE(Panel()->IsShown()) << "shown from its creation";
    // The result is the x just after the text: 12 characters of 7 pixels from 40 give 124. The
    // percent signs come in through an argument, so formatting the finished string again would
    // damage it.
    const int32_t end = Chars()->DrawString(0, 40, 60, "%s", "100% sure %d");
    EXPECT_EQ(end, 40 + 12 * 7);
    Chars()->DrawStringColored(0, 5, 6, 10, 20, 30, 40, "%d%% done", 50);
    EXPECT_EQ(PaintAt(20.0f), (std::vector<std::string>{"100% sure %d", "50% done"}));
    const auto& texts = m_engine.surface.DrawingSurface().Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].x, 40);
    EXPECT_EQ(texts[0].y, 60);
    EXPECT_EQ(texts[0].font, m_font) << "no font: the scheme's default";
    EXPECT_EQ((std::vector<int32_t>{texts[0].r, texts[0].g, texts[0].b, texts[0].a}),
              (std::vector<int32_t>{192, 192, 192, 255}));
    EXPECT_EQ((std::vector<int32_t>{texts[1].r, texts[1].g, texts[1].b, texts[1].a}),
              (std::vector<int32_t>{10, 20, 30, 40}));
    // The time hasn't moved, so it is the first paint that used the strings up, not the clock. The
    // panel stays shown until a Tick finds nothing active.
    EXPECT_TRUE(PaintAt(20.0f).empty());
    EXPECT_EQ(Panel()->ActiveCount(), 0);
    Panel()->Tick();
    EXPECT_FALSE(Panel()->IsShown());
}

TEST_F(MessageCharsTest, TimedStringsStayUntilTheirTimeAndRemovalByIdDrawsThemOnceMore) {
    // The first int argument doubles as the id, so these strings get 7 and 3. With the clock at 20
    // they fall due at 22 and 30.
    Chars()->DrawStringForTime(2.0f, 0, 0, 0, "score %d", 7);
    Chars()->DrawStringForTimeColored(10.0f, m_font, 0, 20, 255, 0, 0, 255, "%d left", 3);
    // A first conversion that reads no int gives id 0, never the bytes of
    // an argument that was not passed.
    Chars()->DrawStringForTime(10.0f, 0, 0, 40, "%s", "plain");
    Panel()->Tick();
    EXPECT_TRUE(Panel()->IsShown());

    EXPECT_EQ(PaintAt(21.0f), (std::vector<std::string>{"score 7", "3 left", "plain"}));
    EXPECT_EQ(PaintAt(22.0f), (std::vector<std::string>{"score 7", "3 left", "plain"})) << "due, drawn a last time";
    EXPECT_EQ(PaintAt(22.5f), (std::vector<std::string>{"3 left", "plain"}));

    // Removal doesn't take the string out at once: the next paint still draws it, and the one
    // after no longer does. "plain" has id 0 and is untouched until that id is removed.
    Chars()->RemoveStringsByID(3);
    EXPECT_EQ(PaintAt(22.6f), (std::vector<std::string>{"3 left", "plain"}));
    EXPECT_EQ(PaintAt(22.7f), (std::vector<std::string>{"plain"}));
    Chars()->RemoveStringsByID(0);
    EXPECT_EQ(PaintAt(22.8f), (std::vector<std::string>{"plain"}));
    EXPECT_TRUE(PaintAt(22.9f).empty());
}

TEST_F(MessageCharsTest, The1025thLiveStringIsDroppedAndClearFreesThemAll) {
    // Each string is as wide as its number has digits, so the returned x differs: 7 ends at 17 and
    // 1023 at 38. The ASSERT stops at the first string that found no place.
    for (int32_t i = 0; i < CMessageCharsPanel::kMaxStrings; ++i)
        ASSERT_EQ(Chars()->DrawStringForTime(5.0f, 0, 10, i, "%d", i), 10 + 7 * static_cast<int32_t>(std::to_string(i).size()));
    EXPECT_EQ(Chars()->DrawString(0, 33, 0, "dropped"), 33) << "no string left: only x comes back";
    // The full count shows that the dropped string didn't push out an older one.
    EXPECT_EQ(PaintAt(20.0f).size(), static_cast<size_t>(CMessageCharsPanel::kMaxStrings));

    Chars()->Clear();
    EXPECT_FALSE(Panel()->IsShown());
    EXPECT_EQ(Panel()->ActiveCount(), 0);
    EXPECT_TRUE(PaintAt(20.0f).empty());
    // A new string must find a place again, which shows that Clear gave the pool back and didn't
    // just hide the panel.
    Chars()->DrawString(0, 0, 0, "again");
    EXPECT_EQ(PaintAt(20.0f), (std::vector<std::string>{"again"}));
}

TEST_F(MessageCharsTest, LengthsUseTheGivenFontOrTheSchemeDefault) {
    int32_t wide = -1, tall = -1;
    Chars()->GetStringLength(m_font, &wide, &tall, "%d:%02d", 3, 5);
    EXPECT_EQ(wide, 4 * 7);
    EXPECT_EQ(tall, m_engine.surface.GetFontTall(m_font));
    // Both values go back to -1 so that results left from the first call can't satisfy the second
    // check.
    wide = tall = -1;
    Chars()->GetStringLength(0, &wide, &tall, "%s", "abc");
    EXPECT_EQ(wide, 3 * 7);
    EXPECT_GT(tall, 0);
}

TEST_F(MessageCharsTest, WithoutAPanelCallsAnswerTheirXAndNothing) {
    // TearDown calls Destroy once more after this, so a repeated Destroy has to be harmless.
    Get_MessageChars()->Destroy();
    EXPECT_EQ(Chars()->DrawString(0, 12, 0, "x"), 12);
    EXPECT_EQ(Chars()->DrawStringForTimeColored(1.0f, 0, 13, 0, 1, 2, 3, 4, "%d", 1), 13);
    Chars()->RemoveStringsByID(1);
    Chars()->Clear();
    // The -1 values show that the lengths are really written as 0 when no panel exists, not left
    // alone.
    int32_t wide = -1, tall = -1;
    Chars()->GetStringLength(0, &wide, &tall, "abc");
    EXPECT_EQ(wide, 0);
    EXPECT_EQ(tall, 0);
    EXPECT_TRUE(ScreenTexts().empty());
}

}  // namespace
