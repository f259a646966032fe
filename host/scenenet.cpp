/*
 * Turns a ServerScene into the property list of one update, with the forced time left out unless
 * it is asked for.
 */
#include "host/scenenet.h"

#include <utility>

namespace host {

ServerPropList SceneEntityProps(const ServerScene& scene) {
    std::vector<ServerProp> actors;
    actors.reserve(scene.actors.size());
    // Properties carry signed integers, so the unsigned handle is cast, keeping its 32 bits as
    // they are.
    for (uint32_t handle : scene.actors) actors.push_back(ServerProp::Int("", static_cast<int32_t>(handle)));
    const int32_t count = static_cast<int32_t>(scene.actors.size());

    ServerPropList props = {
        ServerProp::Int("m_nSceneStringIndex", scene.stringIndex),
        ServerProp::Int("m_bIsPlayingBack", scene.playing ? 1 : 0),
        ServerProp::Int("m_bPaused", scene.paused ? 1 : 0),
    };
    if (scene.sendForceTime) props.push_back(ServerProp::Float("m_flForceClientTime", scene.forceTime));
    props.push_back(ServerProp::UtlVector("m_hActorList", kMaxServerSceneActors, count, std::move(actors)));
    return props;
}

}  // namespace host
