// HDR post-processing against the host's material system: the luminance
// histogram's queries and average, the tone-map smoothing, the bloom scale,
// the pass tables and each HDR type's bloom passes as the call log shows
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/shaderapi.h"
#include "entities/c_baseplayer.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "frame/rendertargets.h"
#include "host/fakeengine.h"
#include "host/postprocesstargets.h"
#include "hud/pausedimage.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/viewpostprocess.h"

namespace {

using Bucket = LuminanceHistogram::Bucket;

// Console variables are global and outlive a test, so the fixture resets this list both before and
// after each one. A test that sets a variable outside the list must put it back itself, as the
// cubemap case does with building_cubemaps.
ConVar* const kPostProcessVars[] = {
    &mat_hdr_level,
    &mat_bloomscale,
    &mat_bloomamount_rate,
    &mat_non_hdr_bloom_scalefactor,
    &mat_force_bloom,
    &mat_disable_bloom,
    &mat_debug_bloom,
    &mat_dynamic_tonemapping,
    &mat_show_histogram,
    &mat_show_ab_hdr,
    &mat_tonemapping_occlusion_use_stencil,
    &mat_debug_autoexposure,
    &mat_autoexposure_max,
    &mat_autoexposure_min,
    &mat_hdr_tonemapscale,
    &mat_exposure_center_region_x,
    &mat_exposure_center_region_y,
    &mat_exposure_center_region_x_flashlight,
    &mat_exposure_center_region_y_flashlight,
    &mat_debug_postprocessing_effects,
    &mat_debug_process_halfscreen,
};

// The stepped bucket boundaries, computed here from their definition.
double Boundary(int32_t step) { return 0.01 * std::pow(101.0, step / 30.0) - 0.01; }

// Stands a fake engine behind the global interface pointers, so the post-processing code runs
// unchanged and leaves its calls in two records: frameLog, which holds draws, targets, queries and
// stencil as text, and screenCalls, which holds viewports and clears. Tests script query answers,
// run the code, then compare the records or read back material variables.
class PostProcessTest : public ::testing::Test {
protected:
    // The interface pointers go in first because the code under test reaches the material system
    // through them. The state, histogram and overrides are shared objects that would otherwise
    // carry smoothing and issued queries over from the previous test.
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        g_pMaterialSystemHardwareConfig = &m_engine.hardwareConfig;
        host::AddPostProcessTargets(m_engine.materialSystem);
        View_PostProcessState() = PostProcessState{};
        View_LuminanceHistogram() = LuminanceHistogram{};
        g_ToneMapOverrides = ToneMapOverrides{};
        for (ConVar* var : kPostProcessVars) var->ResetToDefault();
    }
    void TearDown() override {
        // The releases come first, while the global pointers still lead to the fake material
        // system that holds the references. The pointers are cleared last, before m_engine, which
        // they point into, is destroyed with the fixture.
        View_ReleasePostProcessMaterials();
        RenderTargets_Release();
        for (ConVar* var : kPostProcessVars) var->ResetToDefault();
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pMaterialSystemHardwareConfig = nullptr;
        materials = g_pMaterialSystem = nullptr;
        g_pEngineClient = nullptr;
    }

    host::FakeMaterialSystem& Mats() { return m_engine.materialSystem; }
    // Reads back what the code under test last wrote to a material variable, so it must be called
    // right after the step being checked; a later pass or query overwrites the value.
    float VarOf(const char* material, const char* var) {
        return Mats().Material(material)->Var(var)->GetFloatValue();
    }
    // The log lines that start with one of the prefixes, in order.
    std::vector<std::string> Lines(std::initializer_list<const char*> prefixes) const {
        // rfind with position 0 can match only at the start of the line, which makes it a
        // starts-with test. A line is added once per matching prefix, so no prefix passed in
        // should itself begin with another one.
        std::vector<std::string> out;
        for (const std::string& line : m_engine.frameLog)
            for (const char* prefix : prefixes)
                if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    // Counts by prefix, so the end of the string matters: "dev/copyfullframefb " with its trailing
    // space leaves out "dev/copyfullframefb_vanilla", which the bare name would also match.
    int Count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(m_engine.frameLog.begin(), m_engine.frameLog.end(),
                                              [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // Runs the histogram's updates, giving each newly issued bucket's query
    // the count of `counts` at the bucket's index.
    void Fill(LuminanceHistogram& histogram, const int32_t (&counts)[31], int frames) {
        for (int f = 0; f < frames; ++f) {
            histogram.Update();
            for (int32_t i = 0; i < LuminanceHistogram::kBucketCount; ++i) {
                // The frame check picks out the bucket issued by the Update just above, so a query
                // that is still outstanding isn't scripted a second time. Buckets that are
                // refreshed later are in kReissued, not kIssued, and get no new answer here.
                const Bucket& b = histogram.GetBucket(i);
                if (b.state == LuminanceHistogram::kIssued && b.issueFrame == histogram.FrameNumber())
                    Mats().ScriptOcclusionPixels(b.query, counts[i]);
            }
        }
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // material system, call records and scripted answers.
    host::FakeEngine m_engine;
};

// ---------------------------------------------------------------------------
// Luminance histogram

TEST_F(PostProcessTest, BucketsStepGeometricallyToOneAndOnlyThatEdgeComparesOpenEnded) {
    LuminanceHistogram histogram;
    // Boundary(0) is 0.01 * 1 - 0.01 = 0 and Boundary(30) is 0.01 * 101 - 0.01 = 1, so the thirty
    // buckets tile the range from 0 to 1. Neighbours share an edge: the maximum of bucket i and
    // the minimum of bucket i + 1 are checked against the same value.
    for (int32_t i = 0; i < 30; ++i) {
        EXPECT_NEAR(histogram.GetBucket(i).minLuminance, Boundary(i), 1e-6) << i;
        EXPECT_NEAR(histogram.GetBucket(i).maxLuminance, Boundary(i + 1), 1e-6) << i;
    }
    EXPECT_EQ(histogram.GetBucket(0).minLuminance, 0.0f);
    EXPECT_EQ(histogram.GetBucket(29).maxLuminance, 1.0f) << "the stepped range must end at exactly 1.0";
    // Bucket 30 is not a step but spans the whole range, so it counts all metered pixels. The
    // average uses its count to scale the others.
    EXPECT_EQ(histogram.GetBucket(30).minLuminance, 0.0f);
    EXPECT_EQ(histogram.GetBucket(30).maxLuminance, 100000.0f);

    struct Case {
        int32_t bucket;
        float expectedMax;
    };
    const Case cases[] = {
        {29, 10000.0f},  // brighter pixels fall into the last stepped bucket
        {28, static_cast<float>(Boundary(29))},
        {0, static_cast<float>(Boundary(1))},
        {30, 100000.0f},
    };
    for (const Case& c : cases) {
        // Issuing a query loads the bucket's bounds into the comparison material, the minimum in
        // $C0_X and the maximum in $C0_Y. For bucket 29 the maximum sent is 10000 although the
        // bucket itself ends at 1.0.
        histogram.IssueQuery(c.bucket);
        EXPECT_FLOAT_EQ(VarOf("dev/lumcompare", "$C0_X"), histogram.GetBucket(c.bucket).minLuminance)
            << c.bucket;
        EXPECT_FLOAT_EQ(VarOf("dev/lumcompare", "$C0_Y"), c.expectedMax) << c.bucket;
    }
}

TEST_F(PostProcessTest, TheComparisonScaleIsTheToneMapScaleOnlyUnderFloatHdr) {
    Mats().SetToneMappingScaleLinear(Vector(2.5f, 1.0f, 1.0f));
    const struct {
        int32_t hdrType;
        float expected;
    } cases[] = {{HDR_TYPE_NONE, 1.0f}, {HDR_TYPE_INTEGER, 1.0f}, {HDR_TYPE_FLOAT, 2.5f}};
    for (const auto& c : cases) {
        m_engine.hardwareConfig.SetHDRType(c.hdrType);
        // A new histogram in each case means bucket 3 has not been issued yet, and the HDR type is
        // already set when its query writes the scale.
        LuminanceHistogram histogram;
        histogram.IssueQuery(3);
        EXPECT_FLOAT_EQ(VarOf("dev/lumcompare", "$C0_Z"), c.expected) << c.hdrType;
    }
}

TEST_F(PostProcessTest, OneNewQueryPerFrameAndTheAverageStaysNeutralUntilEveryBucketCounted) {
    LuminanceHistogram histogram;
    int32_t counts[31] = {};
    // Half of 1024 * 768 is 393216. Giving this count to both the brightest step and the
    // all-pixels bucket says that half the region was metered and that all of it was bright.
    constexpr int32_t kHalfTheScreen = 1024 * 768 / 2;
    counts[29] = kHalfTheScreen;
    counts[30] = kHalfTheScreen;

    for (int frame = 1; frame <= 31; ++frame) {
        // The difference across one frame is compared rather than the running total, so a frame
        // that made two queries and a later one that made none could not cancel out.
        const int before = Count("CreateOcclusionQuery");
        Fill(histogram, counts, 1);
        EXPECT_EQ(Count("CreateOcclusionQuery"), before + 1) << "frame " << frame;
        EXPECT_EQ(histogram.AverageLuminance(), 0.5f) << "frame " << frame;
    }
    for (int32_t i = 0; i < 31; ++i) EXPECT_NE(histogram.GetBucket(i).state, LuminanceHistogram::kFree) << i;

    // The last bucket was issued on frame 31 and is read three frames on;
    // no frame after the first 31 makes a query.
    Fill(histogram, counts, 2);
    // Bucket 30 was issued on frame 31 and these are frames 32 and 33, one short of its first
    // read. The other thirty have answered by now, so this one bucket is enough to hold the
    // average at 0.5.
    EXPECT_EQ(histogram.AverageLuminance(), 0.5f) << "the all-pixels bucket has not answered yet";
    Fill(histogram, counts, 1);
    // Frames 32 to 34 refresh buckets that already own a query, so their handles are used again
    // and the total stays at one per bucket.
    EXPECT_EQ(Count("CreateOcclusionQuery"), 31);

    // Scale 2 (half the metered pixels counted by the all-pixels bucket);
    // all of them in bucket 29; the sum over 30 bucket totals below.
    const double expected = 2.0 * kHalfTheScreen * (Boundary(29) + 1.0) / 2.0 / (30.0 * 1024 * 768);
    // The 2 * 393216 cancels against 1024 * 768, which leaves the midpoint of bucket 29 divided by
    // 30: about 0.928 / 30, or 0.031.
    EXPECT_NEAR(histogram.AverageLuminance(), expected, 1e-6);
    EXPECT_EQ(histogram.GetBucket(29).countedPixels, kHalfTheScreen);
}

TEST_F(PostProcessTest, NoPixelsInTheAllPixelsBucketGivesTheNeutralAverage) {
    LuminanceHistogram histogram;
    int32_t counts[31];
    std::fill(std::begin(counts), std::end(counts), 500);
    // The scale is the inverse of this bucket's share of the region, so a count of 0 has no finite
    // scale. The average must fall back to 0.5 even though the other buckets hold pixels.
    counts[30] = 0;
    Fill(histogram, counts, 40);
    // Both states mean that the bucket has answered at least once. Without this check the 0.5
    // below could just as well come from a bucket that is still waiting.
    ASSERT_EQ(histogram.GetBucket(30).state == LuminanceHistogram::kReady ||
                  histogram.GetBucket(30).state == LuminanceHistogram::kReissued,
              true);
    EXPECT_EQ(histogram.AverageLuminance(), 0.5f);
}

TEST_F(PostProcessTest, APendingQueryKeepsItsBucketWaitingAndFullBucketsAreRefreshedOldestFirst) {
    LuminanceHistogram histogram;
    histogram.Update();
    const OcclusionQueryHandle_t first = histogram.GetBucket(0).query;
    // Scripted answers are handed out in order, one per read, and -1 stands for a query that has
    // no result yet. The reads on frames 4, 5 and 6 therefore see pending, pending and 77.
    Mats().ScriptOcclusionPixels(first, -1);
    Mats().ScriptOcclusionPixels(first, -1);
    Mats().ScriptOcclusionPixels(first, 77);
    for (int f = 0; f < 3; ++f) histogram.Update();  // frame 4: first read, pending
    EXPECT_EQ(histogram.GetBucket(0).state, LuminanceHistogram::kIssued);
    histogram.Update();  // frame 5: still pending
    EXPECT_EQ(histogram.GetBucket(0).state, LuminanceHistogram::kIssued);
    histogram.Update();  // frame 6: answered
    EXPECT_EQ(histogram.GetBucket(0).state, LuminanceHistogram::kReady);
    EXPECT_EQ(histogram.GetBucket(0).countedPixels, 77);

    // Past the fill, each frame re-issues the ready bucket issued longest
    // ago, which keeps its count while the new query runs.
    for (int f = 6; f < 31; ++f) histogram.Update();
    // The 25 updates above take the histogram from frame 6 to frame 31, by which time all buckets
    // have been issued once. Counting the begins here isolates what frame 32 does.
    const int begins = Count("BeginOcclusionQuery " + std::to_string(first));
    histogram.Update();
    EXPECT_EQ(Count("BeginOcclusionQuery " + std::to_string(first)), begins + 1);
    // Bucket 0 answered late, on frame 6, but was issued on frame 1. It is still the first to be
    // refreshed because the order goes by issue frame, not by when the answer came.
    EXPECT_EQ(histogram.GetBucket(0).state, LuminanceHistogram::kReissued);
    EXPECT_EQ(histogram.GetBucket(0).countedPixels, 77);
    EXPECT_EQ(histogram.GetBucket(0).issueFrame, 32);
}

TEST_F(PostProcessTest, TheQueryMetersTheCentreOfTheViewAndAFlashlightNarrowsIt) {
    // With the stencil off, the comparison is drawn directly inside the query, so one rectangle
    // shows the metered area.
    mat_tonemapping_occlusion_use_stencil.SetIntValue(0);
    C_BasePlayer player;
    C_BasePlayer::SetLocalPlayer(&player);
    // The drawn sizes follow from margins cut to whole pixels. The height share is 614.4 of 768,
    // so the margin is 76.8, cut to 76, and the height is 768 - 2 * 76 = 616. With the flashlight
    // the width share is 337.92 of 1024, the margin 343 and the width 1024 - 686 = 338. Source
    // edges are inclusive: 128 + 768 - 1 = 895.
    struct Case {
        int32_t effects;
        const char* drawn;
    };
    // 1024 x 768: the centre 75% x 80% share, or 33% x 33% with a flashlight.
    const Case cases[] = {
        {0, "ScreenSpaceRectangle dev/lumcompare 128 76 768 616 src 128 76 895 691 tex 1024 768"},
        {EF_DIMLIGHT, "ScreenSpaceRectangle dev/lumcompare 343 257 338 254 src 343 257 680 510 tex 1024 768"},
    };
    for (const Case& c : cases) {
        player.m_fEffects = c.effects;
        m_engine.frameLog.clear();
        LuminanceHistogram histogram;
        histogram.IssueQuery(5);
        const std::string query = std::to_string(histogram.GetBucket(5).query);
        const std::vector<std::string> expected = {"BeginOcclusionQuery " + query, c.drawn,
                                                   "EndOcclusionQuery " + query};
        EXPECT_EQ(Lines({"BeginOcclusion", "EndOcclusion", "ScreenSpace", "Stencil"}), expected) << c.effects;
        // The total is 786432 although the first case draws just 768 * 616 = 473088 pixels. The
        // scale taken from the all-pixels bucket makes up for the difference when the average is
        // computed.
        EXPECT_EQ(histogram.GetBucket(5).totalPixels, 1024 * 768) << "the whole region is the total";
        EXPECT_EQ(histogram.GetBucket(5).state, LuminanceHistogram::kIssued);
    }
}

TEST_F(PostProcessTest, WithTheStencilTheQueryCountsOnlyThePixelsTheComparisonMarked) {
    m_engine.screenCalls.Forget();
    // The stencil variable is left at its default here, which is on: the fixture has just reset it
    // and the sequence below depends on it.
    LuminanceHistogram histogram;
    histogram.IssueQuery(7);
    const std::string query = std::to_string(histogram.GetBucket(7).query);
    // Two draws cover the same area. The comparison runs first, outside the query, and marks the
    // pixels it accepts; the query then wraps a draw that writes no pixels and passes only where
    // the mark is. Swapping them would count marks that have not been made yet.
    const std::vector<std::string> expected = {
        "Stencil 1 ref 1",
        "ScreenSpaceRectangle dev/lumcompare 128 76 768 616 src 128 76 895 691 tex 1024 768",
        "Stencil 1 ref 1",
        "BeginOcclusionQuery " + query,
        "ScreenSpaceRectangle dev/no_pixel_write 128 76 768 616 src 128 76 895 691 tex 1024 768",
        "EndOcclusionQuery " + query,
        "Stencil 0 ref 0",
    };
    EXPECT_EQ(Lines({"BeginOcclusion", "EndOcclusion", "ScreenSpace", "Stencil"}), expected);
    // The stencil test must be off again on return, or later passes would be limited to the marked
    // pixels.
    EXPECT_FALSE(Mats().State().stencil.enable);

    // The marked area's stencil is cleared first, and the viewport is
    // whole again for the draws.
    std::vector<std::string> screen;
    // Viewports and clears are kept in a separate record from the draws, so this list shows their
    // order among themselves and not their place between the draws above.
    for (const host::ScreenCall& call : m_engine.screenCalls.Calls()) {
        if (call.kind == host::ScreenCall::Kind::Viewport)
            screen.push_back("Viewport " + std::to_string(call.a) + " " + std::to_string(call.b) + " " +
                             std::to_string(call.c) + " " + std::to_string(call.d));
        if (call.kind == host::ScreenCall::Kind::ClearBuffers)
            screen.push_back("Clear " + std::to_string(call.a) + std::to_string(call.b) +
                             std::to_string(call.c));
    }
    // The three digits are the colour, depth and stencil flags, so "001" clears the stencil alone.
    // The viewport limits that clear to the metered area and has to be restored, or the draws
    // after it would be squeezed into that area.
    EXPECT_EQ(screen,
              (std::vector<std::string>{"Viewport 128 76 768 616", "Clear 001", "Viewport 0 0 1024 768"}));
}

TEST_F(PostProcessTest, TheHistogramDrawsOneRedBarPerReadyCountedBucket) {
    LuminanceHistogram histogram;
    int32_t counts[31] = {};
    // Buckets 0..2 are re-issued by frame 34 and wait for their new
    // counts; 5..7 hold theirs.
    counts[0] = 6000;
    // The bar grows one pixel per 6000 counted pixels: 12000 gives 2, a count of 1 is raised to 1,
    // and 1800000 would give 300 but is held at 200. A bucket with a count of 0 gets no bar.
    counts[5] = 12000;       // 2 pixels tall
    counts[6] = 1;           // at least one pixel
    counts[7] = 6000 * 300;  // at most 200
    // Issued on frame 31, this bucket is ready on frame 34 like its neighbours. The three expected
    // bars show that it is left out of the display all the same.
    counts[30] = 1024 * 768;
    Fill(histogram, counts, 34);
    m_engine.screenCalls.Forget();
    histogram.Draw();

    struct Bar {
        int32_t x, y, w, h;
    };
    std::vector<Bar> bars;
    bool red = false;
    for (const host::ScreenCall& call : m_engine.screenCalls.Calls()) {
        // The clear colour is state that lasts until the next change, so it is remembered here and
        // checked at each clear that follows.
        if (call.kind == host::ScreenCall::Kind::ClearColor)
            red = call.a == 255 && call.b == 0 && call.c == 0;
        if (call.kind == host::ScreenCall::Kind::Viewport) bars.push_back({call.a, call.b, call.c, call.d});
        if (call.kind == host::ScreenCall::Kind::ClearBuffers) {
            EXPECT_TRUE(red && call.a == 1);
        }
    }
    // Bucket 0 has a count of 6000, enough for a one-pixel bar. Its state is confirmed first, so
    // that the missing bar is known to come from the pending refresh.
    ASSERT_EQ(histogram.GetBucket(0).state, LuminanceHistogram::kReissued);
    ASSERT_EQ(bars.size(), 4u) << "three bars, then the whole view again";
    // A bar is as wide as its bucket's luminance span times 500, cut to a whole number. The
    // darkest buckets come out at 0: bucket 0 spans about 0.00166, which gives 0.83.
    auto width = [](int32_t i) { return static_cast<int32_t>((Boundary(i + 1) - Boundary(i)) * 500.0); };
    // Buckets without a bar still take up their width and a gap of 2. Buckets 0 to 4 are 0, 0, 1,
    // 1 and 1 wide, so the first bar starts at 10 + 3 + 5 * 2 = 23.
    int32_t x5 = 10;
    for (int32_t i = 0; i < 5; ++i) x5 += width(i) + 2;
    // The bars stand on a common base at row 200, so y is 200 minus the height: 198 for 2, 199 for
    // 1 and 0 for the full 200.
    const Bar expected[] = {
        {x5, 198, width(5), 2},
        {x5 + width(5) + 2, 199, width(6), 1},
        {x5 + width(5) + 2 + width(6) + 2, 0, width(7), 200},
        {0, 0, 1024, 768},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bars[i].x, expected[i].x) << i;
        EXPECT_EQ(bars[i].y, expected[i].y) << i;
        EXPECT_EQ(bars[i].w, expected[i].w) << i;
        EXPECT_EQ(bars[i].h, expected[i].h) << i;
    }
    EXPECT_EQ(m_engine.screenCalls.Count(host::ScreenCall::Kind::ClearBuffers), 3);
}

// ---------------------------------------------------------------------------
// Tone-map scale

TEST_F(PostProcessTest, TheToneMapScaleIsTheWeightedAverageOfTheLastTenSamples) {
    // Until ten samples are held there is no averaging: the newest sample goes straight through to
    // the variable, which is why sample 9 reads 9.
    for (int32_t i = 1; i <= 9; ++i) {
        View_SmoothToneMapScale(static_cast<float>(i), 0.0f, 100.0f);
        EXPECT_FLOAT_EQ(mat_hdr_tonemapscale.GetFloat(), static_cast<float>(i)) << "sample " << i;
    }
    // Weights 1 .8 .6 .4 .2 0 .2 .4 .6 .8 over 1..10: 25 / 5.
    View_SmoothToneMapScale(10.0f, 0.0f, 100.0f);
    // The weights run from the oldest sample to the newest and add up to 5. The sixth sample has
    // weight 0, so it doesn't affect this result at all.
    EXPECT_FLOAT_EQ(mat_hdr_tonemapscale.GetFloat(), 5.0f);
    // The oldest drops out: 2..11 gives 30 / 5, held under the limit.
    View_SmoothToneMapScale(11.0f, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(mat_hdr_tonemapscale.GetFloat(), 4.0f);

    // A reset empties the history and sets the material system's scale.
    View_ResetToneMapping(1.5f);
    EXPECT_FLOAT_EQ(Mats().ToneMappingScale().x, 1.5f);
    EXPECT_FLOAT_EQ(Mats().ToneMappingScale().z, 1.5f);
    for (int32_t i = 0; i < 9; ++i) View_SmoothToneMapScale(3.0f, 0.0f, 100.0f);
    View_SmoothToneMapScale(8.0f, 0.0f, 100.0f);
    // The newest sample has weight 0.8 and the nine before it share 4.2, so the result is (12.6 +
    // 6.4) / 5 = 3.8.
    EXPECT_FLOAT_EQ(mat_hdr_tonemapscale.GetFloat(), (3.0f * 4.2f + 8.0f * 0.8f) / 5.0f);
}

TEST_F(PostProcessTest, ExposureStartsAtTheLowerLimitAndFollowsTheOverrides) {
    mat_dynamic_tonemapping.SetIntValue(1);
    struct Case {
        const char* what;
        int32_t hdrType;
        bool customMin;
        float expected;
    };
    // With the neutral average 0.5 every target lies below the limits:
    // 0.36 and 0.046 under float HDR, 0.01 under integer HDR.
    const Case cases[] = {
        {"float, default limits", HDR_TYPE_FLOAT, false, 0.5f},
        {"float, map's minimum", HDR_TYPE_FLOAT, true, 0.7f},
        {"integer, default limits", HDR_TYPE_INTEGER, false, 0.5f},
        {"integer, map's minimum", HDR_TYPE_INTEGER, true, 0.7f},
    };
    // The reset empties the sample history, so the single sample of each case is not averaged and
    // the variable shows the clamped target directly.
    for (const Case& c : cases) {
        View_ResetToneMapping(1.0f);
        m_engine.hardwareConfig.SetHDRType(c.hdrType);
        g_ToneMapOverrides.m_bUseCustomAutoExposureMin = c.customMin ? 1 : 0;
        g_ToneMapOverrides.m_flCustomAutoExposureMin = 0.7f;
        // A value that none of the cases expects, so a match proves that this frame wrote the
        // variable.
        mat_hdr_tonemapscale.SetFloatValue(9.0f);
        View_DoPostProcessing(0, 0, 1024, 768);
        EXPECT_FLOAT_EQ(mat_hdr_tonemapscale.GetFloat(), c.expected) << c.what;
    }
    // A map may cross its limits; the answer is still one of them.
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_FLOAT);
    // With the minimum at 3 and the maximum at 1 no value satisfies both. The expected 3 means
    // that the lower limit has the last word.
    g_ToneMapOverrides.m_bUseCustomAutoExposureMin = g_ToneMapOverrides.m_bUseCustomAutoExposureMax = 1;
    g_ToneMapOverrides.m_flCustomAutoExposureMin = 3.0f;
    g_ToneMapOverrides.m_flCustomAutoExposureMax = 1.0f;
    View_DoPostProcessing(0, 0, 1024, 768);
    EXPECT_FLOAT_EQ(mat_hdr_tonemapscale.GetFloat(), 3.0f);
    g_ToneMapOverrides = ToneMapOverrides{};

    // Plain rendering meters only for the histogram display.
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_NONE);
    mat_hdr_tonemapscale.SetFloatValue(9.0f);
    View_DoPostProcessing(0, 0, 1024, 768);
    // The 9 set above survives, which shows that without HDR the frame leaves the exposure
    // variable alone.
    EXPECT_FLOAT_EQ(mat_hdr_tonemapscale.GetFloat(), 9.0f);
}

TEST_F(PostProcessTest, TheBloomScaleIsSmoothedAcrossFramesAndScaledDownWithoutHdr) {
    // Bloom is drawn only when the engine reports HDR support, unless it is forced, so this must
    // be on for the combine material to get a bloom amount.
    m_engine.engineClient.supportsHdr = true;
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_FLOAT);
    mat_bloomscale.SetFloatValue(3.0f);
    View_DoPostProcessing(0, 0, 1024, 768);
    // Each frame moves 5% of the way from the smoothed value to the target. It starts at 1, so a
    // target of 3 gives 0.15 + 0.95 = 1.1 now and 0.15 + 1.045 = 1.195 on the next frame.
    EXPECT_FLOAT_EQ(VarOf("dev/floattoscreen_combine", "$bloomamount"), 0.05f * 3.0f + 0.95f * 1.0f);
    View_DoPostProcessing(0, 0, 1024, 768);
    EXPECT_FLOAT_EQ(VarOf("dev/floattoscreen_combine", "$bloomamount"), 0.05f * 3.0f + 0.95f * 1.1f);

    // The map's bloom scale replaces the variable.
    View_PostProcessState().smoothedBloomScale = 1.0f;
    g_ToneMapOverrides.m_bUseCustomBloomScale = 1;
    g_ToneMapOverrides.m_flCustomBloomScale = 21.0f;
    View_DoPostProcessing(0, 0, 1024, 768);
    // The state was put back to 1 first, so the result is 1.05 + 0.95 = 2 and owes nothing to the
    // two frames before.
    EXPECT_FLOAT_EQ(VarOf("dev/floattoscreen_combine", "$bloomamount"), 0.05f * 21.0f + 0.95f);
    g_ToneMapOverrides.m_bUseCustomBloomScale = 0;

    // Without HDR the smoothed value is scaled for this frame only.
    View_PostProcessState().smoothedBloomScale = 1.0f;
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_NONE);
    View_DoPostProcessing(0, 0, 1024, 768);
    EXPECT_FLOAT_EQ(VarOf("dev/blurfiltery_and_add_nohdr", "$bloomamount"), 0.3f * 1.1f);
    // The material gets 0.33 while the state keeps 1.1. Storing the reduced value would apply the
    // factor again on each following frame.
    EXPECT_FLOAT_EQ(View_PostProcessState().smoothedBloomScale, 1.1f);

    // Disabled bloom draws with 0 and leaves the smoothing where it was.
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_FLOAT);
    mat_disable_bloom.SetIntValue(1);
    View_DoPostProcessing(0, 0, 1024, 768);
    EXPECT_FLOAT_EQ(VarOf("dev/floattoscreen_combine", "$bloomamount"), 0.0f);
    EXPECT_FLOAT_EQ(View_PostProcessState().smoothedBloomScale, 1.1f);
}

TEST_F(PostProcessTest, BloomNeedsTheHdrLevelAndTheEnginesHdrUnlessForced) {
    struct Case {
        int32_t level;
        bool engineHdr;
        int32_t force, disable, cubemaps;
        bool bloom;
    };
    // The columns are level, engine support, force, disable, cubemaps and the outcome. Row 4 shows
    // force overruling a missing level and missing support, row 5 shows disable beating force, and
    // row 6 shows that cubemap building turns bloom off when all else allows it.
    const Case cases[] = {
        {2, true, 0, 0, 0, true},  {0, true, 0, 0, 0, false}, {2, false, 0, 0, 0, false},
        {0, false, 1, 0, 0, true}, {2, true, 1, 1, 0, false}, {2, true, 0, 0, 1, false},
    };
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_FLOAT);
    for (const Case& c : cases) {
        mat_hdr_level.SetIntValue(c.level);
        m_engine.engineClient.supportsHdr = c.engineHdr;
        mat_force_bloom.SetIntValue(c.force);
        mat_disable_bloom.SetIntValue(c.disable);
        building_cubemaps.SetIntValue(c.cubemaps);
        m_engine.frameLog.clear();
        View_DoPostProcessing(0, 0, 1024, 768);
        EXPECT_EQ(Count("ScreenSpaceRectangle dev/floattoscreen_combine"), c.bloom ? 1 : 0)
            << c.level << c.engineHdr << c.force << c.disable << c.cubemaps;
        // When the bloom combine is not drawn, a plain copy takes its place, so exactly one of the
        // two brings the float frame to the screen.
        EXPECT_EQ(Count("ScreenSpaceRectangle dev/copyfullframefb "), c.bloom ? 0 : 1);
    }
    // This variable is not in the fixture's reset list. The checks in the loop are EXPECT, which
    // don't return early, so this line is reached even when a case fails.
    building_cubemaps.SetIntValue(0);
}

// ---------------------------------------------------------------------------
// The bloom passes of each HDR type

TEST_F(PostProcessTest, EachHdrTypeDrawsItsBloomPassesInOrder) {
    m_engine.engineClient.supportsHdr = true;
    struct Case {
        int32_t hdrType;
        std::vector<std::string> passes;
    };
    // Integer and plain rendering first copy the back buffer, since the shrink reads from a
    // texture, then blur at a quarter size: 1024 / 4 by 768 / 4. The vertical blur is added
    // straight onto the back buffer. "-0" is a negative zero in the source coordinates; it equals
    // 0, but the log keeps the sign and the comparison is by text.
    const std::vector<std::string> integerPasses = {
        "SetRenderTarget back",
        "CopyRenderTargetToTexture",
        "SetRenderTarget _rt_SmallFB0 256x192",
        "ScreenSpaceRectangle dev/downsample_non_hdr 0 0 256 192 src 0 0 1022 766 tex 1024 768",
        "SetRenderTarget _rt_SmallFB1 256x192",
        "ScreenSpaceRectangle dev/blurfilterx_nohdr 0 0 256 192 src 0 0 255 191 tex 256 192",
        "SetRenderTarget back",
        "ScreenSpaceRectangle dev/blurfiltery_and_add_nohdr 0 0 1024 768 src 0 -0 255 191 tex 256 192",
    };
    // The float passes use two small targets in turn: shrink into SmallFB0, blur sideways into
    // SmallFB1, then blur down back into SmallFB0, whose first content is no longer needed by
    // then. A pass moved out of order would read the wrong image.
    const Case cases[] = {
        {HDR_TYPE_FLOAT,
         {
             "SetRenderTarget _rt_SmallFB0 256x192",
             "ScreenSpaceRectangle dev/downsample 0 0 256 192 src 0 0 1023 767 tex 1024 768",
             "SetRenderTarget _rt_SmallFB1 256x192",
             "ScreenSpaceRectangle dev/blurfilterx 0 0 256 192 src 0 0 255 191 tex 256 192",
             "SetRenderTarget _rt_SmallFB0 256x192",
             "ScreenSpaceRectangle dev/blurfiltery 0 0 256 192 src 0 0 255 191 tex 256 192",
             "SetRenderTarget back",
             "ScreenSpaceRectangle dev/floattoscreen_combine 0 0 1024 768 src 0 0 1 1 tex 1 1",
             "SetRenderTarget back",  // the target the table found
             "SetRenderTarget back",
         }},
        {HDR_TYPE_INTEGER, integerPasses},
        {HDR_TYPE_NONE, integerPasses},
    };
    for (const Case& c : cases) {
        m_engine.hardwareConfig.SetHDRType(c.hdrType);
        m_engine.frameLog.clear();
        View_DoPostProcessing(0, 0, 1024, 768);
        EXPECT_EQ(Lines({"SetRenderTarget", "ScreenSpaceRectangle", "CopyRenderTarget"}), c.passes)
            << c.hdrType;
    }
    // The bloom copy takes the view rectangle unscaled.
    const auto& copies = Mats().TextureCopies();
    ASSERT_FALSE(copies.empty());
    // The loop ends with HDR_TYPE_NONE, so the last copy on record is the one made for its bloom.
    EXPECT_FALSE(copies.back().hasDest);
    EXPECT_EQ(copies.back().source.width, 1024);
    EXPECT_EQ(copies.back().source.height, 768);
}

TEST_F(PostProcessTest, IntegerBloomNeedsFeatureLevel80AndAPositiveScale) {
    m_engine.engineClient.supportsHdr = true;
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_INTEGER);
    const struct {
        int32_t dxLevel;
        const char* scale;
        int expectedAdds;
    } cases[] = {{80, "1", 1}, {70, "1", 0}, {90, "0", 0}};
    for (const auto& c : cases) {
        // Starting at 0 with a rate of 1 makes the smoothed scale equal to the target in a single
        // frame. The scale "0" is then exactly 0 and not merely on its way there.
        View_PostProcessState().smoothedBloomScale = 0.0f;
        mat_bloomamount_rate.SetString("1");
        mat_bloomscale.SetString(c.scale);
        m_engine.engineClient.dxLevel = c.dxLevel;
        m_engine.frameLog.clear();
        View_DoPostProcessing(0, 0, 1024, 768);
        EXPECT_EQ(Count("ScreenSpaceRectangle dev/blurfiltery_and_add_nohdr"), c.expectedAdds) << c.dxLevel;
        // The frame copy exists to feed the bloom, so it has to be skipped together with it;
        // otherwise a full-screen copy would be made for nothing.
        EXPECT_EQ(Count("CopyRenderTargetToTexture"), c.expectedAdds) << c.dxLevel;
    }
}

TEST_F(PostProcessTest, TheMeteredIntegerFrameIsCopiedOnceForBothExposureAndBloom) {
    m_engine.engineClient.supportsHdr = true;
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_INTEGER);
    mat_dynamic_tonemapping.SetIntValue(1);
    View_DoPostProcessing(0, 0, 1024, 768);
    EXPECT_EQ(Count("CopyRenderTargetToTexture"), 1);
    // One new query in this frame proves that the metering really ran, so the single copy above
    // did serve both users.
    EXPECT_EQ(Count("CreateOcclusionQuery"), 1);
    EXPECT_EQ(Count("ScreenSpaceRectangle dev/blurfiltery_and_add_nohdr"), 1);
}

TEST_F(PostProcessTest, TheABSplitNeedsHdrHardware) {
    m_engine.engineClient.supportsHdr = true;
    auto passes = [this](int32_t hdrType, int32_t split) {
        // The state and the log are reset on each call, so two calls can be compared directly and
        // the result doesn't depend on which of them ran first.
        View_PostProcessState() = PostProcessState{};
        m_engine.hardwareConfig.SetHDRType(hdrType);
        mat_show_ab_hdr.SetIntValue(split);
        m_engine.frameLog.clear();
        View_DoPostProcessing(0, 0, 1024, 768);
        return Lines({"SetRenderTarget", "ScreenSpaceRectangle", "CopyRenderTarget"});
    };
    EXPECT_EQ(passes(HDR_TYPE_NONE, 1), passes(HDR_TYPE_NONE, 0)) << "no HDR: the split changes nothing";
    EXPECT_FALSE(View_ShowABSplit());

    // Integer HDR: the bloom is added on the right half only.
    const std::vector<std::string> integer = passes(HDR_TYPE_INTEGER, 1);
    EXPECT_TRUE(View_ShowABSplit());
    ASSERT_FALSE(integer.empty());
    // The right half starts at pixel 512, and its source moves along in proportion: 512 * 255 /
    // 1023 is about 127.6, which the log shows as 128.
    EXPECT_EQ(
        integer.back(),
        "ScreenSpaceRectangle dev/blurfiltery_and_add_nohdr 512 0 512 768 src 128 -0 255 191 tex 256 192");

    // Float HDR: plain on the left, bloomed on the right.
    passes(HDR_TYPE_FLOAT, 1);
    // The plain half is 513 pixels wide and the other starts at 512, so both cover column 512 and
    // no gap can show between them.
    EXPECT_EQ(Count("ScreenSpaceRectangle dev/copyfullframefb_vanilla 0 0 513 768 "), 1);
    EXPECT_EQ(Count("ScreenSpaceRectangle dev/floattoscreen_combine 512 0 512 768 "), 1);
    EXPECT_EQ(Count("ScreenSpaceRectangle dev/downsample 0 0 256 192 "), 1)
        << "render-target passes are whole";
}

TEST_F(PostProcessTest, DebugBloomClearsTheScreenAndDrawsMovingSquares) {
    mat_debug_bloom.SetIntValue(1);
    // The frame counter starts at 0 and is advanced before drawing, so the moving square stands at
    // x = 101 on the first frame and 102 on the second. The other four squares stay in place.
    for (int32_t frame = 1; frame <= 2; ++frame) {
        m_engine.screenCalls.Forget();
        View_DoPostProcessing(0, 0, 1024, 768);
        std::vector<std::string> calls;
        for (const host::ScreenCall& call : m_engine.screenCalls.Calls()) {
            const std::string args = std::to_string(call.a) + " " + std::to_string(call.b) + " " +
                                     std::to_string(call.c) + " " + std::to_string(call.d);
            if (call.kind == host::ScreenCall::Kind::Viewport) calls.push_back("Viewport " + args);
            if (call.kind == host::ScreenCall::Kind::ClearColor) calls.push_back("Colour " + args);
            if (call.kind == host::ScreenCall::Kind::ClearBuffers) calls.push_back("Clear");
        }
        const std::vector<std::string> expected = {
            "Viewport 0 0 1024 768",
            "Colour 0 0 0 255",
            "Clear",
            "Colour 255 255 255 255",
            "Viewport " + std::to_string(100 + frame) + " 100 20 20",
            "Clear",
            "Viewport 20 20 20 20",
            "Clear",
            "Viewport 950 20 20 20",
            "Clear",
            "Viewport 950 950 20 20",
            "Clear",
            "Viewport 20 950 20 20",
            "Clear",
            "Viewport 0 0 1024 768",
        };
        EXPECT_EQ(calls, expected) << "frame " << frame;
    }
    View_PostProcessState().debugBloomFrame = 63;
    View_DoPostProcessing(0, 0, 1024, 768);
    // The counter stays within 0 to 63, so the moving square's x runs from 100 to 163 and then
    // starts over.
    EXPECT_EQ(View_PostProcessState().debugBloomFrame, 0) << "the square wraps after 64 frames";
}

// ---------------------------------------------------------------------------
// Pass tables and clipping

TEST_F(PostProcessTest, AClippedRectangleFollowsItsTextureCoordinates) {
    IMaterial* material = Mats().AddMaterial("dev/copyfullframefb");
    // The clip holds left, top, right and bottom, all inclusive: 0 to 29 is 30 columns wide.
    // Column 100 is the first one past the rectangle and row -1 the last one above it, so the two
    // outside cases miss it by a single pixel.
    struct Case {
        const char* what;
        PostProcessClip clip;
        const char* drawn;  // null: nothing
    };
    // A 100 x 100 rectangle whose texels match its pixels one to one.
    const Case cases[] = {
        {"inside",
         {0, 0, 99, 99},
         "ScreenSpaceRectangle dev/copyfullframefb 0 0 100 100 src 0 0 99 99 tex 100 100"},
        {"right half",
         {50, 0, 99, 99},
         "ScreenSpaceRectangle dev/copyfullframefb 50 0 50 100 src 50 0 99 99 tex 100 100"},
        {"left and top cut",
         {0, 20, 29, 99},
         "ScreenSpaceRectangle dev/copyfullframefb 0 20 30 80 src 0 20 29 99 tex 100 100"},
        {"all edges",
         {10, 10, 89, 89},
         "ScreenSpaceRectangle dev/copyfullframefb 10 10 80 80 src 10 10 89 89 tex 100 100"},
        {"outside to the right", {100, 0, 199, 99}, nullptr},
        {"outside above", {0, -50, 99, -1}, nullptr},
    };
    for (const Case& c : cases) {
        m_engine.frameLog.clear();
        View_DrawScreenRectClipped(material, 0, 0, 100, 100, 0.0f, 0.0f, 99.0f, 99.0f, 100, 100, c.clip);
        const std::vector<std::string> expected =
            c.drawn ? std::vector<std::string>{c.drawn} : std::vector<std::string>{};
        EXPECT_EQ(Lines({"ScreenSpaceRectangle"}), expected) << c.what;
    }
}

TEST_F(PostProcessTest, APassTableHonoursItsConditionsAndRestoresTheTarget) {
    // A row holds a condition mode, its variable, the material, the target and the source. Mode 1
    // runs while the variable is set, 2 while it is zero and 0 regardless. The trailing 2, 2 halve
    // the drawn area to 128 x 96, and 2, 1 halve the source width but not its height. The empty
    // row ends the table, which is passed without a length.
    PostProcessPass table[] = {
        {1, &mat_debug_bloom, "dev/blurfilterx", "_rt_SmallFB1", "_rt_SmallFB0"},
        {2, &mat_debug_bloom, "dev/blurfiltery", "_rt_SmallFB0", "_rt_SmallFB1", 2, 2, 2, 1},
        {0, nullptr, "dev/copyfullframefb_vanilla", nullptr, nullptr},
        {},
    };
    // Starting from a named target instead of the back buffer makes the restore visible: the last
    // log line must name this texture again.
    ITexture* start = Mats().FindTexture("_rt_FullFrameFB", "RenderTargets", true);
    Mats().SetRenderTarget(start);

    struct Case {
        const char* what;
        int32_t condition, debug, halfscreen;
        std::vector<std::string> drawn;
    };
    // A null target means the back buffer, and a null source gives a 1 x 1 texture size. In the
    // half-screen case that pass is cut to 512 pixels while the pass into a texture stays whole;
    // its source edge, 511 / 1023 or about 0.4995, is logged as 0.
    const Case cases[] = {
        {"variable zero",
         0,
         0,
         0,
         {"ScreenSpaceRectangle dev/blurfiltery 0 0 128 96 src 0 0 128 191 tex 256 192",
          "ScreenSpaceRectangle dev/copyfullframefb_vanilla 0 0 1024 768 src 0 0 1 1 tex 1 1"}},
        {"variable set",
         1,
         0,
         0,
         {"ScreenSpaceRectangle dev/blurfilterx 0 0 256 192 src 0 0 255 191 tex 256 192",
          "ScreenSpaceRectangle dev/copyfullframefb_vanilla 0 0 1024 768 src 0 0 1 1 tex 1 1"}},
        {"half screen",
         1,
         0,
         1,
         {"ScreenSpaceRectangle dev/blurfilterx 0 0 256 192 src 0 0 255 191 tex 256 192",
          "ScreenSpaceRectangle dev/copyfullframefb_vanilla 0 0 512 768 src 0 0 0 1 tex 1 1"}},
        // The debug grid skips back-buffer passes and shows each target pass
        // at its index's place.
        {"debug grid",
         1,
         1,
         0,
         {"ScreenSpaceRectangle dev/blurfilterx 0 0 256 192 src 0 0 255 191 tex 256 192",
          "ScreenSpaceRectangle dev/blurfilterx 0 200 256 192 src 0 0 255 191 tex 256 192"}},
    };
    for (const Case& c : cases) {
        mat_debug_bloom.SetIntValue(c.condition);
        mat_debug_postprocessing_effects.SetIntValue(c.debug);
        mat_debug_process_halfscreen.SetIntValue(c.halfscreen);
        m_engine.frameLog.clear();
        View_RunPostProcessTable(table, nullptr);
        EXPECT_EQ(Lines({"ScreenSpaceRectangle"}), c.drawn) << c.what;
        ASSERT_FALSE(m_engine.frameLog.empty());
        EXPECT_EQ(m_engine.frameLog.back(), "SetRenderTarget _rt_FullFrameFB 1024x768") << c.what;
    }
    // Each pass found its material once and holds it.
    EXPECT_EQ(Mats().Material("dev/blurfilterx")->References(), 1);
    // The table belongs to this test and its rows hold the cached materials, so their references
    // are given back here before the rows go out of scope. Rows that never ran hold no material.
    for (PostProcessPass& pass : table)
        if (pass.cachedMaterial) pass.cachedMaterial->DecrementReferenceCount();
}

TEST_F(PostProcessTest, TheLevelHoldsTheElevenMaterialsFromFeatureLevel90) {
    const char* const names[] = {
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
    for (int32_t dxLevel : {80, 90}) {
        // The level must be set before the precache starts, as it decides there whether to take
        // references. At 80 none are taken, and the shutdown must then leave the counts at 0
        // instead of driving them below it.
        m_engine.engineClient.dxLevel = dxLevel;
        Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
        for (const char* name : names)
            EXPECT_EQ(Mats().Material(name)->References(), dxLevel >= 90 ? 1 : 0) << name << " " << dxLevel;
        Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
        for (const char* name : names) EXPECT_EQ(Mats().Material(name)->References(), 0) << name;
    }
}

}  // namespace
