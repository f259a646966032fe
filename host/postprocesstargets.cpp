/*
 * Registers the textures and materials that the client's post-processing and water views look up
 * by name in the fake material system. The level set adds the water targets to the post-processing
 * ones, so a caller needs only one of the two functions.
 */
#include "host/postprocesstargets.h"

namespace host {

void AddPostProcessTargets(FakeMaterialSystem& materials) {
    int32_t wide = 0, tall = 0;
    materials.GetBackBufferDimensions(wide, tall);
    materials.AddTexture("_rt_FullFrameFB")->SetSize(wide, tall);
    // Whole-number division drops the remainder: a back buffer 1366 wide gives 341.
    materials.AddTexture("_rt_SmallFB0")->SetSize(wide / 4, tall / 4);
    materials.AddTexture("_rt_SmallFB1")->SetSize(wide / 4, tall / 4);

    for (const char* name :
         {"dev/downsample", "dev/downsample_non_hdr", "dev/no_pixel_write", "dev/blurfilterx",
          "dev/blurfilterx_nohdr", "dev/copyfullframefb_vanilla", "dev/copyfullframefb", "dev/blurfiltery"})
        materials.AddMaterial(name);
    // These two also need the variable that scales the bloom.
    for (const char* name : {"dev/floattoscreen_combine", "dev/blurfiltery_and_add_nohdr"})
        materials.AddMaterial(name)->AddVar("$bloomamount");
    FakeMaterial* compare = materials.AddMaterial("dev/lumcompare");
    for (const char* var : {"$C0_X", "$C0_Y", "$C0_Z"}) compare->AddVar(var);
}

void AddLevelRenderTargets(FakeMaterialSystem& materials) {
    AddPostProcessTargets(materials);
    for (const char* name : {"_rt_PowerOfTwoFB", "_rt_WaterReflection", "_rt_WaterRefraction"})
        materials.AddTexture(name)->SetSize(kWaterTargetSize, kWaterTargetSize);
}

}  // namespace host
