// The music player.
//
// Sections: settings and helpers; construction and destruction; songs
// (resolve, open, close); playback and fades; volume; positions and
// lengths; the play list; the window procedure and the fade timer.
#include "game/ui/music.h"

#include <cmath>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/filesystem.h"
#include "engine/icvar.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

ConVar music_enable("music_enable", "1", 0x80, "Enable/disable the music.");

namespace qm::media {

namespace {

// ============================================================================
// Settings and helpers
// ============================================================================

constexpr const char* kWindowName = "Quellmark";  // class and caption
constexpr const char* kModuleName = "client.dll";
constexpr int32_t kWindowSize = 32;
constexpr uintptr_t kFadeTimer = 0;
// As short as the system allows: each tick only reads the clock and sets
// the volume.
constexpr uint32_t kFadeTimerPeriodMs = 1;
// Fade-clock ticks to fade_length units.
constexpr float kFadeClockScale = 1.0f / static_cast<float>(music::kFadeClockTicksPerUnit);

// The seven keys in the order the player holds them.
constexpr uint32_t kMediaKeys[music::kKeyCount] = {
    0xB3,  // play/pause
    0xB2,  // stop
    0xB0,  // next track
    0xB1,  // previous track
    0xAF,  // volume up
    0xAE,  // volume down
    0xAD,  // mute
};
enum MediaKey : int32_t { kPlayPause, kStopKey, kNextTrack, kPreviousTrack, kVolumeUp, kVolumeDown, kMute };
// Volume keys move in steps of 0.05; from 0.95 up the next step is full.
constexpr float kVolumeKeyStep = 0.05f;
constexpr float kVolumeUpLast = 0.95f;

// The fade clock: the engine's tick count. Every fade reads it here.
uint32_t FadeClock() { return g_pGlobals ? static_cast<uint32_t>(g_pGlobals->tickcount) : 0u; }

ConVar* MusicVolumeVar() { return g_pCVar ? g_pCVar->FindVar("snd_musicvolume") : nullptr; }

// Values meant to be exact arrive a hair off (0.1 as a float is
// 0.100000001, so its figure is -4999.99997): within a thousandth of a whole
// number counts as that number before the truncation.
double SnapToWhole(double value) {
    const double whole = std::round(value);
    return std::fabs(value - whole) < 1e-3 ? whole : value;
}

// Truncated toward zero, kept inside the 32-bit range.
int32_t Truncate(double value) {
    if (!(value > -2e9)) return value != value ? 0 : -2000000000;
    if (value > 2e9) return 2000000000;
    return static_cast<int32_t>(value);
}

// The audio figure (hundredths of a decibel) of a linear volume: 5000 x
// log10(100 v) - 10000, so 1 gives 0, 0.1 gives -5000 and 0.01 gives -10000.
// Nothing above 0 (0, negatives, not a number) is silence.
int32_t VolumeFigure(float value) {
    if (!(value > 0.0f)) return os::kMediaVolumeSilent;
    return Truncate(SnapToWhole(5000.0 * std::log10(100.0 * static_cast<double>(value)) - 10000.0));
}

// A name that fits the player's buffers; the others are refused with a
// warning rather than cut into another file's name.
bool AcceptName(const char* name, const char* operation) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length < static_cast<size_t>(music::kPathSize)) return true;
    Warning("music: %s refused a song name of %d characters (at most %d)\n", operation,
            static_cast<int32_t>(length), music::kPathSize - 1);
    return false;
}

bool OpensForReading(const char* path) {
    if (!g_pFileSystem) return false;
    FsHandle file = g_pFileSystem->Open(path, "rb", "GAME");
    if (!file) return false;
    g_pFileSystem->Close(file);
    return true;
}

void FormatTime(char (&text)[music::kTimeTextSize], int64_t units) {
    int64_t seconds = units > 0 ? units / os::kMediaUnitsPerSecond : 0;
    // Beyond what "mm:ss" can show in its buffer.
    constexpr int64_t kMostSeconds = 999999LL * 60 + 59;
    if (seconds > kMostSeconds) seconds = kMostSeconds;
    V_FormatN(text, sizeof text, "%02i:%02i", static_cast<int32_t>(seconds / 60),
              static_cast<int32_t>(seconds % 60));
}

void ReportFailure(os::MediaResult result) { Warning("music fail: 0x%x\n", static_cast<uint32_t>(result)); }

os::IMediaGraphService& Graphs() { return os::MediaGraphService(); }

}  // namespace

// ============================================================================
// Construction and destruction
// ============================================================================

music::music() {
    os::IWindowHostService& windows = os::WindowHostService();
    os::WindowClassDesc windowClass;
    windowClass.name = kWindowName;
    windowClass.style = 0;
    windowClass.procedure = &Music_WindowProc;
    windowClass.module = kModuleName;
    windowClass.arrowCursor = true;
    windowClass.blackBackground = true;
    // Never shown: the window only receives the graph's events, the fade
    // timer and the media keys.
    if (windows.RegisterWindowClass(windowClass))
        window = windows.MakeWindow(
            kWindowName, kWindowName,
            os::kWindowStyleCaption | os::kWindowStyleSystemMenu | os::kWindowStyleMinimiseBox,
            os::kDefaultWindowPosition, os::kDefaultWindowPosition, kWindowSize, kWindowSize, kModuleName);
    // Without a window no key could be delivered, and a key registered on no
    // window would be held for the thread, never answered and never given
    // back to other programs.
    if (window)
        for (int32_t k = 0; k < kKeyCount; ++k) keys[k].set(window, kMediaKeys[k]);
}

music::~music() {
    closing = true;
    free_play_list();
    for (qm::input::hotkey& key : keys) key.unregister();
    close();
    if (window) {
        os::WindowHostService().DestroyWindow(window);
        window = nullptr;
    }
    // The keys, then the list's storage, go with the members; the base only
    // forgets the instance.
}

// ============================================================================
// Songs
// ============================================================================

bool music::resolve_path(char (&out)[kPathSize], const char* name, bool search) {
    out[0] = '\0';
    if (!name || std::strlen(name) >= static_cast<size_t>(kPathSize)) return false;
    char copy[kPathSize];
    V_CopyN(copy, name, sizeof copy);
    for (char* c = copy; *c; ++c)
        if (*c == '/') *c = '\\';
    if (!search) {
        V_CopyN(out, copy, sizeof out);
        return true;
    }
    // A drive path is taken as it is.
    if (copy[0] && copy[1] == ':') {
        OpensForReading(copy);
        V_CopyN(out, copy, sizeof out);
        return true;
    }
    const char* gameDirectory = g_pEngineClient ? g_pEngineClient->GetGameDirectory() : "";
    if (!gameDirectory) gameDirectory = "";
    const bool fits = std::strlen(gameDirectory) + 1 + std::strlen(copy) < static_cast<size_t>(kPathSize);
    V_FormatN(out, sizeof out, "%s\\%s", gameDirectory, copy);
    if (fits && OpensForReading(out)) return true;
    if (OpensForReading(copy)) {
        V_CopyN(out, copy, sizeof out);
        return true;
    }
    // A cut path would name another file: the name itself then fails to
    // render as what it is.
    if (!fits) V_CopyN(out, copy, sizeof out);
    return false;
}

bool music::open(const char* name) {
    if (!AcceptName(name, "open")) return false;
    char path[kPathSize];
    resolve_path(path, name, true);  // a missing file fails at the render below
    if (graph && V_CompareNoCase(path, current_path) == 0) return true;

    close();
    V_CopyN(current_path, path, sizeof current_path);
    V_CopyN(current_file, name, sizeof current_file);
    char16_t wide[os::kMediaPathChars];
    os::AnsiToWidePath(path, wide, os::kMediaPathChars);

    os::IMediaGraphService& graphs = Graphs();
    os::MediaResult result = graphs.CreateGraph(&graph);
    if (result >= 0) result = graphs.QueryControl(graph, &control);
    if (result >= 0) result = graphs.QueryEvents(graph, &events);
    if (result >= 0) result = graphs.QuerySeeking(graph, &seeking);
    if (result >= 0) result = graphs.QueryAudio(graph, &audio);
    if (result >= 0) result = graphs.SetNotifyWindow(events, window, kGraphEventMessage, 0);
    if (result >= 0) result = graphs.SetNotifyFlags(events, 0);
    if (result >= 0) result = graphs.RenderFile(graph, wide);
    if (result < 0) {
        ReportFailure(result);
        close();
        return false;
    }
    // A new graph starts at full volume: while muted it is silenced at once,
    // or the mute would end with the song.
    if (muted)
        graphs.PutVolume(audio, os::kMediaVolumeSilent);
    else
        set_volume(Music_GetVolumeSetting(), false);
    return true;
}

void music::close() {
    end_fade();
    os::IMediaGraphService& graphs = Graphs();
    if (control) graphs.Stop(control);
    if (seeking) graphs.Release(seeking);
    seeking = nullptr;
    if (control) graphs.Release(control);
    control = nullptr;
    if (events) graphs.Release(events);
    events = nullptr;
    if (audio) graphs.Release(audio);
    audio = nullptr;
    if (graph) graphs.Release(graph);
    graph = nullptr;
    current_path[0] = '\0';
}

// ============================================================================
// Playback and fades
// ============================================================================

int32_t music::control_state() {
    int32_t state = os::kMediaStopped;
    if (control && Graphs().GetState(control, os::kMediaWaitForever, &state) < 0) return os::kMediaStopped;
    return state;
}

bool music::is_playing() { return control && control_state() == os::kMediaRunning; }

bool music::is_paused() { return control && control_state() == os::kMediaPaused; }

void music::end_fade() {
    fade_state = kNoFade;
    fade_start = 0;
    if (window) os::WindowHostService().KillTimer(window, kFadeTimer);
}

void music::arm_fade_timer() {
    if (window &&
        os::WindowHostService().SetTimer(window, kFadeTimer, kFadeTimerPeriodMs, &Music_FadeTimerProc))
        return;
    finish_fade();
}

void music::play(bool loop_song) {
    pending_path[0] = '\0';
    end_fade();
    if (!Music_IsEnabled()) return;
    if (!muted) set_volume(Music_GetVolumeSetting(), false);
    if (seeking) Graphs().SetCurrentPosition(seeking, 0);
    if (control) {
        loop = loop_song;
        Graphs().Run(control);
    }
}

void music::resume() {
    end_fade();
    if (!Music_IsEnabled()) return;
    if (!muted) set_volume(Music_GetVolumeSetting(), false);
    if (control) Graphs().Run(control);
}

void music::pause() {
    if (control) Graphs().Pause(control);
}

void music::stop_now() {
    loop = false;
    const int32_t state = control_state();
    if (control && (state == os::kMediaPaused || state == os::kMediaRunning)) {
        Graphs().Stop(control);
        if (seeking) Graphs().SetCurrentPosition(seeking, 0);
    }
    end_fade();
}

void music::stop() {
    loop = false;
    fade_state = kNoFade;
    if (!control) return;
    // A running song fades out first; a fade already running makes this
    // second stop immediate.
    if (fade_length > 0.0f && fade_start == 0 && control_state() == os::kMediaRunning) {
        start_fade(true);
        return;
    }
    stop_now();
}

void music::start_fade(bool to_stop) {
    if (fade_state == kNoFade) {
        end_fade();
        fade_start = FadeClock();
        fade_state = to_stop ? kFadeToStop : kFadeToPause;
    } else if (fade_state == kFadeToPause && to_stop) {
        // Already fading out: the stop is due on the next tick (start 0).
        end_fade();
        fade_state = kFadeToStop;
    } else {
        return;
    }
    arm_fade_timer();
}

void music::fade_to(const char* name, bool loop_song) {
    if (!AcceptName(name, "fade_to")) return;
    pending_loop = loop_song;
    loop = false;
    V_CopyN(pending_path, name, sizeof pending_path);
    if (control && control_state() == os::kMediaRunning) {
        if (fade_state == kNoFade) {
            end_fade();
            fade_start = FadeClock();
            fade_state = kFadeToSwitch;
            arm_fade_timer();
        } else if (fade_state == kFadeToPause) {
            end_fade();
            fade_state = kFadeToSwitch;  // due on the next tick (start 0)
            arm_fade_timer();
        }
        // A stop or switch fade runs on; a switch picks up the new song.
        return;
    }
    if (open(name)) play(loop_song);
}

void music::fade_step() {
    // A fade with a start runs its length; one without (made due by a
    // second request during a pause fade) ends now.
    if (fade_state != kNoFade && fade_start != 0) {
        const float elapsed = static_cast<float>(FadeClock() - fade_start) * kFadeClockScale;
        if (elapsed < fade_length) {
            if (!muted) set_volume(Music_GetVolumeSetting() * (1.0f - elapsed / fade_length), false);
            return;
        }
    }
    finish_fade();
}

void music::finish_fade() {
    const int32_t state = fade_state;
    if (state == kFadeToStop || state == kFadeToSwitch)
        stop_now();
    else if (state == kFadeToPause && control)
        Graphs().Pause(control);
    end_fade();
    // The volume stays where the fade left it; the next play or resume
    // restores it.
    if (state == kFadeToSwitch) {
        char next_song[kPathSize];
        V_CopyN(next_song, pending_path, sizeof next_song);
        if (open(next_song)) play(pending_loop);
    }
}

// ============================================================================
// Volume
// ============================================================================

void music::set_volume(float value, bool store) {
    if (!audio || muted) return;
    if (value > 1.0f)
        value = 1.0f;
    else if (!(value >= 0.0f))
        value = 0.0f;
    Graphs().PutVolume(audio, VolumeFigure(value));
    if (!store) return;
    if (ConVar* var = MusicVolumeVar()) var->SetFloatValue(value);
}

float music::get_volume() {
    if (!audio) return 0.0f;
    int32_t figure = 0;
    if (Graphs().GetVolume(audio, &figure) < 0) return 0.0f;
    // 10^((f + 10000) x 2 x 0.0001), in whole hundredths: -10000 reads 0.01.
    const double hundredths = SnapToWhole(std::pow(10.0, (static_cast<double>(figure) + 10000.0) / 5000.0));
    // Divided rather than multiplied by 0.01, so 5 hundredths is exactly 0.05f.
    const float value = static_cast<float>(Truncate(hundredths)) / 100.0f;
    return value > 1.0f ? 1.0f : value;
}

bool music::toggle_mute() {
    muted = !muted;
    if (!graph || !audio) return true;
    // Unmuting restores the stored volume as it is, unclamped.
    const int32_t figure = muted ? os::kMediaVolumeSilent : VolumeFigure(Music_GetVolumeSetting());
    return Graphs().PutVolume(audio, figure) == os::kMediaOk;
}

// ============================================================================
// Positions and lengths
// ============================================================================

float music::get_position() {
    if (!seeking) return 0.0f;
    int64_t position = 0, duration = 0;
    Graphs().GetCurrentPosition(seeking, &position);
    Graphs().GetDuration(seeking, &duration);
    return duration > 0 ? static_cast<float>(static_cast<double>(position) / static_cast<double>(duration))
                        : 0.0f;
}

void music::set_position(float fraction) {
    if (!seeking) return;
    int64_t duration = 0;
    Graphs().GetDuration(seeking, &duration);
    const double x = fraction > 1.0f ? 1.0 : fraction >= 0.0f ? static_cast<double>(fraction) : 0.0;
    Graphs().SetCurrentPosition(seeking, static_cast<int64_t>(static_cast<double>(duration) * x));
}

void music::get_position_text(char (&text)[kTimeTextSize]) {
    int64_t position = 0;
    if (seeking) Graphs().GetCurrentPosition(seeking, &position);
    FormatTime(text, position);
}

bool music::get_duration_text(char (&text)[kTimeTextSize], const char* name) {
    V_CopyN(text, "00:00", sizeof text);
    if (!AcceptName(name, "get_duration_text")) return false;
    char path[kPathSize];
    resolve_path(path, name, true);
    char16_t wide[os::kMediaPathChars];
    os::AnsiToWidePath(path, wide, os::kMediaPathChars);

    os::IMediaGraphService& graphs = Graphs();
    os::MediaGraph* measured = nullptr;
    os::MediaSeeking* measuredSeeking = nullptr;
    int64_t duration = 0;
    os::MediaResult result = graphs.CreateGraph(&measured);
    if (result >= 0) result = graphs.QuerySeeking(measured, &measuredSeeking);
    if (result >= 0) result = graphs.RenderFile(measured, wide);
    if (result >= 0) result = graphs.GetDuration(measuredSeeking, &duration);
    if (measuredSeeking) graphs.Release(measuredSeeking);
    if (measured) graphs.Release(measured);
    if (result < 0) {
        ReportFailure(result);
        // Kept as the game has always done it: a song whose length cannot
        // be read closes the one playing.
        close();
        return false;
    }
    FormatTime(text, duration);
    return true;
}

// ============================================================================
// The play list
// ============================================================================

void music::free_play_list() {
    for (char* entry : play_list) MemOverride_Free(entry);
    play_list.RemoveAll();
}

void music::set_play_list(const char* const* names, int32_t count) {
    free_play_list();
    for (int32_t i = 0; names && i < count; ++i)
        if (char* copy = String_Duplicate(names[i])) play_list.Append(copy);
    if (current_path[0] == '\0' && play_list.Count() > 0) open(play_list[0]);
}

void music::next(bool loop_song) {
    const int32_t count = play_list.Count();
    int32_t found = -1;
    for (int32_t i = 0; i < count && found < 0; ++i)
        if (std::strstr(play_list[i], current_file)) found = i;
    int32_t chosen = -1;
    if (found >= 0 && found + 1 < count)
        chosen = found + 1;
    else if (loop_song && loop && count > 0)
        chosen = 0;
    if (chosen >= 0 && open(play_list[chosen])) play(loop_song);
}

void music::previous(bool loop_song) {
    const int32_t count = play_list.Count();
    int32_t found = -1;
    for (int32_t i = count - 1; i >= 0 && found < 0; --i)
        if (std::strstr(play_list[i], current_file)) found = i;
    int32_t chosen = -1;
    if (found > 0)
        chosen = found - 1;
    else if (loop_song && loop && count > 0)
        chosen = count - 1;
    if (chosen >= 0 && open(play_list[chosen])) play(loop_song);
}

// ============================================================================
// The window procedure and the fade timer
// ============================================================================

void music::drain_events() {
    os::IMediaGraphService& graphs = Graphs();
    os::MediaEvent event;
    // A handler may switch songs: each fetch asks the graph open now, and
    // the draining ends when no song is open any more.
    while (events && graphs.GetEvent(events, &event, 0) >= 0) {
        graphs.FreeEventParams(events, event);
        on_graph_event(event.code);
    }
}

void music::on_graph_event(int32_t code) {
    os::IMediaGraphService& graphs = Graphs();
    const bool listed = play_list.Count() >= 2;
    switch (code) {
        case os::kMediaEventComplete:
            if (loop && listed) {
                next(true);
            } else if (loop) {
                // Looping is off while the music is disabled.
                if (!Music_IsEnabled()) break;
                if (!seeking || graphs.SetCurrentPosition(seeking, 0) < 0)
                    if (control && graphs.Stop(control) >= 0) graphs.Run(control);
            } else if (listed) {
                next(false);  // the following entry, or a stop after the last
            } else {
                if (control) graphs.Stop(control);
                loop = false;
            }
            break;
        case os::kMediaEventUserAbort:
        case os::kMediaEventErrorAbort:
            stop();
            break;
        default:
            break;
    }
}

bool music::on_hot_key(int32_t id) {
    // Disabled music still takes the keys, so they reach nothing else.
    if (!Music_IsEnabled()) return true;
    int32_t key = -1;
    for (int32_t k = 0; k < kKeyCount && key < 0; ++k)
        if (keys[k].get_id() != 0 && keys[k].get_id() == id) key = k;
    switch (key) {
        case kPlayPause:
            if (is_paused())
                resume();
            else if (is_playing())
                pause();
            return true;
        case kStopKey:
            stop();
            return true;
        case kNextTrack:
            next(loop);
            return true;
        case kPreviousTrack:
            previous(loop);
            return true;
        case kVolumeUp:
        case kVolumeDown:
            if (is_playing() && !muted) {
                const float volume = get_volume();
                const float changed = key == kVolumeUp
                                          ? (volume < kVolumeUpLast ? volume + kVolumeKeyStep : 1.0f)
                                          : (volume > kVolumeKeyStep ? volume - kVolumeKeyStep : 0.0f);
                set_volume(changed, true);
            }
            return true;
        case kMute:
            toggle_mute();
            return true;
        default:
            return false;
    }
}

}  // namespace qm::media

bool Music_IsEnabled() { return music_enable.GetFloat() > 0.0f; }

float Music_GetVolumeSetting() {
    const ConVar* var = qm::media::MusicVolumeVar();
    return var ? var->GetFloat() : 1.0f;
}

intptr_t OS_CALLBACK Music_WindowProc(os::WindowHandle window, uint32_t message, uintptr_t wparam,
                                      intptr_t lparam) {
    // Messages reach the player only while a song is open and the player
    // is not being destroyed.
    qm::media::music* player = qm::common::singleton<qm::media::music>::get();
    if (player && !player->closing && player->events) {
        if (message == qm::media::music::kGraphEventMessage)
            player->drain_events();
        else if (message == os::kHotKeyMessage && player->on_hot_key(static_cast<int32_t>(wparam)))
            return 1;
    }
    return os::WindowHostService().DefaultProcedure(window, message, wparam, lparam);
}

void OS_CALLBACK Music_FadeTimerProc(os::WindowHandle, uint32_t, uintptr_t, uint32_t) {
    if (qm::media::music* player = qm::common::singleton<qm::media::music>::get()) player->fade_step();
}
