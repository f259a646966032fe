#include "frame/rendertargets.h"

#include <cstdio>

#include "lattice/libconnect.h"
#include "lattice/materialref.h"

namespace {

constexpr const char* kRenderTargetGroup = "RenderTargets";
// The frame-buffer copies the view code may ask for.
constexpr int32_t kFullFrameTargets = 4;

// Released at module exit by their own destructors.
CTextureRef g_PowerOfTwoFrame;
CTextureRef g_FullFrame[kFullFrameTargets];
CTextureRef g_WaterReflection;
CTextureRef g_WaterRefraction;
// The material system the release callback went into. Tests run several
// material systems one after another; each that hands out a target must be
// able to take it back.
const void* g_pReleaseFuncOwner = nullptr;

// The material system lets go of the textures behind these names; holding
// on would keep stale textures alive.
void ReleaseRenderTargets() {
    g_PowerOfTwoFrame.Release();
    for (CTextureRef& target : g_FullFrame) target.Release();
    g_WaterReflection.Release();
    g_WaterRefraction.Release();
}

ITexture* Lookup(CTextureRef& ref, const char* name) {
    if (!ref.IsValid() && materials) {
        ref.Assign(materials->FindTexture(name, kRenderTargetGroup, true));
        if (g_pReleaseFuncOwner != materials) {
            materials->AddReleaseFunc(&ReleaseRenderTargets);
            g_pReleaseFuncOwner = materials;
        }
    }
    return ref.Get();
}

}  // namespace

ITexture* RenderTarget_PowerOfTwoFrame() { return Lookup(g_PowerOfTwoFrame, "_rt_PowerOfTwoFB"); }

ITexture* RenderTarget_FullFrame(int32_t index) {
    if (index < 0 || index >= kFullFrameTargets) return nullptr;
    if (index == 0) return Lookup(g_FullFrame[0], "_rt_FullFrameFB");
    char name[32];
    std::snprintf(name, sizeof(name), "_rt_FullFrameFB%d", static_cast<int>(index));
    return Lookup(g_FullFrame[index], name);
}

ITexture* RenderTarget_WaterReflection() { return Lookup(g_WaterReflection, "_rt_WaterReflection"); }
ITexture* RenderTarget_WaterRefraction() { return Lookup(g_WaterRefraction, "_rt_WaterRefraction"); }

void RenderTargets_Release() { ReleaseRenderTargets(); }
