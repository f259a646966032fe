/*
 * Decodes one delta-coded user command from a packed bit stream. Each field is led by a flag bit:
 * when set, a new value follows; when clear, the field keeps the reference command's value, except
 * number and tick, which advance by one. The bit reader remembers running out of data, so the
 * fields are read straight through and the outcome is checked once at the end.
 */
#include "host/usercmdwire.h"

#include <cstddef>

namespace host {

namespace {

class BitReader {
public:
    BitReader(const std::vector<unsigned char>& bytes, int32_t bitCount, int32_t start)
        : m_bytes(bytes), m_end(bitCount), m_pos(start) {}

    // Takes the lowest bit of each byte first and fills the value from its lowest bit: byte 0x06
    // read from bit 1 for two bits gives 3. Running out returns 0 without moving further, so later
    // flag bits read as clear.
    uint32_t Bits(int32_t n) {
        uint32_t value = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (m_pos >= m_end || (m_pos >> 3) >= static_cast<int32_t>(m_bytes.size())) {
                m_past = true;
                return 0;
            }
            value |= static_cast<uint32_t>((m_bytes[static_cast<size_t>(m_pos >> 3)] >> (m_pos & 7)) & 1)
                     << i;
            ++m_pos;
        }
        return value;
    }
    // Two's complement of n bits: for 16 bits, 0xFFFF gives 0x7FFF - 0x8000 = -1.
    int32_t Signed(int32_t n) {
        const uint32_t raw = Bits(n);
        const uint32_t sign = 1u << (n - 1);
        return static_cast<int32_t>(raw & (sign - 1)) - static_cast<int32_t>(raw & sign);
    }
    // Full circle in 2^n steps, so 360 itself never appears: 0x4000 in 16 bits is 90 degrees.
    float Angle(int32_t n) { return static_cast<float>(static_cast<double>(Bits(n)) * 360.0 / (1 << n)); }

    bool Past() const { return m_past; }
    int32_t Position() const { return m_pos; }

private:
    const std::vector<unsigned char>& m_bytes;
    int32_t m_end;
    int32_t m_pos;
    bool m_past = false;
};

}  // namespace

bool WireUserCmd::operator==(const WireUserCmd& o) const {
    return number == o.number && tick == o.tick && angles[0] == o.angles[0] && angles[1] == o.angles[1] &&
           angles[2] == o.angles[2] && forwardMove == o.forwardMove && sideMove == o.sideMove &&
           upMove == o.upMove && buttons == o.buttons && impulse == o.impulse &&
           weaponIndex == o.weaponIndex && weaponVariant == o.weaponVariant && mouseDx == o.mouseDx &&
           mouseDy == o.mouseDy;
}

bool ReadWireUserCmd(const std::vector<unsigned char>& bytes, int32_t bitCount, int32_t* bit,
                     const WireUserCmd& from, WireUserCmd& out) {
    BitReader r(bytes, bitCount, *bit);
    out = from;
    // The step is made unsigned so that the largest number wraps instead of overflowing a signed
    // integer.
    out.number = r.Bits(1) ? static_cast<int32_t>(r.Bits(32))
                           : static_cast<int32_t>(static_cast<uint32_t>(from.number) + 1u);
    out.tick = r.Bits(1) ? static_cast<int32_t>(r.Bits(32))
                         : static_cast<int32_t>(static_cast<uint32_t>(from.tick) + 1u);
    if (r.Bits(1)) out.angles[0] = r.Angle(16);
    if (r.Bits(1)) out.angles[1] = r.Angle(16);
    if (r.Bits(1)) out.angles[2] = r.Angle(8);
    if (r.Bits(1)) out.forwardMove = static_cast<float>(r.Signed(16));
    if (r.Bits(1)) out.sideMove = static_cast<float>(r.Signed(16));
    if (r.Bits(1)) out.upMove = static_cast<float>(r.Signed(16));
    if (r.Bits(1)) out.buttons = static_cast<int32_t>(r.Bits(32));
    if (r.Bits(1)) out.impulse = static_cast<uint8_t>(r.Bits(8));
    // The variant's flag exists in the stream only after a weapon index; reading it
    // unconditionally would shift every later field by a bit.
    if (r.Bits(1)) {
        out.weaponIndex = static_cast<int32_t>(r.Bits(11));
        if (r.Bits(1)) out.weaponVariant = static_cast<int32_t>(r.Bits(6));
    }
    if (r.Bits(1)) out.mouseDx = static_cast<int16_t>(r.Signed(16));
    if (r.Bits(1)) out.mouseDy = static_cast<int16_t>(r.Signed(16));
    *bit = r.Position();
    return !r.Past();
}

}  // namespace host
