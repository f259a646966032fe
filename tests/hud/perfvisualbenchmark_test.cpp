// The visual benchmark: the commands of a run, its timing against real time
// and the frame counter, the report's order and the mouse setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/perfvisualbenchmark.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "support/testsupport.h"

namespace {

ConCommandBase* FindBase(const char* name) {
    for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext())
        if (std::strcmp(base->NameText(), name) == 0) return base;
    return nullptr;
}

// The report's lines: the engine's console also complains of the commands
// the benchmark sends, which no test here registers.
std::string Report(const qmtest::SpewCapture& spew) {
    std::string text;
    for (const qmtest::SpewLine& line : spew.Lines())
        if (line.text.rfind("Unknown command", 0) != 0) text += line.text;
    return text;
}

class PerfVisualBenchmarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        m_savedCvar = g_pCVar;
        g_pCVar = &m_engine.console;
        for (const char* name : {"cl_mouseenable", "perfvisualbenchmark", "perfvisualbenchmark_abort"}) {
            ConCommandBase* base = FindBase(name);
            ASSERT_NE(base, nullptr) << name;
            m_engine.console.RegisterConCommandBase(base);
        }
        m_mouse = m_engine.console.FindVar("cl_mouseenable");
        ASSERT_NE(m_mouse, nullptr);
        m_mouse->SetIntValue(1);
        ASSERT_TRUE(Bench().Init());
        m_engine.globals.realtime = 100.0f;
        m_engine.globals.framecount = 1000;
    }
    void TearDown() override {
        if (m_mouse) m_mouse->SetIntValue(1);
        g_pCVar = m_savedCvar;
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
    }
    static CPerfVisualBenchmark& Bench() { return *Get_PerfVisualBenchmark(); }
    const std::vector<std::string>& Commands() { return m_engine.engineClient.Commands(); }

    // Advances real time by `seconds` and the frame counter by `frames`,
    // then runs one pre-render.
    void Frame(float seconds, int32_t frames) {
        m_engine.globals.realtime += seconds;
        m_engine.globals.framecount += frames;
        Bench().PreRender();
    }
    // Settles and measures the current section over a window of `frames`
    // frames.
    void MeasureSection(int32_t frames) {
        Frame(CPerfVisualBenchmark::kSettleSeconds, 0);
        Frame(CPerfVisualBenchmark::kWindowSeconds, frames);
    }

    host::FakeEngine m_engine;
    ICvar* m_savedCvar = nullptr;
    ConVar* m_mouse = nullptr;
};

TEST_F(PerfVisualBenchmarkTest, TheTableHoldsTheTwentyTwoSectionsInOrder) {
    ASSERT_EQ(Bench().SectionCount(), 22);
    EXPECT_STREQ(Bench().Section(0).variable, "");
    EXPECT_STREQ(Bench().Section(0).label, "Default");
    EXPECT_STREQ(Bench().Section(6).variable, "mat_stub");
    EXPECT_STREQ(Bench().Section(6).testValue, "1");
    EXPECT_STREQ(Bench().Section(6).normalValue, "0");
    EXPECT_STREQ(Bench().Section(7).testValue, ".2");
    EXPECT_STREQ(Bench().Section(7).normalValue, "1.0");
    EXPECT_STREQ(Bench().Section(8).label, "static props");
    EXPECT_FLOAT_EQ(Bench().Section(16).secondTime, 10.0f);
    EXPECT_FLOAT_EQ(Bench().Section(17).secondTime, 10.0f);
    EXPECT_STREQ(Bench().Section(21).variable, "r_drawropes");
    EXPECT_FALSE(Bench().IsRunning());
    // A second start-up builds the table again rather than doubling it.
    Bench().Init();
    EXPECT_EQ(Bench().SectionCount(), 22);
}

TEST_F(PerfVisualBenchmarkTest, AFullRunSendsEveryCommandInOrderAndReportsHighestFirst) {
    m_engine.console.Execute("perfvisualbenchmark");
    EXPECT_TRUE(Bench().IsRunning());
    EXPECT_EQ(m_mouse->GetInt(), 0);

    // Section i gets 10 * (i % 5) frames over its two-second window, so rates
    // repeat and ties must come out in table order.
    for (int32_t i = 0; i < 22; ++i) MeasureSection(10 * (i % 5));
    EXPECT_FALSE(Bench().IsRunning());
    EXPECT_EQ(m_mouse->GetInt(), 1);

    std::vector<std::string> expected = {"cancelselect", "host_timescale 0.0001"};
    for (int32_t i = 1; i < 22; ++i) {
        const auto& s = Bench().Section(i);
        expected.push_back(std::string(s.variable) + " " + s.testValue + "\n");
        expected.push_back(std::string(s.variable) + " " + s.normalValue + "\n");
    }
    expected.push_back("host_timescale 0");
    expected.push_back("toggleconsole");
    EXPECT_EQ(Commands(), expected);

    for (int32_t i = 0; i < 22; ++i) EXPECT_FLOAT_EQ(Bench().Section(i).rate, -1.0f) << i;
}

TEST_F(PerfVisualBenchmarkTest, TheReportListsEverySectionOnceWithTiesInTableOrder) {
    qmtest::SpewCapture spew;
    Bench().Start();
    for (int32_t i = 0; i < 22; ++i) MeasureSection(10 * (i % 5));
    std::string expected;
    // Rates 20, 15, 10, 5 and 0 fps; within each, table order.
    for (int32_t rank = 4; rank >= 0; --rank)
        for (int32_t i = 0; i < 22; ++i)
            if (i % 5 == rank)
                expected += std::to_string(rank * 5) + " fps - " + Bench().Section(i).label + "\n";
    EXPECT_EQ(Report(spew), expected);
}

TEST_F(PerfVisualBenchmarkTest, TheWindowCountsFramesOverRealTimeAfterTheSettle) {
    Bench().Start();
    // Before the settle ends nothing happens.
    Frame(1.4f, 50);
    EXPECT_EQ(Commands().size(), 2u);
    Frame(0.1f, 7);  // the window opens here, at frame 1057
    Frame(1.0f, 30);
    EXPECT_EQ(Bench().CurrentSection(), 0);
    Frame(1.5f, 45);  // 75 frames over 2.5 s
    EXPECT_EQ(Bench().CurrentSection(), 1);
    EXPECT_EQ(Commands().back(), "r_drawdetailprops 0\n");
    qmtest::SpewCapture spew;
    m_engine.console.Execute("perfvisualbenchmark_abort");
    EXPECT_NE(Report(spew).find("30 fps - Default\n"), std::string::npos);
}

TEST_F(PerfVisualBenchmarkTest, AWindowOfNoElapsedTimeDividesByOne) {
    // So late in a session that a float cannot hold the added seconds, the
    // settle and the window both end at once: the window is 0 s long.
    m_engine.globals.realtime = 1.0e8f;
    Bench().Start();
    Frame(0.0f, 0);
    Frame(0.0f, 5);
    EXPECT_EQ(Bench().CurrentSection(), 1);
    qmtest::SpewCapture spew;
    Bench().Finish();
    EXPECT_EQ(Report(spew).find("5 fps - Default\n"), 0u);
}

TEST_F(PerfVisualBenchmarkTest, ARestartBeginsAtSectionZeroAndKeepsTheMouseOff) {
    m_engine.console.Execute("perfvisualbenchmark");
    MeasureSection(20);
    MeasureSection(20);
    ASSERT_EQ(Bench().CurrentSection(), 2);
    m_engine.engineClient.ClearCommands();
    m_engine.console.Execute("perfvisualbenchmark");
    EXPECT_EQ(Bench().CurrentSection(), 0);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"cancelselect", "host_timescale 0.0001"}));
    for (int32_t i = 0; i < 22; ++i) MeasureSection(20);
    EXPECT_FALSE(Bench().IsRunning());
    // The second start read the mouse as the first had left it.
    EXPECT_EQ(m_mouse->GetInt(), 0);
}

TEST_F(PerfVisualBenchmarkTest, AnAbortFromIdleFinishesAndMarksUnmeasuredSections) {
    // A run started with the mouse off, and finished, saved "off".
    m_mouse->SetIntValue(0);
    Bench().Start();
    Bench().Finish();
    m_engine.engineClient.ClearCommands();
    m_mouse->SetIntValue(1);
    qmtest::SpewCapture spew;
    m_engine.console.Execute("perfvisualbenchmark_abort");
    EXPECT_FALSE(Bench().IsRunning());
    EXPECT_EQ(Commands(), (std::vector<std::string>{"host_timescale 0", "toggleconsole"}));
    // Never measured: every section is listed once, in table order.
    std::string expected;
    for (int32_t i = 0; i < 22; ++i) expected += std::string("not measured - ") + Bench().Section(i).label + "\n";
    EXPECT_EQ(Report(spew), expected);
    // The idle abort puts back the setting the last run saved.
    EXPECT_EQ(m_mouse->GetInt(), 0);
}

TEST_F(PerfVisualBenchmarkTest, AnAbortMidRunReportsWhatWasMeasuredAndTheRestAsUnmeasured) {
    m_mouse->SetIntValue(1);
    Bench().Start();
    MeasureSection(40);  // 20 fps Default
    MeasureSection(80);  // 40 fps detail props
    qmtest::SpewCapture spew;
    Bench().Finish();
    const std::string text = Report(spew);
    EXPECT_EQ(text.find("40 fps - detail props\n"), 0u);
    EXPECT_EQ(text.find("20 fps - Default\n"), std::string("40 fps - detail props\n").size());
    EXPECT_NE(text.find("not measured - ropes\n"), std::string::npos);
    EXPECT_EQ(m_mouse->GetInt(), 1);
    // Section 2's test value was sent; finishing does not restore it.
    EXPECT_EQ(Commands()[Commands().size() - 3], "r_drawworld 0\n");
}

}  // namespace
