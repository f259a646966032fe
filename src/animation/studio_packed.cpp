#include "animation/studio_packed.h"

#include <cmath>
#include <cstring>

namespace {

// Stored data keeps x² + y² + z² at most 1, but a file can hold anything; a
// negative radicand would give a NaN that spreads through every blend.
inline float UnitW(float x, float y, float z) {
    const float radicand = 1.0f - x * x - y * y - z * z;
    return std::sqrt(radicand > 0.0f ? radicand : 0.0f);
}

// A unit: valid count, total count, then valid count 16-bit values.
inline int32_t UnitValid(const uint8_t* unit) { return unit[0]; }
inline int32_t UnitTotal(const uint8_t* unit) { return unit[1]; }
inline float UnitValue(const uint8_t* unit, int32_t i) { return studio::ReadI16(unit + 2 + 2 * i); }
inline const uint8_t* UnitNext(const uint8_t* unit) { return unit + 2 + 2 * UnitValid(unit); }

}  // namespace

float Studio_DecodePackedFloat16(uint16_t bits) {
    const uint32_t sign = bits >> 15;
    const uint32_t exponent = (bits >> 10) & 0x1f;
    const uint32_t mantissa = bits & 0x3ff;
    if (exponent == 31) {
        // No infinities or NaNs in animation data: the largest finite value
        // stands in for infinity and anything else is dropped.
        if (mantissa != 0) return 0.0f;
        return sign ? -65504.0f : 65504.0f;
    }
    if (exponent == 0 && mantissa != 0) {
        const float value = static_cast<float>(mantissa) * (1.0f / 1024.0f) * (1.0f / 16384.0f);
        return sign ? -value : value;
    }
    const uint32_t floatBits = (sign << 31) | ((exponent != 0 ? exponent + 112 : 0) << 23) | (mantissa << 13);
    float out;
    std::memcpy(&out, &floatBits, sizeof(out));
    return out;
}

void Studio_DecodePackedVec48(const uint8_t* data, Vector& out) {
    out.x = Studio_DecodePackedFloat16(studio::ReadU16(data));
    out.y = Studio_DecodePackedFloat16(studio::ReadU16(data + 2));
    out.z = Studio_DecodePackedFloat16(studio::ReadU16(data + 4));
}

void Studio_DecodePackedQuat48(const uint8_t* data, Quaternion& out) {
    const uint16_t w0 = studio::ReadU16(data), w1 = studio::ReadU16(data + 2), w2 = studio::ReadU16(data + 4);
    out.x = (static_cast<int32_t>(w0) - 32768) * (1.0f / 32768.0f);
    out.y = (static_cast<int32_t>(w1) - 32768) * (1.0f / 32768.0f);
    out.z = (static_cast<int32_t>(w2 & 0x7fff) - 16384) * (1.0f / 16384.0f);
    out.w = UnitW(out.x, out.y, out.z);
    if (w2 & 0x8000) out.w = -out.w;
}

void Studio_DecodePackedQuat48Coarse(const uint8_t* data, Quaternion& out) {
    const uint16_t w0 = studio::ReadU16(data), w1 = studio::ReadU16(data + 2), w2 = studio::ReadU16(data + 4);
    out.x = (static_cast<int32_t>(w0 & 0x7ff) - 1024) * (1.0f / 1024.0f);
    out.y = (static_cast<int32_t>(w1 & 0x3ff) - 512) * (1.0f / 512.0f);
    out.z = (static_cast<int32_t>(w2 & 0x3ff) - 512) * (1.0f / 512.0f);
    out.w = UnitW(out.x, out.y, out.z);
    if (w2 & 0x400) out.w = -out.w;
}

void Studio_ReadAnimStream(int32_t frame, const uint8_t* stream, float scale, float& first, float& second) {
    first = second = 0.0f;
    if (!stream) return;
    const uint8_t* unit = stream;
    // An empty first unit is the whole stream's end: without this check the
    // skip below would step over it into whatever follows.
    if (UnitTotal(unit) == 0) return;
    int32_t k = frame;
    while (UnitTotal(unit) <= k) {
        k -= UnitTotal(unit);
        unit = UnitNext(unit);
        if (UnitTotal(unit) == 0) return;
    }
    const int32_t valid = UnitValid(unit);
    const int32_t total = UnitTotal(unit);
    const uint8_t* next = UnitNext(unit);
    // Past the stream's last unit there is no next value: hold the current one.
    const bool nextHasValue = UnitTotal(next) != 0 && UnitValid(next) != 0;
    float p, q;
    if (k < valid) {
        p = UnitValue(unit, k);
        if (k + 1 < valid)
            q = UnitValue(unit, k + 1);
        else if (k + 1 < total || !nextHasValue)
            q = p;
        else
            q = UnitValue(next, 0);
    } else {
        p = UnitValue(unit, valid - 1);
        q = (k + 1 < total || !nextHasValue) ? p : UnitValue(next, 0);
    }
    first = p * scale;
    second = q * scale;
}

int32_t StudioBoneAnim::Size() const {
    int32_t size = 4;
    const uint8_t flags = Flags();
    if (flags & (studio::boneanim::kRawRot | studio::boneanim::kAnimRot)) size += 6;
    if (flags & (studio::boneanim::kRawPos | studio::boneanim::kAnimPos)) size += 6;
    return size;
}
