// Smoke, rocket and fire trails: the shared spawn timer, what each trail
// emits per update and when it stops, the smoke ramps, the smoke trail's
// messages to recording tools, emitters kept across a level end, and the
// shot-down rocket's sound and flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/c_smoketrail.h"
#include "effects/c_te_explosion.h"
#include "effects/dispatcheffect.h"
#include "effects/particlespawntimer.h"
#include "effects/waterworld.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/datachangedqueue.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/toolframework.h"
#include "host/netlayer.h"
#include "host/toolframework.h"
#include "render/glowoverlay.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// NaN compares false with everything, so a plain "rate <= 0" check lets it through. Infinity
// passes a "greater than zero" check. The tables below feed both to the code as rates, frame
// times, sizes and distances.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---------------------------------------------------------------------------
// The spawn timer

TEST(ParticleSpawnTimer, FiresAtItsRateCarriesTheLeftoverAndIgnoresBadRates) {
    // The loop pairs fired[i] with dts[i], so the two lists of a case must have the same length.
    // One timer runs through the whole list, which lets a case show what one update leaves for the
    // next.
    struct Case {
        const char* what;
        float rate;
        std::vector<float> dts;
        std::vector<int32_t> fired;
    };
    // A unit due exactly at the end of an update belongs to that update. Rate 2 is one unit per
    // 0.5 s: the first fires at 0, the second at 0.5 as the second quarter-second frame closes,
    // the third frame gets none, and the fourth reaches 1.0. The huge rate shows that the cap, not
    // the rate, ends the loop.
    const Case cases[] = {
        // 0.125 s apart: the first at once, the rest as the leftover carries.
        {"rate 8", 8.0f, {0.25f, 0.25f, 0.0625f, 0.0625f}, {3, 2, 0, 1}},
        {"slower than the frame", 2.0f, {0.25f, 0.25f, 0.25f, 0.25f}, {1, 1, 0, 1}},
        {"zero", 0.0f, {1.0f}, {0}},
        {"negative", -4.0f, {1.0f}, {0}},
        {"NaN", kNaN, {1.0f}, {0}},
        {"infinite", kInf, {1.0f}, {0}},
        {"absurd", 1e30f, {0.1f}, {CParticleSpawnTimer::kMaxEventsPerUpdate}},
        // A bad frame time counts as none: only the first, due at once.
        {"bad frame times", 8.0f, {kNaN, -1.0f, kInf}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CParticleSpawnTimer timer;
        // IntervalForRate turns the rate into seconds between units, so 8 becomes 0.125. With 0.0f
        // as the starting delay the first unit is already due when the first update begins.
        timer.Init(CParticleSpawnTimer::IntervalForRate(c.rate), 0.0f);
        for (size_t i = 0; i < c.dts.size(); ++i) {
            // BeginUpdate supplies the frame's time and NextEvent is then called until it returns
            // false. Draining it completely matters, because the time left over is what the next
            // update starts with.
            timer.BeginUpdate(c.dts[i]);
            int32_t fired = 0;
            while (timer.NextEvent()) ++fired;
            EXPECT_EQ(fired, c.fired[i]) << "update " << i;
        }
    }
}

// Remaining is read right after each unit fires. The units fall at 0, 0.125 and 0.25 of a 0.25 s
// update, leaving 0.25, 0.125 and 0. These values are exact in binary, so comparing the vectors
// for equality is sound. The last unit lands on the end of the update, so a full interval is left
// until the next one.
TEST(ParticleSpawnTimer, RemainingTellsHowMuchOfTheUpdateFollowsEachUnit) {
    CParticleSpawnTimer timer;
    timer.Init(0.125f, 0.0f);
    timer.BeginUpdate(0.25f);
    std::vector<float> remaining;
    while (timer.NextEvent()) remaining.push_back(timer.Remaining());
    EXPECT_EQ(remaining, (std::vector<float>{0.25f, 0.125f, 0.0f}));
    EXPECT_FLOAT_EQ(timer.TimeToNext(), 0.125f);
}

// ---------------------------------------------------------------------------
// The smoke ramps

TEST(SmokeRamps, AlphaRisesAndFallsAndRollSpeedDecaysToAFloorWithItsSign) {
    // Halfway through its life (1 s of 2) the particle is at its full start alpha, scaled from
    // 0..255 to 0..1, and at birth it is fully transparent.
    SimpleParticle p{};
    p.m_uchStartAlpha = 200;
    p.m_flDieTime = 2.0f;
    p.m_flLifetime = 1.0f;
    EXPECT_NEAR(SmokeRampAlpha(&p), 200.0f / 255.0f, 1e-5f);
    p.m_flLifetime = 0.0f;
    EXPECT_NEAR(SmokeRampAlpha(&p), 0.0f, 1e-6f);

    // roll is the value SmokeRampRoll returns, and delta_after is the roll speed it writes back
    // into the particle.
    struct Case {
        float delta, dt, roll, delta_after;
    };
    // The roll advances by the old speed before the speed decays: 10 x 0.1 gives 1.0, and then the
    // speed drops to 2. In the second row the roll moves 0.3 x 0.1 = 0.03, the speed would decay
    // to 0.06, and the floor lifts it to 0.5.
    const Case cases[] = {
        {10.0f, 0.1f, 1.0f, 2.0f},    // 10 x (1 - 0.8)
        {0.3f, 0.1f, 0.03f, 0.5f},    // decayed below the floor
        {-0.3f, 0.1f, -0.03f, -0.5f}, // the floor keeps the sign
        {0.0f, 0.1f, 0.0f, -0.5f},    // none at all turns the negative way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // The ramp changes the particle it is given, so each case needs a fresh one. The zeroed
        // roll makes the returned value equal to this step's turn alone.
        SimpleParticle q{};
        q.m_flRollDelta = c.delta;
        EXPECT_NEAR(SmokeRampRoll(&q, c.dt), c.roll, 1e-5f);
        EXPECT_NEAR(q.m_flRollDelta, c.delta_after, 1e-5f);
    }
}

// ---------------------------------------------------------------------------
// Trails in a small world

class ParticleTrailTest : public particletest::ParticleTest {
protected:
    // The base fixture must be up before the engine is bound to it. The clock values matter to the
    // tests: time 10 is what stop times and lifetimes are measured against, and a frame time above
    // zero means the game is not paused. The fixed seed makes the random sizes, colours and speeds
    // repeat from run to run.
    void SetUp() override {
        ParticleTest::SetUp();
        qmtest::BindEngineInterfaces(m_engine);
        for (const char* name : {"particle/particle_smokegrenade", "particle/particle_noisesphere",
                                 "effects/muzzleflash1", "effects/muzzleflash2", "effects/muzzleflash3",
                                 "effects/muzzleflash4", "sprites/flamelet1", "sprites/flamelet2",
                                 "sprites/flamelet3", "sprites/flamelet4", "sprites/flamelet5",
                                 "effects/fire_embers1", "effects/fire_embers2", "effects/fire_embers3"})
            m_engine.materialSystem.AddMaterial(name);
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.25f;
        m_engine.random.SetSeed(7);
    }
    // Recording is switched off first so that releasing the trails posts no tool messages. The
    // entities go next, then the queued changes are delivered, and the remaining effects are
    // cleared while the engine is still bound. The loop covers indices 1 to 7, so a test that
    // creates an entity at 8 or above must widen it.
    void TearDown() override {
        BindTools(false);
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        ParticleMgr()->RemoveAllEffects();
        qmtest::UnbindEngineInterfaces();
        ParticleTest::TearDown();
    }
    // Binding keeps a factory pair that leads to the fake engine, and unbinding keeps an empty
    // one. Init has to follow FactoryList_Keep, since it looks the tools up through the kept
    // factories. Posts are cleared last, so a test starts counting from nothing.
    void BindTools(bool bind) {
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
        m_engine.tools.ClearPosts();
    }
    // Makes a networked entity from its server class name and delivers the queued changes, so a
    // trail has already started when the pointer comes back. The result is null if the entity is
    // not a T, which is why callers assert on it. Removal goes through net.ReleaseEntity, not
    // delete.
    template <class T>
    T* Create(const char* networkClass, int32_t index, const host::ServerPropList& props = {}) {
        T* e = dynamic_cast<T*>(net.CreateEntity(networkClass, index, 1, props));
        DataChangedQueue_Deliver();
        return e;
    }
    // A missing emitter counts as -1, so it cannot pass for an emitter with no particles.
    static int32_t Count(CParticleEffect* emitter) {
        return emitter ? static_cast<int32_t>(effecttest::ParticlesOf(&emitter->GetBinding()).size()) : -1;
    }
    // The cast is unchecked, so this is for emitters whose particles are SimpleParticle. Unlike
    // Count it needs a non-null emitter.
    static std::vector<SimpleParticle*> Particles(CParticleEffect* emitter) {
        std::vector<SimpleParticle*> out;
        for (Particle* p : effecttest::ParticlesOf(&emitter->GetBinding()))
            out.push_back(static_cast<SimpleParticle*>(p));
        return out;
    }
    // Returns copies of the message trees in the order they were posted, so a test can hold on to
    // them while more messages arrive. Posts pile up until BindTools clears them, so later counts
    // include earlier messages.
    std::vector<host::ToolMessageNode> Posts(const char* name) const {
        std::vector<host::ToolMessageNode> out;
        for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts())
            if (post.tree.name == name) out.push_back(post.tree);
        return out;
    }

    // The layer is made anew with the fixture, but the entity list it fills is shared by the whole
    // process. That is why TearDown releases the entities.
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

// Key names are symbols that ignore case.
const host::ToolMessageNode* Child(const host::ToolMessageNode* node, const std::string& key) {
    // Null in gives null out, so lookups can be chained without checking each step.
    if (!node) return nullptr;
    // The sizes are compared first because std::equal reads as many characters from the child's
    // name as the key has. If names repeat, the first child wins.
    for (const host::ToolMessageNode& child : node->children)
        if (child.name.size() == key.size() &&
            std::equal(key.begin(), key.end(), child.name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return &child;
    return nullptr;
}
// A missing key and an empty value both come back as an empty string. A comparison with a
// non-empty string therefore also proves the key is there.
std::string Value(const host::ToolMessageNode* node, const std::string& key) {
    const host::ToolMessageNode* child = Child(node, key);
    return child ? child->value : "";
}

TEST_F(ParticleTrailTest, TheServerTablesFillTheTrailsAndTheirFirstUpdateStartsThem) {
    // Properties are sent for some fields and left out for others, to tell received values from
    // defaults. No Update is called here: the delivery inside Create is enough to give the trail
    // its emitter and timer.
    auto* smoke = Create<C_SmokeTrail>(
        "SmokeTrail", 1, {ServerProp::Float("m_SpawnRate", 20.0f), ServerProp::Float("m_Opacity", 0.25f),
                          ServerProp::Vec("m_StartColor", 1.0f, 0.5f, 0.0f), ServerProp::Int("m_nAttachment", 2)});
    ASSERT_NE(smoke, nullptr);
    EXPECT_FLOAT_EQ(smoke->m_SpawnRate, 20.0f);
    EXPECT_FLOAT_EQ(smoke->m_Opacity, 0.25f);
    EXPECT_EQ(smoke->m_StartColor, Vector(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(smoke->m_nAttachment, 2);
    // What the server did not send keeps the constructor's value.
    EXPECT_FLOAT_EQ(smoke->m_ParticleLifetime, 5.0f);
    EXPECT_FLOAT_EQ(smoke->m_EndSize, 55.0f);
    EXPECT_EQ(smoke->m_bEmit, 1);
    ASSERT_NE(smoke->Emitter(), nullptr);
    EXPECT_STREQ(smoke->Emitter()->DebugName(), "smokeTrail");
    EXPECT_FLOAT_EQ(smoke->Emitter()->NearFadeStart(), 64.0f);
    EXPECT_FLOAT_EQ(smoke->Emitter()->NearFadeEnd(), 128.0f);
    // Twenty particles a second is one every 1/20 s, so the timer was set up from the rate the
    // server sent and not from the default.
    EXPECT_FLOAT_EQ(smoke->SpawnTimer().Interval(), 0.05f);
    EXPECT_EQ(smoke->ParticleManager(), ParticleMgr());
    EXPECT_EQ(smoke->GetBinding().GetMgr(), ParticleMgr());

    auto* rocket = Create<C_RocketTrail>("RocketTrail", 2,
                                         {ServerProp::Int("m_bDamaged", 1), ServerProp::Float("m_flFlareScale", 3.0f)});
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->m_bDamaged, 1);
    EXPECT_FLOAT_EQ(rocket->m_flFlareScale, 3.0f);
    EXPECT_EQ(rocket->m_nAttachment, -1);
    ASSERT_NE(rocket->Emitter(), nullptr);

    auto* fire = Create<C_FireTrail>("CFireTrail", 3, {ServerProp::Float("m_flLifetime", 30.0f)});
    ASSERT_NE(fire, nullptr);
    EXPECT_FLOAT_EQ(fire->m_flLifetime, 30.0f);
    ASSERT_NE(fire->SmokeEmitter(), nullptr);
    EXPECT_STREQ(fire->SmokeEmitter()->DebugName(), "FireTrail_Smoke");
    // Valid material indices run from 0 to 9. An index past the end gives null and does not read
    // beyond the table.
    EXPECT_NE(fire->Material(9), nullptr);
    EXPECT_EQ(fire->Material(10), nullptr);
}

// Particles are counted as differences between frames, which works because nothing here simulates
// or removes them. At 0.1 s apart the first 0.25 s frame holds units at 0, 0.1 and 0.2. The next
// are due at 0.3, 0.4 and 0.5, and rounding decides whether the one at 0.5 falls in this frame or
// the next.
TEST_F(ParticleTrailTest, ASmokeTrailEmitsTwoOrThreeAFrameAtRateTenAndStopsAtItsStopTime) {
    auto* smoke = Create<C_SmokeTrail>("SmokeTrail", 1);
    ASSERT_NE(smoke, nullptr);
    std::vector<int32_t> perFrame;
    int32_t before = 0;
    for (int32_t frame = 0; frame < 8; ++frame) {
        smoke->Update(0.25f);
        const int32_t now = Count(smoke->Emitter());
        perFrame.push_back(now - before);
        before = now;
    }
    EXPECT_EQ(perFrame.front(), 3) << "the first comes at once";
    for (int32_t n : perFrame) EXPECT_TRUE(n == 2 || n == 3) << n;
    // Two seconds at ten a second, plus the one at once, give or take the
    // rounding of the carried timer.
    EXPECT_GE(before, 20);
    EXPECT_LE(before, 21);

    // The clock stands at 10. A stop time of 0 means no stop, a stop time equal to the clock
    // already counts as stopped, and a cleared emit flag wins even with no stop time set.
    struct Case {
        const char* what;
        float stopTime;
        uint8_t emit;
        bool emits;
    };
    const Case cases[] = {
        {"never stops", 0.0f, 1, true},      {"stops later", 11.0f, 1, true},
        {"stopped now", 10.0f, 1, false},    {"stopped before", 9.0f, 1, false},
        {"not emitting", 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smoke->m_StopEmitTime = c.stopTime;
        smoke->m_bEmit = c.emit;
        // An update of 0.25 s at ten a second makes at least two particles, so a trail that is
        // emitting must raise the count.
        const int32_t start = Count(smoke->Emitter());
        smoke->Update(0.25f);
        EXPECT_EQ(Count(smoke->Emitter()) > start, c.emits);
        EXPECT_EQ(smoke->IsEmittingNow(), c.emits);
    }
}

TEST_F(ParticleTrailTest, RatesAtOrBelowZeroOrNotFiniteEmitNoSmokeAndNoUpdatePassesTheBudget) {
    const float rates[] = {0.0f, -10.0f, kNaN, kInf, 1e30f};
    int32_t index = 1;
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        // Trails from earlier rates stay alive under their own indices. Clearing the effects
        // before the next trail is made keeps them out of its run.
        ParticleMgr()->RemoveAllEffects();
        auto* smoke = Create<C_SmokeTrail>("SmokeTrail", index++, {ServerProp::Float("m_SpawnRate", rate)});
        ASSERT_NE(smoke, nullptr);
        smoke->Update(0.25f);
        const int32_t made = Count(smoke->Emitter());
        // Only the huge rate is finite and positive, so it alone fills the particle budget. NaN is
        // unequal to everything and lands in the zero branch with the others.
        if (rate == 1e30f)
            EXPECT_EQ(made, kMaxTotalParticles);
        else
            EXPECT_EQ(made, 0);
        EXPECT_LE(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
    }
}

TEST_F(ParticleTrailTest, SmokeParticlesTakeTheTrailsLookAndStartWhereTheTrailWasDuringTheFrame) {
    // Zero spawn radius and zero random speed, with equal directed limits, take chance out of
    // position and velocity. Rate 8 over a 0.25 s update gives three particles. Sizes, opacity and
    // colour are picked to hit truncation, the byte limit and the random spread.
    auto* smoke = Create<C_SmokeTrail>(
        "SmokeTrail", 1,
        {ServerProp::Float("m_SpawnRate", 8.0f), ServerProp::Float("m_ParticleLifetime", 3.0f),
         ServerProp::Float("m_StartSize", 20.7f), ServerProp::Float("m_EndSize", 300.0f),
         ServerProp::Float("m_SpawnRadius", 0.0f), ServerProp::Float("m_MinSpeed", 0.0f),
         ServerProp::Float("m_MaxSpeed", 0.0f), ServerProp::Float("m_MinDirectedSpeed", 10.0f),
         ServerProp::Float("m_MaxDirectedSpeed", 10.0f), ServerProp::Float("m_Opacity", 0.6f),
         ServerProp::Vec("m_StartColor", 0.5f, 0.25f, 0.0f)});
    ASSERT_NE(smoke, nullptr);
    smoke->SetWorldPosition(Vector(100, 0, 0));
    smoke->SetWorldVelocity(Vector(40, 0, 0));
    smoke->Update(0.25f);
    const std::vector<SimpleParticle*> made = Particles(smoke->Emitter());
    ASSERT_EQ(made.size(), 3u);
    // The test does not rely on the order in which the emitter lists its particles, so the
    // positions are collected and sorted before they are compared.
    std::vector<float> xs;
    for (const SimpleParticle* p : made) {
        xs.push_back(p->m_Pos.x);
        EXPECT_FLOAT_EQ(p->m_flDieTime, 3.0f);
        // Sizes are stored as bytes: 20.7 loses its fraction and 300 is held at 255 instead of
        // wrapping round to 44.
        EXPECT_EQ(p->m_uchStartSize, 20);
        EXPECT_EQ(p->m_uchEndSize, 255);
        EXPECT_EQ(p->m_uchEndAlpha, 0);
        // 0.75..1.25 of the opacity.
        EXPECT_GE(p->m_uchStartAlpha, static_cast<int>(0.45f * 255.0f) - 1);
        EXPECT_LE(p->m_uchStartAlpha, static_cast<int>(0.75f * 255.0f) + 1);
        // Shifted by up to a fifth of the largest component, in proportion.
        EXPECT_GE(p->m_uchColor[0], static_cast<int>(0.3f * 255.0f) - 1);
        EXPECT_LE(p->m_uchColor[0], static_cast<int>(0.7f * 255.0f) + 1);
        // Green was half of red at the start and keeps that ratio after the shift. The margin of
        // one allows for both channels being cut to whole numbers.
        EXPECT_NEAR(p->m_uchColor[1], p->m_uchColor[0] / 2, 1);
        EXPECT_EQ(p->m_uchColor[2], 0);
        // Forward along the trail's facing only.
        EXPECT_NEAR(p->m_vecVelocity.x, 10.0f, 1e-4f);
        EXPECT_GE(p->m_flRoll, 0.0f);
        EXPECT_LE(p->m_flRoll, 360.0f);
    }
    // One frame ago it was at 90; the particles sit where it passed when
    // each came due: 90, 95 and 100.
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 90.0f, 1e-3f);
    EXPECT_NEAR(xs[1], 95.0f, 1e-3f);
    EXPECT_NEAR(xs[2], 100.0f, 1e-3f);

    // A black start colour has no largest component: it stays black.
    smoke->m_StartColor = Vector(0, 0, 0);
    // The first three particles are still in the emitter. Their green is at least about 0.15 x 255
    // = 38, so the test for zero green below passes them over.
    smoke->Update(0.25f);
    for (const SimpleParticle* p : Particles(smoke->Emitter()))
        if (p->m_flLifetime == 0.0f && p->m_uchColor[1] == 0) {
            EXPECT_EQ(p->m_uchColor[0], 0);
        }
}

TEST_F(ParticleTrailTest, ARocketLaysOneSmokeParticlePerHalfStartSizeUpToFiftyAndNoneWhilePaused) {
    struct Case {
        const char* what;
        float distance, startSize;
        int32_t expected;
    };
    // One particle is laid per half start size, so size 10 means one every 5 units: 40 / 5 = 8, 4
    // / 5 rounds down to 0, and 1000 / 5 = 200 is held at 50. Size 0 would divide by zero, so any
    // movement gives the cap and standing still gives none. NaN and negative sizes give none.
    const Case counts[] = {
        {"1000 units, size 10", 1000.0f, 10.0f, 50}, {"40 units, size 10", 40.0f, 10.0f, 8},
        {"4 units, size 10", 4.0f, 10.0f, 0},        {"moved, size 0", 100.0f, 0.0f, 50},
        {"still, size 0", 0.0f, 0.0f, 0},            {"NaN size", 100.0f, kNaN, 0},
        {"negative size", 100.0f, -10.0f, 0},        {"infinite jump", kInf, 10.0f, 50},
    };
    for (const Case& c : counts) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(C_RocketTrail::SmokeCountForDistance(c.distance, c.startSize), c.expected);
    }

    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        ParticleMgr()->RemoveAllEffects();
        // The first rocket is still alive at index 1 on the second pass, so the paused one takes
        // index 2.
        auto* rocket = Create<C_RocketTrail>(
            "RocketTrail", paused ? 2 : 1,
            {ServerProp::Float("m_StartSize", 10.0f), ServerProp::Float("m_flFlareScale", 2.0f),
             ServerProp::Float("m_ParticleLifetime", 1.0f)});
        ASSERT_NE(rocket, nullptr);
        // Pausing shows as a zero frame time in the globals. Update still gets 0.1 in both passes,
        // so it is the global value that holds the rocket back.
        m_engine.globals.frametime = paused ? 0.0f : 0.1f;
        // Created at the origin and then moved, the rocket has 1000 units to cover on its first
        // update, far more than fifty particles need at size 10.
        rocket->SetWorldPosition(Vector(1000, 0, 0));
        rocket->Update(0.1f);
        const std::vector<SimpleParticle*> smoke = Particles(rocket->Emitter());
        // The flare is an effect of its own, found by name, and its particles are not in the
        // trail's emitter.
        const int32_t flares = static_cast<int32_t>(effecttest::ParticlesNamed("MuzzleFlash").size());
        if (paused) {
            EXPECT_TRUE(smoke.empty());
            EXPECT_EQ(flares, 0);
            continue;
        }
        ASSERT_EQ(smoke.size(), 50u);
        EXPECT_EQ(flares, 8);
        // Evenly along the path, the last at the rocket.
        float farthest = 0.0f;
        for (const SimpleParticle* p : smoke) {
            farthest = std::max(farthest, p->m_Pos.x);
            // With m_ParticleLifetime at 1 the smoke lives for 1.9 to 2.1 s. The sizes 7 to 12 fit
            // a start size of 10 varied by a quarter either way and cut to whole numbers.
            EXPECT_GE(p->m_flDieTime, 1.9f);
            EXPECT_LE(p->m_flDieTime, 2.1f);
            EXPECT_GE(p->m_uchStartSize, 7);
            EXPECT_LE(p->m_uchStartSize, 12);
        }
        EXPECT_NEAR(farthest, 1000.0f, 1e-2f);
        // Standing still afterwards lays no more smoke.
        rocket->Update(0.1f);
        // Smoke depends on the distance from where the last update left the rocket, which is now
        // zero. The count stays at fifty because nothing has aged the first batch.
        EXPECT_EQ(Particles(rocket->Emitter()).size(), 50u);
    }
}

// The emit flag governs the smoke alone. The flare and the damage fire are separate effects with
// eight particles each, and they appear even with m_bEmit at 0.
TEST_F(ParticleTrailTest, ADamagedRocketBurnsAndAStoppedOneStillShowsItsFlare) {
    auto* rocket = Create<C_RocketTrail>("RocketTrail", 1,
                                         {ServerProp::Int("m_bDamaged", 1), ServerProp::Int("m_bEmit", 0),
                                          ServerProp::Float("m_flFlareScale", 1.0f)});
    ASSERT_NE(rocket, nullptr);
    m_engine.globals.frametime = 0.1f;
    rocket->SetWorldPosition(Vector(500, 0, 0));
    rocket->Update(0.1f);
    EXPECT_TRUE(Particles(rocket->Emitter()).empty()) << "no smoke while not emitting";
    EXPECT_EQ(effecttest::ParticlesNamed("MuzzleFlash").size(), 8u);
    const std::vector<Particle*> fire = effecttest::ParticlesNamed("C_RocketTrail::damaged");
    ASSERT_EQ(fire.size(), 8u);
    for (Particle* it : fire) {
        const auto* p = static_cast<SimpleParticle*>(it);
        EXPECT_FLOAT_EQ(p->m_flDieTime, 0.25f);
        EXPECT_EQ(p->m_uchStartSize, 8);
        EXPECT_EQ(p->m_uchEndSize, 32);
        // The fire is scattered within 8 units of the rocket along x, so it burns at the rocket's
        // present place and not along the path it flew.
        EXPECT_LE(std::fabs(p->m_Pos.x - 500.0f), 8.0f);
    }
    // The flare and the fire hold no reference: they go when their particles
    // do. Paused, the rocket adds no more meanwhile.
    m_engine.globals.frametime = 0.0f;
    // Five steps of 0.1 s outlast the fire's 0.25 s life. Once its particles are gone, an effect
    // nobody refers to is removed by the manager.
    for (int32_t i = 0; i < 5; ++i) ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(effecttest::CountEffectsNamed("MuzzleFlash"), 0);
    EXPECT_EQ(effecttest::CountEffectsNamed("C_RocketTrail::damaged"), 0);
}

TEST_F(ParticleTrailTest, AFireTrailEmitsAFlamePerFourUnitsMovedBetweenOneAndThirtyTwoAndOneSmoke) {
    struct Case {
        float moved;
        int32_t flames;
    };
    // One flame is made for every 4 units moved, held between 1 and 32. Moving 2 units would give
    // none and is raised to 1, 40 / 4 gives 10, and 1000 / 4 = 250 is cut to 32.
    const Case cases[] = {{0.0f, 1}, {2.0f, 1}, {40.0f, 10}, {1000.0f, 32}};
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        ParticleMgr()->RemoveAllEffects();
        auto* fire = Create<C_FireTrail>("CFireTrail", index++);
        ASSERT_NE(fire, nullptr);
        fire->SetWorldPosition(Vector(c.moved, 0, 0));
        fire->Update(0.1f);
        int32_t flames = 0, smoke = 0;
        for (SimpleParticle* p : Particles(fire->SmokeEmitter())) {
            // Flames and smoke share one emitter, so start alpha tells them apart: 255 for a flame
            // and 64 for smoke.
            if (p->m_uchStartAlpha == 255) {
                ++flames;
                EXPECT_FLOAT_EQ(p->m_flDieTime, 0.5f);
                EXPECT_GE(p->m_vecVelocity.z, 50.0f);
                // Flames draw their picture from materials 5 to 9. Which of them is random, so the
                // test accepts all five.
                const bool flamelet = p->m_pSubTexture == fire->Material(5) || p->m_pSubTexture == fire->Material(6) ||
                                      p->m_pSubTexture == fire->Material(7) || p->m_pSubTexture == fire->Material(8) ||
                                      p->m_pSubTexture == fire->Material(9);
                EXPECT_TRUE(flamelet);
            } else {
                ++smoke;
                EXPECT_EQ(p->m_uchStartAlpha, 64);
                EXPECT_EQ(p->m_uchColor[0], 127);
                // The end size is 2.5 times the start size. Both are stored as whole bytes, hence
                // the margin of one.
                EXPECT_NEAR(p->m_uchEndSize, p->m_uchStartSize * 2.5f, 1.0f);
            }
        }
        EXPECT_EQ(flames, c.flames);
        EXPECT_EQ(smoke, 1);
    }
    // A trail past its lifetime emits nothing.
    ParticleMgr()->RemoveAllEffects();
    // This trail is created at time 10 with a lifetime of 5 and already counts as expired. The
    // trails above ran at the same clock time with the default lifetime and did emit.
    auto* old = Create<C_FireTrail>("CFireTrail", 6, {ServerProp::Float("m_flLifetime", 5.0f)});
    ASSERT_NE(old, nullptr);
    old->Update(0.1f);
    EXPECT_TRUE(Particles(old->SmokeEmitter()).empty());
}

TEST_F(ParticleTrailTest, ASmokeTrailOnAParentTellsRecordingToolsOfItsEmitterEveryFrameAndAtItsEnd) {
    // The parent takes index 1 and the trail index 2. The messages checked below carry these two
    // numbers to say which entity they mean.
    auto* parent = Create<C_BaseParticleEntity>("CBaseParticleEntity", 1);
    auto* smoke = Create<C_SmokeTrail>(
        "SmokeTrail", 2,
        {ServerProp::Float("m_SpawnRate", 12.0f), ServerProp::Float("m_Opacity", 0.5f),
         ServerProp::Float("m_SpawnRadius", 3.0f), ServerProp::Int("m_nAttachment", 2),
         ServerProp::Vec("m_StartColor", 0.5f, 2.0f, 0.0f), ServerProp::Float("m_MinDirectedSpeed", 5.0f)});
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(smoke, nullptr);
    parent->SetWorldPosition(Vector(1, 2, 3));

    // Not recording, or recording without a parent: nothing is said.
    smoke->FinishToolRecord(nullptr);
    BindTools(true);
    smoke->FinishToolRecord(nullptr);
    EXPECT_TRUE(m_engine.tools.Posts().empty());

    smoke->SetNetworkMoveParent(parent);
    // Recording the trail for the first time uses up this id and moves the counter on by one, so
    // it has to be read before the call.
    const int32_t firstId = ParticleMgr()->m_nCurrentParticleSystemId;
    smoke->FinishToolRecord(nullptr);
    const std::vector<host::ToolMessageNode> creates = Posts("ParticleSystem_Create");
    ASSERT_EQ(creates.size(), 1u);
    const host::ToolMessageNode& create = creates[0];
    EXPECT_EQ(smoke->Emitter()->m_nToolParticleEffectId, firstId);
    EXPECT_EQ(ParticleMgr()->m_nCurrentParticleSystemId, firstId + 1);
    EXPECT_EQ(Value(&create, "name"), "C_SmokeTrail");
    EXPECT_EQ(Value(&create, "id"), std::to_string(firstId));
    EXPECT_EQ(Value(&create, "time"), "10");
    const host::ToolMessageNode* random = Child(&create, "DmeRandomEmitter");
    ASSERT_NE(random, nullptr);
    // The count is the spawn rate in particles per second, as sent from the server.
    EXPECT_EQ(Value(random, "count"), "12");
    EXPECT_EQ(Value(random, "duration"), "-1");
    EXPECT_EQ(Value(random, "active"), "1");
    const char* const kMaterials[2] = {"particle/particle_smokegrenade", "particle/particle_noisesphere"};
    // The tools get one emitter for each smoke material, each taking half of the particles. Apart
    // from the material, both are expected to carry the same settings.
    for (int32_t e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const host::ToolMessageNode* emitter = Child(random, e == 0 ? "emitter1" : "emitter2");
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(Value(emitter, "randomamount"), "0.5");
        const host::ToolMessageNode* sprites = Child(emitter, "DmeSpriteEmitter");
        ASSERT_NE(sprites, nullptr);
        EXPECT_EQ(Value(sprites, "material"), kMaterials[e]);
        const host::ToolMessageNode* init = Child(sprites, "initializers");
        ASSERT_NE(init, nullptr);
        // The names are compared as an ordered list, so adding, dropping or moving an initializer
        // in the message fails here.
        std::vector<std::string> order;
        for (const host::ToolMessageNode& child : init->children) order.push_back(child.name);
        EXPECT_EQ(order, (std::vector<std::string>{
                             "DmePositionPointToEntityInitializer", "DmeRandomLifetimeInitializer",
                             "DmeAttachmentVelocityInitializer", "DmeRandomRollInitializer",
                             "DmeRandomRollSpeedInitializer", "DmeRandomValueColorInitializer",
                             "DmeRandomAlphaInitializer", "DmeRandomSizeInitializer"}));
        const host::ToolMessageNode* position = Child(init, "DmePositionPointToEntityInitializer");
        const host::ToolMessageNode* entindex = Child(position, "entindex");
        ASSERT_NE(entindex, nullptr);
        EXPECT_TRUE(entindex->isPointer);
        EXPECT_EQ(entindex->pointer, 1u) << "the parent's index, not an address";
        EXPECT_EQ(Value(position, "attachmentIndex"), "2");
        EXPECT_EQ(Value(position, "randomDist"), "3");
        // These are the coordinates given to the parent above. The trail itself was not moved, so
        // it sits where its parent does.
        EXPECT_EQ(Value(position, "startx"), "1");
        EXPECT_EQ(Value(position, "startz"), "3");
        const host::ToolMessageNode* velocity = Child(init, "DmeAttachmentVelocityInitializer");
        // Position follows the parent, but velocity refers to the trail's own index, 2. The two
        // must not be mixed up when the message is changed.
        EXPECT_EQ(Child(velocity, "entindex")->pointer, 2u);
        EXPECT_EQ(Value(velocity, "minAttachmentSpeed"), "5");
        EXPECT_EQ(Value(velocity, "maxRandomSpeed"), "4");
        const host::ToolMessageNode* alpha = Child(init, "DmeRandomAlphaInitializer");
        // The factors are 0.75 x 255 and 1.25 x 255, the same spread the particles' start alpha
        // has. The results 95.625 and 159.375 are cut to whole numbers.
        EXPECT_EQ(Value(alpha, "minEndAlpha"), "95");   // 0.5 x 191.25
        EXPECT_EQ(Value(alpha, "maxEndAlpha"), "159");  // 0.5 x 318.75
        const host::ToolMessageNode* updaters = Child(sprites, "updaters");
        ASSERT_NE(updaters, nullptr);
        EXPECT_EQ(updaters->children.size(), 6u);
        const host::ToolMessageNode* attenuate = Child(updaters, "DmeRollSpeedAttenuateUpdater");
        // This is the decay from the smoke roll ramp for one step of 1/30 s: 1 - 8 / 30 = 0.7333.
        // If the ramp's rate changes, this value has to change with it.
        EXPECT_NEAR(std::stod(Value(attenuate, "attenuation")), 0.73333335, 1e-6);
        EXPECT_NEAR(std::stod(Value(attenuate, "attenuationTme")), 0.033333335, 1e-6);
    }

    // Later frames: only whether the emitter runs.
    smoke->m_StopEmitTime = 5.0f;
    smoke->FinishToolRecord(nullptr);
    std::vector<host::ToolMessageNode> activations = Posts("ParticleSystem_ActivateEmitter");
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(Value(&activations[0], "id"), std::to_string(firstId));
    EXPECT_EQ(Value(&activations[0], "emitter"), "0");
    EXPECT_EQ(Value(&activations[0], "active"), "0");
    EXPECT_EQ(Posts("ParticleSystem_Create").size(), 1u);

    // Gone while recording: the emitter is switched off for the tools.
    net.ReleaseEntity(2);
    // The posts were not cleared, so the list now holds the message from the stopped frame
    // followed by the one sent when the trail went away.
    DataChangedQueue_Deliver();
    activations = Posts("ParticleSystem_ActivateEmitter");
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(Value(&activations[1], "active"), "0");
    EXPECT_EQ(Value(&activations[1], "id"), std::to_string(firstId));
}

TEST_F(ParticleTrailTest, TrailEmittersOutliveALevelEndUntilTheTrailLetsThemGo) {
    auto* smoke = Create<C_SmokeTrail>("SmokeTrail", 1);
    auto* fire = Create<C_FireTrail>("CFireTrail", 2);
    auto* rocket = Create<C_RocketTrail>("RocketTrail", 3);
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(fire, nullptr);
    ASSERT_NE(rocket, nullptr);
    smoke->Update(0.25f);
    // Counts effects that still exist, whether or not the manager lists them. EffectCount below
    // covers just the listed ones, and the difference between the two is what this test is about.
    const int32_t liveBefore = CParticleEffect::LiveCount();
    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    // The counted emitters are unlisted but whole: the trails may still use them.
    EXPECT_EQ(CParticleEffect::LiveCount(), liveBefore);
    // Each trail is updated through the emitter it still holds. If clearing the manager had
    // destroyed the emitters, these calls would use freed memory.
    smoke->Update(0.25f);
    fire->Update(0.25f);
    m_engine.globals.frametime = 0.1f;
    rocket->Update(0.1f);
    for (int32_t i = 1; i <= 3; ++i) net.ReleaseEntity(i);
    DataChangedQueue_Deliver();
    // The updates above may have made new effects of their own, such as the rocket's flare.
    // Clearing again removes them, so the count can only fall below the earlier one if the
    // released trails also gave up their emitters.
    ParticleMgr()->RemoveAllEffects();
    EXPECT_LT(CParticleEffect::LiveCount(), liveBefore);
}

// ---------------------------------------------------------------------------
// The shot-down rocket

class ShotDownTest : public watertest::WaterWorldTest {
protected:
    // The sound script must be registered before the effect is dispatched, so that its name can be
    // looked up. The glow overlay system is shared between tests and is emptied here, so the flash
    // count starts from zero.
    void SetUp() override {
        WaterWorldTest::SetUp();
        host::SoundScriptEntry entry;
        entry.name = "Missile.ShotDown";
        entry.waves = {"Missile.ShotDown.wav"};
        m_engine.soundEmitter.AddScript(entry);
        GlowOverlaySystem().LevelShutdownAfterEntities();
    }
    // Overlays go before the base fixture is torn down, so none is left in the shared list for the
    // next test.
    void TearDown() override {
        GlowOverlaySystem().LevelShutdownAfterEntities();
        WaterWorldTest::TearDown();
    }
};

TEST_F(ShotDownTest, AShotDownRocketPlaysItsSoundAndASmallWarmFlashAtTheOrigin) {
    CEffectData data;
    data.m_vOrigin = Vector(10, 20, 30);
    // The effect is reached by its registered name, so this also checks that a handler for
    // "RPGShotDown" is there.
    DispatchEffect("RPGShotDown", data);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"Missile.ShotDown"});
    std::vector<CExplosionOverlay*> flashes;
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    // The overlays form a linked list addressed by index, so the walk goes from Head through Next
    // to InvalidIndex. The cast skips overlays of other kinds.
    for (uint16_t i = list.Head(); i != list.InvalidIndex(); i = list.Next(i))
        if (auto* flash = dynamic_cast<CExplosionOverlay*>(list[i])) flashes.push_back(flash);
    ASSERT_EQ(flashes.size(), 1u);
    const CExplosionOverlay* flash = flashes[0];
    EXPECT_EQ(flash->m_vPos, Vector(10, 20, 30));
    EXPECT_EQ(flash->m_nSprites, 1);
    EXPECT_EQ(flash->m_vecBaseColor, Vector(1.0f, 0.9f, 0.7f));
    // The flash is a single sprite, twice as wide as it is high.
    EXPECT_FLOAT_EQ(flash->m_Sprites[0].horzSize, 0.01f);
    EXPECT_FLOAT_EQ(flash->m_Sprites[0].vertSize, 0.005f);
    // No frame has run since the dispatch, so the flash is still at the start of its life.
    EXPECT_FLOAT_EQ(flash->m_flTime, 0.0f);
}

}  // namespace
