// The character classes line breaking and word movement use: the same
// answers in every locale, so they are pinned here character by character.
#include <gtest/gtest.h>

#include <cstdint>

#include "lattice/widechars.h"

TEST(WideChars, WhiteSpaceAndControlsFollowTheirTables) {
    struct Case {
        char16_t c;
        bool space;
        bool control;
    };
    const Case cases[] = {
        {u' ', true, false},     {u'\t', true, true},      {u'\n', true, true},       {u'\r', true, true},
        {0x0B, true, true},      {0x0C, true, true},       {0x00, false, true},       {0x1F, false, true},
        {0x7F, false, true},     {0x85, true, true},       {0x9F, false, true},       {0xA0, true, false},
        {u'a', false, false},    {u'~', false, false},     {0xFF, false, false},      {0x1680, true, false},
        {0x2000, true, false},   {0x200A, true, false},    {0x200B, false, false},    {0x2028, true, false},
        {0x2029, true, false},   {0x202F, true, false},    {0x205F, true, false},     {0x3000, true, false},
        {0x3001, false, false},  {0xD800, false, false},   {0xFEFF, false, false},    {0xFFFF, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int32_t>(c.c));
        EXPECT_EQ(V_IsWideSpace(c.c), c.space);
        EXPECT_EQ(V_IsWideControl(c.c), c.control);
    }
    // Nothing else above the first page is white space or a control.
    int32_t spaces = 0, controls = 0;
    for (int32_t c = 0x100; c <= 0xFFFF; ++c) {
        spaces += V_IsWideSpace(static_cast<char16_t>(c)) ? 1 : 0;
        controls += V_IsWideControl(static_cast<char16_t>(c)) ? 1 : 0;
    }
    EXPECT_EQ(spaces, 17);
    EXPECT_EQ(controls, 0);
}
