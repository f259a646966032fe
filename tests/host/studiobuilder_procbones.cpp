// Procedural bone records, laid out through the reader's offset table.
#include "animation/studio_procbones.h"
#include "tests/host/studiobuilder.h"

namespace studiotest {

using namespace studio;

namespace {
void PutVec(uint8_t* p, const Vector& v) {
    for (int32_t k = 0; k < 3; ++k) WriteF32(p + 4 * k, v[k]);
}
void PutQuat(uint8_t* p, const Quaternion& q) {
    for (int32_t k = 0; k < 4; ++k) WriteF32(p + 4 * k, q[k]);
}
}  // namespace

std::vector<uint8_t> AxisInterpData(const AxisInterpDesc& d) {
    std::vector<uint8_t> out(proc::axis::kBytes);
    WriteI32(out.data() + proc::axis::kControl, d.control);
    WriteI32(out.data() + proc::axis::kAxis, d.axis);
    for (int32_t i = 0; i < 6; ++i) {
        PutVec(out.data() + proc::axis::kPos + 12 * i, d.pos[i]);
        PutQuat(out.data() + proc::axis::kQuat + 16 * i, d.quat[i]);
    }
    return out;
}

std::vector<uint8_t> QuatInterpData(const QuatInterpDesc& d) {
    const int32_t n = static_cast<int32_t>(d.triggers.size());
    std::vector<uint8_t> out(static_cast<size_t>(proc::quat::kBytes + n * proc::quat::kTriggerBytes));
    WriteI32(out.data() + proc::quat::kControl, d.control);
    WriteI32(out.data() + proc::quat::kNumTriggers, n);
    WriteI32(out.data() + proc::quat::kTriggerIndex, proc::quat::kBytes);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* t = out.data() + proc::quat::kBytes + i * proc::quat::kTriggerBytes;
        const QuatTriggerDesc& td = d.triggers[static_cast<size_t>(i)];
        WriteF32(t + proc::quat::kTriggerTolerance, td.inverseTolerance);
        PutQuat(t + proc::quat::kTriggerQuat, td.trigger);
        PutVec(t + proc::quat::kTriggerPos, td.pos);
        PutQuat(t + proc::quat::kTriggerResultQuat, td.quat);
    }
    return out;
}

std::vector<uint8_t> AimData(const AimDesc& d) {
    std::vector<uint8_t> out(proc::aim::kBytes);
    WriteI32(out.data() + proc::aim::kParent, d.parent);
    WriteI32(out.data() + proc::aim::kAim, d.aim);
    PutVec(out.data() + proc::aim::kAimVector, d.aimVector);
    PutVec(out.data() + proc::aim::kUpVector, d.up);
    PutVec(out.data() + proc::aim::kBasePos, d.basePos);
    return out;
}

}  // namespace studiotest
