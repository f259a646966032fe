// The twenty screen shaders as the material system sees them: the built
// module loaded the way the engine loads it, its order, its parameters, the
// instance set-up and the two passes each shader draws against the host's
// recording fakes. (The test program also links the module's objects for the
// base's own tests, whose fixture shader lists itself there; the loaded
// module holds exactly the twenty.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeshaderapi.h"
#include "host/hostmodule.h"

namespace {

using host::FakeMaterialVar;
using host::ShaderConstantCall;
using host::ShaderHost;
using host::ShaderMaterial;

// The material system keeps a shader module loaded until the process ends.
IShaderModule* LoadedShaders() {
    static host::HostModule& module = *new host::HostModule;
    if (!module.IsLoaded() && !module.Load(host::DefaultBinDir(), "screenfx")) return nullptr;
    return static_cast<IShaderModule*>(module.Get(SHADER_DLL_INTERFACE_VERSION));
}

IShaderModule* CheckedShaderModule() {
    IShaderModule* module = LoadedShaders();
    EXPECT_NE(module, nullptr) << "screenfx did not load from " << host::DefaultBinDir();
    return module;
}

IShader* FindShader(const std::string& name) {
    IShaderModule* module = CheckedShaderModule();
    for (int32_t i = 0; module && i < module->CountShaders(); ++i)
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
    IShaderModule* module = CheckedShaderModule();
    ASSERT_NE(module, nullptr);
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
    ASSERT_NE(CheckedShaderModule(), nullptr);
    ASSERT_NE(FindShader("qm_lens"), nullptr);
    ASSERT_NE(FindShader("qm_inverse"), nullptr);
    EXPECT_EQ(FindShader("qm_lens")->ParamCount(), 17);
    EXPECT_EQ(FindShader("qm_inverse")->ParamCount(), 13);
    for (int32_t i = 0; i < CheckedShaderModule()->CountShaders(); ++i) {
        IShader* shader = CheckedShaderModule()->ShaderAt(i);
        const bool median = std::string(shader->Name()) == "qm_median";
        EXPECT_STREQ(shader->ParamName(12), median ? "$FILTERSIZE" : "$USINGPIXELSHADER") << shader->Name();
    }
}

// ---- drawing ----

// What one shader's passes must show: the program base, the last sampler
// stage turned on, the texture parameters bound (and loaded at set-up) by
// stage, whether the back buffer is read, and the constants set with the
// parameter values of kDrawValues on a 800 x 600 back buffer.
struct Binding {
    int32_t stage;
    const char* param;
};

struct Constant {
    bool vertex;
    int32_t reg;
    int32_t count;
    float x, y, z, w;
};

struct DrawRow {
    const char* name;
    const char* program;
    int32_t lastStage;
    std::vector<Binding> textures;
    bool readsBackBuffer;
    std::vector<Constant> constants;
};

constexpr float kW = 800.0f, kH = 600.0f;
// "$FILTERSIZE" is set as the vector [2 3]: read as a float it is 2, as a
// pair it is (2, 3), so a shader reading the wrong form shows.
constexpr float kF = 2.0f, kFx = 2.0f, kFy = 3.0f;

const DrawRow kDrawRows[] = {
    {"qm_bloom_blur_x",
     "qm_bloom_blur_y",
     1,
     {{1, "$BLURTEXTURE"}},
     true,
     {{true, 38, 2, 3 / kW, 0, 0, 0}, {false, 0, 2, kF / kW, kF / kH, 0, 0}}},
    {"qm_bloom_blur_y",
     "qm_bloom_blur_y",
     1,
     {{1, "$BLURTEXTURE"}},
     true,
     {{true, 38, 2, 0, 3 / kH, 0, 0}, {false, 0, 2, kF / kW, kF / kH, 0, 0}}},
    {"qm_blur", "qm_blur", 0, {}, true, {{true, 38, 2, kF / kW, kF / kH, 0, 0}}},
    {"qm_circle",
     "qm_circle",
     1,
     {{1, "$BLURTEXTURE"}},
     true,
     {{true, 38, 2, 3 / kW, 0, 0, 0}, {false, 0, 2, 0.25f, 0.75f, 0, 0}}},
    {"qm_color",
     "qm_color",
     0,
     {},
     false,
     {{false, 0, 4, 0.1f, 0.2f, 0.3f, 1.0f}, {false, 1, 4, 0.4f, 0.5f, 0.6f, 1.0f}}},
    {"qm_combine_4x",
     "qm_combine_4x",
     1,
     {{1, "$BLURTEXTURE"}},
     true,
     {{true, 38, 2, 1 / kW, 1 / kH, 0, 0}, {false, 0, 1, 2.5f, 2.5f, 2.5f, 2.5f}}},
    {"qm_dilate",
     "qm_dilate",
     0,
     {},
     true,
     {{true, 38, 2, kF / kW, kF / kH, 0, 0}, {false, 0, 1, kF, kF, kF, kF}}},
    {"qm_down_ldr_4x",
     "qm_down_ldr_4x",
     1,
     {{1, "$BLURTEXTURE"}},
     true,
     {{true, 38, 2, 1 / kW, 1 / kH, 0, 0}}},
    {"qm_emboss",
     "qm_emboss",
     0,
     {},
     true,
     {{true, 38, 2, kF / kW, kF / kH, 0, 0}, {false, 0, 1, kF, kF, kF, kF}}},
    {"qm_erode", "qm_erode", 0, {}, true, {{true, 38, 1, kF / kW, 0, 0, 0}, {false, 0, 1, kF, kF, kF, kF}}},
    {"qm_gaussian_blur", "qm_gaussian_blur", 0, {}, true, {{true, 38, 2, kFx / kW, kFy / kH, 0, 0}}},
    {"qm_hsi",
     "qm_hsi",
     2,
     {{1, "$RGB2HSITEXTURE"}, {2, "$HSI2RGBTEXTURE"}},
     false,
     {{false, 0, 1, 0.7f, 0.7f, 0.7f, 0.7f}, {false, 1, 1, 1.25f, 1.25f, 1.25f, 1.25f}}},
    {"qm_inverse", "qm_inverse", 0, {}, false, {}},
    {"qm_laplace",
     "qm_laplace",
     0,
     {},
     true,
     {{true, 38, 1, kF / kW, 0, 0, 0}, {false, 0, 1, kF, kF, kF, kF}}},
    {"qm_lens",
     "qm_lens",
     0,
     {},
     false,
     {{true, 38, 2, 0.2f, 0.3f, 0, 0}, {true, 39, 1, 0.4f, 0.3f, 0, 0}, {true, 40, 1, 0.6f, 0.3f, 0, 0}}},
    {"qm_median", "qm_median", 0, {}, true, {{true, 38, 2, kFx / kW, kFy / kH, 0, 0}}},
    {"qm_mono", "qm_mono", 0, {}, false, {}},
    {"qm_sepia", "qm_sepia", 0, {}, false, {}},
    {"qm_sharpen", "qm_sharpen", 0, {}, true, {{true, 38, 1, kF / kW, 0, 0, 0}}},
    {"qm_sobel", "qm_sobel", 0, {}, true, {{true, 38, 1, kF / kW, 0, 0, 0}}},
};

// Every parameter gets a value of its own, unlike any default, so each
// constant shows which parameter it came from.
void SetDrawValues(ShaderMaterial& material) {
    struct FloatValue {
        const char* name;
        float value;
    } floats[] = {{"$MINRADIUS", 0.25f}, {"$MAXRADIUS", 0.75f}, {"$EXPOSURELEVEL", 2.5f},
                  {"$HUESHIFT", 0.7f},   {"$SATBOOST", 1.25f},  {"$POSITIONX", 0.2f},
                  {"$POSITIONY", 0.3f},  {"$DIAMETER", 0.4f},   {"$CURVE", 0.6f}};
    for (const FloatValue& f : floats)
        if (FakeMaterialVar* var = material.Var(f.name)) var->SetFloatValue(f.value);
    struct VectorValue {
        const char* name;
        float v[3];
        int32_t count;
    } vectors[] = {{"$FILTERSIZE", {kFx, kFy, 0}, 2},
                   {"$ADDITIVECOLOR", {0.1f, 0.2f, 0.3f}, 3},
                   {"$MULTIPLYCOLOR", {0.4f, 0.5f, 0.6f}, 3}};
    for (const VectorValue& v : vectors)
        if (FakeMaterialVar* var = material.Var(v.name)) var->SetVecValue(v.v, v.count);
}

class ScreenShaderDraw : public ::testing::Test {
protected:
    void SetUp() override {
        shaders = CheckedShaderModule();
        ASSERT_NE(shaders, nullptr);
        ASSERT_TRUE(shaders->Connect(engine.Factory()));
    }
    void TearDown() override {
        if (shaders) shaders->Disconnect();
    }

    // Instance set-up, then the shadow pass, then the dynamic pass, as the
    // material system runs them; the log lines of each.
    struct Passes {
        std::vector<std::string> init, shadow, dynamic;
    };
    Passes Run(IShader& shader, ShaderMaterial& material) {
        Passes out;
        engine.log.Clear();
        shader.InitParams(material.Params(), "screenfx/test");
        shader.InitInstance(material.Params(), &engine.init, "screenfx/test", "Other textures");
        out.init = engine.log.Lines();
        engine.log.Clear();
        shader.Draw(material.Params(), 0, &engine.shadow, nullptr);
        out.shadow = engine.log.Lines();
        engine.log.Clear();
        engine.dynamic.ClearConstants();
        shader.Draw(material.Params(), 0, nullptr, &engine.dynamic);
        out.dynamic = engine.log.Lines();
        return out;
    }

    static std::string DefaultText(const IShader& shader, const char* param) {
        for (int32_t i = 0; i < shader.ParamCount(); ++i)
            if (std::string(shader.ParamName(i)) == param) return shader.ParamDefault(i);
        return "(no such parameter)";
    }

    IShaderModule* shaders = nullptr;
    ShaderHost engine;
};

// Both passes of every shader on its default parameters: the shadow pass
// turns on its stages in order, sets its programs and default fog and ends in
// a snapshot; the dynamic pass binds the textures set-up loaded, reads the
// back buffer only when a constant needs it, and ends in a draw.
TEST_F(ScreenShaderDraw, EveryShaderDrawsBothPassesOnItsDefaults) {
    ASSERT_EQ(shaders->CountShaders(), 20);
    for (int32_t i = 0; i < 20; ++i) {
        const DrawRow& row = kDrawRows[i];
        IShader* shader = shaders->ShaderAt(i);
        ASSERT_STREQ(shader->Name(), row.name);
        SCOPED_TRACE(row.name);

        ShaderMaterial material(*shader);
        // A material that names its textures: set-up loads each, in stage order.
        for (const Binding& b : row.textures) material.Var(b.param)->SetDefined(true);
        const Passes passes = Run(*shader, material);

        std::vector<std::string> init;
        for (const Binding& b : row.textures)
            init.push_back(std::string("init: load-texture ") + b.param + " \"" +
                           DefaultText(*shader, b.param) + "\" group \"Other textures\"");
        EXPECT_EQ(passes.init, init);

        std::vector<std::string> shadow = {"shadow: default-state"};
        for (int32_t stage = 0; stage <= row.lastStage; ++stage)
            shadow.push_back("shadow: stage " + std::to_string(stage) + " on");
        shadow.push_back("shadow: depth-writes off");
        shadow.push_back("shadow: vertex-format flags 0x1 texcoords 1 dimensions none bones 0 user 0");
        shadow.push_back(std::string("shadow: vertex-program ") + row.program + "_vs20 0");
        shadow.push_back(std::string("shadow: pixel-program ") + row.program + "_ps20 0");
        shadow.push_back("shadow: fog-mode 4");
        shadow.push_back("system: snapshot");
        EXPECT_EQ(passes.shadow, shadow);

        // The constants' values are pinned by the next test; here their
        // place among the other calls (a line is matched up to its values).
        std::vector<std::string> dynamic;
        for (const Binding& b : row.textures) {
            const std::string name = DefaultText(*shader, b.param);
            dynamic.push_back("system: bind-texture " + std::to_string(b.stage) + " " +
                              (name.empty() ? "(unnamed)" : name));
        }
        if (row.readsBackBuffer) dynamic.push_back("dynamic: back-buffer 1024 768");
        for (const Constant& c : row.constants)
            dynamic.push_back(std::string("dynamic: ") + (c.vertex ? "vertex" : "pixel") + "-constant " +
                              std::to_string(c.reg) + " (");
        dynamic.push_back("dynamic: vertex-variant 0 0");
        dynamic.push_back("dynamic: pixel-variant 0");
        dynamic.push_back("system: draw");
        ASSERT_EQ(passes.dynamic.size(), dynamic.size()) << ::testing::PrintToString(passes.dynamic);
        for (size_t k = 0; k < dynamic.size(); ++k) {
            const std::string& want = dynamic[k];
            const std::string& got = passes.dynamic[k];
            if (want.back() == '(')
                EXPECT_EQ(got.compare(0, want.size(), want), 0) << got;
            else
                EXPECT_EQ(got, want);
        }
    }
}

// Each constant from its own parameters and the back-buffer size; the
// registers after the first of a call are passed as zeros.
TEST_F(ScreenShaderDraw, ConstantsComeFromTheirParametersAndTheBackBuffer) {
    engine.dynamic.SetBackBufferSize(800, 600);
    for (int32_t i = 0; i < 20; ++i) {
        const DrawRow& row = kDrawRows[i];
        IShader* shader = shaders->ShaderAt(i);
        ASSERT_STREQ(shader->Name(), row.name);
        SCOPED_TRACE(row.name);
        ShaderMaterial material(*shader);
        SetDrawValues(material);
        Run(*shader, material);

        const std::vector<ShaderConstantCall>& calls = engine.dynamic.Constants();
        ASSERT_EQ(calls.size(), row.constants.size());
        for (size_t k = 0; k < calls.size(); ++k) {
            const Constant& want = row.constants[k];
            SCOPED_TRACE(k);
            EXPECT_EQ(calls[k].vertex, want.vertex);
            EXPECT_EQ(calls[k].reg, want.reg);
            EXPECT_EQ(calls[k].count, want.count);
            EXPECT_FALSE(calls[k].force);
            std::vector<float> values(static_cast<size_t>(want.count) * 4, 0.0f);
            values[0] = want.x;
            values[1] = want.y;
            values[2] = want.z;
            values[3] = want.w;
            EXPECT_EQ(calls[k].values, values);
        }
    }
}

TEST_F(ScreenShaderDraw, LensOnItsDefaults) {
    IShader* lens = FindShader("qm_lens");
    ASSERT_NE(lens, nullptr);
    ShaderMaterial material(*lens);
    const Passes passes = Run(*lens, material);

    const std::vector<std::string> programs = {"shadow: stage 0 on", "shadow: vertex-program qm_lens_vs20 0",
                                               "shadow: pixel-program qm_lens_ps20 0", "shadow: fog-mode 4"};
    std::vector<std::string> seen;
    for (const std::string& line : passes.shadow)
        if (line.find("stage") != std::string::npos || line.find("program") != std::string::npos ||
            line.find("fog") != std::string::npos)
            seen.push_back(line);
    EXPECT_EQ(seen, programs);

    const std::vector<ShaderConstantCall>& calls = engine.dynamic.Constants();
    ASSERT_EQ(calls.size(), 3u);
    const std::vector<float> v38 = {0.5f, 0.5f, 0, 0, 0, 0, 0, 0};
    const std::vector<float> v39 = {1.0f, 0.5f, 0, 0};
    const std::vector<float> v40 = {1.5f, 0.5f, 0, 0};
    EXPECT_TRUE(calls[0].vertex && calls[0].reg == 38 && calls[0].count == 2);
    EXPECT_EQ(calls[0].values, v38);
    EXPECT_TRUE(calls[1].vertex && calls[1].reg == 39 && calls[1].count == 1);
    EXPECT_EQ(calls[1].values, v39);
    EXPECT_TRUE(calls[2].vertex && calls[2].reg == 40 && calls[2].count == 1);
    EXPECT_EQ(calls[2].values, v40);
    // Nothing of the lens depends on the screen.
    EXPECT_TRUE(engine.log.Matching("dynamic: back-buffer").empty());
}

// ---- instance set-up ----

// Set-up marks the material as drawn with pixel programs and loads only the
// textures the material itself names; qm_median has nothing to set up.
TEST_F(ScreenShaderDraw, InstanceSetUpSetsUsingPixelShaderAndLoadsOnlyDefinedTextures) {
    for (int32_t i = 0; i < 20; ++i) {
        IShader* shader = shaders->ShaderAt(i);
        SCOPED_TRACE(shader->Name());
        ShaderMaterial material(*shader);
        FakeMaterialVar* using_ = material.Var("$USINGPIXELSHADER");
        const int32_t writesBefore = material.At(12)->Writes();
        engine.log.Clear();
        shader->InitInstance(material.Params(), &engine.init, "screenfx/test", "Other textures");
        // No texture parameter is defined by this material: nothing loads.
        EXPECT_TRUE(engine.log.Lines().empty());
        if (std::string(shader->Name()) == "qm_median") {
            EXPECT_EQ(using_, nullptr);
            EXPECT_EQ(material.At(12)->Writes(), writesBefore);
        } else {
            ASSERT_NE(using_, nullptr);
            EXPECT_EQ(using_->GetType(), MATERIAL_VAR_TYPE_INT);
            EXPECT_EQ(using_->GetIntValue(), 1);
        }
    }
}

// A qm_hsi material that names only its second table: only that one loads,
// yet drawing still turns on all three stages and binds what each variable
// holds (nothing for the unloaded one).
TEST_F(ScreenShaderDraw, HsiWithoutItsFirstTableLoadsOnlyTheSecondAndStillBindsBoth) {
    IShader* hsi = FindShader("qm_hsi");
    ASSERT_NE(hsi, nullptr);
    ShaderMaterial material(*hsi);
    material.Var("$HSI2RGBTEXTURE")->SetDefined(true);
    const Passes passes = Run(*hsi, material);
    EXPECT_EQ(passes.init,
              std::vector<std::string>{
                  "init: load-texture $HSI2RGBTEXTURE \"overlay/qm_hsi_to_rgb\" group \"Other textures\""});
    std::vector<std::string> stages, binds;
    for (const std::string& line : passes.shadow)
        if (line.rfind("shadow: stage", 0) == 0) stages.push_back(line);
    for (const std::string& line : passes.dynamic)
        if (line.rfind("system: bind-texture", 0) == 0) binds.push_back(line);
    EXPECT_EQ(stages,
              (std::vector<std::string>{"shadow: stage 0 on", "shadow: stage 1 on", "shadow: stage 2 on"}));
    EXPECT_EQ(binds, (std::vector<std::string>{"system: bind-texture 1 (none)",
                                               "system: bind-texture 2 overlay/qm_hsi_to_rgb"}));
}

// ---- fallback ----

// Without version-2.0 programs every shader falls back; only qm_circle also
// tells its material so, by clearing "$USINGPIXELSHADER".
TEST_F(ScreenShaderDraw, FallbackWithoutVersionTwoProgramsAndQmCircleClearsItsFlag) {
    for (int32_t i = 0; i < 20; ++i) {
        IShader* shader = shaders->ShaderAt(i);
        SCOPED_TRACE(shader->Name());
        const bool circle = std::string(shader->Name()) == "qm_circle";
        for (bool supported : {true, false}) {
            engine.hardware.SetSupportsShaders20(supported);
            ShaderMaterial material(*shader);
            FakeMaterialVar* using_ = material.Var("$USINGPIXELSHADER");
            if (using_) using_->SetIntValue(1);
            const char* fallback = shader->FallbackName(material.Params());
            if (supported) {
                EXPECT_EQ(fallback, nullptr);
            } else {
                EXPECT_STREQ(fallback, "UnlitGeneric_dx6");
            }
            if (using_) {
                EXPECT_EQ(using_->GetIntValue(), circle && !supported ? 0 : 1);
            }
        }
    }
    // The material system may ask before it has a material.
    engine.hardware.SetSupportsShaders20(false);
    EXPECT_STREQ(FindShader("qm_circle")->FallbackName(nullptr), "UnlitGeneric_dx6");
}

}  // namespace
