// Scenes of the client module for `qmhost --screenshot FILE --show NAME`:
// the module starts as for the bare client picture, then the scene puts its
// HUD into the state the picture shows (a level, a local player, messages).
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "host/engineframe.h"

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

struct ClientSceneContext {
    FakeEngine& engine;
    IBaseClientDLL& client;
    std::FILE* out;
    // The module's entity list, for scenes that network entities.
    IClientEntityList* entities = nullptr;
};

// One engine frame of a scene (RunEngineFrame) with no server and no view
// drawn: the GUI frame that follows paints the screen. `clock` as there: a
// scene that runs its own clock sets it first and says kAsSet.
void RunSceneFrame(ClientSceneContext& context, FrameClock clock = FrameClock::kOneTickOn);

// One scene frame as most scenes run it: a tick of the clock and the
// engine's frame, the HUD's input and update among its steps.
void HudSceneFrame(ClientSceneContext& context, int frame);

// Each scene lives in a namespace named after its file (host::chatscene),
// which holds its Prepare, Build, Frame and Teardown and hands them over
// with its name as `Scene()`. Its own helpers stay inside that namespace, so
// no two scenes' helpers meet when a unity build joins their files.
struct ClientScene {
    const char* name;
    // After start-up and the command line's settings; false: no picture.
    std::function<bool(ClientSceneContext&)> build;
    // Before each GUI frame (may be empty).
    std::function<void(ClientSceneContext&, int frame)> frame;
    // After the picture, before the module shuts down (may be empty).
    std::function<void(ClientSceneContext&)> teardown;
    // Before the module starts, with the engine's files in place: what the
    // client reads at start-up (schemes, scripts). May be empty.
    std::function<void(FakeEngine&)> prepare;
};

// Null for a name no client scene has.
const ClientScene* FindClientScene(const std::string& name);

// The names, comma-separated, for messages.
std::string ClientSceneNames();

// Every scene `--show` offers, the host's and the client's, one help line
// each: six spaces, the name, then what the picture shows.
std::string ShowSceneHelp();

// Writes a file the client reads at start-up into the engine's file system
// root, making its folders; the bytes as given.
void WriteSceneFile(FakeEngine& engine, const char* name, const std::string& bytes);

}  // namespace host
