// The engine's model renderer ("VEngineModel012") as far as entities reach
// it: model instances handed out under 16-bit handles and the decals on
// them. It records every call so tests can read what an entity asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginerender.h"

namespace host {

class FakeModelRender final : public IVModelRender {
public:
    ModelInstanceSlot_t CreateInstance(IClientRenderable* renderable) override;
    void DestroyInstance(ModelInstanceSlot_t instance) override;
    void RemoveAllDecals(ModelInstanceSlot_t instance) override;

    // "create 3", "destroy 3", "decals 3" in call order.
    const std::vector<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Instances handed out and not destroyed.
    int32_t LiveInstances() const;
    // The renderable an instance was made for; null for a dead handle.
    IClientRenderable* OwnerOf(ModelInstanceSlot_t instance) const;
    // Times the decals of an instance were removed.
    int32_t DecalRemovals(ModelInstanceSlot_t instance) const;
    // Calls naming an instance that is not live.
    int32_t StaleCalls() const { return m_stale; }

private:
    struct Instance {
        IClientRenderable* owner = nullptr;
        bool live = false;
        int32_t decalRemovals = 0;
    };
    Instance* Live(ModelInstanceSlot_t instance);

    std::vector<Instance> m_instances;
    std::vector<std::string> m_calls;
    int32_t m_stale = 0;
};

}  // namespace host
