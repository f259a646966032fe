// The text image: measuring with hotkey marks and line ends, word wrapping,
// the "..." of a line that does not fit, drawing glyph by glyph, the text
// buffer, and localisation tokens.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/widechars.h"
#include "support/guiruntime.h"
#include "tessel/textimage.h"

namespace {

using tessel::TextImage;

// Every glyph of the test font is 6 pixels wide and 10 tall.
constexpr int32_t kW = 6;
constexpr int32_t kTall = 10;

struct Glyph {
    char16_t c;
    int32_t x, y;
    bool operator==(const Glyph& o) const { return c == o.c && x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& out, const Glyph& g) {
    return out << "'" << static_cast<char>(g.c) << "'@" << g.x << "," << g.y;
}

class TextImageTest : public ::testing::Test {
protected:
    TextImageTest() {
        m_engine.surface.SetRasterise(false);
        m_engine.surface.BeginFrame();
        m_font = m_engine.surface.Fonts().Find("Default");
        m_engine.surface.Fonts().SetMetrics(m_font, {kTall, 1, 4, 1});
    }
    // Draws the image on a fresh frame and answers each glyph drawn.
    std::vector<Glyph> Draw(TextImage& image) {
        m_engine.surface.BeginFrame();
        image.Draw();
        std::vector<Glyph> out;
        for (const host::SurfaceOp& op : m_engine.surface.Log()) {
            const std::u16string text = m_engine.surface.LogText(op);
            EXPECT_EQ(text.size(), 1u) << "text is drawn one character at a time";
            for (char16_t c : text) out.push_back({c, op.x0, op.y0});
        }
        return out;
    }
    // Only the characters of Draw, in drawing order.
    std::u16string Drawn(TextImage& image) {
        std::u16string out;
        for (const Glyph& g : Draw(image)) out += g.c;
        return out;
    }
    std::vector<int32_t> Size(TextImage& image) {
        int32_t w = -1, t = -1;
        image.GetContentSize(w, t);
        return {w, t};
    }
    std::vector<int32_t> Breaks(TextImage& image) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < image.LineBreakCount(); ++i) out.push_back(image.LineBreakOffset(i));
        return out;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    HFont m_font = 0;
};

// ---- Measuring ----

TEST_F(TextImageTest, MeasuresWidestLineAndOneFontHeightPerLine) {
    const struct {
        const char16_t* text;
        int32_t wide, tall;
    } cases[] = {
        {u"", 0, kTall},                     // empty: no width, one line
        {u"abc", 3 * kW, kTall},
        {u"&&", kW, kTall},                  // "&&" is one "&"
        {u"&A", kW, kTall},                  // the marker takes no room
        {u"ab&", 3 * kW, kTall},             // a final "&" marks nothing and is measured
        {u"ab\r", 3 * kW, kTall},            // "\r" measures as any character
        {u"a&&b&c\nxy&", 5 * kW, 2 * kTall}, // "a&bc" and the "\n" itself; "xy&"
        {u"a\n\nbcd", 3 * kW, 3 * kTall},
    };
    for (const auto& c : cases) {
        TextImage image(c.text);
        image.SetTextFont(m_font);
        EXPECT_EQ(Size(image), (std::vector<int32_t>{c.wide, c.tall})) << std::u16string(c.text).size();
        int32_t w = -1, t = -1;
        image.GetTextSize(w, t);
        EXPECT_EQ((std::vector<int32_t>{w, t}), (std::vector<int32_t>{c.wide, c.tall}));
    }

    // Without a font nothing is measured or drawn.
    TextImage none(u"abc");
    EXPECT_EQ(Size(none), (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(Draw(none).empty());
}

// Widths are asked of the surface every time: a font rebuilt under the same
// handle (a scheme application) is measured as it now is.
TEST_F(TextImageTest, MeasuresWithTheFontAsItIsNow) {
    TextImage image(u"abc");
    image.SetTextFont(m_font);
    image.SetDrawWidth(100);
    EXPECT_EQ(Size(image)[0], 3 * kW);
    m_engine.surface.Fonts().SetMetrics(m_font, {12, 2, 6, 2});
    EXPECT_EQ(Size(image), (std::vector<int32_t>{30, 12}));
    EXPECT_EQ(Draw(image)[2], (Glyph{u'c', 20, 0}));
}

TEST_F(TextImageTest, ResizeToContentMakesTheContentWidthTheDrawWidth) {
    TextImage image(u"abcdefgh");
    image.SetTextFont(m_font);
    image.SetSize(20, kTall);
    EXPECT_EQ(image.GetDrawWidth(), 20);
    image.ResizeToContent();
    int32_t w, t;
    image.GetSize(w, t);
    EXPECT_EQ((std::vector<int32_t>{w, t, image.GetDrawWidth()}), (std::vector<int32_t>{48, kTall, 48}));
    EXPECT_EQ(Drawn(image), u"abcdefgh");
}

// ---- Wrapping ----

TEST_F(TextImageTest, WrapMovesAWordWholeAndBreaksAnOverlongOneWhereItOverflows) {
    const struct {
        const char* name;
        const char16_t* text;
        int32_t width;
        std::vector<int32_t> breaks;
        int32_t wide, tall;
    } cases[] = {
        {"fits", u"aaa bb", 36, {}, 36, kTall},
        // "bbb" does not fit after "aaa ": it moves whole. The character at
        // a break is counted on the line before it.
        {"word moves", u"aaa bbb", 30, {4}, 30, 2 * kTall},
        // A word that begins its line and alone does not fit breaks at the
        // character that overflows.
        {"long word", u"aaaaaaaa", 30, {5}, 36, 2 * kTall},
        // The character that begins a new line is not measured onto it, so
        // the moved "c" leaves room for six more.
        {"moved then long", u"ab cdefghijk", 30, {3, 9}, 36, 3 * kTall},
        {"newline adds no break", u"ab\ncd", 30, {}, 18, 2 * kTall},
        {"leading newline", u"\naaa bbb", 30, {5}, 30, 3 * kTall},
        // White space that overflows after a moved word, or after a "\n",
        // breaks where it overflows: the word it follows is on an earlier
        // line and is not moved again (that would never end).
        {"spaces after moved word", u"a b      ", 18, {2, 6}, 24, 3 * kTall},
        {"spaces after newline", u"a b\n    ", 18, {7}, 24, 3 * kTall},
    };
    for (const auto& c : cases) {
        TextImage image(c.text);
        image.SetTextFont(m_font);
        image.SetWrap(true);
        image.SetDrawWidth(c.width);
        EXPECT_EQ(Size(image), (std::vector<int32_t>{c.wide, c.tall})) << c.name;
        EXPECT_EQ(Breaks(image), c.breaks) << c.name;
    }
}

TEST_F(TextImageTest, WrappedTextDrawsEachLineFromTheLeft) {
    TextImage image(u"aaa bbb");
    image.SetTextFont(m_font);
    image.SetPosition(5, 7);
    image.SetWrap(true);
    image.SetSize(30, 20);
    // Breaks are computed only when the text is measured.
    EXPECT_EQ(Draw(image).back(), (Glyph{u'b', 5 + 6 * kW, 7}));
    Size(image);
    const std::vector<Glyph> expected = {{u'a', 5, 7},         {u'a', 5 + kW, 7},         {u'a', 5 + 2 * kW, 7},
                                         {u'b', 5, 7 + kTall}, {u'b', 5 + kW, 7 + kTall}, {u'b', 5 + 2 * kW, 7 + kTall}};
    EXPECT_EQ(Draw(image), expected);

    // Breaks are kept after wrap goes off, until the text changes.
    image.SetWrap(false);
    EXPECT_EQ(Draw(image), expected);
    image.SetText(u"aaa bbb");
    EXPECT_EQ(image.LineBreakCount(), 0);
    image.SetDrawWidth(100);
    EXPECT_EQ(Draw(image).back(), (Glyph{u'b', 5 + 6 * kW, 7}));
}

// The wrap asks the surface for every width again at each measuring: a font
// rebuilt under the same handle wraps as it now is, and measuring twice with
// nothing changed finds the same breaks and size.
TEST_F(TextImageTest, WrapFollowsTheFontAsItIsNow) {
    TextImage image(u"aaa bbb cc");
    image.SetTextFont(m_font);
    image.SetWrap(true);
    image.SetDrawWidth(36);
    // "aaa bb" fills the 36 pixels, so "bbb" moves whole; each line holds
    // five characters, the one at the break counted on the line before.
    for (int32_t again = 0; again < 2; ++again) {
        EXPECT_EQ(Size(image), (std::vector<int32_t>{5 * kW, 2 * kTall}));
        EXPECT_EQ(Breaks(image), (std::vector<int32_t>{4}));
    }

    // Glyphs 9 wide: "aaa " fills the line, "bbb" moves, and then "cc".
    // The first line holds "aaa b", 45 pixels.
    m_engine.surface.Fonts().SetMetrics(m_font, {12, 1, 7, 1});
    EXPECT_EQ(Size(image), (std::vector<int32_t>{45, 3 * 12}));
    EXPECT_EQ(Breaks(image), (std::vector<int32_t>{4, 8}));
}

// Word wrap and measuring over many texts, against the rules worked one
// character at a time straight from the surface: in metrics mode, and with
// the real, uneven glyph widths of FreeType where the machine has them.
class TextImageRulesTest : public TextImageTest {
protected:
    struct Measured {
        std::vector<int32_t> breaks;
        int32_t wide = 0, tall = 0;
    };

    Measured ByTheRules(const std::u16string& text, int32_t width) {
        host::GuiSurface& surface = m_engine.surface;
        const int32_t n = static_cast<int32_t>(text.size());
        Measured out;
        int32_t wordStart = 0, lineStart = 0;
        int64_t x = 0;
        bool inWord = false, lineFresh = true, wordFresh = true;
        for (int32_t p = n > 0 && (text[0] == u'\r' || text[0] == u'\n') ? 1 : 0; p < n; ++p) {
            const char16_t c = text[static_cast<size_t>(p)];
            if (V_IsWideSpace(c)) {
                inWord = false;
            } else if (!inWord) {
                wordStart = p;
                inWord = true;
                wordFresh = lineFresh;
            }
            const int64_t w = surface.GetCharacterWidth(m_font, c);
            if (!V_IsWideControl(c)) lineFresh = false;
            const bool lineEnd = c == u'\r' || c == u'\n';
            if (!lineEnd && x + w <= width) {
                x += w;
                continue;
            }
            inWord = false;
            lineFresh = true;
            x = 0;
            if (lineEnd) {
                lineStart = p;
            } else if (wordFresh || wordStart <= lineStart) {
                out.breaks.push_back(p);
                lineStart = p;
            } else {
                out.breaks.push_back(wordStart);
                lineStart = wordStart;
                p = wordStart;
            }
        }
        int64_t lines = 1, widest = 0, line = 0;
        size_t next = 0;
        for (int32_t p = 0; p < n; ++p) {
            if (text[static_cast<size_t>(p)] == u'&' && p + 1 < n) ++p;
            const char16_t c = text[static_cast<size_t>(p)];
            int32_t a = 0, b = 0, after = 0;
            surface.GetCharABCwide(m_font, c, a, b, after);
            line += a + b + after;
            int32_t ends = c == u'\n' ? 1 : 0;
            for (; next < out.breaks.size() && out.breaks[next] <= p; ++next) ++ends;
            for (; ends > 0; --ends) {
                ++lines;
                widest = line > widest ? line : widest;
                line = 0;
            }
        }
        out.wide = static_cast<int32_t>(line > widest ? line : widest);
        out.tall = static_cast<int32_t>(lines * surface.GetFontTall(m_font));
        return out;
    }

    // Texts of letters of several widths, spaces (one above U+00FF), tabs,
    // line ends and hotkey marks, from a fixed seed, mostly letters so that
    // words of several letters form; widths from none to about a dozen
    // letters.
    void CompareOnRandomTexts() {
        const char16_t letters[] = {u'a', u'W', u'i', u'm', u'\u00E9', u'\u0416'};
        const char16_t others[] = {u' ', u' ', u'\t', u'\n', u'\r', u'&', u'\u3000', u'.'};
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t below) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % below;
        };
        for (int32_t round = 0; round < 400; ++round) {
            std::u16string text;
            const uint32_t length = next(48);
            for (uint32_t i = 0; i < length; ++i)
                text += next(3) != 0 ? letters[next(std::size(letters))] : others[next(std::size(others))];
            const int32_t width = static_cast<int32_t>(next(90));
            TextImage image(text.c_str());
            image.SetTextFont(m_font);
            image.SetWrap(true);
            image.SetDrawWidth(width);
            Measured measured;
            image.GetTextSize(measured.wide, measured.tall);
            measured.breaks = Breaks(image);
            const Measured expected = ByTheRules(text, width);
            ASSERT_EQ(measured.breaks, expected.breaks) << "round " << round << " width " << width;
            ASSERT_EQ(measured.wide, expected.wide) << "round " << round << " width " << width;
            ASSERT_EQ(measured.tall, expected.tall) << "round " << round << " width " << width;
        }
    }
};

TEST_F(TextImageRulesTest, WrapAndSizeFollowTheRulesInMetricsMode) { CompareOnRandomTexts(); }

TEST_F(TextImageRulesTest, WrapAndSizeFollowTheRulesWithUnevenGlyphs) {
    if (!m_engine.surface.Fonts().SetMetricsMode(false)) GTEST_SKIP() << "no FreeType or no DejaVu fonts";
    // The widths really differ, or this would repeat the test above.
    ASSERT_GT(m_engine.surface.GetCharacterWidth(m_font, u'W'), m_engine.surface.GetCharacterWidth(m_font, u'i'));
    CompareOnRandomTexts();
}

// A word that starts with its hotkey marker moves with it; the break lies
// on the marker, which is not drawn, and takes effect at the letter after.
TEST_F(TextImageTest, BreakOnAHotkeyMarkerStartsTheLineAtTheNextLetter) {
    TextImage image(u"aa &bbb cc");
    image.SetTextFont(m_font);
    image.SetWrap(true);
    image.SetDrawWidth(30);
    EXPECT_EQ(Size(image), (std::vector<int32_t>{24, 3 * kTall}));
    EXPECT_EQ(Breaks(image), (std::vector<int32_t>{3, 8}));
    const std::vector<Glyph> glyphs = Draw(image);
    ASSERT_EQ(glyphs.size(), 7u);
    EXPECT_EQ(glyphs[2], (Glyph{u'b', 0, kTall}));
    EXPECT_EQ(glyphs[5], (Glyph{u'c', 0, 2 * kTall}));
}

// ---- Ellipsis and drawing ----

TEST_F(TextImageTest, DrawsGlyphByGlyphWithHotkeyMarksAndLineEnds) {
    TextImage image(u"a&&b&c\r\nx y%s&");
    image.SetTextFont(m_font);
    image.SetPosition(5, 7);
    image.SetColor(Color(10, 20, 30, 255));
    // Texts from outside are drawn as they are: "%s" is two characters.
    const std::vector<Glyph> expected = {{u'a', 5, 7},          {u'&', 11, 7},         {u'b', 17, 7},
                                         {u'c', 23, 7},         {u'x', 5, 17},         {u'y', 17, 17},
                                         {u'%', 23, 17},        {u's', 29, 17}};
    EXPECT_EQ(Draw(image), expected);
    for (const host::SurfaceOp& op : m_engine.surface.Log()) {
        EXPECT_EQ(op.colour.g, 20);
        EXPECT_EQ(op.font, m_font);
    }

    // Empty text draws nothing.
    image.SetText(u"");
    EXPECT_TRUE(Draw(image).empty());
}

TEST_F(TextImageTest, LineWiderThanTheDrawWidthEndsInDots) {
    const struct {
        const char16_t* text;
        int32_t width;
        bool wrap;
        const char16_t* drawn;
    } cases[] = {
        {u"abcdefgh", 30, false, u"ab..."},   // dots included, within the width
        {u"abcd", 30, false, u"abcd"},          // the rest fits: no dots
        {u"W", 0, false, u"W"},                 // the first character is never replaced
        {u"Wide", 0, false, u"W..."},
        {u"a&&bcdefg", 24, false, u"a..."},     // "&&" is a candidate at its second "&"
        {u"ab\ncdefghij", 12, false, u"abcdefghij"},  // several lines: drawn past the width
        {u"abcdefgh", 30, true, u"abcdefgh"},   // wrap on: no dots
    };
    for (const auto& c : cases) {
        TextImage image(c.text);
        image.SetTextFont(m_font);
        image.SetWrap(c.wrap);
        image.SetDrawWidth(c.width);
        EXPECT_EQ(Drawn(image), c.drawn) << std::u16string(c.text).size() << " " << c.width;
    }

    // The dots follow the last kept character, one "." width apart.
    TextImage image(u"abcdefgh");
    image.SetTextFont(m_font);
    image.SetSize(30, kTall);
    const std::vector<Glyph> glyphs = Draw(image);
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(glyphs[2], (Glyph{u'.', 2 * kW, 0}));
    EXPECT_EQ(glyphs[4], (Glyph{u'.', 4 * kW, 0}));
    EXPECT_EQ(image.EllipsisOffset(), 2);
}

// The ellipsis is found again at the first drawing after a change of text,
// font, size or draw width; turning wrap on alone does not.
TEST_F(TextImageTest, EllipsisIsRecomputedOnlyAfterAMarkedChange) {
    TextImage image(u"abcdefgh");
    image.SetTextFont(m_font);
    image.SetSize(30, kTall);
    EXPECT_EQ(Drawn(image), u"ab...");
    EXPECT_FALSE(image.IsEllipsisStale());

    image.SetWrap(true);
    EXPECT_EQ(Drawn(image), u"ab...");
    image.SetDrawWidth(30);
    EXPECT_TRUE(image.IsEllipsisStale());
    EXPECT_EQ(Drawn(image), u"abcdefgh");

    image.SetWrap(false);
    image.SetSize(100, kTall);
    EXPECT_EQ(Drawn(image), u"abcdefgh");
    image.SetDrawWidth(30);
    EXPECT_EQ(Drawn(image), u"ab...");
    image.SetText(u"abcd");
    EXPECT_EQ(Drawn(image), u"abcd");
    image.SetText(u"abcdefgh");
    image.SetTextFont(m_font);
    EXPECT_EQ(Drawn(image), u"ab...");
}

// ---- Text buffer ----

TEST_F(TextImageTest, BufferGrowsToExactlyLengthPlusOneAndLongTextsAreCut) {
    TextImage image(u"");
    EXPECT_EQ(image.Capacity(), 1);
    image.SetText(u"longer text here");
    EXPECT_EQ(image.Capacity(), 17);
    const char16_t* buffer = image.Text();
    image.SetText(u"short");
    EXPECT_EQ(image.Text(), buffer);
    EXPECT_EQ(image.Capacity(), 17);
    image.SetText(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ((std::vector<int32_t>{image.Length(), image.Capacity()}), (std::vector<int32_t>{0, 17}));

    // A part of the image's own text, while the buffer is reused.
    image.SetText(u"0123456789");
    image.SetText(image.Text() + 4);
    EXPECT_EQ(std::u16string(image.Text()), u"456789");

    // Lengths are 16-bit: a longer text is cut to the longest that fits.
    std::u16string huge(40000, u'x');
    image.SetText(huge.c_str());
    EXPECT_EQ((std::vector<int32_t>{image.Length(), image.Capacity()}),
              (std::vector<int32_t>{TextImage::kMaxLength, TextImage::kMaxLength + 1}));

    // 8-bit text converts through 1024 wide characters.
    std::string narrow(2000, 'n');
    image.SetText(narrow.c_str());
    EXPECT_EQ(image.Length(), TextImage::kConvertChars - 1);
}

TEST_F(TextImageTest, GetTextCutsToTheBufferAndAlwaysTerminates) {
    TextImage image(u"short");
    char narrow[4];
    image.GetText(narrow, static_cast<int32_t>(sizeof(narrow)));
    EXPECT_STREQ(narrow, "sho");

    // Five characters into room for five: cut by one so it stays terminated.
    char16_t wide[5] = {u'x', u'x', u'x', u'x', u'x'};
    image.GetText(wide, static_cast<int32_t>(sizeof(wide)));
    EXPECT_EQ(std::u16string(wide, 5), std::u16string(u"shor\0", 5));
    // A shorter text zero-fills the rest of the count.
    char16_t roomy[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    image.GetText(roomy, 14);
    EXPECT_EQ(std::u16string(roomy, 8), std::u16string(u"short\0\0x", 8));
    // Less than one character of room writes nothing.
    image.GetText(roomy, 1);
    EXPECT_EQ(roomy[0], u's');
}

// ---- Tokens ----

TEST_F(TextImageTest, TokenIndexIsRecordedByHashAndKeptAcrossPlainTexts) {
    m_engine.localize.AddToken("Greeting", u"Hello");
    TextImage image("#Greeting");
    const int32_t token = image.GetTokenIndex();
    EXPECT_GE(token, 0);
    EXPECT_EQ(std::u16string(image.Text()), u"Hello");
    char unresolved[32];
    image.GetUnresolvedText(unresolved, static_cast<int32_t>(sizeof(unresolved)));
    EXPECT_STREQ(unresolved, "#Greeting");

    // Plain texts, 8-bit or wide, keep the index and the unresolved name.
    image.SetText("plain");
    image.SetText(u"wide");
    EXPECT_EQ(image.GetTokenIndex(), token);
    EXPECT_EQ(std::u16string(image.Text()), u"wide");
    image.GetUnresolvedText(unresolved, 6);
    EXPECT_STREQ(unresolved, "#Gree");

    // An unknown token shows literally, "#" included, and records -1; the
    // unresolved text is then the text itself.
    image.SetText("#Unknown %s");
    EXPECT_EQ(image.GetTokenIndex(), -1);
    EXPECT_EQ(std::u16string(image.Text()), u"#Unknown %s");
    image.GetUnresolvedText(unresolved, static_cast<int32_t>(sizeof(unresolved)));
    EXPECT_STREQ(unresolved, "#Unknown %s");
    image.SetText(static_cast<const char*>(nullptr));
    EXPECT_EQ(image.Length(), 0);
    EXPECT_EQ(image.GetTokenIndex(), -1);
}

}  // namespace
