// The session's music: the game's music player plays two songs of a sandbox
// on the platform library's stand-ins, driven frame by frame as the engine's
// message loop would.
//
// Nothing in the module opens a song yet (the menus, the song entity and the
// loading screen that do are still to come), and an engine cannot reach the
// module's player by itself. So the program plays the player built from the
// module's own sources (qm_hostmusic), over engine fakes of its own; a test
// program that links the module's code plays that instead.
#pragma once
#include <cstdio>

namespace host {

// Songs of the step, under the sandbox's "sound/music" folder.
constexpr const char* kSessionThemeSong = "sound/music/qm_theme.mp3";
constexpr const char* kSessionCreditsSong = "sound/music/qm_credits.mp3";

// Opens and plays the theme, lets it run, stops it with the default fade,
// switches to the credits song, lets it end and loop, answers a few media
// keys and deletes the player, reporting each step. True when each did what
// the player promises and nothing was left on the platform layer.
bool RunMusicSession(std::FILE* out);

}  // namespace host
