/*
 * Turns decimal and hexadecimal text into numbers and converts strings between UTF-8 and UTF-16,
 * keeping to fixed C-locale rules. The number readers skip leading space, take one optional sign,
 * and stop at the first character that does not fit; through the consumed count a caller learns
 * where that was, with zero meaning no number was found. Values too large for the result type
 * clamp instead of wrapping. Float reading first measures the number, then converts just that
 * span. The two Unicode converters either write the full result or leave an empty string and
 * return false.
 */
#include "lattice/keyvalues_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lattice/strtools.h"

namespace kvtext {

namespace {

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

inline int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes available: up to max (negative = unbounded) or the first zero.
inline bool More(const char* text, int i, int max) { return (max < 0 || i < max) && text[i] != '\0'; }

}  // namespace

// The length counts from the start of the text, leading space and sign included, so "  -1.5e3x"
// gives 8. At least one digit is needed on either side of the point: "5." and ".5" pass, while "."
// and "-" give 0.
int DecimalFloatLength(const char* text, int max) {
    int i = 0;
    while (More(text, i, max) && IsCLocaleSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (More(text, i, max) && (text[i] == '+' || text[i] == '-')) ++i;
    int digits = 0;
    while (More(text, i, max) && IsDigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (More(text, i, max) && text[i] == '.') {
        ++i;
        while (More(text, i, max) && IsDigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (More(text, i, max) && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is scanned with a separate index and accepted once a digit is seen. In
        // "2em" the length therefore stays 1 and the letters are left for the caller.
        int j = i + 1;
        if (More(text, j, max) && (text[j] == '+' || text[j] == '-')) ++j;
        if (More(text, j, max) && IsDigit(static_cast<unsigned char>(text[j]))) {
            while (More(text, j, max) && IsDigit(static_cast<unsigned char>(text[j]))) ++j;
            i = j;
        }
    }
    return i;
}

namespace {

// Where the first significant digit of a decimal number stands: its power of
// ten, 0 for none. Only the sign of the answer matters (overflow or
// underflow), so the exponent's own digits saturate.
int64_t LeadingPowerOfTen(const char* text, int n) {
    // The answer is the power p in 0.ddd * 10^p. For "123" it is 3; for "0.001e5" the two zeros
    // after the point give -2 and the exponent raises that to 3.
    int i = 0;
    int64_t power = 0;
    bool significant = false;
    for (; i < n && IsDigit(static_cast<unsigned char>(text[i])); ++i)
        if (significant || text[i] != '0') {
            significant = true;
            ++power;
        }
    if (i < n && text[i] == '.') {
        for (++i; i < n && IsDigit(static_cast<unsigned char>(text[i])); ++i) {
            if (significant) continue;
            if (text[i] != '0') significant = true;
            if (!significant) --power;
        }
    }
    if (!significant) return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        int64_t exponent = 0;
        // Accumulation stops once the exponent has nine digits, so a very long run of digits
        // cannot overflow the 64-bit sum.
        for (; i < n && IsDigit(static_cast<unsigned char>(text[i])); ++i)
            if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
        power += negative ? -exponent : exponent;
    }
    return power;
}

}  // namespace

double ParseFloat(const char* text, int max, int* consumed) {
    const int n = DecimalFloatLength(text, max);
    if (consumed) *consumed = n;
    if (n == 0) return 0.0;
    // Read without the C library: its decimal point follows the process's
    // numeric locale, which the engine or the user's region may have set.
    int i = 0;
    while (IsCLocaleSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is taken off by hand because from_chars rejects a leading plus. Applying it at the
    // end also gives signed infinities and negative zero.
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(text + i, text + n, value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same error and leaves value untouched, so
    // the magnitude has to be worked out from the text. "1e999" has leading power 1000 and becomes
    // HUGE_VAL; "1e-999" has -998 and becomes 0.
    if (r.ec == std::errc::result_out_of_range)
        value = LeadingPowerOfTen(text + i, n - i) > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

namespace {

// Shared by the narrow and wide readers. Clamps to the int32 range and supports base 16 or
// decimal; any base other than 16 accepts just the digits 0 to 9.
template <typename Ch>
int32_t ParseIntImpl(const Ch* text, int max, int base, int* consumed) {
    auto at = [text](int i) { return static_cast<uint32_t>(text[i]); };
    auto more = [text, max](int i) { return (max < 0 || i < max) && text[i] != 0; };
    auto digit = [base](uint32_t c) -> int {
        // Rejects non-ASCII before the narrowing cast below, which would otherwise let a wide
        // character such as U+0130 pass as the digit '0'.
        if (c >= 0x80) return -1;
        return base == 16 ? HexValue(static_cast<unsigned char>(c))
                          : (IsDigit(static_cast<unsigned char>(c)) ? static_cast<int>(c - '0') : -1);
    };
    int i = 0;
    while (more(i) && at(i) < 0x80 && IsCLocaleSpace(static_cast<unsigned char>(at(i)))) ++i;
    bool negative = false;
    if (more(i) && (at(i) == '+' || at(i) == '-')) negative = at(i++) == '-';
    // The prefix is skipped when a hex digit follows it. "0x1F" reads as 31, but "0xg" reads as 0
    // with one character consumed, leaving "xg".
    if (base == 16 && more(i) && at(i) == '0' && more(i + 1) && (at(i + 1) == 'x' || at(i + 1) == 'X') &&
        more(i + 2) && digit(at(i + 2)) >= 0)
        i += 2;
    const int start = i;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; more(i); ++i) {
        const int d = digit(at(i));
        if (d < 0) break;
        if (!overflow) {
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            // The limit is the magnitude of INT32_MIN, one more than INT32_MAX. After overflow the
            // loop goes on without arithmetic, so the consumed count still covers the whole
            // number.
            if (magnitude > 0x80000000ull) overflow = true;
        }
    }
    if (i == start) {
        if (consumed) *consumed = 0;
        return 0;
    }
    if (consumed) *consumed = i;
    // Magnitude 0x80000000 is handled here because it does not fit a positive int32_t to be
    // negated.
    if (negative)
        return (overflow || magnitude >= 0x80000000ull) ? INT32_MIN : -static_cast<int32_t>(magnitude);
    return (overflow || magnitude > 0x7FFFFFFFull) ? INT32_MAX : static_cast<int32_t>(magnitude);
}

}  // namespace

int32_t ParseInt(const char* text, int max, int base, int* consumed) {
    return ParseIntImpl(text, max, base, consumed);
}

// A minus sign wraps the result modulo 2^32, so "-1" gives 4294967295. A magnitude beyond 32 bits
// gives the maximum whatever the sign.
uint32_t ParseUnsigned(const char* text, int max, int* consumed) {
    int i = 0;
    while (More(text, i, max) && IsCLocaleSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (More(text, i, max) && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const int start = i;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; More(text, i, max) && IsDigit(static_cast<unsigned char>(text[i])); ++i) {
        if (!overflow) {
            magnitude = magnitude * 10u + static_cast<uint64_t>(text[i] - '0');
            if (magnitude > 0xFFFFFFFFull) overflow = true;
        }
    }
    if (i == start) {
        if (consumed) *consumed = 0;
        return 0;
    }
    if (consumed) *consumed = i;
    if (overflow) return 0xFFFFFFFFu;
    const uint32_t v = static_cast<uint32_t>(magnitude);
    return negative ? 0u - v : v;
}

int32_t AtoI(const char* text) { return text ? ParseInt(text, -1, 10, nullptr) : 0; }
double AtoF(const char* text) { return text ? ParseFloat(text, -1, nullptr) : 0.0; }

int32_t WideAtoI(const char16_t* text) { return text ? ParseIntImpl(text, -1, 10, nullptr) : 0; }

// Converting an out-of-range double to int is undefined, hence the tests first. The lower bound is
// one below INT32_MIN because -2147483648.5 still truncates to a valid value.
int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return INT32_MAX;
    if (value <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The size is in bytes and includes the terminator. A null input gives an empty string and counts
// as success; an unpaired surrogate or a lack of room fails.
bool Utf16ToUtf8(const char16_t* in, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = '\0';
    if (!in) return true;
    auto fail = [out] {
        out[0] = '\0';
        return false;
    };
    int o = 0;
    for (size_t i = 0; in[i]; ++i) {
        uint32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Reading one unit ahead stays within the string: if the high surrogate is last, this
            // is the terminator, which fails the range test.
            const uint32_t lo = in[i + 1];
            if (lo < 0xDC00 || lo > 0xDFFF) return fail();
            // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail();
        }
        char bytes[4];
        int n;
        if (cp < 0x80) {
            bytes[0] = static_cast<char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
            bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
            bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 4;
        }
        // Equality fails too, since one byte must remain for the terminator: "abc" needs a size of
        // 4.
        if (o + n >= size) return fail();
        std::memcpy(out + o, bytes, static_cast<size_t>(n));
        o += n;
    }
    out[o] = '\0';
    return true;
}

// The size counts char16_t units, terminator included, so a code point above U+FFFF uses two of
// them.
bool Utf8ToUtf16(const char* in, char16_t* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!in) return true;
    auto fail = [out] {
        out[0] = 0;
        return false;
    };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    int o = 0;
    while (*p) {
        uint32_t cp;
        int extra;
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            return fail();
        }
        ++p;
        for (int k = 0; k < extra; ++k, ++p) {
            // A sequence cut short by the end of the string fails here, because the zero byte is
            // no continuation byte; the scan cannot run past it.
            if ((*p & 0xC0) != 0x80) return fail();
            cp = (cp << 6) | (*p & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are malformed.
        static const uint32_t kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0, below the 0x80 minimum for two bytes, and is refused.
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail();
        if (cp >= 0x10000) {
            if (o + 2 >= size) return fail();
            cp -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            if (o + 1 >= size) return fail();
            out[o++] = static_cast<char16_t>(cp);
        }
    }
    out[o] = 0;
    return true;
}

// Counts units, not code points, so a surrogate pair adds 2. Null has length 0.
size_t WideLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

// Text that does not fit is cut short, with the terminator still written. The input must not be
// null. Going through unsigned char maps byte E9 to U+00E9 where a signed char would extend to
// FFE9.
void WidenAscii(const char* in, char16_t* out, int size) {
    if (size <= 0) return;
    int i = 0;
    for (; in[i] && i < size - 1; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(in[i]));
    out[i] = 0;
}

}  // namespace kvtext
