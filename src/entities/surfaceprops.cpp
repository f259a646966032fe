#include "entities/surfaceprops.h"

#include <cstdint>
#include <memory>

#include "engine/filesystem.h"
#include "engine/physics.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

const char* g_SurfacePropsManifestPath = "scripts/surfaceproperties_manifest.txt";

void SurfaceProps_LoadFile(const char* path, IPhysicsSurfaceProps* surfaceProps, IFileSystem* fileSystem) {
    FsHandle file = fileSystem->Open(path, "rb", "GAME");
    if (!file) {
        Error("Unable to load surface prop file '%s' (referenced by manifest file '%s')\n", path,
              g_SurfacePropsManifestPath);
    }
    const uint32_t size = fileSystem->Size(file);
    // The text goes out terminated, so the buffer is one byte longer than
    // the file; a size at the top of the range would wrap to an empty buffer
    // that the read then overruns.
    if (size == UINT32_MAX || size > static_cast<uint32_t>(INT32_MAX)) {
        Warning("Surface prop file '%s' is too large to load (%u bytes)\n", path, size);
        fileSystem->Close(file);
        return;
    }
    std::unique_ptr<char[]> text(new char[size + 1]);
    const int32_t read = fileSystem->Read(text.get(), static_cast<int32_t>(size), file);
    // A short read hands on what arrived rather than stale bytes.
    text[read > 0 ? static_cast<uint32_t>(read) : 0u] = 0;
    fileSystem->Close(file);
    if (surfaceProps) surfaceProps->ParseSurfaceData(path, text.get());
}

namespace surfaceprops {

void Init(IPhysicsSurfaceProps* surfaceProps, IFileSystem* fileSystem) {
    KeyValues* manifest = new KeyValues(g_SurfacePropsManifestPath);
    if (!manifest->LoadFromFile(fileSystem, g_SurfacePropsManifestPath, "GAME")) {
        manifest->Destroy();
        Error("Unable to load manifest file '%s'\n", g_SurfacePropsManifestPath);
    }
    for (KeyValues* key = manifest->GetFirstChild(); key; key = key->GetNextSibling()) {
        if (V_CompareNoCase(key->GetName(), "file") == 0) {
            SurfaceProps_LoadFile(key->GetString(), surfaceProps, fileSystem);
            continue;
        }
        Warning("surfaceprops::Init:  Manifest '%s' with bogus file type '%s', expecting 'file'\n",
                g_SurfacePropsManifestPath, key->GetName());
    }
    manifest->Destroy();
}

}  // namespace surfaceprops
