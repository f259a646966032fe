// The shader base: parameters and their lookups, the bracketing calls and
// their draw context, the flag-driven states, fog, finishing a pass, alpha and
// modulation, fallback, and the shared texture and constant routines. A small
// fixture shader uses every routine the way the module's shaders do.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "host/fakeshaderapi.h"
#include "screenfx/screenshaderbase.h"

namespace {

using host::FakeMaterialVar;
using host::ShaderHost;
using host::ShaderMaterial;

namespace fixture {
// Must stand before the records: their constructors add themselves to this list, and objects at
// namespace scope in one source file are built in the order they are written.
ShaderParamList s_params;
// The base parameters take indexes 0 to 11, so the three records become 12, 13 and 14 in the order
// written here.
ShaderParamRecord s_USINGPIXELSHADER(s_params, "$USINGPIXELSHADER", "pixel programs in use",
                                     SHADER_PARAM_TYPE_BOOL, "0");
ShaderParamRecord s_BLURTEXTURE(s_params, "$BLURTEXTURE", "", SHADER_PARAM_TYPE_STRING, "_rt_Fixture");
ShaderParamRecord s_BLURFRAME(s_params, "$BLURFRAME", "", SHADER_PARAM_TYPE_INTEGER, "0");

// What the shader saw of the draw context while it worked.
struct Seen {
    // Held by value, because the base clears the shared context as soon as the bracketing call
    // ends; a pointer to it would show only the cleared state.
    ScreenShaderContext prepareParams, prepareInstance, drawPasses;
};

// Kept out of the module's list, which holds exactly the module's shaders.
class Shader final : public ScreenShaderBase {
public:
    // The null list keeps this shader from joining any list, so the module's count does not
    // change.
    Shader() : ScreenShaderBase(nullptr) {}
    SCREEN_SHADER_PARAM_LOOKUPS(s_params)
    const char* Name() const override { return "sfx_fixture"; }

    void PrepareParams(IMaterialVar** params, const char* materialName) override {
        seen.prepareParams = g_ShaderContext;
    }
    void PrepareInstance(IMaterialVar** params, IShaderInit* init, const char* materialName) override {
        seen.prepareInstance = g_ShaderContext;
        params[s_USINGPIXELSHADER.Index()]->SetIntValue(1);
        LoadTextureParam(s_BLURTEXTURE.Index());
        // An index of -1 means no parameter and must be skipped; the tests expect no extra load
        // line from it.
        LoadTextureParam(-1);
    }
    void DrawPasses(IMaterialVar** params, IShaderShadow* shadow, IShaderDynamic* dynamic) override {
        seen.drawPasses = g_ShaderContext;
        // A draw call carries either the shadow or the dynamic interface in these tests, with the
        // other null, so each block is guarded by its own pointer.
        if (shadow) {
            // This is the first state the shader sets itself. The flag test uses its log line to
            // tell where the states set by the base end.
            shadow->EnableTexture(0, true);
            shadow->SetVertexShader("sfx_fixture_vs20", 0);
            // Set last in this block, so the log lines after the fog mode come from FinishPass.
            ApplyFogMode(shadow);
        }
        if (dynamic) {
            // A frame index of -1 stands for no frame variable, and the texture is then bound at
            // frame 0.
            BindTextureParam(1, s_BLURTEXTURE.Index(), bindWithFrame ? s_BLURFRAME.Index() : -1);
            SetVertexConstant(dynamic, 38, 0.25f, 0.5f, 0.0f, 0.0f, constantCount);
            SetPixelConstant(dynamic, 0, 1.0f, 2.0f, 3.0f, 4.0f, 1);
        }
        FinishPass(shadow, dynamic);
    }

    // The base's own routine, reachable for the tests.
    float Alpha(IMaterialVar** params) const { return AlphaModulation(params); }

    Seen seen;
    // The shader object is shared by the tests, so a test that changes this or the count below
    // puts it back afterwards.
    bool bindWithFrame = false;
    int32_t constantCount = 2;
};

// One object serves the whole run; what it saw last and its two settings carry over from test to
// test.
Shader s_shader;
}  // namespace fixture

bool ContextIsClear() {
    return !g_ShaderContext.params && !g_ShaderContext.init && !g_ShaderContext.textureGroupName &&
           !g_ShaderContext.shadow;
}

// Connecting the module fills the global interface pointers with those of this fixture's host. The
// fixture shader is not in the module's list, yet it works through the same globals, so the module
// must be connected before it draws. Disconnecting in TearDown clears them before the host is
// destroyed.
class ShaderBaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Module()->Connect(engine.Factory())); }
    void TearDown() override { Module()->Disconnect(); }
    static IShaderModule* Module() { return static_cast<IShaderModule*>(GetShaderModuleSingleton()); }

    // The shadow pass's log on a material whose "$flags" is `flags`.
    std::vector<std::string> ShadowPass(int32_t flags) {
        // A new material for each call keeps flags from carrying over, and the log is cleared just
        // before drawing, so the returned lines belong to this one pass.
        ShaderMaterial material(shader);
        material.Var("$flags")->SetIntValue(flags);
        engine.log.Clear();
        shader.Draw(material.Params(), 0, &engine.shadow, nullptr);
        return engine.log.Lines();
    }

    ShaderHost engine;
    fixture::Shader& shader = fixture::s_shader;
};

// ---- parameters ----

TEST(ShaderParams, BaseTableThenOwnRecordsAndNothingOutsideTheCount) {
    const fixture::Shader& shader = fixture::s_shader;
    // Twelve base parameters and the three records above.
    ASSERT_EQ(shader.ParamCount(), 15);
    // Types are written as plain numbers, so a renumbered enumeration fails here: the fixture's
    // bool, string and integer records must answer 8, 12 and 1.
    struct Row {
        int32_t index;
        const char* name;
        const char* help;
        int32_t type;
        const char* defaultValue;
    } rows[] = {
        {0, "$flags", "flags", 1, "0"},
        {1, "$flags_defined", "flags_defined", 1, "0"},
        {2, "$flags2", "flags2", 1, "0"},
        {3, "$flags_defined2", "flags2_defined", 1, "0"},
        {4, "$color", "color", 2, "[1 1 1]"},
        {5, "$alpha", "alpha", 7, "1.0"},
        {6, "$basetexture", "Base Texture with lighting built in", 0, "shadertest/BaseTexture"},
        {7, "$frame", "Animation Frame", 1, "0"},
        {8, "$basetexturetransform", "Base Texture Texcoord Transform", 10,
         "center .5 .5 scale 1 1 rotate 0 translate 0 0"},
        {9, "$albedo", "albedo (Base texture with no baked lighting)", 0, "shadertest/BaseTexture"},
        {10, "$flashlighttexture", "flashlight spotlight shape texture", 0, "effects/flashlight001"},
        {11, "$flashlighttextureframe", "Animation Frame for $flashlight", 1, "0"},
        {12, "$USINGPIXELSHADER", "pixel programs in use", 8, "0"},
        {13, "$BLURTEXTURE", "", 12, "_rt_Fixture"},
        {14, "$BLURFRAME", "", 1, "0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_STREQ(shader.ParamName(r.index), r.name);
        EXPECT_STREQ(shader.ParamHelp(r.index), r.help);
        EXPECT_EQ(shader.ParamType(r.index), r.type);
        EXPECT_STREQ(shader.ParamDefault(r.index), r.defaultValue);
    }
    EXPECT_EQ(fixture::s_USINGPIXELSHADER.Index(), 12);
    EXPECT_EQ(fixture::s_BLURFRAME.Index(), 14);
    // Indexes the material system should never send answer nothing rather
    // than reading past the records.
    for (int32_t index : {-1, INT_MIN, 15, 16, 1000, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(shader.ParamName(index), nullptr);
        EXPECT_EQ(shader.ParamHelp(index), nullptr);
        // A type has no null to return, so -1 marks a parameter that does not exist. Zero could
        // not do so, since it is the type of $basetexture.
        EXPECT_EQ(shader.ParamType(index), -1);
        EXPECT_EQ(shader.ParamDefault(index), nullptr);
    }
}

TEST(ShaderParams, RecordsNumberFromTwelveInRegistrationOrderPastTheFirstGrowth) {
    ShaderParamList list;
    // The list hands back pointers to the records themselves, so each one is allocated on its own
    // and keeps its address while this vector grows.
    std::vector<std::unique_ptr<ShaderParamRecord>> records;
    for (int32_t i = 0; i < 20; ++i)
        records.push_back(std::make_unique<ShaderParamRecord>(list, "$P", "", SHADER_PARAM_TYPE_FLOAT, "0"));
    ASSERT_EQ(list.Count(), 20);
    for (int32_t i = 0; i < 20; ++i) {
        // Position i in the list is parameter 12 + i of a shader. All twenty share the name "$P",
        // and each still gets its own entry.
        EXPECT_EQ(records[i]->Index(), 12 + i);
        EXPECT_EQ(list.At(i), records[i].get());
    }
    EXPECT_EQ(list.At(20), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
}

// ---- bracketing and context ----

TEST_F(ShaderBaseTest, EachBracketingCallSetsOnlyItsContextAndClearsItAfter) {
    ShaderMaterial material(shader);
    IMaterialVar** params = material.Params();

    shader.InitParams(params, "m");
    // The checks read the copies made inside the calls, since the shared context is already
    // cleared when a call returns.
    EXPECT_EQ(shader.seen.prepareParams.params, params);
    EXPECT_EQ(shader.seen.prepareParams.init, nullptr);
    EXPECT_TRUE(ContextIsClear());

    shader.InitInstance(params, &engine.init, "m", "Group");
    EXPECT_EQ(shader.seen.prepareInstance.params, params);
    EXPECT_EQ(shader.seen.prepareInstance.init, &engine.init);
    EXPECT_STREQ(shader.seen.prepareInstance.textureGroupName, "Group");
    EXPECT_EQ(shader.seen.prepareInstance.shadow, nullptr);
    EXPECT_TRUE(ContextIsClear());

    shader.Draw(params, 0, &engine.shadow, nullptr);
    EXPECT_EQ(shader.seen.drawPasses.params, params);
    EXPECT_EQ(shader.seen.drawPasses.shadow, &engine.shadow);
    EXPECT_EQ(shader.seen.drawPasses.init, nullptr);
    EXPECT_TRUE(ContextIsClear());

    shader.Draw(params, 0, nullptr, &engine.dynamic);
    // Each draw overwrites the copy, so the null belongs to this dynamic pass and not to the
    // shadow pass before it.
    EXPECT_EQ(shader.seen.drawPasses.shadow, nullptr);
    EXPECT_TRUE(ContextIsClear());
}

TEST_F(ShaderBaseTest, InstanceSetUpLoadsOnlyADefinedTextureWithTheTextureGroup) {
    ShaderMaterial undefinedTexture(shader);
    engine.log.Clear();
    // The record has the default "_rt_Fixture", but a default does not count as a definition, so
    // nothing is loaded.
    shader.InitInstance(undefinedTexture.Params(), &engine.init, "m", "Group");
    EXPECT_TRUE(engine.log.Lines().empty());
    EXPECT_EQ(undefinedTexture.Var("$USINGPIXELSHADER")->GetIntValue(), 1);

    ShaderMaterial definedTexture(shader);
    definedTexture.Var("$BLURTEXTURE")->SetStringValue("_rt_Mine");
    shader.InitInstance(definedTexture.Params(), &engine.init, "m", "Group");
    EXPECT_EQ(engine.log.Lines(),
              std::vector<std::string>{"init: load-texture $BLURTEXTURE \"_rt_Mine\" group \"Group\""});
    // Loading leaves the texture itself in the variable, where the later bind finds it.
    EXPECT_EQ(engine.textures.NameOf(definedTexture.Var("$BLURTEXTURE")->GetTextureValue()), "_rt_Mine");
}

TEST_F(ShaderBaseTest, BindingTakesTheFrameVariableOrFrameZeroAndBindsEvenAnUnloadedTexture) {
    ShaderMaterial material(shader);
    // Never loaded: the variable holds a name, no texture; it is bound anyway.
    engine.log.Clear();
    shader.Draw(material.Params(), 0, nullptr, &engine.dynamic);
    EXPECT_EQ(engine.log.Matching("system: bind-texture"),
              std::vector<std::string>{"system: bind-texture 1 (none)"});
    EXPECT_EQ(material.Var("$BLURTEXTURE")->LastTextureFrame(), 0);

    material.Var("$BLURTEXTURE")->SetStringValue("_rt_Loaded");
    // The name alone is not enough; instance set-up has to run after it is set, so that the
    // variable holds a texture for the draw below.
    shader.InitInstance(material.Params(), &engine.init, "m", "Group");
    material.Var("$BLURFRAME")->SetIntValue(3);
    shader.bindWithFrame = true;
    engine.log.Clear();
    shader.Draw(material.Params(), 0, nullptr, &engine.dynamic);
    shader.bindWithFrame = false;
    EXPECT_EQ(engine.log.Matching("system: bind-texture"),
              std::vector<std::string>{"system: bind-texture 1 _rt_Loaded"});
    EXPECT_EQ(material.Var("$BLURTEXTURE")->LastTextureFrame(), 3);
}

// ---- flag-driven states, fog and finishing ----

TEST_F(ShaderBaseTest, FlagsTurnOnTheirStatesRightAfterTheDefaultState) {
    struct Case {
        int32_t flags;
        // The flag 0x800 depends on the hardware as well: with one blend matrix it sets nothing,
        // with two it turns vertex blending on.
        int32_t blendMatrices;
        // The states are expected in a fixed order whatever flags are combined. 0x8000 and 0x10000
        // both turn depth writes off, each after its own first state.
        std::vector<std::string> states;
    } cases[] = {
        {0, 4, {}},
        {0x8000, 4, {"shadow: depth-test off", "shadow: depth-writes off"}},
        {0x10000, 4, {"shadow: poly-offset on", "shadow: depth-writes off"}},
        {0x800, 1, {}},
        {0x800, 2, {"shadow: vertex-blend on"}},
        {0x2000, 4, {"shadow: culling off"}},
        {0x400, 4, {"shadow: depth-func 1"}},
        {0x10000000, 4, {"shadow: poly-mode 2 1"}},
        {0x10000000 | 0x8000 | 0x2000 | 0x400,
         4,
         {"shadow: depth-test off", "shadow: depth-writes off", "shadow: culling off", "shadow: depth-func 1",
          "shadow: poly-mode 2 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags << std::dec << " blend " << c.blendMatrices);
        engine.hardware.SetMaxBlendMatrices(c.blendMatrices);
        std::vector<std::string> log = ShadowPass(c.flags);
        // The slice taken below needs this many lines; without the check a short log would be read
        // past its end.
        ASSERT_GE(log.size(), 1u + c.states.size());
        EXPECT_EQ(log[0], "shadow: default-state");
        std::vector<std::string> states(log.begin() + 1, log.begin() + 1 + c.states.size());
        EXPECT_EQ(states, c.states);
        // The shader's own states follow directly.
        EXPECT_EQ(log[1 + c.states.size()], "shadow: stage 0 on");
    }
}

TEST_F(ShaderBaseTest, NoShadowInterfaceMeansNoFlagStates) {
    ShaderMaterial material(shader);
    // These flags give states in a shadow pass, so an empty result shows that the missing
    // interface is what holds them back.
    material.Var("$flags")->SetIntValue(0x8000 | 0x2000);
    engine.log.Clear();
    shader.Draw(material.Params(), 0, nullptr, &engine.dynamic);
    EXPECT_TRUE(engine.log.Matching("shadow:").empty());
}

TEST_F(ShaderBaseTest, FogModeFollowsTheFlags) {
    struct Case {
        int32_t flags;
        const char* fog;
    } cases[] = {
        {0, "shadow: fog-mode 4"},
        {0x80, "shadow: fog-mode 2"},
        {0x4000, "shadow: fog-mode 0"},
        {0x4080, "shadow: fog-mode 0"},
    };
    // 0x4000 outranks 0x80: 0x4080 has both bits and still gives mode 0, while 0x80 alone gives 2
    // and neither gives 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ShadowPass(c.flags);
        EXPECT_EQ(engine.log.Matching("shadow: fog-mode"), std::vector<std::string>{c.fog});
    }
}

TEST_F(ShaderBaseTest, FinishingTheShadowPassSnapshotsAndTheDynamicPassDraws) {
    // With the configuration switch on, finishing turns depth writes on and the finishing switch
    // off before the snapshot, unless the material has flag 0x2. The snapshot comes last, so that
    // it includes those two states.
    struct Case {
        uint8_t configSwitch;
        int32_t flags;
        std::vector<std::string> tail;
    } cases[] = {
        {0, 0, {"shadow: fog-mode 4", "system: snapshot"}},
        {1,
         0,
         {"shadow: fog-mode 4", "shadow: depth-writes on", "shadow: finishing-switch off",
          "system: snapshot"}},
        {1, 0x2, {"shadow: fog-mode 4", "system: snapshot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.configSwitch) << " flags " << c.flags);
        engine.config.SetFinishingSwitch(c.configSwitch);
        std::vector<std::string> log = ShadowPass(c.flags);
        ASSERT_GE(log.size(), c.tail.size());
        // Only the end of the log is compared, since the lines before it belong to the default
        // state and to the shader.
        EXPECT_EQ(std::vector<std::string>(log.end() - c.tail.size(), log.end()), c.tail);
        EXPECT_TRUE(engine.log.Matching("system: draw").empty());
    }

    // The switch is left on to show that it touches the shadow pass alone: the dynamic pass must
    // log no shadow line.
    engine.config.SetFinishingSwitch(1);
    ShaderMaterial material(shader);
    engine.log.Clear();
    shader.Draw(material.Params(), 0, nullptr, &engine.dynamic);
    ASSERT_FALSE(engine.log.Lines().empty());
    EXPECT_EQ(engine.log.Lines().back(), "system: draw");
    EXPECT_TRUE(engine.log.Matching("system: snapshot").empty());
    EXPECT_TRUE(engine.log.Matching("shadow:").empty());
}

// ---- constants ----

TEST_F(ShaderBaseTest, ConstantsCarryZeroFilledRegistersAfterTheFirst) {
    for (int32_t count : {1, 2, 4}) {
        SCOPED_TRACE(count);
        ShaderMaterial material(shader);
        shader.constantCount = count;
        // The host serves all three rounds, so the earlier constants are dropped to leave just the
        // two calls of this draw.
        engine.dynamic.ClearConstants();
        shader.Draw(material.Params(), 0, nullptr, &engine.dynamic);
        ASSERT_EQ(engine.dynamic.Constants().size(), 2u);
        const host::ShaderConstantCall& v = engine.dynamic.Constants()[0];
        EXPECT_TRUE(v.vertex);
        EXPECT_EQ(v.reg, 38);
        EXPECT_EQ(v.count, count);
        EXPECT_FALSE(v.force);
        // A count of 4 means 16 floats, of which only the first two are not zero; the register's
        // other two components are zero already.
        std::vector<float> expected(static_cast<size_t>(count) * 4, 0.0f);
        expected[0] = 0.25f;
        expected[1] = 0.5f;
        EXPECT_EQ(v.values, expected);
        const host::ShaderConstantCall& p = engine.dynamic.Constants()[1];
        EXPECT_FALSE(p.vertex);
        EXPECT_EQ(p.values, (std::vector<float>{1, 2, 3, 4}));
    }
    shader.constantCount = 2;
    // The log was not cleared in the loop, so its last vertex line is from the round with 4. It
    // shows the first register only, and the count tells how many were sent.
    EXPECT_EQ(engine.log.Matching("dynamic: vertex-constant").back(),
              "dynamic: vertex-constant 38 (0.25 0.5 0 0) count 4 force 0");
}

// ---- alpha, modulation, fallback and the common answers ----

TEST_F(ShaderBaseTest, AlphaIsClampedAndFullWithTheFlagOrWithoutParameters) {
    // Values are held between 0 and 1, so 1.5 gives 1 and -0.2 gives 0. The flag 0x40000 gives 1
    // whatever the variable holds, even -1.
    struct Case {
        float alpha;
        int32_t flags;
        float expected;
    } cases[] = {
        {0.5f, 0, 0.5f}, {1.5f, 0, 1.0f}, {-0.2f, 0, 0.0f}, {0.3f, 0x40000, 1.0f}, {-1.0f, 0x40000, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        ShaderMaterial material(shader);
        material.Var("$alpha")->SetFloatValue(c.alpha);
        material.Var("$flags")->SetIntValue(c.flags);
        EXPECT_EQ(shader.Alpha(material.Params()), c.expected);
    }
    EXPECT_EQ(shader.Alpha(nullptr), 1.0f);
}

TEST_F(ShaderBaseTest, ModulationFlagsFromAlphaColourFlagAndFlags2) {
    // The result is a sum of bits: 1 for a colour other than white, 2 for an alpha below 1, 4 for
    // the flag argument and 8 when flags2 has both 0x800 and 0x200. The last row meets all four, 1
    // + 2 + 4 + 8 = 15, and its extra 0x1 in flags2 adds nothing.
    struct Case {
        float alpha;
        float color[3];
        bool flag;
        int32_t flags2;
        int32_t expected;
    } cases[] = {
        {1.0f, {1, 1, 0.5f}, false, 0, 1},  {1.0f, {1, 1, 1}, false, 0, 0},
        {0.5f, {1, 1, 1}, false, 0, 2},     {1.0f, {1, 1, 1}, true, 0, 4},
        {1.0f, {1, 1, 1}, false, 0xA00, 8}, {1.0f, {1, 1, 1}, false, 0x800, 0},
        {1.0f, {1, 1, 1}, false, 0x200, 0}, {0.0f, {0, 2, 2}, true, 0xA00 | 0x1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ShaderMaterial material(shader);
        material.Var("$alpha")->SetFloatValue(c.alpha);
        material.Var("$color")->SetVecValue(c.color, 3);
        material.Var("$flags2")->SetIntValue(c.flags2);
        EXPECT_EQ(shader.ModulationFlags(material.Params(), c.flag), c.expected);
    }
}

TEST_F(ShaderBaseTest, FallbackOnlyWithoutVersion20ProgramsAndTheCommonAnswers) {
    engine.hardware.SetSupportsShaders20(false);
    // Null parameters are accepted because the answer rests on the hardware alone.
    EXPECT_STREQ(shader.FallbackName(nullptr), "UnlitGeneric_dx6");
    engine.hardware.SetSupportsShaders20(true);
    EXPECT_EQ(shader.FallbackName(nullptr), nullptr);
    EXPECT_EQ(shader.Flags(), 0);
    EXPECT_FALSE(shader.FirstMaterialQuery(nullptr));
    EXPECT_TRUE(shader.SecondMaterialQuery(nullptr));
}

// ---- connecting ----

TEST(ShaderModuleConnect, NeedsTheThreeMaterialSystemInterfacesButNotTheConsole) {
    struct Case {
        // The one interface the host withholds in this round, or null for none.
        const char* refused;
        bool connects;
    } cases[] = {
        {nullptr, true},
        {"MaterialSystemHardwareConfig012", false},
        {"VMaterialSystemConfig002", false},
        {"ShaderSystem002", false},
        {"VEngineCvar002", true},
    };
    auto* module = static_cast<IShaderModule*>(CreateInterface("ShaderDLL002", nullptr));
    ASSERT_NE(module, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused ? c.refused : "none refused");
        // Each round connects the same module to a new host, so nothing may remain from the round
        // before.
        ShaderHost engine;
        if (c.refused) engine.Refuse(c.refused);
        EXPECT_EQ(module->Connect(engine.Factory()), c.connects);
        // The console service is kept when offered, and never one from an
        // earlier connection when it is not.
        const bool consoleRefused = c.refused && std::string(c.refused) == "VEngineCvar002";
        EXPECT_EQ(g_pShaderCVar != nullptr, !consoleRefused);
        // All four interfaces are asked for in this order in every round, so a refused one does
        // not cut the requests short.
        EXPECT_EQ(engine.Asked(),
                  (std::vector<std::string>{"MaterialSystemHardwareConfig012", "VMaterialSystemConfig002",
                                            "ShaderSystem002", "VEngineCvar002"}));
        module->Disconnect();
        // The pointers are checked after failed connections as well; Disconnect has to clear
        // whatever was obtained.
        EXPECT_EQ(g_pHardwareConfig, nullptr);
        EXPECT_EQ(g_pConfig, nullptr);
        EXPECT_EQ(g_pShaderSystem, nullptr);
        EXPECT_EQ(g_pShaderCVar, nullptr);
    }
    EXPECT_FALSE(module->Connect(nullptr));
}

}  // namespace
