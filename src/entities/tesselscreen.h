// The layout files of in-world screen panels, read once and shared by every
// screen that names them.
#pragma once

class KeyValues;

// The layout tree of the resource file `fileName`, read through the engine's
// file system on the first request and cached by name. The cache owns the
// tree. Null when the name is refused: names come from script files and must
// be relative paths without a drive and without "..".
KeyValues* GetTesselScreenResourceFile(const char* fileName);

// Deletes every cached layout tree and empties the cache.
void ClearResourceFileCache();
