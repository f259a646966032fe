/*
 * Checks parsing of "start,end" text into a start and a range, and random draws within that
 * interval.
 */
#include "lattice/interval.h"

#include <gtest/gtest.h>

#include <string>

#include "trellis/trellis.h"

TEST(Interval, Parse) {
    struct Case {
        const char* text;
        float start, range;
    };
    // The range is the second number minus the first, so "4,1" gives -3. Empty parts are skipped:
    // ",7" starts at 7.
    const Case cases[] = {
        {"0.5,1.5", 0.5f, 1.0f}, {"2", 2.0f, 0.0f},    {"", 0.0f, 0.0f},    {",7", 7.0f, 0.0f},
        {"3,,5", 3.0f, 2.0f},    {"4,1", 4.0f, -3.0f}, {"x,2", 0.0f, 2.0f}, {"1,2,9", 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const interval_t i = Interval_Parse(c.text);
        EXPECT_FLOAT_EQ(i.start, c.start) << c.text;
        EXPECT_FLOAT_EQ(i.range, c.range) << c.text;
    }
    const interval_t none = Interval_Parse(nullptr);
    EXPECT_EQ(none.start, 0.0f);

    // Only the first 127 characters count: the comma after them is lost.
    const std::string longText = std::string(126, ' ') + "1,3";
    // 126 spaces and the "1" fill the 127 characters, leaving a single number and so a range of 0.
    const interval_t cut = Interval_Parse(longText.c_str());
    EXPECT_FLOAT_EQ(cut.start, 1.0f);
    EXPECT_FLOAT_EQ(cut.range, 0.0f);
}

TEST(Interval, RandomStaysInside) {
    // A fixed seed makes the thousand draws repeatable.
    RandomSeed(77);
    interval_t fixed{3.0f, 0.0f};
    EXPECT_EQ(Interval_Random(fixed), 3.0f);
    interval_t span = Interval_Parse("1.5,2.5");
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 1000; ++i) {
        const float v = Interval_Random(span);
        ASSERT_GE(v, 1.5f);
        ASSERT_LE(v, 2.5f);
        // Draws must reach both outer quarters, so a constant result inside the bounds would fail.
        sawLow |= v < 1.75f;
        sawHigh |= v > 2.25f;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    // The draw comes from the platform's stream: same seed, same value.
    RandomSeed(5);
    const float a = Interval_Random(span);
    RandomSeed(5);
    EXPECT_EQ(Interval_Random(span), a);
}
