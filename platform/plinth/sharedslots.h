// Process-wide choices that a module and the program loading it must see
// alike. Each module links its own copy of the os layer, so a choice kept
// there would be one per module; kept here, in the one shared library, it
// is one for the process.
#pragma once
#include "plinth/platform.h"

namespace plinth {

// The folder layer chosen for the process (an os::DirectoryLayer), or null
// for each module's default.
PLINTH_API void SetSharedDirectoryLayer(void* layer);
PLINTH_API void* SharedDirectoryLayer();
// The registry layer chosen for the process (an os::RegistryLayer), or null
// for each module's default.
PLINTH_API void SetSharedRegistryLayer(void* layer);
PLINTH_API void* SharedRegistryLayer();

}  // namespace plinth
