// The smoke stack: how long its particles live, when it emits and moves,
// its twist, its sine-table alpha, its lights and the rates and lengths it
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/c_smokestack.h"
#include "effects/particlefixture.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "host/netlayer.h"
#include "math/fastmath.h"
#include "support/effectparticles.h"
#include "support/testsupport.h"

namespace {

using particletest::ParticleTest;

// The tests put a real smoke stack into a fake engine and take its life in separate stages.
// Setting the fields and reporting creation starts it with the manager, Update emits, a binding
// step ages and moves the particles, and a draw fills a fake mesh whose vertices are read back.
// Because each stage is called by hand, a test can hold the others still and check one effect
// alone. The particle manager is shared by the stacks in a test, so looped cases empty it before
// they build the next stack.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Owns the stacks it makes and holds the state they need to start: the model info pointer, the
// known smoke material, an identity view and a fixed clock.
class SmokeStackTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // The expected alphas come from a sine table, so the tables are filled before any draw.
        Math_InitTables();
        // This global points into the fixture, so TearDown clears it before the fixture goes away.
        g_pModelInfo = &m_engine.modelInfo;
        m_material = m_engine.materialSystem.AddMaterial("particle/smokestack");
        // With an identity view, view-space z equals world z. The sort depth checks compare
        // against m_Pos.z and hold only because of this.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
        m_engine.globals.frametime = 0.1f;
        m_engine.globals.curtime = 10.0f;
    }
    void TearDown() override {
        // A test may empty the manager halfway through, but the stacks stay in this list until
        // here, so none may be deleted by a test itself.
        for (C_SmokeStack* s : m_stacks) delete s;
        m_stacks.clear();
        ParticleMgr()->RemoveAllEffects();
        g_pModelInfo = nullptr;
        ParticleTest::TearDown();
    }

    // A stack at (0, 0, -500) facing the default angles (up is +z), with its
    // smoke material named by a model, before its first update.
    C_SmokeStack& MakeStack(void (*configure)(C_SmokeStack&) = nullptr) {
        auto* stack = new C_SmokeStack;
        m_stacks.push_back(stack);
        stack->SetWorldPosition(Vector(0.0f, 0.0f, -500.0f));
        // The mixed case and the extension are deliberate: the material was added as
        // "particle/smokestack", so the lookup must cut ".KMT" and ignore case to find it.
        stack->m_iMaterialModel = m_engine.modelInfo.AddSprite("particle/SmokeStack.KMT", Vector(), Vector());
        // Runs after the settings above, so a test can override them (the no-model case puts the
        // index back to -1), and before the creation update, so the start already sees the test's
        // values.
        if (configure) configure(*stack);
        stack->OnDataChanged(DATA_UPDATE_CREATED);
        return *stack;
    }
    // Returns pointers to the live particles, not copies: a test that keeps one across a step
    // reads the new state, and one that writes through it changes what the next draw sees.
    static std::vector<SmokeStackParticle*> Particles(C_SmokeStack& stack) {
        std::vector<SmokeStackParticle*> out;
        // The cast is unchecked and relies on the stack's binding holding nothing but
        // SmokeStackParticle.
        for (Particle* p : effecttest::ParticlesOf(&stack.GetBinding()))
            out.push_back(static_cast<SmokeStackParticle*>(p));
        return out;
    }
    static int32_t Count(C_SmokeStack& stack) { return stack.GetBinding().GetLiveParticleCount(); }
    // One step of the particles alone.
    static void Step(C_SmokeStack& stack, float dt) { stack.GetBinding().SimulateParticles(dt); }
    // Earlier draws are cleared first, so the result holds this draw's vertices alone, four for
    // each visible particle. The vertices of several mesh draws are joined in order.
    std::vector<host::FakeMeshVertex> Draw(C_SmokeStack& stack) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        stack.GetBinding().DrawModel(1);
        std::vector<host::FakeMeshVertex> out;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            out.insert(out.end(), Mesh().DrawAt(i).vertices.begin(), Mesh().DrawAt(i).vertices.end());
        return out;
    }

    host::FakeMaterial* m_material = nullptr;
    // Owning pointers, released in TearDown.
    std::vector<C_SmokeStack*> m_stacks;
};

// ---------------------------------------------------------------------------
// The table and defaults

TEST(SmokeStackTableTest, DecodesTheServersPropsWithTheModelIndexStoredMinusOne) {
    // Never started: the defaults and the decoding need neither a manager nor an engine.
    C_SmokeStack stack;
    EXPECT_EQ(stack.m_iMaterialModel, -1);
    EXPECT_EQ(stack.m_Rate, 80.0f);
    EXPECT_EQ(stack.m_AmbientLight.m_flIntensity, 8000.0f);
    EXPECT_EQ(stack.m_DirLight.m_vColor, Vector(255, 128, 0));
    EXPECT_EQ(stack.m_clrRender[0], 0);
    EXPECT_EQ(stack.m_clrRender[3], 255);

    using host::ServerProp;
    host::DecodeStats stats;
    // The material index is sent as 5 and read back as 4. By the same shift a sent 0 becomes -1,
    // the default that means no model.
    host::DecodeProps(&DT_SmokeStack::g_RecvTable, &stack, 1,
                      {ServerProp::Float("m_Rate", 12.0f), ServerProp::Int("m_bEmit", 0),
                       ServerProp::Int("m_iMaterialModel", 5),
                       ServerProp::Vec("m_AmbientLight.m_vPos", 1, 2, 3),
                       ServerProp::Float("m_DirLight.m_flIntensity", 9.0f), ServerProp::Vec("m_vWind", 4, 5, 6),
                       ServerProp::Float("m_flTwist", 45.0f)},
                      stats);
    EXPECT_EQ(stats.unmatched, 0);
    EXPECT_EQ(stats.mismatched, 0);
    EXPECT_EQ(stack.m_Rate, 12.0f);
    EXPECT_EQ(stack.m_bEmit, 0);
    EXPECT_EQ(stack.m_iMaterialModel, 4);
    EXPECT_EQ(stack.m_AmbientLight.m_vPos, Vector(1, 2, 3));
    EXPECT_EQ(stack.m_DirLight.m_flIntensity, 9.0f);
    EXPECT_EQ(stack.m_vWind, Vector(4, 5, 6));
    EXPECT_EQ(stack.m_flTwist, 45.0f);
}

// ---------------------------------------------------------------------------
// Start

TEST_F(SmokeStackTest, StartListsTheStackWithTheModelsNameCutAtItsExtensionAndAlwaysSimulatesAtFirst) {
    C_SmokeStack& stack = MakeStack();
    EXPECT_EQ(stack.Manager(), ParticleMgr());
    EXPECT_EQ(stack.GetBinding().GetMgr(), ParticleMgr());
    ASSERT_NE(stack.SmokeMaterial(), nullptr);
    // Getting the very material added in SetUp back proves that the name was both cut and matched.
    EXPECT_EQ(ParticleMaterial_Get(stack.SmokeMaterial()), m_material);
    EXPECT_TRUE(stack.GetBinding().HasFlag(FLAGS_ALWAYSSIMULATE));
    // The inverse lifetime is speed over jet length: 30 / 180, or one sixth of the life per
    // second.
    EXPECT_FLOAT_EQ(stack.InvLifetime(), 30.0f / 180.0f);

    NetReceiveTable* table = nullptr;
    void* object = nullptr;
    EXPECT_TRUE(stack.GetPropEditInfo(&table, &object));
    EXPECT_EQ(table, &DT_SmokeStack::g_RecvTable);
    EXPECT_EQ(object, static_cast<void*>(&stack));

    // The think ends the window; the stack stays.
    stack.RunClientThink();
    EXPECT_FALSE(stack.GetBinding().HasFlag(FLAGS_ALWAYSSIMULATE));
    EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
}

TEST_F(SmokeStackTest, WithoutAModelOrAnUnknownMaterialTheStackDrawsWithTheDefaultSubTexture) {
    C_SmokeStack& none = MakeStack([](C_SmokeStack& s) { s.m_iMaterialModel = -1; });
    EXPECT_EQ(none.SmokeMaterial(), nullptr);
    EXPECT_FALSE(none.Lighting().m_bUsesPixelShader);
    // At the default rate of 80 the interval is 0.0125 s, so 0.1 s is ample to emit the particle
    // examined below.
    none.Update(0.1f);
    const std::vector<SmokeStackParticle*> ps = Particles(none);
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps[0]->m_pSubTexture, ParticleMgr()->DefaultSubTexture());
}

// Each distinct material name a stack's model index names stays with the
// manager until the module ends: past the bound a new name is refused as an
// unknown one is, with one warning a level, and the names kept still work.
TEST_F(SmokeStackTest, MaterialNamesPastTheManagersBoundAreRefusedWithOneWarningALevel) {
    constexpr int32_t kBound = kMaxParticleMaterials;
    // The warning texts below spell out 4096. If the bound changes, this stops the build until
    // they are changed too.
    static_assert(kBound == 4096);
    // One stack at a time, so that the effects' own bound stays far.
    auto materialOf = [this](int32_t n) {
        const std::string name = "particle/stack" + std::to_string(n);
        m_engine.materialSystem.AddMaterial(name);
        auto stack = std::make_unique<C_SmokeStack>();
        stack->m_iMaterialModel = m_engine.modelInfo.AddSprite((name + ".kmt").c_str(), Vector(), Vector());
        stack->OnDataChanged(DATA_UPDATE_CREATED);
        EXPECT_EQ(stack->Manager(), ParticleMgr());
        return stack->SmokeMaterial();
    };
    auto warnings = [](const qmtest::SpewCapture& spew) {
        int n = 0;
        // rfind with position 0 matches only at the start of the line, so it serves as a prefix
        // test.
        for (const qmtest::SpewLine& line : spew.Lines())
            if (line.type == SpewType::Warning && line.text.rfind("CParticleMgr: 4096 particle materials", 0) == 0)
                ++n;
        return n;
    };
    qmtest::SpewCapture spew;
    int32_t refused = 0;
    // Names 0 to 4095 fill the bound and 4096, 4097 and 4098 are refused, which makes three. The
    // count relies on the manager holding no names when the test begins.
    for (int32_t i = 0; i < kBound + 3; ++i)
        if (!materialOf(i)) ++refused;
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(warnings(spew), 1);
    EXPECT_EQ(spew.Text(SpewType::Warning).find("CParticleMgr: 4096 particle materials already; "
                                                "\"particle/stack4096\" and further new ones are refused this level\n"),
              0u);
    // A refused stack draws with no material of its own, as for a name the
    // material system does not know; a name kept is found again.
    EXPECT_EQ(materialOf(kBound + 3), nullptr);
    // Name 7 was accepted in the loop, so it is found even though the bound is full.
    EXPECT_NE(materialOf(7), nullptr);

    // The next level warns again.
    ParticleMgr()->RemoveAllEffects();
    spew.Clear();
    EXPECT_EQ(materialOf(kBound + 4), nullptr);
    EXPECT_EQ(materialOf(kBound + 5), nullptr);
    EXPECT_EQ(warnings(spew), 1);
}

TEST_F(SmokeStackTest, AnUpdateBeforeStartDoesNothing) {
    C_SmokeStack stack;
    // A full second would emit many particles from a started stack. This one never had its
    // creation update, so it has no manager to emit through.
    stack.Update(1.0f);
    EXPECT_EQ(Count(stack), 0);
    EXPECT_EQ(stack.Manager(), nullptr);
}

// ---------------------------------------------------------------------------
// Emission

TEST_F(SmokeStackTest, EmitsAtItsRateFromTheBaseCircleAlongTheUpAxis) {
    C_SmokeStack& stack = MakeStack([](C_SmokeStack& s) {
        s.m_Rate = 10.0f;
        s.m_vWind = Vector(1.0f, 2.0f, 3.0f);
    });
    // The timer starts at 0: one at once, then one per 0.1 s reached.
    stack.Update(0.25f);
    EXPECT_EQ(Count(stack), 3);
    stack.Update(0.04f);  // 0.05 s was left to the next
    EXPECT_EQ(Count(stack), 3);
    // After 0.04 s only 0.01 s was left, so this short update reaches the fourth.
    stack.Update(0.01f);
    EXPECT_EQ(Count(stack), 4);
    for (const SmokeStackParticle* p : Particles(stack)) {
        // Particles due at different moments of one update all start on the base circle with age
        // 0, since Update emits but does not move them; that is left to the binding step.
        const Vector d = p->m_Pos - Vector(0.0f, 0.0f, -500.0f);
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), 20.0f, 1e-3f);  // m_flBaseSpread
        EXPECT_NEAR(d.z, 0.0f, 1e-3f);
        // Up is +z, so the whole speed of 30 goes into z, while the spread adds at most 15 on each
        // side axis.
        EXPECT_FLOAT_EQ(p->m_Velocity.z, 30.0f);
        EXPECT_LE(std::fabs(p->m_Velocity.x), 15.0f + 1e-3f);
        EXPECT_LE(std::fabs(p->m_Velocity.y), 15.0f + 1e-3f);
        EXPECT_EQ(p->m_vAccel, Vector(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(p->m_flAge, 0.0f);
        EXPECT_FLOAT_EQ(p->m_flSortDepth, p->m_Pos.z);
    }
}

TEST_F(SmokeStackTest, RatesAndLengthsWithoutAUsableIntervalOrLifetimeEmitNothing) {
    // The interval is 1 / rate and the lifetime is jet length / speed. An infinite rate would give
    // an interval of 0, and a speed of 0 an endless life, so such values must be refused before
    // emission starts.
    struct Case {
        const char* what;
        float rate, speed, jetLength;
    } cases[] = {
        {"rate 0", 0.0f, 30.0f, 180.0f},
        {"negative rate", -5.0f, 30.0f, 180.0f},
        {"NaN rate", kNaN, 30.0f, 180.0f},
        {"infinite rate", kInf, 30.0f, 180.0f},
        {"speed 0", 80.0f, 0.0f, 180.0f},
        {"negative speed", 80.0f, -30.0f, 180.0f},
        {"jet length 0", 80.0f, 30.0f, 0.0f},
        {"NaN jet length", 80.0f, 30.0f, kNaN},
        {"infinite jet length", 80.0f, 30.0f, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleMgr()->RemoveAllEffects();
        // MakeStack takes a plain function pointer, so the lambda cannot capture the case. A
        // static can be read without a capture.
        static Case current;
        current = c;
        C_SmokeStack& stack = MakeStack([](C_SmokeStack& s) {
            s.m_Rate = current.rate;
            s.m_Speed = current.speed;
            s.m_JetLength = current.jetLength;
        });
        // Valid values would emit about 40 particles in this time, so a count of 0 shows the
        // refusal.
        stack.Update(0.5f);
        EXPECT_EQ(Count(stack), 0);
    }
}

TEST_F(SmokeStackTest, OneUpdateNeverEmitsMoreThanTheBudget) {
    C_SmokeStack& stack = MakeStack([](C_SmokeStack& s) { s.m_Rate = 1e9f; });
    // At this rate 100 million particles fall due in 0.1 s. The cap must end the emission, and as
    // this is the only effect, the manager's total equals the stack's count.
    stack.Update(0.1f);
    EXPECT_EQ(Count(stack), kMaxTotalParticles);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
}

// ---------------------------------------------------------------------------
// Ageing, visibility and twist

TEST_F(SmokeStackTest, ParticlesLiveJetLengthOverSpeedSeconds) {
    C_SmokeStack& stack = MakeStack();  // 180 / 30: six seconds
    // The timer starts at 0, so an update of no length emits exactly one particle.
    stack.Update(0.0f);
    ASSERT_EQ(Count(stack), 1);
    stack.m_bEmit = 0;
    for (int32_t i = 0; i < 59; ++i) Step(stack, 0.1f);
    EXPECT_EQ(Count(stack), 1) << "5.9 s";
    // The last step is 0.11 s, not 0.1 s, so that the sum clears six seconds whatever rounding the
    // 59 additions left.
    Step(stack, 0.11f);
    EXPECT_EQ(Count(stack), 0) << "6.01 s";
}

TEST_F(SmokeStackTest, AnUnseenEmittingStackAfterItsWindowNeitherEmitsNorMovesButAStoppedOneAges) {
    C_SmokeStack& stack = MakeStack();
    stack.Update(0.1f);
    const int32_t before = Count(stack);
    ASSERT_GT(before, 0);
    // While the always-simulate window is open the stack runs seen or not, so it has to be closed
    // before the drawn flag can matter.
    stack.RunClientThink();
    stack.GetBinding().SetFlag(FLAGS_DRAWN_PREVFRAME, false);

    const Vector pos = Particles(stack)[0]->m_Pos;
    stack.Update(0.5f);
    // Both paths must hold still: Update may not emit and the step may not age or move anything.
    Step(stack, 0.5f);
    EXPECT_EQ(Count(stack), before);
    EXPECT_EQ(Particles(stack)[0]->m_Pos, pos);
    EXPECT_EQ(Particles(stack)[0]->m_flAge, 0.0f);

    // Seen last frame: both again.
    stack.GetBinding().SetFlag(FLAGS_DRAWN_PREVFRAME, true);
    stack.Update(0.5f);
    EXPECT_GT(Count(stack), before);
    stack.GetBinding().SetFlag(FLAGS_DRAWN_PREVFRAME, false);

    // Not emitting, unseen: the particles still age (and move).
    stack.m_bEmit = 0;
    const int32_t now = Count(stack);
    Step(stack, 0.5f);
    EXPECT_EQ(Count(stack), now);
    // Both the old particles and those just emitted stood at age 0 before this one step, so each
    // must now have at least 0.5 s.
    for (const SmokeStackParticle* p : Particles(stack)) EXPECT_GE(p->m_flAge, 0.5f);
}

TEST_F(SmokeStackTest, TwistTurnsEveryParticleAboutTheAxisByRateTimesFrameTime) {
    C_SmokeStack& stack = MakeStack([](C_SmokeStack& s) {
        s.m_flTwist = 90.0f;
        // A speed of 0 would emit nothing, so a tiny one is used. Over 0.1 s it moves a particle
        // by only 0.00001 units, and the lifetime of 1 / 0.0001 = 10000 s keeps it alive.
        s.m_Speed = 0.0001f;  // barely moves: the turn is what shows
        s.m_JetLength = 1.0f;
        s.m_SpreadSpeed = 0.0f;
    });
    // The turn is the twist rate times this frame time: 90 degrees a second x 0.1 s = 9 degrees.
    m_engine.globals.frametime = 0.1f;
    stack.Update(0.0f);
    ASSERT_TRUE(stack.IsTwisting());
    std::vector<SmokeStackParticle*> ps = Particles(stack);
    ASSERT_EQ(ps.size(), 1u);
    // The stack stands at x = y = 0, so the angle about its axis can be read straight from the
    // world position.
    const float before = std::atan2(ps[0]->m_Pos.y, ps[0]->m_Pos.x);
    Step(stack, 0.1f);
    const float after = std::atan2(ps[0]->m_Pos.y, ps[0]->m_Pos.x);
    float turned = (before - after) * 57.29578f;
    // atan2 jumps at 180 degrees. A turn from -179 to 172 gives -351 here, and adding 360 brings
    // back the true 9.
    if (turned > 180.0f) turned -= 360.0f;
    if (turned < -180.0f) turned += 360.0f;
    EXPECT_NEAR(std::fabs(turned), 9.0f, 1e-3f);
    // The twist is a pure rotation, so the distance from the axis stays at the base spread of 20.
    EXPECT_NEAR(std::hypot(ps[0]->m_Pos.x, ps[0]->m_Pos.y), 20.0f, 1e-3f);

    stack.m_flTwist = 0.0f;
    stack.Update(0.0f);
    EXPECT_FALSE(stack.IsTwisting());
}

TEST_F(SmokeStackTest, WindAcceleratesAndRollSpeedTurnsEachParticle) {
    C_SmokeStack& stack = MakeStack([](C_SmokeStack& s) {
        s.m_vWind = Vector(0.0f, 0.0f, 10.0f);
        s.m_SpreadSpeed = 0.0f;
        s.m_flRollSpeed = 40.0f;
    });
    stack.Update(0.0f);
    SmokeStackParticle* p = Particles(stack)[0];
    // Written by hand so that the expected roll is a fixed number: 40 degrees a second for one
    // second.
    p->m_flRollDelta = 40.0f;
    const float z = p->m_Pos.z;
    Step(stack, 1.0f);
    // Speed gives 30 x 1 and wind gives half of 10 x 1 squared, which is 5. Adding the wind to the
    // velocity before moving would give 40, and after moving 30, so this pins the half term.
    EXPECT_FLOAT_EQ(p->m_Pos.z, z + 30.0f + 5.0f);
    EXPECT_FLOAT_EQ(p->m_Velocity.z, 40.0f);
    EXPECT_FLOAT_EQ(p->m_flRoll, 40.0f);
    // View-space z of the identity view.
    EXPECT_FLOAT_EQ(p->m_flSortDepth, p->m_Pos.z);
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(SmokeStackTest, AlphaFollowsTheSineTableOverTheLifeWithTheRenderAlpha) {
    struct Case {
        float t;
        int32_t alpha;  // -1: nothing drawn
    } cases[] = {
        {0.0f, 100},    // (0 + 1) / 2 of 200
        {0.25f, 200},   // the peak
        {0.75f, -1},    // 0: below the half-unit threshold
        {0.625f, 4},    // ((sin 225 deg + 1) / 2)^2 x 200 = 0.0214 x 200
    };
    C_SmokeStack& stack = MakeStack([](C_SmokeStack& s) { s.m_Rate = 1.0f; });
    stack.m_clrRender[3] = 200;
    stack.Update(0.0f);
    ASSERT_EQ(Count(stack), 1);
    SmokeStackParticle* p = Particles(stack)[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // The life is six seconds, so t = 0.625 is an age of 3.75 s. Setting the age by hand
        // avoids stepping, which would move the particle too.
        p->m_flAge = c.t * 6.0f;
        const std::vector<host::FakeMeshVertex> vs = Draw(stack);
        if (c.alpha < 0) {
            EXPECT_TRUE(vs.empty());
            continue;
        }
        ASSERT_EQ(vs.size(), 4u);
        // The value at t = 0 is the plain half, 100 of 200, while the one at 0.625 is squared:
        // 0.1464 x 0.1464 x 200 = 4.3. The margin of 1 allows for table steps and rounding.
        EXPECT_NEAR(vs[0].Alpha(), c.alpha, 1);
        // Half-size grows from 10 to 15 over the life.
        const float h = 10.0f + c.t * 5.0f;
        // Vertices 0 and 2 are opposite corners, so their x distance is the full width: at t =
        // 0.25 the half-size is 11.25 and the span 22.5.
        const float span = std::fabs(vs[2].position[0] - vs[0].position[0]);
        EXPECT_NEAR(span, 2.0f * h, 1e-3f);
        for (const host::FakeMeshVertex& v : vs) {
            EXPECT_EQ(v.normal[0], 0.0f);
            EXPECT_EQ(v.normal[1], 0.0f);
            EXPECT_EQ(v.normal[2], 0.0f);
        }
    }
}

TEST_F(SmokeStackTest, TheDirectionalLightTintsUnlessTheMaterialLightsItselfAndReachesTheManager) {
    for (bool pixelShader : {false, true}) {
        SCOPED_TRACE(pixelShader);
        ParticleMgr()->RemoveAllEffects();
        // Set before the stack is made, because the flag is checked right after the start, with no
        // update in between.
        m_material->AddVar("$USINGPIXELSHADER")->SetIntValue(pixelShader ? 1 : 0);
        C_SmokeStack& stack = MakeStack([](C_SmokeStack& s) {
            s.m_SpreadSpeed = 0.0f;
            // With no ambient light, any colour on the vertices comes from the directional light.
            s.m_AmbientLight.m_flIntensity = 0.0f;
            s.m_DirLight.m_vColor = Vector(1.0f, 0.5f, 0.0f);
            s.m_DirLight.m_flIntensity = 100.0f;
        });
        EXPECT_EQ(stack.Lighting().m_bUsesPixelShader, pixelShader);
        stack.Update(0.0f);
        SmokeStackParticle* p = Particles(stack)[0];
        p->m_flAge = 1.5f;  // t = 0.25: full alpha
        // The light sits on the particle: colour x 1000, then normalised.
        stack.m_DirLight.m_vPos = p->m_Pos;
        // The light was moved after Update had run, so it has to be refreshed before the draw and
        // the manager can see the new position.
        stack.RefreshLighting();
        const std::vector<host::FakeMeshVertex> vs = Draw(stack);
        ASSERT_EQ(vs.size(), 4u);
        if (pixelShader) {
            // When the material lights itself, the vertices keep the base colour, which is black
            // by default.
            EXPECT_EQ(vs[0].Red(), 0);
            EXPECT_EQ(vs[0].Green(), 0);
        } else {
            // The colour (1000, 500, 0) scaled by its largest part is (1, 0.5, 0), which gives
            // 255, 128 and 0 in bytes.
            EXPECT_EQ(vs[0].Red(), 255);
            EXPECT_EQ(vs[0].Green(), 128);
            EXPECT_EQ(vs[0].Blue(), 0);
        }
        ParticleLightInfo handed;
        ParticleMgr()->GetDirectionalLight(handed);
        // Checked outside the branch: the manager receives the light whichever way the smoke is
        // lit.
        EXPECT_EQ(handed.m_vPos, p->m_Pos);
        EXPECT_EQ(handed.m_flIntensity, 100.0f);
    }
}

TEST_F(SmokeStackTest, TheRenderColourIsTheBaseColourAndTheNetworkedLightsAreCopiedEachUpdate) {
    C_SmokeStack& stack = MakeStack();
    stack.m_clrRender[0] = 255;
    stack.m_clrRender[1] = 51;
    stack.m_clrRender[2] = 0;
    // Changed after the start, so only the copy made in Update can carry it into the lighting.
    stack.m_AmbientLight.m_flIntensity = 5.0f;
    stack.Update(0.0f);
    EXPECT_FLOAT_EQ(stack.Lighting().m_vBaseColor.x, 1.0f);
    // Bytes become fractions of 255: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(stack.Lighting().m_vBaseColor.y, 0.2f);
    EXPECT_FLOAT_EQ(stack.Lighting().m_AmbientLight.m_flIntensity, 5.0f);
}

}  // namespace
