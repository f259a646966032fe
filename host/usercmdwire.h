// The engine's side of the user-command wire format: the host reads the
// client's commands with its own reader, written from the format alone, so
// a fault shared by the client's writer and reader still shows.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

// One user command as the server receives it.
struct WireUserCmd {
    int32_t number = 0;
    int32_t tick = 0;
    float angles[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, roll in degrees, 0 up to 360
    float forwardMove = 0.0f;
    float sideMove = 0.0f;
    float upMove = 0.0f;
    int32_t buttons = 0;
    uint8_t impulse = 0;
    int32_t weaponIndex = 0;
    int32_t weaponVariant = 0;
    int16_t mouseDx = 0;
    int16_t mouseDy = 0;

    bool operator==(const WireUserCmd& o) const;
};

// Reads one command of `bytes` starting at bit `*bit` as a delta against
// `from`, and moves `*bit` past it. False when the command runs past
// `bitCount` (the fields beyond the end then keep the reference's values).
bool ReadWireUserCmd(const std::vector<unsigned char>& bytes, int32_t bitCount, int32_t* bit,
                     const WireUserCmd& from, WireUserCmd& out);

}  // namespace host
