/*
 * Refreshes the power-of-two frame texture from a screen rectangle, then binds it as frame-buffer
 * copy 0; with the convar off, or no material system or texture, the previous state stays.
 */
#include "effects/refracttexture.h"

#include "engine/materialsystem.h"
#include "frame/rendertargets.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"

ConVar r_updaterefracttexture("r_updaterefracttexture", "1", 0);

void UpdateRefractTexture(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!r_updaterefracttexture.GetInt() || !materials) return;
    ITexture* texture = RenderTarget_PowerOfTwoFrame();
    if (!texture) return;
    const MaterialRect source{x, y, width, height};
    materials->CopyRenderTargetToTextureEx(texture, 0, &source, nullptr);
    materials->SetFrameBufferCopyTexture(texture, 0);
}
