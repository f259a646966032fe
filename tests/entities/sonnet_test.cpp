// The sound emitter system: raw waves against script names, the trace and
// the direct-wave report, change requests, delays, captions, the module's
// start and the level's override file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/recipientfilter.h"
#include "enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/copyrecipientfilter.h"
#include "entities/entitysound.h"
#include "entities/sonnet.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "hud/captionrequest.h"
#include "hud/captionvars.h"
#include "hud/closecaption.h"
#include "hud/hudelement.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "host/captionfilewriter.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"

extern ConVar sv_soundemitter_trace;
extern ConCommand cl_soundemitter_flush;
extern ConCommand playgamesound;
extern ConCommand report_soundpatch;
extern ConVar soundpatch_captionlength;

namespace {

// A player placed at a chosen index without going through the network layer. By default it is also
// entered in the entity list, so lookups by index find it; passing false for listed gives a player
// known only by its index.
class SoundPlayer : public C_BasePlayer {
public:
    explicit SoundPlayer(int32_t slot, bool listed = true) {
        index = slot;
        if (listed) ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

// A plain entity at a chosen index, entered in the entity list so that the owner walk, which
// starts from an index, can find it.
class ListedEntity : public C_BaseEntity {
public:
    explicit ListedEntity(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

constexpr int32_t kLocalIndex = 1;

// A caption as the element queued it: its first token's name (empty when
// no caption file holds it) and the request's settings.
struct QueuedCaption {
    std::string token;
    float duration;  // seconds
    bool fromPlayer;
    bool direct;
};

// Every token the tests' sounds caption, so their requests carry names.
std::string SoundCaptionFile() {
    host::CaptionFileWriter writer;
    // The tokens are in lower case because the sound system lower-cases a name before queueing it.
    // The second one holds a real newline, the form that a written backslash and n is turned into.
    for (const char* token : {"door.slam", "line.one\nline.two", "caption.lines", "no.wave", "off", "multi", "any"})
        writer.Add(token, u"text");
    return writer.Bytes();
}

// Connects the global sound, console and HUD pointers to one fake engine and loads four script
// sounds that the tests share. Sounds are observed as entries in the fake engine's Emitted and
// Stopped lists, captions as requests pending in the HUD element.
class SonnetTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        host::RegisterEngineCvars(m_engine.console);
        // The console pointer is saved before it is replaced by the fake one, and TearDown puts it
        // back. The closecaption variable is later registered with this fake console, so g_pCVar
        // must already point there when the sound system looks the variable up.
        m_savedCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        m_engine.soundEmitter.SetStrict(true);
        // Each script serves a certain case: Door.Slam has two waves and a pitch range, Alarm.Late
        // a delay in milliseconds, Speech.Hello a wave per gender, and Caption.Lines a wave whose
        // length a test sets. Of the waves, only doors/slam1.wav is given a length here.
        m_engine.soundEmitter.ParseScripts(
            "\"Door.Slam\" { \"channel\" \"6\" \"volume\" \"0.8\" \"pitch\" \"90,110\" \"soundlevel\" "
            "\"SNDLVL_80dB\" \"wave\" \"doors/slam1.wav\" \"wave\" \"doors/slam2.wav\" }\n"
            "\"Alarm.Late\" { \"delay\" \"250\" \"wave\" \"alarm/late.wav\" }\n"
            "\"Speech.Hello\" { \"channel\" \"1\" \"wave\" \"vo/hello.wav\" \"wave_female\" "
            "\"vo/f_hello.wav\" }\n"
            "\"Caption.Lines\" { \"wave\" \"misc/lines.wav\" }\n");
        m_engine.engineSound.SetDuration("doors/slam1.wav", 1.25f);
        m_engine.globals.curtime = 10.0f;
        // One client makes this a single-player game. Captions are queued only then, so a test
        // that raises the number sees none.
        m_engine.globals.maxClients = 1;
        C_BasePlayer::SetLocalPlayer(&m_local);
        m_sandbox.Write("resource/closecaption_english.dat", SoundCaptionFile());
        m_caption = new CHudCloseCaption();
        g_HudManager.AddElement(m_caption);
        m_engine.console.RegisterConCommandBase(&closecaption);
        closecaption.SetIntValue(1);
        // The sound system keeps the variable it finds, so the lookup has to come after the
        // registration above. Without it the captions would count as switched off.
        Get_SonnetSystem()->FindCloseCaptionVar();
        sv_soundemitter_trace.SetIntValue(0);
    }
    void TearDown() override {
        // The manager owns the caption element, so m_caption must not be used after this call. It
        // runs first, while the engine interfaces are still bound.
        g_HudManager.Shutdown();
        C_BasePlayer::SetLocalPlayer(nullptr);
        closecaption.SetIntValue(0);
        Get_SonnetSystem()->FindCloseCaptionVar();
        sv_soundemitter_trace.SetIntValue(0);
        g_pCVar = m_savedCvar;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        qmtest::UnbindEngineInterfaces();
    }
    const std::vector<host::EmittedSound>& Emitted() const { return m_engine.engineSound.Emitted(); }
    // Copies the pending requests into plain values, so a result taken earlier stays valid when
    // more captions are queued. Only the first token's name is kept, and a request without tokens
    // gives an empty name instead of reading past the end.
    std::vector<QueuedCaption> Queued() const {
        std::vector<QueuedCaption> queued;
        for (int32_t i = 0; i < m_caption->PendingRequestCount(); ++i) {
            const CCaptionRequest& request = m_caption->PendingRequest(i);
            queued.push_back({request.m_Tokens.empty() ? std::string() : request.m_Tokens[0]->name,
                              request.m_flDuration, request.IsFromPlayer(), request.IsDirect()});
        }
        return queued;
    }

    host::FakeEngine m_engine;
    qmtest::FileSandbox m_sandbox;
    SoundPlayer m_local{kLocalIndex};
    CHudCloseCaption* m_caption = nullptr;  // owned by the HUD manager
    ICvar* m_savedCvar = nullptr;
};

TEST_F(SonnetTest, RawWavesAreToldFromScriptNamesAndPlayAsGiven) {
    struct Case {
        const char* name;
        bool raw;
    };
    // A name is a raw wave if it contains .wav or .mp3 in any letter case, even in the middle as
    // in a.WaV.txt, or if it begins with an exclamation mark. In wave.Door no dot stands before
    // wav, and in sounds!bang the mark is not first, so both are script names.
    const Case cases[] = {
        {"doors/slam1.wav", true}, {"MUSIC/THEME.WAV", true},
        {"a.WaV.txt", true},       {"stream/song.mp3", true},
        {"stream/SONG.Mp3", true}, {"!SENTENCE_1", true},
        {"Door.Slam", false},      {"wave.Door", false},
        {"sounds!bang", false},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CSonnet::IsRawWave(c.name), c.raw) << c.name;

    CLocalPlayerFilter filter;
    for (const Case& c : cases) {
        if (!c.raw) continue;
        // The record is cleared for each name, so entry 0 belongs to the current case. Channel,
        // volume, pitch and level must then come through exactly as set below, since a raw wave
        // has no script entry to take them from.
        m_engine.engineSound.ClearEmitted();
        EmitSoundParams_t params;
        params.m_pSoundName = c.name;
        params.m_nChannel = 3;
        params.m_flVolume = 0.4f;
        params.m_nPitch = 120;
        params.m_SoundLevel = 60;
        CBaseEntity::EmitSoundWithParams(filter, 5, params);
        ASSERT_EQ(Emitted().size(), 1u) << c.name;
        EXPECT_EQ(Emitted()[0].sample, c.name);
        EXPECT_EQ(Emitted()[0].channel, 3);
        EXPECT_FLOAT_EQ(Emitted()[0].volume, 0.4f);
        EXPECT_EQ(Emitted()[0].pitch, 120);
        EXPECT_EQ(Emitted()[0].soundLevel, 60);
        EXPECT_TRUE(Emitted()[0].updatePositions);
        EXPECT_EQ(Emitted()[0].recipients, std::vector<int32_t>{kLocalIndex});
    }
}

TEST_F(SonnetTest, ScriptSoundsResolveToTheirEntry) {
    CLocalPlayerFilter filter;
    EmitSoundParams_t params;
    params.m_pSoundName = "Door.Slam";
    float duration = 0.0f;
    // The caller lends a float for the sound's length. It receives 1.25, the length SetUp gave to
    // doors/slam1.wav, which is the wave picked for this emission.
    params.m_pflSoundDuration = &duration;
    CBaseEntity::EmitSoundWithParams(filter, 4, params);
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_EQ(Emitted()[0].sample, "doors/slam1.wav");
    EXPECT_EQ(Emitted()[0].channel, 6);
    EXPECT_FLOAT_EQ(Emitted()[0].volume, 0.8f);
    EXPECT_EQ(Emitted()[0].pitch, 100);  // the middle of 90..110
    EXPECT_EQ(Emitted()[0].soundLevel, 80);
    EXPECT_EQ(Emitted()[0].entityIndex, 4);
    EXPECT_FLOAT_EQ(duration, 1.25f);
}

TEST_F(SonnetTest, UnknownScriptsPlayAndPrintNothing) {
    qmtest::SpewCapture spew;
    sv_soundemitter_trace.SetIntValue(0);
    CLocalPlayerFilter filter;
    EmitSoundParams_t params;
    params.m_pSoundName = "Nobody.Knows";
    // The unknown name goes through each entry point in turn: full parameters, filter and name,
    // the entity's own method, and stopping. None may reach the engine or print a line while the
    // trace is off.
    CBaseEntity::EmitSoundWithParams(filter, 1, params);
    CBaseEntity::EmitSoundToFilter(filter, 1, "Nobody.Knows");
    m_local.EmitSound("Nobody.Knows");
    C_BaseEntity::StopSound(1, "Nobody.Knows");
    EXPECT_TRUE(Emitted().empty());
    EXPECT_TRUE(m_engine.engineSound.Stopped().empty());
    EXPECT_EQ(spew.AllText(), "");
}

TEST_F(SonnetTest, TraceGivesOneClientLinePerEmissionAndStop) {
    qmtest::SpewCapture spew;
    sv_soundemitter_trace.SetIntValue(1);
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 2, "Door.Slam");
    EmitSoundParams_t raw;
    raw.m_pSoundName = "ui/click.wav";
    CBaseEntity::EmitSoundWithParams(filter, 2, raw);
    Sonnet_StopSound(2, 6, "Alarm.Late");
    Sonnet_StopSound(2, 3, "ui/click.wav");
    EXPECT_EQ(spew.AllText(),
              "(cl) EmitSound:  'Door.Slam' emitted as 'doors/slam1.wav' (ent 2)\n"
              "(cl) EmitSound:  Raw wave emitted 'ui/click.wav' (ent 2)\n"
              "(cl) StopSound:  'Alarm.Late' stopped as 'alarm/late.wav' (ent 2)\n"
              "(cl) StopSound:  Raw wave stopped 'ui/click.wav' (ent 2)\n");
    // A script stops every wave on its own channel.
    spew.Clear();
    // The four stops recorded so far are counted together: the two traced above take places 0 and
    // 1, so this call's waves are at 2 and 3. Channel 0 is passed in but 6 is recorded, which
    // shows that the script's channel wins. The trace prints one message for each wave.
    Sonnet_StopSound(7, 0, "Door.Slam");
    ASSERT_EQ(m_engine.engineSound.Stopped().size(), 4u);
    EXPECT_EQ(m_engine.engineSound.Stopped()[2].sample, "doors/slam1.wav");
    EXPECT_EQ(m_engine.engineSound.Stopped()[3].sample, "doors/slam2.wav");
    EXPECT_EQ(m_engine.engineSound.Stopped()[3].channel, 6);
    EXPECT_EQ(spew.Count(SpewType::Message), 2);
}

TEST_F(SonnetTest, DirectWaveReportComesOncePerName) {
    qmtest::SpewCapture spew;
    // The report remembers the names it has given, so these two wave names are used by no other
    // test here. The repeated once_a still plays, which makes four sounds but only two report
    // lines.
    m_local.EmitSound("ambient/once_a.wav");
    m_local.EmitSound("ambient/once_a.wav");
    m_local.EmitSound("ambient/once_b.wav");
    m_local.EmitSound("ambient/song.mp3");  // only waves are reported
    EXPECT_EQ(Emitted().size(), 4u);
    EXPECT_EQ(
        spew.AllText(),
        "Emitsound directly referenced wave ambient/once_a.wav (should use game_sounds.txt system instead)\n"
        "Emitsound directly referenced wave ambient/once_b.wav (should use game_sounds.txt system "
        "instead)\n");
}

TEST_F(SonnetTest, ChangeRequestsTakeTheRequestsValuesAndQueueNoCaption) {
    struct Case {
        int32_t flags;
        float volume;
        int32_t pitch;
        size_t captions;
    };
    // Bit 0x1 takes the volume from the request, 0.3 instead of the script's 0.8, and bit 0x2
    // takes the pitch, 140 instead of 100. With neither bit the script's values win and the
    // request's are ignored. Either bit marks a change to a sound already playing, so no second
    // caption is queued.
    const Case cases[] = {
        {0x0, 0.8f, 100, 1},
        {0x1, 0.3f, 100, 0},
        {0x2, 0.8f, 140, 0},
        {0x3, 0.3f, 140, 0},
    };
    CLocalPlayerFilter filter;
    for (const Case& c : cases) {
        m_engine.engineSound.ClearEmitted();
        // The caption queue is not cleared between cases, unlike the emitted sounds, so each case
        // counts only what it added.
        const size_t before = Queued().size();
        EmitSoundParams_t params;
        params.m_pSoundName = "Door.Slam";
        params.m_nFlags = c.flags;
        params.m_flVolume = 0.3f;
        params.m_nPitch = 140;
        CBaseEntity::EmitSoundWithParams(filter, 2, params);
        ASSERT_EQ(Emitted().size(), 1u) << c.flags;
        EXPECT_FLOAT_EQ(Emitted()[0].volume, c.volume) << c.flags;
        EXPECT_EQ(Emitted()[0].pitch, c.pitch) << c.flags;
        EXPECT_EQ(Emitted()[0].flags, c.flags);
        EXPECT_EQ(Queued().size() - before, c.captions) << c.flags;
    }
    // The normal emission's caption: the script name, lower case, lasting the
    // wave's length.
    ASSERT_FALSE(Queued().empty());
    EXPECT_EQ(Queued()[0].token, "door.slam");
    EXPECT_FLOAT_EQ(Queued()[0].duration, 1.25f);
}

TEST_F(SonnetTest, ScriptDelayStartsLaterOnlyWithoutAStartTime) {
    CLocalPlayerFilter filter;
    // With no start time given, the script's 250 ms are added to the current time: 10 + 0.25 =
    // 10.25. The second call names 12.5 itself, and the delay is not added on top. Door.Slam has
    // no delay and keeps a start time of 0, not the current time.
    CBaseEntity::EmitSoundToFilter(filter, 1, "Alarm.Late");
    CBaseEntity::EmitSoundToFilter(filter, 1, "Alarm.Late", nullptr, 12.5f);
    CBaseEntity::EmitSoundToFilter(filter, 1, "Door.Slam");
    ASSERT_EQ(Emitted().size(), 3u);
    EXPECT_FLOAT_EQ(Emitted()[0].startTime, 10.0f + 250.0f * 0.001f);
    EXPECT_FLOAT_EQ(Emitted()[1].startTime, 12.5f);
    EXPECT_FLOAT_EQ(Emitted()[2].startTime, 0.0f);
}

TEST_F(SonnetTest, CaptionsFollowTheGameAndTheSwitch) {
    CLocalPlayerFilter filter;
    CUtlVector<Vector> origins;
    // A backslash-n pair becomes a newline; the token is lower-cased.
    C_BaseEntity::EmitCloseCaption(filter, 0, "Line.One\\nLine.Two", origins, 3.0f, false);
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Queued()[0].token, "line.one\nline.two");
    EXPECT_FLOAT_EQ(Queued()[0].duration, 3.0f);
    EXPECT_FALSE(Queued()[0].direct);

    // A negative duration is the token's wave's length, or 2 s without one.
    m_engine.engineSound.SetDuration("misc/lines.wav", 4.5f);
    C_BaseEntity::EmitCloseCaption(filter, 0, "Caption.Lines", origins, -1.0f, false);
    C_BaseEntity::EmitCloseCaption(filter, 0, "No.Wave", origins, -1.0f, false);
    ASSERT_EQ(Queued().size(), 3u);
    EXPECT_FLOAT_EQ(Queued()[1].duration, 4.5f);
    EXPECT_FLOAT_EQ(Queued()[2].duration, 2.0f);

    // The local player's own sound is from a player.
    CBaseEntity::EmitSoundToFilter(filter, kLocalIndex, "Door.Slam");
    ASSERT_EQ(Queued().size(), 4u);
    EXPECT_TRUE(Queued()[3].fromPlayer);

    // Captions off, or a multiplayer game: nothing.
    closecaption.SetIntValue(0);
    C_BaseEntity::EmitCloseCaption(filter, 0, "Off", origins, 1.0f, false);
    // Captions are switched on again before the client count is raised, so the second refusal can
    // only come from the multiplayer check. The queue must still hold the four requests made
    // before.
    closecaption.SetIntValue(1);
    m_engine.globals.maxClients = 4;
    C_BaseEntity::EmitCloseCaption(filter, 0, "Multi", origins, 1.0f, false);
    EXPECT_EQ(Queued().size(), 4u);
}

TEST_F(SonnetTest, MissingCaptionSwitchCountsAsOff) {
    // With no console to ask, the lookup must replace the variable found in SetUp by null, not
    // keep the old pointer. TearDown puts the saved console back.
    g_pCVar = nullptr;
    Get_SonnetSystem()->FindCloseCaptionVar();
    EXPECT_EQ(Get_SonnetSystem()->CloseCaptionVar(), nullptr);
    CLocalPlayerFilter filter;
    CUtlVector<Vector> origins;
    C_BaseEntity::EmitCloseCaption(filter, 0, "Any", origins, 1.0f, false);
    CBaseEntity::EmitSoundToFilter(filter, 1, "Door.Slam");
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Emitted().size(), 1u);  // the sound itself still plays
}

// An owner chain that loops must end the from-player walk.
TEST_F(SonnetTest, OwnerWalkFindsPlayersAndEndsOnCycles) {
    ListedEntity a(20), b(21);
    // The two entities own each other, so following owners from 20 goes to 21 and back without end
    // unless the walk stops itself. No player is met, so the answer is false.
    a.m_hOwnerEntity = &b;
    b.m_hOwnerEntity = &a;
    EXPECT_FALSE(Sonnet_IsFromPlayer(20));
    // Now 20 is owned by 21 and that by the local player, so the walk succeeds at its second step.
    // The player's own index counts too, and index 22, where no entity is listed, gives false.
    b.m_hOwnerEntity = &m_local;
    EXPECT_TRUE(Sonnet_IsFromPlayer(20));
    EXPECT_TRUE(Sonnet_IsFromPlayer(kLocalIndex));
    EXPECT_FALSE(Sonnet_IsFromPlayer(22));
}

TEST_F(SonnetTest, GenderPicksTheActorsWaves) {
    SoundParams_t params;
    // The actor's model name picks the wave: one containing female gets the wave_female entry, and
    // a null model gets the plain wave. The call only fills the parameters and plays nothing,
    // which is why a single emission is counted further down.
    ASSERT_TRUE(C_BaseEntity::GetParametersForSound("Speech.Hello", params, "models/ants/female_worker.mdl"));
    EXPECT_STREQ(params.soundname, "vo/f_hello.wav");
    ASSERT_TRUE(C_BaseEntity::GetParametersForSound("Speech.Hello", params, nullptr));
    EXPECT_STREQ(params.soundname, "vo/hello.wav");
    // A voice wave off the voice and stream channels is reported and still
    // plays.
    qmtest::SpewCapture spew;
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 1, "Speech.Hello");
    EXPECT_EQ(Emitted().size(), 1u);
    EXPECT_NE(spew.AllText().find("Voice wave file vo/hello.wav doesn't specify CHAN_VOICE"),
              std::string::npos);
}

TEST_F(SonnetTest, CompletionOffersAtMost64NamesFromTheHighestIndex) {
    // The names are added after SetUp's scripts and so take the highest indexes, with
    // Bulk.Sound199 last.
    for (int i = 0; i < 200; ++i) {
        host::SoundScriptEntry entry;
        entry.name = "Bulk.Sound" + std::to_string(i);
        entry.waves = {"bulk.wav"};
        m_engine.soundEmitter.AddScript(entry);
    }
    char suggestions[64][64];
    // Matching ignores case, as the typed bulk. finds Bulk.Sound, and each suggestion repeats the
    // command with the script's own spelling. The search runs downward and stops when the 64
    // places are full: from 199 to 199 - 63 = 136.
    const int32_t found = PlayGameSound_Complete("playgamesound bulk.", suggestions);
    ASSERT_EQ(found, 64);
    EXPECT_STREQ(suggestions[0], "playgamesound Bulk.Sound199");
    EXPECT_STREQ(suggestions[63], "playgamesound Bulk.Sound136");
    // Without a space after the command there is no partial name to complete, so nothing is
    // offered. With the single letter d only Door.Slam fits, and it overwrites the first entry of
    // the reused array.
    EXPECT_EQ(PlayGameSound_Complete("playgamesound", suggestions), 0);
    EXPECT_EQ(PlayGameSound_Complete("playgamesound d", suggestions), 1);
    EXPECT_STREQ(suggestions[0], "playgamesound Door.Slam");
}

TEST_F(SonnetTest, ConsoleEntriesAndTheirCommands) {
    EXPECT_STREQ(
        sv_soundemitter_trace.HelpString(),
        "Show all EmitSound calls including their symbolic name and the actual wave file they resolved "
        "to\n");
    EXPECT_TRUE(sv_soundemitter_trace.HasFlagBits(0x2000));
    EXPECT_STREQ(soundpatch_captionlength.GetString(), "2.0");
    EXPECT_TRUE(soundpatch_captionlength.HasFlagBits(0x2000));
    EXPECT_STREQ(cl_soundemitter_flush.HelpString(), "Flushes the sounds.txt system (client only)");
    EXPECT_STREQ(playgamesound.HelpString(), "Play a sound from the game sounds txt file");
    EXPECT_TRUE(playgamesound.HasCompletion());
    EXPECT_STREQ(report_soundpatch.HelpString(), "reports sound patch count");

    // The flush restarts the module and finds the caption switch again.
    const int inits = m_engine.soundEmitter.Inits(), shutdowns = m_engine.soundEmitter.Shutdowns();
    cl_soundemitter_flush.Invoke();
    EXPECT_EQ(m_engine.soundEmitter.Inits(), inits + 1);
    EXPECT_EQ(m_engine.soundEmitter.Shutdowns(), shutdowns + 1);

    qmtest::SpewCapture spew;
    report_soundpatch.Invoke();
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the number of patches open.
    EXPECT_EQ(spew.AllText().rfind("Current sound patches: ", 0), 0u);
    spew.Clear();
    // Without a local player the command has nobody to play to, so it prints its message and emits
    // nothing. TearDown clears the player as well, so it need not be restored.
    C_BasePlayer::SetLocalPlayer(nullptr);
    playgamesound.Invoke();
    EXPECT_EQ(spew.AllText(), "Can't play until a game is started.\n");
    EXPECT_TRUE(Emitted().empty());
}

TEST_F(SonnetTest, ModuleStartAnswersForTheSystem) {
    EXPECT_TRUE(Get_SonnetSystem()->Init());
    // The system's Init passes on the module's answer, so a failed module start makes it false.
    // Shutdown still reaches the module after that failure.
    m_engine.soundEmitter.SetFailInit(true);
    EXPECT_FALSE(Get_SonnetSystem()->Init());
    const int before = m_engine.soundEmitter.Shutdowns();
    Get_SonnetSystem()->Shutdown();
    EXPECT_EQ(m_engine.soundEmitter.Shutdowns(), before + 1);
}

TEST_F(SonnetTest, LevelOverrideFileComesFromAPlainRelativeLevelPath) {
    struct Case {
        const char* level;
        const char* file;  // null: refused
    };
    // Accepted paths are lower-cased, get backslashes, and lose only the last extension of the
    // file name: nest.v2.bsp keeps .v2, and the dot in the folder maps.d is left alone. Refused
    // are paths with a parent step, a leading slash of either kind, a drive letter, and the empty
    // name.
    const Case cases[] = {
        {"maps/Hill_Top.BSP", "maps\\hill_top_level_sounds.txt"},
        {"Maps\\Sub/Nest.v2.bsp", "maps\\sub\\nest.v2_level_sounds.txt"},
        {"maps.d/noext", "maps.d\\noext_level_sounds.txt"},
        {"maps/../secret", nullptr},
        {"..\\up.bsp", nullptr},
        {"/abs/map.bsp", nullptr},
        {"\\abs\\map.bsp", nullptr},
        {"c:maps/x.bsp", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The buffer starts with a marker text, so a refused path is also shown to leave the
        // caller's buffer as it was.
        char out[CSonnet::kOverridePathBytes] = "untouched";
        const bool ok = CSonnet::LevelSoundsFile(c.level, out, sizeof out);
        EXPECT_EQ(ok, c.file != nullptr) << c.level;
        EXPECT_STREQ(out, c.file ? c.file : "untouched") << c.level;
    }
    // A path at the length limit, or one whose result would not fit.
    const std::string longName(CSonnet::kLevelNameBytes, 'a');
    char out[CSonnet::kOverridePathBytes];
    EXPECT_FALSE(CSonnet::LevelSoundsFile(longName.c_str(), out, sizeof out));
    // The result maps\hill_level_sounds.txt needs 26 characters and a terminator, so a buffer of
    // 16 must be refused, not filled with a cut-off path.
    char small[16];
    EXPECT_FALSE(CSonnet::LevelSoundsFile("maps/hill.bsp", small, sizeof small));
}

TEST_F(SonnetTest, LevelOverridesLoadFromGameAndGoAtLevelEnd) {
    qmtest::FileSandbox sandbox;
    sandbox.Write("maps/hill_top_level_sounds.txt",
                  "\"Door.Slam\" { \"channel\" \"2\" \"wave\" \"doors/hill_slam.wav\" }\n");
    m_engine.soundEmitter.AttachFileSystem(&sandbox.files);
    m_engine.engineClient.levelName = "maps/Hill_Top.BSP";
    Get_SonnetSystem()->LevelInitBeforeEntities();
    ASSERT_FALSE(sandbox.files.ExistsQueries().empty());
    // The level name is looked up in its converted form, lower case with a backslash, and only
    // under the GAME path. The file was written with a forward slash, so the sandbox treats both
    // as the same file.
    EXPECT_EQ(sandbox.files.ExistsQueries().back(), "GAME:maps\\hill_top_level_sounds.txt");
    ASSERT_EQ(m_engine.soundEmitter.OverrideFiles().size(), 1u);

    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, 1, "Door.Slam");
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_EQ(Emitted()[0].sample, "doors/hill_slam.wav");
    // Ending the level removes the override, and the same script name resolves to its first wave
    // from SetUp again.
    Get_SonnetSystem()->LevelShutdownAfterEntities();
    CBaseEntity::EmitSoundToFilter(filter, 1, "Door.Slam");
    EXPECT_EQ(Emitted().back().sample, "doors/slam1.wav");

    // A level name climbing out of the game folder loads nothing and asks
    // the file system nothing.
    const size_t asked = sandbox.files.ExistsQueries().size();
    m_engine.engineClient.levelName = "maps/../../etc/hill.bsp";
    Get_SonnetSystem()->LevelInitBeforeEntities();
    EXPECT_EQ(sandbox.files.ExistsQueries().size(), asked);
    EXPECT_EQ(m_engine.soundEmitter.OverrideFiles().size(), 1u);

    // No file: nothing is loaded.
    m_engine.engineClient.levelName = "maps/plain.bsp";
    Get_SonnetSystem()->LevelInitBeforeEntities();
    // The list of loaded override files still has the single entry from the first level. It is a
    // running record and was not emptied at level end, so 1 here means that nothing was added.
    EXPECT_EQ(m_engine.soundEmitter.OverrideFiles().size(), 1u);
}

TEST_F(SonnetTest, CopyFilterKeepsFlagsAndNonNegativeRecipients) {
    CLocalPlayerFilter source;
    source.MakeReliable();
    CCopyRecipientFilter copy;
    EXPECT_FALSE(copy.IsFilled());
    // Init copies the source's flags and recipients. Until then the copy reports itself as not
    // filled, which tells an unused filter from one that was filled with nobody.
    copy.Init(source);
    EXPECT_TRUE(copy.IsFilled());
    EXPECT_TRUE(copy.IsReliable());
    EXPECT_FALSE(copy.IsInitMessage());
    ASSERT_EQ(copy.GetRecipientCount(), 1);
    EXPECT_EQ(copy.GetRecipientIndex(0), kLocalIndex);
    // An index past the last recipient gives -1 instead of reading beyond the list.
    EXPECT_EQ(copy.GetRecipientIndex(1), -1);
    EXPECT_FALSE(copy.AddPlayer(&m_local));  // already held
    // This player is not in the entity list, so AddPlayer has to work from the object it is given.
    // Null and a player already held are both refused, which leaves two recipients.
    SoundPlayer other(7, false);
    EXPECT_TRUE(copy.AddPlayer(&other));
    EXPECT_FALSE(copy.AddPlayer(nullptr));
    EXPECT_EQ(copy.GetRecipientCount(), 2);
}

}  // namespace
