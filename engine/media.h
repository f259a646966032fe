// Engine-side media: video playback and the scene-file cache of the module
// `ravelin` the engine loads for the client.
#pragma once

#define AVI_INTERFACE_VERSION "VAvi001"
#define RAVELIN_INTERFACE_VERSION "Ravelin001"

class IAvi {
protected:
    ~IAvi() = default;
};

class ISceneFileCache {
protected:
    ~ISceneFileCache() = default;
};
