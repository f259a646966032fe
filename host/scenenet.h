// A scene entity as the server sends it ("CSceneEntity"): which "Scenes"
// entry plays, whether it plays or stands paused, the actors' entities, and
// now and then a time the client's clock must jump to.
#pragma once
#include <cstdint>
#include <vector>

#include "host/netlayer.h"

namespace host {

// The server names at most this many actors.
constexpr int32_t kMaxServerSceneActors = 16;

struct ServerScene {
    int32_t stringIndex = 0;  // entry of the "Scenes" table
    bool playing = false;
    bool paused = false;
    // Sent only when set: receiving it moves the client's scene clock.
    bool sendForceTime = false;
    float forceTime = 0.0f;
    // Network handles (NetworkHandle, kNoNetworkHandle for none).
    std::vector<uint32_t> actors;
};

// The properties of one update of a scene entity.
ServerPropList SceneEntityProps(const ServerScene& scene);

}  // namespace host
