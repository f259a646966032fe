// The queen menu: shown only at status 1, the grid the queens are laid out
// in, the keys (0 is the tenth queen), the impulse with each queen's order
// index, the countdown, a queen that turns up while the menu is open, and
// the queens' views drawn between the end and the new begin of the 2D view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "game/ui/queenselection.h"
#include "menuworld.h"
#include "render/viewrender.h"
#include "tessel/keycode.h"
#include "tessel/label.h"

namespace qmtest {
namespace {

using qm::dialog::queen_selection;

// Records the views it is asked to draw into the engine's frame log, so
// their order against the render view's pushes and pops shows.
class RecordingViewRender : public CViewRender {
public:
    explicit RecordingViewRender(std::vector<std::string>* log) : m_log(log) { m_CurrentView.fov = 90.0f; }
    void DrawFullView(const ViewSetup& setup, int32_t clearFlags, int32_t drawFlags) override {
        m_log->push_back("DrawView " + std::to_string(clearFlags) + " " + std::to_string(drawFlags));
        drawn.push_back(setup);
    }
    std::vector<ViewSetup> drawn;

private:
    std::vector<std::string>* m_log;
};

class QueenMenuTest : public MenuWorld {
protected:
    void PrepareFiles() override {
        m_files->Write("resource/dialog/queen_selection.res",
                       "\"resource/dialog/queen_selection.res\"\n{\n"
                       "  \"count_label\" { \"ControlName\" \"Label\" \"wide\" \"200\" \"tall\" \"20\" }\n"
                       "  \"timer_label\" { \"ControlName\" \"Label\" \"ypos\" \"30\" \"wide\" \"200\" "
                       "\"tall\" \"20\" }\n"
                       "}\n");
    }
    void SetUp() override {
        MenuWorld::SetUp();
        m_savedView = ::view;
        m_renderer = std::make_unique<RecordingViewRender>(&m_engine->frameLog);
        ::view = m_renderer.get();
        g_pRenderView = &m_engine->renderView;
        m_engine->localize.AddString("Queen_Count", u"Queens", "");
        m_engine->localize.AddString("Queen_Timeout", u"Time", "");
    }
    void TearDown() override {
        ::view = m_savedView;
        g_pRenderView = nullptr;
        MenuWorld::TearDown();
        m_renderer.reset();
    }

    queen_selection* Queens() { return Menu<queen_selection>("queen"); }
    // A local ant of status 1 and its team with `count` queens, order
    // indexes from `firstOrder` on.
    void Team(int32_t count, int32_t firstOrder = 0) {
        LocalPlayer(2, queen_selection::kShowStatus);
        AddTeam(2, 1);
        for (int32_t i = 0; i < count; ++i) AddQueen(2, firstOrder + i, "nest");
    }
    // Frames as the engine runs them: the viewport's think, then the menu
    // painted inside the renderer's 2D view.
    void PaintedFrames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            Frames(1);
            if (!Queens()->IsShown()) continue;
            ViewSetup flat;
            flat.width = 1024;
            flat.height = 768;
            Plane frustum[6];
            m_engine->renderView.Push2DView(flat, 0, nullptr, frustum);
            Queens()->PaintBackground();
            m_engine->renderView.PopView(frustum);
        }
    }
    void OpenFully() {
        SendMenu("queen", true);
        ASSERT_TRUE(Queens()->IsShown());
        PaintedFrames(24);
        ASSERT_EQ(Queens()->get_state(), qm::dialog::pheromone::kStateOpen);
    }
    int32_t VisibleItems() {
        int32_t n = 0;
        for (int32_t i = 0; i < queen_selection::kItems; ++i) n += Queens()->item(i).is_visible() ? 1 : 0;
        return n;
    }

    std::unique_ptr<RecordingViewRender> m_renderer;
    IViewRender* m_savedView = nullptr;
};

TEST_F(QueenMenuTest, ShowsOnlyAtStatusOne) {
    for (int32_t status : {0, 2, 4, 5, 1}) {
        SCOPED_TRACE(status);
        LocalPlayer(2, status);
        SendMenu("queen", true);
        EXPECT_EQ(Queens()->IsShown(), status == 1);
        SendMenu("queen", false);
    }
}

TEST_F(QueenMenuTest, ThreeQueensMakeATwoByTwoGridOfThirdWidthCells) {
    Team(3);
    OpenFully();
    // 1024 x 768: base 921, cells 307 x 230, gaps 136 and 102.
    EXPECT_EQ(Queens()->cell_width(), 307);
    EXPECT_EQ(Queens()->cell_height(), 230);
    const float expected[3][2] = {{289.0f, 217.0f}, {732.0f, 217.0f}, {289.0f, 549.0f}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Queens()->item(i).get_x(), expected[i][0]) << i;
        EXPECT_EQ(Queens()->item(i).get_y(), expected[i][1]) << i;
        EXPECT_TRUE(Queens()->item(i).is_visible()) << i;
    }
    EXPECT_EQ(VisibleItems(), 3);
    EXPECT_EQ(m_engine->engineClient.Commands(), std::vector<std::string>{});
}

TEST_F(QueenMenuTest, TheCellWidthFollowsTheNumberOfQueens) {
    const struct {
        int32_t queens;
        int32_t cellWidth;
    } cases[] = {{1, 921}, {2, 460}, {4, 307}, {6, 307}, {9, 307}, {10, 230}, {16, 230}, {17, 921}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queens);
        Team(c.queens);
        SendMenu("queen", true);
        EXPECT_EQ(Queens()->cell_width(), c.cellWidth);
        PaintedFrames(12);
        // More than sixteen queens show the first sixteen.
        EXPECT_EQ(VisibleItems(), c.queens < 16 ? c.queens : 16);
        SendMenu("queen", false);
        for (auto& list : g_team_queens) list.RemoveAll();
        m_queens.clear();
        m_teams.clear();
    }
}

TEST_F(QueenMenuTest, KeysSendTheirQueensOrderIndexAndZeroIsTheTenthQueen) {
    const struct {
        int32_t key;
        const char* command;  // null: nothing
    } cases[] = {
        {tessel::KEY_0, "impulse 269"},  // the tenth queen's order index is 29
        {tessel::KEY_1, "impulse 260"},
        {tessel::KEY_A, "impulse 250"},  // item 10 has no queen: 240 plus the index
        {tessel::KEY_F, "impulse 255"},
        {tessel::KEY_ESCAPE, nullptr},
    };
    Team(10, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SendMenu("queen", true);
        PaintedFrames(2);
        ClearCommands();
        Queens()->HandleKeyCodePressed(c.key);
        PaintedFrames(8);
        EXPECT_FALSE(Queens()->IsShown());
        EXPECT_EQ(Commands(), c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
    }
}

TEST_F(QueenMenuTest, TenSecondsChooseTheFirstQueenOnce) {
    Team(0);
    AddQueen(2, 7, "west");
    AddQueen(2, 3, "east");
    SendMenu("queen", true);
    ClearCommands();
    PaintedFrames(152);  // 9.5 s
    EXPECT_TRUE(Commands().empty());
    char16_t text[32] = {};
    static_cast<tessel::Label*>(Queens()->LookupChild("timer_label"))->GetText(text, sizeof text);
    EXPECT_EQ(std::u16string(text), u"Time: 1");
    static_cast<tessel::Label*>(Queens()->LookupChild("count_label"))->GetText(text, sizeof text);
    EXPECT_EQ(std::u16string(text), u"Queens: 2");
    PaintedFrames(48);
    EXPECT_EQ(Commands(), std::vector<std::string>{"impulse 247"});
    EXPECT_FALSE(Queens()->IsShown());
}

TEST_F(QueenMenuTest, TheItemTitlesAreTheKeyAndThePlaceNameAsText) {
    Team(0);
    AddQueen(2, 0, "%s%n west");
    for (int32_t i = 0; i < 9; ++i) AddQueen(2, i + 1, "hill");
    SendMenu("queen", true);
    auto title = [&](int32_t i) {
        std::string out;
        for (const char16_t* t = Queens()->item(i).get_title(); t && *t; ++t) out += static_cast<char>(*t);
        return out;
    };
    EXPECT_EQ(title(0), "1 - %s%n west");
    EXPECT_EQ(title(9), "0 - hill");
}

// An item whose queen turns up while the menu is open was closed as
// surplus; it opens again and takes its cell instead of waiting for the
// menu's next opening.
TEST_F(QueenMenuTest, AQueenThatTurnsUpWhileTheMenuIsOpenGetsItsItem) {
    Team(1);
    OpenFully();
    ASSERT_FALSE(Queens()->item(1).is_visible());
    AddQueen(2, 1, "late");
    PaintedFrames(1);
    EXPECT_TRUE(Queens()->item(1).is_visible());
    EXPECT_EQ(Queens()->cell_width(), 460);
    // Two cells side by side: gap (1024 - 920) / 3 = 34, half a cell 230.
    EXPECT_EQ(Queens()->item(1).get_x(), static_cast<float>(460 + 2 * 34 + 230));
    PaintedFrames(8);
    EXPECT_EQ(Queens()->item(1).get_alpha(), 255);
}

TEST_F(QueenMenuTest, EachOpenCellsViewIsDrawnBetweenTheEndAndTheBeginOfThe2DView) {
    Team(0);
    AddQueen(2, 0, "nest", Vector(0.0f, 0.0f, 0.0f), Vector(100.0f, 0.0f, 0.0f));
    AddQueen(2, 1, "nest", Vector(500.0f, 0.0f, 0.0f), Vector(500.0f, 100.0f, 0.0f));
    AddQueen(2, 2, "nest", Vector(0.0f, 500.0f, 0.0f), Vector(0.0f, 400.0f, 0.0f));
    OpenFully();
    m_engine->frameLog.clear();
    m_renderer->drawn.clear();
    PaintedFrames(1);
    const std::vector<std::string> expected = {
        "Push2DView 0 0 1024 768", "PopView", "DrawView 3 0", "DrawView 3 0", "DrawView 3 0",
        "Push2DView 0 0 1024 768", "PopView"};
    EXPECT_EQ(m_engine->frameLog, expected);
    EXPECT_EQ(m_engine->renderView.ViewUnderflows(), 0);

    ASSERT_EQ(m_renderer->drawn.size(), 3u);
    const ViewSetup& first = m_renderer->drawn[0];
    EXPECT_EQ(first.x, 289 - 153);
    EXPECT_EQ(first.y, 217 - 115);
    EXPECT_EQ(first.width, 307);
    EXPECT_EQ(first.height, 230);
    // 200 units behind the queen, away from its resource point, 128 up.
    EXPECT_FLOAT_EQ(first.origin.x, -200.0f);
    EXPECT_FLOAT_EQ(first.origin.y, 0.0f);
    EXPECT_FLOAT_EQ(first.origin.z, 128.0f);
    EXPECT_NEAR(first.angles.y, 0.0f, 1e-3f);
    EXPECT_NEAR(first.angles.x, 23.1063f, 1e-3f);  // looking down at the resource point
    EXPECT_NEAR(first.fov, 90.0623f, 1e-3f);
    EXPECT_TRUE(first.renderToSubrect);
    const ViewSetup& second = m_renderer->drawn[1];
    EXPECT_FLOAT_EQ(second.origin.y, -200.0f);
    EXPECT_NEAR(second.angles.y, 90.0f, 1e-3f);

    // Not fully open: no views, no 2D break.
    Queens()->HandleKeyCodePressed(tessel::KEY_ESCAPE);
    m_engine->frameLog.clear();
    PaintedFrames(1);
    EXPECT_EQ(m_engine->frameLog, (std::vector<std::string>{"Push2DView 0 0 1024 768", "PopView"}));
}

TEST_F(QueenMenuTest, WithoutALocalPlayerNothingIsChosenOrArranged) {
    Team(3);
    SendMenu("queen", true);
    C_BasePlayer::SetLocalPlayer(nullptr);
    ClearCommands();
    EXPECT_FALSE(Queens()->select(0));
    Queens()->arrange(true);
    PaintedFrames(200);
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace qmtest
