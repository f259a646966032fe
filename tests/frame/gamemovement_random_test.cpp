// Player state comes from the server: whatever move type, flags, water
// level, non-finite velocity or origin and time scale arrive, a command
// runs without a crash or a sanitizer report and leaves the frame time as
// it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/movehelper.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"

namespace {

// Enters itself in the client entity list under the given index on construction, so the handle
// that each move state carries has an entity behind it.
class RandomPlayer : public C_BasePlayer {
public:
    explicit RandomPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

// A small deterministic stream, so a failure names its seed and step.
class Stream {
public:
    explicit Stream(uint32_t seed) : m_state(seed) {}
    uint32_t Next() {
        // A linear congruential step that relies on unsigned wrap-around. The low 8 bits are
        // dropped because they repeat with short periods, which leaves a 24-bit result. Seed 1
        // gives the state 1015568748 and returns 3967065.
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    int32_t Int(int32_t lo, int32_t hi) {
        // Both ends are included, and hi must not be below lo. Taking the remainder unsigned keeps
        // the offset non-negative, so a negative lo works too. With seed 1 the first draw, Int(1,
        // 120), is 1 + 3967065 % 120 = 106, which becomes that player's index.
        return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
    // Mostly ordinary values, now and then one the server should never send.
    float Value(float range) {
        // Five of the twelve outcomes are special and seven fall to the default, which spreads
        // over -range to range. A Unit of 0.25 with range 400 gives (0.5 - 1) * 400 = -200.
        switch (Int(0, 11)) {
            case 0:
                return std::numeric_limits<float>::quiet_NaN();
            case 1:
                return std::numeric_limits<float>::infinity();
            case 2:
                return -std::numeric_limits<float>::infinity();
            case 3:
                return std::numeric_limits<float>::max();
            case 4:
                return 0.0f;
            default:
                return (Unit() * 2.0f - 1.0f) * range;
        }
    }
    // Each component draws for itself, so one may be NaN while the other two are ordinary.
    Vector Vec(float range) { return Vector(Value(range), Value(range), Value(range)); }

private:
    uint32_t m_state;
};

TEST(GameMovementRandom, AnyServerStateRunsSafely) {
    host::FakeEngine engine;
    g_pGlobals = &engine.globals;
    g_pEngineTrace = &engine.trace;
    engine.globals.maxClients = 1;
    engine.trace.AttachEntityList(&ClientEntityList());
    C_MultiplayRules rules;
    // The floor's top is at z 0, with a wall across x 100 and a block 18 high, exactly the step
    // size set below. Water with a current starts at y 200 and slime fills one corner from z 64.
    // Origins reach 600 units out, so a command may start inside a solid, in a liquid or beyond
    // the floor's edge.
    engine.trace.AddWorldBox(Vector(-512, -512, -16), Vector(512, 512, 0), CONTENTS_SOLID);
    engine.trace.AddWorldBox(Vector(100, -512, 0), Vector(116, 512, 128), CONTENTS_SOLID);
    engine.trace.AddWorldBox(Vector(-200, -200, 0), Vector(-100, -100, 18), CONTENTS_SOLID);
    engine.trace.AddVolume(Vector(-512, 200, -16), Vector(512, 512, 64), CONTENTS_WATER | CONTENTS_CURRENT_0);
    engine.trace.AddVolume(Vector(-512, -512, 64), Vector(-400, -400, 128), CONTENTS_SLIME);

    ASSERT_NE(g_pGameMovement, nullptr);
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        // Eight seeds of 250 steps make 2000 commands. The player lasts for a whole seed, so
        // whatever a step doesn't overwrite carries on into the next, while the move state is new
        // each step.
        Stream rnd(seed);
        RandomPlayer player(rnd.Int(1, 120));
        CUserCmd command;
        for (int32_t step = 0; step < 250; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            // One step in ten takes its frame time from Value, so it can be negative, zero, huge
            // or not finite.
            engine.globals.frametime = rnd.Int(0, 9) == 0 ? rnd.Value(10.0f) : 0.015f;
            engine.globals.interval_per_tick = rnd.Int(0, 9) == 0 ? rnd.Value(1.0f) : 0.015f;
            engine.globals.curtime = static_cast<float>(step) * 0.015f;
            player.SetMovementKind(static_cast<uint8_t>(rnd.Int(0, 12)), static_cast<uint8_t>(rnd.Int(0, 3)));
            player.m_fFlags = rnd.Int(0, 0x7F);
            player.m_iHealth = rnd.Int(-5, 100);
            player.pl.deadflag = rnd.Int(0, 5) == 0;
            player.m_nWaterLevel = static_cast<uint8_t>(rnd.Int(0, 3));
            player.m_iObserverMode = rnd.Int(0, 6) == 0 ? rnd.Int(0, 7) : 0;
            player.m_flLaggedMovementValue = rnd.Int(0, 4) == 0 ? rnd.Value(1e30f) : 1.0f;
            player.m_flWaterJumpTime = rnd.Int(0, 4) == 0 ? rnd.Value(20000.0f) : 0.0f;
            player.m_Local.m_bDucked = rnd.Int(0, 1) != 0;
            player.m_Local.m_bDucking = rnd.Int(0, 1) != 0;
            player.m_Local.m_flDucktime = rnd.Value(2000.0f);
            player.m_Local.m_flDuckJumpTime = rnd.Value(2000.0f);
            player.m_Local.m_vecPunchAngle = QAngle(rnd.Value(90), rnd.Value(180), rnd.Value(90));
            player.m_Local.m_flStepSize = 18.0f;
            player.m_Local.m_bAllowAutoMovement = rnd.Int(0, 1) != 0;
            player.m_vecBaseVelocity = rnd.Vec(500.0f);
            player.m_flGravity = rnd.Int(0, 3) == 0 ? rnd.Value(4.0f) : 0.0f;
            player.m_vecLadderNormal = rnd.Vec(1.0f);
            command.number = rnd.Int(-1000, 1000000);
            // One step in five has no command at all, which the movement must accept.
            player.SetCurrentCommand(rnd.Int(0, 4) == 0 ? nullptr : &command);

            PlayerMoveState move;
            move.playerHandle = player.GetOwnHandle();
            move.viewAngles = QAngle(rnd.Value(89), rnd.Value(360), rnd.Value(45));
            move.angles = move.viewAngles;
            move.oldAngles = QAngle(rnd.Value(89), rnd.Value(360), 0);
            // Next gives 24 bits, so button bits 24 and up stay clear.
            move.buttons = static_cast<int32_t>(rnd.Next());
            move.forwardMove = rnd.Value(1000.0f);
            move.sideMove = rnd.Value(1000.0f);
            move.upMove = rnd.Value(1000.0f);
            move.clientMaxSpeed = rnd.Value(400.0f);
            move.velocity = rnd.Vec(3000.0f);
            // Three steps in four start one unit above the floor's level, though x and y can still
            // come out non-finite.
            move.origin = rnd.Int(0, 3) == 0 ? rnd.Vec(600.0f) : Vector(rnd.Value(300), rnd.Value(300), 1);
            move.constraintRadius = rnd.Int(0, 5) == 0 ? rnd.Value(500.0f) : 0.0f;
            move.constraintWidth = rnd.Value(100.0f);
            move.constraintSpeedFactor = rnd.Unit();

            const float frameTime = engine.globals.frametime;
            g_pGameMovement->MovePlayer(&player, &move);
            // Compared as bits: a NaN frame time must come back a NaN.
            EXPECT_EQ(std::memcmp(&frameTime, &engine.globals.frametime, sizeof frameTime), 0);
            // Holds however the command ended, including for dead players and observers, since the
            // next command compares its buttons with these.
            EXPECT_EQ(move.oldButtons, move.buttons);
        }
        // The command is declared after the player and so is destroyed first. Clearing the pointer
        // keeps the player from holding a dead one.
        player.SetCurrentCommand(nullptr);
    }
    g_pMoveHelper->ClearTouches();
    // The engine and its trace world are locals, so the list is detached and the global pointers
    // cleared before they go out of scope.
    engine.trace.AttachEntityList(nullptr);
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
}

}  // namespace
