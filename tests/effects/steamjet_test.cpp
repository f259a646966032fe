// The steam jet: its table and materials, when it emits and moves (only
// while seen), the jet lifetimes it refuses, the lighting ramp and when it
// is sampled again, and how steam and heat-wave particles are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effects/c_steamjet.h"
#include "effects/particlefixture.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "host/netlayer.h"
#include "math/fastmath.h"
#include "support/effectparticles.h"
#include "support/testsupport.h"

namespace {

using particletest::ParticleTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Jets are made with new, without a network layer: a test sets the fields, gives the creation
// notice and calls update, simulate and draw itself, so each step can be checked apart from the
// others.
class SteamJetTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        Math_InitTables();
        m_steam = m_engine.materialSystem.AddMaterial("particle/particle_smokegrenade");
        m_heat = m_engine.materialSystem.AddMaterial("sprites/heatwave");
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        // With an identity view matrix, camera space equals world space, so the draw tests can
        // compare vertex positions directly with particle positions.
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
        m_engine.globals.curtime = 10.0f;
        m_engine.engineClient.light = Vector(0.5f, 0.5f, 0.5f);
    }
    void TearDown() override {
        // The fixture owns the jets. They are deleted while the particle manager is still running,
        // before it is emptied and the base fixture goes.
        for (C_SteamJet* j : m_jets) delete j;
        m_jets.clear();
        ParticleMgr()->RemoveAllEffects();
        ParticleTest::TearDown();
    }

    // A jet at (0, 0, -500) facing +x (default angles) after its first update.
    C_SteamJet& MakeJet(void (*configure)(C_SteamJet&) = nullptr) {
        auto* jet = new C_SteamJet;
        m_jets.push_back(jet);
        jet->SetWorldPosition(Vector(0.0f, 0.0f, -500.0f));
        // Fields have to be set before the creation notice, because that notice picks the material
        // and samples the light from them. A plain function pointer takes only lambdas without
        // captures, so callers with varying values pass them through statics.
        if (configure) configure(*jet);
        jet->OnDataChanged(DATA_UPDATE_CREATED);
        return *jet;
    }
    // Emission and movement depend on whether the jet was drawn in the previous frame; setting the
    // flag by hand stands in for a real frame.
    static void Seen(C_SteamJet& jet, bool seen) { jet.GetBinding().SetFlag(FLAGS_DRAWN_PREVFRAME, seen); }
    static std::vector<SteamJetParticle*> Particles(C_SteamJet& jet) {
        std::vector<SteamJetParticle*> out;
        for (Particle* p : effecttest::ParticlesOf(&jet.GetBinding())) out.push_back(static_cast<SteamJetParticle*>(p));
        return out;
    }
    static int32_t Count(C_SteamJet& jet) { return jet.GetBinding().GetLiveParticleCount(); }
    std::vector<host::FakeMeshVertex> Draw(C_SteamJet& jet) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        jet.GetBinding().DrawModel(1);
        std::vector<host::FakeMeshVertex> out;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            out.insert(out.end(), Mesh().DrawAt(i).vertices.begin(), Mesh().DrawAt(i).vertices.end());
        return out;
    }

    host::FakeMaterial* m_steam = nullptr;
    host::FakeMaterial* m_heat = nullptr;
    std::vector<C_SteamJet*> m_jets;
};

// ---------------------------------------------------------------------------
// Table, start and materials

TEST(SteamJetTableTest, DefaultsAndTheServersProps) {
    C_SteamJet jet;
    EXPECT_EQ(jet.m_Speed, 120.0f);
    EXPECT_EQ(jet.m_Rate, 26.0f);
    EXPECT_EQ(jet.m_JetLength, 80.0f);
    EXPECT_EQ(jet.m_bEmit, 1);
    EXPECT_FALSE(jet.GetBinding().HasFlag(FLAGS_ALWAYSSIMULATE)) << "an unseen jet never simulates";

    using host::ServerProp;
    host::DecodeStats stats;
    host::DecodeProps(&DT_SteamJet::g_RecvTable, &jet, 1,
                      {ServerProp::Float("m_Speed", 60.0f), ServerProp::Int("m_bFaceLeft", 1),
                       ServerProp::Int("m_nType", 1), ServerProp::Int("m_spawnflags", 1),
                       ServerProp::Float("m_flRollSpeed", 4.0f), ServerProp::Float("m_SpreadSpeed", 3.0f)},
                      stats);
    // Both counters at 0 show that the six names sent exist in the table with the types sent, so a
    // renamed or retyped field is caught here.
    EXPECT_EQ(stats.unmatched, 0);
    EXPECT_EQ(stats.mismatched, 0);
    EXPECT_EQ(jet.m_Speed, 60.0f);
    EXPECT_EQ(jet.m_bFaceLeft, 1);
    EXPECT_EQ(jet.m_nType, 1);
    EXPECT_EQ(jet.m_spawnflags, 1);
    EXPECT_EQ(jet.m_flRollSpeed, 4.0f);
    EXPECT_EQ(jet.m_SpreadSpeed, 3.0f);
}

TEST_F(SteamJetTest, TypeOneIsHeatWaveAndEveryOtherTypeSteam) {
    struct Case {
        int32_t type;
        bool heat;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        static int32_t s_type;
        s_type = c.type;
        C_SteamJet& jet = MakeJet([](C_SteamJet& j) { j.m_nType = s_type; });
        EXPECT_EQ(jet.Manager(), ParticleMgr());
        ASSERT_NE(jet.Material(), nullptr);
        EXPECT_EQ(ParticleMaterial_Get(jet.Material()), c.heat ? m_heat : m_steam);
    }
    C_SteamJet& jet = MakeJet();
    // The particle lifetime is length over speed, 80 / 120 = 0.67 s: the time steam needs to reach
    // the jet's end.
    EXPECT_FLOAT_EQ(jet.Lifetime(), 80.0f / 120.0f);
    NetReceiveTable* table = nullptr;
    void* object = nullptr;
    EXPECT_TRUE(jet.GetPropEditInfo(&table, &object));
    EXPECT_EQ(table, &DT_SteamJet::g_RecvTable);
    EXPECT_EQ(object, static_cast<void*>(&jet));
}

TEST_F(SteamJetTest, TheJetsMaterialsAreHeldFromLevelStartToLevelEnd) {
    qmtest::SpewCapture quiet;  // the other registrations' missing materials
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    // Other families may name the same materials: held at least by this one.
    EXPECT_GE(m_heat->References(), 1);
    EXPECT_GE(m_steam->References(), 1);
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    // No jet is created in this test, so the references come from the precache registrations alone
    // and have to fall back to exactly 0.
    EXPECT_EQ(m_heat->References(), 0);
    EXPECT_EQ(m_steam->References(), 0);
}

// ---------------------------------------------------------------------------
// Emission and movement

TEST_F(SteamJetTest, ASeenJetEmitsAtItsRateAlongItsFacingWithTheSizesAsBytes) {
    C_SteamJet& jet = MakeJet([](C_SteamJet& j) {
        j.m_Rate = 10.0f;
        j.m_StartSize = 300.0f;  // held at a byte's 255
        j.m_EndSize = 12.7f;
        j.m_flRollSpeed = 2.0f;
    });
    Seen(jet, true);
    // The timer starts at 0: one at once, then one per 0.1 s reached.
    jet.Update(0.25f);
    // Emissions fall at 0, 0.1 and 0.2 s. The rest carries over: 0.29 s in all adds nothing, and
    // 0.30 s brings the fourth.
    EXPECT_EQ(Count(jet), 3);
    jet.Update(0.04f);
    EXPECT_EQ(Count(jet), 3);
    jet.Update(0.01f);
    EXPECT_EQ(Count(jet), 4);
    for (const SteamJetParticle* p : Particles(jet)) {
        EXPECT_EQ(p->m_Pos, Vector(0.0f, 0.0f, -500.0f));
        EXPECT_FLOAT_EQ(p->m_Velocity.x, 120.0f);
        EXPECT_LE(std::fabs(p->m_Velocity.y), 15.0f + 1e-3f);
        EXPECT_LE(std::fabs(p->m_Velocity.z), 15.0f + 1e-3f);
        EXPECT_FLOAT_EQ(p->m_Lifetime, 80.0f / 120.0f);
        // Update only emits; ageing and movement belong to SimulateParticles, so position and age
        // are still those of birth.
        EXPECT_EQ(p->m_Age, 0.0f);
        EXPECT_EQ(p->m_uchStartSize, 255);
        // The size is cut, not rounded: 12.7 becomes 12.
        EXPECT_EQ(p->m_uchEndSize, 12);
        EXPECT_GE(p->m_flRoll, 0.0f);
        EXPECT_LE(p->m_flRoll, 360.0f);
        EXPECT_LE(std::fabs(p->m_flRollSpeed), 2.0f);
    }
    // The box runs from the nozzle to the jet's end.
    EXPECT_EQ(jet.GetBinding().BoundsMin(), Vector(0.0f, 0.0f, -500.0f));
    EXPECT_EQ(jet.GetBinding().BoundsMax(), Vector(80.0f, 0.0f, -500.0f));
    EXPECT_FALSE(jet.GetBinding().HasFlag(FLAGS_AUTOUPDATEBBOX));
}

TEST_F(SteamJetTest, AnUnseenRunningJetNeitherEmitsNorMovesButASwitchedOffOneLetsItsSteamGo) {
    C_SteamJet& jet = MakeJet([](C_SteamJet& j) { j.m_Rate = 10.0f; });
    Seen(jet, true);
    // A step of 0.05 s is shorter than the 0.1 s interval, so only the particle due at time 0
    // appears.
    jet.Update(0.05f);
    ASSERT_EQ(Count(jet), 1);
    const Vector start = Particles(jet)[0]->m_Pos;

    Seen(jet, false);
    jet.Update(1.0f);
    EXPECT_EQ(Count(jet), 1) << "not drawn last frame: nothing new";
    jet.GetBinding().SimulateParticles(0.1f);
    EXPECT_EQ(Particles(jet)[0]->m_Pos, start) << "frozen";
    EXPECT_EQ(Particles(jet)[0]->m_Age, 0.0f);

    Seen(jet, true);
    jet.GetBinding().SimulateParticles(0.1f);
    // 120 units a second for 0.1 s moves the particle 12 along x, which also shows that the unseen
    // time is not made up for later.
    EXPECT_NEAR(Particles(jet)[0]->m_Pos.x, start.x + 12.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Particles(jet)[0]->m_Age, 0.1f);

    // Off and unseen: the steam still ages and dies.
    jet.m_bEmit = 0;
    Seen(jet, false);
    jet.GetBinding().SimulateParticles(0.1f);
    EXPECT_FLOAT_EQ(Particles(jet)[0]->m_Age, 0.2f);
    // Age 0.2 + 1.0 s passes the lifetime of 0.67 s, so the particle is removed.
    jet.GetBinding().SimulateParticles(1.0f);
    EXPECT_EQ(Count(jet), 0);
}

TEST_F(SteamJetTest, JetsWithoutAUsableLifetimeOrIntervalEmitNothing) {
    // Speed 0 would make length / speed infinite; the other rows give a negative, NaN or infinite
    // lifetime or interval. Each row spoils a single field and leaves the others at their
    // defaults, so a failure points to one check.
    struct Case {
        const char* what;
        float rate, speed, length;
    } cases[] = {
        {"speed 0", 26.0f, 0.0f, 80.0f},           {"negative length", 26.0f, 120.0f, -80.0f},
        {"negative speed", 26.0f, -120.0f, 80.0f}, {"NaN length", 26.0f, 120.0f, kNaN},
        {"infinite length", 26.0f, 120.0f, kInf},  {"rate 0", 0.0f, 120.0f, 80.0f},
        {"negative rate", -5.0f, 120.0f, 80.0f},   {"NaN rate", kNaN, 120.0f, 80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static Case s_case;
        s_case = c;
        C_SteamJet& jet = MakeJet([](C_SteamJet& j) {
            j.m_Rate = s_case.rate;
            j.m_Speed = s_case.speed;
            j.m_JetLength = s_case.length;
        });
        Seen(jet, true);
        jet.Update(1.0f);
        EXPECT_EQ(Count(jet), 0);
        EXPECT_EQ(Draw(jet).size(), 0u);
        // The points where light is sampled depend on the length, so a NaN or infinite length must
        // not get through into the stored colours.
        for (int32_t i = 0; i < C_SteamJet::kLightingRampSize; ++i)
            EXPECT_FALSE(std::isnan(jet.RampAt(i).x)) << i;
    }
}

TEST_F(SteamJetTest, AHugeRateStopsOnceTheBudgetRefuses) {
    C_SteamJet& jet = MakeJet([](C_SteamJet& j) { j.m_Rate = 1.0e9f; });
    Seen(jet, true);
    // One second asks for a thousand million particles. The loop has to end once one is refused;
    // otherwise this test would run on long after the budget is used up.
    jet.Update(1.0f);
    EXPECT_LE(Count(jet), kMaxTotalParticles);
    EXPECT_GT(Count(jet), 0);
}

// ---------------------------------------------------------------------------
// Lighting ramp

TEST_F(SteamJetTest, TheRampSamplesFivePointsAlongTheJetUnclampedAndMixesTheRenderColour) {
    // Multiplied: 0.5 light x (255, 128, 0) / 255.
    C_SteamJet& jet = MakeJet([](C_SteamJet& j) {
        j.m_clrRender[0] = 255;
        j.m_clrRender[1] = 128;
        j.m_clrRender[2] = 0;
    });
    // All five queries are made during the creation notice, before any update, so a change to the
    // light has to come before MakeJet to show in the ramp.
    EXPECT_EQ(m_engine.engineClient.lightQueries, 5);
    EXPECT_FALSE(m_engine.engineClient.lastLightClamped);
    EXPECT_EQ(m_engine.engineClient.lastLightPoint, Vector(80.0f, 0.0f, -500.0f)) << "the jet's end";
    EXPECT_FLOAT_EQ(jet.RampAt(0).x, 0.5f);
    EXPECT_FLOAT_EQ(jet.RampAt(0).y, 0.5f * 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(jet.RampAt(0).z, 0.0f);

    // Added and clamped, then a channel over 1 scales the rest down: the
    // light here is (3, 0.2, 0), so (1, 0.2 + 128/255, 0) clamps to 1 and
    // nothing exceeds it afterwards.
    m_engine.engineClient.light = Vector(3.0f, 0.2f, 0.0f);
    C_SteamJet& additive = MakeJet([](C_SteamJet& j) {
        j.m_spawnflags = C_SteamJet::kSpawnFlagAdditive;
        j.m_clrRender[0] = 0;
        j.m_clrRender[1] = 128;
        j.m_clrRender[2] = 0;
    });
    EXPECT_FLOAT_EQ(additive.RampAt(2).x, 1.0f);
    EXPECT_FLOAT_EQ(additive.RampAt(2).y, 0.2f + 128.0f / 255.0f);
    // Multiplied beyond 1: every channel divided by the largest.
    C_SteamJet& bright = MakeJet([](C_SteamJet& j) {
        j.m_clrRender[0] = 255;
        j.m_clrRender[1] = 255;
        j.m_clrRender[2] = 255;
    });
    // Light (3, 0.2, 0) times white stays (3, 0.2, 0), and dividing by 3 gives (1, 0.067, 0). This
    // keeps the ratio between the channels, where a clamp would leave green at 0.2.
    EXPECT_FLOAT_EQ(bright.RampAt(4).x, 1.0f);
    EXPECT_FLOAT_EQ(bright.RampAt(4).y, 0.2f / 3.0f);

    // Facing left the jet runs along -right: yaw 0 puts that at +y.
    m_engine.engineClient.light = Vector(0.5f, 0.5f, 0.5f);
    MakeJet([](C_SteamJet& j) { j.m_bFaceLeft = 1; });
    EXPECT_NEAR(m_engine.engineClient.lastLightPoint.x, 0.0f, 1e-3f);
    EXPECT_NEAR(m_engine.engineClient.lastLightPoint.y, 80.0f, 1e-3f);
}

TEST_F(SteamJetTest, TheRampIsSampledAgainOnlyAfterAMoveOrTurnAboveATenth) {
    C_SteamJet& jet = MakeJet([](C_SteamJet& j) { j.m_Rate = 10.0f; });
    Seen(jet, true);
    const int32_t start = m_engine.engineClient.lightQueries;
    jet.Update(0.2f);
    EXPECT_EQ(m_engine.engineClient.lightQueries, start) << "not moved";
    // 0.05 stays under the threshold of 0.1, so the ramp is kept; the later move to 0.2 exceeds it
    // and costs five new queries.
    jet.SetWorldPosition(Vector(0.05f, 0.0f, -500.0f));
    jet.Update(0.2f);
    EXPECT_EQ(m_engine.engineClient.lightQueries, start);
    jet.SetWorldPosition(Vector(0.2f, 0.0f, -500.0f));
    jet.Update(0.2f);
    EXPECT_EQ(m_engine.engineClient.lightQueries, start + 5);
    // The position is still that of the last sampling, so the turn of half a degree alone causes
    // the five further queries.
    jet.SetWorldRotation(QAngle(0.0f, 0.5f, 0.0f));
    jet.Update(0.2f);
    EXPECT_EQ(m_engine.engineClient.lightQueries, start + 10) << "turned";
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(SteamJetTest, HeatWaveQuadsSpanTheWholeTextureWithOneRandomNormalAndTheEntitysSizes) {
    C_SteamJet& jet = MakeJet([](C_SteamJet& j) {
        j.m_nType = 1;
        j.m_Rate = 10.0f;
    });
    Seen(jet, true);
    jet.Update(0.01f);
    ASSERT_EQ(Count(jet), 1);
    SteamJetParticle* p = Particles(jet)[0];
    p->m_Age = 0.25f;
    // The entity's current sizes, not the particle's bytes: 2 + (6 - 2) x 0.25.
    jet.m_StartSize = 2.0f;
    jet.m_EndSize = 6.0f;
    const std::vector<host::FakeMeshVertex> v = Draw(jet);
    ASSERT_EQ(v.size(), 4u);
    // Corners run from low x and low y up, across and down again; the second texture coordinate is
    // 1 at the low edge and 0 at the high one. The offsets of 3 are the size worked out above.
    const float u[4] = {0, 0, 1, 1}, t[4] = {1, 0, 0, 1};
    const float dx[4] = {-3, -3, 3, 3}, dy[4] = {-3, 3, 3, -3};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].texCoord[0][0], u[i]) << i;
        EXPECT_FLOAT_EQ(v[i].texCoord[0][1], t[i]) << i;
        EXPECT_NEAR(v[i].position[0], p->m_Pos.x + dx[i], 1e-3f) << i;
        EXPECT_NEAR(v[i].position[1], p->m_Pos.y + dy[i], 1e-3f) << i;
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(v[i].normal[k], v[0].normal[k]) << "one normal for the quad";
            EXPECT_LE(std::fabs(v[i].normal[k]), 1.0f);
        }
    }
    // alpha = sin(age / life x pi), x 254.9.
    const float alpha = std::sin(0.25f / p->m_Lifetime * 3.14159f);
    // With a life of 0.667 s the age ratio is 0.375, the sine about 0.924 and the alpha about
    // 235.5; the tolerance of 1 absorbs the rounding to a byte.
    EXPECT_NEAR(v[0].Alpha(), alpha * 254.9f, 1.0f);
}

TEST_F(SteamJetTest, SteamGrowsByAgeInSecondsAndTheRampIndexStaysInsideItsFiveEntries) {
    // The light box holds the jet's end at x 80 but not the nozzle at x 0, so the ramp goes from
    // the fixture's grey to green.
    m_engine.engineClient.ScriptLight(Vector(60, -100, -600), Vector(200, 100, -400), Vector(0.0f, 1.0f, 0.0f));
    C_SteamJet& jet = MakeJet([](C_SteamJet& j) { j.m_Rate = 10.0f; });
    Seen(jet, true);
    jet.Update(0.01f);
    ASSERT_EQ(Count(jet), 1);
    SteamJetParticle* p = Particles(jet)[0];
    // Steam takes its sizes from the particle's own bytes, unlike the heat wave, which reads the
    // entity's fields.
    p->m_uchStartSize = 10;
    p->m_uchEndSize = 30;
    // Without roll the quad's edges are parallel to the axes, so a corner's x offset is the half
    // size itself.
    p->m_flRoll = 0.0f;
    // 0.1 s is 0.15 of the life. Growth by that fraction would give 10 + 20 x 0.15 = 13, so the
    // expected 12 shows that seconds are used.
    p->m_Age = 0.1f;
    std::vector<host::FakeMeshVertex> v = Draw(jet);
    ASSERT_EQ(v.size(), 4u);
    // Half-size 10 + 20 x 0.1 = 12: the unrolled quad's corners are 12 off.
    EXPECT_NEAR(std::fabs(v[0].position[0] - p->m_Pos.x), 12.0f, 1e-3f);
    // The last ramp entry is lit green: early steam is grey.
    EXPECT_EQ(v[0].Red(), v[0].Green());

    // Past its life (not yet stepped) the index holds at the last pair:
    // the colour is the ramp's green end, sin(2.25 pi) keeps it visible.
    p->m_Age = p->m_Lifetime * 2.25f;
    v = Draw(jet);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].Red(), 0);
    EXPECT_EQ(v[0].Green(), 255);
    // A NaN age reads the first entry; a negative one has no alpha to draw.
    p->m_Age = kNaN;
    v = Draw(jet);
    // Red equal to green means the grey start of the ramp. The loop accepts an empty draw too, so
    // it pins the colour only if something is drawn.
    for (const host::FakeMeshVertex& vertex : v) EXPECT_EQ(vertex.Red(), vertex.Green());
    p->m_Age = -0.1f;
    // The sine of -0.15 x pi is about -0.45, and an alpha below 0 leaves nothing to draw.
    EXPECT_TRUE(Draw(jet).empty());
}

}  // namespace
