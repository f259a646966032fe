// Streaks and the line quads they are drawn with: clipping at the view
// plane, the quad's corners and vertices, the trail emitter's step (gravity,
// damping, bounces, death) and its drawing (length, width, fades).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "effects/linequad.h"
#include "effects/particlefixture.h"
#include "effects/trailparticles.h"
#include "host/fakeengine.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"

namespace {

using particletest::ParticleTest;

// Allows 1e-4 on each axis separately. The label tells which table row or corner failed, and a
// failure does not stop the test.
void ExpectVectorNear(const Vector& actual, const Vector& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// ---------------------------------------------------------------------------
// Line quads

TEST(LineQuad, ClipKeepsTheFrontPartAndMovesOnlyTheEndBehindThePlane) {
    // View space looks down -z, so points with negative z are in front. The function returns true
    // when nothing remains to draw, and gives its second result as an offset from the new start,
    // not as an end point.
    struct Case {
        const char* what;
        Vector start, delta;
        bool behind;
        Vector outStart, outDelta;
    };
    // In "end behind" z runs from -1 to 3 and meets the plane a quarter of the way along, so the
    // start stays and the offset shrinks from (4, 0, 4) to (1, 0, 1).
    const Case cases[] = {
        {"both in front", Vector(1, 2, -10), Vector(0, 0, -5), false, Vector(1, 2, -10), Vector(0, 0, -5)},
        {"both behind", Vector(1, 2, 10), Vector(0, 0, 5), true, {}, {}},
        {"both on the plane", Vector(1, 2, 0), Vector(4, 0, 0), true, {}, {}},
        // Crosses z = 0 three quarters of the way along: the far end stays.
        {"start behind", Vector(0, 0, 3), Vector(4, 0, -4), false, Vector(3, 0, 0), Vector(1, 0, -1)},
        {"end behind", Vector(0, 0, -1), Vector(4, 0, 4), false, Vector(0, 0, -1), Vector(1, 0, 1)},
        // One end behind, but nearly parallel to the plane.
        {"edge-on", Vector(0, 0, -0.0001f), Vector(10, 0, 0.0005f), true, {}, {}},
    };
    for (const Case& c : cases) {
        // The 99s are markers: an output left unwritten for a visible line would fail the
        // comparison below.
        Vector outStart(99, 99, 99);
        Vector outDelta(99, 99, 99);
        EXPECT_EQ(ClipLineToViewPlane(c.start, c.delta, outStart, outDelta), c.behind) << c.what;
        // For a rejected line the outputs carry no promise, so they are not compared.
        if (c.behind) continue;
        ExpectVectorNear(outStart, c.outStart, c.what);
        ExpectVectorNear(outDelta, c.outDelta, c.what);
    }
}

TEST(LineQuad, CornersWidenTheClippedSegmentAcrossTheLineOfSight) {
    // A segment along +x, 10 units in front: its side runs along y.
    Vector corners[4];
    // The side is start x delta: (0, 0, -10) x (6, 0, 0) = (0, -60, 0), scaled to half the width,
    // (0, -1, 0). Subtracting it gives y = 1, which is why corner 0 has the positive y.
    ASSERT_TRUE(ComputeLineQuad(Vector(0, 0, -10), Vector(6, 0, 0), 2.0f, corners));
    ExpectVectorNear(corners[0], Vector(0, 1, -10), "start - side");
    ExpectVectorNear(corners[1], Vector(0, -1, -10), "start + side");
    ExpectVectorNear(corners[2], Vector(6, 1, -10), "end - side");
    ExpectVectorNear(corners[3], Vector(6, -1, -10), "end + side");

    // The clipped segment is what gets widened.
    ASSERT_TRUE(ComputeLineQuad(Vector(0, 0, 3), Vector(4, 0, -4), 2.0f, corners));
    // Clipping moves the start to (3, 0, 0) and leaves the end at (4, 0, -1). The side still runs
    // along y, so widening does not change the x and z checked here.
    EXPECT_NEAR(corners[0].x, 3.0f, 1e-4f);
    EXPECT_NEAR(corners[0].z, 0.0f, 1e-4f);
    EXPECT_NEAR(corners[3].x, 4.0f, 1e-4f);
    EXPECT_NEAR(corners[3].z, -1.0f, 1e-4f);

    // Nothing to draw: behind the camera, or pointing straight at it (no
    // side direction), or a NaN width or position.
    corners[0] = Vector(42, 42, 42);
    EXPECT_FALSE(ComputeLineQuad(Vector(0, 0, 5), Vector(1, 0, 0), 2.0f, corners));
    // Start and delta are parallel here, so their cross product is zero and gives no direction to
    // widen in.
    EXPECT_FALSE(ComputeLineQuad(Vector(0, 0, -10), Vector(0, 0, -3), 2.0f, corners));
    EXPECT_FALSE(ComputeLineQuad(Vector(0, 0, -10), Vector(NAN, 0, 0), 2.0f, corners));
    // The marker is still there, so a refused quad leaves the caller's corners untouched.
    EXPECT_EQ(corners[0], Vector(42, 42, 42));
}

TEST(LineQuad, ColourBytesRoundAsTheMeshWriterDoes) {
    // Every tie between two bytes, both sides of it, and values outside the
    // byte range or not numbers at all.
    for (int32_t twice = -4; twice <= 2 * 256 + 4; ++twice) {
        // The outer loop counts half bytes, so 255 stands for 127.5, the tie between 127 and 128.
        // The nudge is in byte units, putting a value just below and just above it.
        for (float nudge : {-1e-4f, 0.0f, 1e-4f}) {
            const float component = (static_cast<float>(twice) * 0.5f + nudge) / 255.0f;
            // Asserting stops at the first mismatch instead of reporting up to 1563 of them.
            ASSERT_EQ(LineQuadColorByte(component), MeshColorByte(component)) << twice << " " << nudge;
        }
    }
    for (float odd : {NAN, INFINITY, -INFINITY, 1e9f, -1e9f, 3.0f, -0.5f})
        EXPECT_EQ(LineQuadColorByte(odd), MeshColorByte(odd)) << odd;
}

// Adds nothing to the fixture; it gives these drawing tests a suite name of their own.
class LineQuadDrawTest : public ParticleTest {};

TEST_F(LineQuadDrawTest, OneQuadGoesAroundTheCornersWithUAcrossAndVAlong) {
    IMaterialMesh* mesh = m_engine.materialSystem.GetDynamicMesh(true, nullptr);
    CMeshWriter writer;
    Mesh().ClearDraws();
    // Room is reserved for two quads, although a single one ends up in the mesh: the other two
    // calls below write nothing.
    writer.Begin(mesh, MATERIAL_QUADS, 2);
    const float color[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    DrawLineQuad(writer, Vector(0, 0, -10), Vector(6, 0, 0), 2.0f, color, 0.2f, 0.7f);
    DrawLineQuad(writer, Vector(0, 0, 5), Vector(6, 0, 0), 2.0f, color, 0.0f, 1.0f);  // behind: nothing
    // A null writer is accepted even when the segment itself is drawable.
    DrawLineQuad(static_cast<CMeshWriter*>(nullptr), Vector(0, 0, -10), Vector(6, 0, 0), 2.0f, color, 0, 1);
    writer.End();
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    ASSERT_EQ(draw.vertices.size(), 4u);
    struct Expected {
        float x, y, u, v;
    };
    // Vertices go around the outline, so the two end corners are swapped compared with
    // ComputeLineQuad's order; keeping that order would cross the quad over itself. The v values
    // 0.2 and 0.7 belong to the start and the end.
    const Expected expected[4] = {{0, 1, 0, 0.2f}, {0, -1, 1, 0.2f}, {6, -1, 1, 0.7f}, {6, 1, 0, 0.7f}};
    for (int32_t i = 0; i < 4; ++i) {
        const host::FakeMeshVertex& v = draw.vertices[static_cast<size_t>(i)];
        EXPECT_NEAR(v.position[0], expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(v.position[1], expected[i].y, 1e-4f) << i;
        EXPECT_FLOAT_EQ(v.position[2], -10.0f) << i;
        EXPECT_FLOAT_EQ(v.texCoord[0][0], expected[i].u) << i;
        EXPECT_FLOAT_EQ(v.texCoord[0][1], expected[i].v) << i;
        EXPECT_EQ(v.Red(), 255) << i;
        // 0.5 x 255 = 127.5 rounds up to 128, and the alpha of 0.25 gives 63.75, rounded to 64.
        EXPECT_EQ(v.Green(), 128) << i;
        EXPECT_EQ(v.Blue(), 0) << i;
        EXPECT_EQ(v.Alpha(), 64) << i;
    }
}

// ---------------------------------------------------------------------------
// The trail emitter

class TrailTest : public ParticleTest {
protected:
    // The base set-up comes first and the trace pointer after it; TearDown undoes them in the
    // opposite order.
    void SetUp() override {
        ParticleTest::SetUp();
        g_pEngineTrace = &m_engine.trace;
        // The camera at the origin looking down -z: positions are view space.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
    }
    void TearDown() override {
        g_pEngineTrace = nullptr;
        ParticleTest::TearDown();
    }
    // Adds a white, opaque streak showing 0.1 s of travel. The width of 100 exceeds the travel at
    // the speeds most callers use, so travel sets the drawn width. The emitter owns the particle,
    // and the pointer is good until it dies.
    static TrailParticle* AddStreak(CTrailParticles& emitter, const Vector& at, const Vector& velocity,
                                    float dieTime = 10.0f) {
        TrailParticle* p = emitter.AddTrailParticle(nullptr, at);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->m_vecVelocity = velocity;
        p->m_flDieTime = dieTime;
        p->m_flLength = 0.1f;
        p->m_flWidth = 100.0f;
        for (uint8_t& c : p->m_color) c = 255;
        return p;
    }
    // The first Simulate of a new emitter moves nothing.
    static void SkipFirstFrame() { ParticleMgr()->Simulate(0.0f); }
    // Draws the emitter alone, without depth sorting, and returns the draw if there was exactly
    // one, otherwise null. The result points into the mesh's record, so it must be read before the
    // next call clears it.
    const host::FakeMeshDraw* DrawOnce(CTrailParticles& emitter) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        emitter.GetBinding().DrawModel(1);
        return Mesh().DrawCount() == 1 ? &Mesh().DrawAt(0) : nullptr;
    }
};

TEST_F(TrailTest, ANewEmitterHasNoFlagsAndTheDefaultCollisionAndSetupAddsCollide) {
    CSmartPtr<CTrailParticles> emitter = CTrailParticles::Create("trail");
    EXPECT_STREQ(emitter->GetClassName(), "CTrailParticles");
    EXPECT_STREQ(emitter->GetEffectName(), "trail");
    EXPECT_EQ(emitter->GetRefCount(), 1);
    EXPECT_EQ(emitter->m_fFlags, 0u);
    EXPECT_EQ(emitter->m_flVelocityDampen, 0.0f);
    EXPECT_EQ(emitter->m_ParticleCollision.GetGravity(), 800.0f);
    EXPECT_EQ(emitter->m_ParticleCollision.GetRestitution(), 0.5f);

    // The flags given are joined with collision: 0x3 is damping and collision together. Gravity
    // and restitution replace the defaults of 800 and 0.5.
    emitter->Setup(Vector(0, 0, 0), nullptr, 0.3f, 64, 300, 400, 0.25f, TRAIL_FLAG_VELOCITY_DAMPEN);
    EXPECT_EQ(emitter->m_fFlags, 0x3u);
    EXPECT_EQ(emitter->m_ParticleCollision.GetGravity(), 400.0f);
    EXPECT_EQ(emitter->m_ParticleCollision.GetRestitution(), 0.25f);

    CSmartPtr<CTrailParticles> loose = CTrailParticles::Create("loose");
    loose->m_fFlags = TRAIL_FLAG_FADE_IN;
    // The final true keeps Setup from adding collision. The fade-in flag set beforehand survives,
    // so the result 0xC is fade-in and fade-out with nothing else.
    loose->Setup(Vector(0, 0, 0), nullptr, 0, 64, 300, 800, 0.5f, TRAIL_FLAG_FADE_OUT, true);
    EXPECT_EQ(loose->m_fFlags, 0xCu);
}

TEST_F(TrailTest, StreaksFallDampAndDieAtTheirDieTime) {
    CSmartPtr<CTrailParticles> emitter = CTrailParticles::Create("step");
    emitter->m_ParticleCollision.SetGravity(100.0f);
    emitter->m_fFlags = TRAIL_FLAG_VELOCITY_DAMPEN;
    emitter->m_flVelocityDampen = 2.0f;
    TrailParticle* p = AddStreak(*emitter, Vector(0, 0, -100), Vector(10, 0, 0), 0.25f);
    TrailParticle* plain = nullptr;
    // A second emitter with the same gravity and damping value but no damping flag serves as the
    // control.
    CSmartPtr<CTrailParticles> undamped = CTrailParticles::Create("undamped");
    undamped->m_ParticleCollision.SetGravity(100.0f);
    undamped->m_flVelocityDampen = 2.0f;  // without the flag it does nothing
    plain = AddStreak(*undamped, Vector(0, 0, -100), Vector(10, 0, 0), 1.0f);
    // One call is enough for both emitters, since it steps the shared particle manager.
    SkipFirstFrame();

    // Gravity takes z velocity from 0 to -10, the move then covers 0.1 s, giving x = 1 and z =
    // -101, and the factor 0.8 turns the velocity into (8, 0, -8). Damping before the move would
    // give other positions.
    ParticleMgr()->Simulate(0.1f);
    // Gravity first, the move, then the damping of 1 - 0.1 x 2.
    EXPECT_NEAR(p->m_Pos.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p->m_Pos.z, -101.0f, 1e-4f);
    EXPECT_NEAR(p->m_vecVelocity.x, 8.0f, 1e-5f);
    EXPECT_NEAR(p->m_vecVelocity.z, -8.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p->m_flLifetime, 0.1f);
    EXPECT_NEAR(plain->m_vecVelocity.x, 10.0f, 1e-5f);
    EXPECT_NEAR(plain->m_vecVelocity.z, -10.0f, 1e-5f);

    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(emitter->GetBinding().GetLiveParticleCount(), 1);
    ParticleMgr()->Simulate(0.05f);  // lifetime reaches 0.25: gone
    // The damped streak is gone from here on, so its pointer must not be read again. The control
    // has a die time of 1 s and lives on.
    EXPECT_EQ(emitter->GetBinding().GetLiveParticleCount(), 0);
    EXPECT_EQ(undamped->GetBinding().GetLiveParticleCount(), 1);

    // A damping factor past 1 / dt stops the streak rather than reversing it.
    CSmartPtr<CTrailParticles> hard = CTrailParticles::Create("hard");
    hard->m_ParticleCollision.SetGravity(0.0f);
    hard->m_fFlags = TRAIL_FLAG_VELOCITY_DAMPEN;
    // The plain factor would be 1 - 0.1 x 50 = -4, sending the streak backwards at 40 units/s; it
    // has to be held at 0.
    hard->m_flVelocityDampen = 50.0f;
    TrailParticle* stopped = AddStreak(*hard, Vector(0, 0, -100), Vector(10, 0, 0));
    SkipFirstFrame();
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(stopped->m_vecVelocity.x, 0.0f);
}

TEST_F(TrailTest, OnlyCollidingStreaksBounceOffTheProbedFloor) {
    // The solid's top face lies at z = 0. It must exist before Setup, which probes the world for
    // the planes that streaks later bounce off.
    m_engine.trace.AddWorldBox(Vector(-512, -512, -64), Vector(512, 512, 0), host::TraceWorld::kContentsSolid);
    CSmartPtr<CTrailParticles> bouncing = CTrailParticles::Create("bouncing");
    CSmartPtr<CTrailParticles> falling = CTrailParticles::Create("falling");
    bouncing->Setup(Vector(0, 0, 10), nullptr, 0, 100, 300, 800, 0.5f, 0);
    // Planes probed, but the flag is off: they are cleared before each step.
    falling->Setup(Vector(0, 0, 10), nullptr, 0, 100, 300, 800, 0.5f, 0, true);
    ASSERT_GT(bouncing->m_ParticleCollision.PlaneCount(), 0);
    ASSERT_GT(falling->m_ParticleCollision.PlaneCount(), 0);
    TrailParticle* b = AddStreak(*bouncing, Vector(0, 0, 10), Vector(0, 0, -300));
    // Without a bounce the speed becomes -300 - 80 = -380, so the streak drops 38 units in the
    // step, from z = 10 to -28.
    TrailParticle* f = AddStreak(*falling, Vector(0, 0, 10), Vector(0, 0, -300));
    SkipFirstFrame();
    ParticleMgr()->Simulate(0.1f);
    EXPECT_GE(b->m_Pos.z, 0.0f);
    EXPECT_GT(b->m_vecVelocity.z, 0.0f);  // on its way back up
    EXPECT_LT(f->m_Pos.z, 0.0f);          // through the floor
    EXPECT_EQ(falling->m_ParticleCollision.PlaneCount(), 0);
}

TEST_F(TrailTest, FadeInDrawsAtTheAgeUntilPointThreeThenFullOrTheFadeOut) {
    struct Case {
        uint32_t flags;
        float age;
        float scale;
    };
    // All cases use a die time of 2 s. Fading in uses the age itself as the scale, so it jumps
    // from 0.3 to full strength just past 0.3 s. With both flags, fade-in wins until then, after
    // which 0.31 s gives 1 - 0.155 = 0.845.
    const Case cases[] = {
        {TRAIL_FLAG_FADE_IN, 0.1f, 0.1f},
        {TRAIL_FLAG_FADE_IN, 0.3f, 0.3f},
        {TRAIL_FLAG_FADE_IN, 0.31f, 1.0f},
        {TRAIL_FLAG_FADE_IN | TRAIL_FLAG_FADE_OUT, 0.1f, 0.1f},
        {TRAIL_FLAG_FADE_IN | TRAIL_FLAG_FADE_OUT, 0.31f, 1.0f - 0.31f / 2.0f},
        {TRAIL_FLAG_FADE_OUT, 0.5f, 0.75f},
        {0, 0.1f, 1.0f},
    };
    for (const Case& c : cases) {
        // The scale is checked first on its own and then through the drawn bytes, so a failure
        // shows whether the formula or its use is at fault.
        EXPECT_FLOAT_EQ(TrailParticleColorScale(c.flags, c.age, 2.0f), c.scale) << c.flags << " " << c.age;

        // A fresh emitter for each case keeps the draw down to one streak.
        CSmartPtr<CTrailParticles> emitter = CTrailParticles::Create("fade");
        emitter->m_fFlags = c.flags;
        TrailParticle* p = AddStreak(*emitter, Vector(0, 0, -100), Vector(100, 0, 0), 2.0f);
        p->m_color[0] = 200;
        p->m_color[1] = 100;
        p->m_color[2] = 0;
        p->m_color[3] = 255;
        // The age is written directly and no simulation step follows, so the streak is drawn at
        // exactly this age.
        p->m_flLifetime = c.age;
        const host::FakeMeshDraw* draw = DrawOnce(*emitter);
        ASSERT_NE(draw, nullptr);
        ASSERT_EQ(draw->vertices.size(), 4u);
        for (const host::FakeMeshVertex& v : draw->vertices) {
            // One byte of slack covers the rounding of the scaled colour.
            EXPECT_NEAR(v.Red(), 200 * c.scale, 1.0f) << c.flags << " " << c.age;
            EXPECT_NEAR(v.Green(), 100 * c.scale, 1.0f);
            EXPECT_EQ(v.Blue(), 0);
            EXPECT_NEAR(v.Alpha(), 255 * c.scale, 1.0f);
        }
    }
}

// Guards against a colour being carried over from the streak before when just part of what decides
// it matches, whether that is the bytes or the fade.
TEST_F(TrailTest, NeighbouringStreaksSharingTheirFadeOrTheirBytesKeepTheirOwnColour) {
    // In walk order: the same bytes at two fades, then bytes differing from
    // the one before in a single channel at the same fade, and back again.
    // With a die time of 2, 0.5 s gone fades to 0.75 and 1 s to 0.5; no byte
    // here lands on a rounding tie.
    struct Case {
        uint8_t bytes[4];
        float age;
        uint8_t drawn[4];
    };
    // The fourth row changes nothing but alpha, from 252 to 128, and so must draw 64 instead of
    // 126. The last row returns to the first one's values after others came between.
    const Case cases[] = {
        {{200, 100, 40, 252}, 0.5f, {150, 75, 30, 189}}, {{200, 100, 40, 252}, 0.5f, {150, 75, 30, 189}},
        {{200, 100, 40, 252}, 1.0f, {100, 50, 20, 126}}, {{200, 100, 40, 128}, 1.0f, {100, 50, 20, 64}},
        {{200, 100, 80, 128}, 1.0f, {100, 50, 40, 64}},  {{200, 100, 80, 128}, 0.5f, {150, 75, 60, 96}},
        {{204, 100, 80, 128}, 0.5f, {153, 75, 60, 96}},  {{200, 100, 40, 252}, 0.5f, {150, 75, 30, 189}},
    };
    constexpr int32_t kCases = static_cast<int32_t>(sizeof cases / sizeof cases[0]);
    CSmartPtr<CTrailParticles> emitter = CTrailParticles::Create("colours");
    emitter->m_fFlags = TRAIL_FLAG_FADE_OUT;
    for (int32_t i = 0; i < kCases; ++i)
        AddStreak(*emitter, Vector(static_cast<float>(i), 0, -100), Vector(100, 0, 0), 2.0f);
    Particle* walk[kMaxTotalParticles];
    // Colours are assigned after asking for the walk order, because the table's order has to be
    // the drawing order and need not be the order of adding.
    ASSERT_EQ(emitter->GetBinding().GetParticles(kMaxTotalParticles, walk), kCases);
    for (int32_t i = 0; i < kCases; ++i) {
        TrailParticle* p = static_cast<TrailParticle*>(walk[i]);
        for (int32_t c = 0; c < 4; ++c) p->m_color[c] = cases[i].bytes[c];
        p->m_flLifetime = cases[i].age;
    }

    const host::FakeMeshDraw* draw = DrawOnce(*emitter);
    ASSERT_NE(draw, nullptr);
    // The eight streaks must share a single draw of 32 vertices; vertices 4 * i to 4 * i + 3 then
    // belong to streak i.
    ASSERT_EQ(draw->vertices.size(), 4u * kCases);
    for (int32_t i = 0; i < kCases; ++i) {
        for (int32_t k = 0; k < 4; ++k) {
            const host::FakeMeshVertex& v = draw->vertices[static_cast<size_t>(4 * i + k)];
            EXPECT_EQ(v.Red(), cases[i].drawn[0]) << "streak " << i << " corner " << k;
            EXPECT_EQ(v.Green(), cases[i].drawn[1]) << "streak " << i << " corner " << k;
            EXPECT_EQ(v.Blue(), cases[i].drawn[2]) << "streak " << i << " corner " << k;
            EXPECT_EQ(v.Alpha(), cases[i].drawn[3]) << "streak " << i << " corner " << k;
        }
    }
}

TEST_F(TrailTest, AStreakShowsItsShrinkingTravelAndIsNoWiderThanThatDistance) {
    CSmartPtr<CTrailParticles> emitter = CTrailParticles::Create("shape");
    // Half its life gone: it shows 0.05 s of travel at 100 units/s, 5 units,
    // which is narrower than its width of 8.
    TrailParticle* p = AddStreak(*emitter, Vector(0, 0, -100), Vector(100, 0, 0), 2.0f);
    // Half of the 2 s life leaves half of the 0.1 s length.
    p->m_flLifetime = 1.0f;
    p->m_flWidth = 8.0f;
    const host::FakeMeshDraw* draw = DrawOnce(*emitter);
    ASSERT_NE(draw, nullptr);
    ASSERT_EQ(draw->vertices.size(), 4u);
    const auto& v = draw->vertices;
    EXPECT_NEAR(v[0].position[0], 0.0f, 1e-4f);
    // The quad starts at the particle's position and reaches forward along its velocity, so vertex
    // 2 lies at x = 5.
    EXPECT_NEAR(v[2].position[0], 5.0f, 1e-4f);
    // Vertices 0 and 1 are the two sides of the start, so their distance in y is the drawn width.
    EXPECT_NEAR(std::fabs(v[0].position[1] - v[1].position[1]), 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v[0].texCoord[0][1], 0.0f);
    EXPECT_FLOAT_EQ(v[2].texCoord[0][1], 1.0f);

    // Wide travel keeps the particle's own width; an old streak keeps the
    // shortest length rather than vanishing.
    p->m_flLifetime = 1.999999f;
    // With almost no life left, the computed length falls below the minimum and is raised to it.
    // The width of 0.5 is smaller than the travel that remains, so this time the width decides.
    p->m_flWidth = 0.5f;
    draw = DrawOnce(*emitter);
    ASSERT_NE(draw, nullptr);
    const auto& w = draw->vertices;
    EXPECT_NEAR(w[2].position[0] - w[0].position[0], 100.0f * kTrailMinLength, 1e-3f);
    EXPECT_NEAR(std::fabs(w[0].position[1] - w[1].position[1]), 0.5f, 1e-4f);
}

TEST_F(TrailTest, StreaksAreDrawnInViewSpaceAndBehindTheCameraNotAtAll) {
    // The camera moved 50 units along +x: view = world - (50, 0, 0).
    Matrix4x4 view;
    Matrix4x4_SetIdentity(view);
    // The translation sits in the fourth column, so moving the camera by +50 puts -50 there.
    view[0][3] = -50.0f;
    m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
    m_engine.materialSystem.LoadMatrix(view);
    CSmartPtr<CTrailParticles> emitter = CTrailParticles::Create("view");
    AddStreak(*emitter, Vector(0, 0, -100), Vector(100, 0, 0), 2.0f);
    AddStreak(*emitter, Vector(0, 0, 100), Vector(100, 0, 0), 2.0f);  // behind
    const host::FakeMeshDraw* draw = DrawOnce(*emitter);
    ASSERT_NE(draw, nullptr);
    ASSERT_EQ(draw->vertices.size(), 4u);
    EXPECT_NEAR(draw->vertices[0].position[0], -50.0f, 1e-3f);
    // The streak shows 0.1 s at 100 units/s, so its end is at world x = 10, which is -40 in view
    // space.
    EXPECT_NEAR(draw->vertices[2].position[0], -40.0f, 1e-3f);
}

// Recomputes each quad in double precision by a separate route and compares it with what was
// written, batch by batch. This covers the view transform, length, width, fade, vertex order and
// the split into draws together.
TEST_F(TrailTest, EveryStreakWritesItsQuadInWalkOrderAcrossTheFlushes) {
    // A camera turned and moved: view = R x (world - eye), R a turn of 0.6
    // radians about the view's y axis.
    const double angle = 0.6;
    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    const double eye[3] = {30.0, -20.0, 15.0};
    const double rot[3][3] = {{cosA, 0.0, sinA}, {0.0, 1.0, 0.0}, {-sinA, 0.0, cosA}};
    Matrix4x4 view;
    Matrix4x4_SetIdentity(view);
    for (int32_t r = 0; r < 3; ++r) {
        double t = 0.0;
        for (int32_t c = 0; c < 3; ++c) {
            view[r][c] = static_cast<float>(rot[r][c]);
            // The last column is -R x eye, so that the eye itself maps to the view-space origin.
            t -= rot[r][c] * eye[c];
        }
        view[r][3] = static_cast<float>(t);
    }
    m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
    m_engine.materialSystem.LoadMatrix(view);
    // Pass w = 1 for a position and 0 for a direction, which must turn with the camera but not
    // shift. It reads the float matrix handed to the engine, so both sides start from the same
    // rounded values.
    auto toView = [&](const Vector& v, double w) {
        double out[3];
        for (int32_t r = 0; r < 3; ++r)
            out[r] = view[r][0] * static_cast<double>(v.x) + view[r][1] * static_cast<double>(v.y) +
                     view[r][2] * static_cast<double>(v.z) + view[r][3] * w;
        return std::array<double, 3>{out[0], out[1], out[2]};
    };

    // More streaks than two flushes hold, with fading colours whose bytes
    // never sit on a rounding tie, and some that draw nothing: behind the
    // camera, or flying straight at it.
    CSmartPtr<CTrailParticles> emitter = CTrailParticles::Create("quads");
    emitter->m_fFlags = TRAIL_FLAG_FADE_OUT;
    // Two full flushes and 57 more streaks force a third, partly filled draw.
    constexpr int32_t kStreaks = 2 * kQuadsPerFlush + 57;
    for (int32_t i = 0; i < kStreaks; ++i) {
        const float f = static_cast<float>(i);
        // Sines of different rates spread positions and velocities, so neighbouring streaks differ
        // and a swapped or repeated quad shows up.
        Vector at(40.0f * std::sin(f * 0.37f), 25.0f * std::cos(f * 0.23f), -150.0f - f);
        Vector velocity(90.0f * std::cos(f * 0.11f), 60.0f + f, 35.0f * std::sin(f * 0.19f));
        // This test comes first, so an index meeting both conditions, such as 122, is placed
        // behind the camera.
        if (i % 13 == 5) {
            at = Vector(0, 0, 400);  // behind
        } else if (i % 17 == 3) {
            // Its velocity in view space points straight along the line of
            // sight, so the segment has no side to widen along.
            const auto p = toView(at, 1.0);
            for (int32_t c = 0; c < 3; ++c) {
                double w = 0.0;
                // The inverse of a rotation is its transpose, hence rot[r][c] with r summed. The
                // result is a world velocity that becomes -2 times the streak's position in view
                // space, straight at the camera.
                for (int32_t r = 0; r < 3; ++r) w += rot[r][c] * p[static_cast<size_t>(r)] * -2.0;
                velocity[c] = static_cast<float>(w);
            }
        }
        TrailParticle* p = AddStreak(*emitter, at, velocity, 2.0f);
        ASSERT_NE(p, nullptr);
        // An odd number of sixteenths of the life gone: with odd colour
        // bytes no faded byte lands on a tie.
        p->m_flLifetime = static_cast<float>(2 * (i % 8) + 1) / 8.0f;
        // Lengths cycle through 0.05 to 0.058 s. Late in life they shrink below the minimum, so
        // both branches of the length rule are met.
        p->m_flLength = 0.05f + 0.001f * static_cast<float>(i % 9);
        // Every third streak is thin and the rest are wide, so that either the width or the travel
        // can be the smaller one.
        p->m_flWidth = (i % 3 == 0) ? 1.5f : 40.0f;
        // The changing channels step by 2 to stay odd. They run from 201 down to 103 and from 99
        // up to 237, so neither leaves the byte range.
        const uint8_t colour[4] = {255, static_cast<uint8_t>(201 - 2 * (i % 50)), 37,
                                   static_cast<uint8_t>(99 + 2 * (i % 70))};
        for (int32_t c = 0; c < 4; ++c) p->m_color[c] = colour[c];
    }

    // What the walk visits, front of the list first.
    Particle* walk[kMaxTotalParticles];
    // Taken before drawing. With sorting off the order stays the same, so walk[n] is the nth
    // streak visited.
    ASSERT_EQ(emitter->GetBinding().GetParticles(kMaxTotalParticles, walk), kStreaks);

    Mesh().ClearDraws();
    NextDrawSorts(false);
    emitter->GetBinding().DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 3);

    int32_t drawn = 0;
    for (int32_t batch = 0; batch < 3; ++batch) {
        const host::FakeMeshDraw& draw = Mesh().DrawAt(batch);
        // The quads are sent as indexed triangles: four vertices and six indexes for each one
        // drawn.
        EXPECT_EQ(draw.kind, MATERIAL_TRIANGLES) << batch;
        size_t vertex = 0;
        // A batch covers a fixed run of streaks visited, not of quads written. A streak that draws
        // nothing leaves its batch shorter instead of pulling one forward from the next.
        const int32_t first = batch * kQuadsPerFlush;
        const int32_t last = std::min(first + kQuadsPerFlush, kStreaks);
        for (int32_t n = first; n < last; ++n) {
            const TrailParticle* p = static_cast<const TrailParticle*>(walk[n]);
            const double life = p->m_flLifetime / p->m_flDieTime;
            // Seconds of travel shown, at least 0.01. Streak 0 has 1/16 of its life gone: 15/16 x
            // 0.05 = 0.046875. Streak 7 has 1/16 left: 0.057 / 16 is about 0.0036 and is raised to
            // 0.01.
            const double s = std::max(0.01, (1.0 - life) * p->m_flLength);
            const auto start = toView(p->m_Pos, 1.0);
            auto delta = toView(p->m_vecVelocity, 0.0);
            for (double& d : delta) d *= s;
            if (start[2] >= 0.0) continue;  // the whole streak lies behind the camera
            // The cross product of start and delta, square to both the line of sight and the
            // streak.
            const double side[3] = {start[1] * delta[2] - start[2] * delta[1],
                                    start[2] * delta[0] - start[0] * delta[2],
                                    start[0] * delta[1] - start[1] * delta[0]};
            const double sideLength = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
            // Streaks aimed at the camera give a cross product of zero apart from float rounding,
            // so a small threshold is used rather than a test for exactly zero.
            if (sideLength < 0.1) continue;
            // Rotation keeps lengths, so the world velocity gives the same speed as the one in
            // view space.
            const double speed = std::sqrt(DotProduct(p->m_vecVelocity, p->m_vecVelocity));
            const double width = std::min(speed * s, static_cast<double>(p->m_flWidth));
            // Half the width goes to each side, and dividing by the length makes the side vector a
            // unit vector in the same step.
            const double scale = 0.5 * width / sideLength;
            // Around the quad: start - side, start + side, end + side,
            // end - side, u across and v along.
            const double along[4] = {0.0, 0.0, 1.0, 1.0};
            // Corners 0 and 3 lie on the minus side and have u = 0; corners 1 and 2 lie on the
            // plus side and have u = 1.
            const double across[4] = {-1.0, 1.0, 1.0, -1.0};
            const double fade = 1.0 - life;
            // Makes sure four more vertices exist before they are read, and stops the test if the
            // draw is short.
            ASSERT_LT(vertex + 4, draw.vertices.size() + 1) << "batch " << batch << " streak " << n;
            for (int32_t k = 0; k < 4; ++k, ++vertex) {
                const host::FakeMeshVertex& v = draw.vertices[vertex];
                for (int32_t c = 0; c < 3; ++c) {
                    const double expected = start[static_cast<size_t>(c)] +
                                            along[k] * delta[static_cast<size_t>(c)] +
                                            across[k] * scale * side[c];
                    // The slack covers float arithmetic on coordinates in the hundreds, compared
                    // with doubles.
                    EXPECT_NEAR(v.position[c], expected, 2e-3)
                        << "streak " << n << " corner " << k << " axis " << c;
                }
                EXPECT_EQ(v.texCoord[0][0], static_cast<float>(across[k] > 0.0 ? 1.0 : 0.0)) << n << " " << k;
                EXPECT_EQ(v.texCoord[0][1], static_cast<float>(along[k])) << n << " " << k;
                // With 15/16 of the strength left, 255 becomes 239.06 and is drawn as 239.
                EXPECT_EQ(v.Red(), std::lround(fade * p->m_color[0])) << n << " " << k;
                EXPECT_EQ(v.Green(), std::lround(fade * p->m_color[1])) << n << " " << k;
                EXPECT_EQ(v.Blue(), std::lround(fade * p->m_color[2])) << n << " " << k;
                EXPECT_EQ(v.Alpha(), std::lround(fade * p->m_color[3])) << n << " " << k;
            }
            // Counts the quads really compared, so the final check fails if the skips above left
            // little to compare. The two planned exceptions remove about 13 in 100 streaks, which
            // leaves room above the four fifths required.
            ++drawn;
        }
        // No vertices may be left over, so a streak that should draw nothing cannot slip in an
        // extra quad.
        EXPECT_EQ(draw.vertices.size(), vertex) << batch;
        EXPECT_EQ(draw.indexes.size(), vertex / 4 * 6) << batch;
    }
    // The fixture's skips leave most streaks drawn.
    EXPECT_GT(drawn, kStreaks * 4 / 5);
}

}  // namespace
