#include "host/fakestaticprops.h"

#include <algorithm>
#include <cstring>

#include "engine/physics.h"
#include "host/fakephysics.h"

namespace host {

void FakeStaticPropMgr::CreateVPhysicsRepresentations(IPhysicsEnvironment* environment,
                                                      IDravixKeyHandler* defaults, void* gameData) {
    m_calls.push_back(Call{environment, defaults, gameData});
    m_objects.clear();
    if (!environment) return;
    for (const FakeStaticProp& prop : props) {
        PhysSolid solid{};
        solid.params.mass = 1.0f;
        solid.params.enableCollisions = true;
        if (defaults) defaults->SetDefaults(&solid);
        solid.params.gameData = nullptr;
        solid.params.name = "prop_static";
        CPhysCollide* box = m_collision.BBoxToCollide(prop.mins, prop.maxs);
        m_objects.push_back(environment->CreateStaticObject(box, 0, prop.origin, prop.angles, &solid.params));
    }
}

void FakeStaticPropMgr::AddShadowToStaticProp(uint16_t shadow, IClientRenderable* prop) {
    m_propShadows.push_back(PropShadow{shadow, prop});
}

void FakeStaticPropMgr::RemoveAllShadowsFromStaticProp(IClientRenderable* prop) {
    m_clearedProps.push_back(prop);
    m_propShadows.erase(std::remove_if(m_propShadows.begin(), m_propShadows.end(),
                                       [prop](const PropShadow& entry) { return entry.prop == prop; }),
                        m_propShadows.end());
}

void FakeStaticPropMgr::DrawStaticProps(IClientRenderable* const* props, int32_t count) {
    ++m_batches;
    // Kept capacity: a steady frame of batches allocates nothing here.
    m_lastBatch.clear();
    if (props)
        for (int32_t i = 0; i < count; ++i) m_lastBatch.push_back(props[i]);
}

void FakeStaticPropMgr::ComputePropOpacity(const Vector& viewOrigin, float zoom) {
    ++m_opacityCalls;
    m_fadeOrigin = viewOrigin;
    m_fadeZoom = zoom;
}

}  // namespace host
