// `qmhost --screenshot FILE [--frames N] [--show NAME]`: runs the GUI frames
// of a host scene and writes the screen as a PNG file.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

class FakeEngine;
class GuiScene;

// Frames a picture may wait for.
constexpr int kMaxScreenshotFrames = 100000;

// Screen sizes `--screen` accepts.
constexpr int kMinScreenSide = 64;
constexpr int kMaxScreenSide = 4096;

struct ScreenshotOptions {
    std::string file;
    std::string show;  // a host scene; empty: the bare screen
    int frames = 1;
    int wide = 1024;
    int tall = 768;
    // Console variables set, in order, once the module registered them.
    std::vector<std::pair<std::string, std::string>> settings;
};

// What a picture's run asked for and did not find, printed before its
// "screenshot:" line: a line "lookup misses: N", then one line "miss: ..."
// each (a scheme's colour, border, font or resource string that handed back
// the caller's fallback, or an image file found nowhere). The picture test
// fails a picture with a miss it does not expect.
void PrintLookupMisses(const FakeEngine& engine, std::FILE* out);

// "WxH" within the accepted sizes; false (nothing written) otherwise.
bool ParseScreenSize(const char* text, int& wide, int& tall);

// 0 when the picture was written; a message on `out` either way. The host's
// own scenes (clientscreenshot.cpp).
int RunScreenshot(const ScreenshotOptions& options, std::FILE* out);

// Programs with scenes of their own (the gallery) build them here: false for
// a name they do not know. `known` lists the names for the message.
struct SceneSource {
    std::function<bool(FakeEngine& engine, GuiScene& scene, const std::string& name)> build;
    // Run after the picture, while the engine still lives: the scene's
    // panels go and the module lets go of the engine.
    std::function<void()> teardown;
    // Run after the frames, before the picture is written: false, with a
    // message on `out`, when the scene is not in the state its picture is
    // meant to show. The picture is still written, to be looked at, and the
    // run fails.
    std::function<bool(FakeEngine& engine, std::FILE* out)> check;
    std::string known;
};
int RunScreenshot(const ScreenshotOptions& options, std::FILE* out, const SceneSource& source);

}  // namespace host
