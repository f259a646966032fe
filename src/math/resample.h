// Kernel filters that shrink an RGBA image (r, g, b, a bytes) by integer
// steps, as mip levels are built: three output rules (gamma-correct colour,
// normal map, alpha-tested colour) crossed with two weightings (one weight for
// every tap, or one weight per tap).
#pragma once
#include <cstdint>

struct ResampleKernel {
    // One weight for the uniform kernels, width * height (row-major) for the
    // per-tap kernels; taps of weight exactly 0 are skipped.
    const float* m_pWeights = nullptr;
    int32_t m_nWidth = 0;   // taps
    int32_t m_nHeight = 0;  // taps
    int32_t m_nSizeFactor = 1;
};

enum ResampleFlags : uint32_t {
    RESAMPLE_CLAMP_S = 0x08,  // clamp input columns; otherwise wrap (power-of-two widths)
    RESAMPLE_CLAMP_T = 0x10,  // clamp input rows; otherwise wrap (power-of-two heights)
};

struct ResampleImage {
    const uint8_t* m_pSrc = nullptr;
    int32_t m_nSrcWidth = 0;
    int32_t m_nSrcHeight = 0;
    uint8_t* m_pDest = nullptr;
    int32_t m_nDestWidth = 0;
    int32_t m_nDestHeight = 0;
    float m_flGamma = 2.2f;
    float m_flColorScale = 1.0f;
    // Coverage needed for an opaque texel, 0..1; negative selects 0.4.
    float m_flAlphaThreshold = -1.0f;
    // Alpha-tested kernels: mean alpha error, 0..1, above which a texel's
    // test is revisited; negative selects 0.4.
    float m_flAlphaHiFreqThreshold = -1.0f;
    uint32_t m_nFlags = 0;
};

// `pGammaToLinear` maps a colour byte to the linear value that is summed
// (unused by the normal-map rule). `pAlphaError` is an input-sized buffer the
// alpha-tested kernels use for their second pass; null skips that pass.
// False, with nothing written, when the records describe no valid filtering.
using ResampleKernelFunc = bool (*)(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                                    int32_t stepY, const float* pGammaToLinear, float* pAlphaError);

bool Resample_UniformGamma(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                           int32_t stepY, const float* pGammaToLinear, float* pAlphaError);
bool Resample_UniformNormalMap(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                               int32_t stepY, const float* pGammaToLinear, float* pAlphaError);
bool Resample_UniformAlphaTest(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                               int32_t stepY, const float* pGammaToLinear, float* pAlphaError);
bool Resample_PerTapGamma(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                          int32_t stepY, const float* pGammaToLinear, float* pAlphaError);
bool Resample_PerTapNormalMap(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                              int32_t stepY, const float* pGammaToLinear, float* pAlphaError);
bool Resample_PerTapAlphaTest(const ResampleKernel& kernel, const ResampleImage& image, int32_t stepX,
                              int32_t stepY, const float* pGammaToLinear, float* pAlphaError);

enum ResampleKernelIndex : int32_t {
    RESAMPLE_UNIFORM_GAMMA = 0,
    RESAMPLE_UNIFORM_NORMALMAP,
    RESAMPLE_UNIFORM_ALPHATEST,
    RESAMPLE_PERTAP_GAMMA,
    RESAMPLE_PERTAP_NORMALMAP,
    RESAMPLE_PERTAP_ALPHATEST,
    RESAMPLE_KERNEL_COUNT,
};

extern const ResampleKernelFunc g_ResampleKernels[RESAMPLE_KERNEL_COUNT];
