// The shared render-target textures, looked up by name on first request and
// held until the material system releases its render resources; the next
// request after a release looks the texture up again.
#pragma once
#include <cstdint>

class ITexture;

ITexture* RenderTarget_PowerOfTwoFrame();
// index 0..3; any other index answers null.
ITexture* RenderTarget_FullFrame(int32_t index);
ITexture* RenderTarget_WaterReflection();
ITexture* RenderTarget_WaterRefraction();
// Lets go of every target held, as the material system's release does (a
// holder of a material system that goes away calls it first).
void RenderTargets_Release();
