// The host's fonts in FreeType mode: glyphs are kept by character, so a
// character answers the same spacing, advance and mask however many others
// were asked for before it, in whatever order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/guifonts.h"
#include "host/guisurface.h"

namespace {

struct Answer {
    int32_t a = 0, b = 0, c = 0, advance = 0, maskWide = 0, maskTall = 0;
    bool operator==(const Answer& o) const {
        return a == o.a && b == o.b && c == o.c && advance == o.advance && maskWide == o.maskWide &&
               maskTall == o.maskTall;
    }
};

std::ostream& operator<<(std::ostream& out, const Answer& x) {
    return out << "abc " << x.a << "," << x.b << "," << x.c << " advance " << x.advance << " mask "
               << x.maskWide << "x" << x.maskTall;
}

Answer Ask(host::GuiSurface& surface, HFont font, char16_t character) {
    Answer x;
    surface.GetCharABCwide(font, character, x.a, x.b, x.c);
    x.advance = surface.GetCharacterWidth(font, character);
    const host::GuiFonts::Glyph glyph = surface.Fonts().GlyphOf(font, character);
    x.maskWide = glyph.mask.wide;
    x.maskTall = glyph.mask.tall;
    return x;
}

// Characters that share their low byte across several blocks of 256 ("A",
// "Ł", "Ё", "⁁"...), the first and last characters there are, a space, and
// one symbol of the symbol font.
const char16_t kCharacters[] = {u'A',      u'\u0141', u'\u0401', u'\u2041', u'W',      u'i', u' ',
                                u'\u0000', u'\uFFFF', u'\u00E9', u'\u2713', u'\u4E41', u'.'};

TEST(GuiFontsFreeType, EachCharacterAnswersTheSameWhateverWasAskedBefore) {
    host::GuiSurface forward, backward;
    if (!forward.Fonts().SetMetricsMode(false) || !backward.Fonts().SetMetricsMode(false))
        GTEST_SKIP() << "no FreeType or no DejaVu fonts on this machine";
    const HFont font = forward.Fonts().Find("Default");
    const HFont symbols = forward.Fonts().Find("Marlett");
    ASSERT_EQ(font, backward.Fonts().Find("Default"));
    ASSERT_EQ(symbols, backward.Fonts().Find("Marlett"));

    constexpr size_t kCount = sizeof(kCharacters) / sizeof(kCharacters[0]);
    std::vector<Answer> first(kCount), again(kCount), reversed(kCount);
    for (size_t i = 0; i < kCount; ++i) first[i] = Ask(forward, font, kCharacters[i]);
    for (size_t i = 0; i < kCount; ++i) again[i] = Ask(forward, font, kCharacters[i]);
    for (size_t i = kCount; i-- > 0;) reversed[i] = Ask(backward, font, kCharacters[i]);
    for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(static_cast<int32_t>(kCharacters[i]));
        EXPECT_EQ(again[i], first[i]);
        EXPECT_EQ(reversed[i], first[i]);
        EXPECT_EQ(first[i].a + first[i].b + first[i].c, first[i].advance);
    }

    // Real glyphs, not one answer for all: a "W" is wider than an "i", a
    // space has advance but no ink, and the letters that share a low byte
    // are not all the same glyph.
    EXPECT_GT(first[4].advance, first[5].advance);
    EXPECT_GT(first[6].advance, 0);
    EXPECT_EQ(first[6].maskWide, 0);
    EXPECT_GT(first[0].maskWide, 0);
    EXPECT_FALSE(first[0] == first[1] && first[1] == first[2] && first[2] == first[3]);

    // The symbol font draws its letters as other characters: its "a" is not
    // the text font's "a", and is answered alike when asked again.
    const Answer check = Ask(forward, symbols, u'a');
    EXPECT_FALSE(check == Ask(forward, font, u'a'));
    EXPECT_EQ(Ask(forward, symbols, u'a'), check);

    // An unknown font answers nothing.
    EXPECT_EQ(Ask(forward, 999, u'A'), Answer{});
}

}  // namespace
