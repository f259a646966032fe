#include "host/fakeinputdevices.h"

namespace host {

int32_t FakeJoystick::Reading(int32_t axisCode) const {
    const int32_t index = axisCode - kFirstAxisCode;
    if (index < 0 || index >= kAxisCount) return 0;
    return readings[index];
}

void FakeJoystick::Centre() {
    for (int32_t& r : readings) r = 0;
}

}  // namespace host
