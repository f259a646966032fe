// Particle effects and the simple emitters: counted references and when an
// emitter goes, the ramps (wind, fades, embers), the drawn quads, and the
// conversions of outside values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "effects/particleemitters.h"
#include "effects/simpleemitter.h"
#include "effects/spatialparticle.h"
#include "effects/wind.h"
#include "entities/c_baseentity.h"
#include "entities/collisionproperty.h"
#include "frame/cdll_client_int.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "effects/particlefixture.h"
#include "render/viewvectors.h"

namespace {

using particletest::ParticleTest;

// Loads an identity view matrix so that world positions are also camera positions, which lets the
// tests read a particle's depth straight from its z coordinate.
class EmitterTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // Particles at (x, y, -d) are d units in front of the camera.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        // MatrixMode picks the matrix that LoadMatrix then replaces, so the two calls must stay in
        // this order.
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
    }
    void TearDown() override {
        // The wind vector is a global that some tests set to 100 units along x. Without this reset
        // the next test would start with that wind.
        ResetEnvWind();
        ParticleTest::TearDown();
    }
    // Adds a particle of size 4 with no material handle. The default die time of 100 seconds is
    // far beyond the few seconds these tests simulate, so such a particle doesn't die by accident.
    // EXPECT_NE is used because gtest's ASSERT macros need a function that returns void.
    static SimpleParticle* AddLiving(CSimpleEmitter& emitter, const Vector& at, float dieTime = 100.0f) {
        SimpleParticle* p = emitter.AddDefaultParticle(nullptr, at, dieTime, 4);
        EXPECT_NE(p, nullptr);
        return p;
    }
    // The first Simulate of a new emitter moves nothing.
    static void SkipFirstFrame() { ParticleMgr()->Simulate(0.0f); }
};

// ---------------------------------------------------------------------------
// References and removal

TEST_F(EmitterTest, TheLastReleaseWithLiveParticlesLeavesTheEmitterUntilItsLastParticleDies) {
    // The count of living effects is shared by the whole process, so the test compares against
    // this baseline instead of a fixed number.
    const int32_t live = CParticleEffect::LiveCount();
    CSimpleEmitter* emitter = nullptr;
    {
        CSmartPtr<CSimpleEmitter> held = CSimpleEmitter::Create("test");
        ASSERT_TRUE(held);
        EXPECT_EQ(held->GetRefCount(), 1);
        EXPECT_STREQ(held->GetClassName(), "simple_emitter");
        // The steps below bring the lifetimes to 0.1, 0.2 and 0.3 seconds. The 0.15 second
        // particle therefore dies in the second step and the 0.25 second one in the third.
        AddLiving(*held, Vector(0, 0, -100), 0.25f);
        AddLiving(*held, Vector(0, 0, -100), 0.15f);
        // Keeps a plain pointer because the counted one goes out of scope at the closing brace. It
        // may be followed only while a live particle keeps the emitter in being, so nothing reads
        // it after the third step.
        emitter = held.Get();
    }
    SkipFirstFrame();
    // At 0.1 seconds both particles still live, so the emitter stays although no counted pointer
    // holds it any more.
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
    ParticleMgr()->Simulate(0.1f);  // the 0.15 s particle dies
    EXPECT_EQ(emitter->GetBinding().GetLiveParticleCount(), 1);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
    ParticleMgr()->Simulate(0.1f);  // the last one dies: removed in the same pass
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(CParticleEffect::LiveCount(), live);
}

// Pins both halves of the keep-when-empty rule. An emitter that is already empty when released
// goes, while one released with a live particle stays after that particle dies and waits for
// RemoveAllEffects.
TEST_F(EmitterTest, KeepWhenEmptyEmittersGoOnReleaseButNotOnTheirLastParticlesDeath) {
    const int32_t live = CParticleEffect::LiveCount();
    {
        CSmartPtr<CSimpleEmitter> empty = CSimpleEmitter::Create("empty");
        empty->SetKeepWhenEmpty(true);
    }
    // The count is read after a Simulate pass, not straight after the release.
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(CParticleEffect::LiveCount(), live);

    CSimpleEmitter* kept = nullptr;
    {
        CSmartPtr<CSimpleEmitter> held = CSimpleEmitter::Create("kept");
        held->SetKeepWhenEmpty(true);
        // Dies in the first 0.1 second step. The second step then shows that the emptied emitter
        // also survives a pass in which nothing dies.
        AddLiving(*held, Vector(0, 0, -100), 0.05f);
        kept = held.Get();
    }
    SkipFirstFrame();
    ParticleMgr()->Simulate(0.1f);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(kept->GetBinding().GetLiveParticleCount(), 0);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
    EXPECT_EQ(CParticleEffect::LiveCount(), live + 1);
    // Ends the kept emitter, since neither the release nor its last particle's death did. The
    // plain pointer is stale from here on.
    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(CParticleEffect::LiveCount(), live);
}

// Separates two kinds of holding: the manager's list, which RemoveAllEffects empties, and the
// reference count, which decides when the object itself goes.
TEST_F(EmitterTest, AnEffectRemovedAtLevelEndLivesWhileACountedPointerHoldsIt) {
    const int32_t live = CParticleEffect::LiveCount();
    CSmartPtr<CSimpleEmitter> held = CSimpleEmitter::Create("held");
    AddLiving(*held, Vector(0, 0, -100));
    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    // An ASSERT, because the lines below read through the pointer and would touch freed memory if
    // the effect had been deleted.
    ASSERT_EQ(CParticleEffect::LiveCount(), live + 1);
    // Still whole: the holder may read it and let it go.
    EXPECT_EQ(held->GetBinding().GetLiveParticleCount(), 1);
    EXPECT_TRUE(held->GetBinding().HasFlag(FLAGS_REMOVED));
    EXPECT_STREQ(held->GetEffectName(), "held");
    // Dropping the last reference deletes the removed effect at once. No Simulate pass is needed,
    // unlike for an emitter the manager still lists.
    held = nullptr;
    EXPECT_EQ(CParticleEffect::LiveCount(), live);
    // The particle was still alive inside the removed emitter a moment ago, so this shows that it
    // went together with its emitter.
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
}

// Checks that the die time is an inclusive limit: 0.1 + 0.1 reaches exactly 0.2, and the particle
// goes in that step instead of living one step longer.
TEST_F(EmitterTest, AParticleReachingItsDieTimeGoesInThatStep) {
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("die");
    SimpleParticle* p = AddLiving(*emitter, Vector(0, 0, -100), 0.2f);
    p->m_vecVelocity = Vector(10, 0, 0);
    p->m_flRollDelta = 2.0f;
    SkipFirstFrame();
    ParticleMgr()->Simulate(0.1f);
    // One step of 0.1 seconds adds velocity times time, 10 x 0.1 = 1, and roll speed times time, 2
    // x 0.1 = 0.2. These fields are read before the second step, because the particle is gone
    // after it.
    EXPECT_FLOAT_EQ(p->m_Pos.x, 1.0f);
    EXPECT_FLOAT_EQ(p->m_flRoll, 0.2f);
    EXPECT_FLOAT_EQ(p->m_flLifetime, 0.1f);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(emitter->GetBinding().GetLiveParticleCount(), 0);
}

// With particles present and the box updating itself, a new sort origin counts only if it lies
// outside the current box. Without particles, or with box updating off, it is taken as given.
TEST_F(EmitterTest, SortOriginFollowsOnlyPointsThatGrowTheBox) {
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("sort");
    emitter->SetSortOrigin(Vector(1, 2, 3));  // no particles: always taken
    EXPECT_EQ(emitter->GetSortOrigin(), Vector(1, 2, 3));
    AddLiving(*emitter, Vector(0, 0, 0));
    // Gives the box known limits of -10 to 10. The point (5, 5, 5) lies inside and is ignored,
    // while (20, 0, 0) lies outside and is taken.
    emitter->GetBinding().SetFixedBounds(Vector(-10, -10, -10), Vector(10, 10, 10), false);
    emitter->SetSortOrigin(Vector(5, 5, 5));
    EXPECT_EQ(emitter->GetSortOrigin(), Vector(1, 2, 3));
    emitter->SetSortOrigin(Vector(20, 0, 0));
    EXPECT_EQ(emitter->GetSortOrigin(), Vector(20, 0, 0));
    // With automatic updating off, (0, 0, 0) is accepted although it lies inside the box set
    // above, where the same kind of point was refused before.
    emitter->GetBinding().SetAutoUpdateBBox(false);
    emitter->SetDepthSortPoint(Vector(0, 0, 0));
    EXPECT_EQ(emitter->GetSortOrigin(), Vector(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Ramps

TEST_F(EmitterTest, WindblownParticlesDriftTowardTheWindByFivePerTenthOfASecond) {
    // The wind blows along x only, so a windblown particle's x speed heads for 100 and its y speed
    // for 0.
    g_EnvWindVector = Vector(100, 0, 0);
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("wind");
    SimpleParticle* resting = AddLiving(*emitter, Vector(0, 0, -100));
    resting->m_iFlags = SIMPLE_PARTICLE_FLAG_WINDBLOWN;
    SimpleParticle* fast = AddLiving(*emitter, Vector(0, 0, -100));
    fast->m_iFlags = SIMPLE_PARTICLE_FLAG_WINDBLOWN;
    fast->m_vecVelocity = Vector(120, 3, 7);
    // Left without the windblown flag as the control: its velocity must still be zero after all
    // the steps.
    SimpleParticle* still = AddLiving(*emitter, Vector(0, 0, -100));
    SkipFirstFrame();
    ParticleMgr()->Simulate(0.1f);
    // Both particles change by 5 in the step, the resting one up from 0 and the fast one down from
    // 120, so the wind slows as well as speeds up.
    EXPECT_FLOAT_EQ(resting->m_vecVelocity.x, 5.0f);
    EXPECT_FLOAT_EQ(fast->m_vecVelocity.x, 115.0f);
    EXPECT_FLOAT_EQ(fast->m_vecVelocity.y, 0.0f);  // 3 toward 0 stops at 0
    EXPECT_FLOAT_EQ(fast->m_vecVelocity.z, 7.0f);  // z is left alone
    // From 5, the resting particle needs 19 more steps to reach 100, and the fast one needs 3 from
    // 115. The steps left over show that neither passes the wind's own speed.
    for (int32_t i = 0; i < 30; ++i) ParticleMgr()->Simulate(0.1f);
    EXPECT_FLOAT_EQ(resting->m_vecVelocity.x, 100.0f);
    EXPECT_FLOAT_EQ(fast->m_vecVelocity.x, 100.0f);
    EXPECT_EQ(still->m_vecVelocity, Vector(0, 0, 0));
}

// The life fraction divides by the die time, so zero, negative and NaN die times need an answer of
// their own, which is 1. The ordinary case is 0.5 / 2 = 0.25.
TEST_F(EmitterTest, ADieTimeOfZeroOrLessRampsAsFullyLived) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float lifetime, dieTime, t;
    };
    for (const Case& c : {Case{0.3f, 0.0f, 1.0f}, Case{0.3f, -2.0f, 1.0f}, Case{0.3f, nan, 1.0f},
                          Case{0.5f, 2.0f, 0.25f}}) {
        EXPECT_FLOAT_EQ(ParticleLifeFraction(c.lifetime, c.dieTime), c.t) << c.dieTime;
    }
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("ramps");
    // A die time of 0 would end this particle in a simulated step, so the ramps are called
    // directly and Simulate is never run.
    SimpleParticle* p = AddLiving(*emitter, Vector(), 0.0f);
    p->m_uchStartAlpha = 255;
    p->m_uchEndAlpha = 51;
    p->m_uchStartSize = 10;
    p->m_uchEndSize = 30;
    // At fraction 1 the end values apply: alpha 51 / 255 = 0.2, and size 30 instead of the
    // starting 10.
    EXPECT_FLOAT_EQ(emitter->RampAlpha(p), 0.2f);
    EXPECT_FLOAT_EQ(emitter->RampScale(p), 30.0f);
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so the value has to
// be brought into range before the conversion.
TEST_F(EmitterTest, ColourBytesAreDefinedForEveryFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        uint8_t byte;
    };
    // 0.5 gives 127.5, which is cut to 127, not rounded up. 3e38 is finite, but times 255 it
    // overflows a float to infinity, so it must end at 255 as infinity itself does.
    for (const Case& c : {Case{0.0f, 0}, Case{0.5f, 127}, Case{1.0f, 255}, Case{-0.5f, 0}, Case{7.0f, 255},
                          Case{nan, 0}, Case{inf, 255}, Case{-inf, 0}, Case{3e38f, 255}}) {
        EXPECT_EQ(ParticleColorByte(c.value), c.byte) << c.value;
    }
}

// Ember speed falls by a fixed amount, not by a share of itself, so a slow ember passes zero and
// turns round.
TEST_F(EmitterTest, ASlowEmberReversesAndEmbersDarkenOverTheirLife) {
    CSmartPtr<CEmberEffect> ember = CEmberEffect::Create("ember");
    EXPECT_FLOAT_EQ(ember->NearFadeStart(), 16.0f);
    SimpleParticle* p = AddLiving(*ember, Vector(), 2.0f);
    struct Case {
        Vector velocity;
        float expectedX;
    };
    // Both cases lose 1.2 in the 0.1 second step: 1 - 1.2 = -0.2, and 20 - 1.2 = 18.8.
    for (const Case& c : {Case{Vector(1, 0, 0), -0.2f}, Case{Vector(20, 0, 0), 18.8f}}) {
        p->m_vecVelocity = c.velocity;
        // The queue is refilled for each case because RampVelocity is called once per case. With
        // zeros in it, the expected speeds contain no random part.
        for (int32_t i = 0; i < 3; ++i) m_engine.random.QueueFloat(0.0f);  // no wander
        ember->RampVelocity(p, 0.1f);
        EXPECT_NEAR(p->m_vecVelocity.x, c.expectedX, 1e-5f);
        EXPECT_FLOAT_EQ(p->m_vecVelocity.y, 0.0f);
    }
    p->m_uchColor[0] = 255;
    p->m_flLifetime = 1.5f;
    // 1.5 of 2 seconds lived is a fraction of 0.75, which leaves 1 - 0.75 = 0.25 of the full red.
    EXPECT_FLOAT_EQ(ember->RampColour(p).x, 0.25f);
}

// The alpha is zero at birth and at death and full halfway through, unlike the simple emitter's
// ramp from a start value to an end value.
TEST_F(EmitterTest, FireSmokeFadesInAndOut) {
    CSmartPtr<CFireSmokeEffect> smoke = CFireSmokeEffect::Create("smoke");
    SimpleParticle* p = AddLiving(*smoke, Vector(), 2.0f);
    p->m_uchStartAlpha = 255;
    for (float lifetime : {0.0f, 2.0f}) {
        p->m_flLifetime = lifetime;
        EXPECT_NEAR(smoke->RampAlpha(p), 0.0f, 1e-6f);
    }
    p->m_flLifetime = 1.0f;
    EXPECT_FLOAT_EQ(smoke->RampAlpha(p), 1.0f);
    // No wind drift.
    g_EnvWindVector = Vector(100, 0, 0);
    p->m_iFlags = SIMPLE_PARTICLE_FLAG_WINDBLOWN;
    // In the same wind and with the same flag, a simple emitter's particle would gain 5 along x in
    // this step. Here the velocity must stay at zero.
    smoke->RampVelocity(p, 0.1f);
    EXPECT_EQ(p->m_vecVelocity, Vector(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(EmitterTest, NearParticlesFadeOutBelowSixteenUnitsAndHalfAtForty) {
    // The fade rises from 0 at depth 16 to 1 at depth 64. Depth 10 gives nothing, and depth 40
    // gives (40 - 16) / (64 - 16) = 0.5.
    CSmartPtr<CSimpleEmitter> emitter = CSimpleEmitter::Create("fade");
    SimpleParticle* near = AddLiving(*emitter, Vector(0, 0, -10));
    SimpleParticle* half = AddLiving(*emitter, Vector(5, 0, -40));
    // White particles, so a red of 255 beside an alpha of 127 shows that the fade acts on alpha
    // and leaves the colour as it was.
    for (SimpleParticle* p : {near, half}) p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
    // Clearing the log first makes DrawAt(0) the draw made below, not an earlier one.
    Mesh().ClearDraws();
    NextDrawSorts(false);
    emitter->GetBinding().DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    ASSERT_EQ(draw.vertices.size(), 4u);  // the near one drew nothing
    EXPECT_EQ(draw.vertices[0].Alpha(), 127);
    EXPECT_EQ(draw.vertices[0].Red(), 255);
    EXPECT_FLOAT_EQ(draw.vertices[0].position[2], -40.0f);

    // The depth fade of the game's emitter, near and far.
    struct Case {
        float depth, fade;
    };
    // The near ramp runs from 16 to 64 and the far one from 12000 to 16000. Depth 14000 is halfway
    // down the far one, (16000 - 14000) / 4000 = 0.5, and 16001 is past its end.
    for (const Case& c : {Case{10, 0}, Case{40, 0.5f}, Case{64, 1}, Case{14000, 0.5f}, Case{16001, 0}}) {
        EXPECT_FLOAT_EQ(ComputeDepthFade(Vector(0, 0, -c.depth), 16, 64, 12000, 16000), c.fade) << c.depth;
    }
}

// Draws two visible quads and one too faint to see through the same writer, then compares every
// corner's position and texture coordinates.
TEST_F(EmitterTest, QuadsAreRolledAroundTheirCentreWithTheSubTexturesCorners) {
    CParticleSubTexture sub;
    sub.m_tCoordMins[0] = 0.1f;
    sub.m_tCoordMins[1] = 0.2f;
    sub.m_tCoordMaxs[0] = 0.3f;
    sub.m_tCoordMaxs[1] = 0.4f;
    IMaterialMesh* mesh = m_engine.materialSystem.GetDynamicMesh(true, nullptr);
    CMeshWriter writer;
    Mesh().ClearDraws();
    // Reserves room for two quads, although three are sent below. The third is dropped before it
    // writes a vertex, so two are enough.
    writer.Begin(mesh, MATERIAL_QUADS, 2);
    ParticleDrawContext context;
    context.m_pMeshWriter = &writer;
    context.m_pSubTexture = &sub;
    const Vector c(10, 20, -30);
    // The size is half the side: size 2 around (10, 20) spans 8 to 12 in x and 18 to 22 in y.
    DrawParticleQuadColorSizeRoll(context, c, Vector(1, 0.5f, 0), 1.0f, 2.0f, 0.0f);
    DrawParticleQuadColorSizeRoll(context, c, Vector(1, 1, 1), 1.0f, 2.0f, 3.14159265f / 2.0f);
    DrawParticleQuadColorSizeRoll(context, c, Vector(1, 1, 1), 0.0009f, 2.0f, 0.0f);  // too faint
    writer.End();
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    // Two quads of four vertices. Twelve here would mean that the quad with alpha 0.0009 had been
    // written too.
    ASSERT_EQ(draw.vertices.size(), 8u);
    struct Corner {
        float x, y, u, v;
    };
    // The order starts at the lowest x and y and goes up the y side first. Texture v runs against
    // y: the lower edge at y = 18 gets the larger v, 0.4.
    const Corner unrolled[4] = {{8, 18, 0.1f, 0.4f}, {8, 22, 0.1f, 0.2f}, {12, 22, 0.3f, 0.2f}, {12, 18, 0.3f, 0.4f}};
    // A quarter turn moves each corner one place on.
    const Corner rolled[4] = {{12, 18, 0.1f, 0.4f}, {8, 18, 0.1f, 0.2f}, {8, 22, 0.3f, 0.2f}, {12, 22, 0.3f, 0.4f}};
    for (int32_t i = 0; i < 4; ++i) {
        // Vertices 0 to 3 belong to the unrolled quad and 4 to 7 to the rolled one. Texture
        // coordinates stay with their vertex, so only the positions differ between the two tables.
        for (const auto& [corner, vertex] : {std::pair{unrolled[i], draw.vertices[i]},
                                             std::pair{rolled[i], draw.vertices[i + 4]}}) {
            EXPECT_NEAR(vertex.position[0], corner.x, 1e-4f) << i;
            EXPECT_NEAR(vertex.position[1], corner.y, 1e-4f) << i;
            EXPECT_FLOAT_EQ(vertex.position[2], -30.0f);
            EXPECT_FLOAT_EQ(vertex.texCoord[0][0], corner.u);
            EXPECT_FLOAT_EQ(vertex.texCoord[0][1], corner.v);
        }
    }
    // The first quad's colour (1, 0.5, 0) becomes bytes 255, 127 and 0, with 127.5 cut down to
    // 127.
    EXPECT_EQ(draw.vertices[0].Red(), 255);
    EXPECT_EQ(draw.vertices[0].Green(), 127);
    EXPECT_EQ(draw.vertices[0].Blue(), 0);
    EXPECT_EQ(draw.vertices[0].Alpha(), 255);
}

TEST_F(EmitterTest, ALocalSpaceEmitterWithoutItsEntityKeepsItsTransformAndPlacesParticlesByIt) {
    // An empty handle names no entity, so there is no attachment to read and the emitter starts
    // from the identity transform.
    CSmartPtr<CLocalSpaceEmitter> emitter = CLocalSpaceEmitter::Create("local", EHandle(), 1, 0);
    EXPECT_FALSE(emitter->GetBinding().HasFlag(FLAGS_APPLY_LOCAL_TRANSFORM));
    EXPECT_TRUE(emitter->GetBinding().LocalIsIdentity());
    Matrix3x4 transform;
    Matrix3x4_SetIdentity(transform);
    transform.m[2][3] = -100.0f;  // 100 units in front of the camera
    emitter->GetBinding().SetLocalTransform(transform);
    SimpleParticle* p = AddLiving(*emitter, Vector(3, 0, 0));
    p->m_uchColor[0] = 255;
    // The Update must not put the identity back: with no entity to follow, the transform set by
    // hand stays in force.
    emitter->Update(0.1f);
    EXPECT_FALSE(emitter->GetBinding().LocalIsIdentity());
    Mesh().ClearDraws();
    NextDrawSorts(false);
    emitter->GetBinding().DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    ASSERT_EQ(Mesh().DrawAt(0).vertices.size(), 4u);
    EXPECT_FLOAT_EQ(Mesh().DrawAt(0).vertices[0].position[2], -100.0f);
    // The particle's centre is at x = 3 and vertex 0 lies the half-size 4 below it, at -1. The
    // depth of -100 comes from the transform alone, as the particle's own z is 0.
    EXPECT_NEAR(Mesh().DrawAt(0).vertices[0].position[0], 3.0f - 4.0f, 1e-4f);
}

// An entity whose attachment 2 is a transform the test sets.
class AttachedEntity : public C_BaseEntity {
public:
    bool GetAttachmentMatrix(int32_t attachment, Matrix3x4& matrix) override {
        // Any other attachment number fails and leaves the matrix untouched.
        if (attachment != 2) return false;
        matrix = transform;
        return true;
    }
    // Must be filled in before the emitter is created, because the emitter already stands at the
    // attachment when Create returns.
    Matrix3x4 transform;
};

TEST_F(EmitterTest, ALocalSpaceEmitterFollowsItsEntitysAttachmentWithBoundsOfItsRadius) {
    AttachedEntity entity;
    // The emitter is given a handle, not a pointer, so the entity has to be in the client entity
    // list for the handle to lead to it.
    const EHandle handle = ClientEntityList().AddNonNetworkableEntity(&entity);
    // Half-extents of 3 and 4 give a radius of 5, the square root of 9 + 16. The bounds checked
    // below are that radius around the attachment on every axis.
    entity.CollisionProp()->SetCollisionBox(Vector(-3, -4, 0), Vector(3, 4, 0));  // radius 5
    // A quarter turn about z, 100 units in front of the camera.
    Matrix3x4& t = entity.transform;
    Matrix3x4_SetIdentity(t);
    t.m[0][0] = 0.0f;
    // The first column of the turn is (0, 1, 0), so local x becomes world y. The fourth column is
    // the position, (10, 0, -100).
    t.m[0][1] = -1.0f;
    t.m[1][0] = 1.0f;
    t.m[1][1] = 0.0f;
    t.m[0][3] = 10.0f;
    t.m[2][3] = -100.0f;

    CSmartPtr<CLocalSpaceEmitter> emitter = CLocalSpaceEmitter::Create("attached", handle, 2, 0);
    CParticleEffectBinding& binding = emitter->GetBinding();
    EXPECT_FALSE(binding.HasFlag(FLAGS_APPLY_LOCAL_TRANSFORM));
    // The emitter sets its own box from the entity's radius, so the box must not grow with the
    // particles.
    EXPECT_FALSE(binding.HasFlag(FLAGS_AUTOUPDATEBBOX));
    EXPECT_FALSE(binding.LocalIsIdentity());
    EXPECT_EQ(emitter->GetSortOrigin(), Vector(10, 0, -100));
    EXPECT_EQ(binding.BoundsMin(), Vector(5, -5, -105));
    EXPECT_EQ(binding.BoundsMax(), Vector(15, 5, -95));

    // Local x = 3 lies along world y after the turn.
    SimpleParticle* p = AddLiving(*emitter, Vector(3, 0, 0));
    p->m_uchColor[0] = 255;
    Mesh().ClearDraws();
    NextDrawSorts(false);
    binding.DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    ASSERT_EQ(Mesh().DrawAt(0).vertices.size(), 4u);
    const auto& corner = Mesh().DrawAt(0).vertices[0];  // centre minus the half-size 4
    EXPECT_NEAR(corner.position[0], 10.0f - 4.0f, 1e-4f);
    // Local (3, 0, 0) turns into world (10, 3, -100). The quad's own corners are not turned, so
    // vertex 0 is 4 lower in both x and y, at (6, -1).
    EXPECT_NEAR(corner.position[1], 3.0f - 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(corner.position[2], -100.0f);

    // Every simulated frame follows the attachment; bounds stay fixed around it.
    t.m[0][3] = 50.0f;
    SkipFirstFrame();
    ParticleMgr()->Simulate(0.01f);
    EXPECT_EQ(emitter->GetSortOrigin(), Vector(50, 0, -100));
    // The attachment moved to x = 50 after the emitter was created, and the box came along: 50 - 5
    // = 45.
    EXPECT_EQ(binding.BoundsMin(), Vector(45, -5, -105));
    EXPECT_FALSE(binding.HasFlag(FLAGS_AUTOUPDATEBBOX));
}

// ---------------------------------------------------------------------------
// Tools

// Binds the tool framework to this engine's tools (or to none) and turns
// recording on or off.
void BindRecordingTools(host::FakeEngine& engine, bool bind) {
    // The factory function is static and takes no engine, so this engine is made the current one
    // before it is used.
    engine.MakeCurrent();
    if (!bind) engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
    FactoryPair kept;
    if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
    // The factories are stored before Init so that the tool framework looks its interface up
    // through them. An empty pair leaves it with no tools.
    FactoryList_Keep(kept);
    GetToolFrameworkClient()->Init();
    ClientTools()->EnableRecordingMode(bind);
}

TEST_F(EmitterTest, AnEffectRecordedForToolsTellsThemWhenItIsDestroyed) {
    BindRecordingTools(m_engine, true);
    // The destroy message carries the current time, which is read back below as the text 3.5.
    m_engine.globals.curtime = 3.5f;
    {
        CSmartPtr<CSimpleEmitter> recorded = CSimpleEmitter::Create("recorded");
        // The id is what marks an effect as recorded. The second emitter is given none, so two
        // deletions produce a single message.
        recorded->m_nToolParticleEffectId = 12;
        CSmartPtr<CSimpleEmitter> unrecorded = CSimpleEmitter::Create("unrecorded");
    }
    ParticleMgr()->Simulate(0.01f);  // both unreferenced and empty: deleted
    EXPECT_EQ(CParticleEffect::LiveCount(), 0);
    ASSERT_EQ(m_engine.tools.Posts().size(), 1u);
    const auto& post = m_engine.tools.Posts()[0];
    EXPECT_EQ(post.toolHandle, 0);
    EXPECT_EQ(post.tree.name, "ParticleSystem_Destroy");
    EXPECT_EQ(post.tree.Get("id"), "12");
    EXPECT_EQ(post.tree.Get("time"), "3.5");

    // Not recording: a recorded effect goes without a word.
    ClientTools()->EnableRecordingMode(false);
    {
        CSmartPtr<CSimpleEmitter> recorded = CSimpleEmitter::Create("recorded");
        recorded->m_nToolParticleEffectId = 13;
    }
    ParticleMgr()->Simulate(0.01f);
    EXPECT_EQ(CParticleEffect::LiveCount(), 0);
    EXPECT_EQ(m_engine.tools.Posts().size(), 1u);
    // The tool framework is global, so it is unbound again for the tests that follow.
    BindRecordingTools(m_engine, false);
}

// ---------------------------------------------------------------------------
// Oriented particles

TEST(SpatialParticle, AnglesSnapToTheGridForEveryFloat) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One step of a 16-bit angle, 360 / 65536 or about 0.0055 degrees. The tolerance of 1e-4 below
    // is much smaller, so landing on a neighbouring step fails.
    constexpr float kStep = 360.0f / 65536.0f;
    struct Case {
        float in, out;
    };
    // One and a half steps come down to one, so the snap cuts instead of rounding. Minus one step
    // wraps to just under 360, and 765 wraps to 45. NaN and the infinities become 0.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{90.0f, 90.0f}, Case{360.0f, 0.0f}, Case{kStep * 1.5f, kStep},
                          Case{-kStep, 360.0f - kStep}, Case{nan, 0.0f}, Case{inf, 0.0f}, Case{-inf, 0.0f},
                          Case{720.0f + 45.0f, 45.0f}}) {
        EXPECT_NEAR(SnapAngleToGrid(c.in), c.out, 1e-4f) << c.in;
    }
    // At 1e10 neighbouring floats are 1024 apart, so no particular angle is meaningful. Only the
    // range, from 0 up to but not including 360, is checked.
    for (float huge : {3e38f, -3e38f, 1e10f}) {
        const float snapped = SnapAngleToGrid(huge);
        EXPECT_GE(snapped, 0.0f) << huge;
        EXPECT_LT(snapped, 360.0f) << huge;
    }
}

TEST(SpatialParticle, ASettlingParticleLiesDownTowardFlat) {
    struct Case {
        Vector in, out;
    };
    // Pitch goes halfway to the nearer resting angle, 92 or 270: 0 becomes 46 and 200 becomes 235.
    // Yaw goes straight to half the roll, 30 to 25 for a roll of 50, but a yaw of 0.25 is left
    // alone. Roll never changes.
    const Case cases[] = {
        {Vector(0, 0, 0), Vector(46, 0, 0)},
        {Vector(92, 0, 0), Vector(92, 0, 0)},   // where a resting particle ends
        {Vector(90, 0, 0), Vector(90, 0, 0)},   // within half a degree: kept
        {Vector(200, 0, 0), Vector(235, 0, 0)},
        {Vector(270, 0, 0), Vector(270, 0, 0)},
        {Vector(92, 30, 50), Vector(92, 25, 50)},  // yaw from half the roll
        {Vector(92, 0.25f, 50), Vector(92, 0.25f, 50)},
    };
    for (const Case& c : cases) {
        // Works on a copy because the function changes its argument in place, and the messages
        // below still print the input.
        Vector a = c.in;
        SettleSpatialParticleAngles(a);
        EXPECT_NEAR(a.x, c.out.x, 0.01f) << c.in.x << " " << c.in.y;
        EXPECT_NEAR(a.y, c.out.y, 0.01f) << c.in.x << " " << c.in.y;
        EXPECT_EQ(a.z, c.out.z);
    }
}

// An oriented quad starts at the particle's position and extends from there, while the view-facing
// quads are centred on theirs.
TEST_F(EmitterTest, AnOrientedQuadIsAnchoredAtItsParticle) {
    IMaterialMesh* mesh = m_engine.materialSystem.GetDynamicMesh(true, nullptr);
    CMeshWriter writer;
    Mesh().ClearDraws();
    writer.Begin(mesh, MATERIAL_QUADS, 1);
    ParticleDrawContext context;
    context.m_pMeshWriter = &writer;
    DrawParticle3D(context, Vector(1, 2, 3), Vector(1, 1, 1), 0.5f, 4.0f, Vector(0, 0, 0));
    DrawParticle3D(context, Vector(1, 2, 3), Vector(1, 1, 1), 0.0f, 4.0f, Vector(0, 0, 0));  // invisible
    writer.End();
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    ASSERT_EQ(draw.vertices.size(), 4u);
    // With zero angles the quad runs 4 along -y and 4 along +z from the particle at (1, 2, 3).
    // Size is the whole side here, where the rolled quads above used it as half.
    const Vector corners[4] = {Vector(1, 2, 3), Vector(1, -2, 3), Vector(1, -2, 7), Vector(1, 2, 7)};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(draw.vertices[i].position[0], corners[i].x, 1e-5f) << i;
        EXPECT_NEAR(draw.vertices[i].position[1], corners[i].y, 1e-5f) << i;
        EXPECT_NEAR(draw.vertices[i].position[2], corners[i].z, 1e-5f) << i;
        // The normal is the forward direction of the angles, which is +x when all three are zero.
        EXPECT_NEAR(draw.vertices[i].normal[0], 1.0f, 1e-6f);
        EXPECT_EQ(draw.vertices[i].Alpha(), 127);
    }
}

// ---------------------------------------------------------------------------
// The 3-D emitter in the host's trace world

class DebrisTest : public EmitterTest {
protected:
    void SetUp() override {
        EmitterTest::SetUp();
        // The collision code traces through this global, so it is pointed at the fake engine's
        // trace world and cleared again in TearDown.
        g_pEngineTrace = &m_engine.trace;
        View_SetupCurrentView(Vector(0, 0, 0), QAngle(0, 0, 0), 0);  // looking along +x
    }
    void TearDown() override {
        View_ResetRecords();
        g_pEngineTrace = nullptr;
        EmitterTest::TearDown();
    }
    static SpatialParticle* AddDebris(CSimple3DEmitter& emitter, const Vector& at, float life) {
        // The cast holds only because the particle is requested with the size of SpatialParticle.
        // A smaller request would let the fields written below run past the allocation.
        auto* p = reinterpret_cast<SpatialParticle*>(
            emitter.AddSimpleParticle(static_cast<int32_t>(sizeof(SpatialParticle)), nullptr, at));
        EXPECT_NE(p, nullptr);
        // EXPECT_NE records a failure but carries on, so the guard keeps a null result from being
        // written through.
        if (p) {
            p->m_flLifeRemaining = life;
            p->m_uchSize = 4;
        }
        return p;
    }
    // Draws the emitter once with the bubble; the mesh log keeps it.
    void Draw(CSimple3DEmitter& emitter) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        emitter.GetBinding().DrawModel(1);
    }
};

TEST_F(DebrisTest, CreationDrawsInWorldSpace) {
    CSmartPtr<CSimple3DEmitter> emitter = CSimple3DEmitter::Create("debris");
    EXPECT_STREQ(emitter->GetClassName(), "CSimple3DEmitter");
    EXPECT_FALSE(emitter->GetBinding().HasFlag(FLAGS_CAMERASPACE));
    EXPECT_TRUE(emitter->EffectFlags() & PARTICLE_EFFECT_FLAG_DELETE_WHEN_UNREFERENCED);
    EXPECT_EQ(emitter->GetRefCount(), 1);
}

TEST_F(DebrisTest, DebrisFallingOntoAFloorComesToRestLyingFlat) {
    // The solid box ends at z = 0, which makes that plane the floor. It has to exist before Setup,
    // which looks for surfaces around the given point.
    m_engine.trace.AddWorldBox(Vector(-512, -512, -64), Vector(512, 512, 0), host::TraceWorld::kContentsSolid);
    CSmartPtr<CSimple3DEmitter> emitter = CSimple3DEmitter::Create("debris");
    emitter->Collision().Setup(Vector(100, 0, 50), nullptr, 0.0f, 0.0f, 800.0f, 0.5f);
    // Exactly one surface, the floor, must have been found. Otherwise the rest of the test would
    // not be about landing on it.
    ASSERT_EQ(emitter->Collision().PlaneCount(), 1);
    SpatialParticle* p = AddDebris(*emitter, Vector(100, 0, 50), 100.0f);
    ASSERT_NE(p, nullptr);
    p->m_vecVelocity = Vector(10, 0, 0);
    p->m_vAngles = Vector(10, 20, 50);
    p->m_flAngSpeed = 90.0f;
    SkipFirstFrame();
    // The lowest height is followed through every step, since a particle that dipped through the
    // floor and came back would look fine at the end.
    float lowest = p->m_Pos.z;
    for (int32_t i = 0; i < 60; ++i) {
        ParticleMgr()->Simulate(0.05f);
        lowest = std::min(lowest, p->m_Pos.z);
    }
    EXPECT_GE(lowest, 0.0f);  // never through the floor
    EXPECT_LT(p->m_Pos.z, 0.5f);
    EXPECT_EQ(p->m_vecVelocity, Vector(0, 0, 0));
    EXPECT_EQ(p->m_flAngSpeed, 0.0f);
    // Lying down: pitch halves its way toward 92 and stops there or once
    // within half a degree of 90; yaw follows half the roll.
    const float pitch = p->m_vAngles.x;
    // There are two possible ends. A pitch of 88 halves its way to 90 and is kept there, while 91
    // goes on through 91.5 and 91.75 toward 92.
    EXPECT_TRUE(std::fabs(pitch - 90.0f) <= 0.5f || std::fabs(pitch - 92.0f) < 0.01f) << pitch;
    EXPECT_NEAR(p->m_vAngles.y, p->m_vAngles.z * 0.5f, 0.01f);
    const Vector rest = p->m_vAngles;
    ParticleMgr()->Simulate(0.05f);
    EXPECT_NEAR(p->m_vAngles.x, rest.x, 0.01f);
    EXPECT_NEAR(p->m_vAngles.y, rest.y, 0.01f);
    EXPECT_EQ(p->m_vAngles.z, rest.z);
    // The 60 steps of the loop and the one above make 61, so 100 - 3.05 = 96.95 seconds are left.
    // The skipped first frame takes nothing off.
    EXPECT_NEAR(p->m_flLifeRemaining, 100.0f - 61 * 0.05f, 1e-3f);
}

TEST_F(DebrisTest, AnglesTurnByTheSpinInOpenAir) {
    CSmartPtr<CSimple3DEmitter> emitter = CSimple3DEmitter::Create("debris");
    SpatialParticle* p = AddDebris(*emitter, Vector(100, 0, 0), 10.0f);
    ASSERT_NE(p, nullptr);
    p->m_vecVelocity = Vector(0, 0, 10);
    p->m_vAngles = Vector(10, 20, 30);
    p->m_flAngSpeed = 100.0f;
    emitter->Collision().Setup(Vector(100, 0, 0), nullptr, 0.0f, 0.0f, 0.0f, 0.5f);  // nothing around
    SkipFirstFrame();
    ParticleMgr()->Simulate(0.1f);
    // A spin of 100 degrees a second adds 10 degrees to each of the three angles in 0.1 seconds.
    EXPECT_FLOAT_EQ(p->m_vAngles.x, 20.0f);
    EXPECT_FLOAT_EQ(p->m_vAngles.y, 30.0f);
    EXPECT_FLOAT_EQ(p->m_vAngles.z, 40.0f);
    EXPECT_FLOAT_EQ(p->m_Pos.z, 1.0f);
    EXPECT_FLOAT_EQ(p->m_flLifeRemaining, 9.9f);
}

TEST_F(DebrisTest, DebrisFadesOverItsLastTwoSecondsAndGoesWhenItsLifeRunsOut) {
    CSmartPtr<CSimple3DEmitter> emitter = CSimple3DEmitter::Create("debris");
    struct Case {
        float life;
        int32_t alpha;  // -1: too faint to draw
    };
    // Alpha follows half the remaining life, held at 1, so 5 and 2 seconds are both full and 1
    // second is half. At 0.001 seconds the result is too small for a quad to be written.
    for (const Case& c : {Case{5.0f, 255}, Case{2.0f, 255}, Case{1.0f, 127}, Case{0.5f, 64}, Case{0.001f, -1}}) {
        SpatialParticle* p = AddDebris(*emitter, Vector(100, 0, 0), c.life);
        ASSERT_NE(p, nullptr);
        p->m_vAngles = Vector(0, 180, 0);
        Draw(*emitter);
        // A particle that is too faint may leave no draw at all, so the count is checked before
        // DrawAt(0) is read.
        const size_t vertices = Mesh().DrawCount() ? Mesh().DrawAt(0).vertices.size() : 0;
        if (c.alpha < 0) {
            EXPECT_EQ(vertices, 0u) << c.life;
        } else {
            ASSERT_EQ(vertices, 4u) << c.life;
            EXPECT_EQ(Mesh().DrawAt(0).vertices[0].Alpha(), c.alpha) << c.life;
        }
        // Each case removes its own particle, so the next draw holds one quad and vertex 0 belongs
        // to the case being tested.
        emitter->GetBinding().RemoveParticle(p);
    }

    // Life below 0 after a step: removed in that step, never drawn again.
    SpatialParticle* p = AddDebris(*emitter, Vector(100, 0, 0), 0.05f);
    ASSERT_NE(p, nullptr);
    SkipFirstFrame();
    // 0.05 - 0.1 leaves the life below zero, which is what removes the particle. This emitter
    // counts life down, while the simple emitter counts it up to a die time.
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(emitter->GetBinding().GetLiveParticleCount(), 0);
}

TEST_F(DebrisTest, TheFaceTurnedToTheViewShowsTheFrontColourAndFarDebrisDrawsFirst) {
    CSmartPtr<CSimple3DEmitter> emitter = CSimple3DEmitter::Create("debris");
    struct Case {
        const char* what;
        Vector angles;
        int32_t red;
    };
    // The view looks along +x from the origin; the quad's normal is its
    // angles' forward vector.
    const Case cases[] = {
        {"facing the view", Vector(0, 180, 0), 200},
        {"facing away", Vector(0, 0, 0), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpatialParticle* p = AddDebris(*emitter, Vector(100, 0, 0), 10.0f);
        ASSERT_NE(p, nullptr);
        // A yaw of 180 turns the normal to -x, back at the eye in the origin, so the front colour
        // shows. A yaw of 0 points it away, and the back colour shows.
        p->m_vAngles = c.angles;
        p->m_uchFrontColor[0] = 200;
        p->m_uchBackColor[0] = 50;
        Draw(*emitter);
        ASSERT_EQ(Mesh().DrawCount(), 1);
        ASSERT_EQ(Mesh().DrawAt(0).vertices.size(), 4u);
        EXPECT_EQ(Mesh().DrawAt(0).vertices[0].Red(), c.red);
        EXPECT_FLOAT_EQ(Mesh().DrawAt(0).vertices[0].position[0], 100.0f);  // world space, anchored
        emitter->GetBinding().RemoveParticle(p);
    }

    // Newest first, the near one leads; its key (depth along the view) is
    // larger, so the bubble moves the far one ahead for the next draw.
    AddDebris(*emitter, Vector(300, 0, 0), 10.0f)->m_vAngles = Vector(0, 180, 0);
    AddDebris(*emitter, Vector(100, 0, 0), 10.0f)->m_vAngles = Vector(0, 180, 0);
    Draw(*emitter);
    ASSERT_EQ(Mesh().DrawAt(0).vertices.size(), 8u);
    EXPECT_FLOAT_EQ(Mesh().DrawAt(0).vertices[0].position[0], 100.0f);
    Draw(*emitter);
    EXPECT_FLOAT_EQ(Mesh().DrawAt(0).vertices[0].position[0], 300.0f);
}

}  // namespace
