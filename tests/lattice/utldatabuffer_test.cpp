/*
 * Pins the reading and writing rules of CUtlDataBuffer: word and zero-ended strings, delimited
 * text with escapes, seeks and peeks, formatted reads, and growth of owned or caller memory. Read
 * tests compare the bytes delivered with the read position and error bits left behind. Some calls
 * act differently in text and binary mode, so several tests repeat them on a buffer without the
 * text flag. Get and put errors are separate bits: the first marks a read or seek that left the
 * content, the second a refused write, after which further puts and reads are refused too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lattice/utldatabuffer.h"

namespace {

constexpr int kTextRO = CUtlDataBuffer::TEXT_MODE | CUtlDataBuffer::READ_ONLY;

struct TextBuffer {
    explicit TextBuffer(const std::string& text, int flags = kTextRO)
        : storage(text), buffer(storage.data(), static_cast<int>(storage.size()), flags) {}
    // Must stay declared before buffer: members are built in declaration order, and the buffer's
    // constructor takes this string's data pointer and size.
    std::string storage;
    CUtlDataBuffer buffer;
};

// Passes the length explicitly, so zero bytes inside the content survive and the terminator, which
// MaxPut does not count, stays out.
std::string Content(const CUtlDataBuffer& b) { return std::string(b.Base(), static_cast<size_t>(b.MaxPut())); }

// ---------------------------------------------------------------------------
// Strings

TEST(DataBufferStrings, TextWordsEndAtWhitespace) {
    TextBuffer t("  abc def");
    char out[16];
    t.buffer.GetString(out, sizeof out);
    EXPECT_STREQ(out, "abc");
    t.buffer.GetString(out, sizeof out);
    EXPECT_STREQ(out, "def");
    // Reading up to the exact end is no error; the bit comes with the next read, which finds
    // nothing.
    EXPECT_TRUE(t.buffer.IsValid());
    // Nothing left: empty result and the get bit.
    t.buffer.GetString(out, sizeof out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(t.buffer.ErrorState(), CUtlDataBuffer::GET_ERROR);
}

TEST(DataBufferStrings, ShortDestinationKeepsWhatFitsAndSkipsTheRest) {
    TextBuffer t("word abcdef ghi");
    char small[3];
    char out[16];
    t.buffer.GetString(out, sizeof out);
    t.buffer.GetString(small, sizeof small);
    EXPECT_STREQ(small, "ab");
    // The first word, the blank and abcdef take 4 + 1 + 6 = 11 characters, so the four that did
    // not fit into small were skipped as well.
    EXPECT_EQ(t.buffer.ReadPos(), 11);
    t.buffer.GetString(out, sizeof out);
    EXPECT_STREQ(out, "ghi");
}

TEST(DataBufferStrings, BinaryStringsEndAtZeroAndConsumeIt) {
    const char bytes[] = {'a', ' ', 'b', '\0', 'c', 'd', '\0', 'e', 'f'};
    CUtlDataBuffer b(bytes, sizeof bytes, CUtlDataBuffer::READ_ONLY);
    char out[16];
    // The length includes the terminator: three characters and the zero make 4, and the blank does
    // not end a binary string. The 3 expected for ef further down counts a zero that is not there.
    EXPECT_EQ(b.NextStringLength(), 4);
    b.GetString(out, sizeof out);
    EXPECT_STREQ(out, "a b");
    b.GetString(out, sizeof out);
    EXPECT_STREQ(out, "cd");
    // A last string without its zero: read, then the missing zero is a failed get.
    EXPECT_EQ(b.NextStringLength(), 3);
    b.GetString(out, sizeof out);
    EXPECT_STREQ(out, "ef");
    EXPECT_FALSE(b.IsValid());
}

TEST(DataBufferStrings, NextStringLengthCases) {
    // A length leaves room for the terminator: abc gives 3 + 1 = 4 with leading blanks left out,
    // while the binary row counts its blank, 5 + 1 = 6. A result of 0 means that no string is
    // left, not that an empty one follows.
    struct Case {
        const char* text;
        int flags;
        int expected;
    } cases[] = {
        {"  abc def", kTextRO, 4},
        {"abc", kTextRO, 4},
        {"   ", kTextRO, 0},
        {"", kTextRO, 0},
        {"x\ty", kTextRO, 2},
        {"ab cd", CUtlDataBuffer::READ_ONLY, 6},
    };
    for (const Case& c : cases) {
        TextBuffer t(c.text, c.flags);
        EXPECT_EQ(t.buffer.NextStringLength(), c.expected) << '"' << c.text << '"';
        // Measuring is a peek: the leading blanks it looked past are still unread.
        EXPECT_EQ(t.buffer.ReadPos(), 0);
    }
    // Longer than one 128-byte search chunk.
    TextBuffer longWord(std::string(300, 'w') + " x");
    EXPECT_EQ(longWord.buffer.NextStringLength(), 301);
}

// ---------------------------------------------------------------------------
// Delimited text and escapes

struct DelimitedCase {
    const char* label;
    const char* text;
    bool escapes;
    std::string expected;  // bytes stored, terminator included
};

TEST(DataBufferDelimited, EscapeTable) {
    // The expected strings carry a length because one built from a bare literal would stop at its
    // first zero. In the unknown escape row the backslash turns into a zero and x is then read as
    // plain text: a, zero, x, b, terminator, five bytes. The 0x7F row splits its literal because b
    // is a hex digit and would otherwise join the escape.
    const DelimitedCase cases[] = {
        {"newline", "\"a\\nb\"", true, std::string("a\nb\0", 4)},
        {"all escapes", "\"\\n\\t\\v\\b\\r\\f\\a\\\\\\?\\'\\\"\"", true, std::string("\n\t\v\b\r\f\a\\?'\"\0", 12)},
        {"unknown escape ends the text", "\"a\\xb\"", true, std::string("a\0xb\0", 5)},
        {"line end kept", "\"a\nb\"", true, std::string("a\nb\0", 4)},
        {"plain keeps backslashes", "\"a\\nb\\\\\"", false, std::string("a\\nb\\\\\0", 7)},
        {"plain: quote ends it", "\"a\\\"b\"", false, std::string("a\\\0", 3)},
        {"plain: 0x7F becomes zero", "\"a\x7F" "b\"", false, std::string("a\0b\0", 4)},
        {"empty", "\"\"", true, std::string("\0", 1)},
        {"leading blanks", "  \t\"x\"", true, std::string("x\0", 2)},
    };
    for (const DelimitedCase& c : cases) {
        TextBuffer t(c.text);
        char out[32];
        // The fill exposes a missing terminator: the comparison covers that byte, which would
        // still be # if nothing had been written there.
        std::memset(out, '#', sizeof out);
        t.buffer.ReadDelimited(c.escapes ? CharConversion_EscapedStrings() : CharConversion_PlainStrings(), out,
                               sizeof out);
        EXPECT_EQ(std::string(out, c.expected.size()), c.expected) << c.label;
    }
}

TEST(DataBufferDelimited, TruncatesToTheDestinationAndConsumesTheRest) {
    TextBuffer t("\"abcdefgh\\n\" next");
    char out[4];
    t.buffer.ReadDelimited(CharConversion_EscapedStrings(), out, sizeof out);
    EXPECT_STREQ(out, "abc");
    char word[8];
    // Returns next only if the whole quoted text, with its escape and closing mark, was consumed;
    // otherwise the leftover characters would come out here.
    t.buffer.GetString(word, sizeof word);
    EXPECT_STREQ(word, "next");
}

TEST(DataBufferDelimited, UnterminatedTextYieldsWhatWasRead) {
    TextBuffer t("\"abc");
    char out[16];
    t.buffer.ReadDelimited(CharConversion_EscapedStrings(), out, sizeof out);
    EXPECT_STREQ(out, "abc");
    EXPECT_FALSE(t.buffer.IsValid());
    // A trailing escape character at the very end.
    TextBuffer e("\"ab\\");
    e.buffer.ReadDelimited(CharConversion_EscapedStrings(), out, sizeof out);
    // The array still holds abc from the read before, so the zero in the third byte shows that the
    // lone backslash ended the text after ab.
    EXPECT_EQ(std::string(out, 3), std::string("ab\0", 3));
}

TEST(DataBufferDelimited, NoOpeningDelimiterLeavesTheDestinationAlone) {
    TextBuffer t("  word");
    char out[8] = "keep";
    t.buffer.ReadDelimited(CharConversion_EscapedStrings(), out, sizeof out);
    // Not even a terminator is written, so a caller finds in the destination whatever it put there
    // beforehand.
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(t.buffer.ReadPos(), 2);  // blanks skipped, nothing else
    // Binary mode reads a plain string instead.
    const char bytes[] = "\"q\"";
    CUtlDataBuffer b(bytes, 3, CUtlDataBuffer::READ_ONLY);
    b.ReadDelimited(CharConversion_EscapedStrings(), out, sizeof out);
    EXPECT_STREQ(out, "\"q\"");
}

TEST(DataBufferDelimited, EscapedCharAndSequenceLookup) {
    // The text is backslash, t, x, backslash. The reads take two characters, then one, then the
    // last one.
    TextBuffer t("\\tx\\");
    CUtlCharConversion* esc = CharConversion_EscapedStrings();
    EXPECT_EQ(t.buffer.ReadEscapedChar(esc), '\t');
    EXPECT_EQ(t.buffer.ReadEscapedChar(esc), 'x');
    EXPECT_EQ(t.buffer.ReadEscapedChar(esc), '\0');  // escape with nothing after it
    int length = 0;
    EXPECT_STREQ(esc->SequenceOf('"', length), "\"");
    EXPECT_EQ(length, 1);
    EXPECT_EQ(esc->SequenceOf('x', length), nullptr);
    EXPECT_EQ(esc->LongestSequence(), 1);
    EXPECT_EQ(CharConversion_PlainStrings()->MatchSequence("n", length), '\0');
    EXPECT_EQ(length, 0);
    // The base rule tries pairs in order and matches multi-character sequences.
    const CUtlCharConversion::ConversionPair pairs[] = {{'&', "amp;"}, {'<', "lt;"}};
    CUtlCharConversion entities('&', "'", 2, pairs);
    // The text handed in starts after the escape character. Three characters match, so length
    // becomes 3 and the x is left to the caller.
    EXPECT_EQ(entities.MatchSequence("lt;x", length), '<');
    EXPECT_EQ(length, 3);
    EXPECT_EQ(entities.MatchSequence("gt;", length), '\0');
    // The longest sequence is amp; with 4 characters; the leading & is not counted.
    EXPECT_EQ(entities.LongestSequence(), 4);
}

// ---------------------------------------------------------------------------
// Positions, peeks and errors

TEST(DataBufferPositions, SetReadPosRecomputesTheGetBit) {
    TextBuffer t("0123456789");
    // Position 10, just behind the last character, is a legal place to stand. One step further, to
    // 11, sets the get bit.
    t.buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_TAIL, 0);
    EXPECT_EQ(t.buffer.ReadPos(), 10);
    EXPECT_TRUE(t.buffer.IsValid());
    t.buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_CURRENT, 1);
    EXPECT_EQ(t.buffer.ErrorState(), CUtlDataBuffer::GET_ERROR);
    EXPECT_EQ(t.buffer.ReadChar(), '\0');
    // Seeking back inside the content clears the bit, so a reader can recover from running past
    // the end.
    t.buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_HEAD, 3);
    EXPECT_TRUE(t.buffer.IsValid());
    EXPECT_EQ(t.buffer.ReadChar(), '3');
    // Before the start is an error too, never a read outside the memory.
    t.buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_CURRENT, -100);
    EXPECT_FALSE(t.buffer.IsValid());
    EXPECT_EQ(t.buffer.PeekAt(1), nullptr);
    // A tail offset counts backwards: 10 - 2 = 8, and each digit in this text equals its own
    // position.
    t.buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_TAIL, 2);
    EXPECT_EQ(t.buffer.ReadChar(), '8');
}

TEST(DataBufferPositions, PeeksNeverSetTheGetBit) {
    TextBuffer t("abc");
    EXPECT_EQ(t.buffer.PeekAt(4), nullptr);
    // Offset 1 plus 3 bytes makes 4, more than the 3 there are, hence null. Offset 3 without a
    // size is the end itself and still gives a pointer, though no character is left there.
    EXPECT_EQ(t.buffer.PeekAt(1, 3), nullptr);
    EXPECT_NE(t.buffer.PeekAt(3), nullptr);
    EXPECT_FALSE(t.buffer.MatchesAhead(1, "bcd", 3));
    EXPECT_TRUE(t.buffer.MatchesAhead(1, "bc", 2));
    // The count goes in as a wish and comes out as what is available: from offset 1 of 3
    // characters, 10 shrinks to 2. At offset 3 nothing remains, so the call returns false with 0.
    int count = 10;
    EXPECT_TRUE(t.buffer.ClampPeek(1, count));
    EXPECT_EQ(count, 2);
    count = 5;
    EXPECT_FALSE(t.buffer.ClampPeek(3, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(t.buffer.IsValid());
    char bytes[4];
    t.buffer.Get(bytes, 4);  // too many: nothing copied, the bit set
    EXPECT_FALSE(t.buffer.IsValid());
    EXPECT_EQ(t.buffer.ReadPos(), 0);
}

TEST(DataBufferPositions, WhitespaceAndComments) {
    TextBuffer t("  // note\n\t x  // last");
    EXPECT_EQ(t.buffer.CountWhitespaceAhead(0), 2);
    t.buffer.SkipWhitespace();
    EXPECT_TRUE(t.buffer.SkipLineComment());
    // The reader now stands on whitespace instead of two slashes, so a caller has to skip blanks
    // before it looks for the next comment.
    EXPECT_FALSE(t.buffer.SkipLineComment());
    t.buffer.SkipWhitespace();
    EXPECT_EQ(t.buffer.ReadChar(), 'x');
    t.buffer.SkipWhitespace();
    // The result is still true although no line end was found, so the get bit is what tells that
    // the text has run out.
    EXPECT_TRUE(t.buffer.SkipLineComment());  // runs into the end
    EXPECT_FALSE(t.buffer.IsValid());

    TextBuffer blanks("   ");
    // Blanks up to the very end count as a failed get, unlike a skip that stops at a character.
    blanks.buffer.SkipWhitespace();
    EXPECT_EQ(blanks.buffer.ErrorState(), CUtlDataBuffer::GET_ERROR);

    // Binary buffers skip nothing.
    const char bytes[] = "  a";
    CUtlDataBuffer b(bytes, 3, CUtlDataBuffer::READ_ONLY);
    b.SkipWhitespace();
    EXPECT_EQ(b.ReadPos(), 0);
    EXPECT_EQ(b.ReadChar(), ' ');
}

// ---------------------------------------------------------------------------
// Formatted reads

TEST(DataBufferScanf, FieldsAndStops) {
    int a = -1, b = -1;
    {
        TextBuffer t("12,34");
        EXPECT_EQ(t.buffer.Scanf("%d,%d", &a, &b), 2);
        EXPECT_EQ(a, 12);
        EXPECT_EQ(b, 34);
    }
    {
        a = b = -1;
        TextBuffer t("12;34");
        // The comma of the format meets a semicolon after 12 is stored: the count is 1, b keeps
        // its -1 and the position stays on the character that did not match.
        EXPECT_EQ(t.buffer.Scanf("%d,%d", &a, &b), 1);
        EXPECT_EQ(a, 12);
        EXPECT_EQ(b, -1);
        EXPECT_EQ(t.buffer.ReadPos(), 2);
    }
    {
        int x = 0;
        unsigned int u = 0, big = 0;
        float f = 0;
        char c = 0;
        int i = 0, huge = 0;
        TextBuffer t("ff -1 4294967296 1.5e2 q  -7 99999999999");
        // Under %u, -1 wraps to 0xFFFFFFFF, while 4294967296, one more than 32 bits can hold, is
        // clamped to that same value. %d clamps 99999999999 to INT32_MAX, and %x reads ff as 255.
        EXPECT_EQ(t.buffer.Scanf("%x %u %u %f %c %i %d", &x, &u, &big, &f, &c, &i, &huge), 7);
        EXPECT_EQ(x, 255);
        EXPECT_EQ(u, 0xFFFFFFFFu);
        EXPECT_EQ(big, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(f, 150.0f);
        EXPECT_EQ(c, 'q');
        EXPECT_EQ(i, -7);
        EXPECT_EQ(huge, INT32_MAX);
    }
    {
        // Decimal floats only: "0x10" gives 0 and stops before the x.
        float f = -1;
        char c = 0;
        TextBuffer t("0x10");
        EXPECT_EQ(t.buffer.Scanf("%f%c", &f, &c), 2);
        EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(c, 'x');
    }
    {
        int n = 5;
        TextBuffer t("abc");
        EXPECT_EQ(t.buffer.Scanf("%d", &n), 0);  // consumes nothing: not counted, untouched
        EXPECT_EQ(n, 5);
        EXPECT_TRUE(t.buffer.IsValid());
    }
    {
        int n = 5;
        char c = 'z';
        TextBuffer t("7");
        // Unlike the %d above, which left its variable and the error state alone, a %c without
        // input overwrites its variable and sets the get bit, yet it is not counted either.
        EXPECT_EQ(t.buffer.Scanf("%d%c", &n, &c), 1);  // nothing left for %c: stores 0
        EXPECT_EQ(c, '\0');
        EXPECT_FALSE(t.buffer.IsValid());
    }
    {
        // A number further than 128 bytes away is out of reach.
        int n = 5;
        TextBuffer t(std::string(200, ' ') + "42");
        EXPECT_EQ(t.buffer.Scanf("%d", &n), 0);
        EXPECT_EQ(n, 5);
    }
}

TEST(DataBufferScanf, StringFieldsAreBoundedToTheirDestination) {
    char guard1[8];
    char word[4];
    char guard2[8];
    // The filled arrays declared around word would show a write outside its four bytes if it
    // landed in them.
    std::memset(guard1, 'G', sizeof guard1);
    std::memset(guard2, 'G', sizeof guard2);
    int n = 0;
    TextBuffer t("abcdefghijklmnop 17");
    // Each %s takes two arguments, the pointer and an int size. The cast matters because variadic
    // arguments are not converted to the type the callee reads. That n becomes 17 shows the
    // unfitting part of the word was skipped.
    EXPECT_EQ(t.buffer.Scanf("%s %d", word, static_cast<int>(sizeof word), &n), 2);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(n, 17);
    for (char g : guard1) EXPECT_EQ(g, 'G');
    for (char g : guard2) EXPECT_EQ(g, 'G');
    // A size of 0 or less converts nothing.
    TextBuffer u("abc");
    EXPECT_EQ(u.buffer.Scanf("%s", word, 0), 0);
}

TEST(DataBufferScanf, BinaryBuffersDoNotScan) {
    const char bytes[] = "12";
    CUtlDataBuffer b(bytes, 2, CUtlDataBuffer::READ_ONLY);
    int n = 0;
    EXPECT_EQ(b.Scanf("%d", &n), 0);
}

// ---------------------------------------------------------------------------
// Writing

TEST(DataBufferWriting, ReadOnlyWrapperRefusesEveryPut) {
    char memory[10] = "abcdefghi";
    CUtlDataBuffer b(memory, 10, CUtlDataBuffer::READ_ONLY);
    // A read-only wrapper counts its whole memory as content at once, while the owned buffer in
    // the next test starts at 0.
    EXPECT_EQ(b.MaxPut(), 10);
    b.Put("zz", 2);
    EXPECT_EQ(b.ErrorState(), CUtlDataBuffer::PUT_ERROR);
    EXPECT_STREQ(memory, "abcdefghi");
    EXPECT_FALSE(b.EnsureWritable(1));
    b.WriteChar('q');
    EXPECT_EQ(b.WritePos(), 0);
}

TEST(DataBufferWriting, OwnedMemoryGrowsAndStaysTerminated) {
    // A literal 0 in first place picks the form that owns its memory and takes a growth step, a
    // starting size and the flags.
    CUtlDataBuffer b(0, 4, 0);
    EXPECT_EQ(b.MaxPut(), 0);
    EXPECT_EQ(b.Base()[0], '\0');
    const std::string chunk = "0123456789";
    for (int i = 0; i < 50; ++i) b.Put(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.MaxPut(), 500);
    EXPECT_GE(b.Capacity(), 500);
    // The terminator lies behind the content, so byte 500 may be looked at only if the block is
    // larger than 500.
    if (b.Capacity() > 500) {
        EXPECT_EQ(b.Base()[500], '\0');
    }
    EXPECT_EQ(Content(b).substr(490), chunk);
    // Reading back what was written.
    char out[11];
    b.Get(out, 10);
    out[10] = '\0';
    EXPECT_STREQ(out, "0123456789");
}

TEST(DataBufferWriting, ContentThatFillsOwnedMemoryStillGetsItsTerminator) {
    // Doubling from 32 bytes: 32 bytes of content fill the block exactly, so
    // the terminator needs one more growth step.
    CUtlDataBuffer b(0, 0, 0);
    const std::string text(32, 'a');
    b.Put(text.data(), 32);
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.MaxPut(), 32);
    // Has to stop the test on failure: the string comparison below reads up to the terminator,
    // which would otherwise lie outside the block.
    ASSERT_GT(b.Capacity(), 32);
    EXPECT_STREQ(b.Base(), text.c_str());

    // Caller memory that cannot grow keeps its content and no put error.
    char fixed[3];
    CUtlDataBuffer f(fixed, 3, 0);
    f.Put("abc", 3);
    EXPECT_EQ(f.ErrorState(), 0);
    EXPECT_EQ(f.MaxPut(), 3);
    EXPECT_EQ(std::string(fixed, 3), "abc");
}

TEST(DataBufferWriting, StepGrowthRoundsToTheStep) {
    // With a step of 64, one byte and its terminator need 64; 101 bytes and the terminator need
    // 102, rounded up to 128. ReserveBytes adds one for the terminator but does not round, so 1000
    // gives 1001.
    CUtlDataBuffer b(64, 0, 0);
    b.Put("x", 1);
    EXPECT_EQ(b.Capacity(), 64);
    std::string big(100, 'y');
    b.Put(big.data(), 100);
    EXPECT_EQ(b.Capacity(), 128);
    b.ReserveBytes(1000);
    EXPECT_EQ(b.Capacity(), 1001);
}

TEST(DataBufferWriting, CallerMemoryGrowsOnlyWhenAllowed) {
    char fixed[4] = {'#', '#', '#', '#'};
    CUtlDataBuffer b(fixed, 4, 0);
    EXPECT_EQ(fixed[0], '\0');  // terminated at once
    b.Put("abc", 3);
    EXPECT_EQ(std::string(fixed, 4), std::string("abc\0", 4));
    // 3 + 2 = 5 bytes do not fit into 4. The put is refused as a whole, so the d that would have
    // fitted is not written and MaxPut stays 3.
    b.Put("de", 2);
    EXPECT_EQ(b.ErrorState(), CUtlDataBuffer::PUT_ERROR);
    EXPECT_EQ(b.MaxPut(), 3);
    EXPECT_TRUE(b.IsCallerOwned());

    char grow[4] = {};
    CUtlDataBuffer g(grow, 4, CUtlDataBuffer::COPY_WHEN_GROWING);
    g.Put("abc", 3);
    // Eight bytes no longer fit into the caller's 4, so the content moves to memory the buffer
    // owns, and this put does not reach grow.
    g.Put("defgh", 5);
    EXPECT_TRUE(g.IsValid());
    EXPECT_FALSE(g.IsCallerOwned());
    EXPECT_EQ(Content(g), "abcdefgh");
    EXPECT_EQ(std::string(grow, 3), "abc");  // the caller's copy stays as it was
}

TEST(DataBufferWriting, TextModeIndentsLineStarts) {
    CUtlDataBuffer b(0, 0, CUtlDataBuffer::TEXT_MODE);
    b.SetTabDepth(2);
    for (char c : std::string("a\nb\n")) b.WriteChar(c);
    b.WriteChar('c');
    // With a depth of 2, b and c get two tabs each because they follow a line end; the a that
    // opens the empty buffer gets none.
    EXPECT_EQ(Content(b), "a\n\t\tb\n\t\tc");

    CUtlDataBuffer plain(0, 0, CUtlDataBuffer::TEXT_MODE | CUtlDataBuffer::NO_AUTO_TABS);
    plain.SetTabDepth(3);
    for (char c : std::string("a\nb")) plain.WriteChar(c);
    EXPECT_EQ(Content(plain), "a\nb");
}

TEST(DataBufferWriting, PutErrorIsStickyAndBlocksReads) {
    char fixed[2] = {};
    CUtlDataBuffer b(fixed, 2, CUtlDataBuffer::TEXT_MODE);
    b.Put("abc", 3);
    EXPECT_EQ(b.ErrorState(), CUtlDataBuffer::PUT_ERROR);
    // One byte would fit into the two, but the earlier refusal still stands and this put is
    // dropped as well.
    b.Put("a", 1);
    EXPECT_EQ(b.WritePos(), 0);
    char out[4] = "zz";
    // The read stores an empty string over the preset zz, so the caller does not mistake old bytes
    // for a result.
    b.GetString(out, sizeof out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(b.ReadChar(), '\0');
}

}  // namespace
