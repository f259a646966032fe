// The game's two command-menu files, as a game installation has them in its
// own folder: the spectator's view modes and the spectator's options.
#pragma once
#include <string>

namespace host {

constexpr const char* kSpectatorModesFile = "resource/menu/spectator_modes.res";
constexpr const char* kSpectatorOptionsFile = "resource/menu/spectator_menu.res";

// The definitions' texts.
const char* SpectatorModesText();
const char* SpectatorOptionsText();

// Writes both under `root` (the engine file system's root), making folders.
void WriteCommandMenuFiles(const std::string& root);

}  // namespace host
