// The command ring and the user commands the input object builds, samples,
// encodes and decodes.
#include <gtest/gtest.h>

#include <vector>

#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/input.h"
#include "inputtestenv.h"
#include "lattice/bitstream.h"
#include "support/testsupport.h"
#include "testentities.h"

namespace {

using qmtest::InputTest;

// The fixture's engine client and globals are installed before the input object starts and are
// removed after it shuts down, so both calls run against the test's own objects.
struct CommandRing : InputTest {
    void SetUp() override {
        InputTest::SetUp();
        in.Init();
    }
    void TearDown() override {
        in.Shutdown();
        InputTest::TearDown();
    }
    CUserCmd& Build(int32_t n, bool active = true) {
        in.BuildUserCommand(n, 0.015f, active);
        CUserCmd* cmd = in.FindUserCommand(n);
        EXPECT_NE(cmd, nullptr) << n;
        static CUserCmd s_none;
        return cmd ? *cmd : s_none;
    }
    // The bits of one encoding call.
    template <typename Fn>
    std::vector<unsigned char> Bytes(Fn write, int32_t* bitCount = nullptr) {
        // The buffer starts zeroed and is cut to the bytes used, so two encodings can be compared
        // directly: the unused bits of the last byte are always 0. The exact length goes out
        // separately, since a byte count hides that padding.
        std::vector<unsigned char> bytes(64, 0);
        CBitStreamWriter w(bytes.data(), static_cast<int32_t>(bytes.size()));
        write(w);
        if (bitCount) *bitCount = w.currentBit;
        bytes.resize(static_cast<size_t>(w.BytesUsed()));
        return bytes;
    }
    CInput in;
};

TEST_F(CommandRing, CommandsLiveInSlotNModulo90UntilOverwritten) {
    globals.tickcount = 700;
    // Both 5 and 95 leave 5 modulo 90. The slot alone does not identify a command, so a lookup
    // must also compare the stored number; that is why 95 is not found before it is built.
    CUserCmd& five = Build(5);
    EXPECT_EQ(five.number, 5);
    EXPECT_EQ(five.tick, 700);
    EXPECT_EQ(in.FindUserCommand(5), &five);
    EXPECT_EQ(in.FindUserCommand(95), nullptr);

    CUserCmd& later = Build(95);
    EXPECT_EQ(&later, &five) << "95 takes the slot of 5";
    EXPECT_EQ(in.FindUserCommand(5), nullptr) << "an old command is no longer found";
    EXPECT_EQ(in.FindUserCommand(95)->number, 95);
    // These builds fill one whole lap, so the last of them lands in the slot of 95.
    for (int32_t n = 96; n < 96 + MULTIPLAYER_BACKUP; ++n) Build(n);
    EXPECT_EQ(in.FindUserCommand(95), nullptr);
    EXPECT_NE(in.FindUserCommand(96 + MULTIPLAYER_BACKUP - 1), nullptr);
}

TEST_F(CommandRing, NegativeNumbersAreRejectedWithoutTouchingTheRing) {
    CUserCmd& slot = Build(1);  // slot 1; -89 % 90 is -89, before the ring
    g_nPendingImpulse = 5;
    qmtest::SpewCapture spew;
    // In C++ a remainder takes the sign of the dividend, so -1 and -89 would index before the
    // ring. But -90 gives 0, a valid slot, so checking the slot is not enough; the number itself
    // must be tested. INT32_MIN gives -38.
    for (int32_t n : {-1, -89, -90, INT32_MIN}) {
        in.BuildUserCommand(n, 0.015f, true);
        EXPECT_EQ(in.FindUserCommand(n), nullptr) << n;
    }
    EXPECT_EQ(spew.Count(SpewType::Warning), 4);
    EXPECT_EQ(g_nPendingImpulse, 5) << "nothing was built, nothing consumed";
    EXPECT_EQ(slot.number, 1);
    EXPECT_EQ(in.FindUserCommand(1), &slot);
}

TEST_F(CommandRing, AnImpulseIsSentOnceAsItsLowByte) {
    g_nPendingImpulse = 101;
    // There is one pending value and no queue. The command carries its low eight bits: 300 - 256 =
    // 44, and -1 becomes 255.
    g_nPendingImpulse = 300;  // the second "impulse" wins
    EXPECT_EQ(Build(1).impulse, 44);
    EXPECT_EQ(Build(2).impulse, 0);
    g_nPendingImpulse = -1;
    EXPECT_EQ(Build(3).impulse, 255);
    g_nPendingImpulse = 7;
    EXPECT_EQ(Build(4, false).impulse, 7) << "an inactive game still consumes it";
}

TEST_F(CommandRing, KeysMoveOnlyWhileActiveButButtonsAlwaysCount) {
    Press(in_forward, "87");
    Press(in_attack, "1");
    // Both keys are down, yet the inactive command takes just their button bits. Movement from
    // keys needs an active game or sv_noclipduringpause.
    CUserCmd& inactive = Build(1, false);
    EXPECT_EQ(inactive.forward_move, 0.0f);
    EXPECT_EQ(inactive.buttons, BTN_FORWARD | BTN_ATTACK);

    Set("sv_noclipduringpause", "1");
    EXPECT_EQ(Build(2, false).forward_move, 500.0f) << "gathered despite the pause";
    Set("sv_noclipduringpause", "0");
    CUserCmd& active = Build(3, true);
    EXPECT_EQ(active.forward_move, 500.0f);
    EXPECT_EQ(in.LastForwardMove(), 500.0f);
}

TEST_F(CommandRing, WithTheJoystickOnAnyForwardMoveSetsItsBit) {
    Set("joystick", "1");
    Press(in_forward, "87");
    // Pressed and released between two commands, the key counts for a quarter of the full 500,
    // which gives 125. It is no longer held, so the forward bit here comes from the nonzero move,
    // a rule that applies only while the joystick is on.
    Release(in_forward, "87");  // a tap: a quarter forward, no forward bit from the key
    CUserCmd& a = Build(1);
    EXPECT_EQ(a.forward_move, 125.0f);
    EXPECT_EQ(a.buttons, BTN_FORWARD);
    Press(in_back, "83");
    Release(in_back, "83");
    EXPECT_EQ(Build(2).buttons, BTN_BACK);
    Set("joystick", "0");
    Press(in_forward, "87");
    Release(in_forward, "87");
    EXPECT_EQ(Build(3).buttons, 0);
}

TEST_F(CommandRing, AnglesPassThroughTheClientModeAndBackToTheEngine) {
    engineClient.SetViewAngles(QAngle(10.0f, 20.0f, 0.0f));
    g_pClientMode = &mode;
    mode.yawNudge = 5.0f;
    mode.extraButtons = BTN_ZOOM;
    // The mode adds 5 to the engine's yaw of 20. The result is both stored in the command and
    // written back to the engine, so the next command starts from the changed view.
    CUserCmd& cmd = Build(42);
    EXPECT_EQ(cmd.view_angles, QAngle(10.0f, 25.0f, 0.0f));
    EXPECT_EQ(engineClient.ViewAngles(), QAngle(10.0f, 25.0f, 0.0f));
    EXPECT_EQ(cmd.buttons, BTN_ZOOM);
    EXPECT_EQ(mode.shapes, 1);
    EXPECT_FLOAT_EQ(mode.lastFrameTime, 0.015f);
}

TEST_F(CommandRing, TheSeedDependsOnlyOnTheNumber) {
    const int32_t first = Build(123).seed;
    Press(in_jump, "1");
    globals.tickcount = 99;
    // The same number is built again with another tick and another button down, so an equal seed
    // shows that neither takes part in it.
    EXPECT_EQ(Build(123).seed, first);
    EXPECT_EQ(first, UserCmd_SeedFromNumber(123));
    EXPECT_NE(Build(124).seed, first);
}

// A weapon whose handle names a test entity in the client entity list.
// It borrows the handle, so it gives it back before the entity base would
// take that slot out of the list.
struct TestWeapon : C_BaseEntity {
    explicit TestWeapon(EHandle handle) { SetOwnHandle(handle); }
    ~TestWeapon() override { SetOwnHandle(EHandle()); }
};

TEST_F(CommandRing, APendingWeaponIsSentOnceItResolves) {
    auto* entity = new qmtest::TestEntity;
    entity->m_Index = 37;
    const EHandle handle = ClientEntityList().AddNetworkableEntity(entity, 37, 3);
    ASSERT_TRUE(handle.IsValid());
    TestWeapon weapon(handle);
    // Same slot as the real entity but serial 4 where the list holds 3, so the handle looks
    // plausible and still does not resolve.
    TestWeapon stale(EHandle(37, 4));

    in.SelectWeapon(&stale);
    EXPECT_EQ(Build(1).weapon_index, 0) << "a stale handle is not sent";
    EXPECT_EQ(Build(2).weapon_index, 0) << "and stays pending";

    // The new choice replaces the stale one that was still waiting. Its handle resolves to the
    // entity in slot 37, and that index is what the command carries.
    in.SelectWeapon(&weapon);
    CUserCmd& sent = Build(3);
    EXPECT_EQ(sent.weapon_index, 37);
    EXPECT_EQ(sent.weapon_variant, 0);
    EXPECT_EQ(Build(4).weapon_index, 0) << "sent once";

    in.SelectWeapon(&weapon);
    in.SelectWeapon(nullptr);
    EXPECT_EQ(Build(5).weapon_index, 0) << "null withdraws the choice";
    delete entity;
}

TEST_F(CommandRing, SamplingTurnsTheViewButStoresAndConsumesNothing) {
    engineClient.SetViewAngles(QAngle(0.0f, 0.0f, 0.0f));
    g_pClientMode = &mode;
    g_nPendingImpulse = 9;
    // This command uses up the impulse and accounts for the first of the two calls counted in the
    // mode.
    Build(1);
    Press(in_left, "1");
    Press(in_jump, "2");
    C_BasePlayer player;
    C_BasePlayer::SetLocalPlayer(&player);
    mode.yawNudge = 1.0f;
    in.SampleBetweenCommands(0.01f, true);
    mode.yawNudge = 0.0f;
    // The key went down within this interval, so it counts for half: 0.01 * 210 * 0.5 = 1.05
    // degrees, plus the mode's 1, makes 2.05.
    const float turned = 0.01f * 210.0f * 0.5f + 1.0f;
    EXPECT_FLOAT_EQ(engineClient.ViewAngles().y, turned);
    // The local player holds the sampled angles, the command hook's included.
    EXPECT_FLOAT_EQ(player.pl.v_angle.y, turned);
    // The player is a local object, so the global must let go of it before the test ends.
    C_BasePlayer::SetLocalPlayer(nullptr);
    EXPECT_EQ(mode.shapes, 2);
    EXPECT_EQ(in.FindUserCommand(2), nullptr);
    in.SampleBetweenCommands(0.01f, false);
    EXPECT_FLOAT_EQ(engineClient.ViewAngles().y, turned) << "inactive: no turning";

    CUserCmd& next = Build(2);
    EXPECT_EQ(next.impulse, 0) << "the first command took it";
    EXPECT_EQ(next.buttons & BTN_JUMP, BTN_JUMP) << "the press edge survived the samples";
}

TEST_F(CommandRing, DeltasAgainstTheRingAndAgainstNothing) {
    Press(in_attack, "1");
    engineClient.SetViewAngles(QAngle(0.0f, 90.0f, 0.0f));
    globals.tickcount = 10;
    Build(10);
    globals.tickcount = 11;
    Build(11);

    qmtest::SpewCapture spew;
    int32_t bits = 0;
    bool ok = false;
    const auto consecutive =
        Bytes([&](CBitStreamWriter& w) { ok = in.WriteUserCommandDelta(&w, 10, 11, true); }, &bits);
    EXPECT_TRUE(ok);
    // Number and tick are each one above the reference, which the encoding treats as unchanged,
    // and the attack key is still held. Only the flag bits remain, all zero, and they fit in two
    // bytes.
    EXPECT_EQ(bits, USERCMD_UNCHANGED_BITS);
    EXPECT_EQ(consecutive, std::vector<unsigned char>(2, 0));

    const auto full = Bytes([&](CBitStreamWriter& w) { in.EncodeUserCommand(&w, 11); }, &bits);
    // Number, tick, no pitch, yaw, no roll, no moves, buttons, nothing else.
    EXPECT_EQ(bits, 33 + 33 + 1 + 17 + 1 + 3 + 33 + 4);
    EXPECT_EQ(Bytes([&](CBitStreamWriter& w) { in.WriteUserCommandDelta(&w, -1, 11, false); }), full);
    EXPECT_EQ(Bytes([&](CBitStreamWriter& w) { in.WriteUserCommandDelta(&w, 500, 11, false); }), full)
        << "a reference no longer in the ring counts as empty";
    // Neither number is in the ring, so an empty command is encoded against an empty one. Unlike
    // EncodeUserCommand, this call gives no warning about it.
    EXPECT_EQ(Bytes([&](CBitStreamWriter& w) { in.WriteUserCommandDelta(&w, -1, 700, false); }),
              Bytes([&](CBitStreamWriter& w) {
                  const CUserCmd empty;
                  UserCmd_WriteDelta(&w, &empty, &empty);
              }));
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);

    // The full encoding decodes back into the ring.
    CUserCmd original = *in.FindUserCommand(11);
    *in.FindUserCommand(11) = CUserCmd();
    // The slot was blanked after a copy was taken, so every match below must come from the decoded
    // bits.
    CBitStreamReader reader(full.data(), static_cast<int32_t>(full.size()));
    in.DecodeUserCommand(&reader, 11);
    const CUserCmd* decoded = in.FindUserCommand(11);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->tick, original.tick);
    EXPECT_EQ(decoded->view_angles, original.view_angles);
    EXPECT_EQ(decoded->buttons, BTN_ATTACK);
    // The seed has no place in the bit count above, so the decoder has to derive it from the
    // number.
    EXPECT_EQ(decoded->seed, original.seed);
}

TEST_F(CommandRing, EncodingACommandNoLongerInTheRingSendsAnEmptyOne) {
    Build(5);
    Build(95);
    qmtest::SpewCapture spew;
    int32_t bits = 0;
    const auto bytes = Bytes([&](CBitStreamWriter& w) { in.EncodeUserCommand(&w, 5); }, &bits);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("5"), std::string::npos);
    // The two values cost 33 bits each, and the other 11 fields are a single zero flag each.
    EXPECT_EQ(bits, 33 + 33 + 11);  // number 0 and tick 0 both differ from "reference + 1"
    CBitStreamReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    CUserCmd out;
    const CUserCmd empty;
    // A delta can be read only against the reference it was written from, here the empty command.
    UserCmd_ReadDelta(&reader, &out, &empty);
    EXPECT_EQ(out.number, 0);
    EXPECT_EQ(out.tick, 0);
    EXPECT_EQ(out.buttons, 0);

    // Before start-up there is no ring at all.
    CInput fresh;
    spew.Clear();
    // Command 0 would be found in a ring that had been set up, so the warning here comes from
    // having no ring.
    Bytes([&](CBitStreamWriter& w) { fresh.EncodeUserCommand(&w, 0); });
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
}

TEST_F(CommandRing, DecodingANegativeNumberReadsTheCommandAndDropsIt) {
    Press(in_use, "1");
    Build(3);
    Build(4);
    int32_t bits = 0;
    const auto bytes = Bytes([&](CBitStreamWriter& w) { in.EncodeUserCommand(&w, 4); }, &bits);
    const CUserCmd before = *in.FindUserCommand(4);
    qmtest::SpewCapture spew;
    // Adding 90 to -86 gives 4, the slot of a real command, so wrapping negative numbers round
    // would overwrite it. The bits are still read to the end, because whatever follows in the
    // stream starts where this command stops.
    for (int32_t n : {-1, -86, INT32_MIN}) {
        CBitStreamReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        in.DecodeUserCommand(&reader, n);
        EXPECT_EQ(reader.currentBit, bits) << "the stream stays in step";
    }
    EXPECT_EQ(spew.Count(SpewType::Warning), 3);
    EXPECT_EQ(in.FindUserCommand(4)->buttons, before.buttons);
    EXPECT_NE(in.FindUserCommand(3), nullptr);
}

TEST_F(CommandRing, AFullBufferIsReportedAndAnsweredFalse) {
    engineClient.SetViewAngles(QAngle(30.0f, 60.0f, 0.0f));
    Press(in_attack, "1");
    g_nPendingImpulse = 100;
    Build(11);
    unsigned char small[4] = {};
    CBitStreamWriter w(small, 4);
    // Three bits are used up first, so the reported length must be measured from where the command
    // began and not from the start of the buffer. The command number alone needs 33 bits, more
    // than the 29 left.
    w.WriteUnsigned(5, 3);
    qmtest::SpewCapture spew;
    EXPECT_FALSE(in.WriteUserCommandDelta(&w, -1, 11, true));
    EXPECT_TRUE(w.overflowed);
    const std::string expected = "WARNING! User command buffer overflow(-1 11), last cmd was " +
                                 std::to_string(w.currentBit - 3) + " bits long\n";
    EXPECT_EQ(spew.Text(SpewType::Warning), expected);

    unsigned char room[64] = {};
    CBitStreamWriter fits(room, 64);
    // The same command succeeds with more room, so the earlier false was down to the buffer.
    EXPECT_TRUE(in.WriteUserCommandDelta(&fits, -1, 11, true));
}

TEST_F(CommandRing, ShutdownFreesTheRingAndInitBuildsItEmpty) {
    Build(7);
    in.Shutdown();
    EXPECT_EQ(in.FindUserCommand(7), nullptr);
    in.BuildUserCommand(7, 0.015f, true);  // no ring: nothing to build into
    in.Init();
    // Slots start with number 0, so asking for 7 finds a mismatch, while 0 matches its slot
    // without having been built.
    EXPECT_EQ(in.FindUserCommand(7), nullptr);
    const CUserCmd* zero = in.FindUserCommand(0);
    ASSERT_NE(zero, nullptr) << "slot 0 holds an empty command numbered 0";
    EXPECT_EQ(zero->buttons, 0);
}

}  // namespace
