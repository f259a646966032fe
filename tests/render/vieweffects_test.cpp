// Screen fades and shakes: the fade ramps and their mixing, the shake
// commands and their motion, the messages that carry them and the
// "ViewEffects" save block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/rumble.h"
#include "frame/saverestore.h"
#include "frame/usermessages.h"
#include "host/fakeengine.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "render/vieweffects.h"

// Declared outside the unnamed namespace on purpose: inside it, these names would denote separate
// variables local to this file, not the ones the effects code reads.
extern ConVar shake_show;
extern ConCommand shake_stop;

namespace {

// A start well away from zero separates absolute times from relative ones. A fade whose times were
// left relative, ending about a second after zero, is already long past at 100.
constexpr float kStart = 100.0f;

// Duration and hold count 512 to the second, so 256 means half a second.
ScreenFade MakeFade(uint16_t duration, uint16_t hold, int16_t flags, uint8_t r, uint8_t g, uint8_t b,
                    uint8_t a) {
    return ScreenFade{duration, hold, flags, r, g, b, a};
}

// The effects object behind vieweffects is shared by all tests, while the engine fakes are new for
// each. LevelInit therefore empties the fades and shakes on the way in and again on the way out.
class ViewEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineRandom = &m_engine.random;
        m_engine.globals.curtime = kStart;
        m_engine.globals.frametime = 0.1f;
        effects().LevelInit();
    }
    void TearDown() override {
        effects().LevelInit();
        // The rumble test makes an object on its own stack the local player, so the pointer must
        // not be left for the next test.
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pEngineRandom = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // An unchecked downcast: it relies on vieweffects pointing at a CViewEffects. Tests need the
    // concrete class for the counts and entries that they inspect.
    static CViewEffects& effects() { return *static_cast<CViewEffects*>(vieweffects); }
    void At(float time) { m_engine.globals.curtime = time; }
    struct Colour {
        int r, g, b, a;
        bool modulate;
    };
    // Looking is not passive: GetFadeParams also removes fades that have run out. Tests that
    // expect a fade to be gone must call this before they read FadeCount. With no fade left, the
    // alpha reads 0.
    Colour FadeNow() {
        uint8_t r = 0, g = 0, b = 0, a = 0;
        bool modulate = false;
        vieweffects->GetFadeParams(0, &r, &g, &b, &a, &modulate);
        return Colour{r, g, b, a, modulate};
    }

    host::FakeEngine m_engine;
};

// ---- Fades -------------------------------------------------------------------------

TEST_F(ViewEffectsTest, AFadeOutRisesOverItsDurationThenHoldsThenGoes) {
    // One second out (512), one second held (512), to 255.
    vieweffects->Fade(MakeFade(512, 512, FFADE_OUT, 10, 20, 30, 255));
    struct Step {
        float time;
        int alpha;
        int fades;
    };
    // Speed -255 a second; the ramp (End - now) x Speed is truncated before
    // the target is added: half-way trunc(-127.5) + 255 = 128, a quarter in
    // trunc(-191.25) + 255 = 64.
    const Step steps[] = {
        {kStart, 0, 1},          {kStart + 0.25f, 64, 1}, {kStart + 0.5f, 128, 1},
        {kStart + 1.0f, 255, 1}, {kStart + 1.9f, 255, 1}, {kStart + 2.1f, 0, 0},
    };
    // The times must ascend, because a look past the end removes the fade for good. The hold ends
    // 2 seconds after the start, so 1.9 still gives 255, while 2.1 gives 0 and an empty list.
    for (const Step& s : steps) {
        At(s.time);
        const Colour c = FadeNow();
        EXPECT_EQ(c.a, s.alpha) << s.time;
        EXPECT_EQ(effects().FadeCount(), s.fades) << s.time;
        // Once the fade is gone there is no colour to compare, so only the alpha and the count are
        // checked.
        if (s.fades) {
            EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{10, 20, 30}));
        }
    }
}

TEST_F(ViewEffectsTest, AFadeInHoldsTheTargetThenFallsToNothing) {
    vieweffects->Fade(MakeFade(512, 256, FFADE_IN, 0, 0, 0, 200));  // half a second held, then a second down
    // The hold comes first and the ramp ends at 1.5 seconds. Falling from 200 over one second, the
    // alpha at 1.0 has half a second left to run: 0.5 x 200 = 100.
    const std::pair<float, int> steps[] = {
        {kStart, 200},
        {kStart + 0.4f, 200},
        {kStart + 1.0f, 100},
        {kStart + 1.5f, 0},
    };
    for (const auto& [time, alpha] : steps) {
        At(time);
        EXPECT_EQ(FadeNow().a, alpha) << time;
    }
    At(kStart + 1.6f);
    // The result is unused; this look is what drops the expired fade before the count is read.
    FadeNow();
    EXPECT_EQ(effects().FadeCount(), 0);
}

TEST_F(ViewEffectsTest, AStayOutFadeStaysUntilHeldFadesAreCleared) {
    vieweffects->Fade(MakeFade(512, 0, FFADE_OUT | FFADE_STAYOUT, 0, 0, 0, 255));
    vieweffects->Fade(MakeFade(512, 0, FFADE_OUT, 0, 0, 0, 100));
    // Far beyond the one second that either fade was given, so only the stay-out flag can keep one
    // of them alive.
    At(kStart + 60.0f);
    EXPECT_EQ(FadeNow().a, 255);
    EXPECT_EQ(effects().FadeCount(), 1) << "the plain fade ran out, the held one stays";

    vieweffects->ClearHeldFades();
    // Read without a look in between, so the held fade must be removed by ClearHeldFades itself
    // and not by the next GetFadeParams.
    EXPECT_EQ(effects().FadeCount(), 0);
    EXPECT_EQ(FadeNow().a, 0);
}

TEST_F(ViewEffectsTest, FadesMixTheirColoursAndTakeTheLargestAlpha) {
    // Held at their targets (no ramp flags): red at 90, blue at 180.
    vieweffects->Fade(MakeFade(512, 1024, 0, 255, 0, 0, 90));
    // Only this fade carries the modulate flag, yet the mixed result reports it: one such fade is
    // enough.
    vieweffects->Fade(MakeFade(512, 1024, FFADE_MODULATE, 0, 0, 255, 180));
    const Colour c = FadeNow();
    // Each channel is averaged over the two fades and truncated, (255 + 0) / 2 = 127. The alpha is
    // not averaged, which would give 135; the larger one, 180, wins.
    EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{127, 0, 127, 180}));
    EXPECT_TRUE(c.modulate);
}

TEST_F(ViewEffectsTest, APurgingFadeReplacesTheOthersAndAZeroLengthFadeLastsOneLook) {
    vieweffects->Fade(MakeFade(512, 512, FFADE_OUT, 1, 2, 3, 255));
    vieweffects->Fade(MakeFade(512, 512, FFADE_OUT, 4, 5, 6, 255));
    vieweffects->Fade(MakeFade(512, 512, FFADE_OUT | FFADE_PURGE, 7, 8, 9, 255));
    // The purge removes the two earlier fades before the new one is added, so the new fade ends up
    // alone at index 0 with its red of 7.
    ASSERT_EQ(effects().FadeCount(), 1);
    EXPECT_EQ(effects().FadeAt(0).r, 7);

    vieweffects->ClearFadeList();
    // Duration 0 keeps its times relative: gone at the next look...
    vieweffects->Fade(MakeFade(0, 512, 0, 0, 0, 0, 50));
    // The hold of 512 does not help: one second measured from zero is long past with the clock at
    // 100, so the alpha of 50 never shows.
    EXPECT_EQ(FadeNow().a, 0);
    EXPECT_EQ(effects().FadeCount(), 0);
    // ...unless it stays out.
    vieweffects->Fade(MakeFade(0, 0, FFADE_STAYOUT, 0, 0, 0, 50));
    EXPECT_EQ(FadeNow().a, 50);
    // The second look proves that the first did not use the fade up.
    EXPECT_EQ(FadeNow().a, 50);
}

// ---- Shakes ------------------------------------------------------------------------

TEST_F(ViewEffectsTest, ShakeCommandsStartStopAndRetuneTheLongestShake) {
    // The expected values cover the first two shakes only. A row with a smaller count leaves the
    // unused ones at 0, and they are not compared.
    struct Case {
        const char* what;
        std::vector<ScreenShake> commands;
        int count;
        float amplitude0, frequency0, amplitude1, frequency1;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A shake lists its command, amplitude, frequency and duration. Retuning changes one value of
    // one shake: in the third row the 5 second shake gets amplitude 9 but keeps frequency 10,
    // although the command carries a 1. Between equal durations the first shake is chosen. A NaN
    // or an infinity makes the whole command ignored, for a start and a retune alike.
    const Case cases[] = {
        {"start", {{SHAKE_START, 4, 10, 2}}, 1, 4, 10, 0, 0},
        {"amplitude without shakes", {{SHAKE_AMPLITUDE, 9, 9, 9}}, 0, 0, 0, 0, 0},
        {"amplitude to the longest",
         {{SHAKE_START, 4, 10, 2}, {SHAKE_START, 4, 10, 5}, {SHAKE_AMPLITUDE, 9, 1, 1}},
         2,
         4,
         10,
         9,
         10},
        {"frequency to the first of equals",
         {{SHAKE_START, 4, 10, 5}, {SHAKE_START, 4, 10, 5}, {SHAKE_FREQUENCY, 1, 7, 1}},
         2,
         4,
         7,
         4,
         10},
        {"stop", {{SHAKE_START, 4, 10, 2}, {SHAKE_STOP, 0, 0, 0}}, 0, 0, 0, 0, 0},
        {"unknown command", {{5, 4, 10, 2}, {255, 4, 10, 2}}, 0, 0, 0, 0, 0},
        {"non-finite values",
         {{SHAKE_START, nan, 10, 2}, {SHAKE_START, 4, inf, 2}, {SHAKE_START, 4, 10, -inf}},
         0,
         0,
         0,
         0,
         0},
        {"non-finite retune",
         {{SHAKE_START, 4, 10, 2}, {SHAKE_AMPLITUDE, nan, 0, 0}, {SHAKE_FREQUENCY, 0, inf, 0}},
         1,
         4,
         10,
         0,
         0},
    };
    for (const Case& c : cases) {
        vieweffects->LevelInit();
        for (const ScreenShake& s : c.commands) vieweffects->Shake(s);
        // Fatal on a mismatch, because the checks below index the list by the expected count.
        ASSERT_EQ(effects().ShakeCount(), c.count) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(effects().ShakeAt(0).amplitude, c.amplitude0) << c.what;
            EXPECT_EQ(effects().ShakeAt(0).frequency, c.frequency0) << c.what;
        }
        if (c.count > 1) {
            EXPECT_EQ(effects().ShakeAt(1).amplitude, c.amplitude1) << c.what;
            EXPECT_EQ(effects().ShakeAt(1).frequency, c.frequency1) << c.what;
        }
    }
}

TEST_F(ViewEffectsTest, AThirtyThirdShakeIsIgnored) {
    // Durations 1 to 33 tell the shakes apart. The last slot holding 32 shows that the extra shake
    // was dropped and did not replace an older one.
    for (int i = 0; i < kMaxShakes + 1; ++i)
        vieweffects->Shake(ScreenShake{SHAKE_START, 1, 1, static_cast<float>(i + 1)});
    EXPECT_EQ(effects().ShakeCount(), kMaxShakes);
    EXPECT_EQ(effects().ShakeAt(kMaxShakes - 1).duration, static_cast<float>(kMaxShakes));
}

TEST_F(ViewEffectsTest, AShakeMovesTheViewByItsOffsetsAndDecays) {
    // The queued values are handed out in order: the x, y and z offsets first, then the roll
    // angle.
    for (float v : {2.0f, -1.0f, 3.0f, 0.5f}) m_engine.random.QueueFloat(v);
    vieweffects->Shake(ScreenShake{SHAKE_START, 4.0f, 10.0f, 2.0f});
    At(kStart + 0.5f);
    vieweffects->ComputeShake();

    // The part of the shake still to run: it ends at 102 and the clock reads 100.5, so 1.5 of 2
    // seconds remain, or 0.75.
    const float fraction = 1.5f / 2.0f;
    // The strength falls with the square of that part, 0.5625 here, while the oscillation speeds
    // up as it shrinks: 10 / 0.75 is about 13.3.
    const float f = fraction * fraction * std::sin((kStart + 0.5f) * (10.0f / fraction));
    EXPECT_NEAR(effects().AppliedShakeOffset().x, 2.0f * f, 1e-5f);
    EXPECT_NEAR(effects().AppliedShakeOffset().y, -1.0f * f, 1e-5f);
    EXPECT_NEAR(effects().AppliedShakeOffset().z, 3.0f * f, 1e-5f);
    EXPECT_NEAR(effects().AppliedShakeAngle(), 0.5f * f, 1e-5f);
    // amplitude -= amplitude x frame time / (frequency x duration)
    EXPECT_NEAR(effects().ShakeAt(0).amplitude, 4.0f - 4.0f * 0.1f / 20.0f, 1e-6f);
    // The next offsets are due 0.1 seconds from now, which is the period of frequency 10.
    EXPECT_FLOAT_EQ(effects().ShakeAt(0).nextShake, kStart + 0.5f + 0.1f);

    Vector origin(1, 2, 3);
    QAngle angles(10, 20, 30);
    // The last argument scales what is applied: 2 x 0.1 gives 0.2 on the origin's x, and 0.5 x 0.1
    // gives 0.05 on the roll in angles.z. The pitch in angles.x is left alone.
    vieweffects->ApplyShakeToView(origin, angles, 0.1f);
    EXPECT_NEAR(origin.x, 1.0f + 0.2f * f, 1e-5f);
    EXPECT_NEAR(angles.z, 30.0f + 0.05f * f, 1e-5f);
    EXPECT_EQ(angles.x, 10.0f);

    // Past its end the shake goes and nothing moves.
    At(kStart + 2.5f);
    vieweffects->ComputeShake();
    EXPECT_EQ(effects().ShakeCount(), 0);
    // The applied offset has to be reset, not merely left unchanged, or the view would stay
    // displaced after the last shake.
    EXPECT_EQ(effects().AppliedShakeOffset(), Vector(0, 0, 0));
}

// Finite but extreme values from the server: a frequency x duration that
// underflows to 0 on a still frame would divide 0 by 0; a rate that
// overflows would take the sine of infinity. Neither may reach the view.
TEST_F(ViewEffectsTest, ExtremeShakesNeverMakeTheViewNaN) {
    struct Case {
        const char* what;
        ScreenShake shake;
        float frameTime;
    };
    // 1e-30 x 1e-20 is 1e-50, below the smallest float, so the product becomes 0. A frequency of
    // 3e38 is near the float maximum of about 3.4e38, so multiplying it by a clock of 100 gives
    // infinity.
    const Case cases[] = {
        {"jitters underflow on a still frame", {SHAKE_START, 4.0f, 1e-30f, 1e-20f}, 0.0f},
        {"jitters underflow", {SHAKE_START, 4.0f, 1e-30f, 1e-20f}, 0.1f},
        {"rate overflows", {SHAKE_START, 4.0f, 3e38f, 1.0f}, 0.1f},
        {"huge amplitude", {SHAKE_START, 3e38f, 10.0f, 1.0f}, 0.1f},
    };
    for (const Case& c : cases) {
        vieweffects->LevelInit();
        At(kStart);
        m_engine.globals.frametime = c.frameTime;
        vieweffects->Shake(c.shake);
        for (int frame = 0; frame < 3; ++frame) {
            // Steps of a quarter second keep the one second shakes running through all three
            // frames. For the tiny duration the clock stands still, since any step would carry it
            // past the end.
            At(kStart + 0.25f * static_cast<float>(frame) * (c.shake.duration > 0.5f ? 1.0f : 0.0f));
            vieweffects->ComputeShake();
            const Vector& o = effects().AppliedShakeOffset();
            EXPECT_FALSE(std::isnan(o.x) || std::isnan(o.y) || std::isnan(o.z))
                << c.what << " frame " << frame;
            EXPECT_FALSE(std::isnan(effects().AppliedShakeAngle())) << c.what;
            // The stored amplitude matters as much as the offset: each frame computes the next
            // value from it, so a NaN would persist. The list may already be empty here.
            for (int i = 0; i < effects().ShakeCount(); ++i)
                EXPECT_FALSE(std::isnan(effects().ShakeAt(i).amplitude)) << c.what;
        }
    }
}

TEST_F(ViewEffectsTest, ARumbleOnlyShakeFeedsTheRumbleButMovesNothing) {
    C_BasePlayer player;
    C_BasePlayer::SetLocalPlayer(&player);
    g_RumbleEffects.initialised = true;
    // Zeroed first, so the value checked later can only come from this ComputeShake.
    g_RumbleEffects.screenShake = 0.0f;

    for (float v : {2.0f, -1.0f, 3.0f, 0.5f}) m_engine.random.QueueFloat(v);
    vieweffects->Shake(ScreenShake{SHAKE_START_RUMBLEONLY, 4.0f, 10.0f, 2.0f});
    At(kStart + 0.5f);
    vieweffects->ComputeShake();

    const float fraction = 0.75f;
    const float f = fraction * fraction * std::sin((kStart + 0.5f) * (10.0f / fraction));
    EXPECT_EQ(effects().AppliedShakeOffset(), Vector(0, 0, 0));
    EXPECT_EQ(effects().AppliedShakeAngle(), 0.0f);
    // The rumble receives the angle term: 0.5 is the fourth queued value, the one that would
    // otherwise roll the view.
    EXPECT_NEAR(g_RumbleEffects.screenShake, 0.5f * f, 1e-5f);
    // Makes sure the comparison above was against a value other than zero, which the untouched
    // rumble would also have matched.
    ASSERT_NE(f, 0.0f);
}

TEST_F(ViewEffectsTest, ShakeShowListsEachShakeOnItsOwnLine) {
    shake_show.SetIntValue(1);
    vieweffects->Shake(ScreenShake{SHAKE_START, 4.0f, 10.0f, 2.0f});
    vieweffects->Shake(ScreenShake{SHAKE_START, 1.5f, 3.0f, 7.0f});
    // Drops earlier notifications, so the records hold only what the next ComputeShake prints.
    m_engine.engineClient.ClearNotifyRecords();
    vieweffects->ComputeShake();
    // Switched off by hand, since the fixture's TearDown does not reset this variable, and before
    // the ASSERT that could leave the test early.
    shake_show.SetIntValue(0);

    const auto& lines = m_engine.engineClient.NotifyRecords();
    ASSERT_EQ(lines.size(), 2u);
    // Listed from the last to the first.
    EXPECT_EQ(lines[0].line, 3);
    EXPECT_EQ(lines[0].text, "02: dur(    7.00) amp(    1.50) freq(    3.00)");
    EXPECT_EQ(lines[1].line, 2);
    EXPECT_EQ(lines[1].text, "01: dur(    2.00) amp(    4.00) freq(   10.00)");
    EXPECT_FLOAT_EQ(lines[1].duration, 2.0f);
    EXPECT_TRUE(lines[1].fixedWidth);
}

TEST_F(ViewEffectsTest, ShakeStopClearsEveryShake) {
    vieweffects->Shake(ScreenShake{SHAKE_START, 4.0f, 10.0f, 2.0f});
    vieweffects->Shake(ScreenShake{SHAKE_START, 4.0f, 10.0f, 2.0f});
    // Runs the console command itself, so its link to the effects object is tested along with the
    // clearing.
    shake_stop.Invoke();
    EXPECT_EQ(effects().ShakeCount(), 0);
}

// ---- Messages ----------------------------------------------------------------------

TEST_F(ViewEffectsTest, ShakeAndFadeMessagesReachTheEffectsWholeOrNotAtAll) {
    CUserMessages* messages = Get_UserMessages();
    const int32_t shake = messages->Lookup("Shake");
    const int32_t fade = messages->Lookup("Fade");
    ASSERT_GE(shake, 0);
    ASSERT_GE(fade, 0);
    // Hooks belong to the shared message table and outlast a test, so Init is called only when the
    // Shake message has none yet.
    if (messages->HookCount(shake) == 0) vieweffects->Init();

    // Floats travel as their raw 32-bit patterns; memcpy reads the bits without breaking the
    // aliasing rules.
    auto floatBits = [](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    };
    uint8_t body[16] = {};
    CBitStreamWriter writer(body, sizeof body);
    writer.WriteUnsigned(SHAKE_START, 8);
    for (float v : {4.0f, 10.0f, 1.5f}) writer.WriteUnsigned(floatBits(v), 32);
    // One command byte and three 4-byte floats make 13 bytes. The reader is given exactly that,
    // not the whole 16-byte array.
    CBitStreamReader shakeReader(body, 13);
    messages->DispatchUserMessage(shake, shakeReader);
    ASSERT_EQ(effects().ShakeCount(), 1);
    EXPECT_EQ(effects().ShakeAt(0).duration, 1.5f);

    // Nine bytes hold the command, amplitude and frequency. The count must stay at 1, since a
    // message that ends early must not start a shake with a made-up duration.
    CBitStreamReader cut(body, 9);  // the duration is missing
    messages->DispatchUserMessage(shake, cut);
    EXPECT_EQ(effects().ShakeCount(), 1);

    CBitStreamWriter fadeWriter(body, sizeof body);
    fadeWriter.WriteUnsigned(512, 16);
    fadeWriter.WriteUnsigned(256, 16);
    fadeWriter.WriteSignedShort(FFADE_OUT);
    for (uint32_t v : {1u, 2u, 3u, 200u}) fadeWriter.WriteUnsigned(v, 8);
    // Three 16-bit values and four colour bytes: 6 + 4 = 10.
    CBitStreamReader fadeReader(body, 10);
    messages->DispatchUserMessage(fade, fadeReader);
    ASSERT_EQ(effects().FadeCount(), 1);
    EXPECT_FLOAT_EQ(effects().FadeAt(0).End, kStart + 1.0f);
    EXPECT_FLOAT_EQ(effects().FadeAt(0).Reset, kStart + 1.5f);
    // The speed is the alpha over the duration, 200 / 1 second, and is negative for a fade out.
    EXPECT_FLOAT_EQ(effects().FadeAt(0).Speed, -200.0f);
}

// ---- Save block --------------------------------------------------------------------

class ViewEffectsSaveTest : public ViewEffectsTest {
protected:
    void SetUp() override {
        ViewEffectsTest::SetUp();
        m_buffer = SaveRestoreBuffer_Create(16384);
        ASSERT_NE(m_buffer, nullptr);
    }
    void TearDown() override {
        // The token table goes first, because its pointer is read out of the buffer freed on the
        // next line. Both must go before the base TearDown clears the engine pointers.
        m_engine.engineClient.SaveFreeMemory(m_buffer->m_pTokens);
        m_engine.engineClient.SaveFreeMemory(m_buffer);
        ViewEffectsTest::TearDown();
    }

    // Body, then headers, as the block set writes them; `version` replaces
    // the header's version when given.
    void Save(int16_t version = kViewEffectsBlockVersion) {
        ISaveRestoreBlockHandler* handler = GetViewEffectsRestoreBlock();
        CSave save(m_buffer);
        m_bodyPos = save.GetWriteOffset();
        handler->Save(&save);
        m_headerPos = save.GetWriteOffset();
        if (version == kViewEffectsBlockVersion)
            handler->WriteSaveHeaders(&save);
        else
            save.PutShorts(&version, 1);
    }
    void Restore(bool levelTransition = false) {
        ISaveRestoreBlockHandler* handler = GetViewEffectsRestoreBlock();
        m_buffer->GameInfo()->fLevelTransition = levelTransition ? 1 : 0;
        CRestore restore(m_buffer);
        // The header lies behind the body but is read first, because its version decides whether
        // the body is restored at all.
        restore.SetReadPos(m_headerPos);
        handler->ReadRestoreHeaders(&restore);
        restore.SetReadPos(m_bodyPos);
        handler->Restore(&restore, false);
        m_buffer->GameInfo()->fLevelTransition = 0;
    }

    CSaveRestoreBuffer* m_buffer = nullptr;
    // Set by Save, or by a test that writes its block by hand, and used by Restore to find the two
    // parts.
    int32_t m_bodyPos = 0;
    int32_t m_headerPos = 0;
};

TEST_F(ViewEffectsSaveTest, TwoFadesAndThreeShakesComeBackEqual) {
    vieweffects->Fade(MakeFade(512, 256, FFADE_OUT, 1, 2, 3, 200));
    vieweffects->Fade(MakeFade(0, 512, FFADE_STAYOUT | FFADE_MODULATE, 4, 5, 6, 7));
    vieweffects->Shake(ScreenShake{SHAKE_START, 4.0f, 10.0f, 2.0f});
    vieweffects->Shake(ScreenShake{SHAKE_START_RUMBLEONLY, 1.0f, 3.0f, 5.0f});
    vieweffects->Shake(ScreenShake{SHAKE_START, 2.5f, 7.0f, 1.0f});
    for (float v : {1.0f, 2.0f, 3.0f, 0.25f}) m_engine.random.QueueFloat(v);
    vieweffects->ComputeShake();  // gives the shakes offsets and a next time
    // Copies, not references: LevelInit empties the lists before the comparison.
    std::vector<screenfade_t> fades;
    std::vector<screenshake_t> shakes;
    for (int i = 0; i < effects().FadeCount(); ++i) fades.push_back(effects().FadeAt(i));
    for (int i = 0; i < effects().ShakeCount(); ++i) shakes.push_back(effects().ShakeAt(i));

    Save();
    vieweffects->LevelInit();
    vieweffects->Shake(ScreenShake{SHAKE_START, 9.0f, 9.0f, 9.0f});  // replaced by the restore
    Restore();

    ASSERT_EQ(effects().FadeCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const screenfade_t& f = effects().FadeAt(i);
        EXPECT_EQ(f.Speed, fades[i].Speed);
        EXPECT_EQ(f.End, fades[i].End);
        EXPECT_EQ(f.Reset, fades[i].Reset);
        EXPECT_EQ((std::vector<int>{f.r, f.g, f.b, f.alpha, f.Flags}),
                  (std::vector<int>{fades[i].r, fades[i].g, fades[i].b, fades[i].alpha, fades[i].Flags}));
    }
    // Three and not four: the shake started just before Restore has to be gone, so a restore
    // replaces the list and does not append to it.
    ASSERT_EQ(effects().ShakeCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const screenshake_t& s = effects().ShakeAt(i);
        EXPECT_EQ(s.endtime, shakes[i].endtime);
        EXPECT_EQ(s.duration, shakes[i].duration);
        EXPECT_EQ(s.amplitude, shakes[i].amplitude);
        EXPECT_EQ(s.frequency, shakes[i].frequency);
        EXPECT_EQ(s.nextShake, shakes[i].nextShake);
        EXPECT_EQ(s.offset, shakes[i].offset);
        EXPECT_EQ(s.angle, shakes[i].angle);
        // The command is not saved: every restored shake moves the view.
        EXPECT_EQ(s.command, SHAKE_START);
    }
}

TEST_F(ViewEffectsSaveTest, AnotherVersionOrALevelTransitionRestoresNothing) {
    vieweffects->Fade(MakeFade(512, 256, FFADE_OUT, 1, 2, 3, 200));
    vieweffects->Shake(ScreenShake{SHAKE_START, 4.0f, 10.0f, 2.0f});
    Save(1);
    vieweffects->LevelInit();
    vieweffects->Shake(ScreenShake{SHAKE_START, 9.0f, 9.0f, 9.0f});
    Restore();
    ASSERT_EQ(effects().ShakeCount(), 1) << "a version-1 block is skipped whole";
    EXPECT_EQ(effects().ShakeAt(0).amplitude, 9.0f);
    EXPECT_EQ(effects().FadeCount(), 0);

    // This block holds one shake and no fade. Had it been restored, the counts below would be 0
    // fades and 1 shake instead of 1 and 2.
    Save();
    vieweffects->LevelInit();
    vieweffects->Fade(MakeFade(0, 0, FFADE_STAYOUT, 7, 7, 7, 7));
    vieweffects->Shake(ScreenShake{SHAKE_START, 1.0f, 1.0f, 1.0f});
    vieweffects->Shake(ScreenShake{SHAKE_START, 2.0f, 2.0f, 2.0f});
    Restore(true);
    EXPECT_EQ(effects().FadeCount(), 1) << "a level transition keeps what runs";
    EXPECT_EQ(effects().FadeAt(0).r, 7);
    EXPECT_EQ(effects().ShakeCount(), 2);
}

TEST_F(ViewEffectsSaveTest, ADamagedBlockRestoresAtMostWhatFitsAndWhatCanRun) {
    // Forty saved shakes: only 32 come back.
    {
        // Writes the body by hand in the layout that the handler reads: the number of fades, here
        // none, then the number of shakes and the shakes themselves.
        CSave save(m_buffer);
        m_bodyPos = save.GetWriteOffset();
        int32_t zero = 0, count = 40;
        save.WriteInt(&zero);
        save.WriteInt(&count);
        for (int i = 0; i < count; ++i) {
            screenshake_t shake;
            shake.duration = static_cast<float>(i + 1);
            shake.amplitude = shake.frequency = 1.0f;
            // Well ahead of the clock, so the limit is what drops the last eight shakes and not
            // their age.
            shake.endtime = kStart + 50.0f;
            save.WriteAll(&shake, screenshake_t::DataDescription());
        }
        m_headerPos = save.GetWriteOffset();
        GetViewEffectsRestoreBlock()->WriteSaveHeaders(&save);
    }
    Restore();
    ASSERT_EQ(effects().ShakeCount(), kMaxShakes);
    EXPECT_EQ(effects().ShakeAt(kMaxShakes - 1).duration, static_cast<float>(kMaxShakes));

    // A fade count beyond the bytes left restores nothing.
    vieweffects->LevelInit();
    {
        CSave save(m_buffer);
        // Rewinds to the start, so the new block overwrites the earlier one and its body begins at
        // 0.
        save.SetWriteOffset(0);
        m_bodyPos = 0;
        // Over two billion fades, against a buffer created with 16384 bytes. The count must be
        // checked against the bytes left before any fade is read.
        int32_t count = 0x7FFFFFF0;
        save.WriteInt(&count);
        m_headerPos = save.GetWriteOffset();
        GetViewEffectsRestoreBlock()->WriteSaveHeaders(&save);
    }
    Restore();
    EXPECT_EQ(effects().FadeCount(), 0);
    EXPECT_EQ(effects().ShakeCount(), 0);
}

}  // namespace
