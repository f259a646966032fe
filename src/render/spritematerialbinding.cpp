#include "render/spritematerialbinding.h"

#include <cmath>

#include "engine/materialsystem.h"

namespace {

void SetIntVar(IMaterial* material, const char* name, int32_t value) {
    if (!material) return;
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    if (found && var) var->SetIntValue(value);
}

}  // namespace

void CSpriteMaterialBinding::SetFrame(float frame) {
    const int32_t count = m_frameCount > 0 ? m_frameCount : 1;
    // Frames arrive from the server: never converted outside the int range.
    int32_t whole = 0;
    if (frame >= 0.0f && !std::isinf(frame))
        whole = static_cast<int32_t>(std::fmod(std::trunc(frame), static_cast<float>(count)));
    SetIntVar(m_material, "$frame", whole);
}

void CSpriteMaterialBinding::SetRenderMode(int32_t renderMode) {
    SetIntVar(m_material, "$spriteRenderMode", renderMode);
}
