// Soundscapes: loading the manifest and the level's file, starting from the
// audio record, crossfading loops, random sounds, nesting, the engine's
// mixer and DSP variables, the resource-list pass and the commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/soundscape.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamesystem.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/commandline.h"
#include "plinth/memalloc.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"

// A variable shared by the whole process: SetUp gives it a known value and TearDown puts the
// default back.
extern ConVar soundscape_fadetime;

namespace {

class ListedEntity : public C_BaseEntity {
public:
    explicit ListedEntity(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

class ListenerPlayer : public C_BasePlayer {
public:
    explicit ListenerPlayer(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

// Must be the path the system itself opens; the test of a missing manifest expects this same path
// in the warning.
constexpr char kManifest[] = "scripts/soundscapes_manifest.txt";

// Drives a soundscape system of its own for each test against a fake engine. The system is
// declared after the engine, files and entities, so it is destroyed before them.
class SoundscapeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        host::RegisterEngineCvars(m_engine.console);
        // The console pointer is global and may already be in use, so it is kept here and put back
        // in TearDown instead of being cleared.
        m_savedCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        m_engine.globals.curtime = 100.0f;
        m_engine.globals.framecount = 10;
        C_BasePlayer::SetLocalPlayer(&m_local);
        // At 2 seconds for a full fade, volumes move by 0.5 a second, and the expected volumes in
        // the tests below are worked out from this.
        soundscape_fadetime.SetFloatValue(2.0f);
    }
    void TearDown() override {
        // Shutdown comes first, while the sound engine and console pointers are still set.
        m_system.Shutdown();
        soundscape_fadetime.ResetToDefault();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pCVar = m_savedCvar;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // Writes one script file listed by the manifest and loads it.
    void Load(const std::string& script) {
        m_files.Write(kManifest, "\"manifest\" { \"file\" \"scripts/test_scapes.txt\" }\n");
        m_files.Write("scripts/test_scapes.txt", script);
        ASSERT_TRUE(m_system.Init());
    }
    // The audio record as the server would send it for soundscape `index`.
    void Apply(int32_t index, int32_t localBits = 0) {
        audioparams_t params;
        params.soundscapeIndex = index;
        params.localBits = localBits;
        for (int32_t i = 0; i < audioparams_t::kLocalSounds; ++i)
            params.localSound[i] = Vector(10.0f * static_cast<float>(i + 1), 0.0f, 0.0f);
        params.ent = &m_scapeEntity;
        m_system.ApplyAudioParams(params);
    }
    // Advances the clock and passes the same step to Update, so fades, which use the step, and
    // timed sounds agree on how much time has gone by.
    void Frames(int n, float frameTime) {
        for (int i = 0; i < n; ++i) {
            m_engine.globals.curtime += frameTime;
            m_system.Update(frameTime);
        }
    }
    // Counts the log lines that begin with the text; rfind with position 0 can match nowhere but
    // at the start.
    int LogCount(const std::string& start) const {
        int n = 0;
        for (const std::string& line : m_engine.engineSound.Log())
            if (line.rfind(start, 0) == 0) ++n;
        return n;
    }
    // Loops without a position have keys starting with "ambient/", positioned ones with "0/6/".
    bool Playing(const std::string& key) const { return m_engine.engineSound.IsPlaying(key); }
    float Volume(const std::string& key) const { return m_engine.engineSound.VolumeOf(key); }

    host::FakeEngine m_engine;
    qmtest::FileSandbox m_files{"qm_soundscape_"};
    ListenerPlayer m_local{1};
    ListedEntity m_scapeEntity{40};
    C_SoundscapeSystem m_system;
    ICvar* m_savedCvar = nullptr;
};

// Tunnel shares two loops with Cave: the drip, written in other letter case, and the hum at the
// same position. The wind and the random bat belong to Cave alone, so a switch must keep two loops
// and drop the rest.
constexpr char kTwoScapes[] =
    "\"Cave\" {\n"
    "  \"playlooping\" { \"volume\" \"0.8\" \"wave\" \"amb/drip.wav\" \"pitch\" \"100\" }\n"
    "  \"playlooping\" { \"volume\" \"0.5\" \"wave\" \"amb/wind.wav\" \"pitch\" \"100\" }\n"
    "  \"playlooping\" { \"volume\" \"0.6\" \"wave\" \"amb/hum.wav\" \"position\" \"1\" }\n"
    "  \"playrandom\" { \"volume\" \"1\" \"time\" \"5\" \"rndwave\" { \"wave\" \"amb/bat.wav\" } }\n"
    "}\n"
    "\"Tunnel\" {\n"
    "  \"playlooping\" { \"volume\" \"0.2\" \"wave\" \"AMB/DRIP.WAV\" \"pitch\" \"100\" }\n"
    "  \"playlooping\" { \"volume\" \"0.3\" \"wave\" \"amb/hum.wav\" \"position\" \"1\" }\n"
    "}\n";

// Switching matches the new loops against those already playing. A match keeps its sound and gets
// a new target volume; a loop without a match fades to zero and is then stopped.
TEST_F(SoundscapeTest, SwitchingKeepsSharedLoopsPlayingAndFadesTheRestOut) {
    Load(kTwoScapes);
    ASSERT_EQ(m_system.SoundscapeCount(), 2);
    // Bit 0x2 sets position 1, which the hum needs in order to start.
    Apply(0, 0x2);
    EXPECT_TRUE(Playing("ambient/amb/drip.wav"));
    EXPECT_TRUE(Playing("ambient/amb/wind.wav"));
    EXPECT_TRUE(Playing("0/6/amb/hum.wav"));
    EXPECT_EQ(m_system.LoopingSounds().Count(), 3);
    Frames(20, 0.5f);  // everything at its volume
    EXPECT_FLOAT_EQ(Volume("ambient/amb/drip.wav"), 0.8f);
    EXPECT_FLOAT_EQ(Volume("0/6/amb/hum.wav"), 0.6f);

    m_engine.engineSound.ClearLog();
    Apply(1, 0x2);
    EXPECT_EQ(m_engine.engineSound.RestartsOf("ambient/amb/drip.wav"), 0);
    EXPECT_EQ(m_engine.engineSound.RestartsOf("0/6/amb/hum.wav"), 0);
    // The bat may have started by chance of timing, so it is allowed for: the two counts are equal
    // exactly when no loop was started.
    EXPECT_EQ(LogCount("ambient start 'amb/"), LogCount("ambient start 'amb/bat.wav'"));
    EXPECT_EQ(LogCount("play"), 0);
    // Still three: drip and hum were taken over, and the wind stays in the list while it fades.
    EXPECT_EQ(m_system.LoopingSounds().Count(), 3);

    // At 2 s per full fade a half-second frame moves a volume by 0.25.
    Frames(1, 0.5f);
    // The shared loops step from their old volumes towards the new ones: 0.8 - 0.25 = 0.55 and 0.6
    // - 0.25 = 0.35.
    EXPECT_FLOAT_EQ(Volume("ambient/amb/drip.wav"), 0.55f);
    EXPECT_FLOAT_EQ(Volume("ambient/amb/wind.wav"), 0.25f);
    EXPECT_FLOAT_EQ(Volume("0/6/amb/hum.wav"), 0.35f);
    Frames(10, 0.5f);
    // Ten more frames could move each volume by 2.5, yet they rest at 0.2 and 0.3, so a step ends
    // at its target.
    EXPECT_FLOAT_EQ(Volume("ambient/amb/drip.wav"), 0.2f);
    EXPECT_FLOAT_EQ(Volume("0/6/amb/hum.wav"), 0.3f);
    EXPECT_FALSE(Playing("ambient/amb/wind.wav"));
    EXPECT_EQ(LogCount("ambient stop 'amb/wind.wav'"), 1);
    EXPECT_EQ(m_system.LoopingSounds().Count(), 2);
    EXPECT_EQ(m_engine.engineSound.RestartsOf("ambient/amb/drip.wav"), 0);
    EXPECT_EQ(m_engine.engineSound.RestartsOf("0/6/amb/hum.wav"), 0);
    // The old random sound went with the old soundscape.
    EXPECT_EQ(m_system.RandomSounds().Count(), 0);
}

// Passing null starts no new soundscape. Random sounds are dropped on the spot, while each loop
// gets target zero and leaves the list once it is silent.
TEST_F(SoundscapeTest, StopEndsRandomSoundsAtOnceAndFadesEveryLoopToAStop) {
    Load(kTwoScapes);
    Apply(0, 0x2);
    Frames(20, 0.5f);
    ASSERT_EQ(m_system.RandomSounds().Count(), 1);
    m_system.BeginSoundscape(nullptr);
    EXPECT_EQ(m_system.RandomSounds().Count(), 0);
    // Nothing stops at once: the loops fade.
    EXPECT_TRUE(Playing("ambient/amb/drip.wav"));
    Frames(1, 0.5f);
    EXPECT_FLOAT_EQ(Volume("ambient/amb/drip.wav"), 0.55f);
    Frames(10, 0.5f);
    EXPECT_EQ(m_system.LoopingSounds().Count(), 0);
    for (const char* loop : {"ambient/amb/drip.wav", "ambient/amb/wind.wav", "0/6/amb/hum.wav"})
        EXPECT_FALSE(Playing(loop)) << loop;
    // Ambient loops are stopped through a call of their own and do not appear in this list, so of
    // the three loops just the hum is counted.
    EXPECT_EQ(m_engine.engineSound.Stopped().size(), 1u);  // the positioned loop
}

// A loop without a position is ambient. One with a position starts only if that position is among
// the eight and its bit is set. A volume of zero starts nothing.
TEST_F(SoundscapeTest, LoopPositionDecidesAmbientPlacedOrNothing) {
    Load("\"Plain\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"a.wav\" \"soundlevel\" \"90\" } }\n"
         "\"At2\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"b.wav\" \"position\" \"2\" "
         "\"soundlevel\" \"SNDLVL_90dB\" } }\n"
         "\"At9\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"c.wav\" \"position\" \"9\" } }\n"
         "\"At31\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"d.wav\" \"position\" \"31\" } }\n"
         "\"Silent\" { \"playlooping\" { \"volume\" \"0\" \"wave\" \"e.wav\" } }\n");
    struct Case {
        int32_t index;
        int32_t bits;
        bool started;
        bool ambient;
        int32_t soundLevel;
    };
    const Case cases[] = {
        {0, 0, true, true, 75},  // ambient ignores its "soundlevel"
        {1, 0x4, true, false, 90},
        {1, 0x1, false, false, 0},  // its bit is not set
        {2, static_cast<int32_t>(0xffffffffu), false, false, 0},  // past the eight positions
        {3, static_cast<int32_t>(0x80000000u), false, false, 0},
        {4, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Loops of the previous case would otherwise linger while fading and spoil the count.
        m_system.ForgetSounds();
        Apply(c.index, c.bits);
        ASSERT_EQ(m_system.LoopingSounds().Count(), c.started ? 1 : 0);
        if (!c.started) continue;
        const auto& loop = m_system.LoopingSounds()[0];
        EXPECT_EQ(loop.isAmbient, c.ambient);
        EXPECT_EQ(loop.soundLevel, c.soundLevel);
        if (!c.ambient) {
            // 10 * (2 + 1) = 30, from the positions that Apply fills in.
            EXPECT_FLOAT_EQ(loop.position.x, 30.0f);  // position 2
        }
    }
}

// With no "time" the interval is zero, so the sound is due on each update: three frames, three
// starts.
TEST_F(SoundscapeTest, RandomSoundWithoutTimePlaysEveryUpdate) {
    Load("\"Birds\" { \"playrandom\" { \"volume\" \"0.5\" \"pitch\" \"110\" \"rndwave\" { \"wave\" "
         "\"bird1.wav\" } } }\n"
         "\"Placed\" { \"playrandom\" { \"volume\" \"1\" \"time\" \"10\" \"position\" \"random\" "
         "\"rndwave\" { \"wave\" \"owl.wav\" } } }\n");
    Apply(0);
    ASSERT_EQ(m_system.RandomSounds().Count(), 1);
    Frames(3, 0.1f);
    EXPECT_EQ(LogCount("ambient start 'bird1.wav' vol 0.50 pitch 110"), 3);

    // A random position lies 36 units from the eyes; it plays once in 10 s.
    m_engine.engineSound.ClearLog();
    Apply(1);
    Frames(1, 6.0f);
    // These frames would add plays if the sound ran on every update like the bird. With its "time"
    // of 10 it has played once over the whole 6.3 seconds.
    Frames(3, 0.1f);
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    const host::EmittedSound& owl = m_engine.engineSound.Emitted()[0];
    Vector eye;
    m_local.GetEyeView(&eye, nullptr, nullptr, nullptr);
    EXPECT_NEAR(Vector_Length(owl.origin - eye), 36.0f, 0.01f);
    EXPECT_EQ(owl.channel, 6);
}

// "positionoverride" moves each of the child's sounds, even one with its own position.
// "ambientpositionoverride" moves just those without one. Inner stands after both users in the
// script, so names are looked up when a soundscape starts.
TEST_F(SoundscapeTest, NestedOverridesPlaceTheChildsSoundsAndScaleItsVolume) {
    Load("\"AllAt3\" { \"playsoundscape\" { \"name\" \"Inner\" \"positionoverride\" \"3\" \"volume\" \"0.5\" } }\n"
         "\"AmbientAt2\" { \"playsoundscape\" { \"name\" \"Inner\" \"ambientpositionoverride\" \"2\" } }\n"
         "\"Inner\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"x.wav\" } "
         "\"playlooping\" { \"volume\" \"1\" \"wave\" \"y.wav\" \"position\" \"0\" } }\n");
    // 0xff sets all eight positions, so no sound is left out for want of its bit.
    Apply(0, 0xff);
    ASSERT_EQ(m_system.LoopingSounds().Count(), 2);
    for (const auto& loop : m_system.LoopingSounds()) {
        EXPECT_FALSE(loop.isAmbient) << loop.waveName;
        // 10 * (3 + 1) = 40 for both loops, and the child's volume 1 times the parent's 0.5 gives
        // the target.
        EXPECT_FLOAT_EQ(loop.position.x, 40.0f) << loop.waveName;  // position 3
        EXPECT_FLOAT_EQ(loop.volumeTarget, 0.5f) << loop.waveName;
    }
    m_system.ForgetSounds();
    Apply(1, 0xff);
    ASSERT_EQ(m_system.LoopingSounds().Count(), 2);
    const auto& x = m_system.LoopingSounds()[0];
    const auto& y = m_system.LoopingSounds()[1];
    EXPECT_STREQ(x.waveName, "x.wav");
    EXPECT_FLOAT_EQ(x.position.x, 30.0f);  // the ambient override, position 2
    // The ambient override leaves y alone, as the script gives it position 0: 10 * (0 + 1) = 10.
    EXPECT_FLOAT_EQ(y.position.x, 10.0f);  // its own position 0
}

// A chain of ten soundscapes, each naming the next before its own loop. Level0 is the start and
// Level1 to Level8 are the eight nested levels; Level9 is refused.
TEST_F(SoundscapeTest, NestingStopsAtEightLevelsWithOneMessage) {
    std::string script;
    for (int i = 0; i < 10; ++i)
        script += "\"Level" + std::to_string(i) + "\" { \"playsoundscape\" { \"name\" \"Level" +
                  std::to_string(i + 1) + "\" } \"playlooping\" { \"volume\" \"1\" \"wave\" \"l" +
                  std::to_string(i) + ".wav\" } }\n";
    Load(script);
    qmtest::SpewCapture spew;
    Apply(0);
    int overruns = 0;
    for (const auto& line : spew.Lines())
        if (line.text == "Error!  Soundscape recursion overrun!\n") ++overruns;
    EXPECT_EQ(overruns, 1);
    // Levels 0..8 ran their loops.
    EXPECT_EQ(m_system.LoopingSounds().Count(), 9);
}

// The depth limit alone does not bound the work: four children over eight levels come to 4 + 16 +
// ... + 65536 = 87380 nested runs. A count per start cuts this off.
TEST_F(SoundscapeTest, FanOutIsCappedPerStart) {
    // Four children per level, eight levels: far more runs than any script.
    std::string script;
    for (int i = 0; i < 9; ++i) {
        script += "\"F" + std::to_string(i) + "\" {";
        for (int k = 0; k < 4; ++k) script += " \"playsoundscape\" { \"name\" \"F" + std::to_string(i + 1) + "\" }";
        script += " }\n";
    }
    Load(script);
    qmtest::SpewCapture spew;
    Apply(0);
    int capped = 0;
    for (const auto& line : spew.Lines())
        if (line.text.find("nested soundscapes in one start") != std::string::npos) ++capped;
    // One message for the whole start, not one for each run that is skipped.
    EXPECT_EQ(capped, 1);
}

// Names are compared without regard to case and the last match wins, so a file loaded later can
// replace an earlier definition. Both entries keep their places, which leaves the indices sent in
// the audio record unchanged.
TEST_F(SoundscapeTest, LaterSoundscapeOfTheSameNameWins) {
    Load("\"Dup\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"first.wav\" } }\n"
         "\"DUP\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"second.wav\" } }\n");
    EXPECT_EQ(m_system.FindSoundscape("dup"), m_system.SoundscapeAt(1));
    EXPECT_EQ(m_system.FindSoundscape("none"), nullptr);
}

// A fade time of zero cannot be divided by. The step is then the frame time itself, as if a full
// fade took one second: 0.25, then 0.25 + 0.5 = 0.75.
TEST_F(SoundscapeTest, ZeroFadeTimeMovesVolumesByTheFrameTime) {
    Load("\"A\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"a.wav\" } }\n");
    soundscape_fadetime.SetFloatValue(0.0f);
    Apply(0);
    Frames(1, 0.25f);
    EXPECT_FLOAT_EQ(m_system.LoopingSounds()[0].volumeCurrent, 0.25f);
    Frames(1, 0.5f);
    EXPECT_FLOAT_EQ(m_system.LoopingSounds()[0].volumeCurrent, 0.75f);
}

// A missing manifest is a warning and not a failure: Init still returns true, and applying a
// record or updating with an empty list plays nothing.
TEST_F(SoundscapeTest, MissingManifestWarnsAndRunsWithoutSoundscapes) {
    qmtest::SpewCapture spew;
    EXPECT_TRUE(m_system.Init());
    EXPECT_NE(spew.Text(SpewType::Warning).find("Unable to load manifest file 'scripts/soundscapes_manifest.txt'"),
              std::string::npos);
    EXPECT_EQ(m_system.SoundscapeCount(), 0);
    Apply(0);
    Frames(2, 0.1f);
    EXPECT_TRUE(m_engine.engineSound.Log().empty());
}

TEST_F(SoundscapeTest, ManifestAndLevelFilesAreCheckedBeforeLoading) {
    // Four entries with one to be loaded: a.txt. The second has the wrong key, the third climbs
    // out of the folder and the fourth names a drive.
    m_files.Write(kManifest,
                  "\"m\" { \"file\" \"scripts/a.txt\" \"folder\" \"scripts/b.txt\" \"file\" \"../outside.txt\" "
                  "\"file\" \"c:/x.txt\" }\n");
    m_files.Write("scripts/a.txt", "\"A\" { \"dsp\" \"1\" }\n");
    m_files.Write("scripts/b.txt", "\"B\" { \"dsp\" \"1\" }\n");
    m_files.Write("scripts/soundscapes_hill.txt", "\"Hill\" { \"dsp\" \"1\" }\n");
    // The level name has to be known before Init, because Init also loads the file named after the
    // level.
    GameSystems_LevelInitBeforeEntities("hill");
    qmtest::SpewCapture spew;
    m_system.Init();
    // A and Hill. B exists on disk but is listed under "folder", so it is skipped.
    ASSERT_EQ(m_system.SoundscapeCount(), 2);
    EXPECT_NE(m_system.FindSoundscape("Hill"), nullptr);
    EXPECT_NE(spew.Text(SpewType::Warning).find("bogus file type 'folder'"), std::string::npos);
    EXPECT_NE(spew.Text(SpewType::Warning).find("refused file '../outside.txt'"), std::string::npos);
    EXPECT_NE(spew.Text(SpewType::Warning).find("refused file 'c:/x.txt'"), std::string::npos);
    GameSystems_LevelShutdownAfterEntities();

    struct Case {
        const char* map;
        bool named;
    };
    // Kept in a variable of its own because the table below stores a pointer to its characters.
    const std::string overlong(65, 'm');
    // A map name becomes part of a path, so separators, a drive colon, dots, control characters
    // and overlong names are turned down, as is null.
    const Case cases[] = {
        {"hill", true},        {"../hill", false}, {"maps/hill", false}, {"a\\b", false},
        {"c:hill", false},     {"hi\x01ll", false}, {"hill..", false},   {overlong.c_str(), false},
        {"", false},           {nullptr, false},
    };
    for (const Case& c : cases) {
        char out[260];
        EXPECT_EQ(C_SoundscapeSystem::LevelFileName(c.map, out, sizeof out), c.named) << (c.map ? c.map : "null");
    }
    char out[260];
    ASSERT_TRUE(C_SoundscapeSystem::LevelFileName("hill", out, sizeof out));
    EXPECT_STREQ(out, "scripts/soundscapes_hill.txt");
}

// A top-level soundscape may set the mixer, the DSP volume and the DSP presets. At each start, a
// mixer or volume that the new soundscape does not validly set goes back to its default.
TEST_F(SoundscapeTest, MixerAndDSPVolumeAreCheckedAndResetWhenUnwritten) {
    ConVar& mixer = host::EngineSoundMixer();
    ConVar& dspVolume = host::EngineDSPVolume();
    // 64 characters are too long for a mixer name, so LongMixer counts as having set none.
    const std::string longName(64, 'x');
    Load("\"Mix\" { \"Soundmixer\" \"Cave_Mix\" \"dsp_volume\" \"0.4\" \"dsp\" \"7\" \"dsp_player\" \"3\" }\n"
         "\"BadVolume\" { \"dsp_volume\" \"loud\" }\n"
         "\"LongMixer\" { \"Soundmixer\" \"" +
         longName +
         "\" }\n"
         "\"Nested\" { \"playsoundscape\" { \"name\" \"Mix\" } }\n");
    // Started before the level hook looked the variables up.
    Apply(0);
    EXPECT_STREQ(mixer.GetString(), "Cave_Mix");
    EXPECT_FLOAT_EQ(dspVolume.GetFloat(), 0.4f);
    const std::vector<std::string> dsp = {"room 7", "dsp 3 faded"};
    EXPECT_EQ(m_engine.engineSound.Calls(), dsp);

    Apply(1);  // not a number: untouched, then reset as unwritten
    // "loud" is refused, so the 0.4 left by Mix does not survive. The mixer returns to its default
    // too, as BadVolume names none.
    EXPECT_FLOAT_EQ(dspVolume.GetFloat(), 1.0f);
    EXPECT_STREQ(mixer.GetString(), "Default_Mix");

    Apply(2);
    EXPECT_STREQ(mixer.GetString(), "Default_Mix");

    // A nested soundscape may not touch the mixer or DSP.
    m_engine.engineSound.ClearLog();
    Apply(3);
    EXPECT_STREQ(mixer.GetString(), "Default_Mix");
    // These are still the two calls made when Mix was started directly; running it as a child
    // added none.
    EXPECT_EQ(m_engine.engineSound.Calls().size(), 2u);
}

// The record is compared with the one already in force, so receiving it again restarts nothing. An
// index past the list is reported, and what was playing is kept.
TEST_F(SoundscapeTest, SameRecordChangesNothingAndABadIndexIsReported) {
    Load(kTwoScapes);
    Apply(0, 0x2);
    const size_t logged = m_engine.engineSound.Log().size();
    Apply(0, 0x2);
    EXPECT_EQ(m_engine.engineSound.Log().size(), logged);

    qmtest::SpewCapture spew;
    // The script has two soundscapes, so the valid indices are 0 and 1.
    Apply(5);
    EXPECT_NE(spew.AllText().find("Error: Bad soundscape!"), std::string::npos);
    // The loops of the old soundscape go on.
    EXPECT_EQ(m_system.LoopingSounds().Count(), 3);
}

// With the switch on the command line, the level hook walks the scripts and presents the waves of
// looping and random sounds alike, without starting any.
TEST_F(SoundscapeTest, ResourceListPassPresentsEveryWave) {
    m_files.Write(kManifest, "\"m\" { \"file\" \"scripts/a.txt\" }\n");
    m_files.Write("scripts/a.txt",
                  "\"A\" { \"playlooping\" { \"wave\" \"#amb/one.wav\" } \"playrandom\" { \"rndwave\" { "
                  "\"wave\" \"^)two.wav\" \"wave\" \"three.wav\" } } }\n");
    // The command line is shared by the process. It is put back right after the pass, and the
    // second call below depends on that.
    CommandLine_Plinth()->SetCommandLine("qmhost -makereslists");
    m_system.LevelInitBeforeEntities();
    CommandLine_Plinth()->SetCommandLine("qmhost");
    // Leading marks such as "#" or "^)" are not part of the file name. They are removed, one or
    // several, before "sound/" is put in front: "^)two.wav" becomes "sound/two.wav".
    const std::vector<std::string> want = {"GAME:sound/amb/one.wav", "GAME:sound/two.wav", "GAME:sound/three.wav"};
    EXPECT_EQ(m_files.files.PresentedFiles(), want);

    // Without the switch nothing is presented.
    m_system.LevelInitBeforeEntities();
    EXPECT_EQ(m_files.files.PresentedFiles().size(), 3u);
}

// Update runs each frame, so once the fades are over it must not touch the heap. The allocator's
// running total reveals even memory that is freed again at once.
TEST_F(SoundscapeTest, SteadyUpdateAllocatesNothing) {
    Load(kTwoScapes);
    Apply(0, 0x2);
    Frames(20, 0.5f);  // loops at their volumes; the random sound waits 5 s
    m_engine.globals.curtime += 0.1f;
    m_system.Update(0.1f);  // settles the next random time
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    // A hundred steps of 0.01 make one second, well within the random sound's wait of 5, so no new
    // sound starts while allocations are counted.
    for (int i = 0; i < 100; ++i) {
        m_engine.globals.curtime += 0.01f;
        m_system.Update(0.01f);
    }
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs, before);
}

// Matches the text after the command as the beginning of a name, ignoring case. Each suggestion is
// the whole command line with the name spelled as in the script, in script order.
TEST_F(SoundscapeTest, CompletionListsMatchingNamesInOrder) {
    Load("\"cave.drip\" { \"dsp\" \"1\" }\n\"Tunnel\" { \"dsp\" \"1\" }\n\"CAVE.wind\" { \"dsp\" \"1\" }\n");
    char suggestions[64][64];
    ASSERT_EQ(m_system.CompleteName("playsoundscape cave", suggestions), 2);
    EXPECT_STREQ(suggestions[0], "playsoundscape cave.drip");
    EXPECT_STREQ(suggestions[1], "playsoundscape CAVE.wind");
    // Without a space after the command there is no partial name yet, so nothing is offered.
    EXPECT_EQ(m_system.CompleteName("playsoundscape", suggestions), 0);
    EXPECT_EQ(m_system.CompleteName("playsoundscape t", suggestions), 1);
}

// Forcing a soundscape by name needs no entity: the positions are laid out around the player's
// eyes at the given distance.
TEST_F(SoundscapeTest, ForcedSoundscapePlacesPositionsAroundTheListener) {
    Load("\"Around\" { \"playlooping\" { \"volume\" \"1\" \"wave\" \"p.wav\" \"position\" \"1\" } }\n");
    ASSERT_TRUE(m_system.ForceSoundscape("around", 50.0f));
    Frames(1, 0.1f);
    // 7 is bits 0, 1 and 2: three positions are filled in, and a sound placed at a later one would
    // not start.
    EXPECT_EQ(m_system.Params().localBits, 7);
    Vector eye, forward, right;
    m_local.GetEyeView(&eye, &forward, &right, nullptr);
    // Position 1 lies 50 units forward and 50 to the right, so about 70.7 from the eyes, not 50.
    const Vector want = eye + (forward + right) * 50.0f;
    EXPECT_NEAR(Vector_Length(m_system.Params().localSound[1] - want), 0.0f, 0.001f);
    EXPECT_FALSE(m_system.ForceSoundscape("missing", 50.0f));
}

}  // namespace
