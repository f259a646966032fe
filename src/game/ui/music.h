// The game's music player: the menu theme, the loading and credits music,
// the songs maps ask for and the player's own play list, played by the
// operating system's media services outside the engine's sound system.
//
// One filter graph per open song. A hidden window receives the graph's
// events and the keyboard's media keys; fades run on a timer of that window
// and are measured on the fade clock, the engine's tick count. The volume
// lives in the engine's "snd_musicvolume" as a linear value from 0 to 1.
// Everything runs on the engine's main thread; the window procedure and the
// fade timer reach the player through the single-instance pointer.
#pragma once
#include <cstdint>

#include "game/singleton.h"
#include "game/ui/hotkey.h"
#include "lattice/utlvector.h"
#include "os/mediagraph.h"
#include "os/windowhost.h"

class ConVar;

// "music_enable": above 0 lets play, resume, looping and the media keys act.
extern ConVar music_enable;

namespace qm::media {

class music;

}  // namespace qm::media

intptr_t OS_CALLBACK Music_WindowProc(os::WindowHandle window, uint32_t message, uintptr_t wparam,
                                      intptr_t lparam);
void OS_CALLBACK Music_FadeTimerProc(os::WindowHandle window, uint32_t message, uintptr_t id, uint32_t time);
// "music_enable" > 0.
bool Music_IsEnabled();
// The value of "snd_musicvolume"; 1 when the engine has no such variable.
float Music_GetVolumeSetting();

namespace qm::media {

class music : public qm::common::singleton<music> {
public:
    // Song names and paths, the terminator included. Longer ones are
    // refused: cut short they would name another file.
    static constexpr int32_t kPathSize = 260;
    // "mm:ss" texts, the terminator included.
    static constexpr int32_t kTimeTextSize = 10;
    // What the graph posts to the hidden window when events wait.
    static constexpr uint32_t kGraphEventMessage = 33469;
    static constexpr int32_t kKeyCount = 7;
    // Fade states.
    static constexpr int32_t kNoFade = 0;
    static constexpr int32_t kFadeToStop = 1;
    static constexpr int32_t kFadeToPause = 2;
    static constexpr int32_t kFadeToSwitch = 3;
    // A fade's length in thousands of fade-clock ticks: the default lasts
    // 2000 ticks of the engine.
    static constexpr float kDefaultFadeLength = 2.0f;
    static constexpr int32_t kFadeClockTicksPerUnit = 1000;

    // Registers the hidden window's class, makes the window and registers
    // the seven media keys on it.
    music();
    // Unregisters the keys, closes the song and destroys the window.
    ~music() override;

    // Closes the open song and builds a graph for the new one without
    // playing it; the same song (same resolved path, any case) keeps its
    // graph. False, with the song closed, when a step fails.
    bool open(const char* name);
    // Starts the open song from its beginning.
    void play(bool loop);
    void resume();
    // Pauses at once, without a fade.
    void pause();
    // Fades a running song out, then stops and rewinds it; stops at once
    // when paused, without a fade length or while a fade runs.
    void stop();
    // A fade-out that ends in stop (flag set) or pause.
    void start_fade(bool to_stop);
    // Switches to another song, fading the running one out first.
    void fade_to(const char* name, bool loop);
    // Through the play list, from the entry that contains the current
    // song's name.
    void next(bool loop);
    void previous(bool loop);
    // Replaces the play list with copies of the names; with no song open,
    // opens the first without playing.
    void set_play_list(const char* const* names, int32_t count);
    // Releases the graph.
    void close();

    bool is_playing();
    bool is_paused();
    bool is_muted() const { return muted; }
    // Flips mute; false when the audio refused the new volume.
    bool toggle_mute();
    // The audio volume as a linear value 0..1, in whole hundredths.
    float get_volume();
    // Sets the audio volume from a linear value (clamped to 0..1); with
    // `store` also into "snd_musicvolume". Nothing without audio or while
    // muted.
    void set_volume(float value, bool store);
    void set_and_store_volume(float value) { set_volume(value, true); }
    // Current position over the duration; 0 without a song.
    float get_position();
    // Seeks to that fraction (0..1) of the duration.
    void set_position(float fraction);
    // "mm:ss" of the current position; "00:00" without a song.
    void get_position_text(char (&text)[kTimeTextSize]);
    // "mm:ss" of a song's length, measured on a graph of its own. A failing
    // step closes the player's own open song and answers false, "00:00".
    bool get_duration_text(char (&text)[kTimeTextSize], const char* name);
    // The name as given to open, and the path it resolved to ("" when none
    // is open).
    const char* get_current_file() const { return current_file; }
    const char* get_current_path() const { return current_path; }
    // Turns a song name into a path: separators become '\'; with `search`,
    // a path below the game directory when that file exists, else the name
    // itself when it exists (false when neither does). False for a name
    // that does not fit.
    bool resolve_path(char (&out)[kPathSize], const char* name, bool search);

private:
    // The parentheses keep "::" from binding to the return type.
    friend intptr_t OS_CALLBACK(::Music_WindowProc)(os::WindowHandle, uint32_t, uintptr_t, intptr_t);
    friend void OS_CALLBACK(::Music_FadeTimerProc)(os::WindowHandle, uint32_t, uintptr_t, uint32_t);

    // Back to no fade, its timer killed.
    void end_fade();
    // Sets the fade timer; without a window (or when the timer is refused)
    // no tick would ever come, so the fade ends at once.
    void arm_fade_timer();
    // One timer tick of a fade.
    void fade_step();
    // What a fade ends in: stop, pause or the switch to the pending song.
    void finish_fade();
    // Stops and rewinds a paused or running song, no fade.
    void stop_now();
    int32_t control_state();
    void drain_events();
    void on_graph_event(int32_t code);
    // True when the message was one of the media keys.
    bool on_hot_key(int32_t id);
    void free_play_list();

    os::WindowHandle window = nullptr;  // the hidden window; null when it could not be made
    bool loop = false;                  // the open song repeats
    bool muted = false;                 // no operation but toggle_mute changes the volume
    bool pending_loop = false;          // loop flag of the song a switch fade starts
    bool closing = false;               // set first by the destructor
    int32_t fade_state = kNoFade;
    char current_file[kPathSize] = {};  // the name as given to open
    char current_path[kPathSize] = {};  // its resolved path; empty when none is open
    char pending_path[kPathSize] = {};  // the song a switch fade opens
    float fade_length = kDefaultFadeLength;
    uint32_t fade_start = 0;      // fade clock at the fade's start; 0 when none (or due at once)
    CUtlVector<char*> play_list;  // owned copies
    // All null (no song open) or all set.
    os::MediaGraph* graph = nullptr;
    os::MediaSeeking* seeking = nullptr;
    os::MediaControl* control = nullptr;
    os::MediaEvents* events = nullptr;
    os::MediaAudio* audio = nullptr;
    // Play/pause, stop, next, previous, volume up, volume down, mute.
    qm::input::hotkey keys[kKeyCount];
};

}  // namespace qm::media
