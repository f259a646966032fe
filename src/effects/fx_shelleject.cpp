// Shell ejection effects fired by name: the weapon code names the casing, the
// local temp entities throw and simulate it.
#include "effects/dispatcheffect.h"
#include "effects/tempents.h"
#include "entities/effectdata.h"
#include "entities/iclientrenderable.h"

namespace {

// Casing types of the local temp entities' shell models.
constexpr int32_t kPistolShell = 0;
constexpr int32_t kRifleShell = 1;
constexpr int32_t kShotgunShell = 2;

// A casing needs the weapon it leaves: without one there is nothing to eject
// it from.
void EjectCasing(const CEffectData& data, int32_t type) {
    IClientRenderable* renderable = data.ResolveRenderable();
    if (!renderable || !g_pTempEnts) return;
    g_pTempEnts->EjectShell(data.m_vOrigin, data.m_vAngles, renderable->GetRenderRotation(), type);
}

void ShellEjectCallback(const CEffectData& data) { EjectCasing(data, kPistolShell); }
void RifleShellEjectCallback(const CEffectData& data) { EjectCasing(data, kRifleShell); }
void ShotgunShellEjectCallback(const CEffectData& data) { EjectCasing(data, kShotgunShell); }

}  // namespace

static CClientEffectRegistration g_ShellEjectEffect("ShellEject", &ShellEjectCallback);
static CClientEffectRegistration g_RifleShellEjectEffect("RifleShellEject", &RifleShellEjectCallback);
static CClientEffectRegistration g_ShotgunShellEjectEffect("ShotgunShellEject", &ShotgunShellEjectCallback);
