// The session's soundscapes: the level ships a soundscape manifest and a
// soundscape file of its own; the local player's audio record starts the
// level's first soundscape, a second record switches to another one that
// shares a loop with it (the shared loop plays on at its new volume, the
// others fade out and stop), and "stopsoundscape" fades everything out.
// Nothing is heard: the engine's sound recorder shows what started, changed
// volume and stopped.
#pragma once
#include <cstdio>
#include <string>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Writes "scripts/soundscapes_manifest.txt" and the session level's
// soundscape file under the file system's sandbox folder.
bool SeedSoundscapeFiles(const std::string& sandboxRoot);

// The soundscape file the session level lists.
const char* SoundscapeFileText();

// True when the first soundscape's loops started, the switch kept the shared
// loop without a restart and stopped the others, and "stopsoundscape" left
// nothing playing and no random sound after it.
bool RunSoundscapeSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                          std::FILE* out);

}  // namespace host
