// The user-command wire format: exact bits for a table of commands against
// references, round trips, truncated streams and the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/usercmd.h"
#include "lattice/bitstream.h"
#include "lattice/checksum_md5.h"

namespace {

// The bits a writer produced, in stream order, as '0'/'1'.
std::string StreamBits(const CBitStreamWriter& w) {
    // Bit i sits in byte i / 8 at position i % 8, lowest first, so stream bit 10 is bit 2 of the
    // second byte. The loop stops at currentBit, which leaves the unused tail of the buffer out of
    // the comparison.
    std::string s;
    for (int32_t i = 0; i < w.currentBit; ++i) s += ((w.data[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
    return s;
}

// One field as it goes on the wire: low bit first.
std::string F(uint32_t value, int32_t width) {
    // F(5, 6) gives "101000". A negative value passed as uint32_t yields its two's complement
    // bits, cut to the width.
    std::string s;
    for (int32_t i = 0; i < width; ++i) s += ((value >> i) & 1) ? '1' : '0';
    return s;
}
std::string Zeros(int32_t n) { return std::string(static_cast<size_t>(n), '0'); }

// Sets just the two counters. The other fields keep the default constructor's values, so a test
// assigns only what it wants to see on the wire.
CUserCmd Cmd(int32_t number, int32_t tick) {
    CUserCmd c;
    c.number = number;
    c.tick = tick;
    return c;
}

// Encodes one command against a reference as soon as it is built. The writer keeps a pointer into
// bytes, so the buffer must stay in place and keep its size while the writer is in use.
struct Encoded {
    // 64 bytes hold 512 bits, about twice the longest command of 255, so a correct writer does not
    // overflow here.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(64, 0);
    CBitStreamWriter writer;
    Encoded(const CUserCmd& to, const CUserCmd& from) {
        writer.StartWriting(bytes.data(), static_cast<int32_t>(bytes.size()));
        UserCmd_WriteDelta(&writer, &to, &from);
    }
    // Decodes with a new reader on each call, so repeated calls start at bit 0. The reference must
    // be the one used for encoding, since fields that were not sent are taken from it.
    CUserCmd Decode(const CUserCmd& from) const {
        // The limit is the number of bits written, not the buffer size. A reader that takes one
        // bit too many overflows, and one that stops early fails the position check below.
        CBitStreamReader reader(bytes.data(), static_cast<int32_t>(bytes.size()), writer.currentBit);
        CUserCmd out;
        UserCmd_ReadDelta(&reader, &out, &from);
        // EXPECT is used because an ASSERT returns from the function without a value, which does
        // not compile in one that returns a command.
        EXPECT_FALSE(reader.overflowed);
        EXPECT_EQ(reader.currentBit, writer.currentBit) << "the reader takes exactly what the writer wrote";
        return out;
    }
};

// One row of the table: encoding to against from must give exactly bits. The text in what labels a
// failure.
struct WireCase {
    const char* what;
    CUserCmd to;
    CUserCmd from;
    std::string bits;
};

// Builds the rows that both the exact-bits test and the decoding test walk. Presence bits run in
// the order number, tick, pitch, yaw, roll, forward, side, up, buttons, impulse, weapon, mouse x,
// mouse y: 13 in total, plus one for the variant when the weapon is sent.
std::vector<WireCase> WireCases() {
    std::vector<WireCase> cases;
    // Cmd(10, 101) directly follows this reference, so number and tick cost one zero bit each in
    // the cases that use the pair.
    const CUserCmd ref = Cmd(9, 100);
    // Number and tick consecutive, nothing else: one bit per field.
    cases.push_back({"unchanged", Cmd(10, 101), ref, Zeros(13)});
    // Number 10 is not 8 + 1, so it goes in full behind a one bit. Tick 101 still follows 100 and
    // stays a single zero.
    cases.push_back({"number jumps", Cmd(10, 101), Cmd(8, 100), "1" + F(10, 32) + Zeros(12)});
    cases.push_back({"tick jumps", Cmd(10, 250), ref, "0" + ("1" + F(250, 32)) + Zeros(11)});
    {
        CUserCmd c = Cmd(10, 101);
        // Angles are scaled to steps of a full turn and lose their fraction: -10 * 65536 / 360 is
        // -1820.4, cut to -1820, which in 16 bits is 63716. Yaw 90 is a quarter turn, 16384, and
        // roll 45 in eight bits is 32.
        c.view_angles = QAngle(-10.0f, 90.0f, 45.0f);
        cases.push_back({"angles", c, ref,
                         "00" + ("1" + F(63716, 16)) + ("1" + F(16384, 16)) + ("1" + F(32, 8)) + Zeros(8)});
    }
    {
        CUserCmd c = Cmd(10, 101);
        // One step is 360 / 256, about 1.41 degrees. The change test compares the unrounded
        // angles, so the roll counts as changed and is sent, although its value is 0.
        c.view_angles.z = 1.0f;  // below one step of eight bits
        cases.push_back({"roll of one degree", c, ref, "0000" + ("1" + F(0, 8)) + Zeros(8)});
    }
    {
        CUserCmd c = Cmd(10, 101);
        // Moves travel as whole numbers in 16 bits with the fraction dropped: 450.7 becomes 450,
        // and -320 becomes 65536 - 320 = 0xFEC0.
        c.forward_move = 450.7f;
        c.side_move = -0.5f;  // differs from 0, sent as 0
        c.up_move = -320.0f;
        cases.push_back(
            {"moves", c, ref,
             Zeros(5) + ("1" + F(450, 16)) + ("1" + F(0, 16)) + ("1" + F(0xFEC0, 16)) + Zeros(5)});
    }
    {
        CUserCmd c = Cmd(10, 101);
        // Bit 25 is set as well as bits 0 and 3, so a button field narrower than 26 bits would
        // fail here. Impulse 201 does the same for its eighth bit.
        c.buttons = 0x2000009;
        c.impulse = 201;
        cases.push_back({"buttons and impulse", c, ref,
                         Zeros(8) + ("1" + F(0x2000009, 32)) + ("1" + F(201, 8)) + Zeros(3)});
    }
    {
        CUserCmd c = Cmd(10, 101);
        // 1500 needs all 11 bits of the weapon field, whose largest value is 2047. The variant's
        // six bits reach 63.
        c.weapon_index = 1500;
        c.weapon_variant = 5;
        cases.push_back(
            {"weapon and variant", c, ref, Zeros(10) + "1" + F(1500, 11) + "1" + F(5, 6) + Zeros(2)});
        // The weapon changed but the variant equals the reference's 0. Its presence bit is still
        // written, as a zero, because a weapon that is sent is followed by that bit.
        CUserCmd sameVariant = c;
        sameVariant.weapon_variant = 0;
        cases.push_back(
            {"weapon, same variant", sameVariant, ref, Zeros(10) + "1" + F(1500, 11) + "0" + Zeros(2)});
    }
    {
        // A new variant of the weapon already chosen is not sent.
        CUserCmd from = ref;
        // With equal weapon indices even the variant's presence bit is left out, so the total
        // stays 13 bits rather than 14.
        from.weapon_index = 7;
        from.weapon_variant = 1;
        CUserCmd c = Cmd(10, 101);
        c.weapon_index = 7;
        c.weapon_variant = 2;
        cases.push_back({"variant alone", c, from, Zeros(13)});
    }
    {
        CUserCmd c = Cmd(10, 101);
        c.mouse_dx = -2;
        c.mouse_dy = 300;
        cases.push_back({"mouse", c, ref, Zeros(11) + ("1" + F(0xFFFE, 16)) + ("1" + F(300, 16))});
    }
    {
        // Every field present against an empty reference: the longest command.
        CUserCmd c = Cmd(77, 5000);
        // Each field set here differs from the zeroed reference, and 77 and 5000 are not its
        // successors 1 and 1, so nothing can be left out. The fractions of the angles are dropped:
        // 1820.4, 3640.9 and 21.3 go out as 1820, 3640 and 21.
        c.view_angles = QAngle(10.0f, 20.0f, 30.0f);
        c.forward_move = 1.0f;
        c.side_move = 2.0f;
        c.up_move = 3.0f;
        c.buttons = 1;
        c.impulse = 1;
        c.weapon_index = 1;
        c.weapon_variant = 1;
        c.mouse_dx = 1;
        c.mouse_dy = 1;
        std::string bits = ("1" + F(77, 32)) + ("1" + F(5000, 32)) + ("1" + F(1820, 16)) +
                           ("1" + F(3640, 16)) + ("1" + F(21, 8)) + ("1" + F(1, 16)) + ("1" + F(2, 16)) +
                           ("1" + F(3, 16)) + ("1" + F(1, 32)) + ("1" + F(1, 8)) + ("1" + F(1, 11)) +
                           ("1" + F(1, 6)) + ("1" + F(1, 16)) + ("1" + F(1, 16));
        // Keep this case last: the length check in the exact-bits test picks it with back().
        cases.push_back({"everything", c, CUserCmd(), bits});
    }
    return cases;
}

TEST(UserCmdWire, EachCommandGivesExactlyItsBits) {
    for (const WireCase& c : WireCases()) {
        SCOPED_TRACE(c.what);
        Encoded e(c.to, c.from);
        EXPECT_FALSE(e.writer.overflowed);
        EXPECT_EQ(StreamBits(e.writer), c.bits);
    }
    // The longest command is 14 presence bits and 241 value bits.
    EXPECT_EQ(WireCases().back().bits.size(), 14u + 241u);
}

// The variant is not compared because the "variant alone" case deliberately loses it. Angles are
// left out too, since they come back rounded to a wire step; the next tests cover both.
TEST(UserCmdWire, DecodingGivesTheQuantisedFieldsBack) {
    for (const WireCase& c : WireCases()) {
        SCOPED_TRACE(c.what);
        const CUserCmd out = Encoded(c.to, c.from).Decode(c.from);
        EXPECT_EQ(out.number, c.to.number);
        EXPECT_EQ(out.tick, c.to.tick);
        EXPECT_EQ(out.buttons, c.to.buttons);
        EXPECT_EQ(out.impulse, c.to.impulse);
        EXPECT_EQ(out.weapon_index, c.to.weapon_index);
        EXPECT_EQ(out.mouse_dx, c.to.mouse_dx);
        EXPECT_EQ(out.mouse_dy, c.to.mouse_dy);
        EXPECT_EQ(out.forward_move, std::trunc(c.to.forward_move));
        // trunc(-0.5f) is -0.0f, and adding 0.0f turns it into +0.0f. The comparison would accept
        // either zero; the sign itself is checked in the next test.
        EXPECT_EQ(out.side_move, std::trunc(c.to.side_move) + 0.0f);
        EXPECT_EQ(out.up_move, std::trunc(c.to.up_move));
        // The seed has no bits in the stream. The reader derives it from the decoded number, so
        // both ends agree without sending it.
        EXPECT_EQ(out.seed, UserCmd_SeedFromNumber(c.to.number));
    }
}

TEST(UserCmdWire, SpecificValuesDecodeAsTheServerSeesThem) {
    CUserCmd c = Cmd(10, 101);
    c.view_angles = QAngle(-10.0f, 0.0f, 45.0f);
    c.forward_move = 450.7f;
    c.side_move = -0.5f;
    const CUserCmd ref = Cmd(9, 100);
    const CUserCmd out = Encoded(c, ref).Decode(ref);
    // Pitch -10 comes back as its positive equivalent, 63716 steps of 360 / 65536 degrees, because
    // decoded angles lie from 0 up to 360.
    EXPECT_FLOAT_EQ(out.view_angles.x, 350.0024f);
    EXPECT_EQ(out.view_angles.x, static_cast<float>(63716.0 * 360.0 / 65536.0));
    EXPECT_EQ(out.view_angles.y, 0.0f);
    EXPECT_EQ(out.view_angles.z, 45.0f);
    EXPECT_EQ(out.forward_move, 450.0f);
    EXPECT_EQ(out.side_move, 0.0f);
    // The move is sent as the integer 0, which carries no sign, so -0.5 must not come back as
    // negative zero.
    EXPECT_FALSE(std::signbit(out.side_move));

    // The variant that was not sent stays the reference's.
    CUserCmd from = ref;
    from.weapon_index = 7;
    from.weapon_variant = 1;
    CUserCmd to = Cmd(10, 101);
    to.weapon_index = 7;
    to.weapon_variant = 2;
    EXPECT_EQ(Encoded(to, from).Decode(from).weapon_variant, 1);
}

TEST(UserCmdWire, DecodingTwiceGivesTheSameCommandAndSeed) {
    CUserCmd c = Cmd(4242, 31337);
    c.view_angles = QAngle(12.5f, 271.0f, -3.0f);
    c.buttons = 0x3FFFFFF;
    const Encoded e(c, CUserCmd());
    const CUserCmd a = e.Decode(CUserCmd());
    const CUserCmd b = e.Decode(CUserCmd());
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.view_angles, b.view_angles);
    EXPECT_EQ(a.buttons, b.buttons);
    EXPECT_EQ(a.seed, b.seed);
}

TEST(UserCmdWire, TheSeedIsTheDigestOfTheNumberWithoutItsTopBit) {
    // Negative numbers go through the same cast to unsigned, so -5 is hashed as 4294967291.
    // Clearing the digest's top bit keeps the seed non-negative as an int32_t.
    for (int32_t n : {0, 1, 89, 90, 123456, -5, INT32_MAX}) {
        const int32_t seed = UserCmd_SeedFromNumber(n);
        EXPECT_EQ(static_cast<uint32_t>(seed), MD5_RandomFromSeed(static_cast<uint32_t>(n)) & 0x7FFFFFFFu)
            << n;
        EXPECT_GE(seed, 0) << n;
    }
    EXPECT_NE(UserCmd_SeedFromNumber(1), UserCmd_SeedFromNumber(2));
}

// Commands whose every field is already on the wire grid survive any number
// of trips unchanged, against any reference.
TEST(UserCmdWire, GridCommandsRoundTripExactlyAgainstEachOther) {
    // A fixed start value makes the generator repeat the same sequence on each run.
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so eight are dropped.
        // Results therefore have 24 bits.
        return state >> 8;
    };
    CUserCmd previous;
    for (int i = 0; i < 2000; ++i) {
        CUserCmd c;
        // About three numbers in four follow the previous one, which exercises the one-bit form;
        // the rest jump and mostly need the full value.
        c.number = (next() & 3) ? previous.number + 1 : static_cast<int32_t>(next());
        c.tick = (next() & 3) ? previous.tick + 1 : static_cast<int32_t>(next() & 0xFFFFF);
        // The order in which arguments are evaluated is up to the compiler, so the drawn angles
        // may differ between builds. Each is still a whole number of steps, and k * 45 / 8192 fits
        // a float exactly for 16-bit k, which is what allows exact comparison later.
        c.view_angles = QAngle(
            static_cast<float>((next() & 0xFFFF) * (360.0 / 65536.0)),
            (next() & 1) ? previous.view_angles.y : static_cast<float>((next() & 0xFFFF) * (360.0 / 65536.0)),
            static_cast<float>((next() & 0xFF) * (360.0 / 256.0)));
        c.forward_move =
            (next() & 1) ? previous.forward_move : static_cast<float>(static_cast<int16_t>(next()));
        c.side_move = static_cast<float>(static_cast<int16_t>(next()));
        c.up_move = (next() & 1) ? 0.0f : static_cast<float>(static_cast<int16_t>(next()));
        c.buttons = (next() & 1) ? previous.buttons : static_cast<int32_t>(next() << 7);
        c.impulse = static_cast<uint8_t>((next() & 3) ? 0 : next());
        c.weapon_index = (next() & 1) ? previous.weapon_index : static_cast<int32_t>(next() & 2047);
        // The variant may change only together with the weapon. Otherwise it would not be sent and
        // the exact comparison below would fail.
        c.weapon_variant = c.weapon_index == previous.weapon_index ? previous.weapon_variant
                                                                   : static_cast<int32_t>(next() & 63);
        c.mouse_dx = static_cast<int16_t>(next());
        c.mouse_dy = (next() & 1) ? previous.mouse_dy : static_cast<int16_t>(next());
        c.seed = UserCmd_SeedFromNumber(c.number);

        const CUserCmd out = Encoded(c, previous).Decode(previous);
        ASSERT_EQ(out.number, c.number) << i;
        ASSERT_EQ(out.tick, c.tick) << i;
        ASSERT_EQ(out.view_angles, c.view_angles) << i;
        ASSERT_EQ(out.forward_move, c.forward_move) << i;
        ASSERT_EQ(out.side_move, c.side_move) << i;
        ASSERT_EQ(out.up_move, c.up_move) << i;
        ASSERT_EQ(out.buttons, c.buttons) << i;
        ASSERT_EQ(out.impulse, c.impulse) << i;
        ASSERT_EQ(out.weapon_index, c.weapon_index) << i;
        ASSERT_EQ(out.weapon_variant, c.weapon_variant) << i;
        ASSERT_EQ(out.mouse_dx, c.mouse_dx) << i;
        ASSERT_EQ(out.mouse_dy, c.mouse_dy) << i;
        ASSERT_EQ(out.seed, c.seed) << i;
        // The decoded command, not the generated one, becomes the next reference, as it would for
        // a receiver that decodes one command after another.
        previous = out;
    }
}

// The server echoes decoded angles back in later commands: every decoded
// angle must encode to the same step again.
TEST(UserCmdWire, DecodedAnglesEncodeToTheirOwnStep) {
    // Covers the 65536 possible 16-bit steps. Writing drops the fraction, so a decoded angle even
    // slightly below its step would encode as the step before it.
    for (uint32_t raw = 0; raw < 65536; ++raw) {
        unsigned char bytes[4] = {};
        CBitStreamWriter w(bytes, 4);
        w.WriteUnsigned(raw, 16);
        CBitStreamReader r(bytes, 4);
        const float degrees = r.ReadAngle(16);
        ASSERT_GE(degrees, 0.0f);
        ASSERT_LT(degrees, 360.0f);
        unsigned char again[4] = {};
        CBitStreamWriter w2(again, 4);
        w2.WriteAngle(degrees, 16);
        ASSERT_EQ(std::memcmp(bytes, again, 4), 0) << raw;
    }
}

TEST(UserCmdWire, MovesBeyondSixteenBitsAreHeldAtTheEnds) {
    // Cutting to 16 bits without a limit would turn 32768 into -32768 and 40000 into -25536. The
    // limit applies after the fraction goes, so -32767.9 gives -32767, and NaN gives 0.
    const struct {
        float move;
        float sent;
    } cases[] = {{32767.0f, 32767.0f},   {32768.0f, 32767.0f},   {40000.0f, 32767.0f}, {1e10f, 32767.0f},
                 {-32768.0f, -32768.0f}, {-40000.0f, -32768.0f}, {-1e30f, -32768.0f},  {-32767.9f, -32767.0f},
                 {std::nanf(""), 0.0f},  {INFINITY, 32767.0f}};
    for (const auto& c : cases) {
        CUserCmd to = Cmd(1, 1);
        to.forward_move = c.move;
        EXPECT_EQ(Encoded(to, CUserCmd()).Decode(CUserCmd()).forward_move, c.sent) << c.move;
    }
}

TEST(UserCmdWire, ATruncatedStreamLeavesTheMissingFieldsAtTheReference) {
    CUserCmd ref = Cmd(41, 900);
    ref.buttons = 0x44;
    ref.mouse_dy = -9;
    CUserCmd to = Cmd(100, 2000);
    to.view_angles.y = 90.0f;
    to.buttons = 0x1;
    to.mouse_dy = 5;
    const Encoded e(to, ref);
    // Cut inside the yaw's value: number and tick arrive, the rest does not.
    const int32_t cut = 33 + 33 + 1 + 1 + 5;
    // The limit is 73 bits: 33 each for number and tick, a zero for pitch, the yaw's presence bit
    // and five of its 16 value bits.
    CBitStreamReader reader(e.bytes.data(), static_cast<int32_t>(e.bytes.size()), cut);
    CUserCmd out;
    UserCmd_ReadDelta(&reader, &out, &ref);
    EXPECT_TRUE(reader.overflowed);
    EXPECT_EQ(out.number, 100);
    EXPECT_EQ(out.tick, 2000);
    EXPECT_EQ(out.view_angles.y, 0.0f);
    EXPECT_EQ(out.buttons, 0x44);
    EXPECT_EQ(out.mouse_dy, -9);
    // The seed is still computed when the stream runs out, from the number that did arrive.
    EXPECT_EQ(out.seed, UserCmd_SeedFromNumber(100));

    // Nothing at all: the reference's next command.
    CBitStreamReader empty(e.bytes.data(), 0);
    // out still holds 100 and 2000 from the previous read, so this also shows that old contents
    // are overwritten. Missing presence bits act as zeros: 41 + 1 and 900 + 1.
    UserCmd_ReadDelta(&empty, &out, &ref);
    EXPECT_EQ(out.number, 42);
    EXPECT_EQ(out.tick, 901);
    EXPECT_EQ(out.buttons, 0x44);
}

TEST(UserCmdRecord, CopiesCarryEveryFieldAndSelfCopyChangesNothing) {
    CUserCmd a = Cmd(3, 4);
    a.view_angles = QAngle(1.0f, 2.0f, 3.0f);
    a.impulse = 9;
    // Set by hand rather than derived from number 3, so the copy has to carry the stored value.
    a.seed = 77;
    a.mouse_dx = -1;
    a.predicted = true;
    CUserCmd b;
    b = a;
    EXPECT_EQ(b.number, 3);
    EXPECT_EQ(b.view_angles, a.view_angles);
    EXPECT_EQ(b.seed, 77);
    EXPECT_EQ(b.mouse_dx, -1);
    EXPECT_TRUE(b.predicted);
    // The reference makes source and target the same object, so the assignment must cope with
    // reading what it is writing.
    CUserCmd& self = b;
    b = self;
    EXPECT_EQ(b.impulse, 9);
    // The tests above pass CUserCmd() as a zeroed reference and depend on these defaults.
    const CUserCmd empty;
    EXPECT_EQ(empty.number, 0);
    EXPECT_EQ(empty.buttons, 0);
    EXPECT_FALSE(empty.predicted);
}

}  // namespace

namespace {

// The inverted writers: the plain layout, moves and mouse deltas with their
// signs turned, and a change test that sends such a field unless the
// receiver's copy matches it whichever way round it holds the reference.
TEST(UserCmdInverted, BitsForAReferenceTheReceiverMayHoldEitherWay) {
    using Writer = void (*)(CBitStreamWriter*, const CUserCmd*, const CUserCmd*);
    // The Before values go into the reference, the others into the command being written. Fields
    // not listed stay equal to the reference's or directly follow it.
    struct Case {
        const char* what;
        Writer write;
        float forward, forwardBefore;
        int16_t mouseX, mouseXBefore;
        std::string bits;
    };
    // 450 is sent as -450 whether the reference holds 0, 450 or -450, since the receiver may have
    // either sign. Only zero is the same both ways and can be left out. Negating -32768 gives
    // 32768, which does not fit, so 32767 is sent. The writer used after the inversion keeps
    // normal signs but still resends an unchanged nonzero value; the plain one omits it.
    const Case cases[] = {
        {"inverted, new move", &UserCmd_WriteDeltaInverted, 450.0f, 0.0f, 0, 0,
         Zeros(5) + "1" + F(static_cast<uint16_t>(-450), 16) + Zeros(7)},
        {"inverted, same move", &UserCmd_WriteDeltaInverted, 450.0f, 450.0f, 0, 0,
         Zeros(5) + "1" + F(static_cast<uint16_t>(-450), 16) + Zeros(7)},
        {"inverted, reversed move", &UserCmd_WriteDeltaInverted, 450.0f, -450.0f, 0, 0,
         Zeros(5) + "1" + F(static_cast<uint16_t>(-450), 16) + Zeros(7)},
        {"inverted, still", &UserCmd_WriteDeltaInverted, 0.0f, 0.0f, 0, 0, Zeros(13)},
        {"inverted, mouse at the end of the range", &UserCmd_WriteDeltaInverted, 0.0f, 0.0f, -32768, 5,
         Zeros(11) + "1" + F(32767, 16) + "0"},
        {"inverted, mouse the same", &UserCmd_WriteDeltaInverted, 0.0f, 0.0f, 7, 7,
         Zeros(11) + "1" + F(static_cast<uint16_t>(-7), 16) + "0"},
        {"after the inversion, same move", &UserCmd_WriteDeltaAfterInverted, 450.0f, 450.0f, 7, 7,
         Zeros(5) + "1" + F(450, 16) + Zeros(5) + "1" + F(7, 16) + "0"},
        {"after the inversion, still", &UserCmd_WriteDeltaAfterInverted, 0.0f, 0.0f, 0, 0, Zeros(13)},
        {"plain, same move", &UserCmd_WriteDelta, 450.0f, 450.0f, 7, 7, Zeros(13)},
    };
    for (const Case& c : cases) {
        CUserCmd from = Cmd(9, 100);
        from.forward_move = c.forwardBefore;
        from.mouse_dx = c.mouseXBefore;
        CUserCmd to = Cmd(10, 101);
        to.forward_move = c.forward;
        to.mouse_dx = c.mouseX;
        std::vector<unsigned char> bytes(64, 0);
        CBitStreamWriter w;
        w.StartWriting(bytes.data(), static_cast<int32_t>(bytes.size()));
        c.write(&w, &to, &from);
        EXPECT_EQ(StreamBits(w), c.bits) << c.what;
    }
}

}  // namespace
