#include "game/ui/sprite.h"

#include <algorithm>

#include "engine/materialsystem.h"
#include "lattice/libconnect.h"

namespace qm::control {

void sprite::set_material(const char* name, const char* textureGroup) {
    release();
    if (!name || !name[0] || !materials) return;
    IMaterial* found = materials->FindMaterial(name, textureGroup, true);
    if (!found) return;
    found->IncrementReferenceCount();
    m_material = found;
}

void sprite::set_alpha(int32_t alpha) { m_alpha = std::clamp(alpha, 0, 255); }

bool sprite::initialise() {
    m_initialised = true;
    return m_material != nullptr;
}

void sprite::release() {
    if (m_material) m_material->DecrementReferenceCount();
    m_material = nullptr;
    m_initialised = false;
}

}  // namespace qm::control
