/*
 * Exercises the bit reader and writer on small buffers, comparing values, raw bytes, positions and
 * the overflow flag. The usual path fills a zeroed buffer through a writer, opens a reader on the
 * same memory, brings it to the same bit and reads the fields back in the order and widths they
 * were written. Reader and writer share nothing but the buffer, so each side's currentBit has to
 * be set or stepped by itself. Fixed bytes and BitModel back up the round trips, since a mistake
 * made alike on both sides would cancel out. Overflow is sticky, so a case that needs working
 * reads or writes after one starts with a new object.
 */
#include "lattice/bitstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// An independent model of the wire layout: bit k is bit k % 8 of byte k / 8.
struct BitModel {
    // The size is fixed at construction and Put does no bounds check, so callers must keep the sum
    // of all widths within n * 8 bits.
    std::vector<unsigned char> bytes;
    int32_t bit = 0;
    explicit BitModel(size_t n) : bytes(n, 0) {}
    // Bits go out lowest first: value 5 with n = 3 puts 1, 0, 1. Put only ORs ones in, so it
    // relies on the zeroed bytes and on bit moving forward past each position once; it cannot
    // overwrite a field.
    void Put(uint64_t value, int32_t n) {
        for (int32_t i = 0; i < n; ++i, ++bit)
            if ((value >> i) & 1u) bytes[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    }
};

// Writes the bits of a coordinate the way the reader expects them.
void PutCoord(CBitStreamWriter& w, bool hasInt, bool hasFrac, bool negative, uint32_t intBits,
              uint32_t fracBits) {
    // Both presence flags come before anything else, because the reader needs them to know which
    // parts follow. An absent part takes no bits, and a zero coordinate ends here after two bits
    // without a sign.
    w.WriteOneBit(hasInt);
    w.WriteOneBit(hasFrac);
    if (!hasInt && !hasFrac) return;
    w.WriteOneBit(negative);
    // The integer part travels as its magnitude minus one, since the flag already says it is not
    // zero: 9 stands for 10, and 16383 for 16384. The caller passes the reduced number.
    if (hasInt) w.WriteUnsigned(intBits, 14);
    // The fraction counts 32nds, so 16 is one half and 31 is the largest.
    if (hasFrac) w.WriteUnsigned(fracBits, 5);
}

// A heap buffer of exactly n bytes, so that the address sanitizer reports
// any access past its end.
std::unique_ptr<unsigned char[]> ExactBuffer(size_t n, unsigned char fill) {
    std::unique_ptr<unsigned char[]> p(new unsigned char[n]);
    std::memset(p.get(), fill, n);
    return p;
}

}  // namespace

// 0xA5 is 1010 0101, so taking the lowest bit first gives 1, 0, 1, 0, 0, 1, 0, 1. Reading up to
// the last bit is not an overflow; the flag belongs to the first read beyond it.
TEST(BitStream, SingleByteReadsWholeAndBitByBit) {
    const unsigned char byte = 0xA5;
    CBitStreamReader whole(&byte, 1);
    EXPECT_EQ(whole.ReadUnsigned(8), 0xA5u);
    EXPECT_FALSE(whole.overflowed);

    CBitStreamReader bits(&byte, 1);
    const uint32_t expected[8] = {1, 0, 1, 0, 0, 1, 0, 1};
    for (uint32_t e : expected) EXPECT_EQ(bits.ReadBit(), e);
    EXPECT_EQ(bits.currentBit, 8);
    EXPECT_FALSE(bits.overflowed);
}

TEST(BitStream, WriterProducesExactWireBytes) {
    unsigned char buf[8] = {};
    CBitStreamWriter w(buf, sizeof buf);
    w.WriteOneBit(1);             // bit 0
    w.WriteUnsigned(0x5, 3);      // bits 1-3: 1,0,1
    w.WriteSigned(-2, 4);         // bits 4-7: 0,1,1,1 -> 0xE
    w.WriteUnsigned(0xABCD, 16);  // bytes 1-2 little-endian
    w.WriteSignedShort(-32768);   // bytes 3-4: 00 80
    w.WriteUnsigned(0x3, 2);      // byte 5 bits 0-1
    ASSERT_FALSE(w.overflowed);
    // The widths add up to 1 + 3 + 4 + 16 + 16 + 2 = 42. In byte 0 the lone bit and the 3-bit
    // field form 1 + 2 + 8 = 0xB, and the signed field puts 0xE above them.
    EXPECT_EQ(w.currentBit, 42);
    const unsigned char expected[6] = {0xEB, 0xCD, 0xAB, 0x00, 0x80, 0x03};
    EXPECT_EQ(0, std::memcmp(buf, expected, sizeof expected));
}

TEST(BitStream, MixedFieldsMatchModelAtEveryAlignment) {
    // The constant seed makes each run draw the same fields, so a failing round number can be
    // reproduced.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        constexpr size_t kBytes = 64;
        std::vector<unsigned char> buf(kBytes, 0);
        BitModel model(kBytes);
        CBitStreamWriter w(buf.data(), kBytes);
        struct Field {
            int32_t n;
            uint32_t v;
            bool isSigned;
        };
        std::vector<Field> fields;
        // The lead of 0 to 31 single bits shifts the first field to a varying place within a
        // 32-bit word.
        const int32_t lead = static_cast<int32_t>(rng() % 32);
        for (int32_t i = 0; i < lead; ++i) {
            w.WriteOneBit(i & 1);
            model.Put(i & 1, 1);
        }
        while (true) {
            const int32_t n = 1 + static_cast<int32_t>(rng() % 32);
            // Stopping before the first field that does not fit keeps the writer from overflowing
            // and the model from running past its bytes. The unused bits at the end stay zero in
            // both buffers, so comparing them whole also catches stray writes there.
            if (w.currentBit + n > static_cast<int32_t>(kBytes * 8)) break;
            // Width 32 needs its own branch because shifting a 32-bit one by 32 is undefined. The
            // mask keeps v equal to what a read of n bits can return.
            const uint32_t v = static_cast<uint32_t>(rng()) & (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1));
            const bool isSigned = rng() & 1;
            if (isSigned) {
                // Sign-extend the n-bit pattern into the value handed to the writer.
                const int32_t sv =
                    n == 32 ? static_cast<int32_t>(v) : static_cast<int32_t>(v << (32 - n)) >> (32 - n);
                w.WriteSigned(sv, n);
            } else {
                w.WriteUnsigned(v, n);
            }
            model.Put(v, n);
            fields.push_back({n, v, isSigned});
        }
        ASSERT_FALSE(w.overflowed);
        ASSERT_EQ(buf, model.bytes) << "round " << round;

        CBitStreamReader r(buf.data(), kBytes);
        // The lead bits are skipped by setting the position, so each field is read at the
        // alignment at which it was written.
        r.currentBit = lead;
        for (const Field& f : fields) {
            if (f.isSigned) {
                // Moving the field's top bit to bit 31 and shifting back copies the sign
                // downwards: n = 4 and v = 0xE give 0xE0000000, then -2.
                const int32_t expect = f.n == 32 ? static_cast<int32_t>(f.v)
                                                 : static_cast<int32_t>(f.v << (32 - f.n)) >> (32 - f.n);
                ASSERT_EQ(r.ReadSigned(f.n), expect) << "width " << f.n;
            } else {
                ASSERT_EQ(r.ReadUnsigned(f.n), f.v) << "width " << f.n;
            }
        }
        EXPECT_FALSE(r.overflowed);
    }
}

TEST(BitStream, SignedAndTypedFieldsRoundTrip) {
    struct Case {
        int32_t value;
        int32_t bits;
    };
    // The table holds the extremes of several widths, such as -5 and 7 in 4 bits, -128 in 8 and
    // -(1 << 22) in 23. With a width of 1 the sign is the whole field, so a set bit reads as -1.
    const Case cases[] = {{-1, 16}, {-32768, 16},    {32767, 16},      {0, 1},
                          {-1, 1},  {INT32_MIN, 32}, {INT32_MAX, 32},  {-5, 4},
                          {7, 4},   {-128, 8},       {-(1 << 22), 23}, {12345, 15}};
    for (const Case& c : cases) {
        unsigned char buf[8] = {};
        CBitStreamWriter w(buf, sizeof buf);
        w.WriteOneBit(1);  // off word and byte alignment
        w.WriteSigned(c.value, c.bits);
        CBitStreamReader r(buf, sizeof buf);
        r.ReadBit();
        EXPECT_EQ(r.ReadSigned(c.bits), c.value) << c.value << " in " << c.bits;
        EXPECT_EQ(r.currentBit, 1 + c.bits);
    }

    unsigned char buf[16] = {};
    CBitStreamWriter w(buf, sizeof buf);
    w.WriteUnsigned(0xFE, 8);
    w.WriteUnsigned(0xFFFF, 16);
    w.WriteUnsigned(0x80000000u, 32);
    // The float is sent as its raw 32-bit pattern, so ReadFloat has to return exactly -1.5 and no
    // tolerance is needed.
    w.WriteUnsigned(std::bit_cast<uint32_t>(-1.5f), 32);
    CBitStreamReader r(buf, sizeof buf);
    EXPECT_EQ(r.ReadSignedByte(), -2);
    EXPECT_EQ(r.ReadUnsignedShort(), 0xFFFFu);
    EXPECT_EQ(r.ReadLong(), INT32_MIN);
    EXPECT_EQ(r.ReadFloat(), -1.5f);
    // Going back to the start reads the same bits through the readers of opposite signedness: 0xFE
    // was -2 and is now 254, 0xFFFF was 65535 and is now -1.
    r.currentBit = 0;
    EXPECT_EQ(r.ReadByte(), 0xFEu);
    EXPECT_EQ(r.ReadSignedShort(), -1);
}

TEST(BitStream, FieldAcrossWordBoundary) {
    unsigned char buf[8];
    std::memset(buf, 0x5A, sizeof buf);
    CBitStreamWriter w(buf, sizeof buf);
    // Bits 28 to 35 lie half on each side of the 32-bit boundary: the low nibble 3 lands in the
    // top of byte 3, and the high nibble 0xC in the bottom of byte 4. The 0x5A fill makes a
    // disturbed neighbour visible.
    w.currentBit = 28;
    w.WriteUnsigned(0xC3, 8);
    // Neighbouring bits keep their old values.
    EXPECT_EQ(buf[3], 0x3A);  // low nibble of 0x5A kept, high nibble = 0x3
    EXPECT_EQ(buf[4], 0x5C);  // high nibble kept, low nibble = 0xC
    CBitStreamReader r(buf, sizeof buf);
    r.currentBit = 28;
    EXPECT_EQ(r.ReadUnsigned(8), 0xC3u);
}

TEST(BitStream, WideValueIsMaskedToItsField) {
    unsigned char buf[4] = {};
    CBitStreamWriter w(buf, sizeof buf);
    w.WriteUnsigned(0xFFFFFFFFu, 4);
    w.WriteUnsigned(0, 4);
    w.WriteSigned(-1000, 6);  // only 5 low bits and the sign
    w.WriteUnsigned(0, 2);
    EXPECT_EQ(buf[0], 0x0F);
    CBitStreamReader r(buf, sizeof buf);
    r.currentBit = 8;
    // -1000 is 0xFFFFFC18. Its low five bits are 24, the sign bit makes that 56, and 56 - 64 gives
    // -8. Out-of-range values are therefore cut, not clamped to -32.
    EXPECT_EQ(r.ReadSigned(6), static_cast<int32_t>((static_cast<uint32_t>(-1000) & 31u) | 0x20u) - 64);
    EXPECT_EQ(r.ReadUnsigned(2), 0u);
}

TEST(BitStream, ReadPastEndOverflowsAndYieldsZeros) {
    const unsigned char buf[1] = {0xFF};
    CBitStreamReader r(buf, 1);
    r.ReadBit();
    ASSERT_EQ(r.BitsLeft(), 7);
    // Seven bits remain and eight are asked for. The result is zero rather than the seven ones
    // still there, and the position jumps to the end.
    EXPECT_EQ(r.ReadUnsigned(8), 0u);
    EXPECT_TRUE(r.overflowed);
    EXPECT_EQ(r.currentBit, r.dataBits);
    EXPECT_EQ(r.ReadBit(), 0u);
    EXPECT_EQ(r.currentBit, r.dataBits);

    // Sticky: rewinding does not make reads work again.
    r.currentBit = 0;
    EXPECT_EQ(r.ReadUnsigned(4), 0u);
    EXPECT_EQ(r.ReadBit(), 0u);
    EXPECT_EQ(r.currentBit, 0);

    // A signed field cut by the end is zero as a whole, not its low part.
    CBitStreamReader s(buf, 1);
    EXPECT_EQ(s.ReadSigned(9), 0);
    EXPECT_TRUE(s.overflowed);

    // Every typed read past the end is zero.
    CBitStreamReader t(buf, 1);
    t.ReadBit();
    // This read sets the overflow, with 7 bits left for 32. The reads after it return zero from
    // the sticky state, whatever their width.
    EXPECT_EQ(t.ReadLong(), 0);
    EXPECT_EQ(t.ReadFloat(), 0.0f);
    EXPECT_EQ(t.ReadAngle(16), 0.0f);
    EXPECT_EQ(t.ReadCoord(), 0.0f);
}

TEST(BitStream, WritePastEndOverflowsAndWritesNothing) {
    unsigned char buf[2] = {0x00, 0x00};
    CBitStreamWriter w(buf, 2);
    w.WriteUnsigned(0x7F, 7);
    w.WriteUnsigned(0x3FF, 10);  // 17 bits > 16: refused as a whole
    EXPECT_TRUE(w.overflowed);
    EXPECT_EQ(w.currentBit, 16);
    EXPECT_EQ(buf[0], 0x7F);
    EXPECT_EQ(buf[1], 0x00);

    // Sticky: even a field that would fit is dropped afterwards.
    w.currentBit = 0;
    // Byte 0 still holds 0x7F, so a zero byte that got through would show up as a change.
    w.WriteUnsigned(0, 8);
    w.WriteOneBit(0);
    EXPECT_EQ(buf[0], 0x7F);
    EXPECT_EQ(w.currentBit, 0);

    unsigned char one = 0;
    CBitStreamWriter b(&one, 1);
    for (int i = 0; i < 8; ++i) b.WriteOneBit(1);
    b.WriteOneBit(1);
    EXPECT_TRUE(b.overflowed);
    EXPECT_EQ(b.currentBit, 8);
    EXPECT_EQ(one, 0xFF);
}

TEST(BitStream, BitCountIsBoundedByTheBuffer) {
    const unsigned char buf[2] = {0xFF, 0xFF};
    // The third argument is a length in bits. 1000 is cut to the 16 the buffer holds, while 12 is
    // kept, and the set bits 12 to 15 then count as beyond the end.
    CBitStreamReader r(buf, 2, 1000);
    EXPECT_EQ(r.dataBits, 16);
    CBitStreamReader limited(buf, 2, 12);
    EXPECT_EQ(limited.ReadUnsigned(12), 0xFFFu);
    EXPECT_EQ(limited.ReadBit(), 0u);
    EXPECT_TRUE(limited.overflowed);
}

TEST(BitStream, TailAccessStaysInsideOddSizedBuffers) {
    // Sizes that are not multiples of four; the sanitizer reports any touch
    // of the bytes after them.
    for (size_t n : {1u, 2u, 3u, 5u, 6u, 7u, 9u, 13u}) {
        auto buf = ExactBuffer(n, 0);
        CBitStreamWriter w(buf.get(), static_cast<int32_t>(n));
        int32_t i = 0;
        while (w.BitsLeft() > 0) {
            // The widths run 1, 8, 15, 22, 29, 4 and so on, cut to what is left, so the last field
            // ends exactly on the buffer's last bit. For n = 5 they are 1, 8, 15 and 16.
            const int32_t width = std::min<int32_t>(1 + (i * 7) % 32, w.BitsLeft());
            w.WriteUnsigned(0xFFFFFFFFu, width);
            ++i;
        }
        EXPECT_FALSE(w.overflowed);
        for (size_t k = 0; k < n; ++k) EXPECT_EQ(buf[k], 0xFF) << n << " byte " << k;

        CBitStreamReader r(buf.get(), static_cast<int32_t>(n));
        // Starts at most 32 bits before the end, the widest single read. With n = 5 that is bit 8;
        // with n = 1 it is bit 0 and the width is 8.
        r.currentBit = static_cast<int32_t>(n * 8) - std::min<int32_t>(32, static_cast<int32_t>(n * 8));
        const int32_t width = r.BitsLeft();
        EXPECT_EQ(r.ReadUnsigned(width), width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        EXPECT_FALSE(r.overflowed);
        EXPECT_EQ(r.ReadUnsigned(1), 0u);
        EXPECT_TRUE(r.overflowed);

        // A write of one byte at the very end, over a word that runs past it.
        CBitStreamWriter tail(buf.get(), static_cast<int32_t>(n));
        tail.currentBit = static_cast<int32_t>(n * 8) - 8;
        // The buffer is all ones by now, so 0x12 comes out right only if the write clears bits as
        // well as setting them.
        tail.WriteUnsigned(0x12, 8);
        EXPECT_EQ(buf[n - 1], 0x12);
    }
}

TEST(BitStream, Coordinates) {
    struct Case {
        bool hasInt, hasFrac, negative;
        uint32_t intBits, fracBits;
        float value;
        // Bits the reader must consume: two flags, a sign if either part is present, 14 for the
        // integer and 5 for the fraction. That gives 2, 8, 17 or 22.
        int32_t length;
    };
    const Case cases[] = {
        {false, false, false, 0, 0, 0.0f, 2},
        {true, true, true, 9, 16, -10.5f, 22},
        {true, false, false, 0, 0, 1.0f, 17},
        {false, true, false, 0, 31, 31.0f / 32.0f, 8},
        {false, true, true, 0, 1, -1.0f / 32.0f, 8},
        {true, true, false, 16383, 31, 16384.0f + 31.0f / 32.0f, 22},
        {true, true, true, 16383, 31, -(16384.0f + 31.0f / 32.0f), 22},
    };
    for (const Case& c : cases) {
        unsigned char buf[8] = {};
        CBitStreamWriter w(buf, sizeof buf);
        // Three bits in front put the coordinate off byte alignment. The marker behind it shows
        // that the reader stopped at the right bit.
        w.WriteUnsigned(5, 3);
        PutCoord(w, c.hasInt, c.hasFrac, c.negative, c.intBits, c.fracBits);
        w.WriteUnsigned(0x2A, 6);  // a marker right behind the coordinate
        CBitStreamReader r(buf, sizeof buf);
        r.currentBit = 3;
        EXPECT_EQ(r.ReadCoord(), c.value);
        EXPECT_EQ(r.currentBit, 3 + c.length);
        EXPECT_EQ(r.ReadUnsigned(6), 0x2Au);
    }

    // A coordinate cut by the end of the stream is zero: integer present,
    // no fraction, positive, then only 13 of the 14 integer bits.
    const unsigned char buf[2] = {0xF9, 0xFF};
    CBitStreamReader r(buf, 2);
    EXPECT_EQ(r.ReadCoord(), 0.0f);
    EXPECT_TRUE(r.overflowed);
}

TEST(BitStream, CoordVectorReadsPresenceBitsFirst) {
    unsigned char buf[16] = {};
    CBitStreamWriter w(buf, sizeof buf);
    w.WriteOneBit(0);
    w.WriteOneBit(1);
    w.WriteOneBit(1);
    PutCoord(w, true, false, true, 2, 0);   // y = -3
    PutCoord(w, false, true, false, 0, 8);  // z = 0.25
    // Starting from 9 shows that an absent component is set to zero and not left as it was. Here x
    // has no presence bit and sends no coordinate at all.
    Vector v(9, 9, 9);
    CBitStreamReader r(buf, sizeof buf);
    r.ReadCoordVector(v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, -3.0f);
    EXPECT_EQ(v.z, 0.25f);
    EXPECT_EQ(r.currentBit, w.currentBit);
}

TEST(BitStream, Angles) {
    struct Case {
        float degrees;
        int32_t bits;
        uint32_t stored;
    };
    // The stored number is degrees * 2^bits / 360, cut toward zero and then wrapped to the width.
    // -90 in 8 bits is -64, stored as 256 - 64 = 192; 765 gives 544, which wraps to 32; -0.5 gives
    // -0.36, which becomes 0 and not 255. NaN and infinity store 0.
    const Case cases[] = {
        {360.0f, 8, 0},        {-90.0f, 8, 192}, {90.0f, 16, 16384}, {359.9f, 8, 255},
        {-0.5f, 8, 0},         {765.0f, 8, 32},  {180.0f, 1, 1},     {-180.0f, 31, 1u << 30},
        {45.0f, 32, 1u << 29}, {NAN, 16, 0},     {INFINITY, 16, 0},  {-720.0f, 12, 0},
    };
    for (const Case& c : cases) {
        unsigned char buf[8] = {};
        CBitStreamWriter w(buf, sizeof buf);
        w.WriteAngle(c.degrees, c.bits);
        CBitStreamReader r(buf, sizeof buf);
        EXPECT_EQ(r.ReadUnsigned(c.bits), c.stored) << c.degrees << " in " << c.bits;
    }
    // Huge finite angles stay defined and inside the field.
    unsigned char buf[8] = {};
    CBitStreamWriter w(buf, sizeof buf);
    // The number stored for such an angle is left open; the test checks only that the next byte is
    // intact.
    w.WriteAngle(3.0e38f, 8);
    w.WriteUnsigned(0xAB, 8);
    EXPECT_EQ(buf[1], 0xAB);

    struct ReadCase {
        uint32_t stored;
        int32_t bits;
        float degrees;
    };
    // Reading scales the other way, stored * 360 / 2^bits: 192 in 8 bits gives 270. The result
    // lies in 0 up to but not including 360, so a written -90 comes back as 270.
    const ReadCase reads[] = {{192, 8, 270.0f}, {16384, 16, 90.0f}, {1, 16, 360.0f / 65536.0f}, {0, 8, 0.0f}};
    for (const ReadCase& c : reads) {
        unsigned char b[8] = {};
        CBitStreamWriter ww(b, sizeof b);
        ww.WriteUnsigned(c.stored, c.bits);
        CBitStreamReader r(b, sizeof b);
        EXPECT_EQ(r.ReadAngle(c.bits), c.degrees);
    }
}

TEST(BitStream, Strings) {
    // The length is passed in because the text holds zero bytes, at which strlen would stop.
    auto put = [](CBitStreamWriter& w, const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) w.WriteUnsigned(static_cast<unsigned char>(s[i]), 8);
    };
    unsigned char buf[32] = {};
    CBitStreamWriter w(buf, sizeof buf);
    w.WriteOneBit(1);  // strings need not be byte-aligned
    put(w, "abcde\0xy\0", 9);

    CBitStreamReader r(buf, sizeof buf);
    r.ReadBit();
    char small[4];
    int32_t length = -1;
    // Four bytes leave room for three characters and the terminator. A string that does not fit
    // returns false, but its remainder is still consumed so that the next read starts at "xy".
    EXPECT_FALSE(r.ReadString(small, sizeof small, false, &length));
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(r.currentBit, 1 + 6 * 8);  // read through the terminator
    char next[8];
    EXPECT_TRUE(r.ReadString(next, sizeof next, false, &length));
    EXPECT_STREQ(next, "xy");
    EXPECT_EQ(length, 2);

    unsigned char lines[16] = {};
    CBitStreamWriter lw(lines, sizeof lines);
    put(lw, "ab\ncd\0", 6);
    CBitStreamReader lr(lines, sizeof lines);
    char out[16];
    // With the line flag set, a newline ends the string just as a zero does, and it is consumed
    // without being stored.
    EXPECT_TRUE(lr.ReadString(out, sizeof out, true));
    EXPECT_STREQ(out, "ab");
    EXPECT_TRUE(lr.ReadString(out, sizeof out, true));
    EXPECT_STREQ(out, "cd");

    // No terminator before the end: overflow, yet a terminated buffer.
    const unsigned char raw[3] = {'h', 'i', '!'};
    CBitStreamReader rr(raw, 3);
    // The fill ensures that the terminator after "hi!" comes from ReadString and not from earlier
    // contents.
    std::memset(out, 'Z', sizeof out);
    EXPECT_FALSE(rr.ReadString(out, sizeof out, false, &length));
    EXPECT_STREQ(out, "hi!");
    EXPECT_TRUE(rr.overflowed);

    // Exactly seven bits left: they make one last character, then the
    // overflow ends the string.
    unsigned char cut[2] = {'A', 'B'};
    CBitStreamReader cr(cut, 2, 15);
    EXPECT_FALSE(cr.ReadString(out, sizeof out));
    EXPECT_STREQ(out, "AB");
    EXPECT_EQ(cr.currentBit, 15);
    // The top bit is the one lost: 0xC1 with its top bit cut reads as 'A'.
    unsigned char high[2] = {'x', 0xC1};
    CBitStreamReader hr(high, 2, 15);
    EXPECT_FALSE(hr.ReadString(out, sizeof out));
    EXPECT_STREQ(out, "xA");
    // Fewer than seven bits left: nothing more is kept.
    CBitStreamReader sr(cut, 2, 14);
    EXPECT_FALSE(sr.ReadString(out, sizeof out));
    EXPECT_STREQ(out, "A");

    // No room at all: nothing is written, the string is consumed.
    CBitStreamReader zr(buf, sizeof buf);
    zr.ReadBit();
    char untouched = 'Q';
    EXPECT_FALSE(zr.ReadString(&untouched, 0));
    EXPECT_EQ(untouched, 'Q');
    EXPECT_EQ(zr.currentBit, 1 + 6 * 8);
}

TEST(BitStream, ReadBytesCopiesInStreamOrder) {
    unsigned char src[24];
    // The factor 37 is odd, so all 24 bytes differ and a byte copied from the wrong place is
    // noticed.
    for (int i = 0; i < 24; ++i) src[i] = static_cast<unsigned char>(i * 37 + 1);
    for (int32_t offset : {0, 3, 8, 13}) {
        for (int32_t nBits : {0, 5, 8, 31, 32, 67, 120}) {
            unsigned char buf[32] = {};
            CBitStreamWriter w(buf, sizeof buf);
            w.currentBit = offset;
            for (int32_t k = 0; k < nBits; ++k) w.WriteOneBit((src[k / 8] >> (k % 8)) & 1u);
            // Destination at an odd address exercises the unaligned head.
            unsigned char dst[20] = {};
            CBitStreamReader r(buf, sizeof buf);
            r.currentBit = offset;
            EXPECT_TRUE(r.ReadBytes(dst + 1, nBits));
            EXPECT_EQ(r.currentBit, offset + nBits);
            for (int32_t k = 0; k < nBits / 8; ++k) ASSERT_EQ(dst[1 + k], src[k]) << offset << "/" << nBits;
            if (nBits % 8) {
                // The last partial byte holds its bits at the bottom and zeros above. For nBits =
                // 67 that is three bits of src[8], which is 41, so the expected byte is 1.
                EXPECT_EQ(dst[1 + nBits / 8], src[nBits / 8] & ((1u << (nBits % 8)) - 1));
            }
            EXPECT_EQ(dst[0], 0);
        }
    }
    unsigned char dst[8];
    std::memset(dst, 0xEE, sizeof dst);
    // Four bytes hold 32 bits, so a request for 40 fails as a whole. The five bytes it would have
    // filled are zeroed, and the sixth keeps its fill.
    CBitStreamReader r(src, 4);
    EXPECT_FALSE(r.ReadBytes(dst, 40));
    EXPECT_TRUE(r.overflowed);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dst[i], 0);
    EXPECT_EQ(dst[5], 0xEE);
}
