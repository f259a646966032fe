// The gallery's scenes: toolkit code from the module's own sources put on
// the host's screen through the host's GUI services, as the tests link it.
// Each scene's name and what its picture shows sit in the one table that
// builds them (galleryscenes.cpp); `qmgallery --help` prints it.
#pragma once
#include <cstdio>
#include <string>

namespace host {

class FakeEngine;
class GuiScene;

// Scene names, comma-separated, for messages.
std::string GallerySceneNames();
// One help line per scene: its name and what the picture shows.
std::string GallerySceneHelp();

// Starts the module's GUI against the engine and builds the scene; false
// for a name the gallery does not know (nothing is left started then).
bool BuildGalleryScene(FakeEngine& engine, GuiScene& scene, const std::string& name);
// After the frames: false, with a message on `out`, when the built scene
// checks its state and finds it is not what its picture is meant to show.
bool CheckGalleryScene(FakeEngine& engine, std::FILE* out);
// Deletes the scene's panels and disconnects the module's GUI.
void TearDownGalleryScene();

}  // namespace host
