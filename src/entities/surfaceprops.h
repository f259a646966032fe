// The physics module's surface table, filled once at client start-up from
// the surface-property files that a manifest lists. The files' text belongs
// to the physics module; the client only reads them and hands them on.
#pragma once

class IFileSystem;
class IPhysicsSurfaceProps;

// "scripts/surfaceproperties_manifest.txt": every root key "file" names a
// surface-property file.
extern const char* g_SurfacePropsManifestPath;

namespace surfaceprops {

// Loads every file the manifest names, in order. A missing manifest or file
// is fatal (Error); a key other than "file" is skipped with a warning.
void Init(IPhysicsSurfaceProps* surfaceProps, IFileSystem* fileSystem);

}  // namespace surfaceprops

// Reads one surface-property file whole and hands its text to the surface
// table. A missing file is fatal; a file too large to hold with its
// terminator is refused with a warning.
void SurfaceProps_LoadFile(const char* path, IPhysicsSurfaceProps* surfaceProps, IFileSystem* fileSystem);
