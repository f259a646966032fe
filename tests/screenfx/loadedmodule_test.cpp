// The built module as the material system sees it: loaded by file, reached
// only through its export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeshaderapi.h"
#include "host/hostmodule.h"

namespace {

using host::HostModule;
using host::ShaderHost;

// Loaded once and kept, as the material system keeps a shader module.
const HostModule& LoadedScreenfx() {
    // Allocated once and never deleted, so the module is not unloaded while the process shuts
    // down, and pointers obtained from it stay valid across the tests.
    static HostModule& module = *new HostModule;
    // A load that failed is tried again on the next call. The failure is only recorded here, and
    // the caller still gets the unloaded module, so tests check it or the returned pointer before
    // going on.
    if (!module.IsLoaded()) {
        EXPECT_TRUE(module.Load(host::DefaultBinDir(), "screenfx")) << module.Error();
    }
    return module;
}

TEST(LoadedShaderModule, ExportAnswersItsExactNameWithTheSameObject) {
    const HostModule& module = LoadedScreenfx();
    ASSERT_TRUE(module.IsLoaded());
    int32_t code = -1;
    void* first = module.Get("ShaderDLL002", &code);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(code, IFACE_OK);
    // Put back to -1 before each call, so that the check sees a code written by this call and not
    // one left by the last.
    code = -1;
    EXPECT_EQ(module.Get("ShaderDLL002", &code), first);
    EXPECT_EQ(code, IFACE_OK);
    // The match is exact: another letter case, another number, an interface the module does not
    // export and a null name all fail with a null result.
    for (const char* name :
         {"shaderdll002", "ShaderDLL001", "VEngineCvar002", static_cast<const char*>(nullptr)}) {
        code = -1;
        EXPECT_EQ(module.Factory()(name, &code), nullptr) << (name ? name : "(null)");
        EXPECT_EQ(code, IFACE_FAILED) << (name ? name : "(null)");
    }
    // The code pointer is optional; without it the object is still returned.
    EXPECT_EQ(module.Factory()("ShaderDLL002", nullptr), first);
}

TEST(LoadedShaderModule, ListsTwentyShadersAlphabeticallyAndNothingOutside) {
    auto* shaders = static_cast<IShaderModule*>(LoadedScreenfx().Get("ShaderDLL002"));
    ASSERT_NE(shaders, nullptr);
    // The module outlives this local host, so each successful Connect is paired with a Disconnect
    // before the host ends.
    ShaderHost engine;
    ASSERT_TRUE(shaders->Connect(engine.Factory()));
    // The position counts as well as the name: entry i must be the shader at index i, which keeps
    // the list in alphabetical order.
    const char* names[] = {"qm_bloom_blur_x",  "qm_bloom_blur_y", "qm_blur",        "qm_circle",  "qm_color",
                           "qm_combine_4x",    "qm_dilate",       "qm_down_ldr_4x", "qm_emboss",  "qm_erode",
                           "qm_gaussian_blur", "qm_hsi",          "qm_inverse",     "qm_laplace", "qm_lens",
                           "qm_median",        "qm_mono",         "qm_sepia",       "qm_sharpen", "qm_sobel"};
    ASSERT_EQ(shaders->CountShaders(), 20);
    for (int32_t i = 0; i < 20; ++i) {
        ASSERT_NE(shaders->ShaderAt(i), nullptr) << i;
        EXPECT_STREQ(shaders->ShaderAt(i)->Name(), names[i]);
    }
    // Valid indexes run from 0 to 19; one step beyond either end answers null.
    EXPECT_EQ(shaders->ShaderAt(-1), nullptr);
    EXPECT_EQ(shaders->ShaderAt(20), nullptr);
    shaders->Disconnect();
}

TEST(LoadedShaderModule, ConnectFailsOnARefusedInterfaceButNotWithoutTheConsole) {
    auto* shaders = static_cast<IShaderModule*>(LoadedScreenfx().Get("ShaderDLL002"));
    ASSERT_NE(shaders, nullptr);
    {
        ShaderHost engine;
        engine.Refuse("MaterialSystemHardwareConfig012");
        EXPECT_FALSE(shaders->Connect(engine.Factory()));
        // Disconnect follows a failed Connect too, because the module must not keep anything it
        // obtained from this host before it ends.
        shaders->Disconnect();
    }
    {
        ShaderHost engine;
        engine.Refuse("VEngineCvar002");
        EXPECT_TRUE(shaders->Connect(engine.Factory()));
        shaders->Disconnect();
    }
    EXPECT_FALSE(shaders->Connect(nullptr));
}

TEST(LoadedShaderModule, EveryShaderFallsBackOnlyWithoutVersion20Programs) {
    auto* shaders = static_cast<IShaderModule*>(LoadedScreenfx().Get("ShaderDLL002"));
    ASSERT_NE(shaders, nullptr);
    ShaderHost engine;
    ASSERT_TRUE(shaders->Connect(engine.Factory()));
    // With an empty list the loop below would pass without checking a single shader.
    ASSERT_GT(shaders->CountShaders(), 0);
    for (int32_t i = 0; i < shaders->CountShaders(); ++i) {
        IShader* shader = shaders->ShaderAt(i);
        SCOPED_TRACE(shader->Name());
        host::ShaderMaterial material(*shader);
        // Support is switched while the module stays connected, so the fallback has to be decided
        // at each query and not once during Connect.
        engine.hardware.SetSupportsShaders20(false);
        EXPECT_STREQ(shader->FallbackName(material.Params()), "UnlitGeneric_dx6");
        engine.hardware.SetSupportsShaders20(true);
        EXPECT_EQ(shader->FallbackName(material.Params()), nullptr);
    }
    shaders->Disconnect();
}

// A connected module and its shader of that name.
class LoadedShaderTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs; that is why it checks the
    // pointer for null.
    void SetUp() override {
        shaders = static_cast<IShaderModule*>(LoadedScreenfx().Get("ShaderDLL002"));
        ASSERT_NE(shaders, nullptr);
        ASSERT_TRUE(shaders->Connect(engine.Factory()));
    }
    void TearDown() override {
        if (shaders) shaders->Disconnect();
    }
    // Searches the list in order. An unknown name is recorded as a failure and gives null, so
    // callers assert on the result before using it.
    IShader* Find(const std::string& name) const {
        for (int32_t i = 0; i < shaders->CountShaders(); ++i)
            if (name == shaders->ShaderAt(i)->Name()) return shaders->ShaderAt(i);
        ADD_FAILURE() << "no shader " << name;
        return nullptr;
    }

    ShaderHost engine;
    IShaderModule* shaders = nullptr;
};

TEST_F(LoadedShaderTest, LensDefaultsRecordTheirProgramsFogAndConstantsInOrder) {
    IShader* lens = Find("qm_lens");
    ASSERT_NE(lens, nullptr);
    host::ShaderMaterial material(*lens);
    // Only the shadow interface is passed, so this call records state and ends in a snapshot; the
    // dynamic call further down does the binding, the constants and the draw.
    lens->Draw(material.Params(), 0, &engine.shadow, nullptr);
    EXPECT_EQ(engine.log.Lines(),
              (std::vector<std::string>{
                  "shadow: default-state",
                  "shadow: stage 0 on",
                  "shadow: depth-writes off",
                  "shadow: vertex-format flags 0x1 texcoords 1 dimensions none bones 0 user 0",
                  "shadow: vertex-program qm_lens_vs20 0",
                  "shadow: pixel-program qm_lens_ps20 0",
                  "shadow: fog-mode 4",
                  "system: snapshot",
              }));
    engine.log.Clear();
    lens->Draw(material.Params(), 0, nullptr, &engine.dynamic);
    // The order matters because the ranges overlap: the count of 2 at register 38 also writes
    // zeros into 39. The call for 39 has to follow, or its (1 0.5 0 0) would be overwritten.
    EXPECT_EQ(engine.log.Matching("dynamic: vertex-constant"),
              (std::vector<std::string>{"dynamic: vertex-constant 38 (0.5 0.5 0 0) count 2 force 0",
                                        "dynamic: vertex-constant 39 (1 0.5 0 0) count 1 force 0",
                                        "dynamic: vertex-constant 40 (1.5 0.5 0 0) count 1 force 0"}));
    ASSERT_EQ(engine.dynamic.Constants().size(), 3u);
    // The second register of the count-2 constant is zeros, not stray memory.
    EXPECT_EQ(engine.dynamic.Constants()[0].values, (std::vector<float>{0.5f, 0.5f, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(engine.log.Lines().back(), "system: draw");
}

TEST_F(LoadedShaderTest, InstanceSetUpMarksPixelProgramsAndLoadsOnlyDefinedTextures) {
    IShader* hsi = Find("qm_hsi");
    ASSERT_NE(hsi, nullptr);
    host::ShaderMaterial material(*hsi);
    // Of the shader's two textures only this one is given a name; the other stays undefined, so
    // instance set-up loads just one.
    material.Var("$HSI2RGBTEXTURE")->SetStringValue("overlay/mine");
    hsi->InitInstance(material.Params(), &engine.init, "screenfx/qm_hsi", "Other textures");
    EXPECT_EQ(material.Var("$USINGPIXELSHADER")->GetIntValue(), 1);
    EXPECT_EQ(engine.log.Lines(),
              (std::vector<std::string>{
                  "init: load-texture $HSI2RGBTEXTURE \"overlay/mine\" group \"Other textures\""}));
    // The undefined one is still bound when drawing: whatever it holds (nothing).
    engine.log.Clear();
    hsi->Draw(material.Params(), 0, nullptr, &engine.dynamic);
    EXPECT_EQ(
        engine.log.Matching("system: bind-texture"),
        (std::vector<std::string>{"system: bind-texture 1 (none)", "system: bind-texture 2 overlay/mine"}));
}

}  // namespace
