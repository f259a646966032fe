// Flashlights: projected textures owned by the shadow manager. Placeholder
// bodies: the flashlight code replaces this file.
#include "render/clientshadowmgr.h"

ShadowHandle CClientShadowMgr::CreateFlashlightShadow(const FlashlightState_t&) {
    return SHADOW_HANDLE_INVALID;
}
void CClientShadowMgr::SetFlashlightState(ShadowHandle, const FlashlightState_t&) {}
void CClientShadowMgr::ProjectFlashlight(ShadowHandle) {}
