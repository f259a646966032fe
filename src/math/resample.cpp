/*
 * Shrinks four-byte-per-texel images by whole steps, weighting a window of source texels for each
 * destination texel. One template does the work: its flag chooses a single shared weight or a
 * weight per tap, and its rule decides how colour and alpha are summed and written. The exported
 * functions are its six instantiations, also gathered in a table so that a caller can choose one
 * by index. Arguments are checked before anything is written, and the alpha-test rule can end with
 * a second pass over the finished alpha.
 */
#include "math/resample.h"

#include <cmath>

namespace {

// Gamma averages colour in linear light, NormalMap works on the raw bytes around 127, and
// AlphaTest treats colour as Gamma does but writes alpha as 0 or 255.
enum class OutputRule { Gamma, NormalMap, AlphaTest };

// Alpha thresholds are fractions of full coverage; negative picks 0.4.
inline float ThresholdBytes(float fraction) { return fraction < 0.0f ? 102.0f : fraction * 255.0f; }

// Float-side clamping, so that no out-of-range value reaches an integer conversion.
inline uint8_t ClampTruncate(float v) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// Clamping repeats the edge texel. Wrapping masks with size - 1, which needs a power-of-two size
// and also handles negatives: for size 8, -1 becomes 7 and 9 becomes 1.
inline int64_t MapCoordinate(int64_t c, int32_t size, bool clamp) {
    if (clamp) return c < 0 ? 0 : (c >= size ? size - 1 : c);
    return c & static_cast<int64_t>(size - 1);
}

// The gamma table is required only by rules that look colours up in it, so normal maps may pass
// null.
bool ValidSetup(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX, int32_t stepY,
                const float* table, bool needsTable) {
    if (!kernel.m_pWeights || kernel.m_nWidth <= 0 || kernel.m_nHeight <= 0) return false;
    if (!image.m_pSrc || !image.m_pDest) return false;
    if (image.m_nSrcWidth <= 0 || image.m_nSrcHeight <= 0 || image.m_nDestWidth <= 0 ||
        image.m_nDestHeight <= 0)
        return false;
    if (stepX <= 0 || stepY <= 0) return false;
    if (needsTable && !table) return false;
    return true;
}

// Revisits the alpha test where it misrepresents its source texels: each
// destination alpha is spread over its footprint in the error buffer as the
// absolute difference from the input alpha; where the mean error of a
// footprint exceeds the threshold and the opposite alpha would match the
// input better, the opposite alpha is taken. Uniform areas always end at
// the input's own 0 or 255.
void AlphaTestSecondPass(const ResampleImage& image, int32_t stepX, int32_t stepY, float* error) {
    const int32_t srcW = image.m_nSrcWidth, srcH = image.m_nSrcHeight;
    const float threshold = ThresholdBytes(image.m_flAlphaHiFreqThreshold);
    for (int64_t n = 0; n < static_cast<int64_t>(srcW) * srcH; ++n) error[n] = 0.0f;

    for (int32_t i = 0; i < image.m_nDestHeight; ++i) {
        for (int32_t j = 0; j < image.m_nDestWidth; ++j) {
            uint8_t* dest = image.m_pDest + (static_cast<int64_t>(i) * image.m_nDestWidth + j) * 4;
            const int64_t x0 = static_cast<int64_t>(j) * stepX, y0 = static_cast<int64_t>(i) * stepY;
            // The footprint is cut off at the source edge, and one wholly outside is skipped, so
            // count below cannot be zero.
            const int64_t x1 = x0 + stepX < srcW ? x0 + stepX : srcW;
            const int64_t y1 = y0 + stepY < srcH ? y0 + stepY : srcH;
            if (x0 >= x1 || y0 >= y1) continue;

            const float alpha = dest[3];
            const float opposite = 255.0f - alpha;
            float kept = 0.0f, flipped = 0.0f;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    const float src = image.m_pSrc[(y * srcW + x) * 4 + 3];
                    error[y * srcW + x] = std::fabs(alpha - src);
                    kept += std::fabs(alpha - src);
                    flipped += std::fabs(opposite - src);
                }
            const float count = static_cast<float>((x1 - x0) * (y1 - y0));
            // Both conditions must hold. For source alphas 200, 200, 0, 0 and a kept value of 255,
            // the errors sum to 620, a mean of 155 against the default 102; the opposite value
            // gives 400, so alpha flips to 0.
            if (kept / count > threshold && flipped < kept) {
                dest[3] = static_cast<uint8_t>(opposite);
                for (int64_t y = y0; y < y1; ++y)
                    for (int64_t x = x0; x < x1; ++x)
                        error[y * srcW + x] = std::fabs(opposite - image.m_pSrc[(y * srcW + x) * 4 + 3]);
            }
        }
    }
}

// Source and destination must not overlap, because source texels are still read after earlier
// destination texels have been written.
template <bool kPerTap, OutputRule kRule>
bool Resample(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX, int32_t stepY,
              const float* table, float* alphaError) {
    if (!ValidSetup(kernel, image, stepX, stepY, table, kRule != OutputRule::NormalMap)) return false;

    const int32_t srcW = image.m_nSrcWidth, srcH = image.m_nSrcHeight;
    const bool clampS = (image.m_nFlags & RESAMPLE_CLAMP_S) != 0;
    const bool clampT = (image.m_nFlags & RESAMPLE_CLAMP_T) != 0;
    const int64_t f = kernel.m_nSizeFactor;
    // Centres a window of step * f texels on the destination texel's footprint. With stepX 2 and f
    // 2 this is 1 - 2 = -1, so a kernel 4 wide reads texels -1 to 2 around the footprint 0 to 1.
    // Negative starts are resolved by MapCoordinate.
    const int64_t firstX = (stepX >> 1) - ((stepX * f) >> 1);
    const int64_t firstY = (stepY >> 1) - ((stepY * f) >> 1);
    const float invGamma = 1.0f / image.m_flGamma;
    const float alphaThreshold = ThresholdBytes(image.m_flAlphaThreshold);

    for (int32_t i = 0; i < image.m_nDestHeight; ++i) {
        for (int32_t j = 0; j < image.m_nDestWidth; ++j) {
            const int64_t startX = firstX + static_cast<int64_t>(j) * stepX;
            const int64_t startY = firstY + static_cast<int64_t>(i) * stepY;
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float coverage = 0.0f;

            for (int32_t ky = 0; ky < kernel.m_nHeight; ++ky) {
                const int64_t row = MapCoordinate(startY + ky, srcH, clampT);
                for (int32_t kx = 0; kx < kernel.m_nWidth; ++kx) {
                    float w;
                    if constexpr (kPerTap) {
                        w = kernel.m_pWeights[static_cast<int64_t>(ky) * kernel.m_nWidth + kx];
                        // A zero weight adds nothing, so the texel fetch is skipped.
                        if (w == 0.0f) continue;
                    } else {
                        // Every tap shares the first weight, making a box filter; for 16 taps a
                        // weight of 1/16 gives the plain average.
                        w = kernel.m_pWeights[0];
                    }
                    const int64_t col = MapCoordinate(startX + kx, srcW, clampS);
                    const uint8_t* px = image.m_pSrc + (row * srcW + col) * 4;
                    for (int c = 0; c < 3; ++c) {
                        // A byte indexes the table, so it needs 256 entries. They are taken as
                        // linear values on a 0 to 255 scale, since the sum is divided by 255
                        // before the power below.
                        if constexpr (kRule == OutputRule::NormalMap)
                            sum[c] += w * static_cast<float>(px[c]);
                        else
                            sum[c] += w * table[px[c]];
                    }
                    sum[3] += w * static_cast<float>(px[3]);
                    if constexpr (kRule == OutputRule::AlphaTest) {
                        // Counts the weighted share of texels with alpha above 192, scaled to 255,
                        // rather than averaging alpha. With four taps of 0.25, one such texel
                        // gives 63.75 and fails the default 102, while two give 127.5 and pass.
                        if (px[3] > 192) coverage += 255.0f * w;
                    }
                }
            }

            uint8_t* dest = image.m_pDest + (static_cast<int64_t>(i) * image.m_nDestWidth + j) * 4;
            for (int c = 0; c < 3; ++c) {
                if constexpr (kRule == OutputRule::NormalMap) {
                    // Clamped: a wrapped byte would flip the normal's direction.
                    dest[c] = ClampTruncate((sum[c] - 127.0f) * image.m_flColorScale + 127.0f);
                } else if (sum[c] <= 0.0f) {
                    // Negative weights can bring the sum below zero, and pow of a negative base
                    // with a fractional exponent is NaN.
                    dest[c] = 0;
                } else {
                    // With gamma 2.2 and scale 1, a sum of 127.5 gives 0.5, whose power is about
                    // 0.73, and the stored byte is 186.
                    const float linear = sum[c] * image.m_flColorScale / 255.0f;
                    dest[c] = ClampTruncate(std::pow(linear, invGamma) * 255.0f + 0.5f);
                }
            }
            if constexpr (kRule == OutputRule::AlphaTest)
                dest[3] = coverage >= alphaThreshold ? 255 : 0;
            else
                dest[3] = ClampTruncate(sum[3] + 0.5f);
        }
    }

    if constexpr (kRule == OutputRule::AlphaTest) {
        // A null error buffer skips the second pass, leaving the coverage result as it stands.
        if (alphaError) AlphaTestSecondPass(image, stepX, stepY, alphaError);
    }
    return true;
}

}  // namespace

bool Resample_UniformGamma(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                           int32_t stepY, const float* pGammaToLinear, float* pAlphaError) {
    return Resample<false, OutputRule::Gamma>(kernel, image, stepX, stepY, pGammaToLinear, pAlphaError);
}

// The table argument is not read here; it is kept so that the signature fits the function table.
bool Resample_UniformNormalMap(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                               int32_t stepY, const float* pGammaToLinear, float* pAlphaError) {
    return Resample<false, OutputRule::NormalMap>(kernel, image, stepX, stepY, pGammaToLinear, pAlphaError);
}

bool Resample_UniformAlphaTest(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                               int32_t stepY, const float* pGammaToLinear, float* pAlphaError) {
    return Resample<false, OutputRule::AlphaTest>(kernel, image, stepX, stepY, pGammaToLinear, pAlphaError);
}

bool Resample_PerTapGamma(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                          int32_t stepY, const float* pGammaToLinear, float* pAlphaError) {
    return Resample<true, OutputRule::Gamma>(kernel, image, stepX, stepY, pGammaToLinear, pAlphaError);
}

bool Resample_PerTapNormalMap(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                              int32_t stepY, const float* pGammaToLinear, float* pAlphaError) {
    return Resample<true, OutputRule::NormalMap>(kernel, image, stepX, stepY, pGammaToLinear, pAlphaError);
}

bool Resample_PerTapAlphaTest(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                              int32_t stepY, const float* pGammaToLinear, float* pAlphaError) {
    return Resample<true, OutputRule::AlphaTest>(kernel, image, stepX, stepY, pGammaToLinear, pAlphaError);
}

// Uniform versions come first, then per-tap ones, each group in OutputRule order, so a per-tap
// entry sits three after its uniform twin. Reordering would silently change which filter an index
// selects.
const ResampleKernelFunc g_ResampleKernels[RESAMPLE_KERNEL_COUNT] = {
    &Resample_UniformGamma, &Resample_UniformNormalMap, &Resample_UniformAlphaTest,
    &Resample_PerTapGamma,  &Resample_PerTapNormalMap,  &Resample_PerTapAlphaTest,
};
