// Weather volumes: density from the render alpha, the emission square and
// its height, drops under roofs and skies, how rain and snow die and
// splash, the streaks drawn in view space, the live-drop cap, ash, and the
// test volume that "r_RainHack" puts up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../frame/networld.h"
#include "effects/clientsideeffects.h"
#include "effects/particlemgr.h"
#include "effects/precipitation.h"
#include "entities/c_baseplayer.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "host/traceworld.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"
#include "trellis/trellis.h"

namespace {

using host::ServerProp;

// Adds nothing to the player class; the fixture holds one by value and makes it the local player
// that the emission square follows.
class Walker : public C_BasePlayer {};

// Volumes arrive through the fake network layer as they would from a server, and the tests then
// call their steps directly: emission, the step of a single drop, a whole Simulate or a Render.
// The player stands at the origin in still air, so expected positions can be read as plain
// offsets. Console variables and the weather wind are globals shared by the tests, which is why
// setup and teardown put them back.
class PrecipitationTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // The global interfaces are pointed at the fake engine before the particle manager starts
        // and before a volume looks up its materials.
        materials = &m_engine->materialSystem;
        g_pEngineTrace = &m_engine->trace;
        // Volumes are entities the ash's view test clips against.
        m_engine->trace.AttachEntityList(&ClientEntityList());
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine->materialSystem);
        // Kept so that the drawing test can check which material the streaks use.
        m_rain = m_engine->materialSystem.AddMaterial("particle/rain");
        m_engine->materialSystem.AddMaterial("particle/snow");
        for (const char* name :
             {"effects/fleck_ash1", "effects/fleck_ash2", "effects/fleck_ash3", "effects/ember_swirling001"})
            m_engine->materialSystem.AddMaterial(name);
        m_engine->globals.curtime = 100.0f;
        // One step of 0.05 s, the same time most tests pass to EmitParticles.
        m_engine->globals.frametime = 0.05f;
        m_player.SetWorldPosition(Vector(0, 0, 0));
        C_BasePlayer::SetLocalPlayer(&m_player);
        // The wind is a plain global that some tests change, so it is cleared here before each
        // test.
        g_WeatherWind = Vector(0, 0, 0);
        // Spawn points, masses and sideways speeds are random; a fixed seed makes them repeat.
        RandomSeed(17);
    }
    // The local player pointer is cleared before the fixture's own player goes away. The base
    // teardown runs while the trace list and particle manager are still in place, so whatever it
    // destroys can still reach them. The fake engine is used after that call, so the base teardown
    // must leave it alive.
    void TearDown() override {
        for (ConVar* v : {&r_RainRadius, &r_RainSplashPercentage, &r_RainHack, &r_DrawRain, &r_RainProfile,
                          &r_rainwidth, &cl_windspeed})
            v->ResetToDefault();
        C_BasePlayer::SetLocalPlayer(nullptr);
        // Splash ripples hold this engine's materials.
        ClientSideEffects().RemoveAllEffects();
        NetWorld::TearDown();
        m_engine->trace.AttachEntityList(nullptr);
        ParticleMgr()->Term();
        g_pEngineTrace = nullptr;
        materials = nullptr;
    }

    // A volume from the server with the box, type and render alpha.
    CClient_Precipitation* Create(int32_t type, const Vector& mins, const Vector& maxs, int32_t alpha = 255,
                                  int32_t slot = 5) {
        // The alpha travels in the top byte of the render colour, so 51 is sent as 0x33FFFFFF. It
        // is shifted as an unsigned value because 255 << 24 does not fit a signed 32-bit integer.
        // The result is null if the class is not the expected one. A test that keeps two volumes
        // alive must give them different slots.
        auto* e = dynamic_cast<CClient_Precipitation*>(m_net.CreateEntity(
            "CPrecipitation", slot, 1,
            {ServerProp::Table(
                 "baseclass",
                 {ServerProp::Int("m_clrRender", static_cast<int32_t>(static_cast<uint32_t>(alpha) << 24 | 0xFFFFFF)),
                  ServerProp::Table("m_Collision", {ServerProp::Vec("m_vecMins", mins.x, mins.y, mins.z),
                                                    ServerProp::Vec("m_vecMaxs", maxs.x, maxs.y, maxs.z),
                                                    ServerProp::Int("m_nSolidType", 2),
                                                    // a volume, not a wall: traces pass through
                                                    ServerProp::Int("m_usSolidFlags", 4)})}),
             ServerProp::Int("m_nPrecipType", type)}));
        // The volume takes in its properties when the change is delivered, so this comes before a
        // caller looks at its density or box.
        DataChangedQueue_Deliver();
        return e;
    }
    // A box around the player, much wider than the emission square.
    CClient_Precipitation* Rain(int32_t alpha = 255) {
        // The top at 1000 is above the limit of 512 units over the player, so drops from this
        // volume start at 512.
        return Create(PRECIPITATION_TYPE_RAIN, Vector(-4000, -4000, -100), Vector(4000, 4000, 1000), alpha);
    }

    Walker m_player;
    host::FakeMaterial* m_rain = nullptr;
};

// ============================================================================
// Emission
// ============================================================================

TEST_F(PrecipitationTest, TheRenderAlphaSetsTheDensityAndTheSquareEmitsItsShare) {
    // Density is the alpha's share of 0.001: 51 / 255 = 0.2 gives 0.0002.
    struct Case {
        int32_t alpha;
        float density;
    } cases[] = {{255, 0.001f}, {0, 0.0f}, {51, 0.0002f}};
    for (const Case& c : cases) {
        CClient_Precipitation* e = Rain(c.alpha);
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(e->m_flDensity, c.density, 1e-9f) << c.alpha;
        // Frees the default slot, which the next volume uses again.
        m_net.ReleaseEntity(5);
    }

    // 1500 x 1500 x 0.001 x 0.05 s = 112.5: 112 now and the half carried.
    CClient_Precipitation* e = Rain(255);
    e->Precache();
    // Emission is called directly instead of through Simulate, so no drop can move or die between
    // the counts.
    e->EmitParticles(0.05f);
    EXPECT_EQ(e->LiveDrops(), 112);
    EXPECT_NEAR(e->m_Remainder, 0.5f, 1e-3f);
    e->EmitParticles(0.05f);
    // 112.5 new drops and the carried half make 113, so the total is 225 and nothing is left over.
    EXPECT_EQ(e->LiveDrops(), 225);
    // Frame time counts up to 0.075 s only.
    e->EmitParticles(10.0f);
    // Ten seconds count as 0.075: 1500 x 1500 x 0.001 x 0.075 = 168.75, which makes 168 whole
    // drops.
    EXPECT_EQ(e->LiveDrops(), 225 + 168);

    CClient_Precipitation* dry = Create(PRECIPITATION_TYPE_RAIN, Vector(-4000, -4000, -100),
                                        Vector(4000, 4000, 1000), 0, 6);
    // Starts just short of a whole drop. With a density of zero nothing is added, so the carried
    // part must never turn into a drop.
    dry->m_Remainder = 0.9f;
    dry->EmitParticles(0.05f);
    dry->EmitParticles(0.05f);
    EXPECT_EQ(dry->LiveDrops(), 0);
}

TEST_F(PrecipitationTest, TheEmissionSquareFollowsThePlayerAndTheVolume) {
    // The square reaches 750 units from the player each way and is cut to the volume's box. Its
    // height is the lower of the volume's top and 512 units above the player. In the clipped case
    // x runs from -200 to 750 and y from 100 to 750, giving a size of 950 by 650. The last two
    // boxes begin at x = 800 or end at y = -760, just outside the square.
    struct Case {
        const char* what;
        Vector boxMins, boxMaxs;
        bool emits;
        Vector mins, size;
    } cases[] = {
        {"tall volume: from 512 above the player", Vector(-4000, -4000, 0), Vector(4000, 4000, 5000), true,
         Vector(-750, -750, 512), Vector(1500, 1500, 0)},
        {"low roof: from the volume's top", Vector(-4000, -4000, 0), Vector(4000, 4000, 300), true,
         Vector(-750, -750, 300), Vector(1500, 1500, 0)},
        {"clipped to the volume", Vector(-200, 100, 0), Vector(4000, 4000, 300), true, Vector(-200, 100, 300),
         Vector(950, 650, 0)},
        {"wholly beside it in x", Vector(800, -4000, 0), Vector(4000, 4000, 300), false, Vector(), Vector()},
        {"wholly beside it in y", Vector(-4000, -9000, 0), Vector(4000, -760, 300), false, Vector(), Vector()},
    };
    int32_t slot = 5;
    for (const Case& c : cases) {
        // The volumes stay alive through the loop, so each case takes the next slot.
        CClient_Precipitation* e = Create(PRECIPITATION_TYPE_RAIN, c.boxMins, c.boxMaxs, 255, slot++);
        ASSERT_NE(e, nullptr);
        Vector mins, size;
        ASSERT_EQ(e->ComputeEmissionArea(mins, size), c.emits) << c.what;
        // Without a square, emission must make nothing either; the corner and size have no
        // expected values then and are not compared.
        if (!c.emits) {
            e->EmitParticles(0.05f);
            EXPECT_EQ(e->LiveDrops(), 0) << c.what;
            continue;
        }
        EXPECT_FLOAT_EQ(mins.x, c.mins.x) << c.what;
        EXPECT_FLOAT_EQ(mins.y, c.mins.y) << c.what;
        EXPECT_FLOAT_EQ(mins.z, c.mins.z) << c.what;
        EXPECT_FLOAT_EQ(size.x, c.size.x) << c.what;
        EXPECT_FLOAT_EQ(size.y, c.size.y) << c.what;
    }

    // The wind moves the square upwind by the drift over the fall:
    // 512 units at 600 units/s with 100 units/s of wind along +x.
    g_WeatherWind = Vector(100, 0, 0);
    // Wide enough that the shifted square is still not clipped, so the corner shows the wind's
    // effect alone.
    CClient_Precipitation* e = Create(PRECIPITATION_TYPE_RAIN, Vector(-9000, -9000, 0), Vector(9000, 9000, 5000),
                                      255, slot++);
    Vector mins, size;
    ASSERT_TRUE(e->ComputeEmissionArea(mins, size));
    // The fall takes 512 / 600 = 0.853 s, in which the wind carries a drop 85.3 units, so the
    // corner moves from -750 to about -835.3.
    EXPECT_NEAR(mins.x, -750.0f - 100.0f * 512.0f / 600.0f, 1e-3f);
    EXPECT_FLOAT_EQ(mins.y, -750.0f);

    // The square is placed around the local player, so without one there is no square.
    C_BasePlayer::SetLocalPlayer(nullptr);
    EXPECT_FALSE(e->ComputeEmissionArea(mins, size));
}

TEST_F(PrecipitationTest, DropsUnderARoofAreNotMadeAndDropsUnderSkyStartAtIt) {
    // A ceiling over the whole square, 200 units up; the volume's top at 400.
    const host::TraceWorld::BoxId roof =
        m_engine->trace.AddWorldBox(Vector(-2000, -2000, 200), Vector(2000, 2000, 220), 1);
    // The volume's top at 400 is below the 512 limit, so drops would start at 400, above the box.
    CClient_Precipitation* e =
        Create(PRECIPITATION_TYPE_RAIN, Vector(-4000, -4000, -100), Vector(4000, 4000, 400), 255);
    e->EmitParticles(0.05f);
    EXPECT_EQ(e->LiveDrops(), 0);

    // The same box now counts as sky. Drops are made again and start at 220, its upper face,
    // instead of at the volume's top.
    ASSERT_TRUE(m_engine->trace.SetSurfaceFlags(roof, 0x4));
    e->EmitParticles(0.05f);
    ASSERT_GT(e->LiveDrops(), 100);
    // Drops live in a linked list addressed by index, so the walk goes from Head through Next
    // until InvalidIndex.
    for (uint16_t i = e->Particles().Head(); i != e->Particles().InvalidIndex(); i = e->Particles().Next(i))
        ASSERT_FLOAT_EQ(e->Particles()[i].m_Pos.z, 220.0f);

    // Without a roof drops start at the top, falling at r_rainspeed with up
    // to r_RainSideVel sideways, stamped with the time.
    m_engine->trace.RemoveBox(roof);
    // A fresh volume has no fraction carried over from earlier calls, so the count is exactly 112.
    CClient_Precipitation* open =
        Create(PRECIPITATION_TYPE_RAIN, Vector(-4000, -4000, -100), Vector(4000, 4000, 400), 255, 6);
    open->Precache();
    open->EmitParticles(0.05f);
    ASSERT_EQ(open->LiveDrops(), 112);
    for (uint16_t i = open->Particles().Head(); i != open->Particles().InvalidIndex();
         i = open->Particles().Next(i)) {
        const PrecipitationParticle& p = open->Particles()[i];
        ASSERT_FLOAT_EQ(p.m_Pos.z, 400.0f);
        // Falling is negative z. The sideways part is random, so the next check gives it a limit
        // instead of a value.
        ASSERT_FLOAT_EQ(p.m_Velocity.z, -600.0f);
        ASSERT_LE(std::fabs(p.m_Velocity.x), 130.0f);
        // The mass later divides the wind's pull, so it has to stay well away from zero.
        ASSERT_GE(p.m_Mass, 0.5f);
        ASSERT_LE(p.m_Mass, 1.5f);
        ASSERT_EQ(p.m_SpawnTime, 100.0f);
        ASSERT_EQ(p.m_Ramp, 1.0f);
    }
}

TEST_F(PrecipitationTest, LiveDropsStopAtTheCapAndOneUpdateEmitsNoMoreThanFits) {
    // The radius is larger than the volume, so the square is cut to the full 120000 by 120000 box.
    r_RainRadius.SetString("100000");
    CClient_Precipitation* e = Create(PRECIPITATION_TYPE_RAIN, Vector(-60000, -60000, -100),
                                      Vector(60000, 60000, 100), 255);
    // At the clamped density one step asks for 120000 x 120000 x 0.01 x 0.075, about 10.8 million
    // drops, far more than the list may hold.
    e->m_flDensity = 1.0e30f;  // clamped to 0.01; the area still asks for millions
    e->EmitParticles(0.075f);
    EXPECT_EQ(e->LiveDrops(), CClient_Precipitation::kMaxLiveDrops);
    // The list is already full, so another step must add nothing.
    e->EmitParticles(0.075f);
    EXPECT_EQ(e->LiveDrops(), CClient_Precipitation::kMaxLiveDrops);
    // Drops are addressed by 16-bit indices, so the cap has to stay below the largest one.
    EXPECT_LT(CClient_Precipitation::kMaxLiveDrops, 0xFFFF);

    // Not a number: nothing.
    CClient_Precipitation* odd =
        Create(PRECIPITATION_TYPE_RAIN, Vector(-4000, -4000, -100), Vector(4000, 4000, 1000), 255, 6);
    // Comparisons with a value that is not a number are false, so a clamp built from plain
    // less-than and greater-than tests could let it through. The negative density after it must
    // make no drops either.
    odd->m_flDensity = std::nanf("");
    odd->EmitParticles(0.05f);
    odd->m_flDensity = -1.0f;
    odd->EmitParticles(0.05f);
    EXPECT_EQ(odd->LiveDrops(), 0);
}

// ============================================================================
// Rain and snow steps
// ============================================================================

TEST_F(PrecipitationTest, RainDiesByLifetimeOrInSolidAndSnowOnlyInSolid) {
    // A solid floor whose top at -100 is also the bottom of both volumes.
    m_engine->trace.AddWorldBox(Vector(-500, -500, -300), Vector(500, 500, -100), 1);
    CClient_Precipitation* rain =
        Create(PRECIPITATION_TYPE_RAIN, Vector(-4000, -4000, -100), Vector(4000, 4000, 750), 255);
    CClient_Precipitation* snow =
        Create(PRECIPITATION_TYPE_SNOW, Vector(-4000, -4000, -100), Vector(4000, 4000, 750), 255, 6);
    r_RainSimulate.SetString("1");
    // A step of no length sets up the lifetimes without emitting drops that would get in the way.
    rain->Simulate(0.0f);
    snow->Simulate(0.0f);
    // The lifetime is the time to fall through the volume's height of 750 + 100 = 850 units: 2 s
    // for rain and 10.625 s for snow.
    EXPECT_FLOAT_EQ(rain->m_Lifetime, 850.0f / 425.0f);
    EXPECT_FLOAT_EQ(snow->m_Lifetime, 850.0f / 80.0f);

    PrecipitationParticle p{};
    p.m_Mass = 1.0f;
    p.m_Ramp = 1.0f;
    p.m_SpawnTime = 100.0f;
    // In the third case the drop goes from -90 to -90 - 600 x 0.05 = -120, which is inside the
    // floor. Rain tests that end point and dies; snow tests the start at -90, which is still
    // clear, and lives one more step. In the last case both points are solid, so both die.
    struct Case {
        const char* what;
        float age;
        Vector pos, velocity;
        bool rainLives, snowLives;
    } cases[] = {
        {"young, in the open", 1.0f, Vector(0, 0, 500), Vector(0, 0, -10), true, true},
        {"past its lifetime", 2.01f, Vector(0, 0, 500), Vector(0, 0, -10), false, true},
        // Rain tests where it moves to, snow where it is.
        {"stepping into solid", 0.5f, Vector(0, 0, -90), Vector(0, 0, -600), false, true},
        {"already in solid", 0.5f, Vector(0, 0, -200), Vector(0, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        // A drop's age is the clock minus its spawn time of 100, so moving the clock sets the age.
        m_engine->globals.curtime = 100.0f + c.age;
        // Each step changes the particle it is given, so rain and snow get their own copies.
        PrecipitationParticle r = p, s = p;
        r.m_Pos = s.m_Pos = c.pos;
        r.m_Velocity = s.m_Velocity = c.velocity;
        EXPECT_EQ(rain->StepRain(r, 0.05f), c.rainLives) << c.what;
        EXPECT_EQ(snow->StepSnow(s, 0.05f), c.snowLives) << c.what;
    }
}

TEST_F(PrecipitationTest, TheWeatherWindPullsByFivePerMassWithoutOvershootAndShortensSnow) {
    CClient_Precipitation* rain = Rain();
    CClient_Precipitation* snow =
        Create(PRECIPITATION_TYPE_SNOW, Vector(-4000, -4000, -100), Vector(4000, 4000, 1000), 255, 6);
    // Gives the rain its lifetime, against which StepRain measures a drop's age.
    rain->Simulate(0.0f);
    g_WeatherWind = Vector(10, -10, 0);
    // The pull in this step is 5 / mass on each axis: 5 for mass 1, 10 for mass 0.5 and 2.5 for
    // mass 2. In the third case a pull of 10 would take 12 down to 2, past the wind's 10, so it
    // stops at 10. In the last one 30 drops to 27.5 while y starts toward -10.
    struct Case {
        float mass, vx, vy, expectX, expectY;
    } cases[] = {
        {1.0f, 0.0f, 0.0f, 5.0f, -5.0f},
        {0.5f, 0.0f, 0.0f, 10.0f, -10.0f},   // 10 per step reaches the wind exactly
        {0.5f, 12.0f, -12.0f, 10.0f, -10.0f},  // never past it
        {2.0f, 30.0f, 0.0f, 27.5f, -2.5f},
    };
    for (const Case& c : cases) {
        PrecipitationParticle p{};
        p.m_Pos = Vector(0, 0, 500);
        p.m_Velocity = Vector(c.vx, c.vy, -600);
        p.m_Mass = c.mass;
        p.m_SpawnTime = 100.0f;
        p.m_Ramp = 1.0f;
        ASSERT_TRUE(rain->StepRain(p, 0.1f));
        EXPECT_FLOAT_EQ(p.m_Velocity.x, c.expectX) << c.mass;
        EXPECT_FLOAT_EQ(p.m_Velocity.y, c.expectY) << c.mass;
        // The step moved it by the velocity before the pull.
        EXPECT_FLOAT_EQ(p.m_Pos.x, c.vx * 0.1f);
        // 500 - 600 x 0.1 = 440.
        EXPECT_FLOAT_EQ(p.m_Pos.z, 440.0f);
    }

    PrecipitationParticle flake{};
    flake.m_Pos = Vector(0, 0, 500);
    flake.m_Velocity = Vector(10, -10, -80);  // already the wind's
    flake.m_Mass = 1.0f;
    flake.m_Ramp = 0.6f;
    ASSERT_TRUE(snow->StepSnow(flake, 0.1f));
    // The flake already moves with the wind, so nothing pulls it and its length stays.
    EXPECT_EQ(flake.m_Ramp, 0.6f);
    // Now x lags behind the wind's 10. The flake is pulled again, and that is what brings the ramp
    // down to 0.5.
    flake.m_Velocity.x = 0.0f;
    ASSERT_TRUE(snow->StepSnow(flake, 0.1f));
    EXPECT_EQ(flake.m_Ramp, 0.5f);
}

TEST_F(PrecipitationTest, DropsCrossingWaterIntoSolidSplashAtMostTwentyBetweenDraws) {
    // Above one hundred, so that no random draw can miss.
    r_RainSplashPercentage.SetString("101");  // every chance taken
    // The solid begins right where the water above it ends, at -50.
    m_engine->trace.AddWorldBox(Vector(-500, -500, -300), Vector(500, 500, -50), 1);
    m_engine->trace.AddVolume(Vector(-500, -500, -50), Vector(500, 500, 0), host::TraceWorld::kContentsWater);
    CClient_Precipitation* e = Rain();
    e->Simulate(0.0f);
    // Each drop falls 1200 x 0.1 = 120 units, from 10 to -110, through the water's surface at 0
    // and into the solid. It dies there, so StepRain returns false whether or not there was room
    // for its splash.
    for (int32_t n = 0; n < 25; ++n) {
        PrecipitationParticle p{};
        p.m_Pos = Vector(static_cast<float>(n), 0, 10);
        p.m_Velocity = Vector(0, 0, -1200);
        p.m_Mass = 1.0f;
        p.m_SpawnTime = 100.0f;
        EXPECT_FALSE(e->StepRain(p, 0.1f));
    }
    ASSERT_EQ(e->Splashes().Count(), CClient_Precipitation::kMaxSplashes);
    // The list keeps the order of the drops: the fourth one fell at x = 3. Once it is full, later
    // drops add nothing.
    EXPECT_FLOAT_EQ(e->Splashes()[3].x, 3.0f);
    EXPECT_FLOAT_EQ(e->Splashes()[3].z, 0.0f);  // on the water's surface

    // Splashes at zero percent never happen; the list empties on a draw.
    View_SetupCurrentView(Vector(-1000, 0, 100), QAngle(0, 0, 0), 0);
    // Drawing uses up the waiting splashes, which makes room for those of the next steps.
    e->Render();
    EXPECT_EQ(e->Splashes().Count(), 0);
    r_RainSplashPercentage.SetString("0");
    PrecipitationParticle p{};
    p.m_Pos = Vector(0, 0, 10);
    p.m_Velocity = Vector(0, 0, -1200);
    p.m_Mass = 1.0f;
    p.m_SpawnTime = 100.0f;
    // The same fall as before, and the drop still dies; with the chance at zero it leaves no
    // splash.
    EXPECT_FALSE(e->StepRain(p, 0.1f));
    EXPECT_EQ(e->Splashes().Count(), 0);
}

// ============================================================================
// Drawing
// ============================================================================

class PrecipitationDrawTest : public PrecipitationTest {
protected:
    // Adds a known screen size and camera to the weather fixture. The view matrix gets an offset
    // of 7 as a marker, so a test can tell whether Render put back what it found. Draws recorded
    // so far are cleared last.
    void SetUp() override {
        PrecipitationTest::SetUp();
        m_engine->engineClient.SetScreenSize(1000, 750);  // half width 500 pixels
        // Looking along +x from the origin.
        View_SetupCurrentView(Vector(0, 0, 0), QAngle(0, 0, 0), 0);
        Matrix4x4 world;
        Matrix4x4_SetIdentity(world);
        world.m[0][3] = 7.0f;  // something to restore
        m_engine->materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine->materialSystem.LoadMatrix(world);
        Mesh().ClearDraws();
    }
    host::FakeMesh& Mesh() { return m_engine->materialSystem.Mesh(); }
    // One falling drop at the point, spawned now.
    static PrecipitationParticle Drop(const Vector& at) {
        PrecipitationParticle p{};
        p.m_Pos = at;
        p.m_Velocity = Vector(0, 0, -600);
        p.m_Mass = 1.0f;
        p.m_Ramp = 1.0f;
        p.m_SpawnTime = 100.0f;
        return p;
    }
    // Each streak is four vertices, so quad 1 begins at vertex 4. The first two of the four lie
    // across the streak, and the distance between them is its width in world units.
    static float Width(const host::FakeMeshDraw& d, int32_t quad) {
        const float* a = d.vertices[static_cast<size_t>(quad * 4)].position;
        const float* b = d.vertices[static_cast<size_t>(quad * 4 + 1)].position;
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                         (a[2] - b[2]) * (a[2] - b[2]));
    }
};

TEST_F(PrecipitationDrawTest, StreaksAreOneViewSpaceMeshAndThinOnesArePixelWideAndFainter) {
    CClient_Precipitation* e = Rain();
    e->Simulate(0.0f);  // precache, screen width, lifetime
    e->m_Particles.Append(Drop(Vector(100, 0, 0)));     // 0.5 x 500 / 100 = 2.5 pixels wide
    e->m_Particles.Append(Drop(Vector(1000, 0, 0)));    // 0.25 pixels: drawn one pixel wide
    e->m_Particles.Append(Drop(Vector(-100, 0, 0)));    // behind the eye
    // Of the three drops the one behind the eye is skipped, which leaves two quads, or eight
    // vertices.
    e->Render();

    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& d = Mesh().DrawAt(0);
    EXPECT_EQ(d.material, m_rain);
    ASSERT_EQ(d.vertices.size(), 8u);
    // The vertices are already in view space, so the view matrix must be the identity during the
    // draw; otherwise they would be transformed twice.
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(d.view.m[r][c], identity.m[r][c]);

    EXPECT_NEAR(Width(d, 0), 0.5f, 1e-4f);
    // At a depth of 1000 with 500 pixels to the half width, one pixel covers 2 units, so the thin
    // streak is widened from 0.5 to 2.
    EXPECT_NEAR(Width(d, 1), 1000.0f / 500.0f, 1e-3f);
    const auto alphaByte = [](float a) { return static_cast<int32_t>(std::lround(a * 255.0f)); };
    EXPECT_NEAR(d.vertices[0].Alpha(), alphaByte(std::pow(0.4f, 0.8f)), 1);
    // The thin streak would cover a quarter of a pixel, so its alpha is scaled by 0.25 before the
    // power is taken: about 40 out of 255, against about 122 for the near one. The margin of one
    // allows for rounding to a byte.
    EXPECT_NEAR(d.vertices[4].Alpha(), alphaByte(std::pow(0.4f * 0.25f, 0.8f)), 1);
    // The streak runs along the fall for r_rainlength seconds, in view space
    // (world -z is view -y); texture v is 1 at both ends.
    EXPECT_NEAR(d.vertices[0].position[1] - d.vertices[2].position[1], 60.0f, 1e-3f);
    EXPECT_EQ(d.vertices[0].texCoord[0][1], 1.0f);
    EXPECT_EQ(d.vertices[2].texCoord[0][1], 1.0f);

    // The clip planes were left to the world's frame and the view restored.
    EXPECT_FALSE(m_engine->materialSystem.ClipTransformOverrideOn());
    Matrix4x4 after;
    m_engine->materialSystem.GetMatrix(MATERIAL_VIEW, after);
    // The marker offset from SetUp is back, so later drawing sees the matrix it had set.
    EXPECT_EQ(after.m[0][3], 7.0f);
}

TEST_F(PrecipitationDrawTest, NothingIsDrawnWhenSwitchedOffOrForViewsWithoutWeather) {
    CClient_Precipitation* e = Rain();
    e->Simulate(0.0f);
    e->m_Particles.Append(Drop(Vector(100, 0, 0)));
    r_DrawRain.SetString("0");
    DrawWeather();
    EXPECT_EQ(Mesh().DrawCount(), 0);
    r_DrawRain.SetString("1");
    // The same drop is drawn once the switch is back on, which shows that the empty result above
    // came from the switch.
    DrawWeather();
    EXPECT_EQ(Mesh().DrawCount(), 1);

    // Ash draws through its emitter, never here.
    CClient_Precipitation* ash =
        Create(PRECIPITATION_TYPE_ASH, Vector(-4000, -4000, -100), Vector(4000, 4000, 1000), 255, 6);
    // Planted by hand, so that the ash volume has a drop it could draw by mistake.
    ash->m_Particles.Append(Drop(Vector(100, 0, 0)));
    Mesh().ClearDraws();
    ash->Render();
    EXPECT_EQ(Mesh().DrawCount(), 0);
}

TEST_F(PrecipitationDrawTest, MoreStreaksThanOneMeshHoldsAreDrawnInFullBatches) {
    // A limit of 40 vertices at four to a quad.
    Mesh().SetBatchLimits(40, 120);  // ten quads
    CClient_Precipitation* e = Rain();
    e->Simulate(0.0f);
    // 25 quads split into batches of 10, 10 and 5, so the last mesh has 20 vertices. The drops lie
    // at x = 100 to 124, all in front of the eye.
    for (int32_t n = 0; n < 25; ++n) e->m_Particles.Append(Drop(Vector(100.0f + n, 0, 0)));
    e->Render();
    ASSERT_EQ(Mesh().DrawCount(), 3);
    EXPECT_EQ(Mesh().DrawAt(0).vertices.size(), 40u);
    EXPECT_EQ(Mesh().DrawAt(2).vertices.size(), 20u);
}

TEST_F(PrecipitationDrawTest, ProfilingPrintsBothLines) {
    r_RainProfile.SetString("1");
    CClient_Precipitation* e = Rain();
    e->Simulate(0.05f);
    e->Render();
    bool simulation = false, render = false;
    for (const auto& line : m_engine->engineClient.NotifyLines()) {
        if (line.line == 15 && line.text.find("Rain simulation: ") == 0 &&
            line.text.find(" tracers)") != std::string::npos)
            simulation = true;
        if (line.line == 16 && line.text.find("Rain render    : ") == 0) render = true;
    }
    EXPECT_TRUE(simulation);
    EXPECT_TRUE(render);
}

// ============================================================================
// Ash
// ============================================================================

TEST_F(PrecipitationTest, AshDriftsInTheVolumeThePlayerStandsInAndOutlivesALevelEnd) {
    // A wall ahead for the view test to hit.
    m_engine->trace.AddWorldBox(Vector(3000, -3000, -100), Vector(3100, 3000, 1000), 1);
    // Facing along +x, toward the wall at 3000, from inside the volume.
    m_player.SetWorldRotation(QAngle(0, 0, 0));
    CClient_Precipitation* e =
        Create(PRECIPITATION_TYPE_ASH, Vector(-2000, -2000, -100), Vector(2000, 2000, 1000), 255);
    ASSERT_NE(e, nullptr);
    e->Simulate(0.25f);
    ASSERT_NE(e->AshEmitter(), nullptr);
    EXPECT_TRUE(e->m_bActiveAshEmitter);
    // The timer holds the time between two particles, at 192 a second.
    EXPECT_FLOAT_EQ(e->m_tAshParticleTimer, 1.0f / 192.0f);
    const Vector eye = m_player.GetViewPoint();
    EXPECT_FLOAT_EQ(e->m_vAshSpawnOrigin.z, eye.z);  // inside: ash starts at the eye
    const int32_t made = e->AshEmitter()->GetBinding().GetLiveParticleCount();
    // 0.25 s at 192 a second, and one at once from the timer's start at 0;
    // the volume holds every spawn point.
    EXPECT_EQ(made, 49);

    // As large as the limit given to the particle manager in SetUp, so a full list still fits.
    Particle* all[kMaxTotalParticles];
    const int32_t n = e->AshEmitter()->GetBinding().GetParticles(kMaxTotalParticles, all);
    for (int32_t i = 0; i < n; ++i) {
        // The ash emitter makes simple particles, which is what allows this cast from the base
        // type.
        const auto* p = static_cast<const SimpleParticle*>(all[i]);
        EXPECT_GE(p->m_flDieTime, 4.0f);
        EXPECT_LE(p->m_flDieTime, 8.0f);
        EXPECT_GE(p->m_uchColor[0], 125);
        EXPECT_LE(p->m_uchColor[0], 225);
        EXPECT_TRUE(p->m_iFlags & SIMPLE_PARTICLE_FLAG_WINDBLOWN);
        // Spawn points must stay within the volume, which ends at 2000 each way.
        EXPECT_LE(std::fabs(p->m_Pos.x), 2000.0f);
    }

    // The fade: nothing at birth, full at mid-life, nothing at death.
    SimpleParticle probe{};
    probe.m_uchStartAlpha = 255;
    probe.m_flDieTime = 4.0f;
    // The samples fit half a sine wave over the particle's life: one second out of four is an
    // eighth of a full turn, 45 degrees, and its sine is 0.7071. The probe is never handed to the
    // emitter's list, just passed to the fade.
    for (const auto& [age, alpha] : {std::pair{0.0f, 0.0f}, {2.0f, 1.0f}, {4.0f, 0.0f}, {1.0f, 0.70710677f}}) {
        probe.m_flLifetime = age;
        EXPECT_NEAR(e->AshEmitter()->RampAlpha(&probe), alpha, 1e-5f) << age;
    }

    // The level ends: the manager lets every effect go, the volume keeps its
    // reference and goes on using it.
    ParticleMgr()->DropAllEffects();
    // This step would touch a destroyed emitter if the volume relied on the manager to keep it
    // alive.
    e->Simulate(0.05f);
    // Releasing the volume gives up its reference after the manager has already let the emitter
    // go, so both orders of cleanup have to work.
    m_net.ReleaseEntity(5);
}

TEST_F(PrecipitationTest, LookingAwayFromTheAshVolumeStopsTheAsh) {
    // The view has something to hit on the far side, so its line is from the player to x = -8900
    // and never crosses the volume, which begins at x = 1000.
    m_engine->trace.AddWorldBox(Vector(-9000, -3000, -100), Vector(-8900, 3000, 1000), 1);
    m_player.SetWorldRotation(QAngle(0, 180, 0));  // looking along -x at the wall, away from the volume
    m_player.SetWorldPosition(Vector(0, 0, 0));
    CClient_Precipitation* e =
        Create(PRECIPITATION_TYPE_ASH, Vector(1000, -2000, -100), Vector(5000, 2000, 1000), 255);
    e->Simulate(0.25f);
    // The emitter is created even when the volume is out of view; it is the active flag that keeps
    // it from making particles.
    ASSERT_NE(e->AshEmitter(), nullptr);
    EXPECT_FALSE(e->m_bActiveAshEmitter);
    EXPECT_EQ(e->AshEmitter()->GetBinding().GetLiveParticleCount(), 0);
}

// ============================================================================
// The test volume
// ============================================================================

TEST_F(PrecipitationTest, TogglingTheRainHackMakesOrRemovesTheTestVolumeOnTheNextFrame) {
    // The list of volumes is global, so the test compares with the count at its start and does not
    // assume it is empty.
    const int32_t before = g_Precipitations.Count();
    CPrecipHack& hack = PrecipHack();
    hack.LevelInitAfterEntities();  // switched off: nothing made
    EXPECT_EQ(g_Precipitations.Count(), before);

    r_RainHack.SetString("1");
    // Changing the variable does nothing by itself; Update notices the new value and makes the
    // volume.
    hack.Update(0.0f);
    ASSERT_EQ(g_Precipitations.Count(), before + 1);
    // New volumes are added at the end of the list, so the old count is the index of the new one.
    CClient_Precipitation* test = g_Precipitations[before];
    EXPECT_EQ(test->m_nPrecipType, PRECIPITATION_TYPE_RAIN);
    // With a density of zero the test volume emits nothing until something raises it.
    EXPECT_EQ(test->m_flDensity, 0.0f);
    // The variable has not changed since the last call, so a second volume must not appear.
    hack.Update(0.0f);
    EXPECT_EQ(g_Precipitations.Count(), before + 1);

    r_RainHack.SetString("0");
    hack.Update(0.0f);
    EXPECT_EQ(g_Precipitations.Count(), before);

    r_RainHack.SetString("1");
    hack.Update(0.0f);
    EXPECT_EQ(g_Precipitations.Count(), before + 1);
    // The level's end removes the volume although the variable is still on. That is why the Update
    // after it has something to get wrong: it sees the switch on and no volume, and still must not
    // make one.
    hack.LevelShutdownBeforeEntities();
    EXPECT_EQ(g_Precipitations.Count(), before);
    // After the level nothing comes back until the next one starts.
    hack.Update(0.0f);
    EXPECT_EQ(g_Precipitations.Count(), before);
}

}  // namespace
