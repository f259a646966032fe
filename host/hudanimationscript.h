// The HUD animation script a host session and the HUD tests load as
// "scripts/HudAnimations.txt": the events the HUD elements start, each
// moving the variables of the element it belongs to.
#pragma once

namespace host {

// The file's name and its text.
extern const char* const kHudAnimationScriptFile;
const char* HudAnimationScriptText();

}  // namespace host
