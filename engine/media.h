// Engine-side media: video playback and the scene-file cache of the module
// `ravelin` the engine loads for the client.
#pragma once
#include <cstdint>

#define AVI_INTERFACE_VERSION "VAvi001"
#define RAVELIN_INTERFACE_VERSION "Ravelin001"

class IAvi {
protected:
    ~IAvi() = default;
};

// Scene files (".kcd") the engine-side module has read and keeps. Names are
// game-relative paths; the module decides how it matches them.
class ISceneFileCache {
public:
    // Bytes of the file, 0 when the cache has no such file.
    virtual int32_t SceneFileSize(const char* name) = 0;
    // Copies the file's bytes (at most `size`) into `buffer`; false when the
    // cache has no such file.
    virtual bool CopySceneFile(const char* name, void* buffer, int32_t size) = 0;
    // True while the module is still reading the file.
    virtual bool IsSceneFileLoading(const char* name) = 0;
    // Prints the cache's state to the console.
    virtual void PrintStatus() = 0;

protected:
    ~ISceneFileCache() = default;
};
