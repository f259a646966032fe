// White space and control characters among 16-bit characters, by tables of
// our own. The run-time library's wide classification follows the locale and
// differs between platforms, and text laid out from it would wrap
// differently on two machines; these tables answer alike everywhere.
//
// White space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
// Control characters: U+0000..U+001F and U+007F..U+009F.
#pragma once
#include <array>
#include <cstdint>

namespace widechars_detail {

constexpr uint8_t kSpace = 0x1;
constexpr uint8_t kControl = 0x2;

// Classes of U+0000..U+00FF, the characters nearly all text is made of.
constexpr std::array<uint8_t, 256> MakeLowTable() {
    std::array<uint8_t, 256> table{};
    for (int32_t c = 0; c < 0x20; ++c) table[c] |= kControl;
    for (int32_t c = 0x7F; c <= 0x9F; ++c) table[c] |= kControl;
    for (int32_t c = 0x09; c <= 0x0D; ++c) table[c] |= kSpace;
    table[0x20] |= kSpace;
    table[0x85] |= kSpace;
    table[0xA0] |= kSpace;
    return table;
}

inline constexpr std::array<uint8_t, 256> kLowTable = MakeLowTable();

// The white space above U+00FF, ascending.
inline constexpr char16_t kHighSpaces[] = {0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                           0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F,
                                           0x3000};

constexpr bool IsHighSpace(char16_t c) {
    if (c < 0x1680 || c > 0x3000) return false;
    for (char16_t s : kHighSpaces)
        if (s == c) return true;
    return false;
}

}  // namespace widechars_detail

// Unicode white space as listed at the top: what the toolkit's text lays out
// and wraps by. Wider than the C locale's (IsCLocaleSpace, strtools.h), which
// stops at U+0020; wider than the text entry's word breaks (tessel::IsSpace).
constexpr bool V_IsWideSpace(char16_t c) {
    return c < 0x100 ? (widechars_detail::kLowTable[c] & widechars_detail::kSpace) != 0
                     : widechars_detail::IsHighSpace(c);
}

constexpr bool V_IsWideControl(char16_t c) {
    return c < 0x100 && (widechars_detail::kLowTable[c] & widechars_detail::kControl) != 0;
}
