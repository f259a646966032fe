// Driveable vehicles and the jeep: angle folding and holds, the enter and
// exit blends, the pitch clamp, thinking while driven, shadows, the HUD
// icons, the jeep's view blend and headlight, and the "WheelDust" effect.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "../effects/projectedlights.h"
#include "effects/flashlighteffect.h"
#include "effects/simpleemitter.h"
#include "enginebinding.h"
#include "entities/c_baseplayer.h"
#include "entities/c_propjeep.h"
#include "entities/effectdata.h"
#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "frame/engineinterfaces.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/studiobuilder.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "tessel/toolkit.h"

namespace {

// A jeep whose attachments sit where the test puts them: the model's own
// bone setup is the animation code's business, not the vehicle's.
class TestJeep : public C_PropJeep {
public:
    // The indices are the ones GetAttachmentPose below understands: 1 for the eyes and 2 for the
    // headlight. Clearing hasHeadlight makes the second lookup fail with -1, as on a model without
    // that attachment.
    int32_t FindAttachment(const char* name) override {
        if (std::string(name) == "vehicle_driver_eyes") return 1;
        if (std::string(name) == "headlight" && hasHeadlight) return 2;
        return -1;
    }
    // Any index other than 1 gets the light's pose and the call always succeeds, so a missing
    // attachment can only show through FindAttachment.
    bool GetAttachmentPose(int32_t index, Vector& origin, QAngle& angles) override {
        origin = index == 1 ? eyesOrigin : lightOrigin;
        angles = index == 1 ? eyesAngles : lightAngles;
        return true;
    }
    float SequenceDuration(int32_t) override { return duration; }
    // Requests are recorded in order instead of being scheduled, which lets a test compare the
    // whole sequence, including the absence of extra ones.
    void ScheduleClientThink(float time) override { thinks.push_back(time); }
    // Counts how often the frame step gets as far as the base light work; the headlight test uses
    // it to see a step cut short.
    void UpdateLightEffects() override { ++baseSteps; }

    bool hasHeadlight = true;
    Vector eyesOrigin{0.0f, 0.0f, 40.0f};
    QAngle eyesAngles{0.0f, 30.0f, 0.0f};
    Vector lightOrigin{50.0f, 0.0f, 20.0f};
    QAngle lightAngles;
    float duration = 0.5f;
    std::vector<float> thinks;
    int baseSteps = 0;
};

// Listed under its slot so that assigning its address to a vehicle's m_hPlayer yields a handle
// that resolves.
class Driver : public C_BasePlayer {
public:
    explicit Driver(int32_t slot) {
        index = slot;
        ClientEntityList().AddNetworkableEntity(this, slot);
    }
};

// Gives each test a bound engine, a connected panel toolkit, a 640 by 480 surface and the two
// icons the vehicle HUD looks up. Much of this is module-wide state, which is why TearDown undoes
// it step by step.
class VehicleTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        // Starting well away from zero keeps a real time distinct from a time field that was never
        // set.
        m_engine.globals.curtime = 50.0f;
        m_engine.globals.frametime = 0.1f;
        m_engine.MakeCurrent();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        // At this size the HUD's 640 by 480 layout maps one to one onto pixels, so the expected
        // positions can be read directly.
        m_engine.surface.SetScreenSize(640, 480);
        // The icon manager is global; starting empty ensures that a lookup finds this fixture's
        // icons and no leftovers.
        g_HudManager.FreeIcons();
        AddTextureIcon("gunhair", 32, 16);
        AddTextureIcon("dmg_bio", 20, 40);
        g_HudManager.LoadSchemeColors(nullptr);
        m_engine.surface.BeginFrame();
    }
    void TearDown() override {
        g_HudManager.FreeIcons();
        // Drops any creation failure still pending, so that it cannot hit a headlight made by a
        // later test.
        CHeadlightEffect::FailNextCreations(0);
        qmtest::UnbindEngineInterfaces();
        // Panels made by later tests must not reach this test's engine.
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // A texture icon that covers the whole of a generated texture.
    void AddTextureIcon(const char* name, int32_t wide, int32_t tall) {
        const std::string file = std::string("vgui/hud/") + name;
        // Four bytes per pixel, all 255, give opaque white. Any tint a test reads back therefore
        // comes from the drawing colour and not from the texture.
        ASSERT_TRUE(m_engine.surface.AddGeneratedTexture(
            file, wide, tall, std::vector<uint8_t>(static_cast<size_t>(wide * tall * 4), 255)));
        CHudIconTexture icon;
        icon.SetName(name);
        icon.SetTextureFile(file.c_str());
        icon.renderWithFont = false;
        icon.right = wide;
        icon.bottom = tall;
        ASSERT_NE(g_HudManager.AddSearchableIcon(&icon), nullptr);
    }
    // The textured rectangles drawn since the last call.
    std::vector<host::SurfaceOp> IconDraws() {
        // Starting a new surface frame after reading empties the log, so the next call returns
        // only what was drawn in between. SetUp does the same to drop anything logged early.
        std::vector<host::SurfaceOp> draws;
        for (const host::SurfaceOp& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Textured) draws.push_back(op);
        m_engine.surface.BeginFrame();
        return draws;
    }

    host::FakeEngine m_engine;
    Driver m_driver{1};
};

TEST_F(VehicleTest, FoldViewAngleFlattensRampsOrKeeps) {
    struct Case {
        float angle;
        float value;
        int32_t part;
    };
    // Up to 10 degrees the angle flattens to 0. From there to 45 it ramps over the full range:
    // 27.5 is halfway, (27.5 - 10) / (45 - 10) = 0.5, which gives 0.5 * 45 = 22.5. Beyond 45 it is
    // kept, but brought into the half-turn range, so -200 becomes 160. The boundary 45 itself
    // still counts as part 1.
    const Case cases[] = {
        {5.0f, 0.0f, 0}, {-9.9f, 0.0f, 0}, {27.5f, 22.5f, 1}, {-27.5f, -22.5f, 1},
        {45.0f, 45.0f, 1}, {-200.0f, 160.0f, 2}, {90.0f, 90.0f, 2},
    };
    for (const Case& c : cases) {
        // Preset to a value that is not a valid part, so a call that fails to write it shows up.
        int32_t part = -1;
        EXPECT_NEAR(FoldViewAngle(10.0f, 45.0f, c.angle, part), c.value, 1e-4f) << c.angle;
        EXPECT_EQ(part, c.part) << c.angle;
    }
}

TEST_F(VehicleTest, AngleHoldHoldsOnlyWithAnIntervalThenBlendsBack) {
    ViewHoldState never;
    // With a zero hold interval even a swing passes straight through as 80 and no hold begins.
    EXPECT_FLOAT_EQ(ApplyAngleHold(10.0f, 80.0f, never, 2), 80.0f);
    EXPECT_FALSE(never.holding);

    ViewHoldState hold;
    // With these settings a swing at 50.0 holds the angle for one second, and the release then
    // takes two seconds to reach the new angle.
    hold.holdInterval = 1.0f;
    hold.releaseBlend = 2.0f;
    EXPECT_FLOAT_EQ(ApplyAngleHold(10.0f, 80.0f, hold, 2), 10.0f);  // a swing: held
    m_engine.globals.curtime = 50.5f;
    EXPECT_FLOAT_EQ(ApplyAngleHold(10.0f, 30.0f, hold, 0), 10.0f);  // still within the interval
    m_engine.globals.curtime = 51.5f;
    // Released now; the blend starts from here.
    EXPECT_FLOAT_EQ(ApplyAngleHold(10.0f, 30.0f, hold, 0), 10.0f);
    // One second into the two-second blend is halfway from 10 to 30, hence 20.
    m_engine.globals.curtime = 52.5f;
    EXPECT_FLOAT_EQ(ApplyAngleHold(10.0f, 30.0f, hold, 0), 20.0f);
    // 2.5 seconds after the release the blend is over: the new angle applies in full and the
    // release time is reset, ready for the next hold.
    m_engine.globals.curtime = 54.0f;
    EXPECT_FLOAT_EQ(ApplyAngleHold(10.0f, 30.0f, hold, 0), 30.0f);
    EXPECT_FLOAT_EQ(hold.releaseTime, 0.0f);
}

TEST_F(VehicleTest, RollKeepsItsFoldUnlessThePitchIsSteep) {
    ViewSmoothingData_t data;
    int32_t part = 0;
    // The expected roll comes from the same folding with limits 20 and 90: (50 - 20) / (90 - 20) *
    // 90, about 38.57.
    const float foldedRoll = FoldViewAngle(20.0f, 90.0f, 50.0f, part);
    QAngle level(60.0f, 15.0f, 50.0f);
    FlattenVehicleAngles(data, level);
    EXPECT_NEAR(level.z, foldedRoll, 1e-4f);
    EXPECT_FLOAT_EQ(level.y, 15.0f);

    // A pitch this far out is beyond its own ramp and stays 100. The roll then keeps its original
    // 50 instead of the folded 38.57.
    QAngle steep(100.0f, 15.0f, 50.0f);  // folded pitch 100: the roll stays as it is
    FlattenVehicleAngles(data, steep);
    EXPECT_NEAR(steep.z, 50.0f, 1e-4f);
    EXPECT_NEAR(steep.x, 100.0f, 1e-4f);
}

TEST_F(VehicleTest, EnterBlendWritesTheViewAnglesOnceAndExitNever) {
    TestJeep jeep;
    jeep.m_hPlayer = &m_driver;
    jeep.duration = 0.5f;
    jeep.m_bEnterAnimOn = 1;
    Vector origin;
    QAngle angles;
    int writesAtEnd = -1;
    for (int frame = 0; frame < 10; ++frame) {
        // Read before the call, because ComputeDriverView itself advances the elapsed time. It
        // marks the frame on which the blend finds its duration used up.
        const bool ending = jeep.m_ViewSmoothingData.flAnimTimeElapsed >= jeep.duration;
        jeep.ComputeDriverView(0, &origin, &angles);
        if (ending) {
            writesAtEnd = m_engine.engineClient.ViewAngleWrites();
            // The test plays the server's part here. Clearing the flag is what lets the next
            // frames settle into the seat's plain view with no second write.
            jeep.m_bEnterAnimOn = 0;  // the server ends the animation
        }
        if (writesAtEnd >= 0) break;
    }
    EXPECT_EQ(writesAtEnd, 1);
    for (int frame = 0; frame < 5; ++frame) jeep.ComputeDriverView(0, &origin, &angles);
    EXPECT_EQ(m_engine.engineClient.ViewAngleWrites(), 1);
    EXPECT_FALSE(jeep.m_ViewSmoothingData.bRunningEnterExit);

    TestJeep leaving;
    leaving.m_hPlayer = &m_driver;
    leaving.m_bExitAnimOn = 1;
    // 20 frames of 0.1 s are two seconds, well past the 0.5 s sequence, so the end of the exit
    // blend is covered too. The count stays at the one write from entering.
    for (int frame = 0; frame < 20; ++frame) leaving.ComputeDriverView(0, &origin, &angles);
    EXPECT_EQ(m_engine.engineClient.ViewAngleWrites(), 1);
}

TEST_F(VehicleTest, FieldOfViewIsTheSeatsOutsideABlend) {
    TestJeep jeep;
    jeep.m_hPlayer = &m_driver;
    Vector origin;
    QAngle angles;
    // The view is computed first because the field of view asked for next belongs to the view last
    // worked out. With no animation running it is the seat's own, and the origin is exactly the
    // eyes' position.
    jeep.ComputeDriverView(0, &origin, &angles);
    float fov = 0.0f;
    jeep.GetVehicleFOV(fov);
    EXPECT_FLOAT_EQ(fov, r_JeepFOV.GetFloat());
    EXPECT_NEAR(Vector_Length(origin - jeep.eyesOrigin), 0.0f, 1e-4f);
}

TEST_F(VehicleTest, ThinksEveryFrameOnlyWhileDriven) {
    TestJeep jeep;
    // Each update is a pair of calls around the change, so that the vehicle can compare the driver
    // from before with the one after. Changing m_hPlayer outside a pair would hide the transition.
    jeep.OnBeforeDataChange(1);
    jeep.m_hPlayer = &m_driver;
    jeep.OnDataChanged(1);
    jeep.OnBeforeDataChange(1);
    jeep.OnDataChanged(1);  // still driven: nothing new
    // Set by hand to show that losing the driver also clears the record of a running animation.
    jeep.m_ViewSmoothingData.bWasRunningAnim = true;
    jeep.OnBeforeDataChange(1);
    jeep.m_hPlayer = EHandle();
    jeep.OnDataChanged(1);
    // One request when the driver arrives and one when he leaves; the update in between, with the
    // same driver, adds none.
    const std::vector<float> want = {-1293.0f, -1.0f};
    EXPECT_EQ(jeep.thinks, want);
    EXPECT_FALSE(jeep.m_ViewSmoothingData.bWasRunningAnim);
}

TEST_F(VehicleTest, ShadowKindFollowsModelAndEffects) {
    studiotest::BuiltModel built = studiotest::ChainModel().Build();
    const int32_t slot =
        m_engine.modelInfo.Studio().Register("jeep.mdl", std::move(built.bytes), std::move(built.blocks));
    struct Case {
        bool withModel;
        int32_t effects;
        int32_t kind;
    };
    // Without a model there is no shadow whatever the effects are. With one, 0x10 or 0x20 alone is
    // enough to suppress it, while the unrelated bit 0x40 leaves kind 2 in place.
    const Case cases[] = {{false, 0, 0}, {true, 0, 2}, {true, 0x10, 0}, {true, 0x20, 0}, {true, 0x40, 2}};
    for (const Case& c : cases) {
        TestJeep jeep;
        if (c.withModel) {
            jeep.SetModelObject(m_engine.modelInfo.GetModel(slot));
            // Called after the model is set so that the entity takes up the new model before its
            // shadow is asked for.
            jeep.OnNewModel();
        }
        jeep.m_fEffects = c.effects;
        EXPECT_EQ(jeep.GetShadowKind(), c.kind) << c.withModel << " " << c.effects;
    }
}

TEST_F(VehicleTest, PitchClampHoldsTheCommandWithinTheSeat) {
    TestJeep jeep;
    // With the eyes' angles at zero the limits relative to the seat are also absolute ones: pitch
    // may run from -85 to 25.
    jeep.eyesAngles = QAngle();
    struct Case {
        float pitch;
        float want;
    };
    const Case cases[] = {{40.0f, 25.0f}, {-100.0f, -85.0f}, {10.0f, 10.0f}};
    for (const Case& c : cases) {
        CUserCmd command;
        command.view_angles = QAngle(c.pitch, 70.0f, 0.0f);
        // The qualified name calls the driveable vehicle's version directly, without virtual
        // dispatch, so nothing the jeep adds can take part.
        jeep.C_PropVehicleDriveable::ClampDriverCommand(&m_driver, &command);
        EXPECT_NEAR(command.view_angles.x, c.want, 1e-3f) << c.pitch;
        EXPECT_FLOAT_EQ(command.view_angles.y, 70.0f);
    }
    // The setting is shared by the whole module. It is reset at the end, as otherwise later tests
    // would run without the clamp.
    r_VehicleViewClamp.SetIntValue(0);
    CUserCmd command;
    command.view_angles = QAngle(40.0f, 0.0f, 0.0f);
    jeep.C_PropVehicleDriveable::ClampDriverCommand(&m_driver, &command);
    EXPECT_FLOAT_EQ(command.view_angles.x, 40.0f);
    r_VehicleViewClamp.ResetToDefault();
}

TEST_F(VehicleTest, CrosshairAndWarningIconsDrawWhereAndWhenTheyShould) {
    TestJeep jeep;
    jeep.m_bHasGun = 1;
    jeep.m_vecGunCrosshair = Vector(0.5f, 0.25f, 0.0f);  // the identity projection keeps it
    jeep.m_nScannerDisabledWeapons = 1;
    jeep.m_nScannerDisabledVehicle = 1;
    jeep.DrawVehicleHud();
    // The order of the draws is part of what is checked: crosshair, then the weapons warning, then
    // the vehicle warning.
    std::vector<host::SurfaceOp> draws = IconDraws();
    ASSERT_EQ(draws.size(), 3u);
    const host::SurfaceOp& crosshair = draws[0];
    // The projected point is an offset from the screen centre, rounded and halved, less half the
    // icon. For x: (640 * 0.5 + 1) * 0.5 = 160.5, cut to 160, and 320 + 160 - 16 = 464.
    EXPECT_EQ(crosshair.x0, 320 + static_cast<int32_t>((640.0f * 0.5f + 1.0f) * 0.5f) - 16);
    // Screen y grows downward, so the offset is subtracted: (480 * 0.25 + 1) * 0.5 = 60.5, cut to
    // 60, and 240 - 60 - 8 = 172.
    EXPECT_EQ(crosshair.y0, 240 - static_cast<int32_t>((480.0f * 0.25f + 1.0f) * 0.5f) - 8);
    EXPECT_EQ(crosshair.x1 - crosshair.x0, 32);  // the "gunhair" icon's own size
    EXPECT_EQ(crosshair.y1 - crosshair.y0, 16);
    EXPECT_EQ(crosshair.colour.r, 255);
    EXPECT_EQ(crosshair.colour.g, 208);  // "Normal"
    const host::SurfaceOp& weapons = draws[1];
    EXPECT_EQ(weapons.x0, 640 * 385 / 640);
    EXPECT_EQ(weapons.y0, (467 - 20) * 480 / 480);
    // Full blue is the first step of the warning's pulse, so this holds only for the first drawing
    // of a fresh jeep.
    EXPECT_EQ(weapons.colour.b, 255);
    EXPECT_EQ(draws[2].x0, 410);

    jeep.m_bUnableToFire = 1;
    // The weapons warning is still flagged at this point, yet it disappears along with the
    // crosshair, because both depend on the gun. The vehicle warning does not.
    jeep.m_bHasGun = 0;
    jeep.DrawVehicleHud();
    draws = IconDraws();
    ASSERT_EQ(draws.size(), 1u);  // no gun: only the vehicle icon
    EXPECT_EQ(draws[0].x0, 410);

    // With the warnings off only the crosshair is left, and being unable to fire changes its
    // colour, not its presence.
    jeep.m_bHasGun = 1;
    jeep.m_nScannerDisabledWeapons = 0;
    jeep.m_nScannerDisabledVehicle = 0;
    jeep.DrawVehicleHud();
    draws = IconDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].colour.g, 48);  // "Caution"
}

TEST_F(VehicleTest, WarningIconPulsesDownThenUp) {
    // The state carries the pulse from one call to the next, so each icon needs its own; sharing
    // one between two icons would run the pulse at double speed.
    C_PropVehicleDriveable::BlinkState blink;
    std::vector<int32_t> blues;
    // Blue stays at 255 for two calls, then drops by 10 a call: 255 - 19 * 10 = 65 at index 20 and
    // 55 at 21. There it turns and climbs by 10, so 55 + 19 * 10 = 245 at index 40 and 255 at 41.
    for (int i = 0; i < 42; ++i) blues.push_back(VehicleHud_BlinkBlue(blink));
    EXPECT_EQ(blues[0], 255);
    EXPECT_EQ(blues[1], 255);
    EXPECT_EQ(blues[20], 65);
    EXPECT_EQ(blues[21], 55);
    EXPECT_EQ(blues[40], 245);
    EXPECT_EQ(blues[41], 255);
}

TEST_F(VehicleTest, BadProjectionsBecomeDefinedPixels) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        int32_t want;
    };
    // Converting a float that is not finite or does not fit into an int is undefined in C++, so
    // such values need a fixed answer first. Non-finite ones become 0 and huge ones stop at 2^24
    // in either direction. Ordinary values lose their fraction, as 12.7 does.
    const Case cases[] = {{nan, 0}, {inf, 0}, {-inf, 0}, {1e30f, 16777216}, {-1e30f, -16777216}, {12.7f, 12}};
    for (const Case& c : cases) EXPECT_EQ(VehicleHud_ScreenInt(c.value), c.want) << c.value;

    TestJeep jeep;
    jeep.m_bHasGun = 1;
    jeep.m_vecGunCrosshair = Vector(nan, 1e30f, 0.0f);
    jeep.DrawVehicleHud();
    const std::vector<host::SurfaceOp> draws = IconDraws();
    ASSERT_EQ(draws.size(), 1u);
    // The undefined x counts as an offset of 0, so the crosshair is still drawn, centred sideways:
    // 320 less half the icon's 32 pixels.
    EXPECT_EQ(draws[0].x0, 320 - 16);
}

TEST_F(VehicleTest, JeepTurnsAStillDriversViewTowardTheEyes) {
    TestJeep jeep;
    jeep.eyesAngles = QAngle(0.0f, 90.0f, 0.0f);
    jeep.m_flThrottle = 0.5f;
    // Switched off so that the blend is the only thing that can alter the command's angles.
    r_VehicleViewClamp.SetIntValue(0);
    // An eighth of a second has an exact binary form, so twelve steps add up to precisely 1.5 and
    // the boundary can be tested without rounding trouble.
    m_engine.globals.frametime = 0.125f;
    CUserCmd command;
    command.view_angles = QAngle(0.0f, 0.0f, 0.0f);
    // 12 commands of 0.125 s reach 1.5 s, which is not yet past it.
    for (int i = 0; i < 12; ++i) jeep.UpdateDriverView(&m_driver, &command);
    EXPECT_FLOAT_EQ(command.view_angles.y, 0.0f);
    jeep.UpdateDriverView(&m_driver, &command);
    EXPECT_NEAR(command.view_angles.y, 2.7f, 0.05f);  // 3 % of the way
    jeep.UpdateDriverView(&m_driver, &command);
    // Each command covers 3 % of what is left, not of the whole turn, so the second step is a
    // little smaller: 0.03 * 87.3 = 2.62, which brings the yaw to about 5.32.
    EXPECT_NEAR(command.view_angles.y, 2.7f + 0.03f * (90.0f - 2.7f), 0.05f);

    // Mouse motion restarts the wait.
    command.mouse_dx = 3;
    const float yaw = command.view_angles.y;
    jeep.UpdateDriverView(&m_driver, &command);
    EXPECT_FLOAT_EQ(jeep.ViewBlendTimer(), 0.0f);
    EXPECT_FLOAT_EQ(command.view_angles.y, yaw);
    command.mouse_dx = 0;

    // Standing still: the timer stays at zero.
    jeep.m_flThrottle = 0.005f;
    // 30 commands last 3.75 s, far more than the 1.5 s wait, so a timer that ran while the jeep
    // stood still would have begun turning the view.
    for (int i = 0; i < 30; ++i) jeep.UpdateDriverView(&m_driver, &command);
    EXPECT_FLOAT_EQ(jeep.ViewBlendTimer(), 0.0f);
    EXPECT_FLOAT_EQ(command.view_angles.y, yaw);

    // Switched off: timer and angles are left alone.
    jeep.m_flThrottle = 0.5f;
    // Five commands bring the timer to 0.625 s: nonzero, so that a reset would be noticed, but too
    // short to turn the view.
    for (int i = 0; i < 5; ++i) jeep.UpdateDriverView(&m_driver, &command);
    const float timer = jeep.ViewBlendTimer();
    r_JeepViewBlendTo.SetIntValue(0);
    for (int i = 0; i < 30; ++i) jeep.UpdateDriverView(&m_driver, &command);
    EXPECT_FLOAT_EQ(jeep.ViewBlendTimer(), timer);
    EXPECT_FLOAT_EQ(command.view_angles.y, yaw);
    r_JeepViewBlendTo.ResetToDefault();
    r_VehicleViewClamp.ResetToDefault();
}

TEST_F(VehicleTest, HeadlightExistsExactlyWhileSwitchedOn) {
    // Declared outside the inner block so that it outlives the jeep and can still report what the
    // jeep's destruction freed.
    qmtest::ProjectedLights lights;
    {
        TestJeep jeep;
        jeep.StepFrame();
        EXPECT_EQ(jeep.Headlight(), nullptr);
        jeep.m_bHeadlightIsOn = 1;
        jeep.StepFrame();
        ASSERT_NE(jeep.Headlight(), nullptr);
        EXPECT_TRUE(jeep.Headlight()->IsOn());
        ASSERT_NE(lights.Only(), nullptr);
        // A new light is placed in the same step that creates it; it does not wait a frame at a
        // default position.
        EXPECT_EQ(lights.Only()->refreshes, 1);
        // Placed from the attachment: one unit along each of its axes.
        EXPECT_FLOAT_EQ(lights.Only()->state.position.x, 51.0f);
        EXPECT_FLOAT_EQ(lights.Only()->state.position.z, 21.0f);

        // Without the attachment the light stays but is not moved.
        jeep.hasHeadlight = false;
        jeep.StepFrame();
        // The count has not moved from the first placement, so the light keeps its last position
        // and is not sent to the origin.
        EXPECT_EQ(lights.Only()->refreshes, 1);

        jeep.m_bHeadlightIsOn = 0;
        jeep.StepFrame();
        EXPECT_EQ(jeep.Headlight(), nullptr);
        EXPECT_TRUE(lights.lights.empty());

        // A failed creation skips that frame's base step and tries again.
        jeep.hasHeadlight = true;
        jeep.m_bHeadlightIsOn = 1;
        CHeadlightEffect::FailNextCreations(1);
        // Taken as a baseline because the steps above have already raised the counter.
        const int steps = jeep.baseSteps;
        jeep.StepFrame();
        EXPECT_EQ(jeep.Headlight(), nullptr);
        EXPECT_EQ(jeep.baseSteps, steps);
        jeep.StepFrame();
        EXPECT_NE(jeep.Headlight(), nullptr);
        EXPECT_EQ(jeep.baseSteps, steps + 1);
        EXPECT_EQ(lights.lights.size(), 1u);
    }
    // Freed with the jeep.
    EXPECT_TRUE(lights.lights.empty());
    // One light went when it was switched off and one with the jeep. The failed creation left
    // nothing behind to destroy.
    EXPECT_EQ(lights.destroyed.size(), 2u);
}

// ---------------------------------------------------------------------------
// A networked jeep on the host's vehicle model, driven by a networked player:
// the attachments come from the model's own bones.

using host::ServerProp;
using host::ServerPropList;

// Here the jeep and its driver arrive as networked entities and the poses come from a built model,
// so handles, nested receive tables, bones and attachments all work together. The base fixture
// still supplies the engine and the HUD.
class NetworkedJeepTest : public VehicleTest {
protected:
    static constexpr int32_t kDriverIndex = 3;
    static constexpr int32_t kJeepIndex = 4;

    void SetUp() override {
        VehicleTest::SetUp();
        Studio_ForgetModelChecks();
        // Attachment poses are worked out from the bones, so bone access has to be allowed for the
        // test body; TearDown withdraws it again.
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
        studiotest::BuiltModel built = studiotest::VehicleModel().Build();
        m_model = m_engine.modelInfo.Studio().Register("vehicle.mdl", std::move(built.bytes), std::move(built.blocks));
        m_net.CreateEntity("CBasePlayer", kDriverIndex, 1, {});
        DataChangedQueue_Deliver();
    }
    void TearDown() override {
        // Covers indices 3 to 5: the driver, the usual jeep and the second one made by the
        // headlight test. They go before the base TearDown unbinds the engine, and the result is
        // ignored because not every test fills every index.
        for (int32_t i = kDriverIndex; i <= kJeepIndex + 1; ++i) m_net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        C_BaseAnimating::SetBoneAccess(false, false);
        Studio_ForgetModelChecks();
        VehicleTest::TearDown();
    }
    // The server's jeep at `origin` turned `yaw` degrees, driven by the
    // networked player.
    C_PropJeep* CreateJeep(int32_t index, const Vector& origin, float yaw, int32_t sequence, bool entering,
                           bool headlight) {
        // The properties are nested the way the classes inherit: entity inside animating inside
        // vehicle inside jeep, each under "baseclass". A property placed at the wrong level would
        // not find its receiver.
        const ServerPropList entity = {ServerProp::Int("m_nModelIndex", m_model),
                                       ServerProp::Vec("m_vecOrigin", origin.x, origin.y, origin.z),
                                       ServerProp::Vec("m_angRotation", 0.0f, yaw, 0.0f)};
        const ServerPropList animating = {ServerProp::Int("m_nSequence", sequence),
                                          ServerProp::Table("baseclass", entity)};
        const ServerPropList vehicle = {
            ServerProp::Int("m_hPlayer", static_cast<int32_t>(host::NetworkHandle(kDriverIndex, 1))),
            ServerProp::Int("m_bEnterAnimOn", entering ? 1 : 0), ServerProp::Table("baseclass", animating)};
        IClientNetworkable* made = m_net.CreateEntity(
            "CPropJeep", index, 1,
            {ServerProp::Table("baseclass", vehicle), ServerProp::Int("m_bHeadlightIsOn", headlight ? 1 : 0)});
        // Entity creation only queues the change. Delivering it here means the caller gets a jeep
        // that has already reacted to its driver.
        DataChangedQueue_Deliver();
        // Null both when the creation failed and when the entity made is not a jeep, so callers
        // have to check before use.
        return made ? dynamic_cast<C_PropJeep*>(made->GetOwnerUnknown()->GetEntityBase()) : nullptr;
    }

    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
    int32_t m_model = -1;
};

TEST_F(NetworkedJeepTest, TheModelsAttachmentsAndSequencesAreTheVehicles) {
    C_PropJeep* jeep = CreateJeep(kJeepIndex, Vector(100.0f, 0.0f, 0.0f), 0.0f, studiotest::kVehicleEnter, true, false);
    ASSERT_NE(jeep, nullptr);
    // This works only because the handle was sent with serial 1, the one SetUp gave the driver;
    // another serial would resolve to nobody.
    EXPECT_EQ(jeep->Driver(), ClientEntityList().BaseEntityAtIndex(kDriverIndex));
    EXPECT_GT(jeep->FindAttachment(studiotest::kVehicleEyesAttachment), 0);
    EXPECT_GT(jeep->FindAttachment(studiotest::kVehicleHeadlightAttachment), 0);
    EXPECT_FLOAT_EQ(jeep->SequenceDuration(studiotest::kVehicleEnter), studiotest::kVehicleSequenceSeconds);
}

TEST_F(NetworkedJeepTest, EnterBlendLastsTheSequenceAndEndsAtTheDriversEyes) {
    C_PropJeep* jeep = CreateJeep(kJeepIndex, Vector(100.0f, 0.0f, 0.0f), 0.0f, studiotest::kVehicleEnter, true, false);
    ASSERT_NE(jeep, nullptr);
    Vector origin;
    QAngle angles;
    // The blend starts 0.01 s in and moves 0.1 s a frame: it reaches the
    // sequence's one second on the eleventh frame, which alone writes the
    // engine's view angles.
    int endFrame = -1;
    for (int frame = 0; frame < 20 && endFrame < 0; ++frame) {
        jeep->ComputeDriverView(0, &origin, &angles);
        if (m_engine.engineClient.ViewAngleWrites() > 0) endFrame = frame;
    }
    // Frame 9 stands at 0.91 s and frame 10 at 1.01 s, the first value to reach the full second.
    EXPECT_EQ(endFrame, 10);
    EXPECT_EQ(m_engine.engineClient.ViewAngleWrites(), 1);
    // The seat's local angles: the attachment's turn on the unturned jeep.
    EXPECT_NEAR(m_engine.engineClient.ViewAngles().y, studiotest::kVehicleEyesYaw, 1e-3f);
    // The jeep is not turned, so the eyes' offset in the model can simply be added to its origin.
    const Vector eyes = Vector(100.0f, 0.0f, 0.0f) + studiotest::VehicleEyesOffset();
    EXPECT_NEAR(Vector_Length(origin - eyes), 0.0f, 1e-3f);
    EXPECT_NEAR(angles.y, studiotest::kVehicleEyesYaw, 1e-3f);
    EXPECT_FALSE(jeep->m_ViewSmoothingData.bRunningEnterExit);
}

TEST_F(NetworkedJeepTest, HeadlightFollowsTheHeadlightAttachmentOfATurnedJeep) {
    struct Case {
        float yaw;
        Vector light;    // where the light stands
        Vector forward;  // where it shines
    };
    // The light is placed one unit along each of the attachment's axes.
    const Case cases[] = {
        {0.0f, Vector(151.0f, -1.0f, 21.0f), Vector(1.0f, 0.0f, 0.0f)},
        {90.0f, Vector(101.0f, 51.0f, 21.0f), Vector(0.0f, 1.0f, 0.0f)},
    };
    int32_t index = kJeepIndex;
    for (const Case& c : cases) {
        qmtest::ProjectedLights lights;
        // Each case takes a fresh index because the earlier jeep stays alive until TearDown.
        C_PropJeep* jeep = CreateJeep(index++, Vector(100.0f, 0.0f, 0.0f), c.yaw, studiotest::kVehicleIdle, false, true);
        ASSERT_NE(jeep, nullptr);
        jeep->StepFrame();
        ASSERT_NE(jeep->Headlight(), nullptr) << c.yaw;
        ASSERT_NE(lights.Only(), nullptr) << c.yaw;
        EXPECT_NEAR(Vector_Length(lights.Only()->state.position - c.light), 0.0f, 1e-3f) << c.yaw;
        EXPECT_NEAR(Vector_Length(lights.Only()->state.direction - c.forward), 0.0f, 1e-4f) << c.yaw;
    }
}

TEST_F(NetworkedJeepTest, ViewBlendTurnsTowardTheModelsEyesOfATurnedJeep) {
    C_PropJeep* jeep = CreateJeep(kJeepIndex, Vector(0.0f, 0.0f, 0.0f), 60.0f, studiotest::kVehicleIdle, false, false);
    ASSERT_NE(jeep, nullptr);
    jeep->m_flThrottle = 0.5f;
    r_VehicleViewClamp.SetIntValue(0);
    m_engine.globals.frametime = 0.125f;
    C_BasePlayer* driver = jeep->Driver();
    ASSERT_NE(driver, nullptr);
    CUserCmd command;
    // 13 commands of 0.125 s make 1.625 s. Only the last one lies past the 1.5 s wait, so exactly
    // one blending step takes place.
    for (int i = 0; i < 13; ++i) jeep->UpdateDriverView(driver, &command);
    // 3 % of the way from yaw 0 to the eyes' 60 + 30.
    EXPECT_NEAR(command.view_angles.y, 0.03f * (60.0f + studiotest::kVehicleEyesYaw), 0.05f);
    r_VehicleViewClamp.ResetToDefault();
}

// The newest emitter the manager lists, and its one particle. The effect
// lets the emitter go at once; its particle keeps it listed.
const CSimpleEmitter* NewestEmitter() {
    // Null when no effect is listed, or when the newest one is not a simple emitter; callers check
    // for that.
    const CParticleEffectBinding* binding = ParticleMgr()->NewestEffect();
    return binding ? dynamic_cast<const CSimpleEmitter*>(binding->GetEffect()) : nullptr;
}
const SimpleParticle& OnlyParticle(const CSimpleEmitter* emitter) {
    // Room for two although one is expected, so that a surplus particle shows up in the count. The
    // emitter must not be null and must hold at least one particle, since the first entry is
    // dereferenced.
    Particle* out[2] = {};
    const int32_t n = emitter->GetBinding().GetParticles(2, out);
    EXPECT_EQ(n, 1);
    return *static_cast<const SimpleParticle*>(out[0]);
}

TEST_F(VehicleTest, WheelDustPuffsOneParticleWithinItsRanges) {
    ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
    // Registered before the first dispatch so that the effect's material lookup gets the same
    // handle as the test.
    m_engine.materialSystem.AddMaterial("particle/particle_smokegrenade");
    const PMaterialHandle smoke = ParticleMgr()->FindParticleMaterial("particle/particle_smokegrenade");
    ASSERT_NE(smoke, nullptr);
    CEffectData data;
    data.m_vOrigin = Vector(100.0f, 200.0f, 0.0f);
    data.m_vNormal = Vector(0.0f, 0.0f, 1.0f);
    data.m_flScale = 1.0f;
    // The puff is centred one normal above the contact point, so the spread of 16 units is
    // measured from here and not from the origin.
    const Vector centre = data.m_vOrigin + data.m_vNormal;
    // The values are drawn at random within their ranges, so one run would prove little; 40 runs
    // make a value outside them likely to show.
    for (int run = 0; run < 40; ++run) {
        DispatchEffect("WheelDust", data);
        ASSERT_EQ(ParticleMgr()->EffectCount(), 1);
        const CSimpleEmitter* emitter = NewestEmitter();
        ASSERT_NE(emitter, nullptr);
        // Nobody holds a reference any more. The emitter remains valid only while the manager
        // still lists it, so its particle must be read before RemoveAllEffects.
        EXPECT_EQ(emitter->GetRefCount(), 0);
        EXPECT_FLOAT_EQ(emitter->NearFadeStart(), 32.0f);
        const SimpleParticle& p = OnlyParticle(emitter);
        EXPECT_LE(std::fabs(p.m_Pos.x - centre.x), 16.0f);
        EXPECT_LE(std::fabs(p.m_Pos.y - centre.y), 16.0f);
        EXPECT_LE(std::fabs(p.m_Pos.z - centre.z), 16.0f);
        EXPECT_GE(p.m_uchStartAlpha, 64);
        EXPECT_LE(p.m_uchStartAlpha, 128);
        EXPECT_GE(p.m_uchStartSize, 16);
        EXPECT_LE(p.m_uchStartSize, 24);
        EXPECT_GE(p.m_uchEndSize, 32);
        EXPECT_LE(p.m_uchEndSize, 48);
        EXPECT_GE(p.m_flDieTime, 0.25f);
        EXPECT_LE(p.m_flDieTime, 0.5f);
        EXPECT_EQ(p.m_pSubTexture, smoke);
        // Clears the list so that the next run can again expect exactly one effect.
        ParticleMgr()->RemoveAllEffects();
    }

    // Server data past what a byte holds is clamped; a non-finite scale adds nothing.
    data.m_flScale = 40.0f;
    // At scale 40 even the smallest start size of 16 would be 640, far above 255, so the clamped
    // result is the same whatever the random draw.
    DispatchEffect("WheelDust", data);
    ASSERT_NE(NewestEmitter(), nullptr);
    EXPECT_EQ(OnlyParticle(NewestEmitter()).m_uchStartSize, 255);
    EXPECT_EQ(OnlyParticle(NewestEmitter()).m_uchStartAlpha, 255);
    ParticleMgr()->RemoveAllEffects();
    // A non-finite scale must be caught before it reaches the byte fields, where it has no defined
    // value; the dispatch then leaves no emitter at all.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        data.m_flScale = bad;
        DispatchEffect("WheelDust", data);
        EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    }
    ParticleMgr()->Term();
}

}  // namespace
