/*
 * Copies, formats, compares, parses and cuts zero-terminated 8-bit texts, mostly in buffers that
 * the caller owns and sizes. The path functions are built in layers: small steps look for a
 * separator or a dot, then cut through CopyCut or append through V_ConcatN. V_MakeAbsolutePath
 * sits on top and joins base and path before it folds dot segments, so ".." can reach into the
 * base. Letter case is folded by arithmetic on the ASCII ranges. Results live in the caller's
 * buffer, except for the heap copy from String_Duplicate and the static buffers of
 * V_PrettyMemorySize.
 */
#include "lattice/strtools.h"

#include <cstdio>
#include <cstring>

#include "lattice/memoverride.h"
#include "os/os.h"
#include "plinth/dbg.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 doubles as the end test of the hex loops in V_ParseInt and V_ParseFloat; a terminator
// yields it too, so those loops stop at the end of the text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keeps the character signed, so bytes from 0x80 up come out negative and order before ASCII in
// V_CompareNoCaseBounded. FoldLower works unsigned instead: byte 0xE9 gives -23 here and 233
// there, so results of the two must not be mixed.
int FoldUpper(char c) {
    const int v = static_cast<signed char>(c);
    return (v >= 'a' && v <= 'z') ? v - ('a' - 'A') : v;
}

int FoldLower(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

// Length of `text`, looking at no more than `limit` bytes.
int32_t BoundedLength(const char* text, int32_t limit) {
    // The limit is tested before the byte is read, so text[limit] stays untouched. A result equal
    // to the limit means no terminator was found within it.
    int32_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

// Writes text[0..n) cut to size - 1 and terminated; `destination` may
// overlap `text`.
void CopyCut(const char* text, int32_t n, char* destination, int32_t size) {
    if (size <= 0) return;
    // One byte is kept for the terminator: n = 10 with size 4 copies 3 characters and ends the
    // text at index 3.
    if (n > size - 1) n = size - 1;
    // memmove rather than memcpy, because V_RemoveExtension may pass the same buffer as source and
    // destination.
    if (n > 0) std::memmove(destination, text, static_cast<size_t>(n));
    destination[n] = '\0';
}

}  // namespace

// ---- copying, formatting and memory ----

char* String_Duplicate(const char* text) {
    if (!text) return nullptr;
    // Counts the terminator, so the memcpy below carries it along.
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemOverride_Alloc(n));
    if (!copy) return nullptr;
    std::memcpy(copy, text, n);
    return copy;
}

int32_t Bits_CopyBytes(void* destination, const void* from, int32_t n) {
    if (n > 0) std::memmove(destination, from, static_cast<size_t>(n));
    return n;
}

void FillBytes(void* destination, int32_t value, int32_t n) {
    if (n <= 0) return;
    const uint32_t byte = static_cast<uint32_t>(value) & 0xFFu;
    // The multiplication repeats the byte in all four positions: 0xAB becomes 0xABABABAB.
    const uint32_t word = byte * 0x01010101u;
    unsigned char* p = static_cast<unsigned char*>(destination);
    // Going through memcpy lets p have any alignment. For n = 10 this writes two words, and the
    // loop below adds the last two bytes.
    for (int32_t w = n / 4; w > 0; --w, p += 4) std::memcpy(p, &word, 4);
    for (int32_t r = n % 4; r > 0; --r) *p++ = static_cast<unsigned char>(byte);
}

void V_CopyN(char* destination, const char* from, int32_t size) {
    if (!destination || size <= 0) return;
    // A null source acts as an empty text, so the whole destination is zeroed.
    if (!from) from = "";
    int32_t i = 0;
    for (; i < size && from[i]; ++i) destination[i] = from[i];
    for (; i < size; ++i) destination[i] = '\0';
    // Matters when the text filled the buffer: "abcdef" into size 4 first stores "abcd", and this
    // turns it into "abc".
    destination[size - 1] = '\0';
}

void V_ConcatN(char* destination, const char* from, int32_t size, int32_t maxChars) {
    if (!destination || size <= 0) return;
    // Bounded, so a destination without a terminator is noticed (length equals size) instead of
    // being read past its end.
    const int32_t length = BoundedLength(destination, size);
    if (length >= size) {
        // Not terminated within its size: make it so and add nothing.
        destination[size - 1] = '\0';
        return;
    }
    if (!from) return;
    // Characters that still fit beside the terminator: "abc" in a buffer of 8 leaves 4. A negative
    // maxChars leaves this value alone.
    int32_t room = size - 1 - length;
    if (maxChars >= 0 && maxChars < room) room = maxChars;
    // Reads at most room bytes of the source, so with maxChars set it need not be terminated
    // beyond them.
    const int32_t n = BoundedLength(from, room);
    if (n == 0) return;
    std::memcpy(destination + length, from, static_cast<size_t>(n));
    destination[length + n] = '\0';
    destination[size - 1] = '\0';
}

int32_t V_FormatNList(char* destination, int32_t size, const char* format, va_list arguments) {
    if (!destination || size <= 0) return 0;
    // vsnprintf returns the length the full text needs, not what it stored. With size 8, seven
    // characters return 7, while eight are cut to seven and reach the "written >= size" branch.
    const int written = std::vsnprintf(destination, static_cast<size_t>(size), format, arguments);
    // A negative value reports a formatting failure; the contents are then unspecified, so the
    // text is made empty.
    if (written < 0) {
        destination[0] = '\0';
        return 0;
    }
    if (written >= size) {
        destination[size - 1] = '\0';
        return size;
    }
    return written;
}

int32_t V_FormatN(char* destination, int32_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = V_FormatNList(destination, size, format, arguments);
    va_end(arguments);
    return result;
}

void V_BytesToHex(const void* data, int32_t n, char* destination, int32_t size) {
    if (!destination || size <= 0) return;
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    int32_t out = 0;
    for (int32_t i = 0; i < n && out < size - 1; ++i) {
        destination[out++] = kDigits[bytes[i] >> 4];
        // The room is checked again between the two digits, so a pair can be cut in half: bytes AB
        // CD into size 4 give "abc".
        if (out < size - 1) destination[out++] = kDigits[bytes[i] & 0xF];
    }
    destination[out] = '\0';
}

const char* V_PrettyMemorySize(uint64_t bytes, int32_t decimals, bool base1024) {
    static char s_buffers[8][32];
    static int s_next = 0;
    char* result = s_buffers[s_next];
    // Each call moves on to the next buffer, so a result stays intact through the next seven calls
    // and is overwritten by the eighth.
    s_next = (s_next + 1) % 8;

    const double base = base1024 ? 1024.0 : 1000.0;
    const double b = static_cast<double>(bytes);
    double value = b;
    const char* suffix = " bytes";
    // The comparisons are strict, so an exact unit stays in the smaller one: with base 1024, 1024
    // bytes print as "1,024 bytes" and 1048576 as "1,024 KB".
    if (b > base * base) {
        value = b / (base * base);
        suffix = " MB";
    } else if (b > base) {
        value = b / base;
        suffix = " KB";
    }

    // Built in a scratch buffer, so no format or separator can overrun the
    // 32-byte result.
    char text[512];
    const uint64_t whole = static_cast<uint64_t>(value);
    // A value that is whole, or nearly so, prints without decimals whatever was asked for: 2048
    // gives "2 KB", while 1536 with two decimals gives "1.50 KB".
    if (value - static_cast<double>(whole) < 0.00001) {
        char digits[24];
        int n = 0;
        uint64_t v = whole;
        // Digits come out lowest first and are reversed below. Testing after the body makes zero
        // produce one "0".
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        int t = 0;
        while (n > 0) text[t++] = digits[--n];
        text[t] = '\0';
        std::snprintf(text + t, sizeof text - static_cast<size_t>(t), "%s", suffix);
    } else {
        char format[32];
        // Builds the format itself: decimals = 2 yields "%.2f%s", and values below 1 yield
        // "%.0f%s".
        std::snprintf(format, sizeof format, "%%.%if%%s", decimals < 1 ? 0 : static_cast<int>(decimals));
        std::snprintf(text, sizeof text, format, value, suffix);
    }

    // Thousands separators among the digits before the first '.' (or blank).
    const char* end = std::strchr(text, '.');
    if (!end) end = std::strchr(text, ' ');
    const int32_t digitCount =
        end ? static_cast<int32_t>(end - text) : static_cast<int32_t>(std::strlen(text));
    char grouped[1024];
    int32_t g = 0;
    for (int32_t i = 0; i < digitCount; ++i) {
        // A comma goes where the digits left are a multiple of three: in "1024" that is at i = 1,
        // giving "1,024". The i > 0 test keeps "512" from starting with one.
        if (i > 0 && (digitCount - i) % 3 == 0) grouped[g++] = ',';
        grouped[g++] = text[i];
    }
    V_CopyN(grouped + g, text + digitCount, static_cast<int32_t>(sizeof grouped) - g);
    V_CopyN(result, grouped, 32);
    return result;
}

// ---- comparison and search ----

int32_t V_CompareN(const char* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int ca = static_cast<signed char>(a[i]);
        const int cb = static_cast<signed char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        // Both characters are equal here, so a zero means both texts ended; going on would read
        // past their terminators.
        if (ca == 0) break;
    }
    return 0;
}

int32_t V_CompareNoCaseBounded(const char* a, const char* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int ca = FoldUpper(a[i]);
        const int cb = FoldUpper(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) break;
    }
    return 0;
}

// The bound is part of the result: texts that agree in their first 99999 characters compare as
// equal.
int32_t V_CompareNoCase(const char* a, const char* b) { return V_CompareNoCaseBounded(a, b, 99999); }

int32_t V_CompareNoCaseN(const char* a, const char* b, int32_t n) {
    Assert(a != nullptr);
    Assert(b != nullptr);
    // Still decides the order when an argument is null: two nulls are equal, and a null sorts
    // before any text, whatever n is.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    return V_CompareNoCaseBounded(a, b, n);
}

const char* V_FindNoCaseUnchecked(const char* text, const char* search) {
    if (!text || !search || !search[0]) return nullptr;
    const int first = FoldLower(search[0]);
    for (const char* p = text; *p; ++p) {
        if (FoldLower(*p) != first) continue;
        int32_t k = 1;
        while (search[k] && p[k] && FoldLower(p[k]) == FoldLower(search[k])) ++k;
        if (!search[k]) return p;
        // The text ran out in the middle of a match. Later starting points have even fewer
        // characters left, so the search can end here.
        if (!p[k]) return nullptr;
    }
    return nullptr;
}

const char* V_FindNoCase(const char* text, const char* search) { return V_FindNoCaseUnchecked(text, search); }

char* V_FindNoCase(char* text, const char* search) {
    return const_cast<char*>(V_FindNoCaseUnchecked(text, search));
}

char* V_LowerCase(char* text) {
    if (!text) return nullptr;
    for (char* p = text; *p; ++p) *p = static_cast<char>(FoldLower(*p));
    return text;
}

// ---- numbers ----

int32_t V_ParseInt(const char* text) {
    if (!text) return 0;
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Unsigned arithmetic: overflow wraps instead of being undefined.
    uint32_t value = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // Stops at the first character that is not a hex digit; the sign read earlier still
        // applies, so "-0x10" gives -16.
        for (p += 2; HexValue(*p) >= 0; ++p) value = value * 16u + static_cast<uint32_t>(HexValue(*p));
    } else if (p[0] == '\'') {
        // Takes the character's signed code, so "'A" gives 65. No closing apostrophe is looked
        // for, and a lone apostrophe reads the terminator and gives 0.
        value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[1])));
    } else {
        for (; IsDigit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    }
    // Negating while unsigned keeps "-2147483648" well defined: 0x80000000 negates to itself and
    // converts to the lowest int32_t.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

float V_ParseFloat(const char* text) {
    if (!text) return 0.0f;
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    double value = 0.0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; HexValue(*p) >= 0; ++p) value = value * 16.0 + HexValue(*p);
    } else if (p[0] == '\'') {
        value = static_cast<signed char>(p[1]);
    } else {
        int32_t digits = 0;
        // -1 means no point has been seen, which differs from 0, a point before the first digit as
        // in ".5".
        int32_t digitsBeforePoint = -1;
        for (;; ++p) {
            if (IsDigit(*p)) {
                // Digits on both sides of the point build one whole number, scaled down
                // afterwards: "12.5" collects 125 with 3 digits, 2 of them before the point, so it
                // is multiplied by 0.1 once.
                value = value * 10.0 + (*p - '0');
                ++digits;
            } else if (*p == '.') {
                // A later point overwrites the earlier position: "1.2.3" collects 123 with two
                // digits before the point and gives 12.3.
                digitsBeforePoint = digits;
            } else {
                break;
            }
        }
        if (digitsBeforePoint >= 0)
            for (int32_t k = digitsBeforePoint; k < digits; ++k) value *= 0.1;
    }
    return static_cast<float>(negative ? -value : value);
}

// ---- paths ----

bool V_PathIsAbsolute(const char* path) {
    if (!path || !path[0]) return false;
    // path[1] can be read because path[0] is not the terminator. A colon in second place is
    // enough, so "C:name" counts as absolute.
    return path[1] == ':' || IsSeparator(path[0]);
}

void V_AppendSlash(char* path, int32_t size) {
    const int32_t length = static_cast<int32_t>(std::strlen(path));
    // An empty path stays empty; a slash added to it would turn a relative path into one that
    // V_PathIsAbsolute accepts.
    if (length == 0 || IsSeparator(path[length - 1])) return;
    // Both the slash and the terminator must fit: a path of 6 characters needs a size of at least
    // 8.
    if (length + 1 >= size) Error("V_AppendSlash: ran out of space on %s.", path);
    path[length] = '\\';
    path[length + 1] = '\0';
}

void V_RemoveTrailingSeparator(char* path) {
    const size_t length = std::strlen(path);
    // Takes off one separator at most: "a\\" keeps its first one.
    if (length > 0 && IsSeparator(path[length - 1])) path[length - 1] = '\0';
}

void V_ReplaceSlashes(char* path, char c) {
    for (char* p = path; *p; ++p)
        if (IsSeparator(*p)) *p = c;
}

const char* V_FindExtension(const char* path) {
    if (!path) return nullptr;
    const char* dot = std::strrchr(path, '.');
    if (!dot || !dot[1] || IsSeparator(dot[1])) return nullptr;
    return dot + 1;
}

void V_CopyExtension(const char* path, char* destination, int32_t size) {
    const char* extension = V_FindExtension(path);
    V_CopyN(destination, extension ? extension : "", size);
}

void V_RemoveExtension(const char* path, char* destination, int32_t size) {
    if (!destination || size <= 0) return;
    const char* dot = std::strrchr(path, '.');
    const char* back = std::strrchr(path, '\\');
    const char* forward = std::strrchr(path, '/');
    // The dot must come after the last separator of either kind, so "dir.v1\name" is kept whole.
    if (dot && (!back || dot > back) && (!forward || dot > forward)) {
        CopyCut(path, static_cast<int32_t>(dot - path), destination, size);
        return;
    }
    // In place there is nothing left to do, and the buffer is not touched.
    if (destination != path) CopyCut(path, static_cast<int32_t>(std::strlen(path)), destination, size);
}

void V_AppendExtensionIfMissing(char* path, const char* extension, int32_t size) {
    // Stops before index 0, so a text like ".cfg" counts as having no extension and gets one
    // appended.
    for (int32_t i = static_cast<int32_t>(std::strlen(path)) - 1; i > 0; --i) {
        if (IsSeparator(path[i])) break;
        if (path[i] == '.') return;
    }
    V_ConcatN(path, extension, size);
}

void V_ReplaceExtension(char* path, const char* extension, int32_t size) {
    V_RemoveExtension(path, path, size);
    V_AppendExtensionIfMissing(path, extension, size);
}

bool V_CopyFolderPart(const char* path, char* destination, int32_t size) {
    if (size < 1) return false;
    // Starts one before the last character, so a trailing separator is passed over: "a\b\" gives
    // "a\".
    for (int32_t i = static_cast<int32_t>(std::strlen(path)) - 2; i >= 0; --i) {
        if (IsSeparator(path[i])) {
            CopyCut(path, i + 1, destination, size);
            return true;
        }
    }
    destination[0] = '\0';
    return false;
}

char* V_BaseNameNoExtension(const char* path, char* destination, int32_t size) {
    if (!destination || size <= 0) return nullptr;
    destination[0] = '\0';
    if (!path || !path[0]) return nullptr;
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (IsSeparator(*p)) start = p + 1;
    // Searched from the last component on, so dots in folder names do not count; "a.b\c.tar.gz"
    // gives "c.tar".
    const char* end = std::strrchr(start, '.');
    if (!end) end = start + std::strlen(start);
    CopyCut(start, static_cast<int32_t>(end - start), destination, size);
    return destination;
}

void V_CopySlice(const char* text, int32_t start, int32_t end, char* destination, int32_t size) {
    if (!destination || size <= 0) return;
    // Every early return below leaves this empty text. The source must not start at the
    // destination, since its length is measured after this write.
    destination[0] = '\0';
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // Also protects the remainders below from a division by zero.
    if (length == 0) return;
    // 64-bit positions let the lowest int32_t be negated without overflow.
    int64_t s = start;
    int64_t e = end;
    // Whole lengths are dropped before counting back: for six characters, -2 gives 4 and so does
    // -8.
    if (s < 0) s = length - (-s % length);
    if (s >= length) return;
    if (e < 0)
        e = length - (-e % length);
    else if (e > length)
        e = e % length;
    if (s >= e) return;
    CopyCut(text + s, static_cast<int32_t>(e - s), destination, size);
}

void V_CopyLeft(const char* text, int32_t n, char* destination, int32_t size) {
    // Asking for more than the text holds gives the whole text, not the
    // remainder of a wrapped end position.
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    // A negative n passes through and counts from the end: "abcdef" with -2 gives "abcd".
    V_CopySlice(text, 0, n > length ? length : n, destination, size);
}

bool V_CollapseDotSegments(char* path) {
    // 1. "./" segments go. A '.' counts only as a whole segment: at the start
    //    or right after a separator (so "..\" stays, and so does "name.\").
    char* out = path;
    for (const char* in = path; *in;) {
        // Looking back at in[-1] works although the text is rewritten in place: after a skip, out
        // trails in by at least two, so that byte is still the original.
        if (in[0] == '.' && IsSeparator(in[1]) && (in == path || IsSeparator(in[-1]))) {
            in += 2;
            continue;
        }
        *out++ = *in++;
    }
    *out = '\0';

    // 2. A trailing "/." goes.
    size_t length = std::strlen(path);
    // Cuts at the separator, so "a\." becomes "a". The length test leaves a bare "\." as it is.
    if (length > 2 && IsSeparator(path[length - 2]) && path[length - 1] == '.') path[length - 2] = '\0';

    // 3. Fold each ".." into the component before it.
    for (bool changed = true; changed;) {
        changed = false;
        const int32_t n = static_cast<int32_t>(std::strlen(path));
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (path[i] != '.' || path[i + 1] != '.') continue;
            // This test and the next require ".." to be a whole component, so "a..b" and "..name"
            // are left alone.
            if (i > 0 && !IsSeparator(path[i - 1])) continue;
            if (path[i + 2] && !IsSeparator(path[i + 2])) continue;
            int32_t previous = -1;
            // Starts at i - 2 to step over the separator in front of "..", then looks for the one
            // before the preceding component. In "C:\a\..\b", i is 5 and previous becomes 2.
            for (int32_t q = i - 2; q >= 0; --q) {
                if (IsSeparator(path[q])) {
                    previous = q;
                    break;
                }
            }
            // No separator precedes the component, as in "C:\..\b". The path keeps the changes
            // made so far, and its separators are not converted.
            if (previous < 0) return false;
            // Moves the rest, terminator included, onto the earlier separator: "C:\a\..\b" becomes
            // "C:\b". The ranges can overlap, hence memmove.
            std::memmove(path + previous, path + i + 2, static_cast<size_t>(n - (i + 2)) + 1);
            changed = true;
            // The text is shorter now, so n and i no longer fit it; the outer loop measures again
            // and rescans from the start until a pass finds nothing to fold.
            break;
        }
    }

    // 4. Built paths use '\'.
    V_ReplaceSlashes(path, '\\');
    return true;
}

void V_MakeAbsolutePath(char* destination, int32_t size, const char* path, const char* baseFolder) {
    // An absolute path is taken as it is, and baseFolder is ignored.
    if (V_PathIsAbsolute(path)) {
        V_CopyN(destination, path, size);
    } else {
        if (baseFolder && V_PathIsAbsolute(baseFolder)) {
            V_CopyN(destination, baseFolder, size);
        } else {
            // A missing or relative base starts from the working folder: with "C:\w", base "b" and
            // path "..\c", the joined "C:\w\b\..\c" collapses to "C:\w\c".
            if (!os::CurrentWorkingFolder(destination, size)) Error("V_MakeAbsolutePath: _getcwd failed.");
            if (baseFolder) {
                V_AppendSlash(destination, size);
                V_ConcatN(destination, baseFolder, size);
            }
        }
        V_AppendSlash(destination, size);
        // The destination already holds the base by now, so path must not point into it. An empty
        // path leaves the base with its trailing slash.
        V_ConcatN(destination, path, size);
    }
    if (!V_CollapseDotSegments(destination)) Error("V_MakeAbsolutePath: tried to \"..\" past the root.");
    V_ReplaceSlashes(destination, '\\');
}
