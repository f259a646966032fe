// The client's level flag, for code that must act only inside a level
// without reaching for the client object.
#pragma once

// Set between the level start and the level end.
extern bool g_bLevelInitialized;
