// Soundscape scripts and their sounds come with the soundscape code.
#include "entities/soundscape.h"

namespace {
C_SoundscapeSystem g_SoundscapeSystem;
}

C_SoundscapeSystem* Get_SoundscapeSystem() { return &g_SoundscapeSystem; }
