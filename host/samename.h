// The case-blind name compare of the engine's fakes: console variables,
// colour-correction lookups, fonts, schemes, panel messages and sounds are
// all named without regard to case, as the engine names them.
#pragma once
#include <string>

namespace host {

// Whether two names are the same but for the case of ASCII letters. Only
// ASCII letters fold: the toolkit sets the user's character locale, and a
// name must match alike whatever that is. A null name matches nothing; a
// std::string holding a zero byte matches no C string. Compared in place,
// allocating nothing: the sound fake looks names up per emission, inside
// the module's steady frames.
bool SameName(const char* a, const char* b);
bool SameName(const std::string& a, const char* b);
// The name with its ASCII letters in lower case: a key under which names
// that are the same but for case are one.
std::string LowerCaseName(const std::string& name);

}  // namespace host
