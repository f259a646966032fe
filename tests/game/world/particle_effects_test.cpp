// The game's particle effects read back from the particle manager's lists
// and the mesh log: the spore sources' culling, rates and kinds, the
// secretion's three seconds, the spray burst, the explosion's groups and its
// surface probe, and the emitters' ramps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "effects/c_baseparticleentity.h"
#include "effects/simpleemitter.h"
#include "effects/tempentssystem.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "game/world/c_explosion.h"
#include "game/world/particle_emitters.h"
#include "game/world/secretion.h"
#include "game/world/spray_system.h"
#include "host/netlayer.h"
#include "host/traceworld.h"
#include "math/crtrand.h"
#include "math/mathlib.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// Runs the game's particle sources, bursts and emitters without a renderer and reads the results
// from the particle manager's lists and a recorded mesh. Sources are created through a fake
// network layer, then Update spawns into their effect bindings; bursts come from temp entities or
// direct calls and are looked up by effect name. Simulate moves the particles and DrawModel writes
// them as quads. Clock, trace world, local player, spore seed counter and particle budget are
// shared state, so the fixture resets what its tests depend on.
class GameParticleTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineTrace = &m_trace;
        for (const char* name :
             {"particle/spore", "particle/particle_noisesphere", "particle/particle_smokegrenade"})
            m_engine.materialSystem.AddMaterial(name);
        // Tests of timed effects count from this value: a secretion created now stops after 13.
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.1f;
        m_local = std::make_unique<C_BasePlayer>();
        C_BasePlayer::SetLocalPlayer(m_local.get());
        // The counter outlives a test, and the seed test expects its first update to take seed 0.
        qm::particle::reset_spore_seed();
    }
    void TearDown() override {
        // Releasing an index that was never used must be harmless, as few tests fill all fifteen.
        // A test that creates entities at index 16 or above would need this range widened.
        for (int32_t i = 1; i < 16; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        ParticleMgr()->RemoveAllEffects();
        // The global pointer is cleared before the player is destroyed, so nothing can look up a
        // dead local player in between.
        C_BasePlayer::SetLocalPlayer(nullptr);
        m_local.reset();
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
        ParticleTest::TearDown();
    }

    template <class T>
    T* Create(const char* networkClass, int32_t index, const host::ServerPropList& props) {
        T* e = dynamic_cast<T*>(net.CreateEntity(networkClass, index, 1, props));
        // Creation only queues the data-changed notification; delivering it here leaves the entity
        // as a frame would, already listed with the particle manager. The result is null when the
        // class name makes something other than T.
        DataChangedQueue_Deliver();
        return e;
    }
    // A spore source of the kind at `at`, emitting at `rate`.
    C_spore* Spore(int32_t index, int32_t kind, float rate, const Vector& at = Vector(0, 0, -300)) {
        C_spore* spore = Create<C_spore>(
            "spore", index,
            {ServerProp::Int("m_type", kind), ServerProp::Int("m_emit", 1),
             ServerProp::Float("m_spawn_rate", rate), ServerProp::Float("m_spawn_radius", 8.0f)});
        if (spore) spore->SetWorldPosition(at);
        return spore;
    }
    static void SetColour(C_BaseEntity* e, uint8_t r, uint8_t g, uint8_t b) {
        e->m_clrRender[0] = r;
        e->m_clrRender[1] = g;
        e->m_clrRender[2] = b;
    }
    static int32_t Count(C_BaseParticleEntity* e) {
        return static_cast<int32_t>(effecttest::ParticlesOf(&e->GetBinding()).size());
    }
    // Vertices the effect's binding writes when drawn.
    int32_t DrawnVertices(CParticleEffectBinding& binding) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        binding.DrawModel(1);
        int32_t n = 0;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            n += static_cast<int32_t>(Mesh().DrawAt(i).vertices.size());
        return n;
    }
    // The particles of the newest listed effect of that name, oldest first.
    static std::vector<SimpleParticle*> Burst(const char* name) {
        std::vector<CParticleEffectBinding*> effects = effecttest::EffectsNamed(name);
        std::vector<SimpleParticle*> out;
        if (effects.empty()) return out;
        for (Particle* p : effecttest::ParticlesOf(effects.back()))
            out.insert(out.begin(), static_cast<SimpleParticle*>(p));
        return out;
    }

    host::TraceWorld m_trace;
    std::unique_ptr<C_BasePlayer> m_local;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

// ---------------------------------------------------------------------------
// Spore sources and secretions

TEST_F(GameParticleTest, TheSourcesStartWithTheirDefaultsAndRegisterOnCreation) {
    C_spore* spore = Create<C_spore>("spore", 1, {});
    C_secretion* secretion = Create<C_secretion>("secretion", 2, {});
    ASSERT_NE(spore, nullptr);
    ASSERT_NE(secretion, nullptr);
    EXPECT_EQ(spore->m_spawn_rate, 64.0f);
    EXPECT_EQ(spore->m_spawn_radius, 4.0f);
    EXPECT_EQ(spore->m_emit, 1);
    EXPECT_EQ(secretion->m_spawn_rate, 64.0f);
    EXPECT_EQ(secretion->m_spawn_radius, 4.0f);
    EXPECT_TRUE(spore->State().listed);
    EXPECT_TRUE(secretion->State().listed);
    EXPECT_FLOAT_EQ(spore->State().interval, 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(secretion->EmitEndTime(), 13.0f);
    EXPECT_STREQ(spore->GetClassTypeName(), "C_spore");
    EXPECT_STREQ(secretion->GetClassTypeName(), "C_secretion");
    EXPECT_EQ(effecttest::CountEffectsNamed("C_spore"), 1);
    // The far window by kind.
    EXPECT_EQ(spore->State().far_fade_start, 768.0f);
    C_spore* kind3 = Spore(3, 3, 10.0f);
    ASSERT_NE(kind3, nullptr);
    EXPECT_EQ(kind3->State().far_fade_start, 1000.0f);
    EXPECT_EQ(kind3->State().far_fade_end, 1500.0f);
    // Leaving the world unlists the effect.
    net.ReleaseEntity(1);
    // Two spore effects were listed by now, entity 1 and the kind 3 source, so one remaining means
    // that only the released one left.
    EXPECT_EQ(effecttest::CountEffectsNamed("C_spore"), 1);
}

// Distance is measured from the local player to the source at (0, 0, -300). The limit itself is
// inside: 1500 still draws and 1501 does not. Culling stops both spawning and drawing, so
// particles that are still alive vanish with it.
TEST_F(GameParticleTest, ASporeSourceBeyondTheLocalPlayerOrSwitchedOffIsCulledAndDrawsNothing) {
    struct Case {
        const char* what;
        Vector player;
        bool emit;
        bool drawn;
    } cases[] = {
        {"near", Vector(0, 0, 0), true, true},
        {"at 1500", Vector(1500, 0, -300), true, true},
        {"beyond 1500", Vector(1501, 0, -300), true, false},
        {"switched off", Vector(0, 0, 0), false, false},
    };
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The player returns to the origin for each case, because the previous one may have left
        // it out of range and the first update must spawn.
        m_local->SetWorldPosition(Vector(0, 0, 0));
        C_spore* spore = Spore(index++, 2, 10.0f);
        ASSERT_NE(spore, nullptr);
        spore->Update(0.1f);  // particles alive before the change
        const int32_t alive = Count(spore);
        ASSERT_GT(alive, 0);
        ASSERT_GT(DrawnVertices(spore->GetBinding()), 0);

        m_local->SetWorldPosition(c.player);
        spore->m_emit = c.emit ? 1 : 0;
        spore->Update(1.0f);
        EXPECT_EQ(spore->State().culled, !c.drawn);
        if (!c.drawn) {
            EXPECT_EQ(Count(spore), alive) << "a culled source spawns nothing";
            EXPECT_EQ(DrawnVertices(spore->GetBinding()), 0) << "not even its live particles";
        } else {
            EXPECT_GT(Count(spore), alive);
            // Four vertices for each live particle shows that none was skipped; the shortest life
            // of this kind, 4.5 seconds, is well beyond the 1.1 seconds simulated here.
            EXPECT_EQ(DrawnVertices(spore->GetBinding()), 4 * Count(spore));
        }
    }
    // Without a local player nothing is culled.
    C_BasePlayer::SetLocalPlayer(nullptr);
    // At 100000 units a distance test would surely cull, so spawning here proves that a missing
    // player skips the test.
    C_spore* spore = Spore(index, 2, 10.0f, Vector(100000, 0, 0));
    spore->Update(0.1f);
    EXPECT_FALSE(spore->State().culled);
    EXPECT_GT(Count(spore), 0);
}

// With an interval of 0.03125 the first frame spawns at 0, 0.03125, 0.0625 and 0.09375. The next
// spawn is due 0.025 into the second frame, and that remainder is carried. Resetting it each frame
// would spawn 4 every time, 40 a second instead of 32.
TEST_F(GameParticleTest, TheAccumulatorCarriesSoThirtyTwoPerSecondGivesThreeOrFourPerTenthOfASecond) {
    C_spore* spore = Spore(1, 2, 32.0f);
    ASSERT_NE(spore, nullptr);
    std::vector<int32_t> perFrame;
    int32_t before = 0;
    for (int32_t frame = 0; frame < 10; ++frame) {
        spore->Update(0.1f);
        perFrame.push_back(Count(spore) - before);
        before = Count(spore);
    }
    // The first spawn comes at once, then every 1/32 s: 4 in the first
    // frame, and 32 over the whole second.
    EXPECT_EQ(perFrame[0], 4);
    int32_t total = 0;
    for (int32_t n : perFrame) {
        EXPECT_TRUE(n == 3 || n == 4) << n;
        total += n;
    }
    // The thirty-third spawn falls due at exactly one second, so float rounding of ten steps of
    // 0.1 decides whether it is counted.
    EXPECT_TRUE(total == 32 || total == 33) << total;
    EXPECT_GE(spore->State().accumulator, 0.0f);
    EXPECT_LE(spore->State().accumulator, 1.0f / 32.0f);
}

// An interval of 0 stands for no emission. Infinity needs the same care as zero and NaN: its
// reciprocal is 0, and a spawn loop stepping by 0 would never end.
TEST_F(GameParticleTest, ARateThatIsNoRateTurnsEmissionOffAndAHugeOneStopsAtTheBudget) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    int32_t index = 1;
    for (float rate : {0.0f, -5.0f, kNaN, kInf}) {
        SCOPED_TRACE(rate);
        C_spore* spore = Spore(index++, 2, rate);
        C_secretion* secretion =
            Create<C_secretion>("secretion", index++, {ServerProp::Float("m_spawn_rate", rate)});
        ASSERT_NE(spore, nullptr);
        ASSERT_NE(secretion, nullptr);
        spore->Update(0.1f);
        secretion->Update(0.1f);
        EXPECT_EQ(Count(spore), 0);
        EXPECT_EQ(Count(secretion), 0);
        EXPECT_EQ(spore->State().interval, 0.0f);
    }
    // A rate past what the budget holds: one frame spawns the budget at most
    // and returns.
    ParticleMgr()->RemoveAllEffects();
    C_spore* flood = Spore(index, 2, 1e9f);
    ASSERT_NE(flood, nullptr);
    flood->Update(0.1f);
    EXPECT_EQ(Count(flood), kMaxTotalParticles);
    // The frame asked for about 1e8 particles. Once the budget refuses one, the rest of the
    // frame's time is dropped and a single interval remains, so the backlog does not carry into
    // the next frame.
    EXPECT_FLOAT_EQ(flood->State().accumulator, 1e-9f);
}

TEST_F(GameParticleTest, KindsOutsideTheTableSpawnAndDrawNothing) {
    struct Case {
        // Types 1 and 5 fall back to the default kind 0 and still spawn, while 6 and above or
        // negative ones give -1 and spawn nothing. Despite sharing an outcome in the table's first
        // rows, 0 is a real kind, so callers must test for below zero.
        int32_t type;
        int32_t kind;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {6, -1}, {-1, -1}, {255, -1}};
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        C_spore* spore = Spore(index++, c.type, 20.0f);
        ASSERT_NE(spore, nullptr);
        EXPECT_EQ(spore->Kind(), c.kind);
        spore->Update(0.5f);
        if (c.kind < 0) {
            EXPECT_EQ(Count(spore), 0);
        } else {
            EXPECT_GT(Count(spore), 0);
        }
    }
}

// Particles are random, so each field is held to its row's range over a batch: 200 per second for
// 0.2 seconds gives about 40 samples, and the check for more than 10 keeps the loop from passing
// on an empty list.
TEST_F(GameParticleTest, EachKindFillsItsParticlesFromItsRow) {
    struct Case {
        int32_t type;
        float lifeLow, lifeHigh;
        int32_t alphaLow, alphaHigh;
        int32_t startLow, startHigh, endLow, endHigh;
        float zLow, zHigh;
        float sideX, sideY;  // sideways share of the rise; 0 for the default kind
    } cases[] = {
        {0, 1.5f, 2.0f, 160, 224, 1, 4, 0, 0, -24, 0, 0, 0},
        {2, 4.5f, 6.0f, 160, 192, 16, 24, 24, 48, -64, -48, 0.1f, 0.3f},
        {3, 4.5f, 6.0f, 160, 192, 0, 0, 92, 160, -64, -48, 0.1f, 0.3f},
        {4, 1.5f, 3.0f, 128, 160, 0, 0, 128, 192, -64, -48, 0.3f, 0.3f},
    };
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        C_spore* spore = Spore(index++, c.type, 200.0f, Vector(0, 0, 0));
        ASSERT_NE(spore, nullptr);
        SetColour(spore, 10, 20, 30);
        spore->SetWorldRotation(QAngle(0, 90, 0));  // the default kind flies along +y
        spore->Update(0.2f);
        std::vector<Particle*> all = effecttest::ParticlesOf(&spore->GetBinding());
        ASSERT_GT(all.size(), 10u);
        for (Particle* it : all) {
            const auto* p = static_cast<SimpleParticle*>(it);
            EXPECT_GE(p->m_flDieTime, c.lifeLow);
            EXPECT_LE(p->m_flDieTime, c.lifeHigh);
            EXPECT_GE(p->m_uchStartAlpha, c.alphaLow);
            EXPECT_LE(p->m_uchStartAlpha, c.alphaHigh);
            EXPECT_GE(p->m_uchStartSize, c.startLow);
            EXPECT_LE(p->m_uchStartSize, c.startHigh);
            EXPECT_GE(p->m_uchEndSize, c.endLow);
            EXPECT_LE(p->m_uchEndSize, c.endHigh);
            EXPECT_EQ(p->m_uchEndAlpha, 0);
            EXPECT_EQ(p->m_uchColor[0], 10);
            EXPECT_EQ(p->m_uchColor[2], 30);
            EXPECT_GE(p->m_Pos.z, c.zLow);
            EXPECT_LE(p->m_Pos.z, c.zHigh);
            // The horizontal spread is bounded by the spawn radius of 8 that the helper sends; the
            // small margin absorbs float error.
            EXPECT_LE(p->m_Pos.HorizontalLength(), 8.0f + 1e-3f);
            if (c.type == 0) {
                EXPECT_NEAR(p->m_vecVelocity.x, 0.0f, 1e-3f);
                EXPECT_GE(p->m_vecVelocity.y, 100.0f - 1e-3f);
                EXPECT_LE(p->m_vecVelocity.y, 200.0f + 1e-3f);
            } else {
                EXPECT_GE(p->m_vecVelocity.z, 0.0f);
                // The sideways speed is a fixed share of the rise but may point either way, hence
                // the absolute value. For type 2 a rise of 50 would go with 5 along x and 15 along
                // y.
                EXPECT_NEAR(std::fabs(p->m_vecVelocity.x), c.sideX * p->m_vecVelocity.z, 1e-3f);
                EXPECT_NEAR(std::fabs(p->m_vecVelocity.y), c.sideY * p->m_vecVelocity.z, 1e-3f);
            }
        }
    }
}

TEST_F(GameParticleTest, TheDefaultKindWandersAndSlowsWhileTheOthersDriftStraight) {
    C_spore* wander = Spore(1, 0, 1.0f, Vector(0, 0, 0));
    C_spore* drift = Spore(2, 4, 1.0f, Vector(0, 0, 0));
    ASSERT_NE(wander, nullptr);
    ASSERT_NE(drift, nullptr);
    // At one per second a step of 0.01 still spawns a particle, since the first is due at once,
    // and the second is far off. That leaves exactly one to follow in each source.
    wander->Update(0.01f);
    drift->Update(0.01f);
    auto* w = static_cast<SimpleParticle*>(effecttest::ParticlesOf(&wander->GetBinding()).at(0));
    auto* d = static_cast<SimpleParticle*>(effecttest::ParticlesOf(&drift->GetBinding()).at(0));
    const float wSpeed = std::sqrt(DotProduct(w->m_vecVelocity, w->m_vecVelocity));
    const Vector wVelocity = w->m_vecVelocity;
    const Vector dVelocity = d->m_vecVelocity;
    const Vector dStart = d->m_Pos;
    const float dRoll = d->m_flRoll;
    ParticleMgr()->Simulate(0.0f);  // first frames move nothing
    ParticleMgr()->Simulate(0.1f);
    // The loss does not depend on the speed: 6.4 in a tenth of a second, or 64 a second. Comparing
    // lengths separates this slowing from the change of direction tested next.
    EXPECT_NEAR(std::sqrt(DotProduct(w->m_vecVelocity, w->m_vecVelocity)), wSpeed - 6.4f, 1e-2f);
    EXPECT_NE(w->m_vecVelocity, wVelocity) << "its direction wanders";
    EXPECT_EQ(d->m_vecVelocity, dVelocity);
    EXPECT_NEAR(d->m_Pos.z, dStart.z + 0.1f * dVelocity.z, 1e-3f);
    EXPECT_NEAR(d->m_flRoll, dRoll + 0.1f * d->m_flRollDelta, 1e-5f);
    // A lifetime of 0.1 after two steps confirms that the zero step added no age.
    EXPECT_NEAR(w->m_flLifetime, 0.1f, 1e-6f);
}

// The rate of 500 and the one-second step would give hundreds of particles if a secretion used the
// spores' accumulator. It adds one per call instead, and the end time is inclusive, so the call at
// 13.0 still spawns and the one at 13.01 does not: five in total.
TEST_F(GameParticleTest, ASecretionSpawnsOneParticlePerUpdateForThreeSecondsThenNone) {
    C_secretion* secretion = Create<C_secretion>(
        "secretion", 1,
        {ServerProp::Float("m_spawn_rate", 500.0f), ServerProp::Float("m_spawn_radius", 6.0f)});
    ASSERT_NE(secretion, nullptr);
    secretion->SetWorldPosition(Vector(0, 0, 0));
    SetColour(secretion, 200, 100, 50);
    int32_t expected = 0;
    for (float t : {10.0f, 10.1f, 11.5f, 12.9f, 13.0f, 13.01f, 15.0f}) {
        m_engine.globals.curtime = t;
        secretion->Update(1.0f);  // a long frame: still one
        if (t <= 13.0f) ++expected;
        EXPECT_EQ(Count(secretion), expected) << t;
    }
    for (Particle* it : effecttest::ParticlesOf(&secretion->GetBinding())) {
        const auto* p = static_cast<SimpleParticle*>(it);
        EXPECT_GE(p->m_flDieTime, 1.5f);
        EXPECT_LE(p->m_flDieTime, 2.5f);
        EXPECT_GE(p->m_uchStartAlpha, 128);
        EXPECT_LE(p->m_uchStartAlpha, 160);
        EXPECT_EQ(p->m_uchStartSize, 0);
        EXPECT_GE(p->m_uchEndSize, 64);
        EXPECT_LE(p->m_uchEndSize, 128);
        EXPECT_EQ(p->m_uchColor[0], 200);
        EXPECT_GE(p->m_Pos.z, -64.0f);
        EXPECT_LE(p->m_Pos.z, -48.0f);
        EXPECT_LE(p->m_Pos.HorizontalLength(), 6.0f + 1e-3f);
        EXPECT_NEAR(std::fabs(p->m_vecVelocity.x), 0.3f * p->m_vecVelocity.z, 1e-3f);
        // Both sideways parts share one sign and one size, unlike the spores, whose x and y are
        // checked separately.
        EXPECT_NEAR(p->m_vecVelocity.x, p->m_vecVelocity.y, 1e-4f);
    }
    // A far local player culls it within its three seconds too.
    C_secretion* far = Create<C_secretion>("secretion", 2, {});
    far->SetWorldPosition(Vector(0, 0, 0));
    m_local->SetWorldPosition(Vector(0, 2000, 0));
    // This source was created at 15.0, so its three seconds last until 18 and only the distance of
    // 2000 can be what stops it here.
    m_engine.globals.curtime = 15.5f;
    far->Update(0.1f);
    EXPECT_TRUE(far->State().culled);
    EXPECT_EQ(Count(far), 0);
}

// Three updates across two classes take seeds 0, 1 and 2, so the next is 3. Reading it also draws
// it, which is why the later check expects 4: a culled update that took a seed would make it 5.
TEST_F(GameParticleTest, EveryUpdateSeedsTheSharedStreamFromOneCounter) {
    C_spore* a = Spore(1, 2, 10.0f);
    C_secretion* b = Create<C_secretion>("secretion", 2, {});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->Update(0.1f);
    b->Update(0.1f);
    a->Update(0.1f);
    EXPECT_EQ(qm::particle::next_spore_seed(), 3);
    // A culled update does not draw a seed.
    m_local->SetWorldPosition(Vector(5000, 0, 0));
    a->Update(0.1f);
    EXPECT_EQ(qm::particle::next_spore_seed(), 4);
}

// Each row gives the share of alpha that should survive at its depth. For kind 2, depth 1250 lies
// halfway between 1000 and 1500, so half is left; for the default kind, 1100 is already past the
// end, and the particle is skipped rather than written with zero alpha.
TEST_F(GameParticleTest, DrawingFadesNearTheCameraAndPastTheFarWindow) {
    // The view looks down -z from the origin: depth is -z.
    struct Case {
        const char* what;
        int32_t type;
        float depth;
        bool drawn;
        float alphaScale;  // of the start alpha
    } cases[] = {
        {"too near", 2, 7.0f, false, 0},
        {"in the near window", 2, 20.0f, true, 0.5f},
        {"clear", 2, 500.0f, true, 1.0f},
        {"kind far window half", 2, 1250.0f, true, 0.5f},
        {"default far window end", 0, 1100.0f, false, 0},
    };
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C_spore* spore = Spore(index++, c.type, 1.0f);
        ASSERT_NE(spore, nullptr);
        SetColour(spore, 255, 128, 0);
        spore->Update(0.01f);
        auto* p = static_cast<SimpleParticle*>(effecttest::ParticlesOf(&spore->GetBinding()).at(0));
        // Overwriting the random state after the spawn makes the drawn result exact. The position
        // is absolute, so it alone sets the depth, wherever the source stands.
        p->m_Pos = Vector(0, 0, -c.depth);
        p->m_flLifetime = 0.25f * p->m_flDieTime;
        p->m_uchStartAlpha = 200;
        p->m_uchStartSize = 10;
        // The size at a quarter of the life is 10 + (21 - 10) * 0.25 = 12.75. An end size that
        // gives a fraction is chosen on purpose, so that truncating and rounding to 13 differ.
        p->m_uchEndSize = 21;  // 12.75 at a quarter: drawn 12
        Mesh().ClearDraws();
        NextDrawSorts(false);
        spore->GetBinding().DrawModel(1);
        int32_t vertices = 0;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            vertices += static_cast<int32_t>(Mesh().DrawAt(i).vertices.size());
        ASSERT_EQ(vertices, c.drawn ? 4 : 0);
        if (!c.drawn) continue;
        const host::FakeMeshVertex& v = Mesh().DrawAt(0).vertices[0];
        // 200 fading to 0: 150 at a quarter of the life.
        EXPECT_NEAR(v.Alpha(), 150.0f / 255.0f * c.alphaScale * 254.9f, 1.0f);
        EXPECT_EQ(v.Red(), 255);
        EXPECT_EQ(v.Blue(), 0);
        float minX = 1e9f, maxX = -1e9f;
        for (const host::FakeMeshVertex& corner : Mesh().DrawAt(0).vertices) {
            minX = std::min(minX, corner.position[0]);
            maxX = std::max(maxX, corner.position[0]);
        }
        // The drawn size reaches out from the centre on both sides, so the quad is twice 12 wide.
        EXPECT_NEAR(maxX - minX, 24.0f, 1e-3f) << "half-size truncated to 12";
    }
}

// ---------------------------------------------------------------------------
// The spray burst

TEST_F(GameParticleTest, ASprayBurstsFortyEightTintedPuffsThatIgnoreItsAnglesAndDuration) {
    auto fire = [&](float angle, float duration) {
        m_engine.random.SetSeed(77);
        ParticleMgr()->RemoveAllEffects();
        return net.FireTempEntity(
            "spray_system",
            {ServerProp::Vec("m_vecOrigin", 100, 200, 300), ServerProp::Vec("m_vecAngles", angle, 0, 0),
             ServerProp::Vec("m_color", 1.0f, 0.5f, 2.0f), ServerProp::Float("m_duration", duration)});
    };
    ASSERT_NE(fire(0, 1), nullptr);
    std::vector<SimpleParticle> first;
    // The particles are copied by value because the second firing removes the first effect, which
    // would leave pointers to freed memory.
    for (SimpleParticle* p : Burst("spray_system")) first.push_back(*p);
    ASSERT_EQ(first.size(), 48u);
    ASSERT_NE(fire(90, 9), nullptr);
    std::vector<SimpleParticle*> second = Burst("spray_system");
    ASSERT_EQ(second.size(), 48u);
    const Vector centre(100, 200, 300);
    for (size_t i = 0; i < first.size(); ++i) {
        const SimpleParticle& p = first[i];
        EXPECT_EQ(p.m_Pos, second[i]->m_Pos);
        EXPECT_EQ(p.m_vecVelocity, second[i]->m_vecVelocity);
        EXPECT_EQ(p.m_flDieTime, 2.0f);
        // Exact equality holds in bytes: the largest start size, 32, ends at 128 and so does not
        // wrap.
        EXPECT_EQ(p.m_uchEndSize, 4 * p.m_uchStartSize);
        EXPECT_GE(p.m_uchStartSize, 16);
        EXPECT_LE(p.m_uchStartSize, 32);
        EXPECT_GE(p.m_uchStartAlpha, 16);
        EXPECT_LE(p.m_uchStartAlpha, 64);
        // Blue was 2: clamped to full before the byte.
        EXPECT_EQ(p.m_uchColor[2], 255);
        // Green was sent at half of red, so the ratio survives whatever brightness was drawn for
        // the puff; the margin of one covers truncation to bytes.
        EXPECT_NEAR(p.m_uchColor[1], 0.5f * p.m_uchColor[0], 1.0f);
        const Vector offset = p.m_Pos - centre;
        EXPECT_LE(std::fabs(offset.x), 32.0f);
        EXPECT_GE(offset.z, -16.0f);
        EXPECT_LE(offset.z, 8.0f);
        // Outward, at the offset's length plus 64..160.
        const float length = std::sqrt(DotProduct(offset, offset));
        const float speed = std::sqrt(DotProduct(p.m_vecVelocity, p.m_vecVelocity));
        EXPECT_GE(speed, length + 64.0f - 1e-2f);
        EXPECT_LE(speed, length + 160.0f + 1e-2f);
        // A speed in range could still point inward; the positive dot product rules that out, and
        // also an offset of zero length.
        EXPECT_GT(DotProduct(offset, p.m_vecVelocity), 0.0f);
    }
    // The emitter slows its puffs by a tenth per step.
    CParticleEffectBinding* binding = effecttest::EffectsNamed("spray_system").back();
    EXPECT_STREQ(static_cast<CSimpleEmitter*>(binding->GetEffect())->GetClassName(), "CSimpleEmitter");
    const Vector v = second[0]->m_vecVelocity;
    ParticleMgr()->Simulate(0.0f);
    ParticleMgr()->Simulate(0.05f);
    EXPECT_NEAR(second[0]->m_vecVelocity.x, 0.9f * v.x, 1e-3f);
}

// ---------------------------------------------------------------------------
// The explosion

TEST_F(GameParticleTest, InOpenSpaceTheExplosionFacesUpWithScaleTwoAndSpreadSevenTenths) {
    C_explosion::create_at(1, Vector(0, 0, 0));
    // This is a reference to the shared record, not a copy, so each later create_at in the loop
    // changes what r shows.
    const C_explosion::record& r = C_explosion::last_record();
    EXPECT_NEAR(r.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.normal.z, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r.scale, 2.0f);
    EXPECT_FLOAT_EQ(r.spread, 0.7f);
    EXPECT_EQ(C_explosion::Instance()->m_type, 1);

    // Surfaces close by: the normal points away from them.
    struct Case {
        const char* what;
        Vector mins, maxs;
        Vector normal;
        float scale;
    } cases[] = {
        {"a low ceiling", Vector(-100, -100, 8), Vector(100, 100, 20), Vector(0, 0, -1), 1.75f},
        {"a floor", Vector(-100, -100, -20), Vector(100, 100, -16), Vector(0, 0, 1), 1.5f},
        {"a wall at +x", Vector(24, -100, -100), Vector(40, 100, 100), Vector(-1, 0, 0), 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::TraceWorld::BoxId box = m_trace.AddWorldBox(c.mins, c.maxs, 1);
        C_explosion::create_at(2, Vector(0, 0, 0));
        EXPECT_NEAR(r.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(r.normal.y, c.normal.y, 1e-5f);
        EXPECT_NEAR(r.normal.z, c.normal.z, 1e-5f);
        EXPECT_NEAR(r.scale, c.scale, 1e-5f);
        EXPECT_NEAR(r.spread, 1.0f - 0.15f * c.scale, 1e-5f);
        // Each case needs to be the only surface within reach; a box left behind would tilt the
        // next normal.
        m_trace.RemoveBox(box);
    }
}

// The groups are checked by index, which works only because they are added in the order core,
// sparks, ring. The three kinds outside 1 to 4 include 257, which would pass as 1 if the kind were
// ever narrowed to a byte.
TEST_F(GameParticleTest, EachKindBurstsItsThreeGroupsInItsColourAndOtherKindsNothing) {
    struct Case {
        int32_t kind;
        int32_t core, sparks, ring;
        uint8_t r, g, b;
    } cases[] = {
        {1, 4, 6, 64, 113, 105, 87}, {2, 4, 5, 32, 64, 238, 0}, {3, 4, 8, 64, 200, 122, 0},
        {4, 4, 5, 32, 238, 64, 0},   {0, 0, 0, 0, 0, 0, 0},     {5, 0, 0, 0, 0, 0, 0},
        {257, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ParticleMgr()->RemoveAllEffects();
        C_explosion::create_at(c.kind, Vector(10, 20, 30));
        const std::vector<SimpleParticle*> all = Burst("qm_explosion_smoke");
        ASSERT_EQ(static_cast<int32_t>(all.size()), c.core + c.sparks + c.ring);
        if (all.empty()) {
            // An empty list could also come from an effect without particles, so this confirms
            // that no effect was made at all.
            EXPECT_EQ(effecttest::CountEffectsNamed("qm_explosion_smoke"), 0);
            continue;
        }
        for (const SimpleParticle* p : all) {
            EXPECT_EQ(p->m_uchColor[0], c.r);
            EXPECT_EQ(p->m_uchColor[1], c.g);
            EXPECT_EQ(p->m_uchColor[2], c.b);
            EXPECT_EQ(p->m_uchEndAlpha, 0);
        }
        // Core puffs first: at the centre, size 32 growing to 64, opaque.
        for (int32_t i = 0; i < c.core; ++i) {
            EXPECT_EQ(all[i]->m_Pos, Vector(10, 20, 30));
            EXPECT_EQ(all[i]->m_uchStartSize, 32);
            EXPECT_EQ(all[i]->m_uchEndSize, 64);
            EXPECT_EQ(all[i]->m_uchStartAlpha, 255);
        }
        // Then the sparks, within 16 units, size 6..10 doubling.
        for (int32_t i = c.core; i < c.core + c.sparks; ++i) {
            EXPECT_GE(all[i]->m_uchStartSize, 6);
            EXPECT_LE(all[i]->m_uchStartSize, 10);
            EXPECT_EQ(all[i]->m_uchEndSize, 2 * all[i]->m_uchStartSize);
            EXPECT_LE(std::fabs(all[i]->m_Pos.x - 10.0f), 16.0f);
            EXPECT_GE(all[i]->m_flDieTime, 0.5f);
            EXPECT_LE(all[i]->m_flDieTime, 1.0f);
        }
    }
}

// For kind 2 the range is 1200 * 3 * 0.7 = 2520 up to 1500 * 3 * 0.7 = 3150. The spread factor
// comes from the surface probe, so these numbers hold only while no box is in the trace world.
TEST_F(GameParticleTest, TheRingFliesOutwardInThePlaneOfTheSurfaceAndTheLaterKindsLiftOffIt) {
    // Speeds: drawn range x the kind's scale x the spread (0.7 in open
    // space); kinds 2-4 lean 0.1..0.2 along the normal.
    struct Case {
        int32_t kind;
        float low, high;
        bool lifted;
    } cases[] = {
        {1, 1800.0f * 0.7f, 2000.0f * 0.7f, false},
        {2, 1200.0f * 3.0f * 0.7f, 1500.0f * 3.0f * 0.7f, true},
        {3, 1200.0f * 3.0f * 0.7f, 1500.0f * 3.0f * 0.7f, true},
        {4, 1200.0f * 2.0f * 0.7f, 1500.0f * 2.0f * 0.7f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ParticleMgr()->RemoveAllEffects();
        C_explosion::create_at(c.kind, Vector(0, 0, 0));
        const std::vector<SimpleParticle*> all = Burst("qm_explosion_smoke");
        const int32_t ring = c.kind == 1 || c.kind == 3 ? 64 : 32;
        ASSERT_GE(static_cast<int32_t>(all.size()), ring);
        // The ring is the last group added, so its particles are the tail of the list, whatever
        // the number of core puffs and sparks before it.
        for (size_t i = all.size() - static_cast<size_t>(ring); i < all.size(); ++i) {
            const SimpleParticle* p = all[i];
            const float speed = std::sqrt(DotProduct(p->m_vecVelocity, p->m_vecVelocity));
            EXPECT_GE(speed, c.low - 1.0f);
            EXPECT_LE(speed, c.high + 1.0f);
            const float along = p->m_vecVelocity.z / speed;
            if (c.lifted) {
                // The lean is added before the direction is brought to unit length, so 0.1 becomes
                // about 0.0995 and 0.2 about 0.196. That is why the lower bound sits just under
                // 0.1 and the upper one can be strict.
                EXPECT_GT(along, 0.09f);
                EXPECT_LT(along, 0.2f);
            } else {
                EXPECT_NEAR(along, 0.0f, 1e-4f);
            }
            // Outward: the horizontal velocity points the way the particle sits.
            EXPECT_GT(p->m_vecVelocity.x * p->m_Pos.x + p->m_vecVelocity.y * p->m_Pos.y, 0.0f);
            EXPECT_GE(p->m_flDieTime, c.kind == 1 ? 2.5f : 1.5f);
            EXPECT_LE(p->m_flDieTime, 3.0f);
        }
    }
}

// The test repeats the generator's sequence by hand, so it depends on the exact number and order
// of draws in the burst. One more draw ahead of the sparks shifts the sequence and fails it.
TEST_F(GameParticleTest, SparkJitterDrawsFromTheModulesOwnGenerator) {
    // The core puffs' random directions take 12 draws; the first spark's
    // jitter is the next three.
    CRT_SRand(1234);
    for (int32_t i = 0; i < 12; ++i) CRT_Rand();
    // Each draw maps 0 to 32767 onto -16 to 16. The separate statements fix the order x, y, z,
    // which the arguments of one constructor call would not.
    const float x = CRT_Rand() / 32767.0f * 32.0f - 16.0f;
    const float y = CRT_Rand() / 32767.0f * 32.0f - 16.0f;
    const float z = CRT_Rand() / 32767.0f * 32.0f - 16.0f;
    // Seeding again rewinds the sequence, so the burst consumes the same values that were just
    // computed.
    CRT_SRand(1234);
    C_explosion::create_at(1, Vector(0, 0, 0));
    const std::vector<SimpleParticle*> all = Burst("qm_explosion_smoke");
    ASSERT_EQ(all.size(), 74u);
    // Index 4 is the first spark, right after the four core puffs. The explosion is at the origin,
    // so the position equals the jitter itself.
    EXPECT_NEAR(all[4]->m_Pos.x, x, 1e-4f);
    EXPECT_NEAR(all[4]->m_Pos.y, y, 1e-4f);
    EXPECT_NEAR(all[4]->m_Pos.z, z, 1e-4f);
}

TEST_F(GameParticleTest, TheServersExplosionAndTheLocalOneBurstAlike) {
    // The server sends the origin as three separate floats inside the base class table, unlike the
    // spray's single vector, and the record's position shows that they were put together.
    ASSERT_NE(net.FireTempEntity("explosion",
                                 {ServerProp::Table("baseclass", {ServerProp::Float("m_vecOrigin[0]", 5.0f),
                                                                  ServerProp::Float("m_vecOrigin[1]", 0.0f),
                                                                  ServerProp::Float("m_vecOrigin[2]", 0.0f)}),
                                  ServerProp::Int("m_type", 3)}),
              nullptr);
    EXPECT_EQ(Burst("qm_explosion_smoke").size(), 4u + 8u + 64u);
    EXPECT_EQ(C_explosion::last_record().position, Vector(5, 0, 0));
    // The temp-entity system's local explosion reaches the same burst.
    ParticleMgr()->RemoveAllEffects();
    g_pTempEntsSystem->GameExplosion(4, Vector(1, 2, 3));
    EXPECT_EQ(Burst("qm_explosion_smoke").size(), 4u + 5u + 32u);
    // The local path stores its origin in the same shared instance that the server's message
    // fills, so each explosion overwrites the one before.
    EXPECT_EQ(C_explosion::Instance()->m_vecOrigin, Vector(1, 2, 3));
    // An origin that is not a place bursts nothing.
    ParticleMgr()->RemoveAllEffects();
    // A NaN has to be refused before the burst, since it would spread into the position of each
    // particle.
    C_explosion::create_at(1, Vector(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_EQ(effecttest::CountEffectsNamed("qm_explosion_smoke"), 0);
}

// ---------------------------------------------------------------------------
// The emitters

TEST_F(GameParticleTest, TheExplosionEmitterFadesDarkensBrakesAndKeepsSpinning) {
    CSmartPtr<qm::particle::explosion_emitter> emitter = qm::particle::explosion_emitter::Create("ramps");
    SimpleParticle* p = emitter->AddDefaultParticle(nullptr, Vector(0, 0, -100), 2.0f, 4);
    ASSERT_NE(p, nullptr);
    p->m_uchColor[0] = 200;
    p->m_flLifetime = 1.5f;  // a quarter left
    // With 1.5 of 2 seconds gone a quarter is left, and its fourth root is about 0.707. The
    // particle thus stays fairly bright late in life and drops quickly at the end; the colour is
    // scaled by the same factor.
    const float left = std::pow(0.25f, 0.25f);
    EXPECT_NEAR(emitter->RampAlpha(p), left, 1e-5f);
    EXPECT_NEAR(emitter->RampColour(p).x, 200.0f / 255.0f * left, 1e-5f);
    p->m_flLifetime = 2.5f;  // past its life
    EXPECT_EQ(emitter->RampAlpha(p), 0.0f);

    struct Case {
        Vector velocity;
        float dt;
        // Speed is multiplied by 0.0001 to the power of twice the step: for 0.05 that is about
        // 0.398, so 1000 falls to 398. The second case would fall to about 6 and is held at 32. A
        // particle at rest has no direction to hold, so it must skip that floor or divide by zero.
        Vector after;
    } cases[] = {
        {Vector(1000, 0, 0), 0.05f, Vector(1000.0f * std::pow(0.0001f, 0.1f), 0, 0)},
        {Vector(0, 40, 0), 0.1f, Vector(0, 32, 0)},  // held at 32 in its own direction
        {Vector(0, 0, 0), 0.1f, Vector(0, 0, 0)},    // at rest stays at rest
    };
    for (const Case& c : cases) {
        p->m_vecVelocity = c.velocity;
        emitter->RampVelocity(p, c.dt);
        EXPECT_NEAR(p->m_vecVelocity.x, c.after.x, 1e-2f);
        EXPECT_NEAR(p->m_vecVelocity.y, c.after.y, 1e-2f);
        EXPECT_NEAR(p->m_vecVelocity.z, c.after.z, 1e-2f);
    }
    // The spin slows but never below 0.5 either way.
    p->m_flRoll = 0.0f;
    p->m_flRollDelta = 4.0f;
    emitter->RampRoll(p, 0.05f);
    // The roll advances by the spin from before the slowing, 4 * 0.05 = 0.2; using the slowed spin
    // would give 0.12.
    EXPECT_NEAR(p->m_flRoll, 0.2f, 1e-6f);
    EXPECT_NEAR(p->m_flRollDelta, 4.0f * 0.6f, 1e-5f);
    p->m_flRollDelta = -0.6f;
    emitter->RampRoll(p, 0.1f);
    // The limit keeps the sign: a negative spin stops at -0.5 rather than jumping to the positive
    // side.
    EXPECT_EQ(p->m_flRollDelta, -0.5f);
}

TEST_F(GameParticleTest, TheGameEmitterFadesOverItsFarWindowAndIsWhatTheFactoriesMake) {
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("far");
    // The name shows that the engine's factory hands out the game's emitter, since the spray's
    // emitter reports a different class name.
    ASSERT_STREQ(emitter->GetClassName(), "simple_emitter");
    // At 14000 the particle is halfway through the fade and draws with alpha 127, half of 255 cut
    // to a whole number. The one at 16001 lies past the end.
    SimpleParticle* half = emitter->AddDefaultParticle(nullptr, Vector(0, 0, -14000), 100.0f, 4);
    SimpleParticle* gone = emitter->AddDefaultParticle(nullptr, Vector(0, 0, -16001), 100.0f, 4);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(gone, nullptr);
    Mesh().ClearDraws();
    NextDrawSorts(false);
    emitter->GetBinding().DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // Four vertices are one quad: the particle past the window writes none, instead of an
    // invisible one.
    ASSERT_EQ(Mesh().DrawAt(0).vertices.size(), 4u);
    EXPECT_EQ(Mesh().DrawAt(0).vertices[0].Alpha(), 127);
    EXPECT_FLOAT_EQ(Mesh().DrawAt(0).vertices[0].position[2], -14000.0f);
}

}  // namespace
