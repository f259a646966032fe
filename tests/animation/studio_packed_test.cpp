// The packed formats and run-length streams of animation data, pinned with
// literal bytes as a model file holds them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "animation/studio_packed.h"

namespace {

// ---- PackedFloat16 -------------------------------------------------------

TEST(StudioPacked, Float16Decodes) {
    struct Case {
        uint16_t bits;
        float expected;
    };
    const Case cases[] = {
        {0x7c00, 65504.0f},  // infinity stands for the largest value
        {0xfc00, -65504.0f},
        {0x7c01, 0.0f},  // a NaN is dropped
        {0xfe00, 0.0f},
        {0x0001, std::ldexp(1.0f, -24)},  // smallest subnormal
        {0x83ff, -1023.0f * std::ldexp(1.0f, -24)},
        {0x3c00, 1.0f},
        {0xc000, -2.0f},
        {0x3555, 0.333251953125f},
        {0x7bff, 65504.0f},  // largest normal
        {0x0000, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Studio_DecodePackedFloat16(c.bits), c.expected) << std::hex << c.bits;
    }
    EXPECT_TRUE(std::signbit(Studio_DecodePackedFloat16(0x8000)));
}

TEST(StudioPacked, Vec48ReadsThreeLittleEndianHalves) {
    const uint8_t bytes[] = {0x00, 0x3c, 0x00, 0xc0, 0x00, 0x38};
    Vector v;
    Studio_DecodePackedVec48(bytes, v);
    EXPECT_EQ(v, Vector(1.0f, -2.0f, 0.5f));
}

// ---- Packed quaternions --------------------------------------------------

TEST(StudioPacked, Quat48Decodes) {
    Quaternion q;
    const uint8_t identity[] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x40};
    Studio_DecodePackedQuat48(identity, q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    // x = 0.5, z = -0.5 with the w sign bit set.
    const uint8_t half[] = {0x00, 0xc0, 0x00, 0x80, 0x00, 0xa0};
    Studio_DecodePackedQuat48(half, q);
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, -0.5f);
    EXPECT_FLOAT_EQ(q.w, -std::sqrt(0.5f));

    // Every component near 1: the radicand goes negative and must not make a NaN.
    const uint8_t wild[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
    Studio_DecodePackedQuat48(wild, q);
    EXPECT_EQ(q.w, 0.0f);
}

TEST(StudioPacked, Quat48CoarseUsesItsOwnBitsOnly) {
    Quaternion q;
    // Identity, with every ignored high bit set to show that they are ignored.
    const uint8_t identity[] = {0x00, 0xfc, 0x00, 0xfa, 0x00, 0xfa};
    Studio_DecodePackedQuat48Coarse(identity, q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);

    // y = 0.5, w negative (bit 10 of the third word).
    const uint8_t negW[] = {0x00, 0x04, 0x00, 0x03, 0x00, 0x06};
    Studio_DecodePackedQuat48Coarse(negW, q);
    EXPECT_EQ(q.y, 0.5f);
    EXPECT_FLOAT_EQ(q.w, -std::sqrt(0.75f));

    const uint8_t wild[] = {0xff, 0x07, 0xff, 0x03, 0xff, 0x03};
    Studio_DecodePackedQuat48Coarse(wild, q);
    EXPECT_EQ(q.w, 0.0f);
}

// ---- Run-length streams --------------------------------------------------

// Units as (valid, total, values...) little-endian.
std::vector<uint8_t> Stream(std::initializer_list<std::initializer_list<int>> units) {
    std::vector<uint8_t> out;
    for (const auto& unit : units) {
        auto it = unit.begin();
        const int valid = *it++;
        const int total = *it++;
        out.push_back(static_cast<uint8_t>(valid));
        out.push_back(static_cast<uint8_t>(total));
        for (; it != unit.end(); ++it) {
            const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(*it));
            out.push_back(static_cast<uint8_t>(v & 0xff));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

TEST(StudioPacked, ReadAnimStreamTable) {
    // Frames 0..2 hold 7; frames 3..4 hold 10 and -20; then the end.
    const std::vector<uint8_t> runThenValues = Stream({{1, 3, 7}, {2, 2, 10, -20}, {0, 0}});
    // A unit of 3 values covering 3 frames, directly followed by the end.
    const std::vector<uint8_t> endsAfterValues = Stream({{3, 3, 1, 2, 3}, {0, 0}});
    const std::vector<uint8_t> emptyFirst = Stream({{0, 0}, {1, 5, 99}});
    const std::vector<uint8_t> runEnds = Stream({{1, 4, 5}, {0, 0}});

    struct Case {
        const char* name;
        const std::vector<uint8_t>* stream;
        int frame;
        float scale;
        float first, second;
    };
    const Case cases[] = {
        {"run frame 0", &runThenValues, 0, 1.0f, 7.0f, 7.0f},
        {"run frame 1", &runThenValues, 1, 1.0f, 7.0f, 7.0f},
        {"run's last frame reaches the next unit", &runThenValues, 2, 1.0f, 7.0f, 10.0f},
        {"second unit", &runThenValues, 3, 1.0f, 10.0f, -20.0f},
        {"scaled", &runThenValues, 3, 0.5f, 5.0f, -10.0f},
        {"last value at the stream's end holds", &runThenValues, 4, 1.0f, -20.0f, -20.0f},
        {"past the end", &runThenValues, 5, 1.0f, 0.0f, 0.0f},
        {"values then end", &endsAfterValues, 2, 1.0f, 3.0f, 3.0f},
        {"inside values", &endsAfterValues, 1, 2.0f, 4.0f, 6.0f},
        {"first unit empty", &emptyFirst, 0, 1.0f, 0.0f, 0.0f},
        {"first unit empty, later frame", &emptyFirst, 3, 1.0f, 0.0f, 0.0f},
        {"run ending the stream", &runEnds, 3, 1.0f, 5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        float first = -1.0f, second = -1.0f;
        Studio_ReadAnimStream(c.frame, c.stream->data(), c.scale, first, second);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
    }

    float first = -1.0f, second = -1.0f;
    Studio_ReadAnimStream(0, nullptr, 1.0f, first, second);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 0.0f);
}

// ---- Record lists and their validation ----------------------------------

void Put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xff);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

// Record for bone 1 at 0 (animated rotation, x stream only), record for
// bone 3 at 10 (raw rotation, raw position), then the x stream at 26.
std::vector<uint8_t> TwoRecords() {
    std::vector<uint8_t> data(26, 0);
    data[0] = 1;
    data[1] = studio::boneanim::kAnimRot;
    Put16(data, 2, 10);
    Put16(data, 4, 22);  // from the offsets at 4 to the stream at 26
    data[10] = 3;
    data[11] = studio::boneanim::kRawRot | studio::boneanim::kRawPos;
    const std::vector<uint8_t> stream = Stream({{2, 2, 100, 200}, {0, 0}});
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

TEST(StudioPacked, BoneAnimRecordLayout) {
    const std::vector<uint8_t> data = TwoRecords();
    const StudioBoneAnim first(data.data());
    EXPECT_EQ(first.Bone(), 1);
    EXPECT_EQ(first.Size(), 10);
    EXPECT_EQ(first.RotationStream(0), data.data() + 26);
    EXPECT_EQ(first.RotationStream(1), nullptr);
    ASSERT_EQ(first.Next(), data.data() + 10);
    const StudioBoneAnim second(first.Next());
    EXPECT_EQ(second.PositionData(), data.data() + 20);
    EXPECT_EQ(second.Size(), 16);
    EXPECT_EQ(second.Next(), nullptr);
}

}  // namespace
