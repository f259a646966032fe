// Ember volumes and the quadratic beam's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/c_embers.h"
#include "effects/c_quadraticbeam.h"
#include "effects/particlefixture.h"
#include "frame/engineinterfaces.h"
#include "support/effectparticles.h"

namespace {

using particletest::ParticleTest;

// Owns the ember volumes a test makes. They have to be deleted before the base fixture's TearDown,
// while the things their emitters use are still set up.
class EmbersTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        g_pModelInfo = &m_engine.modelInfo;
        m_engine.materialSystem.AddMaterial("particle/fire");
        // The box is lopsided on purpose of the checks: x within 10, y within 20 and z from 0 to
        // 30, so mixed-up axes would put embers out of bounds.
        m_brush = m_engine.modelInfo.GetModel(
            m_engine.modelInfo.AddBrushSubmodel(Vector(-10, -20, 0), Vector(10, 20, 30)));
        // The frame time turns density into a count: at 0.1 s, a density of 10 is worth one ember
        // per frame.
        m_engine.globals.frametime = 0.1f;
    }
    void TearDown() override {
        for (C_Embers* e : m_embers) delete e;
        m_embers.clear();
        g_pModelInfo = nullptr;
        ParticleTest::TearDown();
    }
    // The fixture keeps ownership; the reference is good until m_embers is emptied. The fields are
    // filled in before OnDataChanged, as they would be when an entity's first update arrives.
    C_Embers& Make(int32_t density, uint8_t emit) {
        auto* e = new C_Embers;
        m_embers.push_back(e);
        e->SetModelObject(m_brush);
        e->m_nDensity = density;
        e->m_nLifetime = 3;
        e->m_nSpeed = 20;
        e->m_bEmit = emit;
        e->SetRenderTint(200, 100, 40, 255);
        e->OnDataChanged(DATA_UPDATE_CREATED);
        return *e;
    }
    static std::vector<SimpleParticle*> Embers(C_Embers& e) {
        std::vector<SimpleParticle*> out;
        for (Particle* p : effecttest::ParticlesOf(&e.Emitter()->GetBinding()))
            out.push_back(static_cast<SimpleParticle*>(p));
        return out;
    }

    const model_t* m_brush = nullptr;
    std::vector<C_Embers*> m_embers;
};

TEST_F(EmbersTest, AVolumeEmitsAtItsDensityOnlyWhileEmittingAndNeverPastTheBudget) {
    struct Case {
        int32_t density;
        uint8_t emit;
        int32_t embers;  // after one frame of 0.1 s; the first comes at once
    };
    // Density 10 for 0.1 s gives one ember plus the immediate one, 2 in all; density 20 gives 2 +
    // 1 = 3. Zero and negative densities emit nothing, and the largest int stops at the manager's
    // budget.
    const Case cases[] = {
        {10, 1, 2}, {20, 1, 3}, {10, 0, 0}, {0, 1, 0}, {-4, 1, 0}, {2147483647, 1, kMaxTotalParticles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        // Embers of the previous case count towards the same budget, so the old volumes and all
        // listed effects go before the next one is made.
        for (C_Embers* e : m_embers) delete e;
        m_embers.clear();
        ParticleMgr()->RemoveAllEffects();
        C_Embers& e = Make(c.density, c.emit);
        e.Simulate();
        EXPECT_EQ(static_cast<int32_t>(Embers(e).size()), c.embers);
        EXPECT_LE(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
    }
}

TEST_F(EmbersTest, AnEmberStartsInTheModelBoundsWithTheVolumesColourSpeedAndLife) {
    C_Embers& e = Make(1, 1);
    // Calling EmitEmber directly goes round the density and the clock, giving twenty random embers
    // to check.
    for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(e.EmitEmber());
    for (const SimpleParticle* p : Embers(e)) {
        EXPECT_GE(p->m_Pos.x, -10.0f);
        EXPECT_LE(p->m_Pos.x, 10.0f);
        EXPECT_GE(p->m_Pos.y, -20.0f);
        EXPECT_LE(p->m_Pos.z, 30.0f);
        EXPECT_EQ(p->m_flDieTime, 3.0f);
        // Brightness 0.75..1 of the render colour.
        EXPECT_GE(p->m_uchColor[0], 149);
        // Red runs from 0.75 x 200 = 150 to 200, with one less allowed at the bottom for
        // truncation. Green is half of red in the tint, so twice green must stay within 2 of it.
        EXPECT_LE(p->m_uchColor[0], 200);
        EXPECT_NEAR(p->m_uchColor[1] * 2.0f, p->m_uchColor[0], 2.0f);
        // Forward (angles zero: +x) at 20, give or take 20 / 8 = 2 on each axis.
        EXPECT_GE(p->m_vecVelocity.x, 18.0f);
        EXPECT_LE(p->m_vecVelocity.x, 22.0f);
        EXPECT_LE(std::fabs(p->m_vecVelocity.y), 2.0f);
        EXPECT_LE(std::fabs(p->m_vecVelocity.z), 2.0f);
        EXPECT_EQ(p->m_uchStartAlpha, 255);
        EXPECT_EQ(p->m_uchEndAlpha, 0);
    }
}

TEST_F(EmbersTest, EmbersSlowByAUnitPerSecondAndDarkenOverTheirLife) {
    C_Embers& e = Make(1, 1);
    ASSERT_TRUE(e.EmitEmber());
    SimpleParticle* p = Embers(e)[0];
    // A known velocity replaces the random one: 10 units less half a second at one unit per second
    // leaves a length of 9.5. The direction may wander slightly, so the length is checked and not
    // z.
    p->m_vecVelocity = Vector(0, 0, 10);
    e.Emitter()->RampVelocity(p, 0.5f);
    const Vector& v = p->m_vecVelocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 9.5f, 1e-4f);
    EXPECT_LE(std::fabs(p->m_vecVelocity.x), 0.25f);

    p->m_uchColor[0] = 255;
    p->m_uchColor[1] = 102;
    p->m_uchColor[2] = 0;
    // One second of four has passed, so three quarters of the colour is left: 255 gives 0.75, and
    // 102 / 255 = 0.4 gives 0.3.
    p->m_flDieTime = 4.0f;
    p->m_flLifetime = 1.0f;
    const Vector colour = e.Emitter()->RampColour(p);
    EXPECT_FLOAT_EQ(colour.x, 0.75f);
    EXPECT_FLOAT_EQ(colour.y, 0.3f);
    EXPECT_FLOAT_EQ(colour.z, 0.0f);
}

TEST_F(EmbersTest, TheEmittersReferenceOutlivesALevelEndAndGoesWithTheVolume) {
    // Counted against a baseline, so effects alive before the test don't matter.
    const int32_t before = CParticleEffect::LiveCount();
    C_Embers& e = Make(5, 1);
    EXPECT_EQ(CParticleEffect::LiveCount(), before + 1);
    ParticleMgr()->RemoveAllEffects();
    ASSERT_NE(e.Emitter(), nullptr);
    // The one reference left is the volume's own, which keeps the pointer usable after the manager
    // has let go.
    EXPECT_EQ(e.Emitter()->GetRefCount(), 1);
    EXPECT_EQ(CParticleEffect::LiveCount(), before + 1);
    e.Simulate();  // an unlisted emitter takes no embers, and nothing breaks
    for (C_Embers* x : m_embers) delete x;
    // Emptied here because TearDown deletes whatever is still in the vector, which would delete
    // these volumes twice.
    m_embers.clear();
    EXPECT_EQ(CParticleEffect::LiveCount(), before);
}

TEST(QuadraticBeamTest, TheDrawBoundsHoldAllThreePointsAroundTheRenderOrigin) {
    C_QuadraticBeam beam;
    beam.SetWorldPosition(Vector(10, 0, 0));
    beam.m_targetPosition = Vector(20, 5, -3);
    beam.m_controlPosition = Vector(0, -7, 9);
    Vector mins, maxs;
    beam.GetDrawBounds(mins, maxs);
    // Relative to the origin at (10, 0, 0) the points are (0, 0, 0), (10, 5, -3) and (-10, -7, 9).
    // Each bound takes its smallest or largest value per axis, so no single point supplies a whole
    // corner.
    EXPECT_EQ(mins, Vector(-10, -7, -3));
    EXPECT_EQ(maxs, Vector(10, 5, 9));
    // No sprite model: nothing drawn.
    EXPECT_EQ(beam.DrawModel(1), 0);
}

}  // namespace
