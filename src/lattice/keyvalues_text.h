// Number and character-set conversions shared by the key-value reader and the
// data buffer. They behave the same on every platform: decimal only (no hex
// floats, no "inf" or "nan"), 32-bit results that saturate like the 32-bit C
// runtime, and no dependence on the host's `long` size.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kvtext {

// Length of the longest prefix of text (at most `max` bytes, stopping at a
// zero byte) that strtod would read as a decimal number, leading whitespace
// included; 0 when there is none.
int DecimalFloatLength(const char* text, int max);
// strtod over at most `max` bytes, decimal forms only; `consumed` gets the
// bytes used (0 when none).
double ParseFloat(const char* text, int max, int* consumed);
// strtol over at most `max` bytes in base 10 or 16 (an optional 0x prefix in
// base 16); out-of-range values saturate to the 32-bit limits.
int32_t ParseInt(const char* text, int max, int base, int* consumed);
// strtoul in base 10 with 32-bit wrap of negative numbers and saturation.
uint32_t ParseUnsigned(const char* text, int max, int* consumed);
// atoi/atof with the rules above.
int32_t AtoI(const char* text);
double AtoF(const char* text);
int32_t WideAtoI(const char16_t* text);

// Truncation toward zero into 32 bits: saturating, NaN gives 0.
int32_t TruncateToInt(double value);

// UTF-16 to UTF-8 and back into a buffer of `size` units (terminator
// included). False, with an empty result, on malformed input or when the
// result does not fit.
bool Utf16ToUtf8(const char16_t* in, char* out, int size);
bool Utf8ToUtf16(const char* in, char16_t* out, int size);

size_t WideLength(const char16_t* text);
// An ASCII text widened unit by unit (formatted numbers).
void WidenAscii(const char* in, char16_t* out, int size);

}  // namespace kvtext
