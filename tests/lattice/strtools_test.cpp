/*
 * Pins down the string, number and path helpers, mostly through tables of inputs with exact
 * expected results. The cases concentrate on edges: sizes that just fit or fall one short, null
 * and empty input, and separators in odd places. Buffers are often filled with a marker first, so
 * that a write past the size or a missing write can be seen. The path functions accept both
 * slashes, and those that build absolute or collapsed paths write backslashes.
 */
#include "lattice/strtools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "lattice/memoverride.h"
#include "lattice/widechars.h"
#include "plinth/memalloc.h"
#include "support/testsupport.h"

namespace {

// The working directory may be reported with forward slashes, while the functions under test
// return backslashes.
std::string Backslashed(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// ---- copying, formatting and memory ----

TEST(StrTools, CopyNTruncatesAndZeroFills) {
    char buf[10];
    std::memset(buf, 'x', sizeof buf);
    V_CopyN(buf, "hello", 10);
    EXPECT_STREQ(buf, "hello");
    // The whole rest of the buffer up to the size is zeroed, not only the one terminator.
    for (int i = 5; i < 10; ++i) EXPECT_EQ(buf[i], '\0') << i;

    std::memset(buf, 'x', sizeof buf);
    V_CopyN(buf, "hello", 3);
    EXPECT_STREQ(buf, "he");
    EXPECT_EQ(buf[3], 'x');  // nothing written past the size

    V_CopyN(buf, "hello", 1);
    EXPECT_STREQ(buf, "");
    buf[0] = 'q';
    // Size 0 leaves no room even for a terminator, so the buffer must not be touched.
    V_CopyN(buf, "hello", 0);
    EXPECT_EQ(buf[0], 'q');
}

// The size covers the whole buffer including the terminator, and maxChars limits the appended
// part, with -1 for no limit. The tighter one wins: "ab" with size 4 has room for 4 - 2 - 1 = 1
// more character, so a maxChars of 3 still gives "abc".
TEST(StrTools, ConcatNStaysWithinSize) {
    struct Case {
        const char* start;
        const char* append;
        int32_t size;
        int32_t maxChars;
        const char* expected;
    };
    const Case cases[] = {
        {"ab", "cd", 10, -1, "abcd"}, {"ab", "cdef", 5, -1, "abcd"}, {"ab", "cdef", 10, 1, "abc"},
        {"ab", "cdef", 10, 0, "ab"},  {"abcd", "e", 5, -1, "abcd"},  {"", "xyz", 3, -1, "xy"},
        {"ab", "cdef", 4, 3, "abc"},
    };
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        std::strcpy(buf, c.start);
        V_ConcatN(buf, c.append, c.size, c.maxChars);
        EXPECT_STREQ(buf, c.expected) << c.start << " + " << c.append;
        // The marker byte just past the size must survive every case.
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the size";
    }

    // A destination not terminated within its size is cut, not run past.
    char full[4] = {'a', 'b', 'c', 'd'};
    V_ConcatN(full, "e", 4);
    EXPECT_STREQ(full, "abc");
}

// The result is the text length when it fits and the size when it is cut. A fitting text is at
// most size - 1 long, so a result equal to the size always means truncation.
TEST(StrTools, FormatNReportsTruncation) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(V_FormatN(buf, 4, "%d", 12345), 4);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(buf[4], 'x');
    EXPECT_EQ(V_FormatN(buf, 8, "%d", 12345), 5);
    EXPECT_STREQ(buf, "12345");
    EXPECT_EQ(V_FormatN(buf, 6, "%s", "12345"), 5);  // exactly fits
    EXPECT_EQ(V_FormatN(buf, 5, "%s", "12345"), 5);  // cut: answers the size
    EXPECT_STREQ(buf, "1234");
    EXPECT_EQ(V_FormatN(buf, 1, "%s", "abc"), 1);
    EXPECT_STREQ(buf, "");
}

TEST(StrTools, BytesAndHex) {
    const unsigned char data[] = {0x01, 0xAB, 0xFF};
    char hex[8];
    V_BytesToHex(data, 3, hex, sizeof hex);
    EXPECT_STREQ(hex, "01abff");
    // Room for three digits: the second byte is cut in half rather than dropped whole.
    V_BytesToHex(data, 3, hex, 4);
    EXPECT_STREQ(hex, "01a");
    V_BytesToHex(data, 0, hex, 4);
    EXPECT_STREQ(hex, "");

    unsigned char fill[9];
    std::memset(fill, 0, sizeof fill);
    // Only the low byte of the value is used, so 0x1AB fills with 0xAB. The bytes on both sides
    // check the range.
    FillBytes(fill + 1, 0x1AB, 7);  // unaligned start, 1 word and 3 bytes
    EXPECT_EQ(fill[0], 0);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(fill[i], 0xAB) << i;
    EXPECT_EQ(fill[8], 0);

    char overlap[] = "abcdef";
    // The ranges overlap with the destination ahead of the source. A simple front-to-back byte
    // copy would smear the first letter and give "aaaaaf".
    EXPECT_EQ(Bits_CopyBytes(overlap + 1, overlap, 4), 4);
    EXPECT_STREQ(overlap, "aabcdf");
}

TEST(StrTools, DuplicateUsesTheModuleAllocator) {
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);
    const int64_t before = g_pMemAlloc->GetTotalStats().liveBlocks;
    const char* original = "queen";
    char* copy = String_Duplicate(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, "queen");
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before + 1);
    // The copy belongs to the caller and goes back through this allocator, not through plain free.
    MemOverride_Free(copy);
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);
}

TEST(StrTools, PrettyMemorySize) {
    struct Case {
        uint64_t bytes;
        int32_t decimals;
        bool base1024;
        const char* expected;
    };
    // A value must exceed the unit to be scaled, so 1024 stays in bytes while 1025 becomes 1.00
    // KB. Whole results drop their decimals, negative decimals count as 0, and megabytes are the
    // largest unit, so huge values get thousands separators instead.
    const Case cases[] = {
        {1234567, 2, false, "1.23 MB"},
        {1024, 2, true, "1,024 bytes"},
        {1025, 2, true, "1.00 KB"},
        {0, 3, false, "0 bytes"},
        {1000, 0, false, "1,000 bytes"},
        {2000000, 2, false, "2 MB"},
        {1500, 0, false, "2 KB"},
        {1500, -4, false, "2 KB"},
        {3 * 1024 * 1024 + 512 * 1024, 1, true, "3.5 MB"},
        {5000000000000ull, 1, false, "5,000,000 MB"},
        {1234567890123ull, 2, false, "1,234,567.89 MB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(V_PrettyMemorySize(c.bytes, c.decimals, c.base1024), c.expected) << c.bytes;

    // Long results are cut within the 32-byte buffer.
    const char* longText = V_PrettyMemorySize(1250000, 60, false);
    // 31 characters and the terminator fill the buffer exactly.
    EXPECT_EQ(std::strlen(longText), 31u);
    EXPECT_EQ(std::strncmp(longText, "1.2500000000000", 15), 0) << longText;

    // Eight buffers in turn: a result survives the next seven calls.
    const char* first = V_PrettyMemorySize(1, 0, false);
    for (int i = 0; i < 7; ++i) V_PrettyMemorySize(999999999, 2, false);
    EXPECT_STREQ(first, "1 bytes");
    // The first call and the seven in the loop used all eight buffers, so this one overwrites the
    // text that first points to. Callers must copy a result they want to keep.
    EXPECT_EQ(V_PrettyMemorySize(2, 0, false), first);
}

// ---- comparison and search ----

TEST(StrTools, Comparisons) {
    EXPECT_EQ(V_CompareNoCase("_", "a"), 1);  // a folds to A (65), below '_' (95)
    EXPECT_EQ(V_CompareNoCase("a", "_"), -1);
    EXPECT_EQ(V_CompareN("\x80", "a", 1), -1);  // bytes are signed
    EXPECT_EQ(V_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(V_CompareN("abc", "abd", 3), -1);
    EXPECT_EQ(V_CompareN("abd", "abc", 3), 1);
    EXPECT_EQ(V_CompareN("abc", "xyz", 0), 0);
    // A negative count compares nothing, just like zero.
    EXPECT_EQ(V_CompareN("abc", "xyz", -3), 0);
    EXPECT_EQ(V_CompareN("a\0x", "a\0y", 3), 0);  // stops after a common terminator
    EXPECT_EQ(V_CompareN("ab", "abc", 5), -1);
    EXPECT_EQ(V_CompareNoCase("HeLLo", "hello"), 0);
    EXPECT_EQ(V_CompareNoCaseBounded("abc", "ABD", 3), -1);
    EXPECT_EQ(V_CompareNoCaseBounded("abc", "ABD", 2), 0);
    EXPECT_EQ(V_CompareNoCaseN("Ant", "ANTS", 3), 0);
    // The fourth position compares the terminator of "Ant" with 'S', so the shorter text sorts
    // first.
    EXPECT_EQ(V_CompareNoCaseN("Ant", "ANTS", 4), -1);
    EXPECT_EQ(V_CompareNoCase("\xE9", "\xC9"), 1);  // only a..z fold
}

TEST(StrTools, FindNoCaseAndLowerCase) {
    const char* text = "Hello World";
    EXPECT_EQ(V_FindNoCase(text, "WORLD"), text + 6);
    EXPECT_EQ(V_FindNoCase(text, "lo w"), text + 3);
    EXPECT_EQ(V_FindNoCase(text, "worlds"), nullptr);
    // An empty search text finds nothing, where the standard strstr would return the start of the
    // text.
    EXPECT_EQ(V_FindNoCase(text, ""), nullptr);
    EXPECT_EQ(V_FindNoCase(static_cast<const char*>(nullptr), "a"), nullptr);
    EXPECT_EQ(V_FindNoCaseUnchecked(text, nullptr), nullptr);
    const char* repeated = "aaab";
    // The try at index 0 matches two letters and fails on the third. The search has to resume at
    // index 1, not after the letters already matched, or it would miss this.
    EXPECT_EQ(V_FindNoCaseUnchecked(repeated, "AAB"), repeated + 1);

    char mixed[] = "MiXeD_09\xC9";
    // Works in place and returns its argument; bytes outside A to Z are left alone.
    EXPECT_EQ(V_LowerCase(mixed), mixed);
    EXPECT_STREQ(mixed, "mixed_09\xC9");
    EXPECT_EQ(V_LowerCase(nullptr), nullptr);
}

// ---- numbers ----

TEST(StrTools, ParseInt) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // A minus sign may come before any form, but a plus sign or leading space ends the parse at 0.
    // A quote yields the code of the next character as a signed byte, so 0xC8 gives 200 - 256 =
    // -56. Decimal overflow wraps: 4294967297 is 2^32 + 1 and gives 1.
    const Case cases[] = {
        {"-0x1F", -31}, {"'A", 65}, {"12abc", 12}, {"0X10", 16},      {"0xfFz", 255},
        {"-12", -12},   {"", 0},    {"+5", 0},     {" 5", 0},         {"'\xC8", -56},
        {"-'A", -65},   {"0x", 0},  {"007", 7},    {"4294967297", 1}, {"2147483647", 2147483647},
        {"-", 0},       {"1.9", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(V_ParseInt(c.text), c.expected) << c.text;
    EXPECT_EQ(V_ParseInt(nullptr), 0);
}

TEST(StrTools, ParseFloat) {
    struct Case {
        const char* text;
        float expected;
    };
    // Digits accumulate across dots and the last dot sets the scale, so "1.2.5" is 125 / 10 =
    // 12.5. Hex input stops at the dot, and exponents are not understood: "1e5" is 1.
    const Case cases[] = {
        {"1.2.5", 12.5f},  {"-.5", -0.5f},  {"3", 3.0f},   {"0x10", 16.0f}, {"-0x10.8", -16.0f},
        {"'A", 65.0f},     {"2.50", 2.5f},  {"1e5", 1.0f}, {"", 0.0f},      {"7.", 7.0f},
        {"0.125", 0.125f}, {"12,5", 12.0f}, {" 1", 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(V_ParseFloat(c.text), c.expected) << c.text;
}

// ---- paths ----

TEST(StrTools, SeparatorsAndAbsolutePaths) {
    // A drive letter with a colon is enough, even with no slash behind it.
    EXPECT_TRUE(V_PathIsAbsolute("c:x"));
    EXPECT_TRUE(V_PathIsAbsolute("/a"));
    EXPECT_TRUE(V_PathIsAbsolute("\\a"));
    EXPECT_FALSE(V_PathIsAbsolute("a/b"));
    EXPECT_FALSE(V_PathIsAbsolute(""));
    EXPECT_FALSE(V_PathIsAbsolute("a"));

    char path[8] = "a";
    // Size 3 is the exact fit for the letter, the separator and the terminator.
    V_AppendSlash(path, 3);
    EXPECT_STREQ(path, "a\\");
    V_AppendSlash(path, 3);  // already ends with a separator
    EXPECT_STREQ(path, "a\\");
    std::strcpy(path, "b/");
    V_AppendSlash(path, 3);
    EXPECT_STREQ(path, "b/");
    path[0] = '\0';
    // An empty path stays empty; adding a separator would turn it into the root.
    V_AppendSlash(path, 1);
    EXPECT_STREQ(path, "");
    std::strcpy(path, "ab");
    // Three bytes are already taken by "ab" and its terminator. The error must be raised before
    // anything is written, as the next check shows.
    EXPECT_FATAL_ERROR(V_AppendSlash(path, 3), "V_AppendSlash: ran out of space on ab.");
    EXPECT_STREQ(path, "ab");

    std::strcpy(path, "a//");
    // Removes a single separator, not the whole run.
    V_RemoveTrailingSeparator(path);
    EXPECT_STREQ(path, "a/");
    std::strcpy(path, "a\\b/c");
    V_ReplaceSlashes(path, '|');
    EXPECT_STREQ(path, "a|b|c");
}

TEST(StrTools, Extensions) {
    struct FindCase {
        const char* path;
        const char* expected;  // null for none
    };
    // The text after the last dot is returned even if it contains a separator, as in "ext/file".
    // There is no extension only when nothing, or a separator, follows that dot directly.
    const FindCase finds[] = {
        {"file.txt", "txt"}, {"dir.ext/file", "ext/file"}, {"name.", nullptr}, {"dir./x", nullptr},
        {"", nullptr},       {"noext", nullptr},           {"a.b.c", "c"},     {".cfg", "cfg"},
    };
    for (const FindCase& c : finds) {
        const char* found = V_FindExtension(c.path);
        if (c.expected)
            EXPECT_STREQ(found, c.expected) << c.path;
        else
            EXPECT_EQ(found, nullptr) << c.path;
    }
    char out[8];
    V_CopyExtension("a/b.longext", out, sizeof out);
    EXPECT_STREQ(out, "longext");
    V_CopyExtension("a/b", out, sizeof out);
    EXPECT_STREQ(out, "");

    struct RemoveCase {
        const char* path;
        int32_t size;
        const char* expected;
    };
    // Unlike the search above, a dot in a folder name does not count here, so "a.b/c" is kept
    // whole. The size also limits the result when there is nothing to remove.
    const RemoveCase removes[] = {
        {"a/b.txt", 32, "a/b"},   {".ext", 32, ""},     {"a.b/c", 32, "a.b/c"}, {"a.b\\c", 32, "a.b\\c"},
        {"abcdef.txt", 4, "abc"}, {"x.y.z", 32, "x.y"}, {"plain", 3, "pl"},
    };
    for (const RemoveCase& c : removes) {
        char buf[32];
        V_RemoveExtension(c.path, buf, c.size);
        EXPECT_STREQ(buf, c.expected) << c.path;
    }
    char inPlace[32] = "maps/dm.bsp";
    // Source and destination may be the same buffer.
    V_RemoveExtension(inPlace, inPlace, sizeof inPlace);
    EXPECT_STREQ(inPlace, "maps/dm");

    struct AppendCase {
        const char* path;
        int32_t size;
        const char* expected;
    };
    // A dot at the very start is not taken as an extension, so ".hidden" gets one added, while a
    // trailing dot counts as one and blocks the addition. With size 6, "abc.txt" is cut to five
    // characters.
    const AppendCase appends[] = {
        {"file", 32, "file.txt"},       {"file.dat", 32, "file.dat"}, {"dir.d/file", 32, "dir.d/file.txt"},
        {".hidden", 32, ".hidden.txt"}, {"abc", 6, "abc.t"},          {"x\\y.", 32, "x\\y."},
    };
    for (const AppendCase& c : appends) {
        char buf[32];
        std::strcpy(buf, c.path);
        V_AppendExtensionIfMissing(buf, ".txt", c.size);
        EXPECT_STREQ(buf, c.expected) << c.path;
    }

    char replace[32] = "scripts/a.b/weapon.txt";
    V_ReplaceExtension(replace, ".res", sizeof replace);
    EXPECT_STREQ(replace, "scripts/a.b/weapon.res");
    char cut[10] = "abcdefgh";
    // With no extension to replace, the new one is appended, and only its dot fits in the 10
    // bytes.
    V_ReplaceExtension(cut, ".res", sizeof cut);
    EXPECT_STREQ(cut, "abcdefgh.");
}

TEST(StrTools, FolderAndBaseName) {
    struct FolderCase {
        const char* path;
        int32_t size;
        bool found;
        const char* expected;
    };
    // The last character is never taken as the dividing separator, so "a/b/" gives "a/" and "/"
    // has no folder at all. A result cut by the size still counts as found.
    const FolderCase folders[] = {
        {"a/b/", 32, true, "a/"},  {"a/b/c.txt", 32, true, "a/b/"},
        {"a\\b", 32, true, "a\\"}, {"file", 32, false, ""},
        {"/", 32, false, ""},      {"abc/def/g", 4, true, "abc"},
        {"/x", 32, true, "/"},
    };
    for (const FolderCase& c : folders) {
        // The marker text shows that a failed call empties the buffer instead of leaving it as it
        // was.
        char buf[32] = "untouched";
        EXPECT_EQ(V_CopyFolderPart(c.path, buf, c.size), c.found) << c.path;
        EXPECT_STREQ(buf, c.expected) << c.path;
    }
    char none[4] = "abc";
    // Size 0 fails even though a folder exists, and writes nothing.
    EXPECT_FALSE(V_CopyFolderPart("a/b", none, 0));
    EXPECT_STREQ(none, "abc");

    char base[16];
    // Returns the output buffer on success and null for null or empty input, where the buffer is
    // still emptied.
    EXPECT_EQ(V_BaseNameNoExtension("maps/dm_ant.bsp", base, sizeof base), base);
    EXPECT_STREQ(base, "dm_ant");
    // Only the last dot of the name is cut, and the dot in the folder plays no part.
    V_BaseNameNoExtension("c:\\x.d\\y.z.w", base, sizeof base);
    EXPECT_STREQ(base, "y.z");
    V_BaseNameNoExtension("name", base, sizeof base);
    EXPECT_STREQ(base, "name");
    V_BaseNameNoExtension("a/very_long_name.txt", base, 5);
    EXPECT_STREQ(base, "very");
    std::strcpy(base, "x");
    EXPECT_EQ(V_BaseNameNoExtension("", base, sizeof base), nullptr);
    EXPECT_STREQ(base, "");
    std::strcpy(base, "x");
    EXPECT_EQ(V_BaseNameNoExtension(nullptr, base, sizeof base), nullptr);
    EXPECT_STREQ(base, "");
}

TEST(StrTools, Slices) {
    struct Case {
        const char* text;
        int32_t start;
        int32_t end;
        int32_t size;
        const char* expected;
    };
    // Negative positions count from the end, so -2 in six letters is 4, and -8 wraps round to 4 as
    // well. An end beyond the length wraps too: 8 becomes 2, so [1, 8) gives only "b", while an
    // end equal to the length stays. A start at the length, or an end not after the start, gives
    // an empty text.
    const Case cases[] = {
        {"abcdef", -2, 0, 16, ""},   {"abcdef", 1, 8, 16, "b"},      {"abcdef", 1, 3, 16, "bc"},
        {"abcdef", -2, 6, 16, "ef"}, {"abcdef", 0, -1, 16, "abcde"}, {"abcdef", 6, 7, 16, ""},
        {"", 0, 1, 16, ""},          {"abcdef", 0, 6, 3, "ab"},      {"abcdef", 3, 3, 16, ""},
        {"abcdef", -8, 6, 16, "ef"},
    };
    for (const Case& c : cases) {
        char buf[16] = "untouched";
        V_CopySlice(c.text, c.start, c.end, buf, c.size);
        EXPECT_STREQ(buf, c.expected) << c.text << " [" << c.start << ", " << c.end << ")";
    }
    char keep[4] = "abc";
    V_CopySlice("xyz", 0, 2, keep, 0);
    EXPECT_STREQ(keep, "abc");

    char left[16];
    V_CopyLeft("abcdef", 2, left, sizeof left);
    EXPECT_STREQ(left, "ab");
    V_CopyLeft("abcdef", 0, left, sizeof left);
    EXPECT_STREQ(left, "");
    // Asking for more than there is gives the whole text; the count does not wrap as the end of a
    // slice does.
    V_CopyLeft("abc", 4, left, sizeof left);
    EXPECT_STREQ(left, "abc");
}

TEST(StrTools, CollapseDotSegments) {
    struct Case {
        const char* path;
        bool ok;
        const char* expected;  // when ok
    };
    // In the first case each "." disappears, ".." takes "b" with it, and the final "." goes along
    // with its separator. Dots inside a name, as in "name." or "..x", are ordinary characters. A
    // ".." fails if it would remove the first segment, so "a/../x" is refused although "x" might
    // seem a fair answer.
    const Case cases[] = {
        {"c:/a/./b/../d/.", true, "c:\\a\\d"},
        {"./a", true, "a"},
        {"a/./././b", true, "a\\b"},
        {"c:/a/b/../../x", true, "c:\\x"},
        {"c:/a/b/..", true, "c:\\a"},
        {"c:\\a\\b\\..\\", true, "c:\\a\\"},
        {"name./x", true, "name.\\x"},
        {"a/b/..x", true, "a\\b\\..x"},
        {"/a/.", true, "\\a"},
        {"a/../x", false, nullptr},
        {"c:/../x", false, nullptr},
        {"../x", false, nullptr},
        {"/../x", false, nullptr},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.path);
        EXPECT_EQ(V_CollapseDotSegments(buf), c.ok) << c.path;
        // The buffer's content after a failure is deliberately left unchecked, so callers should
        // not use it.
        if (c.ok) {
            EXPECT_STREQ(buf, c.expected) << c.path;
        }
    }
}

TEST(StrTools, MakeAbsolutePath) {
    char out[512];
    V_MakeAbsolutePath(out, sizeof out, "c:/games/./x/../y.txt");
    EXPECT_STREQ(out, "c:\\games\\y.txt");
    V_MakeAbsolutePath(out, sizeof out, "maps/x.txt", "c:\\game");
    EXPECT_STREQ(out, "c:\\game\\maps\\x.txt");
    // The base already ends in a separator, which must not be doubled; the ".." then removes
    // "bin".
    V_MakeAbsolutePath(out, sizeof out, "../maps/x.txt", "c:/game/bin/");
    EXPECT_STREQ(out, "c:\\game\\maps\\x.txt");

    const std::string cwd = Backslashed(std::filesystem::current_path().string());
    // A relative base is itself placed under the working directory.
    V_MakeAbsolutePath(out, sizeof out, "a.txt", "sub");
    EXPECT_EQ(std::string(out), cwd + "\\sub\\a.txt");
    // With no base given, the working directory takes its place.
    V_MakeAbsolutePath(out, sizeof out, "x/../b.txt");
    EXPECT_EQ(std::string(out), cwd + "\\b.txt");

    // Results are cut to the given size.
    char small[12];
    V_MakeAbsolutePath(small, sizeof small, "c:/abcdef/ghijkl");
    // Eleven characters and the terminator fill the 12 bytes.
    EXPECT_STREQ(small, "c:\\abcdef\\g");

    // Three steps up from a base with a single folder cannot be resolved, and this is fatal
    // instead of being clamped to the root.
    EXPECT_FATAL_ERROR(V_MakeAbsolutePath(out, sizeof out, "../../../x", "c:/a"),
                       "V_MakeAbsolutePath: tried to \"..\" past the root.");
    char tiny[2];
    EXPECT_FATAL_ERROR(V_MakeAbsolutePath(tiny, sizeof tiny, "x"), "V_MakeAbsolutePath: _getcwd failed.");
}

// The C locale's six white-space characters and nothing else, in 8 or 16
// bits; the Unicode test takes them all and two more below U+0100.
TEST(StrTools, CLocaleSpaceIsTheSixAsciiSpaces) {
    int32_t count = 0;
    // The counter is wider than 16 bits because a char16_t would wrap at 0xFFFF and the loop would
    // never end.
    for (int32_t c = 0; c <= 0xFFFF; ++c) {
        const char16_t wide = static_cast<char16_t>(c);
        // Tab to carriage return is 9 to 13, five characters, and the space makes six.
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        EXPECT_EQ(IsCLocaleSpace(wide), space) << c;
        if (space) {
            EXPECT_TRUE(V_IsWideSpace(wide)) << c;
        }
        count += IsCLocaleSpace(wide) ? 1 : 0;
    }
    EXPECT_EQ(count, 6);
    // The casts select the 8-bit form and keep 0xA0 from turning negative where plain char is
    // signed.
    EXPECT_TRUE(IsCLocaleSpace(static_cast<unsigned char>('\v')));
    EXPECT_FALSE(IsCLocaleSpace(static_cast<unsigned char>(0xA0)));
    EXPECT_TRUE(V_IsWideSpace(0xA0));
    EXPECT_TRUE(V_IsWideSpace(0x85));
}

}  // namespace
