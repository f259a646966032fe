// The module's shaders, in the order the material system lists them, then the
// module's registration. Both must stay in this one file: static objects of
// one file come to life in file order, so each shader lists itself before the
// next and the registration comes last.
//
// Each shader lives in a namespace of its own name, defined in this order:
// its parameter list, its own parameter records (indexes 12 up, in the order
// written), its pass row and then the shader object, which lists itself in
// the module. The rows say, in the terms of screenpasstable.h, which stages
// the shadow pass turns on, which programs it sets, which textures the
// dynamic pass binds and which constants it sets; w and h are the back-buffer
// width and height.
#include "screenfx/screenpasstable.h"

// The tables name the pass vocabulary without its namespace. The names are
// brought into this file's own namespace, so that the next file of a unity
// batch does not see them.
namespace screenshaders {

using screenfx::Flt;
using screenfx::kOverH;
using screenfx::kOverW;
using screenfx::Lit;
using screenfx::P;
using screenfx::Pair;
using screenfx::PassSpec;
using screenfx::PassTableShader;
using screenfx::PSplat;
using screenfx::Rgb;
using screenfx::V;

namespace {

// The pair of programs of one program base, shipped outside the module.
#define SCREEN_PROGRAMS(base) base "_vs20", base "_ps20"

constexpr const char* kUsingPixelShaderHelp =
    "Tells to client code whether the shader is using DX8 vertex/pixel shaders or not";
constexpr int32_t kFloat = SHADER_PARAM_TYPE_FLOAT;
constexpr int32_t kBool = SHADER_PARAM_TYPE_BOOL;
constexpr int32_t kColor = SHADER_PARAM_TYPE_COLOR;
constexpr int32_t kName = SHADER_PARAM_TYPE_STRING;

}  // namespace

// ---- qm_bloom_blur_x ----

namespace qm_bloom_blur_x {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
ShaderParamRecord s_BLURTEXTURE(s_params, "$BLURTEXTURE", "", kName, "_rt_SmallHDR0");
// The x blur has no programs of its own: it runs the y blur's with a
// horizontal offset.
constexpr PassSpec kPass = {
    SCREEN_PROGRAMS("qm_bloom_blur_y"),
    1,
    1,
    {{1, &s_BLURTEXTURE}},
    2,
    {V(38, 2, Lit(3, kOverW)), P(0, 2, Flt(s_FILTERSIZE, kOverW), Flt(s_FILTERSIZE, kOverH))}};
PassTableShader s_shader("qm_bloom_blur_x", "Bloom Blur X filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_bloom_blur_x

// ---- qm_bloom_blur_y ----

namespace qm_bloom_blur_y {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
ShaderParamRecord s_BLURTEXTURE(s_params, "$BLURTEXTURE", "", kName, "_rt_SmallHDR1");
constexpr PassSpec kPass = {
    SCREEN_PROGRAMS("qm_bloom_blur_y"),
    1,
    1,
    {{1, &s_BLURTEXTURE}},
    2,
    {V(38, 2, Lit(0), Lit(3, kOverH)), P(0, 2, Flt(s_FILTERSIZE, kOverW), Flt(s_FILTERSIZE, kOverH))}};
PassTableShader s_shader("qm_bloom_blur_y", "Bloom Blur Y filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_bloom_blur_y

// ---- qm_blur ----

namespace qm_blur {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_blur"),
                            0,
                            0,
                            {},
                            1,
                            {V(38, 2, Flt(s_FILTERSIZE, kOverW), Flt(s_FILTERSIZE, kOverH))}};
PassTableShader s_shader("qm_blur", "Blur filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_blur

// ---- qm_circle ----

namespace qm_circle {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "1");
ShaderParamRecord s_MINRADIUS(s_params, "$MINRADIUS", "", kFloat, "0.3");
ShaderParamRecord s_MAXRADIUS(s_params, "$MAXRADIUS", "", kFloat, "0.4");
ShaderParamRecord s_BLURTEXTURE(s_params, "$BLURTEXTURE", "", kName, "");
constexpr PassSpec kPass = {
    SCREEN_PROGRAMS("qm_circle"), 1, 1,
    {{1, &s_BLURTEXTURE}},        2, {V(38, 2, Lit(3, kOverW)), P(0, 2, Flt(s_MINRADIUS), Flt(s_MAXRADIUS))}};

// The only shader that tells the material it fell back: a material on the
// fallback reads "$USINGPIXELSHADER" 0.
class Shader final : public PassTableShader {
public:
    using PassTableShader::PassTableShader;
    const char* FallbackName(IMaterialVar** params) const override {
        const char* fallback = ScreenShaderBase::FallbackName(params);
        if (fallback && params && s_USINGPIXELSHADER.Index() >= 0) {
            if (IMaterialVar* var = params[s_USINGPIXELSHADER.Index()]) var->SetIntValue(0);
        }
        return fallback;
    }
};
Shader s_shader("qm_circle", "Circle filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_circle

// ---- qm_color ----

namespace qm_color {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_ADDITIVECOLOR(s_params, "$ADDITIVECOLOR", "", kColor, "[0 0 0]");
ShaderParamRecord s_MULTIPLYCOLOR(s_params, "$MULTIPLYCOLOR", "", kColor, "[1 1 1]");
constexpr PassSpec kPass = {
    SCREEN_PROGRAMS("qm_color"),
    0,
    0,
    {},
    2,
    {P(0, 4, Rgb(s_ADDITIVECOLOR, 0), Rgb(s_ADDITIVECOLOR, 1), Rgb(s_ADDITIVECOLOR, 2), Lit(1)),
     P(1, 4, Rgb(s_MULTIPLYCOLOR, 0), Rgb(s_MULTIPLYCOLOR, 1), Rgb(s_MULTIPLYCOLOR, 2), Lit(1))}};
PassTableShader s_shader("qm_color", "Boost image color", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_color

// ---- qm_combine_4x ----

namespace qm_combine_4x {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_EXPOSURELEVEL(s_params, "$EXPOSURELEVEL", "", kFloat, "1.0");
ShaderParamRecord s_BLURTEXTURE(s_params, "$BLURTEXTURE", "", kName, "_rt_SmallHDR0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_combine_4x"),
                            1,
                            1,
                            {{1, &s_BLURTEXTURE}},
                            2,
                            {V(38, 2, Lit(1, kOverW), Lit(1, kOverH)), PSplat(0, Flt(s_EXPOSURELEVEL))}};
PassTableShader s_shader("qm_combine_4x", "Tone Mapping the final image", s_params, &s_USINGPIXELSHADER,
                         kPass);
}  // namespace qm_combine_4x

// ---- qm_dilate ----

namespace qm_dilate {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {
    SCREEN_PROGRAMS("qm_dilate"),
    0,
    0,
    {},
    2,
    {V(38, 2, Flt(s_FILTERSIZE, kOverW), Flt(s_FILTERSIZE, kOverH)), PSplat(0, Flt(s_FILTERSIZE))}};
PassTableShader s_shader("qm_dilate", "Dilate filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_dilate

// ---- qm_down_ldr_4x ----

namespace qm_down_ldr_4x {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_BLURTEXTURE(s_params, "$BLURTEXTURE", "", kName, "_rt_FullFrameFB");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_down_ldr_4x"),         1, 1, {{1, &s_BLURTEXTURE}}, 1,
                            {V(38, 2, Lit(1, kOverW), Lit(1, kOverH))}};
PassTableShader s_shader("qm_down_ldr_4x", "Down Sample the image and suppress LDR at the same time",
                         s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_down_ldr_4x

// ---- qm_emboss ----

namespace qm_emboss {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {
    SCREEN_PROGRAMS("qm_emboss"),
    0,
    0,
    {},
    2,
    {V(38, 2, Flt(s_FILTERSIZE, kOverW), Flt(s_FILTERSIZE, kOverH)), PSplat(0, Flt(s_FILTERSIZE))}};
PassTableShader s_shader("qm_emboss", "Emboss", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_emboss

// ---- qm_erode ----

namespace qm_erode {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_erode"),
                            0,
                            0,
                            {},
                            2,
                            {V(38, 1, Flt(s_FILTERSIZE, kOverW)), PSplat(0, Flt(s_FILTERSIZE))}};
PassTableShader s_shader("qm_erode", "Erode filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_erode

// ---- qm_gaussian_blur ----

namespace qm_gaussian_blur {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
// The filter size per axis: "$FILTERSIZE" read as a two-component vector.
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_gaussian_blur"),
                            0,
                            0,
                            {},
                            1,
                            {V(38, 2, Pair(s_FILTERSIZE, 0, kOverW), Pair(s_FILTERSIZE, 1, kOverH))}};
PassTableShader s_shader("qm_gaussian_blur", "Gaussian Blur filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_gaussian_blur

// ---- qm_hsi ----

namespace qm_hsi {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_HUESHIFT(s_params, "$HUESHIFT", "", kFloat, "0.9");
ShaderParamRecord s_SATBOOST(s_params, "$SATBOOST", "", kFloat, "1.0");
ShaderParamRecord s_RGB2HSITEXTURE(s_params, "$RGB2HSITEXTURE", "", kName, "overlay/qm_rgb_to_hsi");
ShaderParamRecord s_HSI2RGBTEXTURE(s_params, "$HSI2RGBTEXTURE", "", kName, "overlay/qm_hsi_to_rgb");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_hsi"),
                            2,
                            2,
                            {{1, &s_RGB2HSITEXTURE}, {2, &s_HSI2RGBTEXTURE}},
                            2,
                            {PSplat(0, Flt(s_HUESHIFT)), PSplat(1, Flt(s_SATBOOST))}};
PassTableShader s_shader("qm_hsi", "HSI filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_hsi

// ---- qm_inverse ----

namespace qm_inverse {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_inverse"), 0, 0, {}, 0, {}};
PassTableShader s_shader("qm_inverse", "Inverse image color", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_inverse

// ---- qm_laplace ----

namespace qm_laplace {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_laplace"),
                            0,
                            0,
                            {},
                            2,
                            {V(38, 1, Flt(s_FILTERSIZE, kOverW)), PSplat(0, Flt(s_FILTERSIZE))}};
PassTableShader s_shader("qm_laplace", "Laplace filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_laplace

// ---- qm_lens ----

namespace qm_lens {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_POSITIONX(s_params, "$POSITIONX", "", kFloat, "0.5");
ShaderParamRecord s_POSITIONY(s_params, "$POSITIONY", "", kFloat, "0.5");
ShaderParamRecord s_DIAMETER(s_params, "$DIAMETER", "", kFloat, "1.0");
ShaderParamRecord s_CURVE(s_params, "$CURVE", "", kFloat, "1.5");
constexpr PassSpec kPass = {
    SCREEN_PROGRAMS("qm_lens"),
    0,
    0,
    {},
    3,
    {V(38, 2, Flt(s_POSITIONX), Flt(s_POSITIONY)), V(39, 1, Flt(s_DIAMETER), Flt(s_POSITIONY)),
     V(40, 1, Flt(s_CURVE), Flt(s_POSITIONY))}};
PassTableShader s_shader("qm_lens", "Lens", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_lens

// ---- qm_median ----

namespace qm_median {
// No "$USINGPIXELSHADER": the filter size is the only own parameter, and
// instance set-up has nothing to do.
ShaderParamList s_params;
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_median"),
                            0,
                            0,
                            {},
                            1,
                            {V(38, 2, Pair(s_FILTERSIZE, 0, kOverW), Pair(s_FILTERSIZE, 1, kOverH))}};
PassTableShader s_shader("qm_median", "Median filter", s_params, nullptr, kPass);
}  // namespace qm_median

// ---- qm_mono ----

namespace qm_mono {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_mono"), 0, 0, {}, 0, {}};
PassTableShader s_shader("qm_mono", "Put the image in back and white", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_mono

// ---- qm_sepia ----

namespace qm_sepia {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_sepia"), 0, 0, {}, 0, {}};
PassTableShader s_shader("qm_sepia", "Sepia", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_sepia

// ---- qm_sharpen ----

namespace qm_sharpen {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_sharpen"),        0, 0, {}, 1,
                            {V(38, 1, Flt(s_FILTERSIZE, kOverW))}};
PassTableShader s_shader("qm_sharpen", "Sharpen filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_sharpen

// ---- qm_sobel ----

namespace qm_sobel {
ShaderParamList s_params;
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", kUsingPixelShaderHelp, kBool, "0");
ShaderParamRecord s_FILTERSIZE(s_params, "$FILTERSIZE", "", kFloat, "0.0");
constexpr PassSpec kPass = {SCREEN_PROGRAMS("qm_sobel"), 0, 0, {}, 1, {V(38, 1, Flt(s_FILTERSIZE, kOverW))}};
PassTableShader s_shader("qm_sobel", "Sobel filter", s_params, &s_USINGPIXELSHADER, kPass);
}  // namespace qm_sobel

}  // namespace screenshaders

// ---- the module's registration: after every shader ----

SHADER_MODULE_REGISTRATION();

#undef SCREEN_PROGRAMS
