// IK rules for the test model builder: written into built bytes, with their
// error data and names appended at the model's end.
#include <cmath>

#include "tests/host/studiobuilder.h"

namespace studiotest {

namespace {

void AppendZeros(std::vector<uint8_t>& bytes, size_t n) { bytes.resize(bytes.size() + n, 0); }

void Align4(std::vector<uint8_t>& bytes) {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
}

// One unit holding every frame, then the closing empty unit.
std::vector<uint8_t> EncodeSingleUnitStream(const std::vector<float>& values, float scale) {
    std::vector<uint8_t> out;
    // The count is one byte, so frames past 255 are dropped. An empty input would look like a
    // closing unit, which is why the caller skips empty channels.
    const size_t n = values.size() > 255 ? 255 : values.size();
    out.push_back(static_cast<uint8_t>(n));
    // Both counts are equal because every frame has its own stored value, with no trailing run.
    out.push_back(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        // Stores whole steps of the scale, which must not be zero: 1.25 at a scale of 0.5 is 2.5
        // steps and rounds to 3.
        const int32_t v = static_cast<int32_t>(std::lround(values[i] / scale));
        const int16_t s = static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xff));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

}  // namespace

// Fills a rule slot that the model was already built with; neither index is checked. Returns the
// byte offset of the rule record so a test can patch it further. Extra data goes at the end, so no
// existing offset has to move.
int32_t WriteIKRule(BuiltModel& model, int32_t localAnim, int32_t rule, const IKRuleDesc& desc) {
    std::vector<uint8_t>& b = model.bytes;
    const int32_t animAt = ReadI32At(b, studio::hdr::kLocalAnimIndex) + localAnim * studio::kAnimDescBytes;
    // The rule offset counts from the animation record: with the record at 1000 and 400 stored
    // there, the rules begin at 1400.
    const int32_t at =
        animAt + ReadI32At(b, animAt + studio::anim::kIKRuleIndex) + rule * studio::kIKRuleBytes;
    PatchI32(b, at + studio::ikrule::kType, desc.type);
    PatchI32(b, at + studio::ikrule::kChain, desc.chain);
    PatchI32(b, at + studio::ikrule::kBone, desc.bone);
    PatchI32(b, at + studio::ikrule::kSlot, desc.slot);
    PatchF32(b, at + studio::ikrule::kHeight, desc.height);
    PatchF32(b, at + studio::ikrule::kRadius, desc.radius);
    PatchF32(b, at + studio::ikrule::kFloor, desc.floor);
    for (int i = 0; i < 3; ++i) PatchF32(b, at + studio::ikrule::kPos + 4 * i, desc.pos[i]);
    for (int i = 0; i < 4; ++i) PatchF32(b, at + studio::ikrule::kQuat + 4 * i, desc.q[i]);
    PatchI32(b, at + studio::ikrule::kFirstFrame, desc.firstFrame);
    PatchF32(b, at + studio::ikrule::kStart, desc.start);
    PatchF32(b, at + studio::ikrule::kPeak, desc.peak);
    PatchF32(b, at + studio::ikrule::kTail, desc.tail);
    PatchF32(b, at + studio::ikrule::kEnd, desc.end);

    // The blocks below hold 4-byte values, so each has to start on a multiple of 4 whatever length
    // the model had.
    Align4(b);
    if (!desc.errors.empty()) {
        const int32_t data = static_cast<int32_t>(b.size());
        // Room is made first because the patches write into bytes that must exist. Each entry
        // holds the position in 12 bytes, then the quaternion.
        AppendZeros(b, desc.errors.size() * studio::ikrule::kErrorBytes);
        for (size_t i = 0; i < desc.errors.size(); ++i) {
            const int32_t s = data + static_cast<int32_t>(i) * studio::ikrule::kErrorBytes;
            for (int k = 0; k < 3; ++k) PatchF32(b, s + 4 * k, desc.errors[i].pos[k]);
            for (int k = 0; k < 4; ++k) PatchF32(b, s + 12 + 4 * k, desc.errors[i].q[k]);
        }
        // Relative to the rule record. Without errors the field is left as it was.
        PatchI32(b, at + studio::ikrule::kError, data - at);
    }
    bool anyStream = false;
    for (const std::vector<float>& channel : desc.compressed) anyStream = anyStream || !channel.empty();
    if (anyStream) {
        const int32_t record = static_cast<int32_t>(b.size());
        AppendZeros(b, studio::ikrule::kCompressedErrorBytes);
        for (int axis = 0; axis < 6; ++axis) {
            // The scale is written for empty channels too, while their offset stays zero.
            PatchF32(b, record + studio::ikrule::kCompressedScales + 4 * axis, desc.compressedScale[axis]);
            if (desc.compressed[axis].empty()) continue;
            const std::vector<uint8_t> stream =
                EncodeSingleUnitStream(desc.compressed[axis], desc.compressedScale[axis]);
            // Counts from the compressed record, not from the slot. A stream is at most 2 + 510 +
            // 2 = 514 bytes, so even the last of six starts well within 16 bits.
            PatchI16(b, record + studio::ikrule::kCompressedOffsets + 2 * axis,
                     static_cast<int16_t>(static_cast<int32_t>(b.size()) - record));
            b.insert(b.end(), stream.begin(), stream.end());
        }
        Align4(b);
        PatchI32(b, at + studio::ikrule::kCompressedError, record - at);
    }
    if (!desc.attachment.empty()) {
        const int32_t name = static_cast<int32_t>(b.size());
        b.insert(b.end(), desc.attachment.begin(), desc.attachment.end());
        b.push_back(0);
        Align4(b);
        // Points back from the rule to the name, which was given its own terminator above.
        PatchI32(b, at + studio::ikrule::kAttachment, name - at);
    }
    // Has to come after the last append, or the header would state a length that excludes the new
    // data.
    PatchI32(b, studio::hdr::kLength, static_cast<int32_t>(b.size()));
    return at;
}

}  // namespace studiotest
