// A screen's 3D paint and directed input reach the engine's surface and the
// toolkit's internal input as bound by the client GUI start-up.
#include <gtest/gtest.h>

#include "host/fakeengine.h"
#include "host/screencalls.h"
#include "hud/clientgui.h"
#include "math/matrix4x4.h"
#include "tessel/panel.h"
#include "tessel/screeninput.h"
#include "tessel/toolkit.h"

namespace {

using Kind = host::ScreenCall::Kind;

// Start-up binds interfaces that outlive a single test, so the fixture undoes the binding after
// each one. The second test begins with calls made before any start-up and relies on this when
// both run in one process.
class ScreenInputTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs before the interfaces are cleared below, so shutdown still finds them bound. The
        // engine member is also alive here, since a fixture's members are destroyed only after
        // TearDown.
        ClientGui_Shutdown();
        // Nothing may keep reaching this engine once it is gone.
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        tessel::SetInputInternal(nullptr);
    }
    host::FakeEngine m_engine;
};

TEST_F(ScreenInputTest, PaintAndInputForwardInOrderWithThePanelsHandle) {
    ASSERT_TRUE(ClientGui_Startup(host::FakeEngine::AppSystemFactory()));
    // Drops whatever start-up itself logged, so that index 0 below is the paint call.
    m_engine.screenCalls.Forget();
    tessel::Panel panel(nullptr, "screen");
    Matrix4x4 panelToWorld;
    // A turned and shifted matrix, unlike the identity, would show up swapped rows and columns or
    // a lost origin in the element by element check.
    panelToWorld.SetFromAnglesAndOrigin(Vector(10, 20, 30), QAngle(0, 90, 0));

    tessel::Surface_PaintPanelIn3D(&panel, panelToWorld, 320, 200, 64.0f, 40.0f);
    tessel::ToolkitScreenInput::DirectInputTo(&panel);
    tessel::ToolkitScreenInput::CursorMoved(17, 23);
    tessel::ToolkitScreenInput::MousePressed(tessel::SCREEN_MOUSE_LEFT);
    // The right press and release nest inside the left pair, so a mixed-up button or order changes
    // the log.
    tessel::ToolkitScreenInput::MousePressed(tessel::SCREEN_MOUSE_RIGHT);
    tessel::ToolkitScreenInput::MouseReleased(tessel::SCREEN_MOUSE_RIGHT);
    tessel::ToolkitScreenInput::MouseReleased(tessel::SCREEN_MOUSE_LEFT);
    tessel::ToolkitScreenInput::ReleaseInput(&panel);

    const std::vector<host::ScreenCall>& calls = m_engine.screenCalls.Calls();
    struct Expected {
        Kind kind;
        int32_t a, b;
    };
    // For button calls, a holds the button: 0 for left, 1 for right. Paint carries its pixel size
    // in a and b, and the cursor move its position.
    const Expected expected[] = {
        {Kind::Paint3D, 320, 200},   {Kind::DirectInput, 0, 0},  {Kind::CursorMoved, 17, 23},
        {Kind::MousePressed, 0, 0},  {Kind::MousePressed, 1, 0}, {Kind::MouseReleased, 1, 0},
        {Kind::MouseReleased, 0, 0}, {Kind::ReleaseInput, 0, 0},
    };
    // Must be fatal: the loop indexes expected by the log's length, and the checks after it read
    // up to calls[7].
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(host::ScreenCallLog::KindName(expected[i].kind));
        EXPECT_EQ(calls[i].kind, expected[i].kind);
        EXPECT_EQ(calls[i].a, expected[i].a);
        EXPECT_EQ(calls[i].b, expected[i].b);
    }
    // Entries 0, 1 and 7 are the paint, direct and release calls, the three that were given a
    // panel.
    EXPECT_EQ(calls[0].panel, panel.GetHandle());
    EXPECT_EQ(calls[1].panel, panel.GetHandle());
    EXPECT_EQ(calls[7].panel, panel.GetHandle());
    EXPECT_EQ(calls[0].worldWide, 64.0f);
    EXPECT_EQ(calls[0].worldTall, 40.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(calls[0].matrix[r][c], panelToWorld[r][c]) << r << "," << c;
    EXPECT_EQ(m_engine.input.Undirected(), 0);
    EXPECT_EQ(m_engine.input.MismatchedReleases(), 0);
    EXPECT_EQ(m_engine.input.Directed(), 0u);
}

// Each half leaves one reason for a dropped call: first a real panel without a binding, then a
// bound engine with a null panel.
TEST_F(ScreenInputTest, NothingIsSentForANullPanelOrWithoutTheEngine) {
    tessel::Panel panel(nullptr, "screen");
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);
    // Not bound yet: every call is dropped, none crashes.
    tessel::Surface_PaintPanelIn3D(&panel, identity, 1, 1, 1.0f, 1.0f);
    tessel::ToolkitScreenInput::DirectInputTo(&panel);
    tessel::ToolkitScreenInput::CursorMoved(1, 1);
    tessel::ToolkitScreenInput::MousePressed(tessel::SCREEN_MOUSE_LEFT);
    tessel::ToolkitScreenInput::MouseReleased(tessel::SCREEN_MOUSE_LEFT);
    tessel::ToolkitScreenInput::ReleaseInput(&panel);
    EXPECT_TRUE(m_engine.screenCalls.Calls().empty());

    ASSERT_TRUE(ClientGui_Startup(host::FakeEngine::AppSystemFactory()));
    m_engine.screenCalls.Forget();
    // Cursor and button calls are not repeated here because they take no panel argument.
    tessel::Surface_PaintPanelIn3D(nullptr, identity, 1, 1, 1.0f, 1.0f);
    tessel::ToolkitScreenInput::DirectInputTo(nullptr);
    tessel::ToolkitScreenInput::ReleaseInput(nullptr);
    EXPECT_TRUE(m_engine.screenCalls.Calls().empty());
}

}  // namespace
