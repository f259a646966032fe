// The screen-space effect manager (lookup by name, start-up switches, the
// parameter command) and the colour-correction effect: its refusal on old
// hardware, the weights it hands the shader, the split screen and the
// frame it skips after load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "frame/rendertargets.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "plinth/commandline.h"
#include "render/colorcorrection.h"
#include "render/screenspaceeffects.h"
#include "support/testsupport.h"

namespace {

// An effect that records what the manager asks of it.
class RecordingEffect final : public IScreenSpaceEffect {
public:
    // Switches itself off, as an effect may do on start. That lets the start-up test see whether
    // the manager remembers the earlier state and enables the effect again.
    void Init() override {
        calls.push_back("Init");
        enabled = false;
    }
    void Shutdown() override { calls.push_back("Shutdown"); }
    // Turns the pairs into text at once, because the caller destroys the key values after the
    // call.
    void SetParameters(KeyValues* params) override {
        std::string text = "Params";
        for (KeyValues* kv = params->GetFirstChild(); kv; kv = kv->GetNextSibling())
            text += std::string(" ") + kv->GetName() + "=" + kv->GetString();
        calls.push_back(text);
    }
    // Does not look at the enabled flag, so the log shows whether the manager called it in either
    // state.
    void Render(int32_t x, int32_t y, int32_t width, int32_t height) override {
        calls.push_back("Render " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(width) + " " + std::to_string(height));
    }
    void Enable(bool on) override {
        calls.push_back(on ? "Enable 1" : "Enable 0");
        enabled = on;
    }
    bool IsEnabled() override { return enabled; }

    // One list for all kinds of call, so their order can be compared as well.
    std::vector<std::string> calls;
    bool enabled = false;
};

// Registered for the whole test program, like the module's own effects.
RecordingEffect g_Recorder;
// Ties the name to the effect in the manager's list. It is declared after the recorder in the same
// file, so it is built after it and destroyed before it.
CScreenSpaceEffectRegistration g_RecorderRegistration("Recorder", &g_Recorder);

// Gives the effects a new fake engine for every test. The effects, the variable and the recorder
// are globals, so their state is reset here and again at the end.
class ScreenSpaceEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        g_pColorCorrectionSystem = colorcorrection = &m_engine.colorCorrection;
        m_engine.engineClient.AttachConsole(&m_engine.console);
        // The command is found by Run only after it is registered with this console.
        m_engine.console.RegisterConCommandBase(&set_screen_effect_param);
        m_material = m_engine.materialSystem.AddMaterial("engine/colorcorrection");
        // The value -1 is one that the render test does not expect in any variable, so a parameter
        // the effect forgot to write stands out.
        for (const char* var : {"$weight_default", "$weight0", "$weight1", "$weight2", "$weight3",
                                "$num_lookups", "$use_fb_texture"})
            m_material->AddVar(var)->SetIntValue(-1);
        m_engine.materialSystem.AddTexture("_rt_FullFrameFB")->SetSize(1024, 1024);
        // The recorder lives as long as the program and would still hold the calls of the test
        // before.
        g_Recorder.calls.clear();
        g_Recorder.enabled = false;
        CommandLine_Plinth()->SetCommandLine("qmhost");
        // Otherwise the first render of each test would be the skipped one.
        ColorCorrection_SetFirstRender(false);
        // Comes last, once the interfaces are set and the material it looks up exists.
        ColorCorrectionEffect().Init();
    }
    // The effect is shut down first, while the material system it took its material from can still
    // be reached. The pointers are cleared at the end because the engine they point into goes away
    // with the fixture.
    void TearDown() override {
        ColorCorrectionEffect().Shutdown();
        ColorCorrectionEffect().Enable(false);
        SetSplitScreen("0");
        ColorCorrection_SetFirstRender(false);
        mat_colorcorrection.SetString(mat_colorcorrection.GetDefault());
        CommandLine_Plinth()->SetCommandLine("qmhost");
        RenderTargets_Release();
        g_pColorCorrectionSystem = colorcorrection = nullptr;
        materials = g_pMaterialSystem = nullptr;
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
    }

    // Returns all that the command printed. A line with bad arguments still counts as executed, so
    // errors are checked through the text.
    std::string Run(const char* line) {
        qmtest::SpewCapture spew;
        EXPECT_TRUE(m_engine.console.Execute(line)) << line;
        return spew.AllText();
    }
    static void SetSplitScreen(const char* value) {
        KeyValues* params = new KeyValues("params");
        // Stored as text on purpose, since the effect ignores the parameter in number form.
        params->SetString("split_screen", value);
        ColorCorrectionEffect().SetParameters(params);
        // The effect reads the parameters without taking them over, so the caller frees them.
        params->Destroy();
    }
    // Two lookups with weights, so the effect has something to blend.
    void TwoLookups(float first, float second) {
        host::FakeColorCorrection& cc = m_engine.colorCorrection;
        // A weight of 0 makes a lookup inactive, so a test can pass 0 to have a single active one.
        cc.SetLookupWeight(cc.AddLookup("materials/correction/a.raw"), first);
        cc.SetLookupWeight(cc.AddLookup("materials/correction/b.raw"), second);
    }
    std::vector<std::string> Lines(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : m_engine.frameLog)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    host::FakeEngine m_engine;
    host::FakeMaterial* m_material = nullptr;
};

}  // namespace

// ============================================================================
// The manager
// ============================================================================

TEST_F(ScreenSpaceEffectsTest, EffectsAreFoundByNameWithoutRegardToCase) {
    // Registered as "Recorder" and asked for in lower case.
    EXPECT_EQ(g_pScreenSpaceEffects->FindEffect("recorder"), &g_Recorder);
    EXPECT_EQ(g_pScreenSpaceEffects->FindEffect("ColorCorrection"), &ColorCorrectionEffect());

    qmtest::SpewCapture spew;
    // The lookup itself prints the warning, so requests that go through it need no message of
    // their own.
    EXPECT_EQ(g_pScreenSpaceEffects->FindEffect("filmgrain"), nullptr);
    // Requests by an unknown name warn once each and do nothing more.
    g_pScreenSpaceEffects->EnableEffect("episodic_stun");
    // The cast picks the overload that takes an effect, since a bare nullptr would fit the one for
    // names as well. A null effect is passed over without a warning, which is why just two lines
    // are expected.
    g_pScreenSpaceEffects->DisableEffect(static_cast<IScreenSpaceEffect*>(nullptr));
    EXPECT_EQ(
        spew.Text(SpewType::Warning),
        "Could not find screen space effect filmgrain\nCould not find screen space effect episodic_stun\n");
}

TEST_F(ScreenSpaceEffectsTest, OperationsByNameReachTheEffect) {
    KeyValues* params = new KeyValues("params");
    params->SetString("strength", "2");
    g_pScreenSpaceEffects->SetEffectParams("RECORDER", params);
    params->Destroy();
    // Goes through the name and then, in the next two calls, through the pointer; both forms must
    // reach the same effect.
    g_pScreenSpaceEffects->EnableEffect("Recorder");
    g_pScreenSpaceEffects->DisableEffect(&g_Recorder);
    g_pScreenSpaceEffects->EnableEffect(&g_Recorder);
    g_pScreenSpaceEffects->DisableAllEffects();
    // The recorder is off by now and is still called: the manager does not filter by the enabled
    // state here.
    g_pScreenSpaceEffects->RenderAllEffects(1, 2, 300, 400);
    EXPECT_EQ(g_Recorder.calls, (std::vector<std::string>{"Params strength=2", "Enable 1", "Enable 0",
                                                          "Enable 1", "Enable 0", "Render 1 2 300 400"}));
    EXPECT_FALSE(ColorCorrectionEffect().IsEnabled());
}

// The manager has to note the enabled state before it calls Init, because Init may clear it, as
// the recorder's does.
TEST_F(ScreenSpaceEffectsTest, StartKeepsWhatWasEnabledAndTheSwitchesEnable) {
    struct Case {
        const char* commandLine;
        bool colorCorrection;
        const char* warning;
    };
    const Case cases[] = {
        {"qmhost", false, ""},
        {"qmhost -colorcorrection", true, ""},
        {"qmhost -tools", true, ""},
        // This client has no film grain: the warning, and start-up goes on.
        {"qmhost -filmgrain", false, "Could not find screen space effect filmgrain\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        CommandLine_Plinth()->SetCommandLine(c.commandLine);
        // Start-up keeps what was on, so the effect must be off beforehand for the switch to be
        // the cause.
        ColorCorrectionEffect().Enable(false);
        g_Recorder.calls.clear();
        g_Recorder.enabled = true;  // asked for before the level
        qmtest::SpewCapture spew;
        g_pScreenSpaceEffects->InitAllEffects();
        EXPECT_EQ(spew.Text(SpewType::Warning), c.warning);
        EXPECT_EQ(ColorCorrectionEffect().IsEnabled(), c.colorCorrection);
        EXPECT_EQ(ColorCorrectionEffect().Material(), m_material);
        // Enable after Init, and no Enable 0 in between. The other way round, Init would undo it.
        EXPECT_EQ(g_Recorder.calls, (std::vector<std::string>{"Init", "Enable 1"}));
    }
    g_pScreenSpaceEffects->ShutdownAllEffects();
    EXPECT_EQ(g_Recorder.calls.back(), "Shutdown");
    EXPECT_EQ(ColorCorrectionEffect().Material(), nullptr);
    // Init ran once in SetUp and once per case, yet a single shutdown brings the references to
    // zero, so repeated starts must not pile them up.
    EXPECT_EQ(m_material->References(), 0);
}

TEST_F(ScreenSpaceEffectsTest, TheCommandPassesPairsAsTextAndChecksThem) {
    EXPECT_EQ(Run("set_screen_effect_param recorder a 1 b two"), "");
    // Both values arrive as text, the number included.
    EXPECT_EQ(g_Recorder.calls, (std::vector<std::string>{"Params a=1 b=two"}));

    g_Recorder.calls.clear();
    // The count includes the command: two words do nothing, three are a
    // name and half a pair.
    EXPECT_EQ(Run("set_screen_effect_param recorder"), "");
    EXPECT_EQ(Run("set_screen_effect_param recorder a"), "Missing hald of key/value pair.\n");
    // The pair a and 1 is complete, but the odd word after it rejects the whole line. The recorder
    // gets no part of it.
    EXPECT_EQ(Run("set_screen_effect_param recorder a 1 b"), "Missing hald of key/value pair.\n");
    EXPECT_TRUE(g_Recorder.calls.empty());

    ConCommandBase* command = m_engine.console.FindBase("set_screen_effect_param");
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->HelpString(), "Set a parameter for one of the screen space effects.");
    EXPECT_TRUE(command->HasFlagBits(0x4000));
}

// ============================================================================
// Colour correction
// ============================================================================

TEST_F(ScreenSpaceEffectsTest, EnablingIsRefusedBelowSupportLevel90) {
    // Just below the limit; the same call succeeds at 90 further down.
    m_engine.engineClient.dxLevel = 81;
    qmtest::SpewCapture spew;
    ColorCorrectionEffect().Enable(true);
    EXPECT_FALSE(ColorCorrectionEffect().IsEnabled());
    EXPECT_EQ(spew.AllText(), "Color correction can not be enabled when not in DX9 mode.\n");
    // Emptied so that the last check covers the calls that must stay silent.
    spew.Clear();
    ColorCorrectionEffect().Enable(false);  // turning off is always allowed
    m_engine.engineClient.dxLevel = 90;
    ColorCorrectionEffect().Enable(true);
    EXPECT_TRUE(ColorCorrectionEffect().IsEnabled());
    EXPECT_EQ(spew.AllText(), "");
}

// The default weight is what the lookups leave over: 1 - 0.25 - 0.5 = 0.25. The two slots without
// an active lookup are written as 0 and do not keep an old value.
TEST_F(ScreenSpaceEffectsTest, RenderHandsTheActiveWeightsToTheShaderAndDrawsTheFrame) {
    TwoLookups(0.25f, 0.5f);
    m_engine.colorCorrection.AddLookup("materials/correction/idle.raw");  // weight 0: not active
    ColorCorrectionEffect().Render(0, 0, 1024, 768);

    EXPECT_FLOAT_EQ(m_material->Var("$weight_default")->GetFloatValue(), 0.25f);
    EXPECT_FLOAT_EQ(m_material->Var("$weight0")->GetFloatValue(), 0.25f);
    EXPECT_FLOAT_EQ(m_material->Var("$weight1")->GetFloatValue(), 0.5f);
    EXPECT_FLOAT_EQ(m_material->Var("$weight2")->GetFloatValue(), 0.0f);
    EXPECT_FLOAT_EQ(m_material->Var("$weight3")->GetFloatValue(), 0.0f);
    // Three lookups exist, but the idle one is not counted.
    EXPECT_EQ(m_material->Var("$num_lookups")->GetIntValue(), 2);
    EXPECT_EQ(m_material->Var("$use_fb_texture")->GetIntValue(), 1);
    // The weights are read inside a pass of the colour-correction system; it has to be closed
    // again, and in the right order, or the misuse count rises.
    EXPECT_FALSE(m_engine.colorCorrection.PassOpen());
    EXPECT_EQ(m_engine.colorCorrection.Misuses(), 0);

    ASSERT_EQ(m_engine.materialSystem.TextureCopies().size(), 1u);
    // 1024 x 768 into a 1024 x 1024 texture: copied as it is.
    EXPECT_EQ(Lines("ScreenSpaceRectangle"),
              (std::vector<std::string>{"ScreenSpaceRectangle engine/colorcorrection "
                                        "0 0 1024 768 src 0 0 1023 767 tex 1024 1024"}));
}

TEST_F(ScreenSpaceEffectsTest, SplitScreenCorrectsOnlyTheRightHalf) {
    // One active lookup is enough to make the effect draw.
    TwoLookups(0.5f, 0.0f);
    EXPECT_EQ(Run("set_screen_effect_param colorcorrection split_screen 1"), "");
    EXPECT_TRUE(ColorCorrectionEffect().SplitScreen());
    // Half of 1024 is 512, so the rectangle starts at x = 512 and is 512 wide. The source ends at
    // 1023 because its last texel is included.
    ColorCorrectionEffect().Render(0, 0, 1024, 768);
    // Odd sizes round down: 801 / 2 = 400, the start is 101 + 400 = 501, and the source runs to
    // 501 + 400 - 1 = 900.
    ColorCorrectionEffect().Render(101, 0, 801, 600);
    EXPECT_EQ(
        Lines("ScreenSpaceRectangle"),
        (std::vector<std::string>{
            "ScreenSpaceRectangle engine/colorcorrection 512 0 512 768 src 512 0 1023 767 tex 1024 1024",
            "ScreenSpaceRectangle engine/colorcorrection 501 0 400 600 src 501 0 900 599 tex 1024 1024"}));

    // Half a pair changes nothing; a number (not text) is ignored.
    EXPECT_EQ(Run("set_screen_effect_param colorcorrection split_screen"),
              "Missing hald of key/value pair.\n");
    EXPECT_TRUE(ColorCorrectionEffect().SplitScreen());
    KeyValues* params = new KeyValues("params");
    // The same key with an integer value; the option must stay on.
    params->SetInt("split_screen", 0);
    ColorCorrectionEffect().SetParameters(params);
    params->Destroy();
    EXPECT_TRUE(ColorCorrectionEffect().SplitScreen());
    SetSplitScreen("0");
    EXPECT_FALSE(ColorCorrectionEffect().SplitScreen());
}

TEST_F(ScreenSpaceEffectsTest, RenderDrawsNothingWhenOffUnsupportedIdleOrFirst) {
    // With an active lookup in place the effect would draw, so each early return below is put down
    // to the condition it tests.
    TwoLookups(0.5f, 0.0f);
    // Switched off.
    mat_colorcorrection.SetIntValue(0);
    ColorCorrectionEffect().Render(0, 0, 640, 480);
    // No pass was even opened, so the weights were not touched.
    EXPECT_EQ(m_engine.colorCorrection.Passes(), 0);
    mat_colorcorrection.SetIntValue(1);

    // No colour-correction system.
    g_pColorCorrectionSystem = nullptr;
    ColorCorrectionEffect().Render(0, 0, 640, 480);
    // Put back before the later steps, which need the system again.
    g_pColorCorrectionSystem = &m_engine.colorCorrection;
    EXPECT_EQ(m_engine.colorCorrection.Passes(), 0);

    // The first render after load prepares the weights but draws nothing.
    ColorCorrection_SetFirstRender(true);
    ColorCorrectionEffect().Render(0, 0, 640, 480);
    // The pass count goes up although no rectangle is drawn. The flag clears itself, so the very
    // next render draws.
    EXPECT_EQ(m_engine.colorCorrection.Passes(), 1);
    EXPECT_TRUE(Lines("ScreenSpaceRectangle").empty());
    ColorCorrectionEffect().Render(0, 0, 640, 480);
    EXPECT_EQ(Lines("ScreenSpaceRectangle").size(), 1u);

    // No active lookups: the pass opens and closes, nothing is copied.
    m_engine.colorCorrection.SetLookupWeight(m_engine.colorCorrection.Find("materials/correction/a.raw"),
                                             0.0f);
    // Earlier steps have already copied the frame, so the count is compared with its value just
    // before.
    const size_t copies = m_engine.materialSystem.TextureCopies().size();
    ColorCorrectionEffect().Render(0, 0, 640, 480);
    EXPECT_EQ(m_engine.materialSystem.TextureCopies().size(), copies);
    EXPECT_FALSE(m_engine.colorCorrection.PassOpen());

    // Old hardware switches the effect off for good.
    m_engine.engineClient.dxLevel = 80;
    ColorCorrectionEffect().Render(0, 0, 640, 480);
    // The effect writes the variable itself. This step therefore comes last, and TearDown restores
    // the default.
    EXPECT_EQ(mat_colorcorrection.GetInt(), 0);
    EXPECT_EQ(Lines("ScreenSpaceRectangle").size(), 1u);
    EXPECT_EQ(m_engine.colorCorrection.Misuses(), 0);
}

TEST_F(ScreenSpaceEffectsTest, TheVariableIsRegisteredWithItsDefault) {
    EXPECT_STREQ(mat_colorcorrection.NameText(), "mat_colorcorrection");
    EXPECT_STREQ(mat_colorcorrection.GetDefault(), "1");
    // Tests all bits except the client module's, so no other flag may be set.
    EXPECT_FALSE(mat_colorcorrection.HasFlagBits(~CVFLAG_CLIENT_MODULE));
}
