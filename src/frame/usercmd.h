// One user command: what the local player asked for in one tick. Commands
// travel to the server and into demos as bit-level deltas against a
// reference command; the layout below is wire format shared with the server.
#pragma once
#include <cstdint>

#include "math/vector.h"

class CBitStreamReader;
class CBitStreamWriter;

class CUserCmd {
public:
    virtual ~CUserCmd() = default;

    int32_t number = 0;  // sequence number the engine gave the command
    int32_t tick = 0;    // the engine's tick count when it was built
    QAngle view_angles;  // degrees
    float forward_move = 0.0f;
    float side_move = 0.0f;
    float up_move = 0.0f;
    int32_t buttons = 0;  // BTN_* bits
    uint8_t impulse = 0;
    int32_t weapon_index = 0;  // entity index of the weapon to switch to, 0 for none
    int32_t weapon_variant = 0;
    int32_t seed = 0;  // derived from `number`; never sent
    int16_t mouse_dx = 0;
    int16_t mouse_dy = 0;
    bool predicted = false;  // prediction has run the command
};

// Widths of the fields on the wire.
constexpr int32_t USERCMD_ANGLE_BITS = 16;  // pitch and yaw
constexpr int32_t USERCMD_ROLL_BITS = 8;
constexpr int32_t USERCMD_MOVE_BITS = 16;  // signed
constexpr int32_t USERCMD_MOVE_MIN = -32768;
constexpr int32_t USERCMD_MOVE_MAX = 32767;
constexpr int32_t USERCMD_WEAPON_INDEX_BITS = 11;
constexpr int32_t USERCMD_WEAPON_VARIANT_BITS = 6;
// Consecutive number and tick, nothing else changed: one presence bit per field.
constexpr int32_t USERCMD_UNCHANGED_BITS = 13;

// Appends `to` as a delta against `from`. A full buffer raises the writer's
// overflow flag; the caller reports it.
void UserCmd_WriteDelta(CBitStreamWriter* writer, const CUserCmd* to, const CUserCmd* from);
// The same layout with the forward, side and up moves and the mouse deltas
// sent negated (the receiver turns a player's controls round this way).
// Those fields are sent whenever the receiver might hold `from`'s either
// way round.
void UserCmd_WriteDeltaInverted(CBitStreamWriter* writer, const CUserCmd* to, const CUserCmd* from);
// The plain layout for a command whose reference went out inverted: the
// same fields are sent as they are unless both readings already match.
void UserCmd_WriteDeltaAfterInverted(CBitStreamWriter* writer, const CUserCmd* to, const CUserCmd* from);
// Fills `out` from a delta against `from`; fields missing from the stream
// keep the reference's values (number and tick the reference's plus one).
void UserCmd_ReadDelta(CBitStreamReader* reader, CUserCmd* out, const CUserCmd* from);

// The seed every command of that number carries: 0 to 2^31 - 1.
int32_t UserCmd_SeedFromNumber(int32_t number);
