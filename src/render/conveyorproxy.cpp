// "ConveyorScroll": scrolls a conveyor belt's texture at the belt's
// networked speed, one texture width per 128 units of belt.
#include <cmath>

#include "engine/globals.h"
#include "engine/materialproxy.h"
#include "engine/materialsystem.h"
#include "entities/c_funcconveyor.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "lattice/keyvalues.h"
#include "math/matrix4x4.h"
#include "render/materialproxybase.h"

namespace {

// Belt units per texture width.
constexpr float kUnitsPerTextureWidth = 128.0f;

// The fraction of an offset in [0, 1), by floating-point truncation only: a
// belt that ran long enough would overflow any integer. Offsets that are
// not finite (a speed the server sent as NaN or infinite) scroll nothing.
float TextureFraction(float value) {
    if (!std::isfinite(value)) return 0.0f;
    if (value < 0.0f) value = value - std::trunc(value) + 1.0f;
    return value - std::trunc(value);
}

}  // namespace

class CConveyorMaterialProxy final : public IMaterialProxy {
public:
    // Needs the key "textureScrollVar" naming a variable the material has.
    bool Init(IMaterial* material, KeyValues* keyValues) override {
        const char* name = keyValues ? keyValues->GetString("textureScrollVar", nullptr) : nullptr;
        if (!name || !material) return false;
        bool found = false;
        m_pTextureScrollVar = material->FindVar(name, &found, false);
        if (!found) m_pTextureScrollVar = nullptr;
        return found;
    }

    void OnBind(void* boundObject) override {
        auto* conveyor = dynamic_cast<C_FuncConveyor*>(MaterialProxy_EntityOfBoundObject(boundObject));
        if (!conveyor || !m_pTextureScrollVar) return;
        const float speed = conveyor->GetConveyorSpeed();
        const float widthsPerSecond = std::fabs(speed) / kUnitsPerTextureWidth;
        const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
        // The belt runs along the texture's u axis: a forward belt (the
        // direction of 180 degrees) scrolls toward -u, a backward one toward
        // +u, and v never moves.
        const float direction = speed >= 0.0f ? -1.0f : 1.0f;
        const float u = TextureFraction(direction * widthsPerSecond * now);
        const float v = 0.0f;
        if (m_pTextureScrollVar->GetType() == MATERIAL_VAR_TYPE_MATRIX) {
            Matrix4x4 translation;
            Matrix4x4_BuildTranslation(translation, Vector(u, v, 0.0f));
            m_pTextureScrollVar->SetMatrixValue(translation);
        } else {
            const float offset[3] = {u, v, 0.0f};
            m_pTextureScrollVar->SetVecValue(offset, 3);
        }
    }

    void Release() override { delete this; }

private:
    IMaterialVar* m_pTextureScrollVar = nullptr;  // the material's
};

EXPOSE_INTERFACE(CConveyorMaterialProxy, IMaterialProxy, "ConveyorScroll" IMATERIAL_PROXY_INTERFACE_VERSION);
