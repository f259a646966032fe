// The engine interface pointers the player reads, for the copy of the player
// this program builds from the module's sources (see host/musicsession.h).
// The session's music step points them at its own engine while it runs.
#include "frame/engineinterfaces.h"
#include "lattice/libconnect.h"

EngineGlobals* g_pGlobals = nullptr;
IFileSystem* g_pFileSystem = nullptr;
IVEngineClient* g_pEngineClient = nullptr;
ICvar* g_pCVar = nullptr;
