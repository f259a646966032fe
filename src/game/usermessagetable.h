// The game's user-message table: which messages exist, in which order (the
// order gives each its type on the wire) and how many bytes each body has.
#pragma once

// Registers the game's twenty-seven messages with the user-message registry.
// Runs once at module load.
void DeclareUserMessages();
