// The localiser's argument formatting for the game's menus: "%s1" .. "%s9"
// in a wide format stand for the arguments in order; everything else is
// copied. Localised texts put the arguments in the order their language
// needs, so the positions are numbered rather than implied.
#pragma once
#include <cstdint>

namespace qm::dialog {

// Writes into `out` (`bytes` bytes, not characters), cut to fit and always
// terminated; nothing is written when not even the terminator fits. A
// reference past `count` or to a null argument is left out.
void format_wide(char16_t* out, int32_t bytes, const char16_t* format, int32_t count,
                 const char16_t* const* args);

// The text of a localisation token, or null when it has none (or there is
// no localiser).
const char16_t* localised(const char* token);

// 8-bit text widened character by character through the localiser when
// there is one; each byte stands for itself otherwise.
void widen(const char* text, char16_t* out, int32_t bytes);

}  // namespace qm::dialog
