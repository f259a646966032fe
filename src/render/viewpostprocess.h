// HDR post-processing of a finished view: automatic exposure from the
// luminance histogram, the tone-map scale smoothing and bloom, with float
// HDR, integer HDR or none.
#pragma once
#include <cstdint>

#include "render/luminancehistogram.h"

class ConVar;
class ITexture;

// The exposure limits and bloom scale a level-design entity may impose; the
// tone-map controller writes it after each update and clears the three
// flags when it goes away.
struct ToneMapOverrides {
    uint8_t m_bUseCustomAutoExposureMin = 0;
    uint8_t m_bUseCustomAutoExposureMax = 0;
    uint8_t m_bUseCustomBloomScale = 0;
    float m_flCustomAutoExposureMin = 0.0f;
    float m_flCustomAutoExposureMax = 0.0f;
    float m_flCustomBloomScale = 0.0f;
    float m_flCustomBloomScaleMinimum = 0.0f;  // kept for the entity; nothing reads it
};
extern ToneMapOverrides g_ToneMapOverrides;

// Screen-space passes run in order by View_RunPostProcessTable; a table
// ends with an entry whose material name is null.
struct PostProcessPass {
    // 1: run only while the variable is non-zero; 2: only while it is zero;
    // anything else: always.
    int32_t conditionKind = 0;
    ConVar* conditionVar = nullptr;
    const char* materialName = nullptr;
    const char* destTarget = nullptr;   // null: the back buffer
    const char* inputTarget = nullptr;  // null: a 0..1 texture quad
    int32_t destXDivisor = 1, destYDivisor = 1;
    int32_t inputXDivisor = 1, inputYDivisor = 1;
    IMaterial* cachedMaterial = nullptr;  // one reference while held
};
extern PostProcessPass g_BloomPasses[];
extern PostProcessPass g_NoBloomPasses[];
extern PostProcessPass g_VanillaPasses[];

// Inclusive pixel rectangle a pass is clipped to.
struct PostProcessClip {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What carries from one post-processed frame to the next.
struct PostProcessState {
    static constexpr int32_t kToneMapHistory = 10;
    float smoothedBloomScale = 1.0f;
    float toneMapHistory[kToneMapHistory] = {};  // oldest first
    int32_t toneMapSamples = 0;
    int32_t debugBloomFrame = 0;  // 0..63, moves the test square
};
PostProcessState& View_PostProcessState();
// The one histogram every view meters with.
LuminanceHistogram& View_LuminanceHistogram();

// The hardware's HDR type; HDR_TYPE_NONE without a hardware config.
int32_t HdrType();
// The engine's DirectX support level; 0 without an engine client.
int32_t DxLevel();

// The whole step over the view rectangle.
void View_DoPostProcessing(int32_t x, int32_t y, int32_t width, int32_t height);
// Empties the tone-map history and sets the material system's scale
// (level start, a new observer target, the tone-map controller).
void View_ResetToneMapping(float scale);
// Sets "mat_hdr_tonemapscale" to value, then, once ten samples are kept,
// to their weighted average within the limits.
void View_SmoothToneMapScale(float value, float minimum, float maximum);
void View_RunPostProcessTable(PostProcessPass* table, const PostProcessClip* clip);
// Draws a screen-space rectangle of the material, cut to the clip
// rectangle with the texture coordinates following the cut edges.
void View_DrawScreenRectClipped(IMaterial* material, int32_t destX, int32_t destY, int32_t width,
                                int32_t height, float srcLeft, float srcTop, float srcRight, float srcBottom,
                                int32_t textureWidth, int32_t textureHeight, const PostProcessClip& clip);
// Null: the back buffer.
void View_SetRenderTargetAndViewport(ITexture* texture);
// True while "mat_show_ab_hdr" splits the screen and the hardware has HDR.
bool View_ShowABSplit();
// Drops the passes' material references (level end, tests).
void View_ReleasePostProcessMaterials();

extern ConVar mat_hdr_level;
extern ConVar mat_bloomscale;
extern ConVar mat_bloomamount_rate;
extern ConVar mat_non_hdr_bloom_scalefactor;
extern ConVar mat_force_bloom;
extern ConVar mat_disable_bloom;
extern ConVar mat_debug_bloom;
extern ConVar mat_dynamic_tonemapping;
extern ConVar mat_show_histogram;
extern ConVar mat_show_ab_hdr;
extern ConVar mat_tonemapping_occlusion_use_stencil;
extern ConVar mat_debug_autoexposure;
extern ConVar mat_autoexposure_max;
extern ConVar mat_autoexposure_min;
extern ConVar mat_hdr_tonemapscale;
extern ConVar mat_exposure_center_region_x;
extern ConVar mat_exposure_center_region_y;
extern ConVar mat_exposure_center_region_x_flashlight;
extern ConVar mat_exposure_center_region_y_flashlight;
extern ConVar mat_debug_postprocessing_effects;
extern ConVar mat_debug_process_halfscreen;
