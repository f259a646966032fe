// The shattering surface: the pane's grid of shards and its limits, where
// each shard starts, how the blow drives it, its materials and colours, the
// received event and the materials the level holds for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/c_te_shattersurface.h"
#include "effects/recipientfilter.h"
#include "effects/spatialparticle.h"
#include "effects/tefunctions.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "math/mathlib.h"
#include "tests/effects/particlefixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Shared setup for the tests that draw a pane. Each test goes in through Shatter, PostDataUpdate
// or a received event, then reads back what the particle manager holds through Emitters, Shards
// and ShardAt. Tests that draw several panes call Clear between them so that counts do not add up.
class ShatterTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // Full light leaves a face colour at the value it was sent with, so a green of 100 reads
        // back as 100. The colour test sets a dimmer light before it shatters its pane.
        m_engine.engineClient.light = Vector(1, 1, 1);
        // Both material pairs are registered before a test body runs, because the tests look them
        // up by name and count their references.
        for (const char* name :
             {"effects/fleck_glass1", "effects/fleck_glass2", "effects/fleck_tile1", "effects/fleck_tile2"})
            m_engine.materialSystem.AddMaterial(name);
    }

    // The arguments of one shatter call. The defaults give an unrotated pane at the origin with no
    // blow: 16 / 3 is 5.33, so five whole shards each way and 25 in all. Tests change just the
    // fields they are about.
    struct Pane {
        Vector origin{0, 0, 0};
        QAngle angles{0, 0, 0};
        Vector force{0, 0, 0};
        Vector forcePos{0, 0, 0};
        float width = 16.0f, height = 16.0f, shard = 3.0f;
        int32_t surface = 0;
        uint8_t front[3] = {255, 255, 255};
        uint8_t back[3] = {255, 255, 255};
    };
    static void Shatter(const Pane& p) {
        TE_ShatterSurface(C_RecipientFilter(), 0.0f, &p.origin, &p.angles, &p.force, &p.forcePos, p.width, p.height,
                          p.shard, p.surface, p.front[0], p.front[1], p.front[2], p.back[0], p.back[1], p.back[2]);
    }
    // Walks the manager's list until EffectAt returns null and keeps the effects whose name
    // matches exactly. If the effect's name changes, this string must change with it, or the list
    // comes back empty.
    static std::vector<CParticleEffectBinding*> Emitters() {
        std::vector<CParticleEffectBinding*> out;
        for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
            if (std::string(b->GetEffect()->GetEffectName()) == "C_TEShatterSurface 1") out.push_back(b);
        return out;
    }
    // Every shard of every listed pane.
    static std::vector<SpatialParticle*> Shards() {
        // The pointers are borrowed from the particle manager. Tests ask for a fresh list after
        // Clear or Simulate instead of keeping an old one.
        std::vector<SpatialParticle*> out;
        for (CParticleEffectBinding* b : Emitters()) {
            // Room for the particle limit, so GetParticles can hand over a full emitter; n is how
            // many entries were filled. The cast below relies on Emitters having let through this
            // effect alone, whose particles are SpatialParticles.
            Particle* all[kMaxTotalParticles];
            const int32_t n = b->GetParticles(kMaxTotalParticles, all);
            for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<SpatialParticle*>(all[i]));
        }
        return out;
    }
    // Finds a shard by position, since the order of the list says nothing about place in the grid.
    // Each axis may differ by less than 0.001 to absorb float rounding. Returns null when nothing
    // is there, so callers check before they read a field.
    static SpatialParticle* ShardAt(const Vector& at) {
        for (SpatialParticle* p : Shards())
            if (std::fabs(p->m_Pos.x - at.x) < 1e-3f && std::fabs(p->m_Pos.y - at.y) < 1e-3f &&
                std::fabs(p->m_Pos.z - at.z) < 1e-3f)
                return p;
        return nullptr;
    }
    void Clear() { ParticleMgr()->RemoveAllEffects(); }
};

// Each count is the size divided by the shard edge with the fraction dropped, and a negative
// result becomes 0. Columns are limited first and rows get what is left of the budget: 64 by 64 at
// edge 1 keeps 64 columns, and 2048 / 64 leaves 32 rows. A shard size that is zero, negative or
// not finite, or a pane size that is not finite, empties both counts.
TEST(ShatterGrid, ColumnsAndRowsComeFromTheSizesWithinTheBudget) {
    struct Case {
        const char* what;
        float width, height, shard;
        int32_t columns, rows;
    } cases[] = {
        {"start values", 16, 16, 3, 5, 5},
        {"shard 4 over width 10", 10, 4, 4, 2, 1},
        {"narrower than a shard", 2, 16, 3, 0, 5},
        {"negative width", -9, 16, 3, 0, 5},
        {"shard size 0", 16, 16, 0, 0, 0},
        {"negative shard size", 16, 16, -3, 0, 0},
        {"NaN shard size", 16, 16, kNaN, 0, 0},
        {"infinite shard size", 16, 16, kInf, 0, 0},
        {"NaN width", kNaN, 16, 3, 0, 0},
        {"infinite height", 16, kInf, 3, 0, 0},
        {"one long row", 1.0e30f, 1, 1, 2048, 1},
        {"a huge pane", 1.0e30f, 1.0e30f, 1, 2048, 1},
        {"tall and narrow", 1, 1.0e30f, 1, 1, 2048},
        {"square past the budget", 64, 64, 1, 64, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects -1, so an output that GridFor leaves unwritten shows up as a mismatch.
        int32_t columns = -1, rows = -1;
        C_TEShatterSurface::GridFor(c.width, c.height, c.shard, &columns, &rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        EXPECT_LE(columns * rows, C_TEShatterSurface::kMaxShards);
    }
}

TEST_F(ShatterTest, TheStartValuesMakeFiveByFiveShardsAlongThePane) {
    // A fresh object has the start values; its event draws them.
    C_TEShatterSurface pane;
    pane.PostDataUpdate(0);
    ASSERT_EQ(Emitters().size(), 1u);
    // The grid runs from (1.5, 0, 1.5) to (1.5, -12, 13.5). The half-shard offset shows in x and
    // z, while y starts at 0 for the first column.
    ASSERT_EQ(Shards().size(), 25u);
    // Unrotated, right is -y and up is +z: columns step along -y and rows
    // climb, each starting half a shard in from the corner.
    for (int32_t column = 0; column < 5; ++column)
        for (int32_t row = 0; row < 5; ++row)
            EXPECT_NE(ShardAt(Vector(1.5f, -3.0f * column, 1.5f + 3.0f * row)), nullptr) << column << "," << row;
}

TEST_F(ShatterTest, TheBlowDrivesEachShardByItsSquaredDistance) {
    Pane pane;
    // 6 / 3 gives two columns and 3 / 3 one row, so there are exactly two shards, three units
    // apart along y.
    pane.width = 6;
    pane.height = 3;
    pane.force = Vector(0, 0, 900);
    pane.forcePos = Vector(1.5f, 0, 1.5f);  // the first shard's own point
    pane.angles = QAngle(0, 0, 0);
    // Per shard: the material pick, then the base-velocity pick (non-zero:
    // the blow drives it); life, size spread and spin.
    for (int32_t v : {1, 1, 1, 1}) m_engine.random.QueueInt(v);
    // The first three values go to the shard at y 0 and the next three to the one at y -3. The
    // spread adds to the edge of 3: 3 + 0 gives size 3, and 3 + 1 gives size 4. Values are handed
    // out in the order the effect draws them, so a new or moved draw there means requeueing here.
    for (float f : {3.0f, 0.0f, 100.0f, 4.0f, 1.0f, -100.0f}) m_engine.random.QueueFloat(f);
    Shatter(pane);
    SpatialParticle* atBlow = ShardAt(Vector(1.5f, 0, 1.5f));
    SpatialParticle* next = ShardAt(Vector(1.5f, -3, 1.5f));
    ASSERT_NE(atBlow, nullptr);
    ASSERT_NE(next, nullptr);
    // Squared distance 0: the force unscaled, give or take the jitter.
    EXPECT_NEAR(atBlow->m_vecVelocity.x, 0.0f, 25.0f);
    EXPECT_NEAR(atBlow->m_vecVelocity.z, 900.0f, 25.0f);
    // Three units away: 900 x 40 / 9.
    EXPECT_NEAR(next->m_vecVelocity.z, 4000.0f, 25.0f);
    // Exact comparison works because Simulate has not run, so the shard still has the whole life
    // it was given.
    EXPECT_EQ(atBlow->m_flLifeRemaining, 3.0f);
    EXPECT_EQ(atBlow->m_uchSize, 3);
    EXPECT_EQ(atBlow->m_flAngSpeed, 100.0f);
    EXPECT_EQ(next->m_flLifeRemaining, 4.0f);
    EXPECT_EQ(next->m_uchSize, 4);
    EXPECT_EQ(next->m_flAngSpeed, -100.0f);

    // A zero pick leaves a shard only its jitter.
    Clear();
    // One column is left, and its shard sits on the blow's own point. With a non-zero pick its z
    // speed would be about 900, so a value near 0 shows that the pick alone turned the blow off.
    pane.width = 3;
    for (int32_t v : {1, 0}) m_engine.random.QueueInt(v);
    Shatter(pane);
    ASSERT_EQ(Shards().size(), 1u);
    EXPECT_NEAR(Shards()[0]->m_vecVelocity.z, 0.0f, 25.0f);
}

TEST_F(ShatterTest, ShardsTakeThePanesAnglesAndItsMaterialsByTheSurface) {
    struct Case {
        int32_t surface;
        const char* first;
        const char* second;
    } cases[] = {{0, "effects/fleck_glass1", "effects/fleck_glass2"},
                 {7, "effects/fleck_tile1", "effects/fleck_tile2"}};
    // Surface 0 selects the glass pair and 7 the tile pair. Which of the two materials a shard
    // gets is a random pick that is not queued here, so either one passes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        Clear();
        Pane pane;
        pane.surface = c.surface;
        pane.angles = QAngle(0, 90, 0);
        Shatter(pane);
        const std::vector<SpatialParticle*> shards = Shards();
        ASSERT_EQ(shards.size(), 25u);
        CParticleSubTexture* first = ParticleMgr()->FindParticleMaterial(c.first);
        CParticleSubTexture* second = ParticleMgr()->FindParticleMaterial(c.second);
        for (SpatialParticle* p : shards) {
            EXPECT_TRUE(p->m_pSubTexture == first || p->m_pSubTexture == second);
            EXPECT_EQ(p->m_vAngles, Vector(0, 90, 0));
        }
    }
}

TEST_F(ShatterTest, FaceColoursAreTheChannelsUnderTheBrightenedLight) {
    // Replaces the fixture's full light before the pane is drawn, as the colours are worked out
    // when the shards are made.
    m_engine.engineClient.light = Vector(0.5f, 0.5f, 0.5f);
    Pane pane;
    pane.width = 3;
    pane.height = 3;
    pane.front[0] = 255, pane.front[1] = 128, pane.front[2] = 0;
    pane.back[0] = 10, pane.back[1] = 20, pane.back[2] = 30;
    Shatter(pane);
    ASSERT_EQ(Shards().size(), 1u);
    const SpatialParticle* p = Shards()[0];
    // Light 0.5 brightened to 0.65.
    EXPECT_EQ((std::vector<int>{p->m_uchFrontColor[0], p->m_uchFrontColor[1], p->m_uchFrontColor[2]}),
              (std::vector<int>{165, 83, 0}));
    // Fractions are dropped, not rounded: 30 x 0.65 is 19.5 and gives 19, just as 255 x 0.65 is
    // 165.75 and gives 165 on the front.
    EXPECT_EQ((std::vector<int>{p->m_uchBackColor[0], p->m_uchBackColor[1], p->m_uchBackColor[2]}),
              (std::vector<int>{6, 13, 19}));
}

// The same kinds of bad size as in the grid test, this time through the whole effect down to the
// particles it leaves.
TEST_F(ShatterTest, SizesFromTheServerCannotRunAwayOrWrap) {
    struct Case {
        const char* what;
        float width, height, shard;
        int32_t most;  // shards at most
    } cases[] = {
        {"shard size 0", 16, 16, 0, 0},
        {"NaN shard size", 16, 16, kNaN, 0},
        {"infinite width", kInf, 16, 3, 0},
        {"a huge pane", 1.0e30f, 1.0e30f, 1, kMaxTotalParticles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Pane pane;
        pane.width = c.width;
        pane.height = c.height;
        pane.shard = c.shard;
        Shatter(pane);
        // An upper bound and not an exact count, since the particle system's own limit may also
        // cut a huge pane short.
        EXPECT_LE(static_cast<int32_t>(Shards().size()), c.most);
        // A pane without shards must not leave an empty emitter in the manager's list either.
        if (c.most == 0) {
            EXPECT_TRUE(Emitters().empty());
        }
    }

    // A shard edge past a byte holds at 255 instead of wrapping.
    Clear();
    Pane big;
    // 1000 / 1000 is one column and one row, so a single shard carries the whole edge. Cut to a
    // byte, 1000 would wrap to 232.
    big.width = big.height = big.shard = 1000.0f;
    Shatter(big);
    ASSERT_EQ(Shards().size(), 1u);
    EXPECT_EQ(Shards()[0]->m_uchSize, 255);
}

TEST_F(ShatterTest, AReceivedPaneDecodesItsColourBytes) {
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    // Properties are matched to the client's fields by name, and each colour byte travels as a
    // property of its own, with its index in the name.
    const host::ServerPropList props = {
        host::ServerProp::Table("baseclass", {}),
        host::ServerProp::Vec("m_vecOrigin", 0, 0, 0),
        host::ServerProp::Vec("m_vecAngles", 0, 0, 0),
        host::ServerProp::Vec("m_vecForce", 0, 0, 10),
        host::ServerProp::Vec("m_vecForcePos", 0, 0, 0),
        host::ServerProp::Float("m_flWidth", 6),
        host::ServerProp::Float("m_flHeight", 3),
        host::ServerProp::Float("m_flShardSize", 3),
        host::ServerProp::Int("m_nSurfaceType", 1),
        host::ServerProp::Int("m_uchFrontColor[0]", 200),
        host::ServerProp::Int("m_uchFrontColor[1]", 100),
        host::ServerProp::Int("m_uchFrontColor[2]", 50),
        host::ServerProp::Int("m_uchBackColor[0]", 1),
        host::ServerProp::Int("m_uchBackColor[1]", 2),
        host::ServerProp::Int("m_uchBackColor[2]", 3),
    };
    ASSERT_NE(net.FireTempEntity("CTEShatterSurface", props), nullptr);
    // Zero unmatched means that every property sent found a field on the client. A misspelt or
    // missing array element would be counted here.
    EXPECT_EQ(net.LastStats().unmatched, 0);
    // The event is decoded into the class's shared instance, so its fields can be read after the
    // event has fired.
    const C_TEShatterSurface* te = C_TEShatterSurface::Instance();
    EXPECT_EQ(te->m_uchFrontColor[0], 200);
    EXPECT_EQ(te->m_uchFrontColor[2], 50);
    EXPECT_EQ(te->m_uchBackColor[1], 2);
    EXPECT_EQ(te->m_nSurfaceType, 1);
    ASSERT_EQ(Shards().size(), 2u);
    EXPECT_EQ(Shards()[0]->m_uchFrontColor[1], 100) << "full light";
}

// Every ray the shards' collision probes ask the engine for; none hits.
class RayLog final : public IEngineTrace {
public:
    int32_t GetPointContents(const Vector&, IHandleEntity**) override { return 0; }
    int32_t GetPointContents_Collideable(ICollideable*, const Vector&) override { return 0; }
    // Passes the sweep on to TraceRay so that both kinds of probe end up in the same log.
    void ClipRayToEntity(const RaySweep& ray, uint32_t mask, IHandleEntity*, TraceResult* trace) override {
        TraceRay(ray, mask, nullptr, trace);
    }
    void TraceRay(const RaySweep& ray, uint32_t, ITraceFilter*, TraceResult* trace) override {
        rays.push_back(ray);
        *trace = TraceResult();
        // Fraction 1 with the end at start plus delta reports a sweep that ran its full length.
        // Nothing is hit, so no collision alters the velocities under test.
        trace->fraction = 1.0f;
        trace->startpos = ray.start;
        trace->endpos = ray.start + ray.delta;
    }
    std::vector<RaySweep> rays;
};

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The server's force reaches the shards scaled up near its point: a huge one
// throws them at most kMaxShardSpeed units/s (plus the jitter) along the
// force, a non-finite one is no blow, and the probes, positions and bounds
// handed to the engine stay finite as the shards fly.
TEST_F(ShatterTest, AHugeOrNonFiniteForceLeavesEveryShardProbeAndBoundFinite) {
    constexpr float kLimit = 10000.0f;  // units/s
    // The jitter is at most 25 on each axis, so its length is at most 25 times the square root of
    // 3, about 43.3.
    constexpr float kJitterMost = 25.0f * 1.7321f;
    RayLog log;
    g_pEngineTrace = &log;
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    // Squaring 1e30 gives 1e60, far past the largest float of about 3.4e38. A plain float length
    // of such a force is infinite, so limiting the speed must not depend on one. One bad component
    // is enough to cancel the blow, even beside a finite 900.
    struct Case {
        const char* what;
        Vector force;
        bool blows;  // false: the shards keep only their jitter
    } cases[] = {
        {"1e30 along x and z", Vector(1.0e30f, 0, 1.0e30f), true},
        {"the largest float", Vector(0, 0, std::numeric_limits<float>::max()), true},
        {"infinite", Vector(kInf, 0, 0), false},
        {"minus infinite", Vector(0, 0, -kInf), false},
        {"NaN beside finite", Vector(900, kNaN, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        log.rays.clear();
        // Two shards, the blow on the first one's own point: squared distance 0 and 9.
        for (int32_t v : {1, 1, 1, 1}) m_engine.random.QueueInt(v);
        const host::ServerPropList props = {
            host::ServerProp::Table("baseclass", {}),
            host::ServerProp::Vec("m_vecOrigin", 0, 0, 0),
            host::ServerProp::Vec("m_vecAngles", 0, 0, 0),
            host::ServerProp::Vec("m_vecForce", c.force.x, c.force.y, c.force.z),
            host::ServerProp::Vec("m_vecForcePos", 1.5f, 0, 1.5f),
            host::ServerProp::Float("m_flWidth", 6),
            host::ServerProp::Float("m_flHeight", 3),
            host::ServerProp::Float("m_flShardSize", 3),
        };
        ASSERT_NE(net.FireTempEntity("CTEShatterSurface", props), nullptr);
        ASSERT_EQ(Shards().size(), 2u);
        for (SpatialParticle* shard : Shards()) {
            ASSERT_TRUE(Finite(shard->m_vecVelocity));
            const float speed = Vector_Length(shard->m_vecVelocity);
            if (c.blows) {
                EXPECT_NEAR(speed, kLimit, kJitterMost) << "held at the limit";
            } else {
                EXPECT_LE(speed, kJitterMost) << "no blow";
            }
        }
        if (c.blows) {
            // Along the force: equal x and z for the first case, up for the second.
            const Vector v = ShardAt(Vector(1.5f, 0, 1.5f))->m_vecVelocity;
            // The limit applies to the length, not to each axis: equal x and z share 10000 as
            // 10000 / sqrt(2), about 7071.07 each.
            const Vector along = c.force.x > 0.0f ? Vector(7071.07f, 0, 7071.07f) : Vector(0, 0, kLimit);
            EXPECT_NEAR(v.x, along.x, 25.0f);
            EXPECT_NEAR(v.z, along.z, 25.0f);
        }
        // The log was emptied before the event and Simulate has not run yet, so these probes come
        // from creating the shards. Without this check the loop below would pass on an empty log.
        ASSERT_FALSE(log.rays.empty()) << "the collision probes";
        for (const RaySweep& ray : log.rays) EXPECT_TRUE(Finite(ray.start) && Finite(ray.delta));

        // Twenty steps of 0.25 make five seconds of flight. The checks that follow cover the
        // shards and emitters still listed by then.
        for (int32_t step = 0; step < 20; ++step) ParticleMgr()->Simulate(0.25f);
        for (SpatialParticle* shard : Shards()) EXPECT_TRUE(Finite(shard->m_Pos));
        for (CParticleEffectBinding* b : Emitters())
            EXPECT_TRUE(Finite(b->BoundsMin()) && Finite(b->BoundsMax()));
    }
    g_pEngineTrace = nullptr;
}

// A shard a hair's breadth from the blow's point (but not on it) scales the
// force by 40 / 1.21e-38, past any float: a force that is no blow must
// still leave the shard still, and a tiny one is held to the limit.
TEST_F(ShatterTest, AShardAHairFromTheBlowFliesAtAFiniteSpeed) {
    constexpr float kLimit = 10000.0f;  // units/s
    constexpr float kJitterMost = 25.0f * 1.7321f;
    host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    // 40 / 1.21e-38 is about 3.3e39, which becomes infinity in a float. That makes zero a case of
    // its own, since 0 times infinity is NaN and not 0. The force of 1e-30 is a real blow: scaled
    // it is about 3.3e9, far over the limit.
    struct Case {
        const char* what;
        Vector force;
        bool blows;
    } cases[] = {
        {"NaN", Vector(kNaN, 0, 0), false},
        {"zero", Vector(0, 0, 0), false},
        {"1e-30", Vector(1.0e-30f, 0, 0), true},
        {"minus infinite", Vector(-kInf, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        // One shard, driven by the blow: the material pick, then a non-zero
        // base-velocity pick.
        for (int32_t v : {1, 1}) m_engine.random.QueueInt(v);
        // The origin cancels the half-shard offset, which puts the shard at zero. That matters
        // because 1.1e-19 would be lost to rounding beside a coordinate such as 1.5. Its square,
        // 1.21e-38, lies just above the smallest normal float, so the squared distance does not
        // count as zero.
        const host::ServerPropList props = {
            host::ServerProp::Table("baseclass", {}),
            host::ServerProp::Vec("m_vecOrigin", -1.5f, 0, -1.5f),  // the shard at (0, 0, 0)
            host::ServerProp::Vec("m_vecAngles", 0, 0, 0),
            host::ServerProp::Vec("m_vecForce", c.force.x, c.force.y, c.force.z),
            host::ServerProp::Vec("m_vecForcePos", 1.1e-19f, 0, 0),
            host::ServerProp::Float("m_flWidth", 3),
            host::ServerProp::Float("m_flHeight", 3),
            host::ServerProp::Float("m_flShardSize", 3),
        };
        ASSERT_NE(net.FireTempEntity("CTEShatterSurface", props), nullptr);
        ASSERT_EQ(Shards().size(), 1u);
        const SpatialParticle* shard = ShardAt(Vector(0, 0, 0));
        ASSERT_NE(shard, nullptr);
        ASSERT_TRUE(Finite(shard->m_vecVelocity));
        if (c.blows) {
            // The force lies along x, so that axis carries the full limit and only its own share
            // of the jitter, at most 25.
            EXPECT_NEAR(shard->m_vecVelocity.x, kLimit, 25.0f) << "along the force";
        } else {
            EXPECT_LE(Vector_Length(shard->m_vecVelocity), kJitterMost) << "no blow";
        }
    }
}

TEST_F(ShatterTest, TheLevelHoldsTheFourShardMaterials) {
    const char* const names[] = {"effects/fleck_glass1", "effects/fleck_glass2", "effects/fleck_tile1",
                                 "effects/fleck_tile2"};
    // Counts are compared with their values before the level starts, so references already held
    // elsewhere do not matter. The entries follow the order of names.
    std::vector<int> before;
    for (const char* name : names) before.push_back(m_engine.materialSystem.Material(name)->References());
    // Level start takes one reference on each material, and the matching shutdown gives it back.
    // The two calls belong together, so the counts end where they began.
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_engine.materialSystem.Material(names[i])->References(), before[i] + 1) << names[i];
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_engine.materialSystem.Material(names[i])->References(), before[i]) << names[i];
}

}  // namespace
