// The client effects every build registers, in the order their owners'
// files are meant to link. Link order across the module's libraries is not
// promised, yet it decides which of two registrations of one name wins; the
// registry therefore places each registration by this list instead.
#pragma once
#include <cstdint>

constexpr int32_t kClientEffectNameCount = 31;
extern const char* const kClientEffectNames[kClientEffectNameCount];

// The name's place in the list (letter case ignored), or -1 for a name
// outside it.
int32_t ClientEffectNameRank(const char* effectName);
