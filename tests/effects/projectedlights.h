// A client shadow manager that keeps the projected lights it is handed:
// their states, updates, refreshes and destruction. It stands in for the
// real manager while installed, so that a light's owner can be watched
// without a shadow world.
#pragma once
#include <map>
#include <vector>

#include "render/clientshadowmgr.h"

namespace qmtest {

// Installs itself by replacing the global manager pointer for its lifetime, so code that calls
// through g_pClientShadowMgr lands here. Calls about flashlights are recorded in public fields
// that a test reads directly; the remaining overrides do nothing.
class ProjectedLights final : public CGameSystemDefaults<IClientShadowMgr> {
public:
    // The old pointer is saved before being overwritten. Nested instances must be destroyed in
    // reverse order, or the global ends up pointing at a dead one.
    ProjectedLights() : m_saved(g_pClientShadowMgr) { g_pClientShadowMgr = this; }
    ~ProjectedLights() override { g_pClientShadowMgr = m_saved; }
    // A copy would carry m_saved too, and its destructor would put the old manager back while the
    // first instance still lives.
    ProjectedLights(const ProjectedLights&) = delete;
    ProjectedLights& operator=(const ProjectedLights&) = delete;

    struct Light {
        FlashlightState_t state;
        int32_t updates = 0;    // SetFlashlightState calls
        int32_t refreshes = 0;  // forced texture refreshes
    };
    // Live lights by handle.
    std::map<ShadowHandle, Light> lights;
    // Handles in the order of their destroy calls. Destroying the same handle twice shows up as
    // two entries, because erasing an absent key is harmless.
    std::vector<ShadowHandle> destroyed;
    // Counted up on creation and not wound back on destruction, so a stale handle does not come to
    // name a later light.
    ShadowHandle nextHandle = 7;

    // Null both for no lights and for two or more. The pointer stays valid until that light is
    // destroyed, since map nodes do not move.
    const Light* Only() const { return lights.size() == 1 ? &lights.begin()->second : nullptr; }

    // The initial state does not count as an update: after one creation and one
    // SetFlashlightState, updates is 1.
    ShadowHandle CreateFlashlightShadow(const FlashlightState_t& state) override {
        const ShadowHandle handle = nextHandle++;
        lights[handle].state = state;
        return handle;
    }
    // at() throws std::out_of_range for a handle that is not live, so updating a destroyed light
    // fails loudly instead of creating an entry.
    void SetFlashlightState(ShadowHandle handle, const FlashlightState_t& state) override {
        Light& light = lights.at(handle);
        light.state = state;
        ++light.updates;
    }
    void DestroyFlashlightShadow(ShadowHandle handle) override {
        lights.erase(handle);
        destroyed.push_back(handle);
    }
    // An unforced refresh returns before the lookup, so it neither counts nor checks the handle.
    void RefreshShadow(ShadowHandle handle, bool force) override {
        if (force) ++lights.at(handle).refreshes;
    }

    bool RunsPerFrame() override { return false; }
    void PreRender() override {}
    void Update(float) override {}
    void FinishRender() override {}
    // Caster shadows are refused with the invalid handle; lights are the one kind of shadow handed
    // out.
    ShadowHandle CreateCasterShadow(uint32_t, int32_t) override { return SHADOW_HANDLE_INVALID; }
    void DestroyShadowRecord(ShadowHandle) override {}
    void QueueRenderableShadow(IClientRenderable*, bool) override {}
    void QueueShadow(ShadowHandle, bool) override {}
    void AttachShadowToReceiver(ShadowHandle, IClientRenderable*, int32_t) override {}
    void DetachAllShadowsFromReceiver(IClientRenderable*, int32_t) override {}
    void ComputeShadowTextures(const ViewSetup&, int32_t, const uint16_t*) override {}
    void DrawShadowAtlas(int32_t, int32_t) override {}
    void SetCastDirection(const Vector&) override {}
    Vector GetCastDirection() const override { return Vector(); }
    void SetShadowTint(uint8_t, uint8_t, uint8_t) override {}
    void SetCastDistance(float) override {}
    void SetBlobCutoffArea(float) override {}
    void SetShadowFalloff(ShadowHandle, uint8_t) override {}
    void MarkShadowTextureDirty(ShadowHandle) override {}
    void AdvanceAtlasFrame() override {}
    void AssignFlashlightTarget(ShadowHandle, uint32_t) override {}
    void SetFlashlightWorldLit(ShadowHandle, bool) override {}
    void SuppressShadowTextures(bool) override {}
    void SetShadowFade(ShadowHandle, uint8_t) override {}
    void SetShadowsDisabled(bool) override {}

private:
    // Not owned; it may be null, in which case the destructor leaves no manager installed.
    IClientShadowMgr* m_saved;
};

}  // namespace qmtest
