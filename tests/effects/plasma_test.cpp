// The plasma blob: its scale ramp and proxies, where its flames sit and how
// large, the glow, the frames it picks, and the scorch decals it drops
// while large.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "effects/c_plasma.h"
#include "effects/particlefixture.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "math/mathlib.h"
#include "render/decalemitter.h"
#include "support/filesandbox.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// Clock value at the moment a plasma is created. Tests place themselves on a scale ramp by setting
// curtime relative to it, so kStart + 1.0f is one second into the ramp.
constexpr float kStart = 10.0f;

// Each test puts one plasma in entity slot 1 through the fake network layer, steps it by hand, and
// reads back its sprites and the decal shots recorded by the fake engine. The clock and frame time
// move only when a test sets them, so scale ramps follow curtime and decal counts follow frametime
// independently of each other.
class PlasmaTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineEffects = &m_engine.engineEffects;
        m_flameModel = m_engine.modelInfo.AddSprite("sprites/plasma1.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        // The two flame models differ on purpose: four frames here and none for the second one, so
        // the frame pick is tried on an ordinary model and on an empty one.
        m_engine.modelInfo.Edit(m_flameModel)->frameCount = 4;
        m_flameModel2 = m_engine.modelInfo.AddSprite("sprites/plasma2.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        m_engine.modelInfo.Edit(m_flameModel2)->frameCount = 0;
        m_glowModel = m_engine.modelInfo.AddSprite("sprites/glow.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));
        m_worldModel = m_engine.modelInfo.SetWorld("test", Vector(-512, -512, -512), Vector(512, 512, 512));
        // The script has to exist before LoadDecalsFromScript reads it. "PlasmaGlowFade" has a
        // single material, so whatever entry is drawn, the shot must carry that one name.
        m_sandbox.Write(CDecalEmitterSystem::kScriptFile,
                        "\"decals\" { \"PlasmaGlowFade\" { \"decals/plasmaglowfade\" \"1\" } \"TranslationData\" { } }\n");
        // Drops any decal list already loaded, so that the script written above is the sole source
        // of names.
        Decals().Shutdown();
        Decals().LoadDecalsFromScript(CDecalEmitterSystem::kScriptFile);
        Decals().LevelInitBeforeEntities();
        // A fixed seed makes the random frames, frame rates and directions repeat from run to run;
        // the tests still check them by range rather than by value.
        m_engine.random.SetSeed(11);
        m_engine.globals.curtime = kStart;
        m_engine.globals.frametime = 1.0f / 60.0f;
    }
    // Entities go first, while the engine interfaces they may call are still bound. The queue is
    // then delivered so that no pending change outlives its entity, and the world follows before
    // the decal system and the pointers are taken down. Slot 0 is not in the loop because m_world
    // owns that entity.
    void TearDown() override {
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        m_world.reset();
        Decals().Shutdown();
        g_pEngineEffects = nullptr;
        qmtest::UnbindEngineInterfaces();
        ParticleTest::TearDown();
    }
    static CDecalEmitterSystem& Decals() { return *static_cast<CDecalEmitterSystem*>(decalsystem()); }

    // The world entity at slot 0 with the level's model.
    class WorldStandIn : public C_BaseEntity {
    public:
        // Enters itself in the entity list by hand instead of coming from the network layer, so
        // its lifetime is that of m_world.
        explicit WorldStandIn(int32_t model) {
            index = 0;
            ClientEntityList().AddNetworkableEntity(this, 0);
            SetModelIndex(model);
        }
    };
    // Returns whether a lookup of entity 0 really finds this object and its model resolved. Tests
    // assert on it, since a missing world would also give zero decals and hide the real cause.
    bool MakeWorld() {
        m_world = std::make_unique<WorldStandIn>(m_worldModel);
        return C_BaseEntity::GetEntityAtIndex(0) == m_world.get() && m_world->GetModel() != nullptr;
    }
    // Takes the properties by value because it appends the origin and the three models to them.
    // The queue is delivered before returning, so the plasma has already handled its first data
    // change. The result is null if the class list yields something other than a C_Plasma. Slot 1
    // is fixed, so a test that wants another plasma releases the old one first.
    C_Plasma* Plasma(std::vector<ServerProp> props, const Vector& at = Vector(0, 0, 0)) {
        props.push_back(ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)}));
        props.push_back(ServerProp::Int("m_nPlasmaModelIndex", m_flameModel));
        props.push_back(ServerProp::Int("m_nPlasmaModelIndex2", m_flameModel2));
        props.push_back(ServerProp::Int("m_nGlowModelIndex", m_glowModel));
        auto* plasma = dynamic_cast<C_Plasma*>(net.CreateEntity("CPlasma", 1, 1, props));
        DataChangedQueue_Deliver();
        return plasma;
    }
    // Sends just the given properties to the plasma in slot 1 and delivers the change at once, so
    // the next StepFrame works with the new values.
    void Update(const std::vector<ServerProp>& props) {
        net.UpdateEntity(1, props);
        DataChangedQueue_Deliver();
    }
    // A running total over all steps, not a count per frame; callers that step twice expect the
    // sum.
    int32_t Decalled() const { return static_cast<int32_t>(m_engine.engineEffects.PointDecalShots().size()); }

    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    qmtest::FileSandbox m_sandbox{"qm_plasma_"};
    std::unique_ptr<WorldStandIn> m_world;
    int32_t m_flameModel = -1;
    int32_t m_flameModel2 = -1;
    int32_t m_glowModel = -1;
    int32_t m_worldModel = -1;
};

TEST_F(PlasmaTest, StartSetsUpSixFlamesAndAGlowWithFramesInsideTheirModels) {
    C_Plasma* plasma = Plasma({ServerProp::Float("m_flStartScale", 0.5f)}, Vector(5, 6, 7));
    ASSERT_NE(plasma, nullptr);
    EXPECT_STREQ(plasma->GetClassTypeName(), "C_Plasma");
    EXPECT_STREQ(plasma->m_entFlames[0].GetTypeLabel(), "C_PlasmaSprite");
    EXPECT_FLOAT_EQ(plasma->m_flDecalInterval, 0.05f);
    for (int32_t i = 0; i < C_Plasma::kFlames; ++i) {
        SCOPED_TRACE(i);
        C_PlasmaSprite& flame = plasma->m_entFlames[i];
        // Odd flames use the first model and even flames the second, so the frame limits below
        // alternate between 3 and 0.
        EXPECT_EQ(flame.GetModelSlot(), (i & 1) ? m_flameModel : m_flameModel2);
        // Four frames give 0..3; no frames give frame 0.
        EXPECT_GE(flame.m_flFrame, 0.0f);
        EXPECT_LE(flame.m_flFrame, (i & 1) ? 3.0f : 0.0f);
        EXPECT_GE(flame.m_flSpriteFramerate, 15.0f);
        EXPECT_LE(flame.m_flSpriteFramerate, 20.0f);
        EXPECT_FLOAT_EQ(flame.m_flSpriteScale, 0.5f);
        EXPECT_EQ(flame.m_nRenderMode, 7);
        EXPECT_EQ(flame.GetWorldPosition(), Vector(5, 6, 7));
        EXPECT_NEAR(Vector_Length(flame.m_vecMoveDir), 1.0f, 1e-5f);
        // Each flame is a sixth smaller than the one before: flame 0 has 1.0, flame 3 has 0.5 and
        // flame 5 about 0.167.
        EXPECT_NEAR(plasma->m_entFlameScales[i], 1.0f - static_cast<float>(i) / 6.0f, 1e-6f);
    }
    // Choosing a frame from a model with no frames must not ask the generator for a range whose
    // end lies before its start; the fake counts such requests.
    EXPECT_EQ(m_engine.random.EmptyIntRanges(), 0);
    EXPECT_EQ(plasma->m_entGlow.m_nRenderMode, 5);
    EXPECT_FLOAT_EQ(plasma->m_flGlowScale, 0.5f);
    EXPECT_EQ(plasma->m_entGlow.GetModelSlot(), m_glowModel);
}

TEST_F(PlasmaTest, ARampFromZeroToTenOverTwoSecondsIsHalfwayAfterOne) {
    C_Plasma* plasma = Plasma({ServerProp::Int("m_nFlags", C_Plasma::kFlagActive), ServerProp::Float("m_flScale", 10.0f),
                               ServerProp::Float("m_flScaleTime", 2.0f)});
    ASSERT_NE(plasma, nullptr);
    m_engine.globals.curtime = kStart + 1.0f;
    plasma->StepFrame();
    EXPECT_FLOAT_EQ(plasma->m_flScaleRegister, 5.0f);
    EXPECT_FLOAT_EQ(plasma->m_flStartScale, 5.0f);
    // Flame 3 has a share of 1 - 3/6 = 0.5, so at a plasma scale of 5 its sprite scale is 2.5.
    C_PlasmaSprite& third = plasma->m_entFlames[3];
    EXPECT_NEAR(third.m_flSpriteScale, 2.5f, 1e-5f);
    const Vector off = third.GetWorldPosition() - plasma->GetWorldPosition();
    // The flame's direction is random, so the distance from the axis is checked instead of x and y
    // themselves.
    EXPECT_NEAR(std::sqrt(off.x * off.x + off.y * off.y), 100.0f, 1e-3f);
    // It grew by 2.5 and rose 64 units for each.
    EXPECT_NEAR(off.z, 2.5f * 64.0f, 1e-3f);
    // Flame 0 stays on the axis.
    const Vector zero = plasma->m_entFlames[0].GetWorldPosition();
    EXPECT_FLOAT_EQ(zero.x, 0.0f);
    EXPECT_FLOAT_EQ(zero.y, 0.0f);
    // The glow is 1.5 times the size, give or take the flicker, and rose 32
    // units for each unit grown.
    EXPECT_NEAR(plasma->m_entGlow.m_flSpriteScale, 7.5f, 0.21f);
    EXPECT_NEAR(plasma->m_entGlow.GetWorldPosition().z, 5.0f * 32.0f, 1e-3f);
    EXPECT_EQ(plasma->m_entFlames[2].m_nBrightness, 255);

    // Three seconds is past the end of the two-second ramp. The scale must hold at its target of
    // 10 and not run on to 15.
    m_engine.globals.curtime = kStart + 3.0f;
    plasma->StepFrame();
    EXPECT_FLOAT_EQ(plasma->m_flScaleRegister, 10.0f);
}

TEST_F(PlasmaTest, ScaleTimeMinusOneOrARampOfNoLengthLandsAtTheNextFrame) {
    for (const float seconds : {-1.0f, 0.0f, -3.0f}) {
        SCOPED_TRACE(seconds);
        C_Plasma* plasma = Plasma({ServerProp::Int("m_nFlags", C_Plasma::kFlagActive),
                                   ServerProp::Float("m_flScale", 1.0f), ServerProp::Float("m_flScaleTime", 4.0f)});
        ASSERT_NE(plasma, nullptr);
        // Replaces a four-second ramp that has just begun. The clock is not moved before the step,
        // so reaching 6 must come from the ramp time itself and not from time passing.
        Update({ServerProp::Float("m_flScale", 6.0f), ServerProp::Float("m_flScaleTime", seconds)});
        plasma->StepFrame();
        EXPECT_FLOAT_EQ(plasma->m_flScaleRegister, 6.0f);
        // Dividing by a ramp length of zero would show up here as an infinite or undefined height.
        EXPECT_TRUE(std::isfinite(plasma->m_entFlames[5].GetWorldPosition().z));
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
    }
}

TEST_F(PlasmaTest, ScorchDecalsFallEveryTwentiethOfASecondOnlyWhileLarge) {
    ASSERT_TRUE(MakeWorld());
    struct Case {
        float scale;
        int32_t minDecals, maxDecals;  // over one second at 60 frames a second
    };
    // A scale of exactly 0.1 still counts as small, while 0.2 is large. One second at an interval
    // of 0.05 s makes 20 decals; the margin of one allows for rounding when 1/60 is added sixty
    // times.
    const Case cases[] = {{0.1f, 0, 0}, {0.05f, 0, 0}, {0.2f, 19, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        m_engine.engineEffects.Forget();
        Decals().LevelInitBeforeEntities();
        C_Plasma* plasma = Plasma({ServerProp::Int("m_nFlags", C_Plasma::kFlagActive),
                                   ServerProp::Float("m_flScale", c.scale), ServerProp::Float("m_flScaleTime", -1.0f)},
                                  Vector(3, 4, 5));
        ASSERT_NE(plasma, nullptr);
        // The clock stands still during these steps, so the decals must be timed by adding up
        // frametime.
        for (int32_t frame = 0; frame < 60; ++frame) plasma->StepFrame();
        EXPECT_GE(Decalled(), c.minDecals);
        EXPECT_LE(Decalled(), c.maxDecals);
        for (const host::FakeEngineEffects::DecalShot& shot : m_engine.engineEffects.PointDecalShots()) {
            EXPECT_EQ(shot.name, "decals/plasmaglowfade");
            EXPECT_EQ(shot.entityIndex, 0);
            EXPECT_EQ(shot.model, m_engine.modelInfo.GetModel(m_worldModel));
            EXPECT_EQ(shot.position, Vector(3, 4, 5));
            EXPECT_FALSE(shot.hasSAxis);
        }
        // Frees slot 1 for the next case.
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
    }
}

TEST_F(PlasmaTest, WithoutAWorldOrTheDecalOrWithAnEndlessFrameNothingBreaks) {
    C_Plasma* plasma = Plasma({ServerProp::Int("m_nFlags", C_Plasma::kFlagActive), ServerProp::Float("m_flScale", 1.0f),
                               ServerProp::Float("m_flScaleTime", -1.0f)});
    ASSERT_NE(plasma, nullptr);
    plasma->StepFrame();
    EXPECT_EQ(Decalled(), 0);  // no world entity

    ASSERT_TRUE(MakeWorld());
    // The world exists from here on, so a count of zero can only be due to the missing decal name.
    Decals().Shutdown();  // the decal list no longer knows "PlasmaGlowFade"
    plasma->StepFrame();
    EXPECT_EQ(Decalled(), 0);

    Decals().LoadDecalsFromScript(CDecalEmitterSystem::kScriptFile);
    Decals().LevelInitBeforeEntities();
    // Counting down an endless frame in steps of 0.05 s would never finish, so the number of
    // decals in one frame is capped.
    m_engine.globals.frametime = std::numeric_limits<float>::infinity();
    plasma->StepFrame();
    EXPECT_EQ(Decalled(), C_Plasma::kMaxDecalsPerFrame);
    // Finite, but so large that subtracting 0.05 leaves a float unchanged, so the cap is needed
    // here as well. The total now covers both long frames.
    m_engine.globals.frametime = 1.0e30f;
    plasma->StepFrame();
    EXPECT_EQ(Decalled(), 2 * C_Plasma::kMaxDecalsPerFrame);
}

TEST_F(PlasmaTest, WithTheActiveBitClearNothingChanges) {
    ASSERT_TRUE(MakeWorld());
    // No flags are sent, so the active bit is clear. With it set, a scale time of -1 would bring
    // the scale to 4 at the first step, and with the world in place decals would fall.
    C_Plasma* plasma = Plasma({ServerProp::Float("m_flScale", 4.0f), ServerProp::Float("m_flScaleTime", -1.0f)});
    ASSERT_NE(plasma, nullptr);
    // The state right after creation is the reference, so the test does not depend on what the
    // starting values are.
    std::vector<Vector> before;
    std::vector<float> scales;
    for (C_PlasmaSprite& flame : plasma->m_entFlames) {
        before.push_back(flame.GetWorldPosition());
        scales.push_back(flame.m_flSpriteScale);
    }
    const float glow = plasma->m_entGlow.m_flSpriteScale;
    for (int32_t frame = 0; frame < 10; ++frame) plasma->StepFrame();
    EXPECT_FLOAT_EQ(plasma->m_flScaleRegister, 0.0f);
    for (int32_t i = 0; i < C_Plasma::kFlames; ++i) {
        EXPECT_EQ(plasma->m_entFlames[i].GetWorldPosition(), before[static_cast<size_t>(i)]);
        EXPECT_FLOAT_EQ(plasma->m_entFlames[i].m_flSpriteScale, scales[static_cast<size_t>(i)]);
    }
    EXPECT_FLOAT_EQ(plasma->m_entGlow.m_flSpriteScale, glow);
    EXPECT_EQ(Decalled(), 0);
}

TEST_F(PlasmaTest, FramesAdvanceAndWrapToTheirFraction) {
    C_Plasma* plasma = Plasma({ServerProp::Int("m_nFlags", C_Plasma::kFlagActive)});
    ASSERT_NE(plasma, nullptr);
    C_PlasmaSprite& odd = plasma->m_entFlames[1];  // four frames
    odd.m_flFrame = 3.5f;
    // Overrides the random rate chosen at the start: 20 frames a second for 0.1 s advances two
    // frames a step.
    odd.m_flSpriteFramerate = 20.0f;
    m_engine.globals.frametime = 0.1f;
    plasma->StepAnimation();
    // 3.5 + 2 = 5.5 lies beyond a four-frame model. Keeping the remainder of a division by four
    // would give 1.5, but the rule is to keep the fraction alone.
    EXPECT_NEAR(odd.m_flFrame, 0.5f, 1e-5f);  // 5.5 past the last: its fraction
    plasma->StepAnimation();
    // 0.5 + 2 = 2.5 is still inside the model, so nothing wraps.
    EXPECT_NEAR(odd.m_flFrame, 2.5f, 1e-5f);
}

}  // namespace
