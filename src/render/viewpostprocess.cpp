// HDR post-processing of the finished view. Float HDR runs a small table of
// screen-space passes (down-sample, two blurs, combine); integer HDR and
// plain rendering bloom by a down-sample, blur and add on the back buffer.
// Both meter the frame with the luminance histogram for the automatic
// exposure.
#include "render/viewpostprocess.h"

#include <algorithm>

#include "engine/engineclient.h"
#include "engine/materialsystem.h"
#include "engine/shaderapi.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "hud/pausedimage.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/viewvectors.h"

ConVar mat_hdr_level("mat_hdr_level", "2", 0);
ConVar mat_bloomscale("mat_bloomscale", "1", 0);
// The share of the wanted bloom that is mixed in on each call of View_DoPostProcessing, so the
// fade depends on the number of frames and not on time.
ConVar mat_bloomamount_rate("mat_bloomamount_rate", "0.05f", 0);
ConVar mat_non_hdr_bloom_scalefactor("mat_non_hdr_bloom_scalefactor", ".3", 0);
ConVar mat_force_bloom("mat_force_bloom", "0", 0);
// Wins over mat_force_bloom, because it is tested after it.
ConVar mat_disable_bloom("mat_disable_bloom", "0", 0);
ConVar mat_debug_bloom("mat_debug_bloom", "0", 0);
// While this is 0 the exposure is left alone, and the histogram is only updated if it is to be
// shown.
ConVar mat_dynamic_tonemapping("mat_dynamic_tonemapping", "0", 0);
ConVar mat_show_histogram("mat_show_histogram", "0", 0);
ConVar mat_show_ab_hdr("mat_show_ab_hdr", "0", 0);
ConVar mat_tonemapping_occlusion_use_stencil("mat_tonemapping_occlusion_use_stencil", "1", 0);
ConVar mat_debug_autoexposure("mat_debug_autoexposure", "0", 0);
ConVar mat_autoexposure_max("mat_autoexposure_max", "2", 0);
ConVar mat_autoexposure_min("mat_autoexposure_min", "0.5", 0);
// With dynamic tone mapping under float HDR, DoFloatHdr overwrites this every frame, so a value
// set by hand does not last.
ConVar mat_hdr_tonemapscale("mat_hdr_tonemapscale", "1.0", 0x4000);
ConVar mat_exposure_center_region_x("mat_exposure_center_region_x", "0.75", 0x4000);
ConVar mat_exposure_center_region_y("mat_exposure_center_region_y", "0.80", 0x4000);
ConVar mat_exposure_center_region_x_flashlight("mat_exposure_center_region_x_flashlight", "0.33", 0x4000);
ConVar mat_exposure_center_region_y_flashlight("mat_exposure_center_region_y_flashlight", "0.33", 0x4000);
ConVar mat_debug_postprocessing_effects("mat_debug_postprocessing_effects", "0", 0);
ConVar mat_debug_process_halfscreen("mat_debug_process_halfscreen", "0", 0);

ToneMapOverrides g_ToneMapOverrides;

namespace {

constexpr const char* kTargetGroup = "RenderTargets";
constexpr const char* kSmallTarget0 = "_rt_SmallFB0";
constexpr const char* kSmallTarget1 = "_rt_SmallFB1";
constexpr const char* kFullFrameTarget = "_rt_FullFrameFB";

constexpr const char* kCombineMaterial = "dev/floattoscreen_combine";
constexpr const char* kDownsampleNoHdr = "dev/downsample_non_hdr";
constexpr const char* kBlurXNoHdr = "dev/blurfilterx_nohdr";
constexpr const char* kBlurYAndAddNoHdr = "dev/blurfiltery_and_add_nohdr";

// Exposure targets: the scene's middle grey (0.18) under float HDR, and
// what integer HDR's compressed range meters as the same grey.
constexpr float kFloatKeyValue = 0.18f;
// Float HDR works with two targets: 0.18 sets mat_hdr_tonemapscale, while this one feeds
// View_SmoothToneMapScale, where an average of 0.023 asks for a scale of 1.
constexpr float kFloatSmoothedKeyValue = 0.023f;
constexpr float kIntegerKeyValue = 0.005f;
// The two floors keep a black frame from dividing by zero. Under float HDR an average of 0 gives
// 0.18 / 0.0001 = 1800, which the exposure maximum then cuts down.
constexpr float kMinFloatAverage = 0.0001f;
constexpr float kMinIntegerAverage = 1e-9f;

// Feature levels: the histogram's shaders need 90; bloom without float HDR
// needs 80.
constexpr int32_t kHistogramDxLevel = 90;
constexpr int32_t kIntegerBloomDxLevel = 80;
constexpr int32_t kPrecacheDxLevel = 90;

// Debug bloom: a moving white square and four fixed corner squares.
constexpr int32_t kDebugBloomFrames = 64;
constexpr int32_t kDebugSquare = 20;

// Debug display of the table passes: grid steps for passes with and
// without an input target.
constexpr int32_t kDebugGridWide = 400, kDebugGridTall = 300, kDebugGridTop = 200;
constexpr int32_t kDebugThumb = 200, kDebugThumbStep = 220, kDebugThumbMargin = 10;

}  // namespace

// Each pass reads the target that the one before it wrote, so the order is fixed; the first small
// target is used twice, for the down-sample and again for the second blur. A null destination
// means the back buffer. The empty entry ends the table, and the tables are not const because the
// runner keeps found materials in them.
PostProcessPass g_BloomPasses[] = {
    {0, nullptr, "dev/downsample", kSmallTarget0, kFullFrameTarget},
    {0, nullptr, "dev/blurfilterx", kSmallTarget1, kSmallTarget0},
    {0, nullptr, "dev/blurfiltery", kSmallTarget0, kSmallTarget1},
    {0, nullptr, kCombineMaterial, nullptr, nullptr},
    {},
};
PostProcessPass g_NoBloomPasses[] = {
    {0, nullptr, "dev/copyfullframefb", nullptr, kFullFrameTarget},
    {},
};
// Has no input target, so the runner draws it with texture coordinates from 0 to 1 instead of
// texel positions.
PostProcessPass g_VanillaPasses[] = {
    {0, nullptr, "dev/copyfullframefb_vanilla", nullptr, nullptr},
    {},
};

// A local static is built on first use, so the order in which source files set up their globals
// does not matter. All callers share the one state.
PostProcessState& View_PostProcessState() {
    static PostProcessState s_State;
    return s_State;
}

LuminanceHistogram& View_LuminanceHistogram() {
    static LuminanceHistogram s_Histogram;
    return s_Histogram;
}

int32_t HdrType() {
    return g_pMaterialSystemHardwareConfig ? g_pMaterialSystemHardwareConfig->GetHDRType() : HDR_TYPE_NONE;
}

// Without an engine client the level reads as 0, which fails each of the minimum levels above.
int32_t DxLevel() { return g_pEngineClient ? g_pEngineClient->GetDXSupportLevel() : 0; }

namespace {

// A divisor of 0 or less means full size, so an entry may leave it at 0. Otherwise the division
// truncates: 1023 by 4 gives 255.
int32_t Divided(int32_t value, int32_t divisor) { return divisor > 0 ? value / divisor : value; }

IMaterial* FindPassMaterial(const char* name) {
    return materials ? materials->FindMaterial(name, kOtherTexturesGroup, true) : nullptr;
}

// Unlike FindPassMaterial, this does not check materials, so callers must have done so.
ITexture* FindTarget(const char* name) { return materials->FindTexture(name, kTargetGroup, true); }

// A null target stands for the back buffer, the same convention the pass tables use.
void TargetSize(ITexture* target, int32_t& width, int32_t& height) {
    if (target) {
        width = target->GetActualWidth();
        height = target->GetActualHeight();
    } else {
        materials->GetBackBufferDimensions(width, height);
    }
}

void SetBloomAmount(IMaterial* material, float amount) {
    if (material) material->FindVar("$bloomamount", nullptr)->SetFloatValue(amount);
}

bool PassConditionHolds(const PostProcessPass& pass) {
    // A pass without a variable reads it as 0.
    const int32_t value = pass.conditionVar ? pass.conditionVar->GetInt() : 0;
    switch (pass.conditionKind) {
        case 1:
            return value != 0;
        case 2:
            return value == 0;
        default:
            return true;
    }
}

void DrawPass(IMaterial* material, int32_t width, int32_t height, float srcRight, float srcBottom,
              int32_t textureWidth, int32_t textureHeight, const PostProcessClip* clip) {
    if (clip)
        View_DrawScreenRectClipped(material, 0, 0, width, height, 0.0f, 0.0f, srcRight, srcBottom,
                                   textureWidth, textureHeight, *clip);
    else
        materials->DrawScreenSpaceRectangle(material, 0, 0, width, height, 0.0f, 0.0f, srcRight, srcBottom,
                                            textureWidth, textureHeight);
}

// The integer-HDR and plain path's test picture: black, with white squares
// whose glow shows the bloom's reach.
void DrawDebugBloomSquares(int32_t backWide, int32_t backTall) {
    PostProcessState& state = View_PostProcessState();
    // Advances one step per call and wraps after 63, so the moving square's left edge runs from
    // 100 to 163.
    state.debugBloomFrame = (state.debugBloomFrame + 1) % kDebugBloomFrames;
    View_SetRenderTargetAndViewport(nullptr);
    materials->ClearColor4ub(0, 0, 0, 255);
    materials->ClearBuffers(true, false, false);
    // Each square is a clear to white limited by a small viewport. The black clear has to come
    // first, while the viewport still covers the whole target.
    materials->ClearColor4ub(255, 255, 255, 255);
    const int32_t squares[5][2] = {
        {state.debugBloomFrame + 100, 100}, {20, 20}, {950, 20}, {950, 950}, {20, 950},
    };
    for (const auto& square : squares) {
        materials->Viewport(square[0], square[1], kDebugSquare, kDebugSquare);
        materials->ClearBuffers(true, false, false);
    }
    materials->Viewport(0, 0, backWide, backTall);
}

// Meters the frame, sets the bloom amount, runs a pass table and only then moves the smoothed
// exposure. The caller must have checked materials.
void DoFloatHdr(float bloomScale, bool bloomEnabled, float minimum, float maximum) {
    int32_t wide = 0, tall = 0;
    materials->GetBackBufferDimensions(wide, tall);
    LuminanceHistogram& histogram = View_LuminanceHistogram();
    const bool dynamic = mat_dynamic_tonemapping.GetInt() != 0;
    const bool showHistogram = mat_show_histogram.GetInt() != 0;
    float average = 0.5f;
    if (dynamic || showHistogram) {
        histogram.Update();
        average = histogram.AverageLuminance();
    }
    // With limits of 0.5 and 2, an average of 0.09 gives a scale of 2, 0.36 gives 0.5, and a
    // darker 0.06 would give 3 but is held at 2.
    if (dynamic)
        mat_hdr_tonemapscale.SetFloatValue(
            ClampNaNPasses(kFloatKeyValue / std::max(average, kMinFloatAverage), minimum, maximum));

    // Set before any table runs, because the combine material reads it in the last pass of
    // g_BloomPasses.
    SetBloomAmount(FindPassMaterial(kCombineMaterial), bloomScale);

    if (View_ShowABSplit()) {
        // The clip edges are inclusive. On a back buffer 1280 wide the left half covers columns 0
        // to 640 and the right half 640 to 1279; the shared column ends up with the right picture,
        // which is drawn second.
        const PostProcessClip left{0, 0, wide / 2, tall - 1};
        const PostProcessClip right{wide / 2, 0, wide - 1, tall - 1};
        View_RunPostProcessTable(g_VanillaPasses, &left);
        View_RunPostProcessTable(g_BloomPasses, &right);
    } else {
        View_RunPostProcessTable(bloomEnabled ? g_BloomPasses : g_NoBloomPasses, nullptr);
    }

    // The table runner puts back the earlier target but sets no viewport for it, so both are set
    // here before the histogram is drawn.
    View_SetRenderTargetAndViewport(nullptr);
    if (showHistogram && DxLevel() >= kHistogramDxLevel) histogram.Draw();

    if (dynamic) {
        View_SmoothToneMapScale(
            ClampNaNPasses(kFloatSmoothedKeyValue / std::max(average, kMinFloatAverage), minimum, maximum),
            minimum, maximum);
        View_SetRenderTargetAndViewport(nullptr);
    }
}

// Also serves plain rendering, where the frame is metered only if the histogram is shown. The
// debug squares, if any, are drawn first so that metering and bloom work on them.
void DoIntegerHdr(int32_t hdrType, int32_t x, int32_t y, int32_t width, int32_t height, float bloomScale,
                  bool bloomEnabled, float minimum, float maximum) {
    int32_t wide = 0, tall = 0;
    materials->GetBackBufferDimensions(wide, tall);
    if (mat_debug_bloom.GetInt() == 1) DrawDebugBloomSquares(wide, tall);

    LuminanceHistogram& histogram = View_LuminanceHistogram();
    const bool dynamic = mat_dynamic_tonemapping.GetInt() != 0;
    const bool showHistogram = mat_show_histogram.GetInt() != 0;
    // Remembers that metering has already copied the frame, so the bloom below does not copy it a
    // second time.
    bool frameCopied = false;
    if ((hdrType == HDR_TYPE_INTEGER && dynamic) || showHistogram) {
        View_CopyFrameToTexture(0, x, y, width, height, false, nullptr);
        frameCopied = true;
        histogram.Update();
        const float average = histogram.AverageLuminance();
        const float ra = std::max(average, kMinIntegerAverage);
        // An average of 0.01 gives a target of 0.5 and 0.0025 gives 2, so a darker frame asks for
        // a larger scale until the clamp stops it.
        const float target = kIntegerKeyValue / ra;
        const float adjusted = ClampNaNPasses(target, minimum, maximum);
        if (mat_debug_autoexposure.GetInt() != 0)
            Msg("avg_lum=%f ra=%f target=%f adj target=%f\n", static_cast<double>(average),
                static_cast<double>(ra), static_cast<double>(target), static_cast<double>(adjusted));
        // Showing the histogram alone meters the frame but leaves the exposure as it is.
        if (dynamic) View_SmoothToneMapScale(adjusted, minimum, maximum);
    }

    // With bloom disabled the scale is 0 too. Either condition skips the copy and all three draws.
    if (bloomEnabled && bloomScale > 0.0f && DxLevel() >= kIntegerBloomDxLevel) {
        View_SetRenderTargetAndViewport(nullptr);
        if (!frameCopied) View_CopyFrameToTexture(0, x, y, width, height, true, nullptr);
        // The small passes fill a quarter of the back buffer each way, so 1280 by 720 becomes 320
        // by 180.
        const int32_t quarterWide = wide / 4, quarterTall = tall / 4;

        // Three steps follow, each on the result of the last: shrink into the first small target,
        // blur across into the second, then blur down and add onto the back buffer in one draw.
        View_SetRenderTargetAndViewport(FindTarget(kSmallTarget0));
        materials->DrawScreenSpaceRectangle(FindPassMaterial(kDownsampleNoHdr), 0, 0, quarterWide,
                                            quarterTall, 0.0f, 0.0f, static_cast<float>(wide - 2),
                                            static_cast<float>(tall - 2), wide, tall);

        ITexture* blurred = FindTarget(kSmallTarget1);
        View_SetRenderTargetAndViewport(blurred);
        materials->DrawScreenSpaceRectangle(FindPassMaterial(kBlurXNoHdr), 0, 0, quarterWide, quarterTall,
                                            0.0f, 0.0f, static_cast<float>(quarterWide - 1),
                                            static_cast<float>(quarterTall - 1), quarterWide, quarterTall);

        View_SetRenderTargetAndViewport(nullptr);
        IMaterial* add = FindPassMaterial(kBlurYAndAddNoHdr);
        SetBloomAmount(add, bloomScale);
        int32_t blurWide = 0, blurTall = 0;
        TargetSize(blurred, blurWide, blurTall);
        int32_t destX = 0, destWide = wide;
        float srcLeft = 0.0f;
        // The split shows the picture without bloom on the left.
        if (View_ShowABSplit()) {
            // On a back buffer 1280 wide the draw starts at column 640 and the source at texel
            // 160, the middle of the 320-texel blur, so the glow stays over its own pixels.
            // Subtracting wide / 2 gives an odd width's extra column to this side.
            destX = wide / 2;
            destWide = wide - wide / 2;
            srcLeft = static_cast<float>(wide / 8);
        }
        materials->DrawScreenSpaceRectangle(add, destX, 0, destWide, tall, srcLeft, -0.5f,
                                            static_cast<float>(quarterWide - 1),
                                            static_cast<float>(quarterTall - 1), blurWide, blurTall);
    }

    // Drawn last so that the bloom is not added on top of the graph.
    if (showHistogram && DxLevel() >= kHistogramDxLevel) histogram.Draw();
}

}  // namespace

// Without HDR there is nothing to compare, so the split stays off whatever the variable says.
bool View_ShowABSplit() { return mat_show_ab_hdr.GetInt() != 0 && HdrType() != HDR_TYPE_NONE; }

// Target and viewport are set together because the targets differ in size; a viewport left from a
// small one would confine the next draw to a corner.
void View_SetRenderTargetAndViewport(ITexture* texture) {
    if (!materials) return;
    materials->SetRenderTarget(texture);
    int32_t width = 0, height = 0;
    TargetSize(texture, width, height);
    materials->Viewport(0, 0, width, height);
}

// Cuts the rectangle to the clip and moves the texture coordinates by the same share, so the
// visible part looks as it would unclipped. A draw 1280 wide with source 0 to 1279, clipped to
// columns 640 to 1279, becomes 640 wide with its source starting at 640.
void View_DrawScreenRectClipped(IMaterial* material, int32_t destX, int32_t destY, int32_t width,
                                int32_t height, float srcLeft, float srcTop, float srcRight, float srcBottom,
                                int32_t textureWidth, int32_t textureHeight, const PostProcessClip& clip) {
    if (!materials) return;
    // Inclusive pixel edges; the texture coordinates follow them linearly.
    const int32_t x0 = destX, x1 = destX + width - 1;
    const int32_t y0 = destY, y1 = destY + height - 1;
    if (x1 < clip.left || x0 > clip.right || y1 < clip.top || y0 > clip.bottom) return;

    auto along = [](int32_t from, int32_t to, float sFrom, float sTo, int32_t at) {
        // A rectangle one pixel wide or tall has no span to interpolate over, and the division
        // below would be by zero.
        if (to == from) return sFrom;
        return sFrom + (sTo - sFrom) * static_cast<float>(at - from) / static_cast<float>(to - from);
    };
    // The cut edges go into new variables while x0 to y1 keep the original ones, so trimming one
    // side does not distort the coordinates worked out for the other.
    int32_t nx0 = x0, nx1 = x1, ny0 = y0, ny1 = y1;
    float s0 = srcLeft, s1 = srcRight, t0 = srcTop, t1 = srcBottom;
    if (x0 < clip.left) {
        nx0 = clip.left;
        s0 = along(x0, x1, srcLeft, srcRight, nx0);
    }
    if (x1 > clip.right) {
        nx1 = clip.right;
        s1 = along(x0, x1, srcLeft, srcRight, nx1);
    }
    if (y0 < clip.top) {
        ny0 = clip.top;
        t0 = along(y0, y1, srcTop, srcBottom, ny0);
    }
    if (y1 > clip.bottom) {
        ny1 = clip.bottom;
        t1 = along(y0, y1, srcTop, srcBottom, ny1);
    }
    // The edges are inclusive, hence the + 1 to turn them back into a width and height.
    materials->DrawScreenSpaceRectangle(material, nx0, ny0, nx1 - nx0 + 1, ny1 - ny0 + 1, s0, t0, s1, t1,
                                        textureWidth, textureHeight);
}

// Runs the entries in order up to the first without a material name, skipping those whose
// condition fails. The clip only affects passes that write to the back buffer.
void View_RunPostProcessTable(PostProcessPass* table, const PostProcessClip* clip) {
    if (!materials || !table) return;
    ITexture* saved = materials->GetRenderTarget();
    const bool debug = mat_debug_postprocessing_effects.GetInt() != 0;
    if (debug) {
        materials->SetRenderTarget(nullptr);
        materials->ClearColor4ub(255, 0, 0, 255);
    }

    for (int32_t index = 0; table[index].materialName; ++index) {
        PostProcessPass& pass = table[index];
        if (!PassConditionHolds(pass)) continue;
        const bool toBackBuffer = pass.destTarget == nullptr;
        // The debug grid is drawn on the back buffer; a pass writing there
        // would cover it.
        if (toBackBuffer && debug) continue;
        // The first successful lookup is kept with a reference of its own, which
        // View_ReleasePostProcessMaterials gives back. A failed lookup is not remembered and is
        // tried again on the next run.
        if (!pass.cachedMaterial) {
            pass.cachedMaterial = FindPassMaterial(pass.materialName);
            if (pass.cachedMaterial) pass.cachedMaterial->IncrementReferenceCount();
        }
        IMaterial* material = pass.cachedMaterial;

        ITexture* dest = toBackBuffer ? nullptr : FindTarget(pass.destTarget);
        View_SetRenderTargetAndViewport(dest);
        int32_t destWide = 0, destTall = 0;
        TargetSize(dest, destWide, destTall);
        // The viewport keeps the target's full size; the divisors only shrink the rectangle drawn
        // in it, from the top left corner.
        destWide = Divided(destWide, pass.destXDivisor);
        destTall = Divided(destTall, pass.destYDivisor);
        // Off-screen passes are drawn whole even for one half of a split, since later passes read
        // their full result.
        const PostProcessClip* passClip = toBackBuffer ? clip : nullptr;

        if (pass.inputTarget) {
            int32_t inWide = 0, inTall = 0;
            TargetSize(FindTarget(pass.inputTarget), inWide, inTall);
            // The source ends at the last texel, not at the width: 1024 texels give 1023, and an
            // input divisor of 2 makes that 511.5. The max keeps a divisor of 0 from dividing by
            // zero.
            const float srcRight =
                static_cast<float>(inWide - 1) / static_cast<float>(std::max(pass.inputXDivisor, 1));
            const float srcBottom =
                static_cast<float>(inTall - 1) / static_cast<float>(std::max(pass.inputYDivisor, 1));
            DrawPass(material, destWide, destTall, srcRight, srcBottom, inWide, inTall, passClip);
            if (debug) {
                View_SetRenderTargetAndViewport(nullptr);
                // The debug copies form two columns: pass 0 lands at (0, 200), pass 1 at (400,
                // 200) and pass 2 at (0, 500).
                materials->DrawScreenSpaceRectangle(
                    material, (index % 2) * kDebugGridWide, (index / 2) * kDebugGridTall + kDebugGridTop,
                    destWide, destTall, 0.0f, 0.0f, srcRight, srcBottom, inWide, inTall);
            }
        } else {
            // With no input the texture is treated as 1 by 1 and the coordinates run from 0 to 1,
            // whatever the size of the destination.
            float srcRight = 1.0f;
            if (toBackBuffer && mat_debug_process_halfscreen.GetInt() != 0) {
                // Destination and source are halved together, so the left half shows its own part
                // of the picture at normal scale.
                destWide /= 2;
                srcRight = 0.5f;
            }
            DrawPass(material, destWide, destTall, srcRight, 1.0f, 1, 1, passClip);
            if (debug) {
                View_SetRenderTargetAndViewport(nullptr);
                // Thumbnails go four to a row; pass 5, for example, lands at (230, 230).
                materials->DrawScreenSpaceRectangle(material,
                                                    (index % 4) * kDebugThumbStep + kDebugThumbMargin,
                                                    (index / 4) * kDebugThumbStep + kDebugThumbMargin,
                                                    kDebugThumb, kDebugThumb, 0.0f, 0.0f, 1.0f, 1.0f, 1, 1);
            }
        }
    }

    materials->SetRenderTarget(saved);
}

// Gives back the references the table runner took. Clearing each pointer makes a second call
// harmless and lets the next run look the material up afresh.
void View_ReleasePostProcessMaterials() {
    for (PostProcessPass* table : {g_BloomPasses, g_NoBloomPasses, g_VanillaPasses}) {
        for (PostProcessPass* pass = table; pass->materialName; ++pass) {
            if (pass->cachedMaterial) pass->cachedMaterial->DecrementReferenceCount();
            pass->cachedMaterial = nullptr;
        }
    }
}

// Settles whether and how strongly to bloom and the exposure limits, then hands them to the path
// for the current HDR type. A type that is not listed leaves the frame untouched.
void View_DoPostProcessing(int32_t x, int32_t y, int32_t width, int32_t height) {
    PROFILE_SCOPE("View_DoPostProcessing", BUDGETGROUP_WORLD_RENDERING);
    if (!materials) return;

    // Forcing bloom bypasses both the level and the support check, but not the two vetoes on the
    // next line.
    bool bloomEnabled = (mat_hdr_level.GetInt() >= 1 && g_pEngineClient && g_pEngineClient->SupportsHDR()) ||
                        mat_force_bloom.GetInt() != 0;
    if (mat_disable_bloom.GetInt() != 0 || building_cubemaps.GetInt() != 0) bloomEnabled = false;
    const int32_t hdrType = HdrType();

    PostProcessState& state = View_PostProcessState();
    float bloomScale = 0.0f;
    if (bloomEnabled) {
        const float rate = mat_bloomamount_rate.GetFloat();
        const float wanted = g_ToneMapOverrides.m_bUseCustomBloomScale
                                 ? g_ToneMapOverrides.m_flCustomBloomScale
                                 : mat_bloomscale.GetFloat();
        // With a rate of 0.05 and a wanted scale of 1, a start from 0 gives 0.05, then 0.0975,
        // closing in step by step. While bloom is disabled the value stands still and later
        // resumes from there.
        state.smoothedBloomScale = rate * wanted + (1.0f - rate) * state.smoothedBloomScale;
        bloomScale = state.smoothedBloomScale;
    }
    // Applied to the local copy only, so the smoothed value stays free of the factor and does not
    // shrink from frame to frame.
    if (hdrType == HDR_TYPE_NONE) bloomScale *= mat_non_hdr_bloom_scalefactor.GetFloat();

    // Minimum and maximum are overridden independently, so a custom value for one can be combined
    // with the variable for the other.
    const float minimum = g_ToneMapOverrides.m_bUseCustomAutoExposureMin
                              ? g_ToneMapOverrides.m_flCustomAutoExposureMin
                              : mat_autoexposure_min.GetFloat();
    const float maximum = g_ToneMapOverrides.m_bUseCustomAutoExposureMax
                              ? g_ToneMapOverrides.m_flCustomAutoExposureMax
                              : mat_autoexposure_max.GetFloat();

    switch (hdrType) {
        case HDR_TYPE_FLOAT:
            DoFloatHdr(bloomScale, bloomEnabled, minimum, maximum);
            break;
        case HDR_TYPE_INTEGER:
        case HDR_TYPE_NONE:
            DoIntegerHdr(hdrType, x, y, width, height, bloomScale, bloomEnabled, minimum, maximum);
            break;
        default:
            break;
    }
}

// ---- Level precache -------------------------------------------------------------

namespace {

// Holds the post-processing materials for the level so that no pass loads
// one in the middle of a frame.
class CPrecachePostProcessingEffects final : public IClientEffect {
public:
    // Called with true it takes the materials, with false it drops them. Releasing does not look
    // at the feature level, so it works whatever was or was not held.
    void Cache(bool precache) override {
        if (!precache) {
            for (IMaterial*& held : m_Held) {
                if (held) held->DecrementReferenceCount();
                held = nullptr;
            }
            // The pass tables hold references of their own; without this call they would keep the
            // materials in use after the slots here are empty.
            View_ReleasePostProcessMaterials();
            return;
        }
        if (!materials || DxLevel() < kPrecacheDxLevel) return;
        for (int32_t i = 0; i < kCount; ++i) {
            // A filled slot is skipped, so caching twice does not take a second reference that
            // nothing would give back.
            if (m_Held[i]) continue;
            IMaterial* found = materials->FindMaterial(kNames[i], "ClientEffect textures", true);
            // A missing or error material leaves its slot null, so the release skips it and a
            // later call tries it again.
            if (!found || found->IsErrorMaterial()) continue;
            found->IncrementReferenceCount();
            m_Held[i] = found;
        }
    }

private:
    // Must match the list below: too many names do not compile, but too few leave null names that
    // would be passed to FindMaterial.
    static constexpr int32_t kCount = 11;
    static constexpr const char* kNames[kCount] = {
        "dev/downsample",
        "dev/downsample_non_hdr",
        "dev/blurfiltery_and_add_nohdr",
        "dev/no_pixel_write",
        "dev/lumcompare",
        "dev/blurfilterx",
        "dev/blurfilterx_nohdr",
        "dev/floattoscreen_combine",
        "dev/copyfullframefb_vanilla",
        "dev/copyfullframefb",
        "dev/blurfiltery",
    };
    IMaterial* m_Held[kCount] = {};  // one reference each while held
};

CPrecachePostProcessingEffects PrecachePostProcessingEffects;

}  // namespace
