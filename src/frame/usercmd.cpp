#include "frame/usercmd.h"

#include "lattice/bitstream.h"
#include "lattice/checksum_md5.h"
#include "lattice/convar.h"

namespace {

// Moves travel as whole units in 16 signed bits. A move beyond that range
// (a player may set any speed) is held at the nearest end: taking only its
// low bits would send 32768 as 0 and 40000 as 7232.
void WriteMove(CBitStreamWriter* writer, float value) {
    int32_t units = ConVar_TruncateToInt(value);
    if (units > USERCMD_MOVE_MAX) units = USERCMD_MOVE_MAX;
    if (units < USERCMD_MOVE_MIN) units = USERCMD_MOVE_MIN;
    writer->WriteSigned(units, USERCMD_MOVE_BITS);
}

// Float comparison as the server makes it: a NaN always counts as changed,
// and is then sent as 0.
bool Changed(float a, float b) { return !(a == b); }

}  // namespace

int32_t UserCmd_SeedFromNumber(int32_t number) {
    return static_cast<int32_t>(MD5_RandomFromSeed(static_cast<uint32_t>(number)) & 0x7FFFFFFFu);
}

namespace {

// A 16-bit mouse field negated as it can travel: -(-32768) has no 16-bit
// form and is held at 32767 rather than wrapping back to itself.
int16_t NegatedShort(int16_t value) {
    return value == INT16_MIN ? static_cast<int16_t>(INT16_MAX) : static_cast<int16_t>(-value);
}

// One writer for every form, so the field order cannot drift between them.
// Negated, the moves and the mouse deltas travel with their signs turned.
// Around an inversion the receiver may hold a previous move either negated
// or as it was, so with `eitherSign` such a field is left out only when the
// value sent matches both readings; a change test against one reading alone
// would drop a reversal (200 after -200), or keep the old sign for as long
// as the move stays the same after the inversion starts or ends.
void WriteDelta(CBitStreamWriter* writer, const CUserCmd* to, const CUserCmd* from, bool negated,
                bool eitherSign) {
    if (to->number != static_cast<int32_t>(static_cast<uint32_t>(from->number) + 1u)) {
        writer->WriteOneBit(1);
        writer->WriteUnsigned(static_cast<uint32_t>(to->number), 32);
    } else {
        writer->WriteOneBit(0);
    }
    if (to->tick != static_cast<int32_t>(static_cast<uint32_t>(from->tick) + 1u)) {
        writer->WriteOneBit(1);
        writer->WriteUnsigned(static_cast<uint32_t>(to->tick), 32);
    } else {
        writer->WriteOneBit(0);
    }

    const int32_t angleBits[3] = {USERCMD_ANGLE_BITS, USERCMD_ANGLE_BITS, USERCMD_ROLL_BITS};
    for (int i = 0; i < 3; ++i) {
        if (Changed(to->view_angles[i], from->view_angles[i])) {
            writer->WriteOneBit(1);
            writer->WriteAngle(to->view_angles[i], angleBits[i]);
        } else {
            writer->WriteOneBit(0);
        }
    }

    const float moves[3][2] = {{to->forward_move, from->forward_move},
                               {to->side_move, from->side_move},
                               {to->up_move, from->up_move}};
    for (const auto& move : moves) {
        const float sent = negated ? -move[0] : move[0];
        const bool changed =
            eitherSign ? Changed(sent, move[1]) || Changed(sent, -move[1]) : Changed(move[0], move[1]);
        if (changed) {
            writer->WriteOneBit(1);
            WriteMove(writer, sent);
        } else {
            writer->WriteOneBit(0);
        }
    }

    if (to->buttons != from->buttons) {
        writer->WriteOneBit(1);
        writer->WriteUnsigned(static_cast<uint32_t>(to->buttons), 32);
    } else {
        writer->WriteOneBit(0);
    }
    if (to->impulse != from->impulse) {
        writer->WriteOneBit(1);
        writer->WriteUnsigned(to->impulse, 8);
    } else {
        writer->WriteOneBit(0);
    }

    // The variant rides on the index: a new variant of the same weapon is
    // not sent.
    if (to->weapon_index != from->weapon_index) {
        writer->WriteOneBit(1);
        writer->WriteUnsigned(static_cast<uint32_t>(to->weapon_index), USERCMD_WEAPON_INDEX_BITS);
        if (to->weapon_variant != from->weapon_variant) {
            writer->WriteOneBit(1);
            writer->WriteUnsigned(static_cast<uint32_t>(to->weapon_variant), USERCMD_WEAPON_VARIANT_BITS);
        } else {
            writer->WriteOneBit(0);
        }
    } else {
        writer->WriteOneBit(0);
    }

    const int16_t mouse[2][2] = {{to->mouse_dx, from->mouse_dx}, {to->mouse_dy, from->mouse_dy}};
    for (const auto& delta : mouse) {
        const int16_t sent = negated ? NegatedShort(delta[0]) : delta[0];
        // Compared as 32-bit values: the negation of -32768 stays distinct.
        const int32_t before = delta[1];
        const bool changed = eitherSign ? sent != before || sent != -before : delta[0] != delta[1];
        if (changed) {
            writer->WriteOneBit(1);
            writer->WriteSignedShort(sent);
        } else {
            writer->WriteOneBit(0);
        }
    }
}

}  // namespace

void UserCmd_WriteDelta(CBitStreamWriter* writer, const CUserCmd* to, const CUserCmd* from) {
    WriteDelta(writer, to, from, false, false);
}

void UserCmd_WriteDeltaInverted(CBitStreamWriter* writer, const CUserCmd* to, const CUserCmd* from) {
    WriteDelta(writer, to, from, true, true);
}

void UserCmd_WriteDeltaAfterInverted(CBitStreamWriter* writer, const CUserCmd* to, const CUserCmd* from) {
    WriteDelta(writer, to, from, false, true);
}


void UserCmd_ReadDelta(CBitStreamReader* reader, CUserCmd* out, const CUserCmd* from) {
    *out = *from;

    out->number = reader->ReadBit() ? static_cast<int32_t>(reader->ReadUnsigned(32))
                                    : static_cast<int32_t>(static_cast<uint32_t>(from->number) + 1u);
    out->tick = reader->ReadBit() ? static_cast<int32_t>(reader->ReadUnsigned(32))
                                  : static_cast<int32_t>(static_cast<uint32_t>(from->tick) + 1u);

    if (reader->ReadBit()) out->view_angles.x = reader->ReadAngle(USERCMD_ANGLE_BITS);
    if (reader->ReadBit()) out->view_angles.y = reader->ReadAngle(USERCMD_ANGLE_BITS);
    if (reader->ReadBit()) out->view_angles.z = reader->ReadAngle(USERCMD_ROLL_BITS);

    if (reader->ReadBit()) out->forward_move = static_cast<float>(reader->ReadSigned(USERCMD_MOVE_BITS));
    if (reader->ReadBit()) out->side_move = static_cast<float>(reader->ReadSigned(USERCMD_MOVE_BITS));
    if (reader->ReadBit()) out->up_move = static_cast<float>(reader->ReadSigned(USERCMD_MOVE_BITS));

    if (reader->ReadBit()) out->buttons = static_cast<int32_t>(reader->ReadUnsigned(32));
    if (reader->ReadBit()) out->impulse = static_cast<uint8_t>(reader->ReadUnsigned(8));

    if (reader->ReadBit()) {
        out->weapon_index = static_cast<int32_t>(reader->ReadUnsigned(USERCMD_WEAPON_INDEX_BITS));
        if (reader->ReadBit())
            out->weapon_variant = static_cast<int32_t>(reader->ReadUnsigned(USERCMD_WEAPON_VARIANT_BITS));
    }

    out->seed = UserCmd_SeedFromNumber(out->number);

    if (reader->ReadBit()) out->mouse_dx = static_cast<int16_t>(reader->ReadSignedShort());
    if (reader->ReadBit()) out->mouse_dy = static_cast<int16_t>(reader->ReadSignedShort());
}
