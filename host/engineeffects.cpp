#include "host/engineeffects.h"

namespace host {

dlight_t* FakeEngineEffects::CL_AllocDlight(int32_t key) {
    m_allocations.push_back(key);
    if (m_frameLog) m_frameLog->push_back("AllocDlight " + std::to_string(key));
    dlight_t* light = nullptr;
    for (int32_t i = 0; i < m_used; ++i) {
        if (m_lights[i].key == key) {
            light = &m_lights[i];
            break;
        }
    }
    if (!light) {
        if (m_used >= kMaxDlights) {
            return nullptr;
        }
        light = &m_lights[m_used++];
    }
    *light = dlight_t{};
    light->key = key;
    return light;
}

const dlight_t* FakeEngineEffects::Find(int32_t key) const {
    for (int32_t i = 0; i < m_used; ++i) {
        if (m_lights[i].key == key) {
            return &m_lights[i];
        }
    }
    return nullptr;
}

void FakeEngineEffects::Clear() {
    m_lights.fill(dlight_t{});
    m_used = 0;
    m_allocations.clear();
    m_decalShots.clear();
}

void FakeEngineEffects::DecalShoot(int32_t decalIndex, int32_t entityIndex, const model_t* model,
                                   const Vector& origin, const QAngle& angles) {
    m_decalShots.push_back(DecalShot{decalIndex, entityIndex, model, origin, angles});
}

}  // namespace host
