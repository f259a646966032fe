// Decodes arbitrary bytes as a stream of user-command deltas, each against
// the command before it (the first against an empty one), the way a server
// or a demo reads them. Every decoded field must lie within its wire range,
// the seed must follow from the number, and writing a decoded command again
// against the same reference must read back to the same command. The first
// four bytes also pick a sequence number (negative ones included) for one
// decode through the input object's ring.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/input.h"
#include "frame/usercmd.h"
#include "lattice/bitstream.h"
#include "plinth/dbg.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Quiet(SpewType, int, const char*) {}

bool OnGrid(float degrees, int32_t bits) {
    if (!(degrees >= 0.0f && degrees < 360.0f)) return false;
    const double steps = static_cast<double>(degrees) * (1 << bits) / 360.0;
    return std::fabs(steps - std::round(steps)) < 1e-3;
}

bool WholeMove(float move) {
    return move == std::trunc(move) && move >= USERCMD_MOVE_MIN && move <= USERCMD_MOVE_MAX;
}

void CheckRanges(const CUserCmd& c, const CUserCmd& from) {
    Check(OnGrid(c.view_angles.x, USERCMD_ANGLE_BITS) || c.view_angles.x == from.view_angles.x);
    Check(OnGrid(c.view_angles.y, USERCMD_ANGLE_BITS) || c.view_angles.y == from.view_angles.y);
    Check(OnGrid(c.view_angles.z, USERCMD_ROLL_BITS) || c.view_angles.z == from.view_angles.z);
    Check(WholeMove(c.forward_move) && WholeMove(c.side_move) && WholeMove(c.up_move));
    Check(c.weapon_index >= 0 && c.weapon_index < (1 << USERCMD_WEAPON_INDEX_BITS));
    Check(c.weapon_variant >= 0 && c.weapon_variant < (1 << USERCMD_WEAPON_VARIANT_BITS));
    Check(c.seed >= 0 && c.seed == UserCmd_SeedFromNumber(c.number));
    Check(!c.predicted);
}

bool SameCommand(const CUserCmd& a, const CUserCmd& b) {
    return a.number == b.number && a.tick == b.tick && a.view_angles == b.view_angles &&
           a.forward_move == b.forward_move && a.side_move == b.side_move && a.up_move == b.up_move &&
           a.buttons == b.buttons && a.impulse == b.impulse && a.weapon_index == b.weapon_index &&
           a.weapon_variant == b.weapon_variant && a.seed == b.seed && a.mouse_dx == b.mouse_dx &&
           a.mouse_dy == b.mouse_dy;
}

struct Ring {
    Ring() {
        SpewOutput_Set(Quiet);
        in.Init();
    }
    CInput in;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static Ring s_ring;
    const int32_t n = static_cast<int32_t>(size);

    CBitStreamReader reader(data, n);
    CUserCmd from;
    // At most one command per bit read; the empty stream still decodes one.
    for (int32_t commands = 0; commands <= n * 8 && !reader.overflowed; ++commands) {
        const int32_t before = reader.currentBit;
        CUserCmd out;
        UserCmd_ReadDelta(&reader, &out, &from);
        Check(reader.currentBit >= before && reader.currentBit <= n * 8);
        CheckRanges(out, from);

        // A decoded command written again reads back unchanged.
        unsigned char again[64] = {};
        CBitStreamWriter w(again, sizeof(again));
        UserCmd_WriteDelta(&w, &out, &from);
        Check(!w.overflowed);
        CBitStreamReader back(again, sizeof(again), w.currentBit);
        CUserCmd round;
        UserCmd_ReadDelta(&back, &round, &from);
        Check(!back.overflowed && back.currentBit == w.currentBit);
        // The one thing a writer never sends: a new variant of the weapon
        // already chosen. Such a variant falls back to the reference's.
        CUserCmd expected = out;
        if (out.weapon_index == from.weapon_index) expected.weapon_variant = from.weapon_variant;
        Check(SameCommand(round, expected));
        from = out;
    }

    // One decode through the ring at a number the input picks.
    if (size >= 4) {
        int32_t number;
        std::memcpy(&number, data, 4);
        CBitStreamReader ringReader(data + 4, n - 4);
        s_ring.in.DecodeUserCommand(&ringReader, number);
        // The ring reads exactly what a plain decode reads, even when it
        // refuses the number, so the stream stays in step.
        CBitStreamReader plainReader(data + 4, n - 4);
        const CUserCmd empty;
        CUserCmd plain;
        UserCmd_ReadDelta(&plainReader, &plain, &empty);
        Check(ringReader.currentBit == plainReader.currentBit);
        if (number >= 0 && plain.number == number) {
            const CUserCmd* stored = s_ring.in.FindUserCommand(number);
            Check(stored && SameCommand(*stored, plain));
        }
    }
    return 0;
}
