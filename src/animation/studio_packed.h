// The compressed formats of a studio model's animation data: 16-bit floats,
// 48-bit vectors and quaternions, the run-length value streams of animated
// channels and the per-bone records that point at them. Everything reads
// little-endian bytes in place; nothing here needs the model's header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "animation/studio.h"
#include "math/matrix.h"

float Studio_DecodePackedFloat16(uint16_t bits);
void Studio_DecodePackedVec48(const uint8_t* data, Vector& out);
void Studio_DecodePackedQuat48(const uint8_t* data, Quaternion& out);
// Only saved first frames use the coarse form.
void Studio_DecodePackedQuat48Coarse(const uint8_t* data, Quaternion& out);

// The stream's value at frame k and frame k + 1, both times the scale. A null
// stream, or a frame past the stream's last unit, gives 0 and 0; at the last
// unit's end the second value repeats the first. The stream must have passed
// Studio_CheckBoneAnims (or lie wholly inside memory the caller trusts).
void Studio_ReadAnimStream(int32_t frame, const uint8_t* stream, float scale, float& first, float& second);

// One record of an animation's per-bone list: 2-byte aligned, so its 16-bit
// fields and 6-byte values are read byte by byte.
class StudioBoneAnim {
public:
    explicit StudioBoneAnim(const uint8_t* record) : m_pRecord(record) {}

    const uint8_t* Data() const { return m_pRecord; }
    int32_t Bone() const { return m_pRecord[0]; }
    uint8_t Flags() const { return m_pRecord[1]; }
    // Bytes to the next record; 0 on the last one.
    int32_t NextOffset() const { return studio::ReadI16(m_pRecord + 2); }
    const uint8_t* Next() const { return NextOffset() != 0 ? m_pRecord + NextOffset() : nullptr; }
    // The PackedQuat48 (raw rotation) or the three stream offsets (animated).
    const uint8_t* RotationData() const { return m_pRecord + 4; }
    // Position data follows the rotation's six bytes when there are any.
    const uint8_t* PositionData() const {
        return m_pRecord + ((Flags() & (studio::boneanim::kRawRot | studio::boneanim::kAnimRot)) ? 10 : 4);
    }
    // Stream of axis 0..2 of the rotation or position; null when the axis has
    // none (an offset of 0 or below).
    const uint8_t* RotationStream(int axis) const { return StreamAt(RotationData(), axis); }
    const uint8_t* PositionStream(int axis) const { return StreamAt(PositionData(), axis); }
    // Bytes the record itself occupies.
    int32_t Size() const;

private:
    static const uint8_t* StreamAt(const uint8_t* offsets, int axis) {
        const int32_t offset = studio::ReadI16(offsets + axis * 2);
        return offset > 0 ? offsets + offset : nullptr;
    }

    const uint8_t* m_pRecord;
};
