// The twenty screen shaders as the material system sees them: their order,
// their parameters, their instance set-up and the two passes they draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screenfx/screenshaderbase.h"
#include "screenfx/shadermodule.h"

namespace {

IShaderModule* Module() { return static_cast<IShaderModule*>(GetShaderModuleSingleton()); }

IShader* FindShader(const std::string& name) {
    IShaderModule* module = Module();
    for (int32_t i = 0; i < module->CountShaders(); ++i)
        if (name == module->ShaderAt(i)->Name()) return module->ShaderAt(i);
    return nullptr;
}

const char* const kUsingHelp =
    "Tells to client code whether the shader is using DX8 vertex/pixel shaders or not";

struct OwnParam {
    const char* name;
    int32_t type;
    const char* defaultValue;
};

struct ShaderParams {
    const char* name;
    std::vector<OwnParam> own;  // from index 12
};

// "$USINGPIXELSHADER" as nearly every shader has it first.
const OwnParam kUsing = {"$USINGPIXELSHADER", 8, "0"};
const OwnParam kFilter = {"$FILTERSIZE", 7, "0.0"};

const ShaderParams kShaderParams[] = {
    {"qm_bloom_blur_x", {kUsing, kFilter, {"$BLURTEXTURE", 12, "_rt_SmallHDR0"}}},
    {"qm_bloom_blur_y", {kUsing, kFilter, {"$BLURTEXTURE", 12, "_rt_SmallHDR1"}}},
    {"qm_blur", {kUsing, kFilter}},
    {"qm_circle",
     {{"$USINGPIXELSHADER", 8, "1"},
      {"$MINRADIUS", 7, "0.3"},
      {"$MAXRADIUS", 7, "0.4"},
      {"$BLURTEXTURE", 12, ""}}},
    {"qm_color", {kUsing, {"$ADDITIVECOLOR", 2, "[0 0 0]"}, {"$MULTIPLYCOLOR", 2, "[1 1 1]"}}},
    {"qm_combine_4x", {kUsing, {"$EXPOSURELEVEL", 7, "1.0"}, {"$BLURTEXTURE", 12, "_rt_SmallHDR0"}}},
    {"qm_dilate", {kUsing, kFilter}},
    {"qm_down_ldr_4x", {kUsing, {"$BLURTEXTURE", 12, "_rt_FullFrameFB"}}},
    {"qm_emboss", {kUsing, kFilter}},
    {"qm_erode", {kUsing, kFilter}},
    {"qm_gaussian_blur", {kUsing, kFilter}},
    {"qm_hsi",
     {kUsing,
      {"$HUESHIFT", 7, "0.9"},
      {"$SATBOOST", 7, "1.0"},
      {"$RGB2HSITEXTURE", 12, "overlay/qm_rgb_to_hsi"},
      {"$HSI2RGBTEXTURE", 12, "overlay/qm_hsi_to_rgb"}}},
    {"qm_inverse", {kUsing}},
    {"qm_laplace", {kUsing, kFilter}},
    {"qm_lens",
     {kUsing,
      {"$POSITIONX", 7, "0.5"},
      {"$POSITIONY", 7, "0.5"},
      {"$DIAMETER", 7, "1.0"},
      {"$CURVE", 7, "1.5"}}},
    {"qm_median", {kFilter}},
    {"qm_mono", {kUsing}},
    {"qm_sepia", {kUsing}},
    {"qm_sharpen", {kUsing, kFilter}},
    {"qm_sobel", {kUsing, kFilter}},
};

// ---- listing and parameters ----

// The material system lists the shaders by index and builds each material's
// variables from these answers, so the order, names, types and defaults are
// pinned exactly; the base parameters stay in front of every shader's own.
TEST(ScreenShaders, ListedAlphabeticallyWithTheirOwnParametersFromIndexTwelve) {
    IShaderModule* module = Module();
    ASSERT_EQ(module->CountShaders(), 20);
    for (int32_t i = 0; i < 20; ++i) {
        const ShaderParams& expected = kShaderParams[i];
        IShader* shader = module->ShaderAt(i);
        ASSERT_NE(shader, nullptr) << i;
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(shader->Name(), expected.name);
        if (i > 0) {
            EXPECT_LT(std::string(module->ShaderAt(i - 1)->Name()), std::string(shader->Name()));
        }
        EXPECT_EQ(shader->Flags(), 0);

        const int32_t own = static_cast<int32_t>(expected.own.size());
        ASSERT_EQ(shader->ParamCount(), 12 + own);
        EXPECT_STREQ(shader->ParamName(0), "$flags");
        EXPECT_STREQ(shader->ParamName(11), "$flashlighttextureframe");
        for (int32_t k = 0; k < own; ++k) {
            const OwnParam& p = expected.own[k];
            EXPECT_STREQ(shader->ParamName(12 + k), p.name) << k;
            EXPECT_EQ(shader->ParamType(12 + k), p.type) << p.name;
            EXPECT_STREQ(shader->ParamDefault(12 + k), p.defaultValue) << p.name;
            EXPECT_STREQ(shader->ParamHelp(12 + k),
                         std::string(p.name) == "$USINGPIXELSHADER" ? kUsingHelp : "")
                << p.name;
        }
        // Asking one past the end must not read another shader's records.
        EXPECT_EQ(shader->ParamName(12 + own), nullptr);
        EXPECT_EQ(shader->ParamType(12 + own), -1);
    }
}

TEST(ScreenShaders, ParameterCountsAndTheFirstOwnParameter) {
    ASSERT_NE(FindShader("qm_lens"), nullptr);
    ASSERT_NE(FindShader("qm_inverse"), nullptr);
    EXPECT_EQ(FindShader("qm_lens")->ParamCount(), 17);
    EXPECT_EQ(FindShader("qm_inverse")->ParamCount(), 13);
    for (int32_t i = 0; i < Module()->CountShaders(); ++i) {
        IShader* shader = Module()->ShaderAt(i);
        const bool median = std::string(shader->Name()) == "qm_median";
        EXPECT_STREQ(shader->ParamName(12), median ? "$FILTERSIZE" : "$USINGPIXELSHADER") << shader->Name();
    }
}

}  // namespace
