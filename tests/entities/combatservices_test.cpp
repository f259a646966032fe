// The services the combat character and weapon stand on: script sounds
// through the sound emitter system, the recipient filters around them,
// the weapon-script dictionary and sequences from a studio model.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "animation/c_baseanimating.h"
#include "effects/recipientfilter.h"
#include "enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "entities/sonnet.h"
#include "entities/weaponscript.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/strtools.h"
#include "tests/host/studiobuilder.h"

namespace {

class SoundPlayer : public C_BasePlayer {
public:
    // The index is set directly, so the player is known by that number without entering an entity
    // list. The recipient filters report it back, as 3 for m_local.
    explicit SoundPlayer(int32_t slot) { index = slot; }
};

// Each test starts with three scripts, the clock at 10 seconds and a local player of index 3. What
// the code under test plays or stops is recorded by the fake engine sound and read back through
// Emitted() and Stopped().
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        // The two sound pointers are set here and cleared in TearDown, apart from the bind and
        // unbind calls. Left set, they would point into the m_engine of a finished test.
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        m_engine.soundEmitter.SetStrict(true);
        // The values differ from what the tests request, so a result shows which side it came
        // from: channel 1 against 5, volume 0.7 against 0.25, pitch 98 against 140.
        host::SoundScriptEntry fire;
        fire.name = "Weapon.Fire";
        // With two waves the tests can tell playing from stopping: a play is expected to use the
        // first, a stop has to reach both.
        fire.waves = {"weapons/fire1.wav", "weapons/fire2.wav"};
        fire.channel = 1;
        fire.volume = 0.7f;
        fire.pitch = 98;
        fire.soundLevel = 90;
        m_engine.soundEmitter.AddScript(fire);
        host::SoundScriptEntry late;
        late.name = "Weapon.Late";
        late.waves = {"weapons/late.wav"};
        late.delayMsec = 250;
        m_engine.soundEmitter.AddScript(late);
        // The name is known to the emitter but has no wave, which is a different failure from a
        // name that is not found at all.
        host::SoundScriptEntry silent;
        silent.name = "Weapon.Silent";
        m_engine.soundEmitter.AddScript(silent);
        // A clock other than zero keeps "now" (10.0) apart from "no start time given" (0.0).
        m_engine.globals.curtime = 10.0f;
        C_BasePlayer::SetLocalPlayer(&m_local);
    }
    void TearDown() override {
        // Cleared while m_local still exists, since the fixture's members are destroyed only after
        // TearDown.
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }
    const std::vector<host::EmittedSound>& Emitted() const { return m_engine.engineSound.Emitted(); }

    host::FakeEngine m_engine;
    SoundPlayer m_local{3};
};

TEST_F(SoundTest, RawWavesAreToldApartByExtensionOrLeadingBang) {
    struct Case {
        const char* name;
        bool raw;
    };
    // A dot followed by wav or mp3 counts in any case and with more text behind it, so "a.WaVx" is
    // raw, while "wav" without its dot is not. The bang counts only in front: "x!.wav_not" is raw
    // because of its ".wav".
    const Case cases[] = {
        {"weapons/fire1.wav", true},
        {"MUSIC/Theme.MP3", true},
        {"a.WaVx", true},
        {"!HG_ALERT", true},
        {"Weapon.Fire", false},
        {"wav", false},
        {"x!.wav_not", true},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CSonnet::IsRawWave(c.name), c.raw) << c.name;
    // Null has to answer like the empty name instead of being read.
    EXPECT_FALSE(CSonnet::IsRawWave(nullptr));
}

TEST_F(SoundTest, ScriptSoundPlaysTheScriptsWaveChannelLevelAndVolume) {
    CSingleUserRecipientFilter filter(&m_local);
    float duration = -1.0f;
    // Only the first wave gets a duration, so 0.4 in the out value shows both that it was written
    // over the initial -1 and that it belongs to the wave played.
    m_engine.engineSound.SetDuration("weapons/fire1.wav", 0.4f);
    EmitSoundParams_t params;
    params.m_pSoundName = "Weapon.Fire";
    params.m_nChannel = 5;      // the script's channel wins
    params.m_flVolume = 0.25f;  // ignored without the change flag
    params.m_pflSoundDuration = &duration;
    // The call is static and takes the entity as a number, so no entity of index 7 has to exist.
    CBaseEntity::EmitSoundWithParams(filter, 7, params);

    ASSERT_EQ(Emitted().size(), 1u);
    const host::EmittedSound& sound = Emitted()[0];
    EXPECT_EQ(sound.sample, "weapons/fire1.wav");
    EXPECT_EQ(sound.entityIndex, 7);
    EXPECT_EQ(sound.channel, 1);
    EXPECT_FLOAT_EQ(sound.volume, 0.7f);
    EXPECT_EQ(sound.pitch, 98);
    EXPECT_EQ(sound.soundLevel, 90);
    EXPECT_EQ(sound.recipients, std::vector<int32_t>{3});
    EXPECT_FLOAT_EQ(duration, 0.4f);
}

// One flag replaces one value and leaves the other to the script: 0x1 gives volume 0.25 with pitch
// 98, 0x2 gives volume 0.7 with pitch 140.
TEST_F(SoundTest, ChangeFlagsTakeTheRequestsVolumeOrPitch) {
    C_RecipientFilter filter;
    EmitSoundParams_t params;
    params.m_pSoundName = "Weapon.Fire";
    params.m_flVolume = 0.25f;
    params.m_nPitch = 140;
    params.m_nFlags = 0x1;
    CBaseEntity::EmitSoundWithParams(filter, 7, params);
    // The same request is used again with only its flags changed. The first call must therefore
    // leave the pitch of 140 in it, or the second would play the script's 98.
    params.m_nFlags = 0x2;
    CBaseEntity::EmitSoundWithParams(filter, 7, params);
    ASSERT_EQ(Emitted().size(), 2u);
    EXPECT_FLOAT_EQ(Emitted()[0].volume, 0.25f);
    EXPECT_EQ(Emitted()[0].pitch, 98);
    EXPECT_EQ(Emitted()[0].flags, 0x1);
    EXPECT_FLOAT_EQ(Emitted()[1].volume, 0.7f);
    EXPECT_EQ(Emitted()[1].pitch, 140);
}

TEST_F(SoundTest, RawWavePlaysAsRequestedAndUnknownOrEmptyScriptsPlayNothing) {
    C_RecipientFilter filter;
    EmitSoundParams_t params;
    params.m_pSoundName = "Nobody.Knows";
    CBaseEntity::EmitSoundWithParams(filter, 1, params);
    params.m_pSoundName = "Weapon.Silent";  // an entry without a wave
    CBaseEntity::EmitSoundWithParams(filter, 1, params);
    // The shorter entry point has to fail in the same silent way as the one taking parameters.
    CBaseEntity::EmitSoundToFilter(filter, 1, "Nobody.Knows");
    // Checked before the raw wave is played, so that the single sound counted below can only be
    // that one.
    EXPECT_TRUE(Emitted().empty());

    // The extension makes this a raw wave, so no script overrides the request: channel 4, level 60
    // and pitch 110 arrive as given, and the sample keeps its mixed case.
    params.m_pSoundName = "ambient/Drip.WAV";
    params.m_nChannel = 4;
    params.m_SoundLevel = 60;
    params.m_nPitch = 110;
    CBaseEntity::EmitSoundWithParams(filter, 1, params);
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_EQ(Emitted()[0].sample, "ambient/Drip.WAV");
    EXPECT_EQ(Emitted()[0].channel, 4);
    EXPECT_EQ(Emitted()[0].soundLevel, 60);
    EXPECT_EQ(Emitted()[0].pitch, 110);
}

// A script's 250 ms delay is added to the clock, 10.0 + 0.25 = 10.25. A requested time is taken as
// it is, 12.5 and not 12.75. With neither a delay nor a request the start time stays 0 and does
// not become 10.
TEST_F(SoundTest, StartTimeIsTheRequestsOrNowPlusTheScriptsDelay) {
    C_RecipientFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 1, "Weapon.Late");
    CBaseEntity::EmitSoundToFilter(filter, 1, "Weapon.Late", nullptr, 12.5f);
    CBaseEntity::EmitSoundToFilter(filter, 1, "Weapon.Fire");
    ASSERT_EQ(Emitted().size(), 3u);
    EXPECT_FLOAT_EQ(Emitted()[0].startTime, 10.25f);
    EXPECT_FLOAT_EQ(Emitted()[1].startTime, 12.5f);
    EXPECT_FLOAT_EQ(Emitted()[2].startTime, 0.0f);
}

TEST_F(SoundTest, StoppingAScriptStopsEachWaveOnItsChannelAndARawWaveOnTheGivenOne) {
    // No channel is passed here, so both waves are stopped on the script's own channel, 1.
    C_BaseEntity::StopSound(4, "Weapon.Fire");
    // For a script the given channel 6 gives way to the script's channel 1; only the raw wave in
    // the next call is stopped on 6.
    Sonnet_StopSound(4, 6, "Weapon.Fire");
    Sonnet_StopSound(4, 6, "weapons/Reload.wav");
    Sonnet_StopSound(4, 6, "Nobody.Knows");
    C_BaseEntity::StopSound(4, nullptr);
    const auto& stopped = m_engine.engineSound.Stopped();
    // Two waves from each of the two script stops and one raw wave make five. The unknown script
    // and the null name add nothing.
    ASSERT_EQ(stopped.size(), 5u);
    const char* expected[] = {"weapons/fire1.wav", "weapons/fire2.wav", "weapons/fire1.wav",
                              "weapons/fire2.wav"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stopped[i].sample, expected[i]);
        EXPECT_EQ(stopped[i].channel, 1);
        EXPECT_EQ(stopped[i].entityIndex, 4);
    }
    EXPECT_EQ(stopped[4].sample, "weapons/Reload.wav");
    EXPECT_EQ(stopped[4].channel, 6);
}

TEST_F(SoundTest, LookupsAndPrecache) {
    SoundParams_t params;
    EXPECT_TRUE(C_BaseEntity::GetParametersForSound("Weapon.Fire", params, nullptr));
    EXPECT_STREQ(params.soundname, "weapons/fire1.wav");
    EXPECT_EQ(params.channel, 1);
    EXPECT_FALSE(C_BaseEntity::FillSoundParams("Nobody.Knows", params, nullptr));
    // Zero is a valid handle, so failure is told by -1 and success by any value from 0 up.
    EXPECT_EQ(C_BaseEntity::CacheScriptSound("Nobody.Knows"), -1);
    const int32_t handle = C_BaseEntity::CacheScriptSound("Weapon.Fire");
    EXPECT_GE(handle, 0);
    // Caching a name again has to return the first handle and not make a second entry.
    EXPECT_EQ(C_BaseEntity::CacheScriptSound("Weapon.Fire"), handle);
}

TEST_F(SoundTest, AttenuationAndSingleUserFiltersHoldOnlyTheLocalPlayer) {
    C_BaseEntity source;
    // The filter is built around a source entity, yet what it ends up holding is the local player,
    // index 3.
    CPASAttenuationFilter heard(&source, 75);
    EXPECT_EQ(heard.GetRecipientCount(), 1);
    EXPECT_EQ(heard.GetRecipientIndex(0), 3);
    CSingleUserRecipientFilter mine(&m_local);
    ASSERT_EQ(mine.GetRecipientCount(), 1);
    EXPECT_EQ(mine.GetRecipientIndex(0), 3);
    // The client reaches nobody but its own player.
    SoundPlayer other(5);
    CSingleUserRecipientFilter one(&other);
    EXPECT_EQ(one.GetRecipientCount(), 0);
    // A null player gives an empty filter, the same result as a player who is not the local one.
    CSingleUserRecipientFilter none(nullptr);
    EXPECT_EQ(none.GetRecipientCount(), 0);

    // Without a local player the same source and the same second argument leave the filter empty,
    // so the player's absence is the only difference.
    C_BasePlayer::SetLocalPlayer(nullptr);
    CPASAttenuationFilter nobody(&source, 75);
    EXPECT_EQ(nobody.GetRecipientCount(), 0);
}

// ---------------------------------------------------------------------------
// Weapon scripts

class WeaponScriptTest : public ::testing::Test {
protected:
    // The dictionary outlives a test. Records left in it would shift the handles of the next one,
    // which InvalidHandlesAnswerTheDefaultRecord depends on.
    void TearDown() override { WeaponScripts_Clear(); }
};

TEST_F(WeaponScriptTest, NamesFindOneRecordWhateverTheirCase) {
    const WeaponInfoHandle_t handle = FindOrAddWeaponInfo("weapon_stinger");
    EXPECT_EQ(FindOrAddWeaponInfo("WEAPON_Stinger"), handle);
    EXPECT_NE(FindOrAddWeaponInfo("weapon_mandible"), handle);
    // A name that was added must have a record of its own. If it shared the default record,
    // writing to it would change the answer for every invalid handle.
    EXPECT_NE(GetWeaponInfoByHandle(handle), GetWeaponInfoByHandle(InvalidWeaponInfoHandle()));
}

TEST_F(WeaponScriptTest, InvalidHandlesAnswerTheDefaultRecord) {
    // A single record makes 1 the first handle past the end, so the check below covers the
    // boundary as well as a far value.
    FindOrAddWeaponInfo("weapon_stinger");
    const FileWeaponInfo_t* defaults = GetWeaponInfoByHandle(InvalidWeaponInfoHandle());
    EXPECT_EQ(GetWeaponInfoByHandle(1), defaults);  // past the dictionary
    EXPECT_EQ(GetWeaponInfoByHandle(0xFFFF), defaults);
    EXPECT_FALSE(defaults->bParsedScript);
    // The defaults are not a zero-filled record: the -1 fields, the flags of 8 and the two true
    // switches have to be set explicitly, while iAmmoType is 0.
    EXPECT_STREQ(defaults->szPrintName, "!!! Missing printname on weapon");
    EXPECT_EQ(defaults->iMaxClip1, -1);
    EXPECT_EQ(defaults->iDefaultClip2, -1);
    EXPECT_EQ(defaults->iRumbleEffect, -1);
    EXPECT_EQ(defaults->iFlags, 8);
    EXPECT_EQ(defaults->iAmmoType, 0);
    EXPECT_TRUE(defaults->bAutoSwitchTo);
    EXPECT_TRUE(defaults->m_bBuiltRightHanded);
}

TEST_F(WeaponScriptTest, ARecordReadBeforeAnswersWithoutTheFileSystem) {
    WeaponInfoHandle_t handle = InvalidWeaponInfoHandle();
    // Without a place to store the handle the load reports failure instead of writing through
    // null.
    EXPECT_FALSE(LoadWeaponScriptForHandle(nullptr, "weapon_stinger", nullptr, nullptr));
    // No file system: the name still gets its handle, but nothing is read.
    EXPECT_FALSE(LoadWeaponScriptForHandle(nullptr, "weapon_stinger", &handle, nullptr));
    ASSERT_NE(handle, InvalidWeaponInfoHandle());
    EXPECT_FALSE(GetWeaponInfoByHandle(handle)->bParsedScript);
    // Setting the flag by hand puts the record in the state of one already read. The file system
    // is still null in the next load, so its success can come only from this flag.
    GetWeaponInfoByHandle(handle)->bParsedScript = true;
    WeaponInfoHandle_t again = InvalidWeaponInfoHandle();
    EXPECT_TRUE(LoadWeaponScriptForHandle(nullptr, "Weapon_Stinger", &again, nullptr));
    // The name differs in case from the first load, so an equal handle shows that the existing
    // record answered.
    EXPECT_EQ(again, handle);
}

// ---------------------------------------------------------------------------
// Sequences

// Sequences of the weapon model below.
constexpr int32_t kIdle = 0;          // activity 171, 2 s, looping, on node "idle"
constexpr int32_t kDraw = 1;          // activity 169, weight 3, 0.5 s
constexpr int32_t kReload = 2;        // activity 180, 1.5 s, on node "reload"
constexpr int32_t kDrawSlow = 3;      // activity 169, weight 1, 0.75 s
constexpr int32_t kReloadToIdle = 4;  // no activity, 0.25 s, bridges "reload" to "idle"

// Builds a small studio model in memory, registers it with the fake engine and gives it to one
// entity. The tests then ask that entity about sequences by their index.
class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        studiotest::StudioModelBuilder m("v_stinger.mdl");
        m.AddBone(studiotest::MakeBone("root", -1, Vector()));
        const int32_t idleNode = m.AddNode("idle");
        const int32_t reloadNode = m.AddNode("reload");
        // Only the step from reload to idle is entered, with idle itself as the next node. The
        // opposite entry is left unset, so the graph has no way back.
        m.SetNodeTransition(reloadNode, idleNode, static_cast<uint8_t>(idleNode));
        // An entry and exit of 0 keep a sequence off the graph, as for the two draws. A bridge is
        // a row whose entry and exit nodes differ.
        struct Row {
            const char* label;
            int32_t activity, weight;
            float seconds;
            bool looping;
            int32_t entry, exit;
        } rows[] = {
            {"idle", 171, 1, 2.0f, true, idleNode, idleNode},
            {"draw", 169, 3, 0.5f, false, 0, 0},
            {"reload", 180, 1, 1.5f, false, reloadNode, reloadNode},
            {"draw_slow", 169, 1, 0.75f, false, 0, 0},
            {"reload_to_idle", -1, 0, 0.25f, false, reloadNode, idleNode},
        };
        // Sequences are numbered in the order they are added, so the rows must stay in the order
        // of the constants kIdle to kReloadToIdle.
        for (const Row& r : rows) {
            studiotest::AnimDesc anim;
            anim.name = std::string(r.label) + "_anim";
            // Two frames span one interval, so a rate of 1 / seconds makes the animation last
            // exactly that long: for reload 1 / (1 / 1.5) = 1.5 s.
            anim.frames = 2;
            anim.fps = 1.0f / r.seconds;
            studiotest::SequenceDesc seq;
            seq.label = r.label;
            seq.activity = r.activity;
            seq.activityWeight = r.weight;
            seq.flags = r.looping ? studio::seq::kLooping : 0;
            seq.entryNode = r.entry;
            seq.exitNode = r.exit;
            seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
            m.AddSequence(seq);
        }
        studiotest::BuiltModel built = m.Build();
        // The bytes are moved out of the built model, which must not be used for them afterwards.
        // From here on the model is reached by its index.
        m_model = m_engine.modelInfo.Studio().Register("models/v_stinger.mdl", std::move(built.bytes));
        m_entity.SetModelIndex(m_model);
    }
    void TearDown() override { qmtest::UnbindEngineInterfaces(); }

    host::FakeEngine m_engine;
    int32_t m_model = 0;
    C_BaseAnimating m_entity;
};

TEST_F(SequenceTest, ActivitiesPickTheirSequencesByWeight) {
    EXPECT_EQ(m_entity.SelectWeightedSequence(180), kReload);
    // No sequence has activity 178, and -1 says so, because 0 would be a real sequence.
    EXPECT_EQ(m_entity.SelectWeightedSequence(178), -1);
    // Two draws of weights 3 and 1: about three of the first for one of the
    // second, and nothing else.
    int32_t draws = 0, slow = 0;
    constexpr int32_t kPicks = 2000;
    for (int32_t i = 0; i < kPicks; ++i) {
        const int32_t picked = m_entity.SelectWeightedSequence(169);
        // Each comparison adds 1 or 0. The two sums can reach kPicks together only if no other
        // sequence was ever returned.
        draws += picked == kDraw;
        slow += picked == kDrawSlow;
    }
    EXPECT_EQ(draws + slow, kPicks);
    // Weights 3 and 1 give an expected 1500 of 2000. The bounds are 1333 and 1666, more than eight
    // standard deviations (about 19) away on either side, so chance will practically never fail
    // the test.
    EXPECT_GT(draws, kPicks * 2 / 3);
    EXPECT_LT(draws, kPicks * 5 / 6);

    EXPECT_FLOAT_EQ(m_entity.SequenceDuration(kReload), 1.5f);
    // The cycle rate is the inverse of the duration: 1 / 0.5 s = 2 cycles per second.
    EXPECT_FLOAT_EQ(m_entity.SequenceCycleRate(kDraw), 2.0f);
    EXPECT_TRUE(m_entity.IsSequenceLooping(kIdle));
    EXPECT_FALSE(m_entity.IsSequenceLooping(kDraw));
}

// A bridge is found by nodes: reload leaves at its own node, idle starts at another, and
// reload_to_idle enters at the first and exits at the second. Whenever no such step exists, the
// goal itself is the answer, so a caller always gets a sequence to play.
TEST_F(SequenceTest, TransitionsFollowTheModelsGraph) {
    struct Case {
        const char* what;
        int32_t current, goal, result;
    } cases[] = {
        {"the graph bridges reload to idle", kReload, kIdle, kReloadToIdle},
        {"no way back: the goal itself", kIdle, kReload, kReload},
        {"a sequence off the graph", kDraw, kIdle, kIdle},
        {"to a sequence off the graph", kReload, kDrawSlow, kDrawSlow},
        {"a current sequence the model lacks", 9, kIdle, kIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_entity.FindTransitionSequence(c.current, c.goal), c.result);
    }
    int32_t direction = 1;
    // The optional third argument must hold 1 once the bridge is found; the calls above leave it
    // out.
    EXPECT_EQ(m_entity.FindTransitionSequence(kReload, kIdle, &direction), kReloadToIdle);
    EXPECT_EQ(direction, 1);
    C_BaseAnimating bare;
    EXPECT_EQ(bare.FindTransitionSequence(kReload, kIdle), kIdle) << "no model: the goal";
}

TEST_F(SequenceTest, SequencesOutsideTheModelAndEntitiesWithoutOneAnswerTheirNoModelValues) {
    // The model has sequences 0 to 4, so these are one below the range, the first past it and one
    // far beyond.
    for (int32_t sequence : {-1, 5, 1000000}) {
        // The fallback duration is small but not zero, while the fallback rate is zero; here one
        // is not the inverse of the other.
        EXPECT_FLOAT_EQ(m_entity.SequenceDuration(sequence), 0.1f) << sequence;
        EXPECT_FLOAT_EQ(m_entity.SequenceCycleRate(sequence), 0.0f) << sequence;
        EXPECT_FALSE(m_entity.IsSequenceLooping(sequence)) << sequence;
    }
    // A studio model the engine has no studio data for is no model to ask.
    C_BaseAnimating boxOnly;
    boxOnly.SetModelIndex(
        m_engine.modelInfo.AddStudio("models/box.mdl", Vector(-1, -1, -1), Vector(1, 1, 1)));
    C_BaseAnimating bare;
    // Both kinds of entity must give the same answers: one has a model index without studio data,
    // the other has no model at all.
    for (C_BaseAnimating* e : {&boxOnly, &bare}) {
        EXPECT_EQ(e->SelectWeightedSequence(171), -1);
        EXPECT_FLOAT_EQ(e->SequenceDuration(0), 0.1f);
        EXPECT_FLOAT_EQ(e->SequenceCycleRate(0), 0.0f);
        EXPECT_FALSE(e->IsSequenceLooping(0));
    }
}

TEST_F(SequenceTest, ModelsWithoutStudioDataNeverAdvanceTheirCycle) {
    C_BaseAnimating boxOnly;
    boxOnly.SetModelIndex(
        m_engine.modelInfo.AddStudio("models/box.mdl", Vector(-1, -1, -1), Vector(1, 1, 1)));
    // The clock is one second ahead of the animation time, so there is time to advance by, and
    // only the lack of studio data holds the cycle back.
    m_engine.globals.curtime = 3.0f;
    boxOnly.m_flAnimTime = 2.0f;
    boxOnly.ChangeSequence(0);
    // Starting at 0.25 makes a reset to zero visible as well as an advance.
    boxOnly.ChangeCycle(0.25f);
    EXPECT_EQ(boxOnly.AdvanceCycle(0.0f), 0.0f);
    EXPECT_EQ(boxOnly.AdvanceCycle(0.5f), 0.0f);
    boxOnly.AdvanceCycleByTime();
    EXPECT_FLOAT_EQ(boxOnly.GetCycle(), 0.25f);
    // The animation time stays at 2.0 too and is not moved up to the clock's 3.0.
    EXPECT_FLOAT_EQ(boxOnly.m_flAnimTime, 2.0f);
    EXPECT_FALSE(boxOnly.SequenceHasFinished());
}

}  // namespace
