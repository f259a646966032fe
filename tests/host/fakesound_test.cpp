// The sound interfaces at their slot numbers, the host's sound-script
// format and its module's lookups, and the engine sound recorder's log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "effects/recipientfilter.h"
#include "engine/enginesound.h"
#include "engine/recipientfilter.h"
#include "entities/soundenvelope.h"
#include "host/fakesound.h"
#include "slotof.h"
#include "support/testsupport.h"

namespace {

using hosttest::SlotOf;

// A slot is a virtual function's position in its interface's table, counted from 0. Adding,
// removing or moving a virtual ahead of a checked operation shifts its number, and callers that go
// by number would then land in the wrong function.
TEST(SoundSlots, NumberedOperationsLandAtTheirNumbers) {
    EXPECT_EQ(SlotOf(&IEngineSound::GetSoundDuration), 3);
    EXPECT_EQ(SlotOf(&IEngineSound::EmitSound), 4);
    EXPECT_EQ(SlotOf(&IEngineSound::StopSound), 7);

    // The numbers leave gaps that count too. GetSoundIndex is 7 and GetSoundCount 9, so exactly
    // one virtual lies between them and has to keep its place.
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::Init), 5);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::Shutdown), 6);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetSoundIndex), 7);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetSoundCount), 9);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetSoundName), 10);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetParametersForSound), 11);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetWaveName), 12);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetWavFileForToken), 15);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::InternalParametersForSound), 22);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetActorGender), 34);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::AddSoundOverrides), 39);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::ClearSoundOverrides), 40);
    EXPECT_EQ(SlotOf(&ISoundEmitterSystem::GetParametersForSoundEx), 41);

    // The engine reads filters: one entry at slot 0, never a destructor pair.
    EXPECT_EQ(SlotOf(&IRecipientFilter::ReleaseFilterSlot), 0);
    EXPECT_EQ(SlotOf(&IRecipientFilter::IsReliable), 1);
    EXPECT_EQ(SlotOf(&IRecipientFilter::IsInitMessage), 2);
    EXPECT_EQ(SlotOf(&IRecipientFilter::GetRecipientCount), 3);
    EXPECT_EQ(SlotOf(&IRecipientFilter::GetRecipientIndex), 4);
    // An override takes over the slot of the base function, so both filters answer at 4. If a
    // signature drifted from the base's, the function would get a new slot behind the inherited
    // ones instead.
    EXPECT_EQ(SlotOf(&C_RecipientFilter::GetRecipientIndex), 4);
    EXPECT_EQ(SlotOf(&CCopyRecipientFilter::GetRecipientIndex), 4);
    // The base fills slots 0 to 4, so the first virtual added by the derived class comes at 5.
    EXPECT_EQ(SlotOf(&CCopyRecipientFilter::AddPlayer), 5);
    // Checked at compile time, because a virtual destructor would take table entries of its own
    // and move the operations declared after it.
    static_assert(!std::has_virtual_destructor_v<IRecipientFilter>);

    // The controller's 21 operations in order.
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::ResetAll), 0);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::Tick), 1);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::Play), 2);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::CreatePatch), 6);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::CreatePatchByName), 9);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::DestroyPatch), 10);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::FadeOut), 13);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::PlayEnvelope), 17);
    EXPECT_EQ(SlotOf(&CSoundEnvelopeController::SetCaptionDuration), 20);
    static_assert(!std::has_virtual_destructor_v<CSoundEnvelopeController>);
}

TEST(FakeSoundScripts, EntriesAndRefusals) {
    host::FakeSoundEmitter emitter;
    emitter.SetStrict(true);
    // Seven entries go in. Two are well formed and five have one fault each: channel 9, volume
    // 1.5, a pitch range running from high to low, an unknown key, and no wave at all. A refused
    // entry does not stop the parse, since Good.Two comes after the bad ones and is still taken.
    const int32_t taken = emitter.ParseScripts(
        "// comment\n"
        "\"Good.One\" { \"channel\" \"2\" \"volume\" \"0.25\" \"pitch\" \"80,120\" \"soundlevel\" "
        "\"SNDLVL_90dB\"\n"
        "  \"delay\" \"100\" \"wave\" \"a.wav\" \"wave\" \"b.wav\" \"wave_male\" \"m.wav\" \"caption\" "
        "\"#good\"\n"
        "  \"owneronly\" \"1\" }\n"
        "\"Bad.Channel\" { \"channel\" \"9\" \"wave\" \"x.wav\" }\n"
        "\"Bad.Volume\" { \"volume\" \"1.5\" \"wave\" \"x.wav\" }\n"
        "\"Bad.Pitch\" { \"pitch\" \"120,80\" \"wave\" \"x.wav\" }\n"
        "\"Bad.Key\" { \"loudness\" \"3\" \"wave\" \"x.wav\" }\n"
        "\"No.Wave\" { \"channel\" \"1\" }\n"
        "\"Good.Two\" { \"soundlevel\" \"66\" \"wave\" \"two.wav\" }\n");
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(emitter.Refusals(), 5);
    EXPECT_EQ(emitter.GetSoundCount(), 2);

    SoundParams_t params;
    // The name is given in another case than in the script, so this lookup also shows that case is
    // ignored.
    ASSERT_TRUE(emitter.GetParametersForSound("good.one", params, host::kGenderNone, false));
    EXPECT_EQ(params.channel, 2);
    EXPECT_FLOAT_EQ(params.volume, 0.25f);
    // The one script value "80,120" is split into the low and the high end of the range.
    EXPECT_EQ(params.pitchlow, 80);
    EXPECT_EQ(params.pitchhigh, 120);
    // The symbolic level SNDLVL_90dB is stored as the plain number 90.
    EXPECT_EQ(params.soundlevel, 90);
    EXPECT_EQ(params.delay_msec, 100);
    EXPECT_TRUE(params.play_to_owner_only);
    // Without a gender the answer comes from the plain waves, here the first of them, and
    // wave_male is passed over.
    EXPECT_STREQ(params.soundname, "a.wav");
    // The gender is taken from the model's path and then selects the wave_male line over the plain
    // ones.
    ASSERT_TRUE(emitter.GetParametersForSound("Good.One", params,
                                              emitter.GetActorGender("models/male_ant.mdl"), false));
    EXPECT_STREQ(params.soundname, "m.wav");
    // A caption token leads back to the entry's wave, again whatever its case, and an unknown
    // token gives null.
    EXPECT_STREQ(emitter.GetWavFileForToken("#GOOD"), "a.wav");
    EXPECT_EQ(emitter.GetWavFileForToken("#bad"), nullptr);
    // A refused entry leaves nothing behind: its name finds no parameters, and its index is -1.
    EXPECT_FALSE(emitter.GetParametersForSound("Bad.Channel", params, 0, false));
    EXPECT_EQ(emitter.GetSoundIndex("Bad.Channel"), -1);

    // Starts at -1 so that the 0 expected below must have been written by the call. 0 is the first
    // entry taken.
    int32_t handle = -1;
    ASSERT_TRUE(emitter.GetParametersForSoundEx("Good.One", handle, params, 0, true));
    EXPECT_EQ(handle, 0);
    const CSoundParametersInternal* entry = emitter.InternalParametersForSound(handle);
    ASSERT_NE(entry, nullptr);
    // The entry lists three files but counts two waves, because the gendered one is kept apart
    // from the plain list. The list holds numbers, which GetWaveName turns into text.
    ASSERT_EQ(entry->waveCount, 2);
    EXPECT_STREQ(emitter.GetWaveName(entry->waves[1]), "b.wav");
    // Numbers out of range give null: with two entries taken, 7 names none.
    EXPECT_EQ(emitter.InternalParametersForSound(7), nullptr);
    EXPECT_EQ(emitter.GetWaveName(999), nullptr);

    emitter.SetFailInit(true);
    EXPECT_FALSE(emitter.Init());
}

// The recorder tells a new sound from a change to a running one. The second call repeats entity 3,
// channel 6 and the same file while it plays, so it is logged as a change. After the stop there is
// nothing left to change, and the next call is logged as a play again.
TEST(FakeEngineSoundLog, PlaysChangesAndStops) {
    host::FakeEngineSound sound;
    // No player is added to this filter, which is why the log lines for plays and changes end in
    // "to nobody".
    C_RecipientFilter nobody;
    sound.EmitSound(nobody, 3, 6, "a.wav", 0.5f, 75, 0x1, 100, nullptr, nullptr, nullptr, true, 0.0f, -1);
    sound.EmitSound(nobody, 3, 6, "a.wav", 0.25f, 75, 0x1, 100, nullptr, nullptr, nullptr, true, 0.0f, -1);
    sound.StopSound(3, 6, "a.wav");
    sound.EmitSound(nobody, 3, 6, "a.wav", 0.25f, 75, 0x3, 110, nullptr, nullptr, nullptr, true, 0.0f, -1);
    EXPECT_EQ(sound.Log(), (std::vector<std::string>{
                               "play ent 3 chan 6 'a.wav' vol 0.50 lvl 75 pitch 100 flags 0x1 to nobody",
                               "change ent 3 chan 6 'a.wav' vol 0.25 lvl 75 pitch 100 flags 0x1 to nobody",
                               "stop ent 3 chan 6 'a.wav'",
                               "play ent 3 chan 6 'a.wav' vol 0.25 lvl 75 pitch 110 flags 0x3 to nobody",
                           }));
}

}  // namespace
