#include "host/musicsession.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "frame/engineinterfaces.h"
#include "game/ui/music.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/hostmedia.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/osstandins.h"

namespace host {

namespace {

// The module's music player, one per program. Aliases rather than a
// using-declaration, which the next files of a unity batch would see.
using Music = qm::media::music;
using Player = qm::common::singleton<Music>;

// The media keys as the keyboard sends them.
constexpr uint32_t kPlayPauseKey = 0xB3;
constexpr uint32_t kStopKey = 0xB2;
constexpr uint32_t kVolumeUpKey = 0xAF;
constexpr uint32_t kMuteKey = 0xAD;

constexpr int64_t kThemeSeconds = 95;
// Shorter than the 150 frames run over it: 150 ticks of 0.015 s are 2.25 s, so the song ends
// exactly once and is a quarter second into its second pass.
constexpr int64_t kCreditsSeconds = 2;
constexpr float kStartVolume = 0.5f;

// The engine interfaces the player reads, pointed at this step's engine
// while it runs and given back afterwards.
class PlayerEngine {
public:
    // The initialiser list saves the four old pointers before the body overwrites them. The engine
    // must outlive this object, since the globals point into it.
    explicit PlayerEngine(FakeEngine& engine)
        : m_globals(g_pGlobals), m_files(g_pFileSystem), m_client(g_pEngineClient), m_console(g_pCVar) {
        g_pGlobals = &engine.globals;
        g_pFileSystem = &engine.fileSystem;
        g_pEngineClient = &engine.engineClient;
        g_pCVar = &engine.console;
    }
    // In RunMusicSession this object is declared after the engine, so it is destroyed first and
    // the globals never point at a dead engine.
    ~PlayerEngine() {
        g_pGlobals = m_globals;
        g_pFileSystem = m_files;
        g_pEngineClient = m_client;
        g_pCVar = m_console;
    }
    // A copy would put the old pointers back when it died, while the original was still in use.
    PlayerEngine(const PlayerEngine&) = delete;
    PlayerEngine& operator=(const PlayerEngine&) = delete;

private:
    EngineGlobals* m_globals;
    IFileSystem* m_files;
    IVEngineClient* m_client;
    ICvar* m_console;
};

// Frames of the step: the tick count is the fade clock; between frames the
// engine's message loop turns once.
class MusicFrames {
public:
    explicit MusicFrames(EngineGlobals& globals) : m_globals(globals) {}
    void Run(int32_t frames) {
        // Rounded to the nearest millisecond: 0.015 s gives 15.5, cut to 15. Without the added
        // half, a product just under 15 would be cut to 14.
        const uint32_t frameMs = static_cast<uint32_t>(m_globals.interval_per_tick * 1000.0f + 0.5f);
        for (int32_t i = 0; i < frames; ++i) {
            // The tick moves before the messages are pumped, so a timer handled in this frame
            // already sees the new time.
            ++m_globals.tickcount;
            // Worked out from the tick count rather than summed up, so rounding errors do not pile
            // up over many frames.
            m_globals.curtime = static_cast<float>(m_globals.tickcount) * m_globals.interval_per_tick;
            PumpPlatformMessages(frameMs);
        }
    }

private:
    EngineGlobals& m_globals;
};

// The name carries its folders, so these are made first. The stream is a temporary and closes at
// the end of its statement, which leaves the file complete on return.
void WriteSong(const std::string& root, const char* name) {
    const std::filesystem::path path = std::filesystem::path(root) / name;
    std::filesystem::create_directories(path.parent_path());
    // The stand-in only asks whether the file is there.
    std::ofstream(path, std::ios::binary) << "song";
}

// Delivers the posted messages before returning, so a caller can read the player's state straight
// after the press.
bool PressKey(uint32_t key) {
    const bool held = os::standin::PressHotKey(0, key);
    os::standin::DeliverPostedMessages();
    return held;
}

// Counts the log lines from index first onwards that start with prefix and end with suffix. The
// size test comes before the subtraction, which would wrap around for a line shorter than the
// suffix.
int32_t CountLog(const char* prefix, const char* suffix, int32_t first) {
    int32_t count = 0;
    for (int32_t i = first; i < os::standin::LogCount(); ++i) {
        const std::string line = os::standin::LogLine(i);
        if (line.rfind(prefix, 0) == 0 && line.size() >= std::strlen(suffix) &&
            line.compare(line.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
            ++count;
    }
    return count;
}

}  // namespace

bool RunMusicSession(std::FILE* out) {
    FakeEngine engine;
    engine.globals.interval_per_tick = 0.015f;
    engine.globals.tickcount = 1;
    SurfaceSandbox sandbox(engine.fileSystem);
    WriteSong(sandbox.Root(), kSessionThemeSong);
    WriteSong(sandbox.Root(), kSessionCreditsSong);
    RegisterEngineCvars(engine.console);
    EngineMusicVolume().SetFloatValue(kStartVolume);
    PlayerEngine playerEngine(engine);

    // The platform layer starts afresh: the module has been shut down.
    os::standin::Reset();
    HostMediaFiles media(engine.fileSystem);
    os::standin::SetDuration(kSessionThemeSong, kThemeSeconds * os::kMediaUnitsPerSecond);
    os::standin::SetDuration(kSessionCreditsSong, kCreditsSeconds * os::kMediaUnitsPerSecond);
    MusicFrames frames(engine.globals);
    bool ok = true;

    Music& player = Player::instance();
    const bool windowMade = os::standin::LiveWindows() == 1;
    std::fprintf(out, "music: player made: hidden window %s, %d of %d media keys registered\n",
                 windowMade ? "made" : "NOT MADE", os::standin::HotKeyCount(), Music::kKeyCount);
    ok = ok && windowMade && os::standin::HotKeyCount() == Music::kKeyCount;

    // ---- The theme: open, play, stop with the default fade ----
    char length[Music::kTimeTextSize];
    // The buffer is not initialised, so the report prints it only when the duration was measured.
    const bool measured = player.get_duration_text(length, kSessionThemeSong);
    const bool opened = player.open(kSessionThemeSong);
    player.play(true);
    const bool playing = player.is_playing();
    std::fprintf(out, "music: \"%s\" opened as \"%s\", %s long, %s at volume %.2f\n", kSessionThemeSong,
                 player.get_current_path(), measured ? length : "of no", playing ? "playing" : "NOT PLAYING",
                 static_cast<double>(player.get_volume()));
    ok = ok && measured && opened && playing;

    frames.Run(100);
    char position[Music::kTimeTextSize];
    player.get_position_text(position);
    std::fprintf(out, "music: after 100 frames at %s\n", position);

    player.stop();
    constexpr int32_t fadeTicks =
        static_cast<int32_t>(Music::kDefaultFadeLength * static_cast<float>(Music::kFadeClockTicksPerUnit));
    // The first sample is taken right after stop(), before any frame has run, so it is the volume
    // the fade starts from.
    float quarters[4] = {player.get_volume(), 0.0f, 0.0f, 0.0f};
    for (int32_t q = 1; q < 4; ++q) {
        frames.Run(fadeTicks / 4);
        quarters[q] = player.get_volume();
    }
    // Three quarters are already run. The rest goes one tick at a time to find the exact tick of
    // the stop, with a limit of twice the fade so that a player that keeps playing cannot hang the
    // session.
    int32_t ticks = 3 * (fadeTicks / 4);
    while (player.is_playing() && ticks < 2 * fadeTicks) {
        frames.Run(1);
        ++ticks;
    }
    player.get_position_text(position);
    const bool stopped = !player.is_playing() && !player.is_paused();
    std::fprintf(
        out,
        "music: stop fades out over %d ticks (%.1f s at %.3f s a tick): volume %.2f, %.2f, %.2f, %.2f at "
        "the quarters, then %s at %s\n",
        ticks, static_cast<double>(static_cast<float>(ticks) * engine.globals.interval_per_tick),
        static_cast<double>(engine.globals.interval_per_tick), static_cast<double>(quarters[0]),
        static_cast<double>(quarters[1]), static_cast<double>(quarters[2]), static_cast<double>(quarters[3]),
        stopped ? "stopped" : "NOT STOPPED", position);
    // The stop must fall on the very last tick of the fade, with the position rewound and the
    // volume strictly lower at each sample.
    ok = ok && stopped && ticks == fadeTicks && std::strcmp(position, "00:00") == 0 &&
         quarters[0] > quarters[1] && quarters[1] > quarters[2] && quarters[2] > quarters[3];

    // ---- The credits: switched to at once, played to the end, looped ----
    player.fade_to(kSessionCreditsSong, true);
    // Read before another frame runs, so it shows that the switch did not wait for a fade.
    const bool switched =
        player.is_playing() && std::strcmp(player.get_current_file(), kSessionCreditsSong) == 0;
    // Marks the end of the log, so events of the theme are not counted as endings of the credits.
    const int32_t logBefore = os::standin::LogCount();
    frames.Run(150);
    player.get_position_text(position);
    const int32_t completions = CountLog("GetEvent", " = 1", logBefore);
    std::fprintf(
        out,
        "music: fade_to \"%s\" with nothing running %s; after 150 frames the %d s song ended %d time(s) "
        "and, looping, %s at %s\n",
        kSessionCreditsSong, switched ? "played it at once" : "DID NOT PLAY IT",
        static_cast<int32_t>(kCreditsSeconds), completions, player.is_playing() ? "plays again" : "STOPPED",
        position);
    ok = ok && switched && completions == 1 && player.is_playing() && std::strcmp(position, "00:00") == 0;

    // ---- Media keys ----
    PressKey(kPlayPauseKey);
    const bool paused = player.is_paused();
    PressKey(kVolumeUpKey);  // paused: nothing
    const float pausedVolume = EngineMusicVolume().GetFloat();
    PressKey(kPlayPauseKey);
    const bool resumed = player.is_playing();
    PressKey(kVolumeUpKey);
    const float raised = EngineMusicVolume().GetFloat();
    PressKey(kMuteKey);
    const bool muted = player.is_muted();
    PressKey(kMuteKey);
    std::fprintf(
        out,
        "music: keys: play/pause %s, then %s; volume up while paused left %.2f, while playing stored "
        "%.2f; mute %s and back\n",
        paused ? "paused" : "DID NOT PAUSE", resumed ? "resumed" : "DID NOT RESUME",
        static_cast<double>(pausedVolume), static_cast<double>(raised), muted ? "muted" : "DID NOT MUTE");
    // The exact comparison holds because 0.5 has an exact float form. It also shows that the
    // theme's fade did not leave the stored volume changed.
    ok = ok && paused && resumed && pausedVolume == kStartVolume && raised > kStartVolume && muted &&
         !player.is_muted();
    // No frame runs between the two presses, so the tick count stands still and the second press
    // meets the fade that the first began.
    PressKey(kStopKey);
    const bool fading = player.is_playing();
    PressKey(kStopKey);
    player.get_position_text(position);
    std::fprintf(out, "music: stop key: %s; pressed again: %s at %s\n", fading ? "fades" : "DID NOT FADE",
                 player.is_playing() ? "STILL PLAYING" : "stopped at once", position);
    ok = ok && fading && !player.is_playing();

    // ---- As the client's shutdown does: forgotten, then deleted once ----
    Player::clear();
    delete &player;
    std::fprintf(
        out,
        "music: player deleted: %d windows, %d graphs, %d hot keys and %d timers left; %d platform calls, "
        "%d misused\n",
        os::standin::LiveWindows(), os::standin::LiveGraphs(), os::standin::HotKeyCount(),
        os::standin::TimerCount(), os::standin::LogCount(), os::standin::Misuses());
    ok = ok && os::standin::LiveWindows() == 0 && os::standin::LiveGraphs() == 0 &&
         os::standin::HotKeyCount() == 0 && os::standin::TimerCount() == 0 && os::standin::Misuses() == 0 &&
         Player::get() == nullptr;
    return ok;
}

}  // namespace host
