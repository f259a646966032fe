// The input object's camera: third and first person, the orthographic mode,
// the key and command steering, the approach step and the "sv_cheats" check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/input.h"
#include "frame/input_camera.h"
#include "inputtestenv.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "mousetestenv.h"

namespace {

// Drives a CInput's camera in two ways and checks the mode, the cam_ variables and the offset
// after each think. The Camera fixture sends console lines to commands that act on the global
// input pointer, while CameraMouse calls the object directly and moves a fake cursor. In both,
// UpdateCamera is the step that turns requests, held keys or cursor movement into new ideals and
// moves the offset towards them. The commands, variables and key states are globals shared by the
// tests, so the fixtures reset the variables on both sides of a test. A command has to be in this
// table for a test to run it by name.
ConCommand* const kCameraCommands[] = {&thirdperson_command,
                                       &firstperson_command,
                                       &camortho_command,
                                       &startcammousemove_command,
                                       &endcammousemove_command,
                                       &startcamdistance_command,
                                       &endcamdistance_command,
                                       &snapto_command,
                                       &in_campitchup_down_command,
                                       &in_campitchup_up_command,
                                       &in_campitchdown_down_command,
                                       &in_campitchdown_up_command,
                                       &in_camyawleft_down_command,
                                       &in_camyawleft_up_command,
                                       &in_camyawright_down_command,
                                       &in_camyawright_up_command,
                                       &in_camin_down_command,
                                       &in_camin_up_command,
                                       &in_camout_down_command,
                                       &in_camout_up_command};

// Both fixtures put these back to their defaults before and after a test, because a test that
// leaves cam_idealdist at 30, say, would change the starting point of the next. Only the Camera
// fixture also registers them, since it sets them through console lines.
ConVar* const kCameraVariables[] = {
    &cam_command, &cam_snapto, &cam_idealyaw,  &cam_idealpitch, &cam_idealdist, &c_maxpitch,   &c_minpitch,
    &c_maxyaw,    &c_minyaw,   &c_maxdistance, &c_mindistance,  &c_orthowidth,  &c_orthoheight};

// Cleared around each Camera test: several tests end with a key still held, and that key would go
// on stepping the ideals in the next one.
KeyButtonState* const kCameraKeys[] = {&in_campitchup,  &in_campitchdown, &in_camyawleft,
                                       &in_camyawright, &in_camin,        &in_camout};

// The engine's own variable, as the engine's console would hold it.
ConVar g_engineCheats("sv_cheats", "1", CVFLAG_NOT_LINKED);

// Connects a fresh CInput to a console that holds the camera's commands, its variables and
// sv_cheats. The commands find the object through the global input pointer, and the camera finds
// sv_cheats through g_pCVar, so both are redirected for the length of a test.
class Camera : public qmtest::InputTest {
protected:
    // The old pointers are saved before anything is replaced. sv_cheats is set back to 1 because
    // the variable outlives the test and some tests leave it at 0. The console is filled and
    // published before Init, so the object starts with everything already in place.
    void SetUp() override {
        InputTest::SetUp();
        m_savedInput = input;
        m_savedCvar = g_pCVar;
        for (ConCommand* c : kCameraCommands) console.RegisterConCommandBase(c);
        for (ConVar* v : kCameraVariables) {
            v->ResetToDefault();
            console.RegisterConCommandBase(v);
        }
        for (KeyButtonState* k : kCameraKeys) *k = KeyButtonState{};
        g_engineCheats.SetIntValue(1);
        console.RegisterConCommandBase(&g_engineCheats);
        g_pCVar = &console;
        in.Init();
        input = &in;
    }
    // Undoes SetUp from the inside out: the object shuts down while g_pCVar still leads to the
    // test's console, then the globals get their old values back. The input pointer must not keep
    // the address of a member that dies with the fixture.
    void TearDown() override {
        in.Shutdown();
        input = m_savedInput;
        g_pCVar = m_savedCvar;
        for (ConVar* v : kCameraVariables) v->ResetToDefault();
        for (KeyButtonState* k : kCameraKeys) *k = KeyButtonState{};
        InputTest::TearDown();
    }
    // The fatal assertion leaves only this helper, not the calling test, so after a line that
    // fails to execute the test carries on and may report further failures.
    void Run(const char* line) { ASSERT_TRUE(console.Execute(line)) << line; }
    void View(float pitch, float yaw) { engineClient.SetViewAngles(QAngle(pitch, yaw, 0.0f)); }
    // The camera offset is not a position: x is the pitch, y the yaw and z the distance.
    Vector Offset() {
        Vector v;
        in.CameraOffset(v);
        return v;
    }

    CInput in;

private:
    CInput* m_savedInput = nullptr;
    ICvar* m_savedCvar = nullptr;
};

// Entering starts the offset at the view angles with a distance of 30, hence (10, 40, 30). The
// cheat check belongs to the think, not to the command, so with sv_cheats at 0 the mode lasts
// until the next UpdateCamera.
TEST_F(Camera, ThirdPersonIsHeldOnlyWhileCheatsAreOn) {
    View(10.0f, 40.0f);
    Run("thirdperson");
    EXPECT_TRUE(in.InThirdPerson());
    const Vector start = Offset();
    EXPECT_EQ(start.x, 10.0f);
    EXPECT_EQ(start.y, 40.0f);
    EXPECT_EQ(start.z, 30.0f);

    in.UpdateCamera();
    EXPECT_TRUE(in.InThirdPerson()) << "cheats on";

    Run("sv_cheats 0");
    in.EnterFirstPerson();
    Run("thirdperson");
    EXPECT_TRUE(in.InThirdPerson()) << "the command itself is not checked";
    const Vector before = Offset();
    // A held key makes the early stop visible: had the think gone on, the distance would have
    // stepped from 64 to 65 and the yaw would have moved towards 40 + 90 = 130.
    Run("+camout 1");
    in.UpdateCamera();
    EXPECT_FALSE(in.InThirdPerson()) << "the next think goes back to the eyes";
    EXPECT_EQ(Offset().y, before.y) << "stopped before the offset moved";
    EXPECT_EQ(cam_idealdist.GetFloat(), 64.0f) << "stopped before the keys were read";
}

// SetUp ran Init while sv_cheats was still registered, so a first think that leaves third person
// alone shows that the lookup is made by the think and not by Init. Once found, the variable is
// remembered, and taking it out of the console no longer lifts the check.
TEST_F(Camera, WithoutCheatsInTheConsoleThirdPersonIsAllowedUntilTheyAppear) {
    console.Unregister(&g_engineCheats);
    g_engineCheats.SetIntValue(0);
    Run("thirdperson");
    in.UpdateCamera();
    EXPECT_TRUE(in.InThirdPerson());

    console.RegisterConCommandBase(&g_engineCheats);
    in.UpdateCamera();
    EXPECT_FALSE(in.InThirdPerson()) << "found at the next think and kept";

    // Kept: the think no longer needs the console to find it.
    console.Unregister(&g_engineCheats);
    Run("thirdperson");
    in.UpdateCamera();
    EXPECT_FALSE(in.InThirdPerson());
}

// The think moves the yaw from 0 to 22.5, a quarter of the way to the ideal 90. Entering again
// while already in third person must keep that value; starting over would put the offset at the
// new view angles, 50 and 50.
TEST_F(Camera, ThirdPersonKeepsItsOffsetWhenEnteredAgain) {
    View(0.0f, 0.0f);
    in.EnterThirdPerson();
    in.UpdateCamera();
    const Vector moved = Offset();
    View(50.0f, 50.0f);
    cam_command.SetIntValue(1);
    in.EnterThirdPerson();
    EXPECT_EQ(Offset().x, moved.x);
    EXPECT_EQ(Offset().y, moved.y);
    EXPECT_EQ(cam_command.GetInt(), 0) << "entering resets the request";
}

// cam_command is a request that the think carries out: 1 asks for third person and 2 for first
// person. It goes back to 0 once handled, so one request acts once.
TEST_F(Camera, CamCommandAsksTheNextThink) {
    View(0.0f, 0.0f);
    Run("cam_command 1");
    EXPECT_FALSE(in.InThirdPerson());
    in.UpdateCamera();
    EXPECT_TRUE(in.InThirdPerson());
    EXPECT_EQ(cam_command.GetInt(), 0);

    Run("cam_command 2");
    in.UpdateCamera();
    EXPECT_FALSE(in.InThirdPerson());
    EXPECT_EQ(cam_command.GetInt(), 0);
}

// Reaching the limit and resetting the angles take two thinks. The first steps 31 down to 30 and
// leaves the ideal pitch at 20 and yaw at 90; the second finds the distance already at 30 with the
// key still held and sets both ideal angles to 0.
TEST_F(Camera, CamInHeldFrom31StopsAt30AndThenPutsTheCameraBehind) {
    View(0.0f, 0.0f);
    Run("thirdperson");
    Run("cam_idealdist 31");
    Run("cam_idealpitch 20");
    Run("+camin 73");
    in.UpdateCamera();
    EXPECT_EQ(cam_idealdist.GetFloat(), 30.0f);
    EXPECT_EQ(cam_idealpitch.GetFloat(), 20.0f);
    EXPECT_EQ(cam_idealyaw.GetFloat(), 90.0f);
    EXPECT_EQ(Offset().z, 30.0f);

    in.UpdateCamera();
    EXPECT_EQ(cam_idealdist.GetFloat(), 30.0f);
    EXPECT_EQ(cam_idealpitch.GetFloat(), 0.0f);
    EXPECT_EQ(cam_idealyaw.GetFloat(), 0.0f);
    EXPECT_EQ(Offset().z, 30.0f);
}

TEST_F(Camera, KeysStepTheIdealsPerThinkBeyondTheMouseLimits) {
    View(0.0f, 0.0f);
    Run("thirdperson");
    struct KeyCase {
        const char* press;
        const char* release;
        float pitch, yaw, distance;  // change per think
    };
    // Opposite keys follow each other, so each pair returns to where it began: the pitch goes 0,
    // 7.5, 0 and the distance 64, 67, 64. Moving out before in also keeps the distance well away
    // from the limit of 30, where +camin would reset the angles.
    const KeyCase cases[] = {
        {"+campitchup 1", "-campitchup 1", 2.5f, 0.0f, 0.0f},
        {"+campitchdown 1", "-campitchdown 1", -2.5f, 0.0f, 0.0f},
        {"+camyawleft 1", "-camyawleft 1", 0.0f, -2.5f, 0.0f},
        {"+camyawright 1", "-camyawright 1", 0.0f, 2.5f, 0.0f},
        {"+camout 1", "-camout 1", 0.0f, 0.0f, 1.0f},
        {"+camin 1", "-camin 1", 0.0f, 0.0f, -1.0f},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.press);
        // Read anew for each case, because the ideals carry over from the one before.
        const float pitch = cam_idealpitch.GetFloat(), yaw = cam_idealyaw.GetFloat(),
                    distance = cam_idealdist.GetFloat();
        Run(c.press);
        for (int i = 0; i < 3; ++i) in.UpdateCamera();
        Run(c.release);
        EXPECT_EQ(cam_idealpitch.GetFloat(), pitch + 3 * c.pitch);
        EXPECT_EQ(cam_idealyaw.GetFloat(), yaw + 3 * c.yaw);
        EXPECT_EQ(cam_idealdist.GetFloat(), distance + 3 * c.distance);
    }

    // Up wins over down, left over right, in over out.
    Run("cam_idealpitch 89");
    // From 134 the winning left key gives 131.5; had the right key won, the result would be 136.5,
    // so the two outcomes cannot be confused.
    Run("cam_idealyaw 134");
    Run("cam_idealdist 64");
    for (const char* line :
         {"+campitchup 1", "+campitchdown 2", "+camyawleft 1", "+camyawright 2", "+camin 1", "+camout 2"})
        Run(line);
    in.UpdateCamera();
    EXPECT_EQ(cam_idealpitch.GetFloat(), 91.5f) << "past c_maxpitch: the keys are not limited";
    EXPECT_EQ(cam_idealyaw.GetFloat(), 131.5f);
    EXPECT_EQ(cam_idealdist.GetFloat(), 63.0f);
    EXPECT_FALSE(in.CameraHasMouse()) << "the keys do not take the mouse";
}

// The goal is the view angles plus the ideals. Unsnapped, the yaw goes a quarter of the way, 20 +
// 90 / 4 = 42.5, while the distance jumps from 30 to 64. Snapped, the offset takes the goal
// itself, so a view yaw of 300 gives 390 with no wrap to 30.
TEST_F(Camera, OffsetApproachesTheViewPlusTheIdealsUnlessSnapped) {
    View(10.0f, 20.0f);
    Run("thirdperson");  // offset (10, 20, 30)
    in.UpdateCamera();
    // Goals: pitch 10 + 0, yaw 20 + 90 = 110.
    Vector v = Offset();
    EXPECT_EQ(v.x, 10.0f) << "already there";
    EXPECT_EQ(v.y, 20.0f + 90.0f * 0.25f);
    EXPECT_EQ(v.z, 64.0f) << "the distance is taken at once";

    Run("snapto");
    EXPECT_EQ(cam_snapto.GetInt(), 1);
    View(-5.0f, 300.0f);
    in.UpdateCamera();
    v = Offset();
    EXPECT_EQ(v.x, -5.0f) << "snapped offsets are not wrapped";
    EXPECT_EQ(v.y, 390.0f);

    Run("snapto");
    EXPECT_EQ(cam_snapto.GetInt(), 0) << "twice restores the value";
    Run("cam_snapto 5");
    Run("snapto");
    EXPECT_EQ(cam_snapto.GetInt(), 0) << "any non-zero value toggles to 0";
}

// When the angles are more than 180 apart, one of them is shifted by a full turn first, so that
// the step takes the shorter way; the result is then wrapped into 0 to 360, with 360 itself
// becoming 0. The step is a quarter of the gap, except that a gap within one degree is closed at
// once.
TEST(CameraApproachAngle, StepsAQuarterOfTheShorterWayAndWraps) {
    const struct {
        float current, goal, expected;
    } cases[] = {
        {350.0f, 10.0f, 355.0f},  // across 0: -10 + 20 / 4 = -5
        {10.0f, 350.0f, 5.0f},    // across 0 the other way: 370 - 20 / 4 = 365
        {10.0f, 10.5f, 10.5f},    // within a degree: arrives
        {10.5f, 10.0f, 10.0f},    {0.0f, 100.0f, 25.0f},    {100.0f, 0.0f, 75.0f},
        {100.0f, 100.0f, 100.0f}, {-10.0f, -10.0f, 350.0f},  // equal: only wrapped
        {360.0f, 360.0f, 0.0f},   {200.0f, 380.0f, 245.0f},  // exactly 180 apart: no wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(Camera_ApproachAngle(c.current, c.goal), c.expected) << c.current << " -> " << c.goal;
}

// Orthographic mode is a state of its own beside third person. Entering it ends third person, but
// neither person command ends it; here only Shutdown followed by Init does. The extent is read
// from the two variables even before the mode is entered.
TEST_F(Camera, OrthographicSurvivesBothPersonsUntilInit) {
    Run("c_orthowidth 320");
    Run("c_orthoheight 240");
    float w = 0.0f, h = 0.0f;
    in.OrthographicExtent(w, h);
    EXPECT_EQ(w, 320.0f);
    EXPECT_EQ(h, 240.0f);

    Run("thirdperson");
    Run("camortho");
    EXPECT_TRUE(in.InOrthographic());
    EXPECT_FALSE(in.InThirdPerson()) << "orthographic leaves third person";
    Run("thirdperson");
    EXPECT_TRUE(in.InThirdPerson());
    EXPECT_TRUE(in.InOrthographic()) << "third person keeps it";
    Run("firstperson");
    EXPECT_TRUE(in.InOrthographic()) << "first person keeps it";

    in.Shutdown();
    in.Init();
    EXPECT_FALSE(in.InOrthographic());
}

// The game's input answers the commands with its own camera.
class GameInput : public CInput {
public:
    // The overrides record a word and do not call the base class, so the list holds just the calls
    // that were dispatched, in their order, and no camera state changes.
    void EnterThirdPerson() override { calls.push_back("third"); }
    void EnterFirstPerson() override { calls.push_back("first"); }
    void EnterOrthographic() override { calls.push_back("ortho"); }
    void BeginCameraMouseMove() override { calls.push_back("+mouse"); }
    void EndCameraMouseMove() override { calls.push_back("-mouse"); }
    void BeginCameraDistance() override { calls.push_back("+distance"); }
    void EndCameraDistance() override { calls.push_back("-distance"); }
    std::vector<std::string> calls;
};

// Commands and cam_command requests have to go through the virtual methods, or a game's own camera
// would be bypassed. The pointer is moved back to the fixture's object before the local one goes
// out of scope.
TEST_F(Camera, CommandsAndRequestsReachTheGameInput) {
    GameInput game;
    game.Init();
    input = &game;
    Run("thirdperson");
    Run("camortho");
    Run("firstperson");
    for (const char* line : {"+cammousemove", "-cammousemove", "+camdistance", "-camdistance"}) Run(line);
    cam_command.SetIntValue(1);
    game.UpdateCamera();
    cam_command.SetIntValue(2);
    game.UpdateCamera();
    EXPECT_EQ(game.calls, (std::vector<std::string>{"third", "ortho", "first", "+mouse", "-mouse",
                                                    "+distance", "-distance", "third", "first"}))
        << "the seven commands, then the two requests through the table";
    input = &in;
    game.Shutdown();
}

}  // namespace

namespace {

// The camera's cursor pairs, which only the camera reads.
class CameraTestInput : public qmtest::MouseTestInput {
public:
    // Indices 0 and 1 are x and y scaled by the HUD's mouse sensitivity, 2 and 3 the raw x and y.
    // The index is not checked and must be 0 to 3.
    int32_t CursorPair(int32_t i) const { return m_nCameraCursor[i]; }
};

// The host's cursor on a 1024 x 768 screen, centre (512, 384); the engine's
// console is not bound, so third person goes unchecked.
class CameraMouse : public qmtest::MouseTest {
protected:
    // A sensitivity of 0 leaves the cursor position unscaled. The view is set to zero before third
    // person is entered, because entering copies the view angles into the offset.
    void SetUp() override {
        MouseTest::SetUp();
        for (ConVar* v : kCameraVariables) v->ResetToDefault();
        m_savedCvar = g_pCVar;
        g_pCVar = nullptr;
        g_HudManager.m_flMouseSensitivity = 0.0f;
        camera.Init();
        engine.engineClient.SetViewAngles(QAngle(0.0f, 0.0f, 0.0f));
        camera.EnterThirdPerson();
    }
    void TearDown() override {
        camera.Shutdown();
        for (ConVar* v : kCameraVariables) v->ResetToDefault();
        g_pCVar = m_savedCvar;
        MouseTest::TearDown();
    }
    void ExpectIdeals(float pitch, float yaw, float distance) {
        EXPECT_EQ(cam_idealpitch.GetFloat(), pitch);
        EXPECT_EQ(cam_idealyaw.GetFloat(), yaw);
        EXPECT_EQ(cam_idealdist.GetFloat(), distance);
    }
    // Steering measures the cursor from the screen centre, so each think must put it back there;
    // otherwise the same movement would be counted again by the next think.
    void ExpectRecentred() {
        EXPECT_EQ(engine.cursor.x, 512);
        EXPECT_EQ(engine.cursor.y, 384);
    }

    CameraTestInput camera;

private:
    ICvar* m_savedCvar = nullptr;
};

// The cases run in order and each starts from the ideals the last one left. The offset from the
// centre is halved as an integer, rounding towards zero, and then multiplied by 0.5: -3 becomes -1
// and moves the yaw from 135 to 134.5. In the last case the pitch would be 90 - 192 * 0.5 = -6 and
// is limited to 0.
TEST_F(CameraMouse, SteersByHalfTheCursorOffsetWithinTheLimits) {
    camera.BeginCameraMouseMove();
    EXPECT_TRUE(camera.CameraHasMouse());
    const struct {
        int32_t dx, dy;
        float pitch, yaw;
    } cases[] = {
        {100, -50, 0.0f, 115.0f},    // yaw += 100 / 2 * 0.5; pitch already at its minimum 0
        {300, 200, 50.0f, 135.0f},   // yaw limited to 135; pitch += 200 / 2 * 0.5
        {-3, 3, 50.5f, 134.5f},      // 3 halves to 1
        {0, 0, 50.5f, 134.5f},       // centred: no change
        {-400, 1616, 90.0f, 34.5f},  // yaw -= 400 / 2 * 0.5; pitch limited to 90
        {-100512, -384, 0.0f, -135.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cursor moved " << c.dx << ", " << c.dy);
        MoveMouse(c.dx, c.dy);
        camera.UpdateCamera();
        ExpectIdeals(c.pitch, c.yaw, 64.0f);
        ExpectRecentred();
    }
    camera.EndCameraMouseMove();
    EXPECT_FALSE(camera.CameraHasMouse());
    MoveMouse(100, 100);
    camera.UpdateCamera();
    ExpectIdeals(0.0f, -135.0f, 64.0f);
    EXPECT_EQ(engine.cursor.x, 612) << "no longer steering: the cursor is the mouse code's again";
}

// The cursor is already off centre when the mode begins, yet the first case counts only its own
// 200. Here the halved y offset is added in full, without the factor 0.5 used for angles: 64 + 200
// / 2 = 164. The last case gives 100 - 192 = -92, which the minimum raises to 30.
TEST_F(CameraMouse, DistanceModeMovesOnlyTheDistance) {
    MoveMouse(0, 200);
    camera.BeginCameraDistance();
    EXPECT_TRUE(camera.CameraHasMouse());
    const struct {
        int32_t dx, dy;
        float distance;
    } cases[] = {
        {0, 200, 164.0f},   // + 200 / 2
        {500, 99, 200.0f},  // 164 + 49, limited to 200; x steers nothing
        {0, -200, 100.0f},
        {0, -384, 30.0f},  // limited to 30
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cursor moved " << c.dx << ", " << c.dy);
        MoveMouse(c.dx, c.dy);
        camera.UpdateCamera();
        ExpectIdeals(0.0f, 90.0f, c.distance);
        ExpectRecentred();
    }
    camera.EndCameraDistance();
    EXPECT_FALSE(camera.CameraHasMouse());
}

// Third person is required at the moment steering starts, not while it lasts. A refused start is
// not a no-op either: it also drops steering that was still active from before.
TEST_F(CameraMouse, SteeringIsOnlyEnteredInThirdPerson) {
    camera.EnterFirstPerson();
    camera.BeginCameraMouseMove();
    EXPECT_FALSE(camera.CameraHasMouse());
    camera.BeginCameraDistance();
    EXPECT_FALSE(camera.CameraHasMouse());

    camera.EnterThirdPerson();
    camera.BeginCameraMouseMove();
    EXPECT_TRUE(camera.CameraHasMouse());
    camera.EndCameraMouseMove();
    EXPECT_FALSE(camera.CameraHasMouse());

    camera.BeginCameraDistance();
    EXPECT_TRUE(camera.CameraHasMouse());
    camera.EnterFirstPerson();
    EXPECT_TRUE(camera.CameraHasMouse()) << "leaving third person does not end steering";
    camera.BeginCameraMouseMove();
    EXPECT_FALSE(camera.CameraHasMouse()) << "a start outside third person clears it";
    camera.EndCameraDistance();
    EXPECT_FALSE(camera.CameraHasMouse());
}

// Starting to steer fills the pairs and each steering think refills them. They keep the position
// that was read, not the centre to which the cursor then returns. The pitch stays 0 because the
// cursor is above the centre and 0 is already the minimum.
TEST_F(CameraMouse, CursorPairsHoldTheHudScaledAndTheRawPosition) {
    engine.cursor.x = 600;
    engine.cursor.y = 400;
    camera.BeginCameraMouseMove();
    const int32_t unscaled[4] = {600, 400, 600, 400};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(camera.CursorPair(i), unscaled[i]) << i;

    g_HudManager.m_flMouseSensitivity = 2.0f;
    engine.cursor.x = 100;
    engine.cursor.y = 50;
    camera.UpdateCamera();
    const int32_t scaled[4] = {200, 100, 100, 50};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(camera.CursorPair(i), scaled[i]) << i;
    // Steered by the raw position: 90 - 412 / 2 * 0.5 (the scaled one would give 12).
    ExpectIdeals(0.0f, -13.0f, 64.0f);
}

}  // namespace
