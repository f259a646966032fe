/*
 * Checks the network graph by painting it against a scripted channel and reading back what it
 * produced. Frames are pushed into the channel, console variables or the held key choose the graph
 * type, and a paint then leaves its traces in the panel's line list, the fake mesh, the surface
 * log and the screen texts. The tests compare those with pixel positions worked out from the
 * screen size, mostly 1024 by 768 with a graph 264 wide. The variables and the key state are
 * global, so the fixture resets them before and after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "alloccounter.h"
#include "diagnosticsfixture.h"
#include "frame/kbutton.h"
#include "host/formattingtextsurface.h"
#include "host/scriptednetchannel.h"
#include "hud/netgraphpanel.h"
#include "lattice/convar.h"

namespace {

using Line = CNetGraphPanel::Line;

class NetGraphTest : public qmtest::DiagnosticsTest {
protected:
    // The channel and the white material are in place before the panel exists, and the scheme is
    // applied last. The tests rely on this for the graph width, which is measured from text.
    void SetUp() override {
        DiagnosticsTest::SetUp();
        for (ConVar* var : {&net_graph, &net_scale, &net_graphpos, &net_graphsolid, &net_graphheight})
            var->ResetToDefault();
        in_graph.state = 0;
        UseChannel(64);
        m_engine.materialSystem.AddMaterial("tessel/white");
        m_panel = std::make_unique<CNetGraphPanel>(0);
        m_panel->ApplyScheme(m_scheme.get());
    }
    // The engine lets go of the channel and the panel is destroyed before the base fixture takes
    // its own state down.
    void TearDown() override {
        m_engine.engineClient.netChannel = nullptr;
        m_panel.reset();
        for (ConVar* var : {&net_graph, &net_scale, &net_graphpos, &net_graphsolid, &net_graphheight})
            var->ResetToDefault();
        in_graph.state = 0;
        DiagnosticsTest::TearDown();
    }
    // Replaces the channel with an empty one that keeps the given number of frames. The engine
    // holds only a plain pointer, so m_channel has to own the object for as long as it is in use.
    void UseChannel(int32_t window) {
        m_channel = std::make_unique<host::ScriptedNetChannel>(window);
        m_engine.engineClient.netChannel = m_channel.get();
    }
    // Incoming frames, oldest first, all bytes in group 1.
    void PushIncoming(std::initializer_list<int32_t> totals) {
        for (int32_t total : totals)
            m_channel->PushFrame(FLOW_INCOMING, host::ScriptedNetChannel::FrameOf({{1, total}}));
    }
    // Everything a former paint recorded is cleared first, so counts and texts belong to this
    // paint alone. The panel's own line list isn't touched here; the panel builds it anew when it
    // paints.
    void Paint() {
        ClearScreenTexts();
        m_engine.surface.BeginFrame();
        m_engine.materialSystem.Mesh().ClearDraws();
        m_panel->Paint();
    }
    // Lines carry no label saying what they stand for, so the tests tell bars, dots and hatches
    // apart by their exact colour, alpha included. The order of the list is kept, which lets a
    // test ask for the first or last dot.
    std::vector<Line> LinesOfColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
        std::vector<Line> out;
        for (const Line& line : m_panel->GetLines())
            if (line.r == r && line.g == g && line.b == b && line.a == a) out.push_back(line);
        return out;
    }
    // The graph's bottom row on the 768-pixel screen.
    static constexpr int32_t kGraphY = 768 - 29;

    std::unique_ptr<host::ScriptedNetChannel> m_channel;
    std::unique_ptr<CNetGraphPanel> m_panel;
};

TEST_F(NetGraphTest, TheGraphIsAsWideAsItsWidestTextLineAndTheRampRunsThroughItsColours) {
    // 33 characters of 8 pixels.
    EXPECT_EQ(m_panel->GetGraphWidth(), 33 * 8);
    struct Entry {
        int32_t index;
        uint8_t r, g, b;
    };
    // The values fit two blends whose results are cut to whole numbers. Entry 4 lies halfway
    // between (63, 0, 100) and (0, 63, 255), which is 31.5, 31.5 and 177.5, hence 31, 31 and 177.
    // Entry 8 starts the second blend at orange, and entry 23 is its last step before green would
    // reach 0.
    const Entry ramp[] = {
        {0, 63, 0, 100}, {4, 31, 31, 177}, {7, 7, 55, 235}, {8, 255, 127, 0}, {23, 250, 7, 0}};
    for (const Entry& e : ramp) {
        SCOPED_TRACE(e.index);
        const CNetGraphPanel::Rgb& entry = m_panel->RampEntry(e.index);
        EXPECT_EQ(entry.r, e.r);
        EXPECT_EQ(entry.g, e.g);
        EXPECT_EQ(entry.b, e.b);
    }
}

TEST_F(NetGraphTest, TheSwitchAndTheKeyChooseWhatIsDrawn) {
    PushIncoming({100, 200});
    // Off: nothing at all.
    net_graph.SetIntValue(0);
    EXPECT_FALSE(m_panel->ShouldDraw());
    Paint();
    EXPECT_TRUE(ScreenTexts().empty());
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawCount(), 0);

    // Text only: the four lines, no graph.
    net_graph.SetIntValue(3);
    Paint();
    const std::vector<std::string> texts = ScreenTexts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].rfind("fps: ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1], "in : 200   0.00 k/s  0.0/s");
    EXPECT_EQ(texts[2].rfind("out:", 0), 0u) << texts[2];
    EXPECT_EQ(texts[3], "loss:  0   choke: 0");
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawCount(), 0);

    // Held "+graph" with the switch at 0 draws the full graph (type 2):
    // bars, the white top row, one mesh of lines in the white material.
    net_graph.SetIntValue(0);
    // The key state is a global like the variables, and here it overrules a switch that is at 0.
    in_graph.state = KEYBUTTON_HELD;
    EXPECT_TRUE(m_panel->ShouldDraw());
    Paint();
    ASSERT_EQ(m_engine.materialSystem.Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = m_engine.materialSystem.Mesh().DrawAt(0);
    EXPECT_EQ(draw.kind, MATERIAL_LINES);
    ASSERT_NE(draw.material, nullptr);
    EXPECT_STREQ(draw.material->GetName(), "tessel/white");
    // Each line contributes two indexes, so this ties the mesh to the line list: no line is
    // missing and none is drawn twice.
    EXPECT_EQ(draw.indexes.size(), 2u * static_cast<size_t>(m_panel->GetLines().Count()));
    EXPECT_EQ(LinesOfColour(255, 255, 255, 255).size(), static_cast<size_t>(m_panel->GetGraphWidth()));
    // The newest frame's 200 bytes at scale 5: a blue bar of 40 pixels.
    const int32_t top = kGraphY - 64 - 1;
    // The newest frame takes the rightmost column, 1018, and older ones follow to the left. With
    // top at 674, the bar below has to run from y 633 to y 673.
    const int32_t newestColumn = 1024 - 5 - 1;
    bool found = false;
    for (const Line& line : LinesOfColour(0, 0, 255, 255))
        if (line.x0 == newestColumn) {
            found = true;
            EXPECT_EQ(line.y0, top - 1 - 40);
            EXPECT_EQ(line.y1, top - 1);
        }
    EXPECT_TRUE(found);
    // Only three lines of text: no loss line below type 3, plus both rates.
    int32_t rates = 0, loss = 0;
    for (const std::string& text : ScreenTexts()) {
        // The whole text is compared because the "in" line also ends in "/s" and must not be
        // counted as a rate.
        if (text == "0/s") ++rates;
        if (text.rfind("loss", 0) == 0) ++loss;
    }
    EXPECT_EQ(rates, 2);
    EXPECT_EQ(loss, 0);
}

TEST_F(NetGraphTest, AScaleOfZeroOrLessIsRepairedAndANarrowScreenShrinksTheGraph) {
    net_graph.SetIntValue(1);
    net_scale.SetFloatValue(0.0f);
    Paint();
    // The corrected scale is written back to the variable itself, which is why it can be read here
    // after the paint.
    EXPECT_FLOAT_EQ(net_scale.GetFloat(), 0.1f);

    // One green dot per column.
    EXPECT_EQ(LinesOfColour(0, 255, 0, 160).size(), static_cast<size_t>(33 * 8));
    m_engine.surface.SetScreenSize(200, 600);
    Paint();
    const std::vector<Line> dots = LinesOfColour(0, 255, 0, 160);
    // The 264 pixels don't fit on a screen 200 wide, so the width falls to 200 - 10 = 190, leaving
    // 5 pixels on either side.
    ASSERT_EQ(dots.size(), 190u);
    // Placed at the right: x = 200 - 190 - 5, y = 600 - 29.
    EXPECT_EQ(dots.back().x0, 5);
    // Dots are listed from the newest column leftwards, so the first one sits at 5 + 190 - 1 = 194
    // and the last at 5.
    EXPECT_EQ(dots.front().x0, 194);
    EXPECT_EQ(dots.front().y0, 600 - 29);
}

TEST_F(NetGraphTest, ThePositionSettingPlacesTheGraph) {
    const CNetGraphPanel::Rect screen{0, 0, 1024, 768};
    const int32_t w = 264;
    struct Case {
        int32_t pos;
        int32_t x;
    };
    // 0, 1 and 2 mean left, right and centre. Other values act as a position that grows with the
    // screen, here 1.6 pixels per unit: 10 gives 16 and 100 gives 160. The result is held between
    // the margins, so 3 (4.8) and -4 end at 5, and 1000 (1600) at 1024 - 264 - 5 = 755.
    const Case cases[] = {{0, 5}, {1, 1024 - w - 5}, {2, (1024 - w - 10) / 2}, {10, 16},
                          {3, 5}, {100, 160},        {1000, 1024 - w - 5},     {-4, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        net_graphpos.SetIntValue(c.pos);
        int32_t x = -1, y = -1;
        m_panel->GetGraphPosition(screen, w, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, 768 - 29);
    }
}

TEST_F(NetGraphTest, HatchesComeEveryTwentyPixelsAtHalfAByteBrightEveryHundred) {
    net_graph.SetIntValue(2);
    // At half a byte per pixel the heights double, so the limit of 200 bytes becomes 400 pixels.
    net_scale.SetFloatValue(0.5f);
    PushIncoming({100, 150});
    Paint();
    const int32_t top = kGraphY - 64 - 1;
    const int32_t x = 1024 - 264 - 5;
    std::set<int32_t> bright, dim;
    for (const Line& line : m_panel->GetLines()) {
        // A hatch is a level line running from the graph's left edge to 4 pixels further right.
        // Everything else in the list is passed over, and the sets hold each hatch's distance
        // above the top row.
        if (line.x0 != x || line.x1 != x + 4 || line.y0 != line.y1) continue;
        if (line.r == 0 && line.g == 200 && line.a == 255) bright.insert(top - line.y0);
        if (line.r == 63 && line.g == 63 && line.a == 200) dim.insert(top - line.y0);
    }
    // Up to (max 150 + 50) bytes = 400 pixels, exclusive.
    EXPECT_EQ(bright, (std::set<int32_t>{0, 100, 200, 300}));
    std::set<int32_t> expectedDim;
    // Multiples of 100 belong to the bright hatches and must not appear as dim ones too. That
    // leaves 16 of the 19 steps from 20 to 380.
    for (int32_t d = 20; d < 400; d += 20)
        if (d % 100 != 0) expectedDim.insert(d);
    EXPECT_EQ(dim, expectedDim);
}

TEST_F(NetGraphTest, AnInvalidFrameDrawsARedBarOfTheLastValidHeight) {
    net_graph.SetIntValue(1);
    PushIncoming({10, 10, 10});
    const int32_t newest = m_channel->GetSequenceNr(FLOW_INCOMING);
    // The first value is the height to draw and the second marks a choked frame; 9999 stands for a
    // frame that isn't valid. Columns are handled from the newest to the oldest, so the invalid
    // frame takes over the 12 of the frame to its right.
    m_panel->PacketStateAt(newest) = {12, 0};
    m_panel->PacketStateAt(newest - 1) = {9999, 0};
    m_panel->PacketStateAt(newest - 2) = {100, 1};  // choked, and above the limit of 64 - 26
    Paint();
    // The lines are already in the panel's list, so the entries can be cleared now, before a
    // failing ASSERT could end the test early.
    m_panel->PacketStateAt(newest) = {};
    m_panel->PacketStateAt(newest - 1) = {};
    m_panel->PacketStateAt(newest - 2) = {};
    const int32_t column = 1024 - 5 - 1;
    const std::vector<Line> red = LinesOfColour(255, 0, 0, 255);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_EQ(red[0].x0, column - 1);
    // The bar reaches from the bottom row, 739, up 12 pixels to 727.
    EXPECT_EQ(red[0].y0, kGraphY - 12);
    EXPECT_EQ(red[0].y1, kGraphY);
    // The valid frames draw one pixel each: the choked one yellow, held to
    // the graph's height.
    const std::vector<Line> choked = LinesOfColour(255, 255, 0, 255);
    ASSERT_EQ(choked.size(), 1u);
    // The height of 100 is cut to 64 - 26 = 38, so the single pixel lies between y 701 and y 702.
    EXPECT_EQ(choked[0].y0, kGraphY - 38);
    EXPECT_EQ(choked[0].y1, kGraphY - 37);
}

TEST_F(NetGraphTest, LargeFramesAreLabelledButAOneFrameWindowHasNoThreshold) {
    net_graph.SetIntValue(2);
    // Eight frames, one of 400 bytes: threshold 50 + 2 * sqrt(400^2 / 7),
    // about 352, below 400.
    UseChannel(8);
    PushIncoming({0, 0, 0, 0, 0, 0, 0, 400});
    Paint();
    const int32_t top = kGraphY - 64 - 1;
    int32_t labels = 0;
    for (const auto& text : m_engine.surface.DrawingSurface().Texts()) {
        if (text.text != "400") continue;
        ++labels;
        // At scale 5 the bar is 80 pixels high, and the label starts 11 above it: 674 - 80 - 11 =
        // 583. Its x is half the 24 pixels of text left of column 1018, which is 1006.
        EXPECT_EQ(text.y, top - 80 - 11);
        EXPECT_EQ(text.x, 1024 - 5 - 1 - 12);  // three characters of 8 centred
        EXPECT_EQ(text.r, 255);
    }
    EXPECT_EQ(labels, 1);

    // The same frame alone: no spread, so no label and no division by 0.
    UseChannel(1);
    PushIncoming({400});
    Paint();
    for (const std::string& text : ScreenTexts()) EXPECT_NE(text, "400");
    // No frames kept at all paints too.
    UseChannel(1);
    Paint();
    for (const std::string& text : ScreenTexts()) EXPECT_NE(text, "400");
}

TEST_F(NetGraphTest, WithoutAChannelTheLastFiguresStayAndTheGraphStillDraws) {
    net_graph.SetIntValue(3);
    // The figures are stored in base units and converted for display: 2048 bytes a second reads
    // 2.00 k/s, a loss of 0.25 reads 25, and a latency of 0.05 seconds reads 50 ms.
    m_channel->FlowOf(FLOW_INCOMING).dataRate = 2048.0f;
    m_channel->FlowOf(FLOW_INCOMING).packetRate = 20.0f;
    m_channel->FlowOf(FLOW_INCOMING).loss = 0.25f;
    m_channel->FlowOf(FLOW_OUTGOING).latency = 0.05f;
    PushIncoming({321});
    Paint();
    const std::vector<std::string> withChannel = ScreenTexts();
    ASSERT_EQ(withChannel.size(), 4u);
    // The text before "ping" holds the frame rate, so only the rest of the line is compared.
    EXPECT_EQ(withChannel[0].substr(withChannel[0].find("ping")), "ping: 50 ms");
    EXPECT_EQ(withChannel[1], "in : 321   2.00 k/s  20.0/s");
    EXPECT_EQ(withChannel[3], "loss: 25   choke: 0");

    m_engine.engineClient.netChannel = nullptr;
    Paint();
    const std::vector<std::string> without = ScreenTexts();
    ASSERT_EQ(without.size(), 4u);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(without[i], withChannel[i]);
    net_graph.SetIntValue(1);
    Paint();
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawCount(), 1);
}

TEST_F(NetGraphTest, TheOutgoingLineKeepsTheLastBytesThatWereNotZero) {
    net_graph.SetIntValue(3);
    // Outgoing frames of 77 bytes, then one of 0: the line reads frame
    // sequence - 1.
    m_channel->PushFrame(FLOW_OUTGOING, host::ScriptedNetChannel::FrameOf({{2, 77}}));
    // The trailing frames of 5 and 9 bytes differ from 77 so that reading the newest frame,
    // instead of the one before it, would show up in the text. After the second pair the frame
    // before the newest has 0 bytes, and the 77 must stay.
    m_channel->PushFrame(FLOW_OUTGOING, host::ScriptedNetChannel::FrameOf({{2, 5}}));
    Paint();
    EXPECT_EQ(ScreenTexts()[2].substr(0, 8), "out:  77");
    m_channel->PushFrame(FLOW_OUTGOING, host::ScriptedNetChannel::FrameOf({}));
    m_channel->PushFrame(FLOW_OUTGOING, host::ScriptedNetChannel::FrameOf({{2, 9}}));
    Paint();
    EXPECT_EQ(ScreenTexts()[2].substr(0, 8), "out:  77");
}

TEST_F(NetGraphTest, LatencyBarsAndStreamProgressSitAtTheirRows) {
    net_graph.SetIntValue(2);
    m_channel->FlowOf(FLOW_INCOMING).streamReceived = 1;
    m_channel->FlowOf(FLOW_INCOMING).streamTotal = 4;
    Paint();
    // Incoming transfer a quarter done: 66 of 264 pixels at y - 64 + 29.
    const int32_t x = 1024 - 264 - 5;
    bool stream = false;
    // The row is 739 - 64 + 29 = 704, and the line runs from 755 to 755 + 66 = 821.
    for (const Line& line : LinesOfColour(0, 200, 0, 255))
        if (line.y0 == kGraphY - 64 + 29 && line.y1 == line.y0) {
            stream = true;
            EXPECT_EQ(line.x0, x);
            EXPECT_EQ(line.x1, x + 66);
        }
    EXPECT_TRUE(stream);

    // Latency 0, solid: eight ramp pixels upward from the bottom - 4 in the
    // newest column, then the update pixel at bottom - 12.
    const int32_t column = 1024 - 5 - 1;
    std::vector<std::pair<int32_t, host::Rgba>> pixels;
    // These pixels are surface fills, not mesh lines, so they come from the surface log. Only
    // fills exactly one pixel wide in column 1018 are taken, in the order they were drawn.
    for (const host::SurfaceOp& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Fill && op.x0 == column && op.x1 == column + 1)
            pixels.emplace_back(op.y0, op.colour);
    ASSERT_EQ(pixels.size(), 10u);
    for (int32_t j = 0; j < 8; ++j) {
        SCOPED_TRACE(j);
        // The column climbs from y 764 to y 757, one ramp entry per pixel, starting with entry 0
        // at the bottom.
        EXPECT_EQ(pixels[static_cast<size_t>(j)].first, 768 - 4 - j);
        EXPECT_EQ(pixels[static_cast<size_t>(j)].second.r, m_panel->RampEntry(j).r);
        EXPECT_EQ(pixels[static_cast<size_t>(j)].second.b, m_panel->RampEntry(j).b);
    }
    EXPECT_EQ(pixels[8].first, 768 - 12);
    EXPECT_EQ(pixels[9].first, 768 - 3);
}


TEST_F(NetGraphTest, AFullWindowPaintAllocatesNothingOnceTheLineListHasGrown) {
    // Every column stacks bars of several groups, and the big frames are
    // labelled, so every drawing path of the full graph runs.
    UseChannel(1024);
    for (int32_t n = 0; n < 1024; ++n) {
        // The group sizes change with n so that neighbouring columns differ. Every 97th frame,
        // starting with n = 0, carries 900 bytes in one group, which gives 11 large frames among
        // the 1024.
        m_channel->PushFrame(
            FLOW_INCOMING,
            host::ScriptedNetChannel::FrameOf(
                {{1, 40 + n % 50}, {2, 20}, {3, 10 + n % 7}, {5, 4}, {9, 2}, {11, n % 97 == 0 ? 900 : 9}}));
        m_channel->PushFrame(FLOW_OUTGOING, host::ScriptedNetChannel::FrameOf({{0, 50}}));
    }
    net_graph.SetIntValue(2);
    host::FormattingTextSurface text(8);
    g_pMatSystemSurface = &text;
    // The host's call logs keep a text per question; the engine keeps none.
    m_engine.engineClient.AttachLog(nullptr);
    m_engine.materialSystem.AttachFrameLog(nullptr);
    // The scheme is applied again so that the panel works with the surface just put in place.
    m_panel->ApplyScheme(m_scheme.get());

    Paint();  // the line list grows
    const int32_t lines = m_panel->GetLines().Count();
    ASSERT_GT(lines, 1024);
    // The count is taken after the first paint, because growing the line list is the one
    // allocation allowed. The equal line count afterwards shows that the later paints did the same
    // amount of work.
    const int64_t before = qmtest::HudAllocations();
    for (int32_t paint = 0; paint < 8; ++paint) Paint();
    EXPECT_EQ(qmtest::HudAllocations() - before, 0);
    EXPECT_EQ(m_panel->GetLines().Count(), lines);
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawCount(), 1);
    // More than 32 strings must have gone through the replaced surface; without this check a paint
    // that skipped its text could pass as free of allocations.
    EXPECT_GT(text.texts, 8 * 4);
}

}  // namespace
