/*
 * Runs the downsampling kernels in g_ResampleKernels on small RGBA images and checks the
 * destination bytes and, for the alpha-test rule, the error buffer. The Resampling fixture owns
 * the pixel buffers, the gamma table and the image record that the kernels read. A test calls
 * MakeImage first, then paints texels with Set or Fill, adjusts m_image if it needs other
 * settings, runs a kernel and reads the result with Dest. MakeImage must come before the rest
 * because it resizes the buffers and resets the pointers, flags, scale and thresholds.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "math/resample.h"
#include "mathtest.h"

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// An input image with its destination and the usual gamma table.
class Resampling : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries are linear light on a 0 to 255 scale, not 0 to 1: entry 255 is 255 and entry 128
        // is about 56.
        for (int i = 0; i < 256; ++i) m_table[i] = static_cast<float>(255.0 * std::pow(i / 255.0, 2.2));
    }

    void MakeImage(int srcW, int srcH, int destW, int destH) {
        m_src.assign(static_cast<size_t>(srcW) * srcH * 4, 0);
        // The filler makes a byte that the kernel did not write stand out from a black or clear
        // result.
        m_dest.assign(static_cast<size_t>(destW) * destH * 4, 0xCD);
        // One float per source texel. Starting at -1 means that a later reading of 0 proves the
        // kernel wrote the entry.
        m_error.assign(static_cast<size_t>(srcW) * srcH, -1.0f);
        // assign may move the storage, so both pointers are taken again on each call. A copy of
        // m_image refers to these same buffers.
        m_image.m_pSrc = m_src.data();
        m_image.m_nSrcWidth = srcW;
        m_image.m_nSrcHeight = srcH;
        m_image.m_pDest = m_dest.data();
        m_image.m_nDestWidth = destW;
        m_image.m_nDestHeight = destH;
        m_image.m_flGamma = 2.2f;
        m_image.m_flColorScale = 1.0f;
        // A negative threshold selects the kernels' default, which one opaque tap in four fails
        // and two in four pass.
        m_image.m_flAlphaThreshold = -1.0f;
        m_image.m_flAlphaHiFreqThreshold = -1.0f;
        m_image.m_nFlags = RESAMPLE_CLAMP_S | RESAMPLE_CLAMP_T;
    }

    void Set(int x, int y, Rgba c) {
        // Rows are stored one after another at four bytes per texel, so (1, 1) in a two-wide image
        // starts at byte 12. Coordinates are not checked against the image size.
        uint8_t* p = &m_src[(static_cast<size_t>(y) * m_image.m_nSrcWidth + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    void Fill(Rgba c) {
        for (int y = 0; y < m_image.m_nSrcHeight; ++y)
            for (int x = 0; x < m_image.m_nSrcWidth; ++x) Set(x, y, c);
    }
    Rgba Dest(int x, int y) const {
        const uint8_t* p = &m_dest[(static_cast<size_t>(y) * m_image.m_nDestWidth + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    // A 2x2 box: the uniform kernels read the first weight, the per-tap
    // kernels all four.
    ResampleKernel Box() {
        ResampleKernel k;
        // The kernel points into the fixture and owns nothing. The four weights sum to 1, which
        // keeps overall brightness unchanged.
        k.m_pWeights = m_boxWeights;
        k.m_nWidth = 2;
        k.m_nHeight = 2;
        // Where it is set in these tests, the size factor equals the kernel width divided by the
        // step: 2 / 2 here, and 8 / 4 or 4 / 2 for the wider kernels.
        k.m_nSizeFactor = 1;
        return k;
    }

    bool Run(int kernelIndex, const ResampleKernel& k, int step = 2) {
        // Uses one step for both axes and passes the error buffer, which enables the second
        // alpha-test pass. Tests that want only the first pass call the table directly with a null
        // buffer.
        return g_ResampleKernels[kernelIndex](k, m_image, step, step, m_table, m_error.data());
    }

    float m_table[256];
    float m_boxWeights[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    std::vector<uint8_t> m_src, m_dest;
    std::vector<float> m_error;
    ResampleImage m_image;
};

// Depends on the numbering: uniform kernels must stay below RESAMPLE_PERTAP_GAMMA and per-tap
// kernels at or above it.
bool IsPerTap(int kernelIndex) { return kernelIndex >= RESAMPLE_PERTAP_GAMMA; }

TEST(ResampleTable, HoldsTheSixKernelsInOrder) {
    EXPECT_EQ(g_ResampleKernels[RESAMPLE_UNIFORM_GAMMA], &Resample_UniformGamma);
    EXPECT_EQ(g_ResampleKernels[RESAMPLE_UNIFORM_NORMALMAP], &Resample_UniformNormalMap);
    EXPECT_EQ(g_ResampleKernels[RESAMPLE_UNIFORM_ALPHATEST], &Resample_UniformAlphaTest);
    EXPECT_EQ(g_ResampleKernels[RESAMPLE_PERTAP_GAMMA], &Resample_PerTapGamma);
    EXPECT_EQ(g_ResampleKernels[RESAMPLE_PERTAP_NORMALMAP], &Resample_PerTapNormalMap);
    EXPECT_EQ(g_ResampleKernels[RESAMPLE_PERTAP_ALPHATEST], &Resample_PerTapAlphaTest);
}

TEST_F(Resampling, UniformAreasKeepTheirValuesInEveryKernel) {
    // Alpha is either 0 or 255 in these colours because the alpha-test kernels can output nothing
    // in between. The mid-range colour bytes check that the trip through the gamma table and back
    // loses nothing.
    const Rgba colours[] = {{200, 100, 50, 255}, {0, 0, 0, 0}, {255, 255, 255, 255}, {17, 128, 240, 255}};
    for (int k = 0; k < RESAMPLE_KERNEL_COUNT; ++k)
        for (const Rgba& c : colours) {
            MakeImage(8, 8, 4, 4);
            Fill(c);
            ASSERT_TRUE(Run(k, Box())) << k;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const Rgba d = Dest(x, y);
                    EXPECT_EQ(d.r, c.r) << k;
                    EXPECT_EQ(d.g, c.g) << k;
                    EXPECT_EQ(d.b, c.b) << k;
                    EXPECT_EQ(d.a, c.a) << k;
                }
        }
}

TEST_F(Resampling, GammaRuleAveragesInLinearLight) {
    MakeImage(2, 2, 1, 1);
    // Red and green are lit in two texels of four and blue in one, so their linear means are 0.5,
    // 0.5 and 0.25.
    Set(0, 0, {255, 0, 255, 0});
    Set(1, 0, {0, 255, 0, 255});
    Set(0, 1, {255, 0, 0, 0});
    Set(1, 1, {0, 255, 0, 255});
    ASSERT_TRUE(Run(RESAMPLE_UNIFORM_GAMMA, Box(), 2));
    const int half = static_cast<int>(std::pow(0.5, 1.0 / 2.2) * 255.0 + 0.5);      // 186, not 128
    const int quarter = static_cast<int>(std::pow(0.25, 1.0 / 2.2) * 255.0 + 0.5);  // 136
    const Rgba d = Dest(0, 0);
    EXPECT_EQ(d.r, half);
    EXPECT_EQ(d.g, half);
    EXPECT_EQ(d.b, quarter);
    EXPECT_EQ(d.a, 128);  // alpha stays linear: 127.5 rounds up

    // The colour scale brightens before the curve and saturates at 255.
    m_image.m_flColorScale = 4.0f;
    ASSERT_TRUE(Run(RESAMPLE_UNIFORM_GAMMA, Box(), 2));
    // Red's linear mean of 0.5 becomes 2.0, past full scale.
    EXPECT_EQ(Dest(0, 0).r, 255);
}

TEST_F(Resampling, NormalMapRuleAveragesBytesAndClamps) {
    MakeImage(2, 2, 1, 1);
    Set(0, 0, {100, 255, 0, 10});
    Set(1, 0, {200, 255, 0, 20});
    Set(0, 1, {100, 255, 0, 30});
    Set(1, 1, {200, 255, 0, 40});
    ASSERT_TRUE(Run(RESAMPLE_UNIFORM_NORMALMAP, Box(), 2));
    Rgba d = Dest(0, 0);
    EXPECT_EQ(d.r, 150);
    EXPECT_EQ(d.g, 255);
    EXPECT_EQ(d.b, 0);
    EXPECT_EQ(d.a, 25);
    // Scaled about 127: out-of-range results saturate instead of wrapping.
    m_image.m_flColorScale = 2.0f;
    ASSERT_TRUE(Run(RESAMPLE_UNIFORM_NORMALMAP, Box(), 2));
    d = Dest(0, 0);
    // 127 + (150 - 127) * 2 is 173. Green would reach 383 and blue -127, so they stop at 255 and
    // 0.
    EXPECT_EQ(d.r, 173);
    EXPECT_EQ(d.g, 255);
    EXPECT_EQ(d.b, 0);
}

TEST_F(Resampling, AlphaTestCountsOpaqueTaps) {
    const struct {
        // The share of opaque taps is compared with the threshold, and equality passes: one tap of
        // four meets 0.25 and four meet 1.0, while two give 0.5 and fail 0.6.
        int opaqueTaps;
        float threshold;
        uint8_t expected;
    } cases[] = {
        {0, -1.0f, 0}, {1, -1.0f, 0},  {2, -1.0f, 255}, {4, -1.0f, 255},  // default 102 of 255
        {2, 0.6f, 0},  {3, 0.6f, 255}, {1, 0.25f, 255}, {4, 1.0f, 255},
    };
    for (int k : {RESAMPLE_UNIFORM_ALPHATEST, RESAMPLE_PERTAP_ALPHATEST})
        for (const auto& c : cases) {
            MakeImage(2, 2, 1, 1);
            // The first opaqueTaps texels get alpha 193 and the others 192, which pins the cutoff:
            // 193 counts as opaque and 192 does not.
            for (int i = 0; i < 4; ++i)
                Set(i % 2, i / 2, {50, 60, 70, static_cast<uint8_t>(i < c.opaqueTaps ? 193 : 192)});
            m_image.m_flAlphaThreshold = c.threshold;
            // With no error buffer there is no second pass, so the alpha shows the threshold
            // decision alone.
            ASSERT_TRUE(g_ResampleKernels[k](Box(), m_image, 2, 2, m_table, nullptr));
            EXPECT_EQ(Dest(0, 0).a, c.expected) << c.opaqueTaps << " " << c.threshold;
            EXPECT_EQ(Dest(0, 0).r, 50);
        }
}

// Half opaque, half clear, with a kernel wider than the step: the areas keep
// 255 and 0, and the error buffer holds what each texel's test got wrong.
TEST_F(Resampling, AlphaTestKeepsOpaqueAndClearAreas) {
    for (int k : {RESAMPLE_UNIFORM_ALPHATEST, RESAMPLE_PERTAP_ALPHATEST}) {
        MakeImage(16, 8, 4, 2);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) Set(x, y, {90, 90, 90, static_cast<uint8_t>(x < 8 ? 255 : 0)});
        // Sixty-four equal weights serve both kinds of kernel, since the per-tap one reads the
        // whole array.
        std::vector<float> weights(64, 1.0f / 64.0f);
        ResampleKernel wide;
        wide.m_pWeights = weights.data();
        wide.m_nWidth = 8;
        wide.m_nHeight = 8;
        wide.m_nSizeFactor = 2;
        ASSERT_TRUE(g_ResampleKernels[k](wide, m_image, 4, 4, m_table, m_error.data()));
        for (int y = 0; y < 2; ++y) {
            // Only the outer columns are checked, because the windows of columns 1 and 2 straddle
            // the border between the halves.
            EXPECT_EQ(Dest(0, y).a, 255) << k;
            EXPECT_EQ(Dest(3, y).a, 0) << k;
        }
        for (float e : m_error) EXPECT_EQ(e, 0.0f);
    }
}

TEST_F(Resampling, AlphaTestSecondPassRepairsABadThreshold) {
    // A threshold of 0 passes every texel; the second pass turns the clear
    // area back to clear because the opposite alpha matches it exactly.
    MakeImage(8, 4, 4, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) Set(x, y, {1, 2, 3, static_cast<uint8_t>(x < 4 ? 255 : 0)});
    m_image.m_flAlphaThreshold = 0.0f;
    ASSERT_TRUE(Run(RESAMPLE_UNIFORM_ALPHATEST, Box()));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Dest(x, y).a, x < 2 ? 255 : 0) << x << " " << y;
    for (float e : m_error) EXPECT_EQ(e, 0.0f);

    // Without the error buffer there is no second pass.
    ASSERT_TRUE(g_ResampleKernels[RESAMPLE_UNIFORM_ALPHATEST](Box(), m_image, 2, 2, m_table, nullptr));
    // The buffer still holds 0 here from the previous run, so 255 shows that this run rewrote it:
    // a share of 0 meets a threshold of 0.
    EXPECT_EQ(Dest(3, 0).a, 255);

    // A mixed footprint below the error threshold keeps its first answer and
    // records its error.
    MakeImage(2, 2, 1, 1);
    // MakeImage has restored the default threshold. Three taps of four are opaque, so the output
    // is 255; the last texel, with alpha 155, is then wrong by 255 - 155 = 100.
    Set(0, 0, {0, 0, 0, 255});
    Set(1, 0, {0, 0, 0, 255});
    Set(0, 1, {0, 0, 0, 255});
    Set(1, 1, {0, 0, 0, 155});
    ASSERT_TRUE(Run(RESAMPLE_UNIFORM_ALPHATEST, Box()));
    EXPECT_EQ(Dest(0, 0).a, 255);
    EXPECT_EQ(m_error[0], 0.0f);
    EXPECT_EQ(m_error[3], 100.0f);
}

TEST_F(Resampling, WrapOrClampAtTheEdges) {
    // Only the last column and the last row are lit; a window reaching one
    // texel before the first sees them only when wrapping.
    std::vector<float> weights(16, 1.0f / 16.0f);
    ResampleKernel wide;
    wide.m_pWeights = weights.data();
    wide.m_nWidth = 4;
    wide.m_nHeight = 4;
    wide.m_nSizeFactor = 2;
    const struct {
        uint32_t flags;
        bool seesColumn, seesRow;
    } cases[] = {{RESAMPLE_CLAMP_S | RESAMPLE_CLAMP_T, false, false},
                 {RESAMPLE_CLAMP_T, true, false},
                 {RESAMPLE_CLAMP_S, false, true},
                 {0, true, true}};
    for (const auto& c : cases) {
        MakeImage(4, 4, 2, 2);
        for (int i = 0; i < 4; ++i) {
            Set(3, i, {255, 0, 0, 255});
            Set(i, 3, {0, 255, 0, 255});
        }
        // The corner belongs to both lit edges, so it is blanked and cannot count for either.
        Set(3, 3, {0, 0, 0, 0});
        m_image.m_nFlags = c.flags;
        // The normal-map rule averages plain bytes, so a single wrapped column shows up clearly: 4
        // taps * 255 / 16 is about 64, or about 48 when the blank corner is among them.
        ASSERT_TRUE(Run(RESAMPLE_UNIFORM_NORMALMAP, wide));
        // Window of destination (0, 0): columns and rows -1 .. 2.
        EXPECT_EQ(Dest(0, 0).r > 0, c.seesColumn) << c.flags;
        EXPECT_EQ(Dest(0, 0).g > 0, c.seesRow) << c.flags;
    }
}

TEST_F(Resampling, PerTapKernelsSkipZeroWeights) {
    MakeImage(2, 2, 1, 1);
    m_table[77] = std::numeric_limits<float>::quiet_NaN();  // would poison any sum it entered
    Set(0, 0, {10, 20, 30, 40});
    Set(1, 0, {77, 77, 77, 77});
    Set(0, 1, {77, 77, 77, 77});
    Set(1, 1, {77, 77, 77, 77});
    // A zero weight does not cancel a NaN, since 0 times NaN is still NaN. The kernel has to skip
    // the tap rather than multiply by its weight.
    const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    ResampleKernel k;
    k.m_pWeights = weights;
    k.m_nWidth = 2;
    k.m_nHeight = 2;
    ASSERT_TRUE(Run(RESAMPLE_PERTAP_GAMMA, k));
    const Rgba d = Dest(0, 0);
    EXPECT_EQ(d.r, 10);
    EXPECT_EQ(d.g, 20);
    EXPECT_EQ(d.b, 30);
    EXPECT_EQ(d.a, 40);
}

TEST_F(Resampling, RefusesRecordsItCannotFilter) {
    MakeImage(4, 4, 2, 2);
    // Snapshot that shows the refused calls wrote nothing. It must be compared before the accepted
    // run at the end, which does write.
    const std::vector<uint8_t> before = m_dest;
    ResampleKernel k = Box();
    EXPECT_FALSE(g_ResampleKernels[RESAMPLE_UNIFORM_GAMMA](k, m_image, 0, 2, m_table, nullptr));
    EXPECT_FALSE(g_ResampleKernels[RESAMPLE_UNIFORM_GAMMA](k, m_image, 2, 2, nullptr, nullptr));
    EXPECT_FALSE(g_ResampleKernels[RESAMPLE_PERTAP_ALPHATEST](k, m_image, 2, -1, m_table, nullptr));
    ResampleKernel noWeights = k;
    noWeights.m_pWeights = nullptr;
    // This kernel needs no gamma table, so the refusal can only come from the missing weights. The
    // missing source below is isolated in the same way.
    EXPECT_FALSE(g_ResampleKernels[RESAMPLE_UNIFORM_NORMALMAP](noWeights, m_image, 2, 2, nullptr, nullptr));
    ResampleImage noSource = m_image;
    noSource.m_pSrc = nullptr;
    EXPECT_FALSE(g_ResampleKernels[RESAMPLE_UNIFORM_NORMALMAP](k, noSource, 2, 2, nullptr, nullptr));
    ResampleImage empty = m_image;
    empty.m_nSrcWidth = 0;
    EXPECT_FALSE(g_ResampleKernels[RESAMPLE_PERTAP_GAMMA](k, empty, 2, 2, m_table, nullptr));
    EXPECT_EQ(m_dest, before);
    // The normal-map rule needs no table.
    EXPECT_TRUE(g_ResampleKernels[RESAMPLE_UNIFORM_NORMALMAP](k, m_image, 2, 2, nullptr, nullptr));
}

// A fixed gradient through every kernel: the bytes are the contract.
TEST_F(Resampling, GradientBytes) {
    // Unequal weights fix the tap order as row by row. For destination (0, 0) the red taps are 0,
    // 80, 0, 80, giving 80 * (0.2 + 0.4) = 48, which the scale about 127 turns into 40.
    const float perTap[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // One row per kernel, in table order, holding the four RGBA texels. The alpha-test rows repeat
    // the colours of the gamma rows and differ only in alpha.
    const uint8_t expected[RESAMPLE_KERNEL_COUNT][16] = {
        {61, 65, 21, 40, 214, 65, 72, 120, 61, 202, 72, 120, 214, 202, 187, 200},
        {31, 42, 0, 40, 207, 42, 38, 120, 31, 196, 38, 120, 207, 196, 171, 200},
        {61, 65, 21, 0, 214, 65, 72, 0, 61, 202, 72, 0, 214, 202, 187, 255},
        {66, 76, 25, 52, 222, 76, 86, 132, 66, 216, 83, 132, 222, 216, 181, 212},
        {40, 57, 3, 52, 216, 57, 60, 132, 40, 211, 52, 132, 216, 211, 159, 212},
        {66, 76, 25, 0, 222, 76, 86, 0, 66, 216, 83, 0, 222, 216, 181, 255},
    };
    for (int k = 0; k < RESAMPLE_KERNEL_COUNT; ++k) {
        MakeImage(4, 4, 2, 2);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                Set(x, y,
                    {static_cast<uint8_t>(x * 80), static_cast<uint8_t>(y * 70 + 15),
                     static_cast<uint8_t>((x * y * 37) & 255), static_cast<uint8_t>((x + y) * 40)});
        // Wrapping is on, but a two-wide box moved by two stays inside the image, so the edges
        // play no part.
        m_image.m_nFlags = 0;
        ResampleKernel kernel = Box();
        if (IsPerTap(k)) kernel.m_pWeights = perTap;
        kernel.m_nWidth = 2;
        kernel.m_nHeight = 2;
        m_image.m_flColorScale = 1.1f;
        // In the last texel three of the four alphas (160, 200, 200, 240) are opaque, so 0.75
        // passes 0.3 and gives 255. The other texels have no opaque tap.
        m_image.m_flAlphaThreshold = 0.3f;
        ASSERT_TRUE(Run(k, kernel));
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m_dest[i], expected[k][i]) << "kernel " << k << " byte " << i;
    }
}

}  // namespace
