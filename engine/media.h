// Engine-side media: video playback and the scene-file cache of the module
// `ravelin` the engine loads for the client.
#pragma once
#include <cstdint>

#define AVI_INTERFACE_VERSION "VAvi001"
#define RAVELIN_INTERFACE_VERSION "Ravelin001"

class IMaterial;

// A movie material the engine plays; AVIMATERIAL_INVALID for none.
using AVIMaterial_t = uint16_t;
constexpr AVIMaterial_t AVIMATERIAL_INVALID = 0xFFFF;

// Movies as materials ("VAvi001"): a sprite file named ".avi" draws the
// movie's current frame.
class IAvi {
public:
    // Opens the file (path id, e.g. "GAME") as a material named
    // `materialName`; AVIMATERIAL_INVALID when it cannot be opened.
    virtual AVIMaterial_t CreateAVIMaterial(const char* materialName, const char* fileName,
                                            const char* pathId) = 0;
    // Invalid handles are ignored.
    virtual void DestroyAVIMaterial(AVIMaterial_t movie) = 0;
    // Shows that frame of the movie from now on.
    virtual void SetFrame(AVIMaterial_t movie, float frame) = 0;
    // The movie's material (the material system keeps the reference); null
    // for an invalid handle.
    virtual IMaterial* GetMaterial(AVIMaterial_t movie) = 0;
    // The part of the texture the frame covers, from 0 0 to maxU maxV.
    virtual void GetTexCoordRange(AVIMaterial_t movie, float* maxU, float* maxV) = 0;
    // Texels of one frame.
    virtual void GetFrameSize(AVIMaterial_t movie, int32_t* width, int32_t* height) = 0;
    virtual int32_t GetFrameCount(AVIMaterial_t movie) = 0;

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
