// The small receivers: grubwing dust (ground colour, count, pinned particle,
// slowing), fire bullets (nothing visible), the water bullet's bubble trail
// (one step when still, the budget cap, non-finite lengths), the test
// traceline's drawing, and the "Impact" effect's shrapnel sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effects/c_te_firebullets.h"
#include "effects/c_te_grubwingdust.h"
#include "effects/c_testtraceline.h"
#include "effects/c_waterbullet.h"
#include "effects/dispatcheffect.h"
#include "effects/impactworld.h"
#include "effects/tefunctions.h"
#include "entities/bullets.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "tests/effects/beamrecorder.h"
#include "tests/support/testsupport.h"

namespace {

using host::ServerProp;
using host::ServerPropList;
using impacttest::Hittable;
using impacttest::ImpactTest;

// EffectAt returns null past the last effect, which ends the loop. Several live effects can share
// a name, so all matches are returned in list order.
std::vector<CParticleEffectBinding*> EffectsNamed(const char* name) {
    std::vector<CParticleEffectBinding*> out;
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        if (std::strcmp(b->GetEffect()->GetEffectName(), name) == 0) out.push_back(b);
    return out;
}

// The pointers are first read into a static array large enough for the whole particle budget, then
// copied out, so a later call can't overwrite an earlier result. A null binding gives an empty
// list. The cast holds only for effects whose particles are SimpleParticle.
std::vector<SimpleParticle*> ParticlesOf(CParticleEffectBinding* binding) {
    static Particle* all[kMaxTotalParticles];
    const int32_t n = binding ? binding->GetParticles(kMaxTotalParticles, all) : 0;
    std::vector<SimpleParticle*> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<SimpleParticle*>(all[i]));
    return out;
}

class SmallTempEntsTest : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        C_BaseTempEntity::ClearDynamicTempEnts();
    }
    // The order matters: queued data changes are delivered while their entities still exist, then
    // the entities go, then the effects, and the base fixture is torn down last because it was set
    // up first.
    void TearDown() override {
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        ParticleMgr()->RemoveAllEffects();
        ImpactTest::TearDown();
    }

    // Fires one dust event with a fixed angle; only the place and the blocked flag vary. Returns
    // the event's object, or null if the event could not be fired.
    IClientNetworkable* FireDust(const Vector& origin, bool blocked) {
        return m_net.FireTempEntity(
            "CTEGrubwingDust",
            {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", origin.x, origin.y, origin.z),
             ServerProp::Vec("m_vecAngles", 0, 90, 0),
             ServerProp::Int("m_bBlockedSpawner", blocked ? 1 : 0)});
    }

    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

// ---------------------------------------------------------------------------
// Grubwing dust

TEST_F(SmallTempEntsTest, DustCountsHalveWhenTheSpawnerWasBlocked) {
    struct Case {
        bool blocked;
        size_t particles;
    } cases[] = {{true, 24}, {false, 48}};
    for (const Case& c : cases) {
        // Effects from the previous case would still be listed, and exactly one is expected below.
        ParticleMgr()->RemoveAllEffects();
        ASSERT_NE(FireDust(Vector(0, 300, 0), c.blocked), nullptr);
        const std::vector<CParticleEffectBinding*> dust = EffectsNamed("TEGrubwingDust");
        ASSERT_EQ(dust.size(), 1u);
        EXPECT_EQ(ParticlesOf(dust[0]).size(), c.particles) << (c.blocked ? "blocked" : "open");
        // The bounds reach 32 units from the origin on each axis, so y = 300 gives 268 to 332.
        EXPECT_EQ(dust[0]->BoundsMin(), Vector(-32, 268, -32));
        EXPECT_EQ(dust[0]->BoundsMax(), Vector(32, 332, 32));
        auto* emitter = static_cast<CSimpleEmitter*>(dust[0]->GetEffect());
        EXPECT_STREQ(emitter->GetClassName(), "CGrubwingDustEmitter");
        EXPECT_EQ(emitter->NearFadeStart(), 32.0f);
        EXPECT_EQ(emitter->NearFadeEnd(), 64.0f);
        // The emitter lives on with no outside reference, so the manager alone decides when it
        // goes.
        EXPECT_EQ(emitter->GetRefCount(), 0) << "released to the manager";
    }
}

TEST_F(SmallTempEntsTest, DustOverEmptySpaceTakesTheBareGroundColour) {
    // First particle pinned: offset (10, 0, 0), speed 64, shade 1, alpha 32,
    // roll delta 0.1; size 16, roll 90.
    for (float f : {10.0f, 0.0f, 0.0f, 64.0f, 1.0f, 32.0f, 0.1f}) m_engine.random.QueueFloat(f);
    // Integers have a queue of their own, apart from the floats, so only their order among
    // themselves counts: the size first, then the roll.
    m_engine.random.QueueInt(16);
    m_engine.random.QueueInt(90);
    ASSERT_NE(FireDust(Vector(0, 300, 0), true), nullptr);
    const std::vector<SimpleParticle*> ps = ParticlesOf(EffectsNamed("TEGrubwingDust").at(0));
    ASSERT_FALSE(ps.empty());
    const SimpleParticle* p = nullptr;
    // The pinned particle is found by its place, the origin plus the offset of 10, so the test
    // doesn't depend on the order in which the manager lists particles.
    for (const SimpleParticle* q : ps)
        if (q->m_Pos == Vector(10, 300, 0)) p = q;
    ASSERT_NE(p, nullptr);
    // With the shade pinned to 1 the bare colour comes through undimmed and is cut to whole bytes:
    // 0.3 gives 76.5 and so 76, 0.25 gives 63 and 0.2 gives 51.
    EXPECT_EQ(p->m_uchColor[0], static_cast<uint8_t>(0.3f * 255.0f));
    EXPECT_EQ(p->m_uchColor[1], static_cast<uint8_t>(0.25f * 255.0f));
    EXPECT_EQ(p->m_uchColor[2], static_cast<uint8_t>(0.2f * 255.0f));
    // The offset of 10 points along x and adds its length to the speed, so 64 + 10 = 74.
    EXPECT_NEAR(p->m_vecVelocity.x, 74.0f, 1e-3f) << "outwards at speed + distance";
    EXPECT_EQ(p->m_uchStartAlpha, 32);
    EXPECT_EQ(p->m_uchEndAlpha, 0);
    EXPECT_EQ(p->m_uchStartSize, 16);
    EXPECT_EQ(p->m_uchEndSize, 48);
    EXPECT_EQ(p->m_flRoll, 90.0f);
    EXPECT_FLOAT_EQ(p->m_flRollDelta, 0.1f);
    EXPECT_EQ(p->m_flDieTime, 2.0f);
    // Unpinned particles keep the bare colour's proportions, shaded 0.5..1.
    for (const SimpleParticle* q : ps) {
        // The shade runs from 0.5 to 1, so red lies between 38 (76.5 halved and cut) and 76. One
        // shade scales all three channels, which keeps red at or above green and green at or above
        // blue.
        EXPECT_GE(q->m_uchColor[0], 38);
        EXPECT_LE(q->m_uchColor[0], 76);
        EXPECT_GE(q->m_uchColor[0], q->m_uchColor[1]);
        EXPECT_GE(q->m_uchColor[1], q->m_uchColor[2]);
    }
}

TEST_F(SmallTempEntsTest, DustOverTheWallTakesTheSurfaceColourNotTheBareOne) {
    // Just above the wall's top (z = 50): the trace down hits it. The host's
    // surface has no colour of its own, so the ground is white.
    for (float f : {0.0f, 0.0f, 0.0f, 64.0f, 1.0f, 32.0f, 0.0f}) m_engine.random.QueueFloat(f);
    // The queued offset is zero, so the first particle sits exactly on the origin, and with a
    // shade of 1 it shows the ground colour itself.
    ASSERT_NE(FireDust(Vector(105, 0, 60), false), nullptr);
    const std::vector<SimpleParticle*> ps = ParticlesOf(EffectsNamed("TEGrubwingDust").at(0));
    const SimpleParticle* p = nullptr;
    for (const SimpleParticle* q : ps)
        if (q->m_Pos == Vector(105, 0, 60)) p = q;
    ASSERT_NE(p, nullptr);
    Vector expected;
    TraceResult trace;
    // Repeats the look at the ground from one unit above the origin to 32 below it, z = 61 down to
    // 28. The wall's top at 50 is met after 11 of the 33 units, a fraction of about a third.
    Trace_Line(Vector(105, 0, 61), Vector(105, 0, 28), 0x400B, nullptr, 0, &trace);
    ASSERT_LT(trace.fraction, 1.0f);
    GetColorForSurface(trace, expected);
    EXPECT_NE(p->m_uchColor[0], static_cast<uint8_t>(0.3f * 255.0f));
    // A full channel is taken as 255 directly, because converting a float beyond the byte's range
    // is undefined.
    EXPECT_EQ(p->m_uchColor[0], expected.x >= 1.0f ? 255 : static_cast<uint8_t>(expected.x * 255.0f));
}

TEST_F(SmallTempEntsTest, DustKeepsNineTenthsOfItsVelocityEachStep) {
    // The smart pointer holds the emitter for the length of the test, since it is called directly
    // and no burst is fired.
    CSmartPtr<CGrubwingDustEmitter> emitter = CGrubwingDustEmitter::Create("probe");
    SimpleParticle p{};
    p.m_vecVelocity = Vector(100, -50, 10);
    for (float dt : {0.01f, 0.5f}) {
        // The velocity is read anew on each pass, so x goes from 100 to 90 and then to 81,
        // although the second frame time is fifty times the first.
        const Vector before = p.m_vecVelocity;
        emitter->RampVelocity(&p, dt);
        EXPECT_EQ(p.m_vecVelocity, before * 0.9f) << "whatever the frame time: " << dt;
    }
}

TEST_F(SmallTempEntsTest, DustSentFasterThanFramesStopsAtTheEffectCapWithOneWarningALevel) {
    // Every burst is an effect (most of them empty once the particle budget
    // is spent), listed until a frame simulates it; none comes here.
    const std::string warning = "CParticleMgr: 4096 particle effects already; no more are made this level\n";
    // The warning text above spells the cap out as a number, so this stops the test if the
    // constant changes and the text does not.
    ASSERT_EQ(kMaxParticleEffects, 4096);
    m_engine.materialSystem.AddMaterial("particle/particle_smokegrenade");
    ParticleMgr()->RemoveAllEffects();
    // Other effects may be alive already, so the check below uses the growth from here and not the
    // total.
    const int32_t liveBefore = CParticleEffect::LiveCount();
    qmtest::SpewCapture spew;
    for (int32_t i = 0; i < 70000; ++i) FireDust(Vector(0, 300, -200), false);
    // Comparing the whole text shows that the tens of thousands of refused bursts share one
    // warning.
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
    EXPECT_EQ(ParticleMgr()->EffectCount(), kMaxParticleEffects);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
    // A refused burst is gone with its last reference.
    EXPECT_EQ(CParticleEffect::LiveCount() - liveBefore, kMaxParticleEffects);

    // The next frame drops the empty bursts and draws the others.
    ParticleMgr()->Simulate(0.05f);
    const std::vector<CParticleEffectBinding*> dust = EffectsNamed("TEGrubwingDust");
    ASSERT_FALSE(dust.empty());
    // The list falls from 4096 to fewer than 100, since only the bursts made before the budget ran
    // out hold any particles.
    EXPECT_LT(dust.size(), 100u);
    Mesh().ClearDraws();
    EXPECT_EQ(dust[0]->DrawModel(1), 1);
    EXPECT_GT(Mesh().DrawCount(), 0);

    // New bursts are listed again, without a second warning.
    FireDust(Vector(0, 300, -200), false);
    // The frame made room under the cap, so one more burst adds exactly one effect.
    EXPECT_EQ(EffectsNamed("TEGrubwingDust").size(), dust.size() + 1);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);

    // The next level warns again.
    ParticleMgr()->RemoveAllEffects();
    spew.Clear();
    // The loop runs once more than the cap, 4097 bursts, so the last one is refused. Removing all
    // effects is what lets the manager warn again.
    for (int32_t i = 0; i <= kMaxParticleEffects; ++i) FireDust(Vector(0, 300, -200), false);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
}

// ---------------------------------------------------------------------------
// Fire bullets

TEST_F(SmallTempEntsTest, FireBulletsChangeNothingVisible) {
    // This fixture keeps no beam recorder, so the test brings its own to show that no beam is
    // asked for.
    BeamRecorder beams;
    const int32_t meshDraws = Mesh().DrawCount();
    const int32_t effects = ParticleMgr()->EffectCount();
    C_TEFireBullets* te = C_TEFireBullets::Instance();
    ASSERT_NE(m_net.FireTempEntity(
                  "CTEFireBullets",
                  {ServerProp::Vec("m_vecOrigin", 1, 2, 3), ServerProp::Float("m_vecAngles[0]", 10),
                   ServerProp::Float("m_vecAngles[1]", 20), ServerProp::Int("m_iWeaponID", 4),
                   ServerProp::Int("m_iMode", 1), ServerProp::Int("m_iSeed", 99),
                   ServerProp::Int("m_iPlayer", 2147483647), ServerProp::Float("m_flSpread", 0.1f)}),
              nullptr);
    EXPECT_EQ(te->m_vecOrigin, Vector(1, 2, 3));
    EXPECT_EQ(te->m_vecAngles.y, 20.0f);
    // Only the first two angles are sent, so the third stays at 0.
    EXPECT_EQ(te->m_vecAngles.z, 0.0f);
    EXPECT_EQ(te->m_iSeed, 99);
    EXPECT_EQ(ParticleMgr()->EffectCount(), effects);
    EXPECT_EQ(Mesh().DrawCount(), meshDraws);
    EXPECT_EQ(beams.Count(), 0);
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
}

// ---------------------------------------------------------------------------
// Water bullet

class WaterBulletTest : public SmallTempEntsTest {
protected:
    // The two materials are added after the base set-up and before a bullet exists. The tests tell
    // bubbles from splashes by comparing the particles' material with these.
    void SetUp() override {
        SmallTempEntsTest::SetUp();
        m_engine.materialSystem.AddMaterial("effects/bubble");
        m_engine.materialSystem.AddMaterial("effects/splash2");
    }
    // Makes the bullet as entity 40 with its origin two "baseclass" tables down, then delivers the
    // queued data change so that the bullet has handled its creation on return. The result can be
    // null, and the tests assert on it.
    C_WaterBullet* Create(const Vector& at) {
        auto* bullet = static_cast<C_WaterBullet*>(m_net.CreateEntity(
            "CWaterBullet", 40, 1,
            {ServerProp::Table(
                "baseclass",
                {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)})})}));
        DataChangedQueue_Deliver();
        return bullet;
    }
    // Sends a new origin to entity 40, so Create must have run first. The change is delivered
    // before returning, which lets the test look at the trail at once.
    void MoveTo(const Vector& at) {
        m_net.UpdateEntity(
            40, {ServerProp::Table(
                    "baseclass",
                    {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)})})});
        DataChangedQueue_Deliver();
    }
    // Takes the first effect named "FX_Bubble", and at() throws if there is none. With an older
    // bullet's effect still listed it would return that one, so a test with a second bullet
    // removes the effects first.
    std::vector<SimpleParticle*> Trail() { return ParticlesOf(EffectsNamed("FX_Bubble").at(0)); }
};

TEST_F(WaterBulletTest, ABulletThatHasNotMovedMakesOneBubbleAndOneSplashWhereItWas) {
    C_WaterBullet* bullet = Create(Vector(10, 20, 30));
    ASSERT_NE(bullet, nullptr);
    ASSERT_NE(bullet->BubbleEmitter(), nullptr);
    EXPECT_EQ(bullet->BubbleEmitter()->GetRefCount(), 1) << "the bullet's own reference";
    EXPECT_EQ(bullet->PreviousPosition(), Vector(10, 20, 30));
    EXPECT_TRUE(Trail().empty()) << "creation starts the trail, draws none";

    MoveTo(Vector(10, 20, 30));
    const std::vector<SimpleParticle*> ps = Trail();
    ASSERT_EQ(ps.size(), 2u);
    // A particle records only its material, so both handles are looked up in the bullet's own
    // emitter for the comparison in the loop.
    PMaterialHandle bubble = bullet->BubbleEmitter()->FindParticleMaterial("effects/bubble");
    PMaterialHandle splash = bullet->BubbleEmitter()->FindParticleMaterial("effects/splash2");
    int32_t bubbles = 0;
    int32_t splashes = 0;
    for (const SimpleParticle* p : ps) {
        EXPECT_LE(std::fabs(p->m_Pos.x - 10.0f), 2.5f);
        EXPECT_LE(std::fabs(p->m_Pos.z - 30.0f), 2.5f);
        // A bullet that stayed in place has no direction, so the part of the velocity along its
        // way is zero and the rise of 32 is left.
        EXPECT_EQ(p->m_vecVelocity, Vector(0, 0, 32)) << "no way to follow: only the rise";
        if (p->m_pSubTexture == bubble) {
            ++bubbles;
            EXPECT_EQ(p->m_uchStartAlpha, 255);
            EXPECT_EQ(p->m_uchStartSize, p->m_uchEndSize);
        } else if (p->m_pSubTexture == splash) {
            ++splashes;
            EXPECT_EQ(p->m_flDieTime, 0.2f);
            EXPECT_EQ(p->m_uchStartAlpha, 128);
            EXPECT_EQ(p->m_uchStartSize, 2);
            EXPECT_EQ(p->m_uchEndSize, 8);
        }
    }
    EXPECT_EQ(bubbles, 1);
    EXPECT_EQ(splashes, 1);
}

TEST_F(WaterBulletTest, TheTrailSpacesOneStepPerFiveUnitsAlongTheWay) {
    C_WaterBullet* bullet = Create(Vector(0, 0, 0));
    ASSERT_NE(bullet, nullptr);
    MoveTo(Vector(50, 0, 0));
    const std::vector<SimpleParticle*> ps = Trail();
    ASSERT_EQ(ps.size(), 20u) << "0.2 x 50 = 10 steps of two";
    for (const SimpleParticle* p : ps) {
        // The velocity is 64 along the way, here x, plus the rise of 32.
        EXPECT_EQ(p->m_vecVelocity, Vector(64, 0, 32));
        EXPECT_GE(p->m_Pos.x, -2.5f);
        // Ten steps of 5 units start at 0, 5 and so on up to 45, and a particle may lie up to 2.5
        // units to either side of its step.
        EXPECT_LE(p->m_Pos.x, 45.0f + 2.5f) << "the last step starts one step short of the end";
    }
    EXPECT_EQ(bullet->PreviousPosition(), Vector(50, 0, 0));
}

TEST_F(WaterBulletTest, StepsAreCappedByTheBudgetAndNonFiniteLengthsDrawNothing) {
    // A finite length gives at least one step: 4.9 x 0.2 = 0.98 still makes one, as does 0. Large
    // finite lengths stop at kMaxTrailSteps, while infinity and NaN give none, so neither is
    // turned into a count.
    struct Case {
        float length;
        int32_t steps;
    } cases[] = {
        {0.0f, 1},
        {4.9f, 1},
        {50.0f, 10},
        {1.0e9f, C_WaterBullet::kMaxTrailSteps},
        {3.0e38f, C_WaterBullet::kMaxTrailSteps},
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(C_WaterBullet::TrailSteps(c.length), c.steps) << c.length;

    // A jump whose length overflows draws nothing, and the trail goes on
    // from where it landed.
    C_WaterBullet* bullet = Create(Vector(0, 0, 0));
    ASSERT_NE(bullet, nullptr);
    // Squaring 1e30 gives 1e60, beyond the largest float of about 3.4e38, so the length becomes
    // infinite and the step count 0. The previous position moves on all the same, and the next
    // update, with length 0, makes its one step of two particles.
    MoveTo(Vector(-1.0e30f, 0, 0));
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
    EXPECT_EQ(bullet->PreviousPosition(), Vector(-1.0e30f, 0, 0));
    MoveTo(Vector(-1.0e30f, 0, 0));
    EXPECT_EQ(Trail().size(), 2u);

    // A teleport fills at most the budget and stops at once.
    m_net.ReleaseEntity(40);
    DataChangedQueue_Deliver();
    ParticleMgr()->RemoveAllEffects();
    bullet = Create(Vector(0, 0, 0));
    ASSERT_NE(bullet, nullptr);
    // The square of 1e18 is 1e36, which still fits a float, so this length is finite and takes the
    // capped path instead of the one that draws nothing.
    MoveTo(Vector(1.0e18f, 0, 0));
    EXPECT_EQ(Trail().size(), static_cast<size_t>(kMaxTotalParticles));
    EXPECT_EQ(bullet->PreviousPosition(), Vector(1.0e18f, 0, 0));
}

// ---------------------------------------------------------------------------
// Test traceline

TEST_F(SmallTempEntsTest, TheTracelineDrawsItsLineAndMarksTheHitAndASolidStart) {
    // The green flag stands for a box at the hit and the red flag for a box at a start inside
    // solid. The three cases cover a plain hit, a miss, and a solid start, where both boxes share
    // one place.
    struct Case {
        const char* what;
        Vector origin;
        QAngle angles;
        bool solidStart;
        Vector lineEnd;
        bool green;
        bool red;
    } cases[] = {
        {"towards the wall", Vector(0, 0, 0), QAngle(0, 0, 0), false, Vector(100, 0, 0), true, false},
        {"into empty space", Vector(0, 0, 0), QAngle(0, 180, 0), false,
         Vector(-C_TestTraceline::kTraceLength, 0, 0), false, false},
        // The host's trace stops at once in solid: the line is empty and the
        // hit is at the start.
        {"from inside a box", Vector(0, 500, 0), QAngle(0, 0, 0), true, Vector(0, 500, 0), true, true},
    };
    // The box is centred on the third case's start. The other two lines run along y = 0 and pass
    // far from it.
    m_engine.trace.AddWorldBox(Vector(-10, 490, -10), Vector(10, 510, 10), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C_TestTraceline line;
        line.SetWorldPosition(c.origin);
        line.SetWorldRotation(c.angles);
        line.m_clrRender[0] = 7;  // not used: the colours are fixed
        Mesh().ClearDraws();
        EXPECT_EQ(line.DrawModel(1), 1);
        const int32_t draws = Mesh().DrawCount();
        // The line is drawn first, then one draw for each box expected. The count is asserted
        // because the draws are read by index below.
        ASSERT_EQ(draws, 1 + (c.green ? 1 : 0) + (c.red ? 1 : 0));
        const host::FakeMeshDraw& l = Mesh().DrawAt(0);
        EXPECT_EQ(l.kind, MATERIAL_LINES);
        ASSERT_EQ(l.vertices.size(), 2u);
        EXPECT_EQ(l.vertices[0].color, 0xFFFFFFFFu);
        EXPECT_EQ(l.vertices[1].color, 0xFFFFFFFFu);
        EXPECT_EQ(Vector(l.vertices[0].position[0], l.vertices[0].position[1], l.vertices[0].position[2]),
                  c.origin);
        EXPECT_NEAR(l.vertices[1].position[0], c.lineEnd.x, 0.05f);
        // Index 0 was the line, and expectBox moves this on by one per call, so the calls must
        // follow the drawing order of green before red.
        int32_t next = 1;
        auto expectBox = [&](uint8_t r, uint8_t g, const Vector& center) {
            const host::FakeMeshDraw& box = Mesh().DrawAt(next++);
            // Six faces of four corners make 24 vertices, and two triangles of three indexes on
            // each face make 36. The ASSERT leaves only the lambda, not the test.
            ASSERT_EQ(box.vertices.size(), 24u) << "six faces";
            EXPECT_EQ(box.indexes.size(), 36u) << "two triangles each";
            // The limits start far outside any expected corner, so the first vertex replaces them.
            // The box must then reach 5 units from its centre in x and be 10 high.
            Vector mins(1e9f, 1e9f, 1e9f), maxs(-1e9f, -1e9f, -1e9f);
            for (const host::FakeMeshVertex& v : box.vertices) {
                EXPECT_EQ(v.Red(), r);
                EXPECT_EQ(v.Green(), g);
                EXPECT_EQ(v.Blue(), 0);
                for (int k = 0; k < 3; ++k) {
                    mins[k] = std::fmin(mins[k], v.position[k]);
                    maxs[k] = std::fmax(maxs[k], v.position[k]);
                }
            }
            EXPECT_NEAR(mins.x, center.x - 5.0f, 0.05f);
            EXPECT_NEAR(maxs.x, center.x + 5.0f, 0.05f);
            EXPECT_NEAR(maxs.z - mins.z, 10.0f, 1e-3f);
        };
        if (c.green) expectBox(0, 255, c.lineEnd);
        if (c.red) expectBox(255, 0, c.origin);
    }
}

TEST_F(SmallTempEntsTest, TheTracelinesOwnTableSetsItsPlaceTurnAndColour) {
    // The fields are sent at the top level with no "baseclass" around them, unlike the water
    // bullet's, because this class has a table of its own. The result is cast to C_BaseEntity
    // first and from there to the traceline.
    auto* line = static_cast<C_TestTraceline*>(static_cast<C_BaseEntity*>(m_net.CreateEntity(
        "CTestTraceline", 41, 1,
        {ServerProp::Int("m_clrRender", static_cast<int32_t>(0x80402010u)),
         ServerProp::Vec("m_vecOrigin", 1, 2, 3), ServerProp::Float("m_angRotation[0]", 10),
         ServerProp::Float("m_angRotation[1]", 20), ServerProp::Float("m_angRotation[2]", 30)})));
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->GetClassTypeName(), "CTestTraceline");
    EXPECT_EQ(line->GetWorldPosition(), Vector(1, 2, 3));
    EXPECT_EQ(line->GetWorldRotation().y, 20.0f);
    EXPECT_EQ(line->GetWorldRotation().z, 30.0f);
    const uint8_t colour[4] = {0x10, 0x20, 0x40, 0x80};  // low byte first: r, g, b, a
    for (int i = 0; i < 4; ++i) EXPECT_EQ(line->m_clrRender[i], colour[i]) << i;
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(m_net.LastStats().mismatched, 0);
}

// ---------------------------------------------------------------------------
// "Impact"

TEST_F(SmallTempEntsTest, AnImpactOfDamageTypeTwoRattlesShrapnelWhenTheDrawIsThreeOrLess) {
    // The script gives the shrapnel a wave name found in no other sound here, so it can be counted
    // apart from the glass impact.
    host::SoundScriptEntry shrapnel;
    shrapnel.name = "Bounce.Shrapnel";
    shrapnel.waves = {"shrapnel.wav"};
    m_engine.soundEmitter.AddScript(shrapnel);
    // Glass bursts nothing, so the shrapnel draw is the only integer draw.
    const int32_t glass = AddSurface("glass", 'Y', "Glass.BulletImpact");
    // The effect traces the shot again, so the wall it hits must itself be glass; setting the
    // surface in the effect data alone would not do.
    m_engine.trace.SetSurface(m_wall, static_cast<int16_t>(glass));
    Hittable world(0);

    // Draws of 3 and 4 mark the two sides of the limit. Damage type 3 contains the bit of 2 and
    // still stays silent, so the type is compared as a whole and not as a mask.
    struct Case {
        int32_t damageType;
        int32_t draw;
        bool shrapnel;
    } cases[] = {{2, 1, true}, {2, 3, true}, {2, 4, false}, {2, 10, false}, {1, 1, false}, {3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "damage " << c.damageType << " draw " << c.draw);
        m_engine.engineSound.ClearEmitted();
        // A case of another damage type may leave its draw in the queue, and the next case would
        // then use it instead of its own.
        m_engine.random.ClearQueue();
        m_engine.random.QueueInt(c.draw);
        CEffectData data;
        data.m_vOrigin = Vector(100, 0, 0);
        data.m_vStart = Vector(0, 0, 0);
        data.m_hEntity = world.GetOwnHandle();
        data.m_nDamageType = c.damageType;
        data.m_nSurfaceProp = static_cast<int16_t>(glass);
        // The entity collects decals across all the cases, so the check is on one more than
        // before.
        const size_t decalsBefore = world.decals.size();
        DispatchEffect("Impact", data);
        EXPECT_EQ(world.decals.size(), decalsBefore + 1) << "the shot was traced again and decalled";
        int32_t shrapnels = 0;
        int32_t surfaceSounds = 0;
        for (const host::EmittedSound& s : m_engine.engineSound.Emitted()) {
            if (s.sample == "shrapnel.wav") {
                ++shrapnels;
                EXPECT_EQ(s.entityIndex, 0);
            }
            if (s.sample == "impacts/glass.wav") ++surfaceSounds;
        }
        EXPECT_EQ(shrapnels, c.shrapnel ? 1 : 0);
        // The glass sound plays once in all the cases, whether or not the shrapnel is heard.
        EXPECT_EQ(surfaceSounds, 1);
    }
}

TEST_F(SmallTempEntsTest, AnImpactWithoutAHitEntityDoesNothing) {
    // The damage type and the queued draw of 1 would bring the shrapnel if m_hEntity were set; it
    // is left at its default, and the draw must still be in the queue at the end.
    CEffectData data;
    data.m_vOrigin = Vector(100, 0, 0);
    data.m_nDamageType = 2;
    data.m_nSurfaceProp = static_cast<int16_t>(concrete);
    m_engine.random.QueueInt(1);
    DispatchEffect("Impact", data);
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(m_engine.random.QueuedInts(), 1) << "no draw without a hit entity";
}

}  // namespace
