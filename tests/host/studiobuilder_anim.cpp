// Stream and first-frame writing for the test model builder: the inverse of
// the decoders, so tests can state poses and let the builder pack them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/host/studiobuilder.h"

namespace studiotest {

namespace {

// Appends low byte first at the current end, so 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xff));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Overwrites two bytes that must already exist. The value is narrowed to 16 bits, so distances
// written through here have to fit a signed 16-bit field.
void Set16(std::vector<uint8_t>& out, size_t at, int32_t v) {
    const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
    out[at] = static_cast<uint8_t>(u & 0xff);
    out[at + 1] = static_cast<uint8_t>(u >> 8);
}

// Rounds halves away from zero before clamping, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundClamp(float v, int32_t lo, int32_t hi) {
    const int32_t r = static_cast<int32_t>(std::lround(v));
    return r < lo ? lo : (r > hi ? hi : r);
}

// Nearest half by truncating the mantissa: test values are chosen to be
// exact. Beyond the largest half the value saturates.
uint16_t ToHalf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    // Moves the exponent from the float bias of 127 to the half bias of 15. For 1.0f the stored
    // 127 becomes 15, and the result is 0x3c00.
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xff) - 127 + 15;
    const uint32_t mantissa = bits & 0x7fffff;
    if ((bits & 0x7fffffff) == 0) return sign;
    // Exponent 31 is reserved for infinity and NaN in a half, so 65536 and up, as well as infinity
    // and NaN themselves, end as 65504 with the sign kept.
    if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7bff);
    if (exponent <= 0) {
        // Subnormal halves: m × 2^-24.
        const int32_t m = static_cast<int32_t>(std::lround(std::fabs(f) * 16777216.0f));
        // The cap keeps the value inside the ten mantissa bits. 2^-15 gives 512 here.
        return static_cast<uint16_t>(sign | (m > 0x3ff ? 0x3ff : m));
    }
    // Keeps the top ten of the 23 mantissa bits: 1.5f becomes 0x3c00 | 0x200, or 0x3e00.
    return static_cast<uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

void PutVec48(std::vector<uint8_t>& out, const Vector& v) {
    Put16(out, ToHalf(v.x));
    Put16(out, ToHalf(v.y));
    Put16(out, ToHalf(v.z));
}

// Of w only the sign is kept, in the top bit of the third word, so the input must be unit length
// for w to be recoverable from x, y and z. Identity packs as 0x8000, 0x8000, 0x4000. The clamp
// matters at x = 1, where 65536 would wrap to 0.
void PutQuat48(std::vector<uint8_t>& out, const Quaternion& q) {
    Put16(out, static_cast<uint16_t>(RoundClamp(q.x * 32768.0f + 32768.0f, 0, 65535)));
    Put16(out, static_cast<uint16_t>(RoundClamp(q.y * 32768.0f + 32768.0f, 0, 65535)));
    const int32_t z = RoundClamp(q.z * 16384.0f + 16384.0f, 0, 0x7fff);
    Put16(out, static_cast<uint16_t>(z | (q.w < 0.0f ? 0x8000 : 0)));
}

// Also three words, but with 11 bits for x, 10 each for y and z, and the sign of w in bit 10 of
// the third. Identity packs as 1024, 512, 512.
void PutQuat48Coarse(std::vector<uint8_t>& out, const Quaternion& q) {
    Put16(out, static_cast<uint16_t>(RoundClamp(q.x * 1024.0f + 1024.0f, 0, 0x7ff)));
    Put16(out, static_cast<uint16_t>(RoundClamp(q.y * 512.0f + 512.0f, 0, 0x3ff)));
    const int32_t z = RoundClamp(q.z * 512.0f + 512.0f, 0, 0x3ff);
    Put16(out, static_cast<uint16_t>(z | (q.w < 0.0f ? 0x400 : 0)));
}

// Run-length units over the frames: each unit covers up to maxRun frames and
// stores values up to the start of its trailing run of equal values.
std::vector<uint8_t> EncodeStream(const std::vector<float>& frames, float scale, int32_t maxRun) {
    std::vector<int16_t> values;
    values.reserve(frames.size());
    // Quantising first means runs are compared on stored integers: with a scale of 0.5, both 1.0
    // and 1.1 become 2 and can share a run. The scale must not be zero.
    for (float f : frames) values.push_back(static_cast<int16_t>(RoundClamp(f / scale, -32768, 32767)));
    // Both counts of a unit are single bytes, hence the limit of 255. The floor of 1 guarantees
    // that the loop below advances.
    const int32_t run = maxRun < 1 ? 1 : (maxRun > 255 ? 255 : maxRun);
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at < values.size()) {
        const size_t total = std::min(values.size() - at, static_cast<size_t>(run));
        // For 5, 7, 7, 7 in one unit, valid shrinks from 4 to 2: the values 5 and 7 are stored,
        // and the last one stands for the remaining frames.
        size_t valid = total;
        while (valid > 1 && values[at + valid - 2] == values[at + total - 1]) --valid;
        out.push_back(static_cast<uint8_t>(valid));
        out.push_back(static_cast<uint8_t>(total));
        for (size_t i = 0; i < valid; ++i) Put16(out, static_cast<uint16_t>(values[at + i]));
        at += total;
    }
    // A unit covering zero frames closes the stream. The loop cannot produce one, and an empty
    // input yields just these two bytes.
    out.push_back(0);
    out.push_back(0);
    return out;
}

bool HasFrames(const std::vector<float> (&axes)[3]) {
    return !axes[0].empty() || !axes[1].empty() || !axes[2].empty();
}

// Appends the three axis streams after the record and points the offsets
// (at `offsets`, relative to themselves) at them.
void AppendStreams(std::vector<uint8_t>& out, size_t offsets, const std::vector<float> (&axes)[3],
                   const Vector& scale, int32_t maxRun) {
    for (int axis = 0; axis < 3; ++axis) {
        // An axis without frames keeps the zero offset that the caller reserved.
        if (axes[axis].empty()) continue;
        // All three offsets count from the first one, not from their own slot. With only a
        // six-byte table ahead of it, the first stream gets offset 6.
        Set16(out, offsets + 2 * axis, static_cast<int32_t>(out.size() - offsets));
        const std::vector<uint8_t> stream = EncodeStream(axes[axis], scale[axis], maxRun);
        out.insert(out.end(), stream.begin(), stream.end());
    }
}

}  // namespace

// Writes one record per track in the order given. Each track's bone must already be in the model,
// because its scales are read from there. No tracks gives an empty result.
std::vector<uint8_t> EncodeBoneAnims(const StudioModelBuilder& model, const std::vector<BoneTrack>& tracks) {
    std::vector<uint8_t> out;
    size_t previous = 0;
    bool first = true;
    for (const BoneTrack& track : tracks) {
        const BoneDesc& bone = model.Bones()[static_cast<size_t>(track.bone)];
        const size_t start = out.size();
        // The size of a record is known only once the next one starts, so the link is filled in
        // late. A record with just a raw rotation takes 4 + 6 bytes and links 10 ahead. The last
        // record keeps zero.
        if (!first) Set16(out, previous + studio::boneanim::kNext, static_cast<int32_t>(start - previous));
        first = false;
        previous = start;

        // A raw value takes precedence: frames given alongside it are ignored.
        const bool animRot = !track.rawRotation && HasFrames(track.rotationFrames);
        const bool animPos = !track.rawPosition && HasFrames(track.positionFrames);
        uint8_t flags = track.delta ? studio::boneanim::kDelta : 0;
        if (track.rawRotation) flags |= studio::boneanim::kRawRot;
        if (animRot) flags |= studio::boneanim::kAnimRot;
        if (track.rawPosition) flags |= studio::boneanim::kRawPos;
        if (animPos) flags |= studio::boneanim::kAnimPos;
        out.push_back(static_cast<uint8_t>(track.bone));
        out.push_back(flags);
        Put16(out, 0);

        size_t rotOffsets = 0, posOffsets = 0;
        if (track.rawRotation) {
            PutQuat48(out, track.rotation);
        } else if (animRot) {
            // Remembers where the offset table sits, since the position block must follow it
            // before the first stream can be placed.
            rotOffsets = out.size();
            for (int i = 0; i < 3; ++i) Put16(out, 0);
        }
        if (track.rawPosition) {
            PutVec48(out, track.position);
        } else if (animPos) {
            posOffsets = out.size();
            for (int i = 0; i < 3; ++i) Put16(out, 0);
        }
        // Streams are divided by the bone's own scales, so changing those in the model after
        // encoding would alter the decoded pose.
        if (animRot) AppendStreams(out, rotOffsets, track.rotationFrames, bone.rotScale, track.maxRun);
        if (animPos) AppendStreams(out, posOffsets, track.positionFrames, bone.posScale, track.maxRun);
        // Records stay 2-byte aligned.
        if (out.size() & 1) out.push_back(0);
    }
    return out;
}

// The data carries no bone numbers, so a reader must walk the bones in the same order and test the
// same flags. A bone with both flags takes 12 bytes, or 6 when delta drops the rotation. Bones
// past the end of an input list get a default value.
std::vector<uint8_t> EncodeFirstFrame(const StudioModelBuilder& model, const std::vector<Vector>& positions,
                                      const std::vector<Quaternion>& rotations, bool delta) {
    std::vector<uint8_t> out;
    const std::vector<BoneDesc>& bones = model.Bones();
    for (size_t b = 0; b < bones.size(); ++b) {
        if (bones[b].flags & studio::bone::kHasSavedPos)
            PutVec48(out, b < positions.size() ? positions[b] : Vector());
        if (!delta && (bones[b].flags & studio::bone::kHasSavedRot))
            PutQuat48Coarse(out, b < rotations.size() ? rotations[b] : Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    }
    return out;
}

// ---- Animation frame rates ----------------------------------------------

void PatchAnimFps(std::vector<uint8_t>& bytes, int32_t localAnim, float fps) {
    // The table's position comes from the built header, so this works only on finished bytes, and
    // localAnim must name an existing record.
    const int32_t records = ReadI32At(bytes, studio::hdr::kLocalAnimIndex);
    PatchF32(bytes, records + localAnim * studio::kAnimDescBytes + studio::anim::kFps, fps);
}

}  // namespace studiotest
