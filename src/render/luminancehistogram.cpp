#include "render/luminancehistogram.h"

#include <algorithm>
#include <cmath>

#include "engine/shaderapi.h"
#include "entities/c_baseplayer.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/viewpostprocess.h"

namespace {

constexpr const char* kCompareMaterial = "dev/lumcompare";
constexpr const char* kNoPixelWriteMaterial = "dev/no_pixel_write";

// The geometric steps 0.01 x 101^(i/30) - 0.01 run from 0 to exactly 1.0;
// the last bucket takes everything up to far brighter than any HDR pixel.
constexpr int32_t kSteppedBuckets = 30;
constexpr float kAllPixelsMax = 100000.0f;
// The stepped range ends at 1.0, but HDR pixels go brighter: the bucket
// ending there compares against this instead so they are counted in it.
constexpr float kOpenEndedMax = 10000.0f;
// A query is read once it is this many frames old; younger ones rarely
// have an answer and reading them stalls the device.
constexpr int32_t kQueryLatencyFrames = 2;

// Debug bars: pixels per unit of luminance, counts per pixel of height,
// the tallest bar and the bar line's base.
constexpr float kBarWidthScale = 500.0f;
constexpr int32_t kCountsPerBarPixel = 6000;
constexpr int32_t kMaxBarHeight = 200;
constexpr int32_t kBarBaseline = 200;
constexpr int32_t kBarsLeft = 10;
constexpr int32_t kBarGap = 2;

// Stencil values: comparison 8 always, 3 equal; operation 1 keep, 3 replace.
constexpr int32_t kStencilAlways = 8;
constexpr int32_t kStencilEqual = 3;
constexpr int32_t kStencilKeep = 1;
constexpr int32_t kStencilReplace = 3;

double StepBoundary(int32_t step) {
    return 0.01 * std::pow(101.0, static_cast<double>(step) / kSteppedBuckets) - 0.01;
}

bool FlashlightOn() {
    const C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    return player && (player->m_fEffects & EF_DIMLIGHT) != 0;
}

}  // namespace

LuminanceHistogram::LuminanceHistogram() {
    for (int32_t i = 0; i < kSteppedBuckets; ++i) {
        // Computed in double so that the last step lands on 1.0 exactly.
        m_Buckets[i].minLuminance = static_cast<float>(StepBoundary(i));
        m_Buckets[i].maxLuminance = static_cast<float>(StepBoundary(i + 1));
    }
    m_Buckets[kAllPixelsBucket].minLuminance = 0.0f;
    m_Buckets[kAllPixelsBucket].maxLuminance = kAllPixelsMax;
}

void LuminanceHistogram::Update() {
    ++m_nFrame;
    bool issued = false;
    for (int32_t i = 0; i < kBucketCount; ++i) {
        Bucket& bucket = m_Buckets[i];
        if (bucket.state == kFree) {
            if (!issued) {
                IssueQuery(i);
                issued = true;
            }
        } else if ((bucket.state == kIssued || bucket.state == kReissued) &&
                   m_nFrame - bucket.issueFrame > kQueryLatencyFrames) {
            const int32_t pixels =
                materials ? materials->OcclusionQuery_GetNumPixelsRendered(bucket.query) : -1;
            if (pixels != -1) {
                bucket.countedPixels = pixels;
                bucket.state = kReady;
            }
        }
    }
    if (issued) return;

    // Every bucket has a query out or an answer: refresh the stalest answer.
    int32_t oldest = -1;
    for (int32_t i = 0; i < kBucketCount; ++i) {
        if (m_Buckets[i].state != kReady) continue;
        if (oldest < 0 || m_Buckets[i].issueFrame < m_Buckets[oldest].issueFrame) oldest = i;
    }
    if (oldest >= 0) IssueQuery(oldest);
}

void LuminanceHistogram::IssueQuery(int32_t index) {
    if (index < 0 || index >= kBucketCount || !materials) return;
    Bucket& bucket = m_Buckets[index];
    if (bucket.query == kInvalidOcclusionQuery) {
        bucket.query = materials->CreateOcclusionQueryObject();
        // Without a query nothing is metered; the bucket stays as it was.
        if (bucket.query == kInvalidOcclusionQuery) return;
    }
    int32_t vx = 0, vy = 0, vw = 0, vh = 0;
    materials->GetViewport(vx, vy, vw, vh);

    IMaterial* compare = materials->FindMaterial(kCompareMaterial, kOtherTexturesGroup, true);
    if (compare) {
        const bool floatHdr = g_pMaterialSystemHardwareConfig &&
                              g_pMaterialSystemHardwareConfig->GetHDRType() == HDR_TYPE_FLOAT;
        compare->FindVar("$C0_X", nullptr)->SetFloatValue(bucket.minLuminance);
        compare->FindVar("$C0_Y", nullptr)
            ->SetFloatValue(bucket.maxLuminance == 1.0f ? kOpenEndedMax : bucket.maxLuminance);
        compare->FindVar("$C0_Z", nullptr)
            ->SetFloatValue(floatHdr ? materials->GetToneMappingScaleLinear().x : 1.0f);
    }

    const int32_t left = vx + static_cast<int32_t>(static_cast<float>(vw - 1) * bucket.regionLeft);
    const int32_t right = vx + static_cast<int32_t>(static_cast<float>(vw - 1) * bucket.regionRight);
    const int32_t top = vy + static_cast<int32_t>(static_cast<float>(vh - 1) * bucket.regionTop);
    const int32_t bottom = vy + static_cast<int32_t>(static_cast<float>(vh - 1) * bucket.regionBottom);
    bucket.totalPixels = (right - left + 1) * (bottom - top + 1);

    // Only the centre of the view is metered; a flashlight lights a smaller
    // spot, and metering around it would darken the picture.
    const bool flashlight = FlashlightOn();
    const float shareX =
        (flashlight ? mat_exposure_center_region_x_flashlight : mat_exposure_center_region_x).GetFloat();
    const float shareY =
        (flashlight ? mat_exposure_center_region_y_flashlight : mat_exposure_center_region_y).GetFloat();
    const int32_t insetX =
        static_cast<int32_t>(static_cast<float>(right - left + 1) * (1.0f - shareX) / 2.0f);
    const int32_t insetY =
        static_cast<int32_t>(static_cast<float>(bottom - top + 1) * (1.0f - shareY) / 2.0f);
    const int32_t x0 = left + insetX, x1 = right - insetX;
    const int32_t y0 = top + insetY, y1 = bottom - insetY;
    const int32_t width = x1 - x0 + 1, height = y1 - y0 + 1;
    int32_t bbWide = 0, bbTall = 0;
    materials->GetBackBufferDimensions(bbWide, bbTall);
    const float s0 = static_cast<float>(x0), s1 = static_cast<float>(x1);
    const float t0 = static_cast<float>(y0), t1 = static_cast<float>(y1);

    if (mat_tonemapping_occlusion_use_stencil.GetInt() == 0) {
        materials->BeginOcclusionQueryDrawing(bucket.query);
        materials->DrawScreenSpaceRectangle(compare, x0, y0, width, height, s0, t0, s1, t1, bbWide, bbTall);
        materials->EndOcclusionQueryDrawing(bucket.query);
    } else {
        // The comparison marks the passing pixels in the stencil; the query
        // then counts a draw that writes nothing but covers just those.
        materials->Viewport(x0, y0, width, height);
        materials->ClearBuffers(false, false, true);
        materials->Viewport(vx, vy, vw, vh);

        MaterialStencilState mark;
        mark.enable = true;
        mark.compareFunc = kStencilAlways;
        mark.passOp = kStencilReplace;
        mark.failOp = mark.zFailOp = kStencilKeep;
        mark.reference = 1;
        mark.writeMask = 1;
        materials->SetStencilState(mark);
        materials->DrawScreenSpaceRectangle(compare, x0, y0, width, height, s0, t0, s1, t1, bbWide, bbTall);

        MaterialStencilState count;
        count.enable = true;
        count.compareFunc = kStencilEqual;
        count.passOp = count.failOp = count.zFailOp = kStencilKeep;
        count.reference = 1;
        count.testMask = 1;
        count.writeMask = 0;
        materials->SetStencilState(count);
        IMaterial* noWrite = materials->FindMaterial(kNoPixelWriteMaterial, kOtherTexturesGroup, true);
        materials->BeginOcclusionQueryDrawing(bucket.query);
        materials->DrawScreenSpaceRectangle(noWrite, x0, y0, width, height, s0, t0, s1, t1, bbWide, bbTall);
        materials->EndOcclusionQueryDrawing(bucket.query);

        materials->SetStencilState(MaterialStencilState{});
    }

    bucket.issueFrame = m_nFrame;
    bucket.state = (bucket.state == kReady || bucket.state == kReissued) ? kReissued : kIssued;
}

float LuminanceHistogram::AverageLuminance() const {
    for (const Bucket& bucket : m_Buckets)
        if (bucket.state != kReissued && bucket.state != kReady) return 0.5f;

    const Bucket& all = m_Buckets[kAllPixelsBucket];
    // Nothing metered (an empty or fully clipped view): no basis to scale
    // the buckets by, so the neutral answer stands.
    if (all.countedPixels == 0) return 0.5f;
    const float scale = static_cast<float>(all.totalPixels) / static_cast<float>(all.countedPixels);
    if (mat_debug_autoexposure.GetInt() != 0) Msg("scale value=%f\n", static_cast<double>(scale));

    float weighted = 0.0f;
    float total = 0.0f;
    for (int32_t i = 0; i < kSteppedBuckets; ++i) {
        const Bucket& bucket = m_Buckets[i];
        weighted += scale * static_cast<float>(bucket.countedPixels) *
                    (bucket.minLuminance + bucket.maxLuminance) * 0.5f;
        total += static_cast<float>(bucket.totalPixels);
    }
    return total == 0.0f ? 0.5f : weighted / total;
}

void LuminanceHistogram::Draw() const {
    if (!materials) return;
    int32_t vx = 0, vy = 0, vw = 0, vh = 0;
    materials->GetViewport(vx, vy, vw, vh);
    int32_t x = kBarsLeft;
    for (int32_t i = 0; i < kSteppedBuckets; ++i) {
        const Bucket& bucket = m_Buckets[i];
        const int32_t width =
            static_cast<int32_t>((bucket.maxLuminance - bucket.minLuminance) * kBarWidthScale);
        if (bucket.state == kReady && bucket.countedPixels != 0) {
            const int32_t height = std::clamp(bucket.countedPixels / kCountsPerBarPixel, 1, kMaxBarHeight);
            materials->ClearColor4ub(255, 0, 0, 255);
            materials->Viewport(x, kBarBaseline - height, width, height);
            materials->ClearBuffers(true, false, false);
        }
        x += width + kBarGap;
    }
    // The bars are drawn as viewport clears; what follows draws to the
    // whole view again.
    materials->Viewport(vx, vy, vw, vh);
}
