// Sound patches: envelopes moving towards their targets one change per
// tick, fades, timed commands, new players, saved patches and the level
// names of sounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/recipientfilter.h"
#include "enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "entities/soundenvelope.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/saverestore.h"
#include "host/fakeengine.h"
#include "support/testsupport.h"

namespace {

// The fixture sets maxClients to 1, so index 1 is the one client slot, while the emitter's 5 lies
// past it and belongs to an ordinary entity.
constexpr int32_t kLocalIndex = 1;
constexpr int32_t kEmitterIndex = 5;

// Puts itself into the client entity list on construction, so that the controller can turn an
// index into an entity and a handle. Setting index alone would leave the object unknown to the
// list.
class ListedPlayer : public C_BasePlayer {
public:
    explicit ListedPlayer(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

class ListedEntity : public C_BaseEntity {
public:
    explicit ListedEntity(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

// The members are built before SetUp runs, so the player and the emitter are already listed when
// the engine interfaces are bound. The controller is reached through a static accessor and
// outlives each test, which is why both SetUp and TearDown reset it.
class SoundEnvelopeTest : public ::testing::Test {
protected:
    // Pointers and time must be in place before the controller is reset and ticked. Time starts at
    // 10, so a command queued with a delay of 1 falls due at 11.
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        m_engine.soundEmitter.SetStrict(true);
        m_engine.soundEmitter.ParseScripts(
            "\"Engine.Hum\" { \"channel\" \"4\" \"volume\" \"0.5\" \"soundlevel\" \"70\" \"wave\" "
            "\"loops/hum.wav\" }\n");
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.maxClients = 1;
        C_BasePlayer::SetLocalPlayer(&m_local);
        Controller().ResetAll();
        Controller().Tick();  // the controller's clock starts now
    }
    void TearDown() override {
        Controller().ResetAll();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }
    // The downcast reaches members of the implementation that the tests inspect, such as
    // CommandCount and QueueStorageCount. It holds as long as GetController hands out a
    // CSoundControllerImp.
    static CSoundControllerImp& Controller() {
        return static_cast<CSoundControllerImp&>(CSoundEnvelopeController::GetController());
    }
    // The default name is a wave path and not a script entry, so the level 70 and channel 4 given
    // here apply. The patch is silent until Play, and the test that asked for it has to destroy
    // it.
    CSoundPatch* MakePatch(const char* name = "loops/drone.wav") {
        CLocalPlayerFilter filter;
        return Controller().CreatePatchWithLevel(filter, kEmitterIndex, 4, name, 70);
    }
    // Takes an absolute time, not a step. Envelopes advance by the time since the previous tick,
    // so a test that skips ahead gets one large step.
    void TickAt(float time) {
        m_engine.globals.curtime = time;
        Controller().Tick();
    }
    const std::vector<host::EmittedSound>& Emitted() const { return m_engine.engineSound.Emitted(); }

    host::FakeEngine m_engine;
    ListedPlayer m_local{kLocalIndex};
    ListedEntity m_emitter{kEmitterIndex};
};

// A name found in the sound scripts brings its own wave, volume and level, while a plain wave
// keeps the arguments at full volume.
TEST_F(SoundEnvelopeTest, PatchesTakeScriptValuesOrTheGivenOnes) {
    CLocalPlayerFilter filter;
    // The level 90 passed here differs from the script's 70, so the check below shows which of the
    // two wins.
    CSoundPatch* script = Controller().CreatePatchWithLevel(filter, kEmitterIndex, 1, "Engine.Hum", 90);
    CSoundPatch* wave = MakePatch();
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->m_iszSoundName, "loops/hum.wav");
    EXPECT_STREQ(script->m_iszSoundScriptName, "Engine.Hum");
    EXPECT_FLOAT_EQ(script->m_flScriptVolume, 0.5f);
    EXPECT_EQ(script->m_soundlevel, 70);
    EXPECT_STREQ(wave->m_iszSoundName, "loops/drone.wav");
    EXPECT_FLOAT_EQ(wave->m_flScriptVolume, 1.0f);
    EXPECT_EQ(wave->m_soundlevel, 70);
    EXPECT_TRUE(script->m_Filter.IsFilled());
    EXPECT_EQ(script->m_hEnt, m_emitter.GetOwnHandle());

    // Two patches already exist at this point. Two more give live + 2, and destroying all four
    // ends at live - 2.
    const int32_t live = CSoundControllerImp::LivePatchCount();
    CSoundPatch* attenuated =
        Controller().CreatePatchWithAttenuation(filter, kEmitterIndex, 0, "a.wav", 0.8f);
    EXPECT_EQ(attenuated->m_soundlevel, 75);  // 20 / 0.8 + 50
    // Zero attenuation cannot go through the division used for 0.8. It gives level 0 instead.
    CSoundPatch* silent = Controller().CreatePatchWithAttenuation(filter, kEmitterIndex, 0, "a.wav", 0.0f);
    EXPECT_EQ(silent->m_soundlevel, 0);
    EXPECT_EQ(CSoundControllerImp::LivePatchCount(), live + 2);
    for (CSoundPatch* p : {script, wave, attenuated, silent}) Controller().DestroyPatch(p);
    EXPECT_EQ(CSoundControllerImp::LivePatchCount(), live - 2);
}

// Going from 1.0 to 0.5 in 2 seconds is 0.25 a second, so each half-second tick lowers the volume
// by 0.125: 0.875, 0.75, 0.625, 0.5.
TEST_F(SoundEnvelopeTest, ChangeVolumeMovesAQuarterASecondOneChangePerTick) {
    CSoundPatch* patch = MakePatch();
    // Play emits at once with the requested volume and does not wait for a tick.
    Controller().Play(patch, 1.0f, 100.0f);
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_EQ(Emitted()[0].flags, 0x1);
    EXPECT_FLOAT_EQ(Emitted()[0].volume, 1.0f);
    TickAt(10.0f);  // the jump to the starting values is sent once
    ASSERT_EQ(Emitted().size(), 2u);
    // Cleared so that the final count of 4 covers just the four steps of the fade.
    m_engine.engineSound.ClearEmitted();

    Controller().ChangeVolume(patch, 0.5f, 2.0f);
    const float expected[] = {0.875f, 0.75f, 0.625f, 0.5f};
    float time = 10.0f;
    for (float volume : expected) {
        time += 0.5f;
        const size_t before = Emitted().size();
        TickAt(time);
        // Exactly one emission per tick: a moving envelope sends its new value once, however far
        // it moved.
        ASSERT_EQ(Emitted().size(), before + 1) << time;
        EXPECT_FLOAT_EQ(Emitted().back().volume, volume);
        EXPECT_EQ(Emitted().back().flags, 0x1);
        EXPECT_EQ(Emitted().back().sample, "loops/drone.wav");
        EXPECT_EQ(Emitted().back().entityIndex, kEmitterIndex);
    }
    // The target was reached in the last step, so these two ticks send nothing and the count stays
    // at 4.
    TickAt(time + 0.5f);
    TickAt(time + 1.0f);
    EXPECT_EQ(Emitted().size(), 4u);
    EXPECT_FLOAT_EQ(Controller().GetVolume(patch), 0.5f);
    Controller().DestroyPatch(patch);
}

TEST_F(SoundEnvelopeTest, EnvelopeRatesAndJumps) {
    CSoundEnvelope envelope;
    // A time of zero skips the ramp: the current value becomes the target at once and a forced
    // update is flagged, since no later movement would announce the change.
    envelope.SetTarget(1.0f, 0.0f);
    EXPECT_TRUE(envelope.m_forceupdate);
    EXPECT_FLOAT_EQ(envelope.m_current, 1.0f);
    // Asking consumes the flag, so the second call in a row answers false. A caller that drops the
    // first answer loses the update.
    EXPECT_TRUE(envelope.ShouldUpdate());
    EXPECT_FALSE(envelope.ShouldUpdate());
    // A slow change still moves at 0.1 a second.
    envelope.SetTarget(0.9f, 10.0f);
    // The change of 0.1 over 10 seconds would be 0.01 a second, and the rate is raised to 0.1. It
    // is stored without a sign although the value falls.
    EXPECT_FLOAT_EQ(envelope.m_rate, 0.1f);
    EXPECT_FLOAT_EQ(envelope.m_current, 1.0f);
    envelope.Advance(0.5f);
    EXPECT_FLOAT_EQ(envelope.m_current, 0.95f);
    // Five seconds at 0.1 would move 0.5, far past the target. The step is cut off there, so the
    // value cannot overshoot.
    envelope.Advance(5.0f);
    EXPECT_FLOAT_EQ(envelope.m_current, 0.9f);  // reaches the target exactly

    // Volumes above 1 are 1.
    CSoundPatch* patch = MakePatch();
    Controller().Play(patch, 3.0f, 100.0f);
    EXPECT_FLOAT_EQ(Controller().GetVolume(patch), 1.0f);
    // The limit applies to the stored target as well as to the starting volume, so the envelope
    // never heads for 3.
    Controller().ChangeVolume(patch, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(patch->m_volume.m_target, 1.0f);
    Controller().DestroyPatch(patch);
}

// Follows a patch through fade, stop and restart. Stopping takes it out of the controller's list
// but leaves the object alive for another Play.
TEST_F(SoundEnvelopeTest, FadeOutStopsAfterItsTimeAndThePatchCanPlayAgain) {
    CSoundPatch* patch = MakePatch();
    Controller().Play(patch, 1.0f, 100.0f);
    TickAt(10.0f);
    // False as the last argument means stop and keep the patch; the destroy test below passes true
    // and the patch is deleted.
    Controller().FadeOut(patch, 1.0f, false);
    TickAt(10.5f);
    EXPECT_TRUE(Controller().InSoundList(patch));
    EXPECT_TRUE(m_engine.engineSound.Stopped().empty());
    // The fade's one second is over, yet the patch still plays. The stop comes a little later than
    // the fade time and is seen on the tick at 11.25.
    TickAt(11.0f);
    EXPECT_TRUE(patch->IsPlaying());
    TickAt(11.25f);
    ASSERT_EQ(m_engine.engineSound.Stopped().size(), 1u);
    EXPECT_EQ(m_engine.engineSound.Stopped()[0].sample, "loops/drone.wav");
    EXPECT_EQ(m_engine.engineSound.Stopped()[0].channel, 4);
    EXPECT_FALSE(patch->IsPlaying());
    EXPECT_FALSE(Controller().InSoundList(patch));

    m_engine.engineSound.ClearEmitted();
    // Play after a stop emits afresh with the new volume and puts the patch back into the list.
    Controller().Play(patch, 0.7f, 100.0f);
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_FLOAT_EQ(Emitted()[0].volume, 0.7f);
    EXPECT_TRUE(Controller().InSoundList(patch));
    TickAt(13.0f);
    EXPECT_TRUE(patch->IsPlaying());  // the old shutdown time is gone
    Controller().DestroyPatch(patch);
}

// Once a destroy command has run, no other command may reach that patch, not even one due at the
// same moment. Otherwise the rest of the queue would work on freed memory.
TEST_F(SoundEnvelopeTest, DestroyCommandDropsThePatchsLaterCommands) {
    // Read before the patch is made, so returning to this value proves that the patch itself was
    // deleted.
    const int32_t live = CSoundControllerImp::LivePatchCount();
    CSoundPatch* patch = MakePatch();
    Controller().Play(patch, 1.0f, 100.0f);
    Controller().FadeOut(patch, 1.0f, true);
    Controller().QueueCommand(patch, 1.0f, SOUNDCTRL_CHANGE_PITCH, 0.0f, 150.0f);  // same time, after it
    Controller().QueueCommand(patch, 3.0f, SOUNDCTRL_CHANGE_VOLUME, 0.0f, 1.0f);
    // FadeOut with destroy takes one place in the queue, and the two explicit commands make three.
    EXPECT_EQ(Controller().CommandCount(patch), 3);
    TickAt(11.0f);
    EXPECT_EQ(CSoundControllerImp::LivePatchCount(), live);
    EXPECT_EQ(Controller().QueueStorageCount(), 0);
    EXPECT_EQ(Controller().SoundListCount(), 0);
    // Time 14 lies past the volume change that was due at 13, so a leftover command would run
    // here.
    TickAt(14.0f);  // nothing left to run on the freed patch
}

TEST_F(SoundEnvelopeTest, EnvelopePointsQueueTimedCommands) {
    CSoundPatch* patch = MakePatch();
    // Each point gives a minimum and maximum value, then a minimum and maximum duration. Here both
    // ends are equal, which makes the outcome fixed.
    envelopePoint_t points[] = {
        {0.2f, 0.2f, 0.5f, 0.5f}, {0.8f, 0.8f, 1.0f, 1.0f}, {-1.0f, -1.0f, -1.0f, -1.0f}};
    // The result is the summed duration, 0.5 + 1.0. A point's command is due when the durations
    // before it have passed, hence 10.0 and 10.5.
    EXPECT_FLOAT_EQ(Controller().PlayEnvelope(patch, SOUNDCTRL_CHANGE_VOLUME, points, 2), 1.5f);
    ASSERT_EQ(Controller().CommandCount(patch), 2);
    std::vector<float> times;
    for (int32_t i = 0; i < Controller().QueueStorageCount(); ++i)
        times.push_back(Controller().CommandAt(i)->m_time);
    // Sorted because the order of storage is not promised to be the order of time.
    std::sort(times.begin(), times.end());
    EXPECT_FLOAT_EQ(times[0], 10.0f);
    EXPECT_FLOAT_EQ(times[1], 10.5f);

    // A third point of -1 keeps the previous values; only a first one is
    // reported.
    qmtest::SpewCapture spew;
    // The third point reuses the previous duration of 1.0, giving 0.5 + 1.0 + 1.0. The count after
    // it is 3 and not 5, because a new envelope replaces the patch's queued commands.
    EXPECT_FLOAT_EQ(Controller().PlayEnvelope(patch, SOUNDCTRL_CHANGE_VOLUME, points, 3), 2.5f);
    EXPECT_EQ(spew.AllText(), "");
    EXPECT_EQ(Controller().CommandCount(patch), 3);
    // Starting at the third element makes -1 the first point, with no earlier values to fall back
    // on, so both value and duration are reported.
    Controller().PlayEnvelope(patch, SOUNDCTRL_CHANGE_VOLUME, &points[2], 1);
    EXPECT_NE(spew.AllText().find("Invalid starting amplitude value in envelope!"), std::string::npos);
    EXPECT_NE(spew.AllText().find("Invalid starting duration value in envelope!"), std::string::npos);
    Controller().DestroyPatch(patch);
    EXPECT_EQ(Controller().QueueStorageCount(), 0);
}

// A player added later is sent the sound with the patch's present volume and pitch, and the first
// player is not sent it again.
TEST_F(SoundEnvelopeTest, JoiningPlayerHearsPlayingPatches) {
    CSoundPatch* patch = MakePatch();
    Controller().Play(patch, 0.6f, 110.0f);
    m_engine.engineSound.ClearEmitted();
    // The client's filters reach its own player alone: the joiner is the new
    // local player.
    ListedPlayer joiner(2);
    C_BasePlayer::SetLocalPlayer(&joiner);
    Controller().AddPlayerToPatches(&joiner);
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_EQ(Emitted()[0].recipients, std::vector<int32_t>{2});
    EXPECT_FLOAT_EQ(Emitted()[0].volume, 0.6f);
    EXPECT_EQ(Emitted()[0].pitch, 110);
    // The first call added the joiner to the patch's recipients, so repeating it emits nothing.
    Controller().AddPlayerToPatches(&joiner);  // already hears it
    EXPECT_EQ(Emitted().size(), 1u);
    Controller().DestroyPatch(patch);
}

// The patch refers to its entity by handle. When the entity is destroyed at the end of the inner
// scope, the handle resolves to null and the next tick drops the patch from the list.
TEST_F(SoundEnvelopeTest, PatchOfAVanishedEntityLeavesTheList) {
    CSoundPatch* patch = nullptr;
    {
        ListedEntity temporary(9);
        CLocalPlayerFilter filter;
        patch = Controller().CreatePatchWithLevel(filter, 9, 0, "loops/gone.wav", 70);
        Controller().Play(patch, 1.0f, 100.0f);
    }
    qmtest::SpewCapture spew;
    TickAt(10.1f);
    EXPECT_FALSE(Controller().InSoundList(patch));
    EXPECT_NE(spew.AllText().find("Removing CSoundPatch (loops/gone.wav) with NULL EHandle"),
              std::string::npos);
    // Leaving the list does not delete the patch; whoever created it still has to.
    Controller().DestroyPatch(patch);
}

// ---- Saved patches ---------------------------------------------------------

struct PatchOwner {
    CSoundPatch* patch = nullptr;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
fielddesc_t g_OwnerFields[] = {
    {},
    [] {
        fielddesc_t f = DataDesc_Field(FIELD_CUSTOM, "patch", offsetof(PatchOwner, patch), 1, FIELDDESC_SAVE);
        f.m_pSaveRestoreOps = Get_SoundPatchSaveRestoreOps();
        // The size is that of the pointer inside the owner, not of the patch behind it, which the
        // custom operations handle.
        f.m_nSizeInBytes = static_cast<int32_t>(sizeof(CSoundPatch*));
        return f;
    }(),
};
#pragma GCC diagnostic pop
datadesc_t g_OwnerDesc = DataDesc_Make(g_OwnerFields, "PatchOwner");

// Adds a save buffer and a one-entry entity table to the fixture. The table lets the patch's
// entity handle be saved as a table entry and found again on reading.
class SavedPatchTest : public SoundEnvelopeTest {
protected:
    void SetUp() override {
        SoundEnvelopeTest::SetUp();
        m_engine.engineClient.SetTime(10.0f);
        m_buffer = SaveRestoreBuffer_Create(8192);
        ASSERT_NE(m_buffer, nullptr);
        m_table[0].id = 0;
        m_table[0].hEnt = m_emitter.GetOwnHandle();
        m_buffer->GameInfo()->pTable = m_table;
        m_buffer->GameInfo()->tableCount = 1;
    }
    void TearDown() override {
        // The tokens go first, since their pointer is read out of the buffer that the next line
        // frees.
        m_engine.engineClient.SaveFreeMemory(m_buffer->m_pTokens);
        m_engine.engineClient.SaveFreeMemory(m_buffer);
        SoundEnvelopeTest::TearDown();
    }
    CSaveRestoreBuffer* m_buffer = nullptr;
    entitytable_t m_table[1];
};

TEST_F(SavedPatchTest, SavedPatchComesBackWithItsQueueAndPlaysAgain) {
    PatchOwner owner;
    owner.patch = MakePatch();
    Controller().Play(owner.patch, 0.8f, 120.0f);
    // Three commands with different delays and kinds, so that a lost or mixed-up entry shows in
    // the sorted queue below.
    Controller().QueueCommand(owner.patch, 1.0f, SOUNDCTRL_CHANGE_VOLUME, 0.5f, 0.25f);
    Controller().QueueCommand(owner.patch, 2.0f, SOUNDCTRL_CHANGE_PITCH, 1.0f, 90.0f);
    Controller().QueueCommand(owner.patch, 3.0f, SOUNDCTRL_STOP, 0.0f, 0.0f);
    {
        CSave save(m_buffer);
        save.WriteAll(&owner, &g_OwnerDesc);
    }
    ASSERT_FALSE(m_buffer->HasFailed());
    // Destroying the patch empties the queue, so the commands found after reading can only come
    // from the saved data.
    Controller().DestroyPatch(owner.patch);
    owner.patch = nullptr;
    ASSERT_EQ(Controller().QueueStorageCount(), 0);

    CRestore restore(m_buffer);
    // Writing left the position at the end of the data, and reading has to begin at its start.
    restore.SetReadPos(0);
    ASSERT_TRUE(restore.ReadAll(&owner, &g_OwnerDesc));
    ASSERT_NE(owner.patch, nullptr);
    EXPECT_STREQ(owner.patch->m_iszSoundName, "loops/drone.wav");
    EXPECT_FLOAT_EQ(owner.patch->m_volume.m_current, 0.8f);
    EXPECT_FLOAT_EQ(owner.patch->m_pitch.m_current, 120.0f);
    EXPECT_EQ(owner.patch->m_hEnt, m_emitter.GetOwnHandle());
    EXPECT_EQ(owner.patch->m_Filter.GetRecipientCount(), 1);
    EXPECT_TRUE(Controller().InSoundList(owner.patch));
    ASSERT_EQ(Controller().CommandCount(owner.patch), 3);
    std::vector<std::pair<float, int32_t>> queue;
    for (int32_t i = 0; i < Controller().QueueStorageCount(); ++i)
        queue.emplace_back(Controller().CommandAt(i)->m_time, Controller().CommandAt(i)->m_command);
    std::sort(queue.begin(), queue.end());
    // Times and command numbers stay paired: volume change at 11, pitch change at 12, stop at 13.
    // The plain numbers also pin the values under which commands are saved.
    EXPECT_EQ(queue, (std::vector<std::pair<float, int32_t>>{{11.0f, 0}, {12.0f, 1}, {13.0f, 2}}));

    m_engine.engineSound.ClearEmitted();
    // Reading puts the patch into the list, and this call makes it heard again, with the saved
    // volume and pitch and with flags 0x3 where a first Play sends 0x1.
    Controller().OnGameRestored();
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_EQ(Emitted()[0].flags, 0x3);
    EXPECT_FLOAT_EQ(Emitted()[0].volume, 0.8f);
    EXPECT_EQ(Emitted()[0].pitch, 120);
    Controller().DestroyPatch(owner.patch);
}

// Overwrites the saved command count with a huge value. Reading must compare the count with the
// size of its block, report it and keep the patch with an empty queue.
TEST_F(SavedPatchTest, CommandCountBeyondTheBlockIsSkipped) {
    PatchOwner owner;
    owner.patch = MakePatch();
    Controller().Play(owner.patch, 1.0f, 100.0f);
    Controller().QueueCommand(owner.patch, 1.0f, SOUNDCTRL_STOP, 0.0f, 0.0f);
    int32_t countAt = -1;
    {
        CSave save(m_buffer);
        save.WriteAll(&owner, &g_OwnerDesc);
    }
    Controller().DestroyPatch(owner.patch);
    // The command count is the first word after the second block's header;
    // find it by its value 1 followed by the command block.
    const char* data = m_buffer->BaseData();
    // Searches backwards one byte at a time, since the word need not be aligned; memcpy makes such
    // a read legal. Starting 8 bytes before the end keeps the 4-byte read inside the written data.
    for (int32_t at = m_buffer->GetPos() - 8; at > 0; --at) {
        int32_t word;
        std::memcpy(&word, data + at, 4);
        if (word == 1) {
            countAt = at;
            break;
        }
    }
    // Without a match countAt is still -1, and the write below would land in front of the buffer.
    ASSERT_GT(countAt, 0);
    const int32_t huge = 0x10000000;
    std::memcpy(m_buffer->BaseData() + countAt, &huge, 4);

    qmtest::SpewCapture spew;
    CRestore restore(m_buffer);
    restore.SetReadPos(0);
    restore.ReadAll(&owner, &g_OwnerDesc);
    ASSERT_NE(owner.patch, nullptr);
    EXPECT_EQ(Controller().CommandCount(owner.patch), 0);
    EXPECT_NE(spew.AllText().find("commands in a block of"), std::string::npos);
    Controller().DestroyPatch(owner.patch);
}

// ---- Sound levels by name ----------------------------------------------------

TEST(TextToSoundLevelTest, NamesNumbersAndUnknowns) {
    // The last field tells whether the fallback to 75 must be announced. Null gives 75 silently,
    // while an unknown name or a number out of range gives 75 with a message.
    struct Case {
        const char* text;
        int32_t level;
        bool reported;
    };
    const Case cases[] = {
        {nullptr, 75, false},
        {"SNDLVL_NONE", 0, false},
        {"sndlvl_norm", 75, false},
        {"SNDLVL_TALKING", 80, false},
        {"SNDLVL_GUNFIRE", 140, false},
        {"SNDLVL_STATIC", 66, false},
        {"SNDLVL_180dB", 180, false},
        {"SNDLVL_77dB", 77, false},
        {"sndlvl_1", 1, false},
        {"SNDLVL_200dB", 75, true},
        {"SNDLVL_0dB", 75, true},
        {"SNDLVL_", 75, true},
        {"SNDLVL_x", 75, true},
        {"LOUD", 75, true},
        {"", 75, true},
        {"SNDLVL_99999999999999", 75, true},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from an earlier text cannot satisfy a later
        // one.
        qmtest::SpewCapture spew;
        EXPECT_EQ(TextToSoundLevel(c.text), c.level) << (c.text ? c.text : "null");
        EXPECT_EQ(SoundLevel_FromText(c.text), c.level);
        EXPECT_EQ(spew.AllText().find("Unknown sound level") != std::string::npos, c.reported)
            << (c.text ? c.text : "null");
    }
}

}  // namespace
