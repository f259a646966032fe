// The particle manager and the effect binding: the one particle budget, the
// frame's simulation walk, material lookups, and drawing into the host's
// mesh log (batches, frame time, sorting, matrices).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "lattice/convar.h"
#include "render/clientleafsystem.h"
#include "render/viewdebug.h"
#include "render/viewrender.h"
#include "frame/rendertargets.h"
#include "host/enginecvars.h"
#include "engine/icvar.h"
#include "effects/particlefixture.h"
#include "support/testsupport.h"

// Runs the particle manager on a fake engine and checks what it leaves behind. A typical test
// builds a RecordingEffect, whose constructor lists its binding with the manager, adds particles,
// calls Simulate or DrawModel, and then compares the effect's logs, the binding's flags and
// counts, or the mesh log. The first Simulate of a new binding updates it without stepping it, so
// tests that look at steps account for that call. Tests that draw particles queue a sort choice
// first, because the draw picks its sort from the random stream. Console variables and engine
// pointers outlive a test, so whichever test changes one puts it back.
extern ConVar particle_simulateoverflow;
extern ConVar r_drawparticles;
extern ConVar cl_particles_show_bbox;

namespace {

using particletest::KeyedParticle;
using particletest::ParticleTest;
using particletest::RecordingEffect;

// ---------------------------------------------------------------------------
// The budget

TEST_F(ParticleTest, ABlockHoldsNinetySixBytesAndNoMore) {
    // The size passed is that of the whole particle, base fields included, since effects allocate
    // their own derived structs. A refused size must leave the live count at 0, or each bad
    // request would eat into the budget for good.
    RecordingEffect effect;
    EXPECT_EQ(effect.binding.AddParticle(97, nullptr), nullptr);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
    Particle* p = effect.binding.AddParticle(96, nullptr);
    ASSERT_NE(p, nullptr);
    // A null material still yields a sub-texture: the manager's default one stands in, so the
    // particle's pointer is set either way.
    EXPECT_EQ(p->m_pSubTexture, ParticleMgr()->DefaultSubTexture());
    EXPECT_EQ(effect.binding.GetLiveParticleCount(), 1);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 1);
}

// The limit belongs to the manager and not to a binding. Two effects fill it in turn, even indices
// going to the first and odd ones to the second, and then both are refused although each holds
// only about half.
TEST_F(ParticleTest, AtTheLimitEveryEffectIsRefusedUntilOneParticleGoes) {
    RecordingEffect first;
    RecordingEffect second;
    std::vector<Particle*> held;
    for (int32_t i = 0; i < kMaxTotalParticles; ++i) {
        Particle* p = (i % 2 ? &second : &first)->binding.AddParticle(sizeof(Particle), nullptr);
        ASSERT_NE(p, nullptr) << i;
        // Only the first effect's particles are kept here, because a particle has to be removed
        // through the binding that made it.
        if (i % 2 == 0) held.push_back(p);
    }
    EXPECT_EQ(first.binding.AddParticle(sizeof(Particle), nullptr), nullptr);
    EXPECT_EQ(second.binding.AddParticle(sizeof(Particle), nullptr), nullptr);

    // The slot is freed by one effect and taken by the other, which shows that freed room goes
    // back to the common budget. The total then stands at the limit again.
    first.binding.RemoveParticle(held.back());
    EXPECT_NE(second.binding.AddParticle(sizeof(Particle), nullptr), nullptr);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
}

// The refusals are random, so the test accepts a band. With a chance of 0.7 over 1000 tries about
// 700 are expected with a standard deviation near 14.5, and the bounds of 620 and 780 lie more
// than five deviations away.
TEST_F(ParticleTest, TheOverflowTestRefusesAboutSevenInTen) {
    RecordingEffect effect;
    particle_simulateoverflow.SetIntValue(1);
    int32_t refused = 0;
    for (int32_t i = 0; i < 1000; ++i) {
        Particle* p = effect.binding.AddParticle(sizeof(Particle), nullptr);
        // An accepted particle is removed at once, so the live count never builds up and a refusal
        // cannot come from a full budget.
        if (p)
            effect.binding.RemoveParticle(p);
        else
            ++refused;
    }
    // The variable is global: left on, it would make the last check below fail at random and would
    // reach into later tests.
    particle_simulateoverflow.ResetToDefault();
    EXPECT_GT(refused, 620);
    EXPECT_LT(refused, 780);
    EXPECT_NE(effect.binding.AddParticle(sizeof(Particle), nullptr), nullptr);
}

TEST_F(ParticleTest, ABindingThatGoesFreesItsParticlesFromTheBudget) {
    {
        // The inner scope ends the effect while its ten particles are still live. Nobody removes
        // them by hand, so the counts after the scope show what unlisting and destroying the
        // binding give back.
        RecordingEffect effect;
        for (int32_t i = 0; i < 10; ++i) ASSERT_NE(effect.Add(0.0f, i), nullptr);
        EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 10);
        EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
    }
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
}

// ---------------------------------------------------------------------------
// Simulate

TEST_F(ParticleTest, ALongFrameIsSteppedAsATenthOfASecond) {
    // The three calls pass 0.5, 0.5 and 0.02. Update sees each of them, cut to 0.1, 0.1 and 0.02,
    // while the step log lacks the first, leaving 0.1 and 0.02. The cut keeps one long hitch from
    // throwing particles far in a single step.
    RecordingEffect effect;
    effect.Add(0.0f, 1);  // the step runs per material list
    ParticleMgr()->Simulate(0.5f);  // the first step only clears the first-frame flag
    ParticleMgr()->Simulate(0.5f);
    ParticleMgr()->Simulate(0.02f);
    EXPECT_EQ(effect.updates, (std::vector<float>{0.1f, 0.1f, 0.02f}));
    EXPECT_EQ(effect.steps, (std::vector<float>{0.1f, 0.02f}));
}

TEST_F(ParticleTest, ANewBindingSkipsItsFirstStepAndRebuildsItsBounds) {
    RecordingEffect effect;
    EXPECT_EQ(effect.binding.Flags(), kNewBindingFlags);
    // The two positions are mixed so that neither is the corner of the box. Taken axis by axis the
    // minimum is (-2, -4, 3) and the maximum is (10, 6, 5), so each corner draws on both
    // particles.
    effect.Add(0.0f, 1, Vector(10.0f, -4.0f, 3.0f));
    effect.Add(0.0f, 2, Vector(-2.0f, 6.0f, 5.0f));
    ParticleMgr()->Simulate(0.05f);
    EXPECT_TRUE(effect.steps.empty());
    EXPECT_FALSE(effect.binding.HasFlag(FLAGS_FIRST_FRAME | FLAGS_NEED_RECALC_BOUNDS));
    EXPECT_EQ(effect.binding.BoundsMin(), Vector(-2.0f, -4.0f, 3.0f));
    EXPECT_EQ(effect.binding.BoundsMax(), Vector(10.0f, 6.0f, 5.0f));
    // With the first-frame flag gone the second call steps the effect, once for its single
    // material list.
    ParticleMgr()->Simulate(0.05f);
    EXPECT_EQ(effect.steps.size(), 1u);
}

// With nothing to measure, the box becomes the single point of the sort origin. The recalculation
// flag stays set, so the box is rebuilt once there are particles instead of staying at that point.
TEST_F(ParticleTest, ARebuildWithoutParticlesCollapsesTheBoundsAndStaysDue) {
    RecordingEffect effect;
    effect.sortOrigin = Vector(7.0f, 8.0f, 9.0f);
    ParticleMgr()->Simulate(0.05f);
    EXPECT_EQ(effect.binding.BoundsMin(), effect.sortOrigin);
    EXPECT_EQ(effect.binding.BoundsMax(), effect.sortOrigin);
    EXPECT_TRUE(effect.binding.HasFlag(FLAGS_NEED_RECALC_BOUNDS));
}

TEST_F(ParticleTest, ABindingFlaggedDuringTheWalkIsRemovedAfterItAndNotStepped) {
    RecordingEffect first;
    RecordingEffect second;
    RecordingEffect third;
    for (RecordingEffect* e : {&first, &second, &third}) e->Add(0.0f, 1);
    // This call uses up the first-frame skip of all three effects. Without it the zero steps of
    // the second effect below would prove nothing.
    ParticleMgr()->Simulate(0.05f);
    // The first effect flags the second in the middle of the walk, before the walk reaches it.
    // Unlisting it right there would change the list under the walk, so the flag only marks it and
    // the count inside the callback is still 3.
    first.onUpdate = [&] {
        second.binding.SetRemoveFlag();
        // Still listed while the walk goes on.
        EXPECT_EQ(ParticleMgr()->EffectCount(), 3);
    };
    ParticleMgr()->Simulate(0.05f);
    // The one update is from the call before the flag was set. The third effect's step shows that
    // the walk went on past the flagged binding.
    EXPECT_EQ(second.updates.size(), 1u);
    EXPECT_EQ(second.steps.size(), 0u);
    EXPECT_EQ(third.steps.size(), 1u);
    EXPECT_EQ(second.removedNotices, 1);
    EXPECT_TRUE(second.binding.HasFlag(FLAGS_REMOVED));
    EXPECT_EQ(ParticleMgr()->EffectCount(), 2);
    // Removal is never repeated.
    ParticleMgr()->RemoveEffectBits(&second.binding);
    // RecordingEffect's destructor asks for the removal once more when the test ends, so a
    // repeated call has to be harmless and must not send a second notice.
    EXPECT_EQ(second.removedNotices, 1);
}

TEST_F(ParticleTest, NothingIsSteppedWithoutAMaterialSystem) {
    RecordingEffect effect;
    ParticleMgr()->Init(kMaxTotalParticles, nullptr);
    EXPECT_EQ(effect.removedNotices, 1);  // the first run's effects were let go
    ParticleMgr()->Simulate(0.05f);
    EXPECT_TRUE(effect.updates.empty());
}

// The code has 16 bits and goes from 0xFFFF to 1, leaving 0 to mean not drawn yet. The wrap also
// resets each binding's last drawn code; otherwise one last drawn at code 5 would look already
// drawn when the count came round to 5 again, and would get no frame time.
TEST_F(ParticleTest, TheFrameCodeWrapsToOneAndResetsEveryBinding) {
    RecordingEffect effect;
    effect.Add(0.0f, 1);
    NextDrawSorts(false);
    effect.binding.DrawModel(1);
    EXPECT_EQ(effect.binding.LastDrawnFrameCode(), ParticleMgr()->FrameCode());
    const uint16_t start = ParticleMgr()->FrameCode();
    // The loop advances 0xFFFF minus start times and so stops exactly on the last code before the
    // wrap. The binding's own code is untouched until then.
    for (int32_t i = start; i < 0xFFFF; ++i) ParticleMgr()->AdvanceFrameCode();
    EXPECT_EQ(ParticleMgr()->FrameCode(), 0xFFFF);
    EXPECT_EQ(effect.binding.LastDrawnFrameCode(), start);
    ParticleMgr()->AdvanceFrameCode();
    EXPECT_EQ(ParticleMgr()->FrameCode(), 1);
    EXPECT_EQ(effect.binding.LastDrawnFrameCode(), 0);
}

// Rolling carries this frame's drawn flag over to the previous-frame flag. The first roll follows
// a draw and sets it; the second follows a Simulate with no draw after it and clears it. An effect
// without particles counts as drawn too.
TEST_F(ParticleTest, DrawnFlagsRollAtTheEndOfTheFrame) {
    RecordingEffect effect;
    ParticleMgr()->Simulate(0.05f);
    ParticleMgr()->Simulate(0.05f);
    effect.binding.DrawModel(1);
    ParticleMgr()->RollDrawnFlags();
    EXPECT_TRUE(effect.binding.HasFlag(FLAGS_DRAWN_PREVFRAME));
    ParticleMgr()->Simulate(0.05f);  // clears drawn-this-frame
    ParticleMgr()->RollDrawnFlags();
    EXPECT_FALSE(effect.binding.HasFlag(FLAGS_DRAWN_PREVFRAME));
}

// ---------------------------------------------------------------------------
// Materials and factories

TEST_F(ParticleTest, MaterialLookupsIgnoreCaseAndInsetByHalfATexel) {
    host::FakeMaterial* smoke = m_engine.materialSystem.AddMaterial("particle/smoke");
    smoke->SetMappingSize(64, 32);
    CParticleSubTexture* a = ParticleMgr()->FindParticleMaterial("particle/smoke");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ParticleMgr()->FindParticleMaterial("PARTICLE/Smoke"), a);
    EXPECT_EQ(a->m_pMaterial, smoke);
    EXPECT_EQ(a->m_pGroup->m_pPageMaterial, smoke);
    // The corners are moved to texel centres: at a width of 64 they run from 0.5/64 to 63.5/64,
    // and at a height of 32 from 0.5/32 to 31.5/32. Linear filtering at the edge then does not
    // blend in texels from beyond the rectangle.
    EXPECT_FLOAT_EQ(a->m_tCoordMins[0], 0.5f / 64.0f);
    EXPECT_FLOAT_EQ(a->m_tCoordMaxs[0], 63.5f / 64.0f);
    EXPECT_FLOAT_EQ(a->m_tCoordMins[1], 0.5f / 32.0f);
    EXPECT_FLOAT_EQ(a->m_tCoordMaxs[1], 31.5f / 32.0f);
    EXPECT_EQ(m_engine.materialSystem.LookupGroups().back(), "Particle textures");
    EXPECT_EQ(ParticleMaterial_Get(a), smoke);
    EXPECT_EQ(ParticleMaterial_Get(nullptr), nullptr);

    EXPECT_EQ(ParticleMgr()->FindParticleMaterial("particle/missing"), nullptr);
}

TEST_F(ParticleTest, MaterialsOnOnePageShareOneGroupAndTheirRectangles) {
    host::FakeMaterial* page = m_engine.materialSystem.AddMaterial("pages/particles");
    page->SetMappingSize(256, 128);
    host::FakeMaterial* left = m_engine.materialSystem.AddMaterial("particle/left");
    host::FakeMaterial* right = m_engine.materialSystem.AddMaterial("particle/right");
    // The two materials split the page down the middle: each takes half its width and the full
    // height, the right one starting at 0.5.
    left->SetPage(page, 0.0f, 0.0f, 0.5f, 1.0f);
    right->SetPage(page, 0.5f, 0.0f, 0.5f, 1.0f);
    CParticleSubTexture* a = ParticleMgr()->FindParticleMaterial("particle/left");
    CParticleSubTexture* b = ParticleMgr()->FindParticleMaterial("particle/right");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_pGroup, b->m_pGroup);
    EXPECT_EQ(a->m_pGroup->m_pPageMaterial, page);
    EXPECT_EQ(ParticleMgr()->PageCount(), 1);
    // The inset is measured in texels of the page, not of the material. The right half starts at
    // 0.5 * 256 = 128 and ends at 256, which gives 128.5 and 255.5 after half a texel is taken off
    // each side.
    EXPECT_FLOAT_EQ(b->m_tCoordMins[0], 128.5f / 256.0f);
    EXPECT_FLOAT_EQ(b->m_tCoordMaxs[0], 255.5f / 256.0f);

    // One material list draws both.
    RecordingEffect effect;
    effect.binding.AddParticle(sizeof(Particle), a);
    effect.binding.AddParticle(sizeof(Particle), b);
    // Lists are kept per group and not per material, so two materials on one page need a single
    // list and can share a batch.
    EXPECT_EQ(effect.binding.MaterialListCount(), 1);
}

TEST_F(ParticleTest, InitAgainDropsTheFirstRunsEffectsAndCaches) {
    m_engine.materialSystem.AddMaterial("particle/smoke")->SetMappingSize(8, 8);
    host::FakeMaterial* page = m_engine.materialSystem.AddMaterial("pages/p");
    m_engine.materialSystem.AddMaterial("particle/paged")->SetPage(page, 0, 0, 1, 1);
    ASSERT_NE(ParticleMgr()->FindParticleMaterial("particle/smoke"), nullptr);
    ASSERT_NE(ParticleMgr()->FindParticleMaterial("particle/paged"), nullptr);
    RecordingEffect effect;
    // A second Init without a Term in between has to clean up by itself. The effect gets its
    // removal notice, and the page count of 0 shows that the cached groups went along with the
    // effect list.
    ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
    EXPECT_EQ(effect.removedNotices, 1);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(ParticleMgr()->PageCount(), 0);
    EXPECT_EQ(ParticleMgr()->MaterialSystem(), &m_engine.materialSystem);
}

// A binding draws each of its material groups as a list of its own and
// keeps the lists while it lives; a particle of one group too many is
// refused and gives its block back, with one warning a level.
TEST_F(ParticleTest, ABindingRefusesParticlesOfMaterialsPastItsListBoundWithOneWarningALevel) {
    constexpr int32_t kLists = CParticleEffectBinding::kMaxMaterialLists;
    static_assert(kLists == 1024);
    const std::string warning =
        "CParticleEffectBinding: \"recording\" draws with 1024 materials already; particles of further ones are "
        "refused this level\n";
    std::vector<CParticleSubTexture*> subs;
    // Each material stands on a page of its own, so each makes a separate group and needs a list
    // of its own. That asks for 1032 lists, eight more than the bound.
    for (int32_t i = 0; i < kLists + 8; ++i) {
        const std::string name = "particle/list" + std::to_string(i);
        m_engine.materialSystem.AddMaterial(name);
        subs.push_back(ParticleMgr()->FindParticleMaterial(name.c_str()));
        ASSERT_NE(subs.back(), nullptr);
    }
    qmtest::SpewCapture spew;
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level == 0 ? "first level" : "next level");
        spew.Clear();
        RecordingEffect effect;
        int32_t refused = 0;
        for (CParticleSubTexture* sub : subs) {
            Particle* p = effect.binding.AddParticle(sizeof(Particle), sub);
            if (!p) {
                ++refused;
                continue;
            }
            // The particle goes at once but its list stays, so the number of lists climbs to the
            // bound while no particle is live. This keeps the particle budget from being the cause
            // of a refusal.
            effect.binding.RemoveParticle(p);
        }
        EXPECT_EQ(refused, 8);
        EXPECT_EQ(effect.binding.MaterialListCount(), kLists);
        EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0) << "a refused particle gives its block back";
        // Eight particles were refused, yet the text holds the warning exactly once. The capture
        // is cleared at the start of each pass, so the second pass has to produce its own.
        EXPECT_EQ(spew.Text(SpewType::Warning), warning);
        // A group the binding has keeps taking particles.
        EXPECT_NE(effect.binding.AddParticle(sizeof(Particle), subs.front()), nullptr);
        // Letting go of all effects stands for the end of a level, and the next pass expects the
        // warning again. The effect is then destroyed after it was already unlisted, which must do
        // nothing more.
        ParticleMgr()->RemoveAllEffects();
    }
}

// The registrations are counted instead of looked up, so that a name registered twice would show
// as 2.
TEST_F(ParticleTest, EachEmitterFactoryIsRegisteredOnce) {
    EXPECT_EQ(ParticleMgr()->FactoryCount("CSimpleEmitter"), 1);
    EXPECT_EQ(ParticleMgr()->FactoryCount("simple_emitter"), 1);
}

TEST_F(ParticleTest, DumpEffectsListsEveryBinding) {
    RecordingEffect effect;
    effect.Add(0.0f, 1);
    effect.binding.SetAutoUpdateBBox(false);
    qmtest::SpewCapture capture;
    ParticleMgr()->DumpEffects();
    const std::string text = capture.AllText();
    EXPECT_NE(text.find("Particle Effect Systems:\n"), std::string::npos) << text;
    // The count is padded to three places, so 1 comes out with two extra spaces before it. The
    // space before the line end belongs to the text as well.
    EXPECT_NE(text.find(": NumActive:   1, AutoBBox: off \"recording\" \n"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Drawing into the mesh log

class ParticleDrawTest : public ParticleTest {
protected:
    // The keys are all equal, so no sort has a reason to move anything. The ASSERT returns only
    // from this helper, and the calling test goes on after a failure.
    void Fill(RecordingEffect& effect, int32_t n) {
        for (int32_t i = 0; i < n; ++i) ASSERT_NE(effect.Add(0.0f, i), nullptr);
    }
};

TEST_F(ParticleDrawTest, TheTwoHundredthParticleFlushesTheBatch) {
    struct Case {
        int32_t particles;
        std::vector<int32_t> verticesPerDraw;
    };
    // At four vertices per particle, 199 particles make one draw of 796. The 200th fills a batch
    // of 800, which is flushed before it is known whether another follows, so exactly 200 leave a
    // second, empty draw. With 401 there are two full batches and one particle of 4 vertices.
    for (const Case& c : {Case{199, {796}}, Case{200, {800, 0}}, Case{401, {800, 800, 4}}}) {
        RecordingEffect effect;
        Fill(effect, c.particles);
        Mesh().ClearDraws();
        NextDrawSorts(false);
        EXPECT_EQ(effect.binding.DrawModel(1), 1);
        std::vector<int32_t> drawn;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            drawn.push_back(static_cast<int32_t>(Mesh().DrawAt(i).vertices.size()));
        EXPECT_EQ(drawn, c.verticesPerDraw) << c.particles;
        // The room locked in the mesh is the same in all three cases: it depends on the batch size
        // and not on how many particles the effect holds.
        EXPECT_EQ(Mesh().LockedVertices(), 4 * kQuadsPerMesh);
    }
}

// An effect may be drawn several times in one frame, for instance in two views. If each draw
// passed the frame time, anything the effect advances while drawing would run too fast, so repeats
// under the same frame code get zero.
TEST_F(ParticleDrawTest, OnlyTheFirstDrawOfAFrameCodeGetsTheFrameTime) {
    m_engine.globals.frametime = 0.04f;
    RecordingEffect effect;
    Fill(effect, 1);
    // Each draw takes one choice from the queue, so three are queued for the three draws.
    for (int32_t i = 0; i < 3; ++i) NextDrawSorts(false);
    effect.binding.DrawModel(1);
    effect.binding.DrawModel(1);
    ParticleMgr()->AdvanceFrameCode();
    effect.binding.DrawModel(1);
    EXPECT_EQ(effect.frameTimes, (std::vector<float>{0.04f, 0.0f, 0.04f}));
}

TEST_F(ParticleDrawTest, TheBubbleMovesAParticleOnePlaceTowardTheFront) {
    RecordingEffect effect;
    // Newest first: list order 3 2 1 0 with keys 1 4 2 3.
    effect.Add(3.0f, 0);
    effect.Add(2.0f, 1);
    effect.Add(4.0f, 2);
    effect.Add(1.0f, 3);
    ASSERT_EQ(effect.ListOrder(), (std::vector<int32_t>{3, 2, 1, 0}));
    NextDrawSorts(false);
    effect.binding.DrawModel(1);
    // 1 (key 2) passes 2 (key 4); 0 (key 3) is compared with the kept 4 and
    // passes 1, which now stands before it.
    EXPECT_EQ(effect.drawOrder, (std::vector<int32_t>{3, 2, 1, 0}));
    // The draw log still shows the old order because the sort moves particles behind the walk, so
    // its result is seen from the next draw on. Here particles 1 and 0 each moved one place
    // forward while 2 fell to the back, which leaves the keys as 1 2 3 4.
    EXPECT_EQ(effect.ListOrder(), (std::vector<int32_t>{3, 1, 0, 2}));
}

TEST_F(ParticleDrawTest, TheBucketSortPutsSmallKeysFirstAndKeepsEqualKeysInOrder) {
    RecordingEffect sorted;
    // The keys run from 0 to 50 over buckets 0 to 31. Neighbours 10 apart land about six buckets
    // from each other, so each particle has a bucket to itself and the sort is exact in one draw.
    for (int32_t i = 0; i < 6; ++i) sorted.Add(static_cast<float>(i * 10), i);  // list: 5 4 3 2 1 0
    NextDrawSorts(true);
    sorted.binding.DrawModel(1);
    EXPECT_EQ(sorted.ListOrder(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

    RecordingEffect equal;
    // Equal keys leave no range to divide by, and all six particles go into one bucket. Their
    // order has to survive that, or overlapping particles at the same depth would swap places and
    // flicker between draws.
    for (int32_t i = 0; i < 6; ++i) equal.Add(-7.0f, i);
    const std::vector<int32_t> before = equal.ListOrder();
    NextDrawSorts(true);
    equal.binding.DrawModel(1);
    EXPECT_EQ(equal.ListOrder(), before);
}

// Turning a NaN or an out-of-range float into an integer is undefined in C++, so such keys must be
// caught before they become a bucket index.
TEST_F(ParticleDrawTest, OutsideKeysNeverIndexPastTheBuckets) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float key, minKey, maxKey;
        int32_t bucket;
    };
    // Buckets run backwards: the largest key goes to 0, the smallest to 31 and the middle of 0..10
    // to 16. A NaN in the key or the range gives 31, and so does a range without width. For 3e38
    // in -3e38..3e38 the width of 6e38 overflows a float to infinity, so the key ends in 31
    // although it is the maximum.
    for (const Case& c : {Case{nan, 0.0f, 10.0f, 31}, Case{5.0f, nan, 10.0f, 31}, Case{inf, 0.0f, 10.0f, 0},
                          Case{-inf, 0.0f, 10.0f, 31}, Case{3e38f, -3e38f, 3e38f, 31}, Case{0.0f, -inf, inf, 31},
                          Case{10.0f, 0.0f, 10.0f, 0}, Case{0.0f, 0.0f, 10.0f, 31}, Case{5.0f, 5.0f, 5.0f, 31},
                          Case{5.0f, 0.0f, 10.0f, 16}}) {
        const int32_t b = ParticleSortBucket(c.key, c.minKey, c.maxKey);
        EXPECT_EQ(b, c.bucket) << c.key << " in " << c.minKey << ".." << c.maxKey;
    }
    EXPECT_EQ(ParticleSortKey(nan), 0.0f);
    // The fraction is cut toward zero, so -12.9 becomes -12 and not -13. A value as large as 3e38
    // fits no integer type and passes through unchanged.
    EXPECT_EQ(ParticleSortKey(-12.9f), -12.0f);
    EXPECT_EQ(ParticleSortKey(3e38f), 3e38f);

    // A whole draw with such keys keeps every particle.
    RecordingEffect effect;
    const float keys[] = {nan, inf, -inf, 3e38f, -3e38f, 0.0f};
    for (int32_t i = 0; i < 6; ++i) effect.Add(keys[i], i);
    NextDrawSorts(true);
    effect.binding.DrawModel(1);
    std::vector<int32_t> order = effect.ListOrder();
    // Where such keys end up does not matter here. Sorting the ids first leaves a check that no
    // particle was lost or listed twice while the list was relinked.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ParticleDrawTest, SwitchedOffParticlesDrawNothing) {
    RecordingEffect effect;
    Fill(effect, 3);
    // The switch stops the draw before anything is counted: it returns 0, the mesh log stays
    // empty, and the binding is not marked as drawn.
    r_drawparticles.SetIntValue(0);
    Mesh().ClearDraws();
    EXPECT_EQ(effect.binding.DrawModel(1), 0);
    r_drawparticles.ResetToDefault();
    EXPECT_EQ(Mesh().DrawCount(), 0);
    EXPECT_FALSE(effect.binding.HasFlag(FLAGS_DRAWN));
}

TEST_F(ParticleDrawTest, CameraSpaceEffectsDrawWithIdentityMatricesThatAreRestoredAfterwards) {
    IMaterialSystem& ms = m_engine.materialSystem;
    // Within this test the name hides the global view object that other code reaches through the
    // same name. The two matrices are a translation and a scale, so that mixing up the view and
    // model stacks would show.
    Matrix4x4 view;
    Matrix4x4_BuildTranslation(view, Vector(1.0f, 2.0f, 3.0f));
    Matrix4x4 model;
    Matrix4x4_BuildScale(model, Vector(2.0f, 2.0f, 2.0f));
    ms.MatrixMode(MATERIAL_VIEW);
    ms.LoadMatrix(view);
    ms.MatrixMode(MATERIAL_MODEL);
    ms.LoadMatrix(model);
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);

    RecordingEffect effect;
    Fill(effect, 2);
    Mesh().ClearDraws();
    NextDrawSorts(false);
    // The effect was given no space flag, so this draw also shows that a new binding starts in
    // camera space.
    effect.binding.DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    EXPECT_EQ(std::memcmp(&Mesh().DrawAt(0).view, &identity, sizeof(identity)), 0);
    EXPECT_EQ(std::memcmp(&Mesh().DrawAt(0).model, &identity, sizeof(identity)), 0);
    // The effect was handed the view matrix to place its particles.
    EXPECT_EQ(std::memcmp(&effect.preparedWith, &view, sizeof(view)), 0);
    // Whatever is drawn next relies on the caller's matrices, so both stacks must come back bit
    // for bit, which is why they are compared as raw memory.
    Matrix4x4 after;
    ms.GetMatrix(MATERIAL_VIEW, after);
    EXPECT_EQ(std::memcmp(&after, &view, sizeof(view)), 0);
    ms.GetMatrix(MATERIAL_MODEL, after);
    EXPECT_EQ(std::memcmp(&after, &model, sizeof(model)), 0);

    // A world-space effect draws with the stacks as they are and is handed
    // the identity (or its local transform).
    effect.binding.SetFlag(FLAGS_CAMERASPACE, false);
    Matrix3x4 local;
    Matrix3x4_SetIdentity(local);
    local.m[0][3] = 5.0f;
    effect.binding.SetLocalTransform(local);
    Mesh().ClearDraws();
    NextDrawSorts(false);
    effect.binding.DrawModel(1);
    EXPECT_EQ(std::memcmp(&Mesh().DrawAt(0).view, &view, sizeof(view)), 0);
    // The translation of 5 comes from the local transform, and the 1 on the diagonal shows that
    // the scale on the model stack was not mixed into what the effect is handed.
    EXPECT_FLOAT_EQ(effect.preparedWith.m[0][3], 5.0f);
    EXPECT_FLOAT_EQ(effect.preparedWith.m[0][0], 1.0f);
}

TEST_F(ParticleDrawTest, OnlyHandDrawnEffectsDrawInTheManualPass) {
    RecordingEffect byLeaf;
    RecordingEffect byHand;
    Fill(byLeaf, 1);
    Fill(byHand, 1);
    // Turning manual drawing on takes the effect out of leaf drawing, so that it is not drawn
    // twice in a frame. Turning it off again does not undo that, and the effect would then be
    // drawn by neither path until someone asks for it.
    byHand.binding.SetDrawnManually(true);
    EXPECT_FALSE(byHand.binding.WantsToDraw());
    byHand.binding.SetDrawnManually(false);
    EXPECT_FALSE(byHand.binding.WantsToDraw());  // leaf drawing is not given back
    byHand.binding.SetDrawnManually(true);
    // One choice is enough because only one of the two effects is expected to draw in this pass.
    NextDrawSorts(false);
    ParticleMgr()->DrawManualEffects();
    EXPECT_TRUE(byHand.binding.HasFlag(FLAGS_DRAWN));
    EXPECT_FALSE(byLeaf.binding.HasFlag(FLAGS_DRAWN));
}

TEST_F(ParticleDrawTest, MaterialsReadingTheFrameGetAFreshCopyOfTheView) {
    host::FakeMaterial* glass = m_engine.materialSystem.AddMaterial("particle/refract");
    glass->SetMappingSize(16, 16);
    glass->SetFrameBufferNeeds(false, true);
    m_engine.materialSystem.AddTexture("_rt_PowerOfTwoFB")->SetSize(512, 512);
    RecordingEffect effect;
    // Both particles are allocated at the size of KeyedParticle, since RecordingEffect casts
    // whatever it draws to that type and would otherwise read past the plain particle.
    effect.binding.AddParticle(sizeof(KeyedParticle), ParticleMgr()->FindParticleMaterial("particle/refract"));
    effect.binding.AddParticle(sizeof(KeyedParticle), nullptr);  // the default group has no material
    NextDrawSorts(false);
    effect.binding.DrawModel(1);
    const ViewSetup* current = view->GetCurrentView();
    // Two lists are drawn but only one copy is made: the list without a material does not ask for
    // one. The copied rectangle is that of the current view.
    ASSERT_EQ(m_engine.materialSystem.TextureCopies().size(), 1u);
    const auto& copy = m_engine.materialSystem.TextureCopies()[0];
    EXPECT_EQ(copy.source.x, current->x);
    EXPECT_EQ(copy.source.width, current->width);
    EXPECT_NE(m_engine.materialSystem.FrameBufferCopyTexture(0), nullptr);
    // The render targets looked up during the draw belong to this test's engine, so they are let
    // go before that engine is destroyed.
    RenderTargets_Release();
}

TEST_F(ParticleDrawTest, WireframeDrawsEveryListAgainWithTheDebugMaterial) {
    host::RegisterEngineCvars(m_engine.console);
    g_pCVar = &m_engine.console;
    ConVar* wireframe = &mat_wireframe;
    wireframe->SetIntValue(1);
    host::FakeMaterial* debug = m_engine.materialSystem.AddMaterial("debug/debugparticlewireframe");
    RecordingEffect effect;
    effect.Add(0.0f, 1);
    Mesh().ClearDraws();
    NextDrawSorts(false);
    effect.binding.DrawModel(1);
    // The variable and the console pointer are put back before the first ASSERT. A failing ASSERT
    // leaves the test at once and would otherwise leave g_pCVar pointing at a destroyed engine.
    wireframe->SetIntValue(0);
    g_pCVar = nullptr;
    ASSERT_EQ(Mesh().DrawCount(), 2);
    // The second draw carries the same four vertices, so the effect was walked again for the
    // wireframe. The debug material is the one left bound, which shows that this pass came last.
    EXPECT_EQ(Mesh().DrawAt(1).vertices.size(), 4u);
    EXPECT_EQ(m_engine.materialSystem.BoundMaterial(), debug);
}

TEST_F(ParticleDrawTest, ShownBoxesAreRedWhenAutomaticAndGreenWhenFixed) {
    g_pDebugOverlay = &m_engine.debugOverlay;
    cl_particles_show_bbox.SetIntValue(1);
    RecordingEffect effect;
    effect.Add(0.0f, 1);
    effect.Add(0.0f, 2);
    effect.binding.SetFixedBounds(Vector(0, 0, 0), Vector(10, 20, 30), false);
    NextDrawSorts(false);
    effect.binding.DrawModel(1);
    effect.binding.SetAutoUpdateBBox(false);
    NextDrawSorts(false);
    effect.binding.DrawModel(1);
    // Both globals are restored ahead of the ASSERTs below for the same reason as in the wireframe
    // test: a failure there returns early.
    cl_particles_show_bbox.ResetToDefault();
    g_pDebugOverlay = nullptr;

    const auto& boxes = m_engine.debugOverlay.Boxes();
    const auto& texts = m_engine.debugOverlay.Texts();
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_EQ(texts.size(), 2u);
    // The overlay takes a centre and offsets from it, not two world corners. Bounds from (0, 0, 0)
    // to (10, 20, 30) have their centre at (5, 10, 15) and reach as far to either side.
    EXPECT_EQ(boxes[0].origin, Vector(5, 10, 15));
    EXPECT_EQ(boxes[0].mins, Vector(-5, -10, -15));
    EXPECT_EQ(boxes[0].maxs, Vector(5, 10, 15));
    EXPECT_EQ(boxes[0].a, 16);
    EXPECT_EQ(boxes[0].r, 255);
    EXPECT_EQ(boxes[1].g, 255);
    EXPECT_EQ(boxes[1].r, 0);
    // The label is the effect's name followed by its number of live particles, here 2.
    EXPECT_EQ(texts[0].text, "recording:(2)");
    EXPECT_EQ(texts[0].a, 64);
    EXPECT_EQ(texts[1].g, 255);
}

// ---------------------------------------------------------------------------
// Bounds and the leaf system

TEST_F(ParticleTest, TheLeafSystemIsToldOnlyWhenTheBoxLeavesItsSlack) {
    RecordingEffect effect;
    CClientLeafSystem* leaves = ClientLeafSystem();
    const ClientRenderHandle_t handle = effect.binding.LeafHandleRef();
    ASSERT_NE(handle, INVALID_CLIENT_RENDER_HANDLE);
    effect.binding.SetAutoUpdateBBox(false);
    struct Case {
        Vector mins, maxs;
        bool told;
    };
    // Slack 2: the leaf box becomes bounds -/+ 2; a side further in than 2.6
    // is too loose.
    const Case cases[] = {
        {Vector(0, 0, 0), Vector(10, 10, 10), true},   // out of the initial box
        {Vector(-1, 0, 0), Vector(10, 10, 11), false},  // still inside -2..12
        {Vector(0, 0, 0), Vector(12.5f, 10, 10), true},  // out past 12
        {Vector(0.5f, 0, 0), Vector(12.5f, 10, 10), false},  // 2.5 in: within 2.6
        {Vector(0.7f, 0, 0), Vector(12.5f, 10, 10), true},   // 2.7 in: too loose
    };
    // The order of the cases matters, since each is judged against the leaf box left by the one
    // before. The third sets the upper x side to 12.5 + 2 = 14.5, and the last two are measured
    // from there. The changed mark is cleared before each case so that an earlier one cannot
    // answer for it.
    for (const Case& c : cases) {
        leaves->PreRender();  // refiles and clears the changed mark
        effect.binding.SetFixedBounds(c.mins, c.maxs, false);
        effect.binding.DetectChanges();
        EXPECT_EQ((leaves->Renderable(handle).flags & RENDER_FLAGS_HASCHANGED) != 0, c.told)
            << c.mins.x << " " << c.maxs.x;
    }
    // The last case moved the box for its lower x side: 0.7 - 2 gives -1.3, while the other two
    // axes stay at 0 - 2.
    EXPECT_EQ(effect.binding.LeafBoxMin(), Vector(-1.3f, -2.0f, -2.0f));
}

TEST_F(ParticleTest, GrowingAnEmptyBoxMakesItThePoint) {
    RecordingEffect effect;
    // Without a particle the old box counts for nothing, so the point replaces it on both corners
    // instead of being joined to it. Joining would drag in a place where nothing is.
    EXPECT_TRUE(effect.binding.GrowBoundsToPoint(Vector(3, 4, 5)));
    EXPECT_EQ(effect.binding.BoundsMin(), Vector(3, 4, 5));
    EXPECT_EQ(effect.binding.BoundsMax(), Vector(3, 4, 5));
    effect.Add(0.0f, 1, Vector(3, 4, 5));
    // The result tells whether the box changed: a point already inside gives false, and one
    // farther out on z gives true and moves only that side.
    EXPECT_FALSE(effect.binding.GrowBoundsToPoint(Vector(3, 4, 5)));
    EXPECT_TRUE(effect.binding.GrowBoundsToPoint(Vector(3, 4, 9)));
    EXPECT_EQ(effect.binding.BoundsMax(), Vector(3, 4, 9));
}

// ---------------------------------------------------------------------------
// Module exit

// An effect its creator owns, as a static one would be: it outlives the
// manager.
class OwnedEffect : public IParticleEffect {
public:
    // The manager is passed in so that the effect can be listed with one the test destroys itself.
    // There is no destructor that unlists the effect, because here the manager goes first.
    explicit OwnedEffect(CParticleMgr& mgr) { mgr.AddEffect(&binding, this); }
    bool IsSimulationWanted() override { return true; }
    void SetSimulationWanted(bool) override {}
    void StepParticles(CParticleSimulateIterator*) override {}
    void DrawParticles(CParticleRenderIterator*) override {}
    void OnEffectRemoved() override { ++removedNotices; }
    const Vector& GetSortOrigin() override { return origin; }

    CParticleEffectBinding binding;
    Vector origin;
    int32_t removedNotices = 0;
};

TEST_F(ParticleTest, AManagerGoingAtModuleExitLeavesTheLeafSystemAlone) {
    // The leaf system may be gone by the time the manager's destructor runs:
    // it must not be called. Its entry stays, and the test removes it.
    CClientLeafSystem* leaves = ClientLeafSystem();
    // The manager is on the heap so that it can be destroyed while the effect still stands, the
    // reverse of the usual order.
    auto mgr = std::make_unique<CParticleMgr>();
    OwnedEffect effect(*mgr);
    // The handle is copied because the binding's own is made invalid when the manager goes, and
    // the test still needs it to find the entry.
    const ClientRenderHandle_t handle = effect.binding.LeafHandleRef();
    ASSERT_NE(handle, INVALID_CLIENT_RENDER_HANDLE);
    ASSERT_NE(effect.binding.AddParticle(static_cast<int32_t>(sizeof(Particle)), nullptr), nullptr);
    ASSERT_NE(effect.binding.AddParticle(static_cast<int32_t>(sizeof(Particle)), nullptr), nullptr);

    mgr.reset();
    EXPECT_EQ(effect.removedNotices, 1);
    EXPECT_TRUE(effect.binding.HasFlag(FLAGS_REMOVED));
    EXPECT_EQ(effect.binding.LeafHandleRef(), INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_TRUE(leaves->IsValidRenderHandle(handle));
    // Its particles went back while the manager stood, and the binding no
    // longer reaches it (its own destruction below would otherwise).
    EXPECT_EQ(effect.binding.GetLiveParticleCount(), 0);
    EXPECT_EQ(effect.binding.GetMgr(), nullptr);
    // The leaf system outlives this test, and its entry would refer to a binding that is about to
    // be destroyed.
    leaves->UnregisterRenderable(handle);
}

// Term is the counterpart to the destructor: it runs while the leaf system is still there and
// therefore does take the entries out.
TEST_F(ParticleTest, TermTakesEveryEffectOutOfTheLeafSystem) {
    CClientLeafSystem* leaves = ClientLeafSystem();
    RecordingEffect effect;
    const ClientRenderHandle_t handle = effect.binding.LeafHandleRef();
    ASSERT_TRUE(leaves->IsValidRenderHandle(handle));
    // The effect's destructor and the fixture's TearDown both come after this, so unlisting an
    // effect already let go and a second Term must do no harm.
    ParticleMgr()->Term();
    EXPECT_EQ(effect.removedNotices, 1);
    EXPECT_FALSE(leaves->IsValidRenderHandle(handle));
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
}

}  // namespace
