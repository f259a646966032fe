// The level's animated entities: a few "CBaseAnimating" of a ten-bone
// model from the host's model store, networked once at level start. Each
// frame the renderer's request for their bones runs, then a hit test's
// request that the first already covers; the bone builds are counted by the
// model-cache locks they take.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

class IClientEntityList;

namespace host {

// Blocks the module keeps until unload once the level's animated entities
// have run: the bone-access stack's storage (grown by the first push, at
// entity release) and the key-value system's name storage (grown by the
// ropes' key names).
constexpr int kClientBlocksKeptAfterAnimated = 2;

class ClientNetworkLayer;
class FakeEngine;

class AnimatedLevel {
public:
    // Entities from `firstIndex` on; false when the class is missing or an
    // entity could not be made.
    bool Create(ClientNetworkLayer& net, FakeEngine& engine, int32_t firstIndex, int32_t count);
    // This frame's requests; returns the builds they ran.
    int32_t RequestBones(IClientEntityList* entities, FakeEngine& engine, float time);
    void ReleaseAll(ClientNetworkLayer& net);

    int32_t Count() const { return static_cast<int32_t>(m_indexes.size()); }
    int32_t Refused() const { return m_refused; }

private:
    std::vector<int32_t> m_indexes;
    int32_t m_refused = 0;  // requests that answered false
};

}  // namespace host
