// The count and countdown labels of the caste and queen menus: a localised
// name, ": " and a number, fading with the menu's darkening.
#pragma once
#include <cstdint>

namespace qm::dialog {

class dialog;
class pheromone;

// Widest label text, in characters, terminator excluded.
inline constexpr int32_t kCountLabelChars = 127;

// Sets the dialog's child label `name` to "<token's text>: <value>" (the
// token itself when it is not known) and gives its foreground the alpha of
// the dialog's background. Nothing when there is no such label.
void set_count_label(dialog& owner, const char* name, const char* token, int32_t value);

// The game time the menus count by; 0 without the engine's globals.
float menu_now();

// The show operation of a menu that serves one life stage: shown only to a
// local player at `status` (then taking keys and the mouse); hiding always
// goes through.
void show_for_status(pheromone& menu, bool state, int32_t status);

}  // namespace qm::dialog
