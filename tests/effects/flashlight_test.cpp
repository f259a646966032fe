// The flashlight and the headlight: the projected style's start, back-off
// from walls and state, the old style's placed light and its falloff,
// switching styles, the lock, hardware without the projected style, the
// trace filter, and what each releases when it goes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../frame/networld.h"
#include "animation/c_baseanimating.h"
#include "effects/flashlighteffect.h"
#include "frame/engineinterfaces.h"
#include "projectedlights.h"

namespace {

using qmtest::ProjectedLights;

// Sets an integer variable for one scope.
class VarOverride {
public:
    // The destructor puts back the variable's default string, not the value it had before, so
    // overrides of one variable do not nest.
    VarOverride(ConVar& var, int32_t value) : m_var(var) { m_var.SetIntValue(value); }
    ~VarOverride() { m_var.SetString(m_var.GetDefault()); }

private:
    ConVar& m_var;
};

// The axes are right-handed with x ahead and z up: forward cross up gives (0, -1, 0), so right
// points along negative y.
const Vector kEye(0.0f, 0.0f, 0.0f);
const Vector kForward(1.0f, 0.0f, 0.0f);
const Vector kRight(0.0f, -1.0f, 0.0f);
const Vector kUp(0.0f, 0.0f, 1.0f);

class FlashlightTest : public qmtest::NetWorld {
protected:
    static constexpr int32_t kOwner = 4;
    // The clock starts at 20 rather than 0, so a die time equal to kNow cannot be mistaken for a
    // zeroed field.
    static constexpr float kNow = 20.0f;

    void SetUp() override {
        NetWorld::SetUp();
        g_pEngineEffects = &m_engine->engineEffects;
        g_pEngineTrace = &m_engine->trace;
        g_pDebugOverlay = &m_engine->debugOverlay;
        m_engine->globals.curtime = kNow;
        // The level has to be set before the variable: on hardware below 70 a write of 1 to
        // r_newflashlight turns into 0. TearDown keeps the same order.
        m_engine->engineClient.dxLevel = 90;
        r_newflashlight.SetString("1");
    }
    void TearDown() override {
        m_engine->engineClient.dxLevel = 90;
        r_newflashlight.SetString("1");
        // The globals point into m_engine, so they are cleared before the base class tears its
        // world down.
        g_pEngineEffects = nullptr;
        g_pEngineTrace = nullptr;
        g_pDebugOverlay = nullptr;
        NetWorld::TearDown();
    }

    // Adds a slab 10 units thick whose given face looks toward the origin: 44 covers x from 44 to
    // 54, and -54 covers -64 to -54. The returned id is needed to remove the wall again.
    host::TraceWorld::BoxId WallAcrossX(float face) {
        const float back = face < 0.0f ? face - 10.0f : face + 10.0f;
        return m_engine->trace.AddWorldBox(Vector(std::fmin(face, back), -200, -200),
                                           Vector(std::fmax(face, back), 200, 200), 1);
    }
    // The eye stays at the origin looking along x, so tests that need another eye position call
    // RefreshLight directly.
    void Refresh(CFlashlightEffect& light, float distance = 1000.0f) {
        light.RefreshLight(kEye, kForward, kRight, kUp, distance);
    }

    // Records the projected lights the effect makes: lights holds those still alive, destroyed the
    // handles given back, and each light counts its updates and refreshes apart.
    ProjectedLights m_lights;
};

TEST_F(FlashlightTest, NothingShinesUntilTurnedOn) {
    CFlashlightEffect light(kOwner);
    Refresh(light);
    EXPECT_TRUE(m_lights.lights.empty());
    EXPECT_EQ(m_engine->engineEffects.Find(kOwner), nullptr);
    light.TurnOn();
    // Turning on sets the back-off to 1 at once, before a refresh has traced anything. The easing
    // checked in later tests starts from this value.
    EXPECT_FLOAT_EQ(light.DistanceBackOff(), 1.0f);
    Refresh(light);
    EXPECT_EQ(m_lights.lights.size(), 1u);
}

TEST_F(FlashlightTest, AProjectedLightInTheOpenStartsBelowTheEye) {
    CFlashlightEffect light(kOwner);
    light.TurnOn();
    Refresh(light);
    const ProjectedLights::Light* projected = m_lights.Only();
    ASSERT_NE(projected, nullptr);
    const FlashlightState_t& s = projected->state;
    // Nothing within reach: the back-off eases from 1 toward 0.
    EXPECT_NEAR(light.DistanceBackOff(), 0.7f, 1e-5f);
    // From 20 below the eye toward the far point 750 ahead.
    const Vector start(0.0f, 0.0f, -20.0f);
    // The vector is (750, 0, 20), about 750.27 long, so the light tilts up slightly: x is about
    // 0.9996 and z about 0.0267.
    Vector dir = Vector(750.0f, 0.0f, 0.0f) - start;
    dir = dir * (1.0f / std::sqrt(DotProduct(dir, dir)));
    EXPECT_NEAR(s.direction.x, dir.x, 1e-5f);
    EXPECT_NEAR(s.direction.z, dir.z, 1e-5f);
    // The light sits behind its start along its own direction. With a back-off of 0.7 that gives x
    // of about -0.69975 and z of about -20.0187.
    EXPECT_NEAR(s.position.x, -dir.x * 0.7f, 1e-4f);
    EXPECT_NEAR(s.position.z, -20.0f - dir.z * 0.7f, 1e-4f);
    EXPECT_FLOAT_EQ(s.nearDistance, 1.0f);
    EXPECT_FLOAT_EQ(s.farDistance, 750.0f);
    EXPECT_FLOAT_EQ(s.horizontalFovDegrees, 45.0f);
    EXPECT_FLOAT_EQ(s.fovDegrees, 45.0f);
    EXPECT_FLOAT_EQ(s.linearAttenuation, 100.0f);
    EXPECT_FLOAT_EQ(s.constantAttenuation, 0.0f);
    EXPECT_FLOAT_EQ(s.quadraticAttenuation, 0.0f);
    EXPECT_FLOAT_EQ(s.color[0], 1.0f);
    EXPECT_FLOAT_EQ(s.color[2], 1.0f);
    // Creating the light is followed by a refresh in the same call, so the first frame counts one
    // refresh and no update; later frames count one of each.
    EXPECT_EQ(projected->refreshes, 1);
    EXPECT_EQ(projected->updates, 0);  // created, not yet updated

    Refresh(light);
    EXPECT_EQ(m_lights.Only()->updates, 1);
    EXPECT_EQ(m_lights.Only()->refreshes, 2);
}

TEST_F(FlashlightTest, AWallAheadPullsTheLightBackButNeverThroughTheSpaceBehind) {
    // The box reaches the wall 40 units out, so the back-off heads for 88.
    WallAcrossX(44.0f);
    // The traced box reaches 4 units from its centre, which is why a face at 44 stops it at 40,
    // and 128 - 40 gives the target of 88.
    CFlashlightEffect light(kOwner);
    light.TurnOn();
    float expected = 1.0f;
    for (int32_t frame = 0; frame < 3; ++frame) {
        Refresh(light);
        // Each frame covers 0.3 of what is left, so the back-off runs 27.1, 45.37, 58.159 and does
        // not jump when a wall comes into reach.
        expected += (88.0f - expected) * 0.3f;
        EXPECT_NEAR(light.DistanceBackOff(), expected, 0.05f) << frame;
    }
    // A wall 50 units behind the start caps it there from now on.
    WallAcrossX(-54.0f);
    // The box stops at x = -50, but the light retreats along a slanted line that drops 20 for
    // every 128 units of x. Its length is 50 x sqrt(1 + 0.0244), about 50.61.
    const float room = 50.0f * std::sqrt(1.0f + (20.0f / 128.0f) * (20.0f / 128.0f));
    // The next eased value would be about 67.1, beyond the room behind, so the cap applies in the
    // first of these frames without easing and holds in the rest.
    for (int32_t frame = 0; frame < 4; ++frame) {
        Refresh(light);
        EXPECT_NEAR(light.DistanceBackOff(), room, 0.05f) << frame;
    }
}

TEST_F(FlashlightTest, ABlockedOffsetStartsTheLightAtTheEye) {
    // The slab lies between the eye at z = 0 and the usual start at z = -20, so the way down to
    // the offset is blocked.
    m_engine->trace.AddWorldBox(Vector(-50, -50, -14), Vector(50, 50, -10), 1);
    CFlashlightEffect light(kOwner);
    light.TurnOn();
    Refresh(light);
    ASSERT_NE(m_lights.Only(), nullptr);
    const FlashlightState_t& s = m_lights.Only()->state;
    // With the start at the eye there is no height to make up, so the direction is exactly forward
    // and the 0.7 back-off moves the light along x alone.
    EXPECT_NEAR(s.direction.x, 1.0f, 1e-6f);
    EXPECT_NEAR(s.position.z, 0.0f, 1e-5f);
    EXPECT_NEAR(s.position.x, -0.7f, 1e-5f);
}

TEST_F(FlashlightTest, TheTraceIsShownOnRequest) {
    VarOverride show(r_flashlightvisualizetrace, 1);
    WallAcrossX(104.0f);
    CFlashlightEffect light(kOwner);
    light.TurnOn();
    Refresh(light);
    // One refresh draws one box and one line, so the counts also show that the trace is not drawn
    // twice.
    ASSERT_EQ(m_engine->debugOverlay.Boxes().size(), 1u);
    const auto& box = m_engine->debugOverlay.Boxes()[0];
    // The box is drawn where its centre stopped: a face at 104 less the half-width of 4 gives 100.
    // The line ends at the same point.
    EXPECT_NEAR(box.origin.x, 100.0f, 0.05f);
    EXPECT_EQ(box.b, 255);
    EXPECT_EQ(box.a, 16);
    EXPECT_FLOAT_EQ(box.maxs.x, 4.0f);
    ASSERT_EQ(m_engine->debugOverlay.Lines().size(), 1u);
    const auto& line = m_engine->debugOverlay.Lines()[0];
    EXPECT_EQ(line.r, 255);
    EXPECT_FALSE(line.noDepthTest);
    EXPECT_NEAR(line.end.x, 100.0f, 0.05f);
}

TEST_F(FlashlightTest, ALockedLightKeepsItsPlaceButIsStillRefreshed) {
    CFlashlightEffect light(kOwner);
    light.TurnOn();
    Refresh(light);
    // The lock is set after the first refresh, so a light already exists whose placement can be
    // kept.
    VarOverride lock(r_flashlightlockposition, 1);
    light.RefreshLight(Vector(500, 0, 0), kForward, kRight, kUp, 1000.0f);
    // The eye has moved to x = 500 but no update is sent; the position stays near the -0.7 of the
    // first frame, while the refresh count still rises.
    EXPECT_EQ(m_lights.Only()->updates, 0);
    EXPECT_EQ(m_lights.Only()->refreshes, 2);
    EXPECT_LT(m_lights.Only()->state.position.x, 1.0f);
}

TEST_F(FlashlightTest, TheOldStyleDimsPastFiveHundredUnits) {
    VarOverride old(r_newflashlight, 0);
    // The levels fit 255 x (500 / distance) squared, cut to a whole number: 1000 gives 63.75 and
    // so 63, 800 gives 99.6 and so 99. At 400, nearer than 500, the level stays at the full 255.
    struct Case {
        float wall;  // face; 0 none
        uint8_t level;
    } const cases[] = {{0.0f, 63}, {1000.0f, 63}, {800.0f, 99}, {400.0f, 255}};
    for (const Case& c : cases) {
        // A wall of 0 adds no box, so the trace runs its full 1000 units and the level matches
        // that of a wall at 1000.
        const host::TraceWorld::BoxId wall = c.wall > 0.0f ? WallAcrossX(c.wall) : host::TraceWorld::kNoBox;
        // Cleared for each case, since the check below expects exactly one touched light.
        m_engine->renderView.ClearTouchedLights();
        {
            // The inner scope ends the light's life before the last check, so the destructor's
            // effect on the record can be seen.
            CFlashlightEffect light(kOwner);
            light.TurnOn();
            Refresh(light, 1000.0f);
            const dlight_t* placed = m_engine->engineEffects.Find(kOwner);
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(placed->r, c.level) << c.wall;
            EXPECT_EQ(placed->g, c.level);
            EXPECT_EQ(placed->b, c.level);
            EXPECT_EQ(placed->exponent, 0);
            EXPECT_FLOAT_EQ(placed->radius, 80.0f);
            EXPECT_EQ(placed->flags, 0);
            // The record lasts only 0.2 seconds past the current time, so the light has to be
            // refreshed regularly to stay lit.
            EXPECT_FLOAT_EQ(placed->die, kNow + 0.2f);
            // The light lands on the wall's face itself, unlike the projected style, whose box
            // stops 4 units short.
            EXPECT_NEAR(placed->origin.x, c.wall > 0.0f ? c.wall : 1000.0f, 0.05f);
            EXPECT_FLOAT_EQ(placed->direction.x, 1.0f);
            ASSERT_EQ(m_engine->renderView.TouchedLights().size(), 1u);
            EXPECT_TRUE(m_lights.lights.empty());
        }
        // Put out with its owner.
        EXPECT_FLOAT_EQ(m_engine->engineEffects.Find(kOwner)->die, kNow);
        // A wall left behind could stop the trace of a later case that expects a farther one or
        // none.
        if (wall != host::TraceWorld::kNoBox) m_engine->trace.RemoveBox(wall);
    }
}

TEST_F(FlashlightTest, SwitchingStylesReleasesWhatTheOtherHeld) {
    CFlashlightEffect light(kOwner);
    light.TurnOn();
    Refresh(light);
    ASSERT_EQ(m_lights.lights.size(), 1u);
    // Kept because the light drops its handle on the switch, and the check on destroyed needs the
    // old value.
    const ShadowHandle first = light.ProjectedLight();

    r_newflashlight.SetIntValue(0);
    Refresh(light);
    EXPECT_TRUE(m_lights.lights.empty());
    ASSERT_EQ(m_lights.destroyed.size(), 1u);
    EXPECT_EQ(m_lights.destroyed[0], first);
    EXPECT_EQ(light.ProjectedLight(), SHADOW_HANDLE_INVALID);
    const dlight_t* placed = m_engine->engineEffects.Find(kOwner);
    ASSERT_NE(placed, nullptr);
    EXPECT_GT(placed->die, kNow);

    r_newflashlight.SetIntValue(1);
    // The clock moves on so that the die time written now, 21, differs from the 20.2 left by the
    // earlier refresh. This shows that switching back writes to the old record.
    m_engine->globals.curtime = kNow + 1.0f;
    Refresh(light);
    EXPECT_EQ(m_lights.lights.size(), 1u);
    EXPECT_FLOAT_EQ(placed->die, kNow + 1.0f);
    // The pointer is dropped as well as the record put out, so later frames no longer touch a
    // record the engine may reuse.
    EXPECT_EQ(light.DynamicLight(), nullptr);
}

TEST_F(FlashlightTest, ARecordTakenOverByAnotherKeyIsLeftAloneAndReplaced) {
    VarOverride old(r_newflashlight, 0);
    auto light = std::make_unique<CFlashlightEffect>(kOwner);
    light->TurnOn();
    Refresh(*light);
    // The test relies on the engine handing back the record already held under this key, so the
    // edits below change the very record the light still points to.
    dlight_t* placed = m_engine->engineEffects.CL_AllocDlight(kOwner);
    placed->key = 77;  // the engine gave the record to someone else
    placed->die = 99.0f;
    // The key no longer matches the owner, so the light must take a fresh record instead of
    // writing to the one it remembers.
    Refresh(*light);
    EXPECT_EQ(light->DynamicLight(), m_engine->engineEffects.Find(kOwner));
    EXPECT_NE(light->DynamicLight(), placed);
    // Destroying the light puts out a record only if it still belongs to its owner; a die time of
    // 99 shows the other holder's record was not written.
    light.reset();
    EXPECT_FLOAT_EQ(placed->die, 99.0f);
}

TEST_F(FlashlightTest, WithoutSupportForProjectionTheVariableSnapsBackToZero) {
    m_engine->engineClient.dxLevel = 60;
    r_newflashlight.SetString("1");
    EXPECT_EQ(r_newflashlight.GetInt(), 0);
    // The rule holds for both ways of writing the variable and for a value other than 1.
    r_newflashlight.SetIntValue(5);
    EXPECT_EQ(r_newflashlight.GetInt(), 0);

    // Construction applies the same rule to a value set while supported.
    m_engine->engineClient.dxLevel = 90;
    r_newflashlight.SetString("1");
    ASSERT_EQ(r_newflashlight.GetInt(), 1);
    // Changing the level does not itself write the variable, so it still holds 1 here until the
    // constructor corrects it. 69 is the last level without support and 70 the first with it.
    m_engine->engineClient.dxLevel = 69;
    CFlashlightEffect light(kOwner);
    EXPECT_EQ(r_newflashlight.GetInt(), 0);
    m_engine->engineClient.dxLevel = 70;
    r_newflashlight.SetString("1");
    EXPECT_EQ(r_newflashlight.GetInt(), 1);
}

TEST_F(FlashlightTest, TheHeadlightIsWideFixedAndIgnoresTheLock) {
    VarOverride lock(r_flashlightlockposition, 1);
    VarOverride old(r_newflashlight, 0);  // not consulted by the headlight
    // Create returns a raw pointer that the caller owns, so the test wraps it at once.
    std::unique_ptr<CHeadlightEffect> headlight(CHeadlightEffect::Create());
    ASSERT_NE(headlight, nullptr);
    EXPECT_EQ(headlight->EntityIndex(), 0);
    // Like the flashlight, the headlight makes no projected light until it is switched on.
    headlight->RefreshLight(kEye, kForward, kRight, kUp, 0.0f);
    EXPECT_TRUE(m_lights.lights.empty());
    headlight->SwitchOn();
    // The vector has length 5, so the direction must come out normalised as (0, 0.6, 0.8).
    const Vector forward(0.0f, 3.0f, 4.0f);
    headlight->RefreshLight(Vector(10, 20, 30), forward, kRight, kUp, 0.0f);
    ASSERT_NE(m_lights.Only(), nullptr);
    const FlashlightState_t& s = m_lights.Only()->state;
    EXPECT_NEAR(s.direction.y, 0.6f, 1e-6f);
    EXPECT_NEAR(s.direction.z, 0.8f, 1e-6f);
    // Placed at the end of position + right + up + forward.
    EXPECT_NEAR(s.position.x, 10.0f, 1e-4f);
    // The sum uses forward at its full length: y is 20 - 1 + 3 = 22 and z is 30 + 1 + 4 = 35. A
    // normalised forward would give 19.6 and 31.8.
    EXPECT_NEAR(s.position.y, 22.0f, 1e-4f);
    EXPECT_NEAR(s.position.z, 35.0f, 1e-4f);
    // Here the horizontal and vertical angles differ, and the attenuation is constant, where the
    // flashlight has 45 degrees both ways and linear attenuation.
    EXPECT_FLOAT_EQ(s.horizontalFovDegrees, 90.0f);
    EXPECT_FLOAT_EQ(s.fovDegrees, 75.0f);
    EXPECT_FLOAT_EQ(s.constantAttenuation, 1.0f);
    EXPECT_FLOAT_EQ(s.linearAttenuation, 0.0f);
    EXPECT_FLOAT_EQ(s.farDistance, 750.0f);
    headlight->RefreshLight(Vector(0, 0, 0), forward, kRight, kUp, 0.0f);
    // The lock is on, yet moving the headlight still sends an update.
    EXPECT_EQ(m_lights.Only()->updates, 1);
    EXPECT_EQ(m_lights.Only()->refreshes, 2);
    const ShadowHandle handle = headlight->ProjectedLight();
    headlight.reset();
    ASSERT_EQ(m_lights.destroyed.size(), 1u);
    EXPECT_EQ(m_lights.destroyed[0], handle);
    // With r_newflashlight at 0 a flashlight would have placed an old-style light, so an empty
    // list shows the headlight ignores that variable.
    EXPECT_EQ(m_engine->engineEffects.Allocations().size(), 0u);
}

// ---------------------------------------------------------------------------
// The trace filter

class PlayerLike : public C_BaseEntity {
public:
    // Only the player answer changes, so a skip in the filter test comes from this call and not
    // from the collision group.
    bool IsPlayerEntity() const override { return true; }
};
class ViewModelLike : public C_BaseAnimating {
public:
    bool IsViewModelEntity() override { return true; }
};
// A traceable object the client keeps no entity for.
class NoEntity final : public IClientUnknown {
public:
    void SetOwnHandle(const EHandle&) override {}
    const EHandle& GetOwnHandle() const override { return m_handle; }
    ICollideable* GetCollisionPart() override { return nullptr; }
    IClientNetworkable* GetNetworkPart() override { return nullptr; }
    IClientRenderable* GetRenderPart() override { return nullptr; }
    IClientEntity* GetClientEntity() override { return nullptr; }
    // With no entity behind the handle there is no player, view model or collision group to ask
    // about, and the filter has to count the object as hit.
    C_BaseEntity* GetEntityBase() override { return nullptr; }
    IClientThinkable* GetThinkPart() override { return nullptr; }

private:
    EHandle m_handle;
};

TEST(FlashlightTraceFilter, PassesPlayersViewModelsAndDebrisOnly) {
    auto plain = std::make_unique<C_BaseEntity>();
    auto player = std::make_unique<PlayerLike>();
    auto viewModel = std::make_unique<ViewModelLike>();
    auto debris = std::make_unique<C_BaseEntity>();
    // Groups 1 and 3 are skipped. Group 2 lies between them and is hit, so the filter must compare
    // with the two values and not with a range.
    debris->m_CollisionGroup = 1;
    auto interactive = std::make_unique<C_BaseEntity>();
    interactive->m_CollisionGroup = 3;
    auto other = std::make_unique<C_BaseEntity>();
    other->m_CollisionGroup = 2;
    NoEntity prop;
    struct Case {
        // The filter receives a bare handle pointer and has to find the entity from it, so null
        // and an object without an entity are cases of their own.
        IHandleEntity* entity;
        bool hits;
        const char* what;
    } const cases[] = {
        {static_cast<IClientUnknown*>(plain.get()), true, "plain"},
        {static_cast<IClientUnknown*>(player.get()), false, "player"},
        {static_cast<IClientUnknown*>(viewModel.get()), false, "view model"},
        {static_cast<IClientUnknown*>(debris.get()), false, "debris"},
        {static_cast<IClientUnknown*>(interactive.get()), false, "interactive debris"},
        {static_cast<IClientUnknown*>(other.get()), true, "group 2"},
        {&prop, true, "no client entity"},
        {nullptr, true, "null"},
    };
    CTraceFilterSkipPlayerAndViewModel filter;
    // One filter serves every case with the same mask, so the outcome depends on the entity alone.
    for (const Case& c : cases) EXPECT_EQ(filter.ShouldHitEntity(c.entity, 0x200400B), c.hits) << c.what;
    EXPECT_EQ(filter.GetTraceType(), TRACE_EVERYTHING);
}

}  // namespace
