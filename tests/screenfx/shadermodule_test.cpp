// The module frame: its export, its registry and its list of shaders.
#include <gtest/gtest.h>

#include <cmath>

#include "math/fastmath.h"
#include "screenfx/shadermodule.h"

namespace {

TEST(ShaderModuleExport, AnswersOnlyItsExactNameAndTheSameObjectEachTime) {
    int32_t code = -1;
    void* first = CreateInterface("ShaderDLL002", &code);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(code, IFACE_OK);
    code = -1;
    EXPECT_EQ(CreateInterface("ShaderDLL002", &code), first);
    EXPECT_EQ(code, IFACE_OK);
    EXPECT_EQ(first, GetShaderModuleSingleton());

    struct Case {
        const char* name;
    } rejected[] = {{"shaderdll002"}, {"ShaderDLL001"}, {"ShaderDLL0022"}, {"ShaderDLL00"}, {""}, {nullptr}};
    for (const Case& c : rejected) {
        code = -1;
        EXPECT_EQ(CreateInterface(c.name, &code), nullptr) << (c.name ? c.name : "(null)");
        EXPECT_EQ(code, IFACE_FAILED) << (c.name ? c.name : "(null)");
    }
    // No return code pointer: still answered, nothing written anywhere.
    EXPECT_EQ(CreateInterface("ShaderDLL002", nullptr), first);
    EXPECT_EQ(CreateInterface("nope", nullptr), nullptr);
}

// The module's own math tables are set up when the module object is made,
// with a texture gamma of 2.2 (nothing else in this program calls Math_Init).
TEST(ShaderModuleExport, MakingTheModuleInitialisesItsMathWithGamma22) {
    ASSERT_NE(GetShaderModuleSingleton(), nullptr);
    EXPECT_EQ(g_SineTable[64], 1.0f);
    for (int i : {1, 100, 512, 1000}) {
        const int expected =
            static_cast<int>(std::pow(i * 0.0009775171065493646, 1.0 / static_cast<double>(2.2f)) * 255.0);
        EXPECT_EQ(g_LinearToScreenTable[i], expected) << i;
    }
}

TEST(ShaderModuleExport, InternalTableIsTheSameInstance) {
    auto* module = static_cast<ShaderModule*>(static_cast<IShaderModule*>(GetShaderModuleSingleton()));
    EXPECT_EQ(GetShaderModuleInternal(), static_cast<IShaderModuleInternal*>(module));
}

// The list grows to 8 first and then doubles; every shader stays where it was.
TEST(ShaderModuleList, GrowsToEightThenDoublesAndAnswersOnlyInsideItsBounds) {
    ShaderModule module;
    EXPECT_EQ(module.CountShaders(), 0);
    EXPECT_EQ(module.ShaderStorage(), 0);
    EXPECT_EQ(module.ShaderAt(0), nullptr);

    IShader* fakes[20];
    struct Step {
        int32_t count;
        int32_t storage;
    } steps[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {20, 32}};
    int32_t added = 0;
    for (const Step& s : steps) {
        for (; added < s.count; ++added) {
            fakes[added] = reinterpret_cast<IShader*>(static_cast<intptr_t>(0x1000 + 16 * added));
            module.AddShader(fakes[added]);
        }
        EXPECT_EQ(module.CountShaders(), s.count);
        EXPECT_EQ(module.ShaderStorage(), s.storage) << "after " << s.count;
    }
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(module.ShaderAt(i), fakes[i]) << i;
    EXPECT_EQ(module.ShaderAt(-1), nullptr);
    EXPECT_EQ(module.ShaderAt(20), nullptr);
    EXPECT_EQ(module.ShaderAt(INT32_MIN), nullptr);
}

}  // namespace
