// The smoke grenade: the stage it is told, the grid it fills, its
// expansion, swaps and fade, the dynamic lights it gathers, how it is drawn,
// the smoke it puts on the screen of a player inside it, and what it tells
// recording tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "effects/c_particlesmokegrenade.h"
#include "effects/smokefog.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/toolframework.h"
#include "host/netlayer.h"
#include "host/toolframework.h"
#include "math/crtrand.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// Creates grenades as the server would, through a network layer that decodes properties into the
// client's own classes, and then delivers the queued change notices. The engine globals that the
// grenade uses point into the fake engine for the length of a test.
class SmokeGrenadeTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // Fills the fast-math tables before any grenade code runs that might look something up in
        // them.
        Math_InitTables();
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineTrace = &m_engine.trace;
        g_pEngineEffects = &m_engine.engineEffects;
        for (const char* name : {"particle/particle_smokegrenade1", "particle/particle_smokegrenade",
                                 "particle/particle_noisesphere"})
            m_engine.materialSystem.AddMaterial(name);
        m_engine.engineClient.light = Vector(1, 1, 1);
        // Equals the spawn time that Make sends, so a new grenade has an age of zero and its fade
        // times count from now.
        m_engine.globals.curtime = 10.0f;
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
        // A fixed seed makes the random rotations, greys and swap pairs the same in every run.
        CRT_SRand(3);
        SmokeOverlay_SetStrength(0.0f);
    }
    void TearDown() override {
        // Recording is switched off before the entities are released, so their destruction is not
        // reported to the tools.
        BindTools(false);
        C_BasePlayer::SetLocalPlayer(nullptr);
        // Entities go first, then their queued notices, then the effects, all while the engine
        // interfaces are still bound. Indices 1 to 3 are released whether or not the test created
        // them.
        for (int32_t i = 1; i < 4; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        ParticleMgr()->RemoveAllEffects();
        SmokeOverlay_SetStrength(0.0f);
        g_pEngineEffects = nullptr;
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
        ParticleTest::TearDown();
    }
    void BindTools(bool bind) {
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        // Without binding, an empty factory pair is stored, so Init finds no tools.
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
        // Drops what was posted up to now, so a test counts only the messages that come after its
        // own call.
        m_engine.tools.ClearPosts();
    }
    // Sends a full creation packet and delivers it, so the grenade has had its first update on
    // return. The fade times are in seconds since the spawn, not on the engine's clock. The result
    // is null if the entity is of another class, which is why callers assert it.
    C_ParticleSmokeGrenade* Make(const Vector& origin, int32_t stage, float fadeStart = 10.0f, float fadeEnd = 15.0f,
                                 int32_t index = 1) {
        auto* g = dynamic_cast<C_ParticleSmokeGrenade*>(net.CreateEntity(
            "ParticleSmokeGrenade", index, 1,
            {ServerProp::Table("baseclass",
                               {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", origin.x, origin.y,
                                                                                origin.z)})}),
             ServerProp::Float("m_flSpawnTime", 10.0f), ServerProp::Float("m_FadeStartTime", fadeStart),
             ServerProp::Float("m_FadeEndTime", fadeEnd), ServerProp::Int("m_CurrentStage", stage)}));
        DataChangedQueue_Deliver();
        return g;
    }
    void SendStage(int32_t stage, int32_t index = 1) {
        // Only the stage is sent. The grenade keeps its other networked values, as it would after
        // a small update from a server.
        net.UpdateEntity(index, {ServerProp::Int("m_CurrentStage", stage)});
        DataChangedQueue_Deliver();
    }
    static int32_t Live(C_ParticleSmokeGrenade* g) { return g->GetBinding().GetLiveParticleCount(); }
    // Returns the vertices of all draws joined together, so the counts in the tests do not depend
    // on how many batches the quads were split into.
    std::vector<host::FakeMeshVertex> Draw(C_ParticleSmokeGrenade* g) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        g->GetBinding().DrawModel(1);
        std::vector<host::FakeMeshVertex> out;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            out.insert(out.end(), Mesh().DrawAt(i).vertices.begin(), Mesh().DrawAt(i).vertices.end());
        return out;
    }
    std::vector<host::ToolMessageNode> Posts(const char* name) const {
        std::vector<host::ToolMessageNode> out;
        for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts())
            if (post.tree.name == name) out.push_back(post.tree);
        return out;
    }

    // Uses the client's registered class list and entity list, so the tests go through the
    // ordinary creation and update path.
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

// Finds the first child with this name, ignoring case. A null node gives null, so lookups can be
// nested without a check at each level.
const host::ToolMessageNode* Child(const host::ToolMessageNode* node, const std::string& key) {
    if (!node) return nullptr;
    for (const host::ToolMessageNode& child : node->children)
        if (child.name.size() == key.size() &&
            std::equal(key.begin(), key.end(), child.name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return &child;
    return nullptr;
}
// An absent child and an empty value both give an empty string, so a match with non-empty text
// also proves that the child exists.
std::string Value(const host::ToolMessageNode* node, const std::string& key) {
    const host::ToolMessageNode* child = Child(node, key);
    return child ? child->value : "";
}

TEST_F(SmokeGrenadeTest, AFlyingGrenadeTrailsSmokeUntilTheServerSaysItStopped) {
    C_ParticleSmokeGrenade* g = Make(Vector(1, 2, 3), 0);
    ASSERT_NE(g, nullptr);
    // The effect starts during delivery of the creation packet, although stage 0 leaves the grid
    // empty.
    EXPECT_TRUE(g->IsStarted());
    EXPECT_EQ(g->Stage(), 0);
    EXPECT_EQ(Live(g), 0);
    EXPECT_NE(g->Material(), nullptr);
    // The trail runs with the grenade's own settings from where it is.
    C_SmokeTrail& trail = g->Trail();
    EXPECT_EQ(trail.GetWorldPosition(), Vector(1, 2, 3));
    EXPECT_FLOAT_EQ(trail.m_SpawnRate, 40.0f);
    EXPECT_FLOAT_EQ(trail.m_ParticleLifetime, 0.5f);
    EXPECT_FLOAT_EQ(trail.m_StartSize, 3.0f);
    EXPECT_FLOAT_EQ(trail.m_EndSize, 10.0f);
    EXPECT_FLOAT_EQ(trail.m_MaxSpeed, 0.0f);
    EXPECT_TRUE(trail.IsEmittingNow());
    ASSERT_NE(trail.Emitter(), nullptr);

    // Any stage but 1 is ignored.
    SendStage(2);
    // The refused stage is not stored either: the old value 0 remains.
    EXPECT_EQ(g->Stage(), 0);
    SendStage(1);
    EXPECT_EQ(g->Stage(), 1);
    // One message does two things: it fills all 6 x 6 x 6 = 216 cells and ends the trail.
    EXPECT_EQ(Live(g), C_ParticleSmokeGrenade::kNumCells);
    EXPECT_FALSE(trail.IsEmittingNow()) << "the trail stops once the grid is filled";
}

TEST_F(SmokeGrenadeTest, StageOneBeforeTheStartFillsAtTheStartAndAgainLaterDoesNothing) {
    // Stage 1 arrives in the creating packet, before the first update starts
    // the effect: the fill waits for the start.
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Stage(), 1);
    EXPECT_TRUE(g->IsFilled());
    EXPECT_EQ(Live(g), C_ParticleSmokeGrenade::kNumCells);

    SendStage(1);
    // The 0 in between makes the last 1 a real change of value. Even so, the grid is not filled a
    // second time.
    SendStage(0);
    SendStage(1);
    EXPECT_EQ(Live(g), C_ParticleSmokeGrenade::kNumCells) << "the fill happens once";

    // Told before any start, the stage waits as 2.
    C_ParticleSmokeGrenade idle;
    // This grenade is built directly and never started, so it has nowhere to put particles yet.
    // The stage remembers the order until a start can carry it out.
    idle.ReceiveStage(1);
    EXPECT_EQ(idle.Stage(), C_ParticleSmokeGrenade::kStageFillAtStart);
    EXPECT_EQ(idle.GetBinding().GetLiveParticleCount(), 0);
    // A repeated message must not move the waiting stage on or fill the grid early.
    idle.ReceiveStage(1);
    EXPECT_EQ(idle.Stage(), C_ParticleSmokeGrenade::kStageFillAtStart);
}

TEST_F(SmokeGrenadeTest, TheGridSpreadsEvenlyOverThreeHundredThirtyUnitsAndSkipsSolidPoints) {
    // A wall fills the grid's x = 5 layer; the light is unclamped.
    m_engine.trace.AddWorldBox(Vector(230, -1000, -1000), Vector(1000, 1000, 1000), 1);
    // The components are chosen to hit the middle, past the top and below the bottom of the byte
    // range.
    m_engine.engineClient.light = Vector(0.5f, 2.0f, -1.0f);
    C_ParticleSmokeGrenade* g = Make(Vector(100, 200, 300), 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->SmokeCenter(), Vector(100, 200, 300));
    // The layer x = 5 stands at 100 + 165 = 265, inside the wall that begins at 230, while x = 4
    // at 199 is clear. That costs 6 x 6 = 36 particles.
    EXPECT_EQ(Live(g), C_ParticleSmokeGrenade::kNumCells - 36);

    // Six points across 330 units leave five gaps of 66: -165, -99, -33 and so on up to 165.
    const float kSteps[6] = {-165.0f, -99.0f, -33.0f, 33.0f, 99.0f, 165.0f};
    for (int32_t x = 0; x < 6; ++x) {
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t z = 0; z < 6; ++z) {
                const SmokeVolumeCell& cell = g->CellAt(g->GetCellIndex(x, y, z));
                const Vector at = g->GetCellPosition(x, y, z);
                EXPECT_NEAR(at.x, 100 + kSteps[x], 1e-3f);
                EXPECT_NEAR(at.y, 200 + kSteps[y], 1e-3f);
                EXPECT_NEAR(at.z, 300 + kSteps[z], 1e-3f);
                if (x == 5) {
                    // A blocked cell keeps its place in the grid and its computed position but has
                    // no particle, so code that walks the cells has to allow for a null pointer.
                    EXPECT_EQ(cell.m_pParticle, nullptr);
                    continue;
                }
                ASSERT_NE(cell.m_pParticle, nullptr);
                // Particles keep their place relative to the centre.
                EXPECT_NEAR(cell.m_pParticle->m_Pos.x, kSteps[x], 1e-3f);
                EXPECT_NEAR(cell.m_pParticle->m_Pos.y, kSteps[y], 1e-3f);
                EXPECT_NEAR(cell.m_pParticle->m_Pos.z, kSteps[z], 1e-3f);
                EXPECT_GE(cell.m_pParticle->m_RotationSpeedFactor, -0.6f);
                EXPECT_LE(cell.m_pParticle->m_RotationSpeedFactor, 0.6f);
                EXPECT_GE(cell.m_pParticle->m_CurRotation, -6.0f);
                EXPECT_LE(cell.m_pParticle->m_CurRotation, 6.0f);
                EXPECT_FLOAT_EQ(cell.m_Opacity, 1.0f);
                // -1 means that the cell has no swap partner. Pairs are formed in updates, and
                // none has run since the fill.
                EXPECT_EQ(cell.m_SwapPartner, -1);
                // 0.5 x 255.9 truncated; past 1 saturates; below 0 is 0.
                EXPECT_EQ(cell.m_Color[0], 127);
                EXPECT_EQ(cell.m_Color[1], 255);
                EXPECT_EQ(cell.m_Color[2], 0);
            }
        }
    }
    // Grid point x = 1 lies 99 units before the centre.
    EXPECT_NEAR(g->CellAt(g->GetCellIndex(1, 0, 0)).m_pParticle->m_Pos.x, -99.0f, 1e-3f);
    // The world position adds the centre.
    Particle* p = g->CellAt(g->GetCellIndex(1, 2, 3)).m_pParticle;
    // Cell (1, 2, 3) has the offsets -99, -33 and 33, so with the centre (100, 200, 300) it comes
    // to (1, 167, 333).
    const Vector world = *static_cast<IParticleEffect*>(g)->GetParticlePoint(p);
    EXPECT_NEAR(world.x, 1.0f, 1e-3f);
    EXPECT_NEAR(world.y, 167.0f, 1e-3f);
    EXPECT_NEAR(world.z, 333.0f, 1e-3f);
}

// The expansion clock adds up the time steps and stops at 5.5 seconds, and the radius follows a
// sine of it.
TEST_F(SmokeGrenadeTest, TheSmokeSwellsOverFiveAndAHalfSecondsAndFollowsTheEntity) {
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 1);
    ASSERT_NE(g, nullptr);
    struct Step {
        float dt;
        float expand;
    };
    float expand = 0.0f;
    // The steps add up to 8.5 seconds, but the last one leaves the clock at 5.5.
    for (const Step& s : {Step{1.0f, 1.0f}, Step{2.0f, 3.0f}, Step{2.5f, 5.5f}, Step{3.0f, 5.5f}}) {
        g->Update(s.dt);
        expand = s.expand;
        EXPECT_FLOAT_EQ(g->ExpandTime(), expand);
        // 0.28559933 x 5.5 is a quarter turn, pi / 2, where the sine is 1 and the radius a full
        // 330. After one second the radius is about 93, so the smoke spreads fast at first and
        // slows toward the end.
        EXPECT_NEAR(g->ExpandRadius(), std::sin(expand * 0.28559933f) * 330.0f, 1e-3f);
    }
    EXPECT_NEAR(g->ExpandRadius(), 330.0f, 0.01f);
    // The box is the centre +- 165 whatever the particles do.
    EXPECT_EQ(g->GetBinding().BoundsMin(), Vector(-165, -165, -165));
    EXPECT_EQ(g->GetBinding().BoundsMax(), Vector(165, 165, 165));

    g->SetWorldPosition(Vector(50, 0, 0));
    g->Update(0.1f);
    EXPECT_EQ(g->SmokeCenter(), Vector(50, 0, 0));
    g->Update(0.1f);
    // The box has moved with the centre: 50 + 165 = 215 in x, while y and z stay at 165.
    EXPECT_EQ(g->GetBinding().BoundsMax(), Vector(215, 165, 165));
}

TEST_F(SmokeGrenadeTest, NeighboursSwapPlacesOverFiveToTenSecondsAndEveryCellKeepsAParticle) {
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 1);
    ASSERT_NE(g, nullptr);
    // The first update already forms the pairs that the loop below examines.
    g->Update(0.1f);
    int32_t paired = 0;
    for (int32_t a = 0; a < g->CellCount(); ++a) {
        const SmokeVolumeCell& cell = g->CellAt(a);
        if (cell.m_SwapPartner == -1) continue;
        ++paired;
        const SmokeVolumeCell& other = g->CellAt(cell.m_SwapPartner);
        // A swap is recorded in both cells with the same duration, so each names the other and
        // both halves end together.
        EXPECT_EQ(other.m_SwapPartner, a);
        EXPECT_EQ(other.m_SwapDuration, cell.m_SwapDuration);
        EXPECT_GE(cell.m_SwapDuration, 5.0f);
        EXPECT_LE(cell.m_SwapDuration, 10.0f);
        // Neighbours: at most one step on each axis.
        const int32_t b = cell.m_SwapPartner;
        // Takes the cell index apart as x + 6y + 36z. Index 100 gives x = 4, y = 4, z = 2, and 4 +
        // 24 + 72 is 100 again.
        const int32_t ax = a % 6, ay = (a / 6) % 6, az = a / 36;
        const int32_t bx = b % 6, by = (b / 6) % 6, bz = b / 36;
        EXPECT_LE(std::abs(ax - bx), 1);
        EXPECT_LE(std::abs(ay - by), 1);
        EXPECT_LE(std::abs(az - bz), 1);
    }
    EXPECT_GT(paired, 100);

    // However long it churns, every cell holds its own particle: one at rest
    // sits on its cell, one mid-swap on the line between its two cells.
    for (int32_t i = 0; i < 101; ++i) {
        // Together with the update above, this runs for 10.2 seconds, longer than the longest
        // swap. Every pair from the first round has therefore finished, and later pairs are
        // checked as well.
        g->Update(0.1f);
        // Collects the distinct particles. Fewer than 216 at the end would mean that two cells
        // share one after a swap.
        std::set<const SmokeVolumeParticle*> held;
        for (int32_t a = 0; a < g->CellCount(); ++a) {
            const SmokeVolumeCell& cell = g->CellAt(a);
            ASSERT_NE(cell.m_pParticle, nullptr);
            held.insert(cell.m_pParticle);
            // Particle positions are relative to the smoke's centre, so the centre is taken off
            // the cell's world position before comparing.
            const Vector pa = g->GetCellPosition(a % 6, (a / 6) % 6, a / 36) - g->SmokeCenter();
            const Vector& at = cell.m_pParticle->m_Pos;
            if (cell.m_SwapPartner == -1) {
                ASSERT_LT(Vector_Length(at - pa), 1e-3f) << "cell " << a << " update " << i;
                continue;
            }
            const int32_t b = cell.m_SwapPartner;
            const Vector pb = g->GetCellPosition(b % 6, (b / 6) % 6, b / 36) - g->SmokeCenter();
            // A point lies on the line between two others exactly when its distances to them add
            // up to the distance between them. For cells 66 apart, 20 + 46 fits, and anything off
            // the line gives more.
            ASSERT_NEAR(Vector_Length(at - pa) + Vector_Length(at - pb), Vector_Length(pb - pa), 1e-2f);
        }
        ASSERT_EQ(held.size(), static_cast<size_t>(C_ParticleSmokeGrenade::kNumCells));
    }
}

// Equal times leave no span to divide by, so the fade has to be a plain switch: 1 before that
// moment and 0 from it on. With the end before the start, the start decides: 1 at time 7 and 0 at
// time 12.
TEST_F(SmokeGrenadeTest, TheFadeRunsOverTheNetworkedTimesAndEqualTimesSwitchAtOnce) {
    struct Case {
        float start, end, t, fade;
    };
    const Case cases[] = {
        {10.0f, 20.0f, 5.0f, 1.0f},   {10.0f, 20.0f, 15.0f, 0.5f}, {10.0f, 20.0f, 20.0f, 0.0f},
        {10.0f, 20.0f, 30.0f, 0.0f},  {10.0f, 10.0f, 9.99f, 1.0f}, {10.0f, 10.0f, 10.0f, 0.0f},
        {10.0f, 10.0f, 11.0f, 0.0f},  {10.0f, 5.0f, 7.0f, 1.0f},   {10.0f, 5.0f, 12.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " at " << c.t);
        C_ParticleSmokeGrenade g;
        g.m_FadeStartTime = c.start;
        g.m_FadeEndTime = c.end;
        const float fade = g.ComputeFade(c.t);
        // Checked on its own because a division by a zero span would show up here as an infinity
        // or a NaN.
        EXPECT_TRUE(std::isfinite(fade));
        EXPECT_NEAR(fade, c.fade, 1e-5f);
    }

    // In an update the fade is scaled by how far the smoke has spread.
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 1, 2.0f, 2.0f);
    ASSERT_NE(g, nullptr);
    g->Update(5.5f);  // radius 330 after this update
    // A step of zero length works the fade out again from the full radius without moving the
    // expansion on.
    g->Update(0.0f);
    EXPECT_NEAR(g->FadeAlpha(), 1.0f, 1e-4f);
    // The start and end are both 2 seconds after the spawn, and 10 + 2 is exactly that moment, so
    // the fade drops from 1 to 0 with nothing between.
    m_engine.globals.curtime = 12.0f;  // two seconds after the spawn
    g->Update(0.0f);
    EXPECT_FLOAT_EQ(g->FadeAlpha(), 0.0f);
}

// The centre is 1000 units from the eye, so fading near the eye plays no part and the spread alone
// decides what is drawn.
TEST_F(SmokeGrenadeTest, AParticleBeyondTheCurrentRadiusIsNotDrawn) {
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, -1000), 1);
    ASSERT_NE(g, nullptr);
    // Filled but not spread: nothing at all.
    EXPECT_TRUE(Draw(g).empty());
    // 0.5 s: radius 47, less than the nearest particle's 57 units.
    g->Update(0.5f);
    g->Update(0.0f);
    // The nearest grid points are 33 off on each axis, or 33 x the square root of 3, about 57
    // units. Nothing can be inside a smaller radius.
    ASSERT_LT(g->ExpandRadius(), 57.0f);
    EXPECT_TRUE(Draw(g).empty());
    // 1.5 s: radius 139; only particles within it are drawn.
    g->Update(1.0f);
    g->Update(0.0f);
    const float radius = g->ExpandRadius();
    int32_t inside = 0;
    // Counts from the particles' present positions, not from the grid, because swaps under way
    // have moved some of them. The positions are relative to the centre, so their length is the
    // distance to compare.
    for (Particle* p : effecttest::ParticlesOf(&g->GetBinding()))
        if (Vector_Length(p->m_Pos) <= radius) ++inside;
    ASSERT_GT(inside, 0);
    ASSERT_LT(inside, C_ParticleSmokeGrenade::kNumCells);
    EXPECT_EQ(Draw(g).size(), static_cast<size_t>(inside) * 4u);
    // Fully spread: all of them.
    g->Update(5.0f);
    g->Update(0.0f);
    // The farthest grid corner is 165 x the square root of 3, about 286 units out, which is inside
    // the full radius of 330. All 216 particles give four vertices each.
    EXPECT_EQ(Draw(g).size(), static_cast<size_t>(C_ParticleSmokeGrenade::kNumCells) * 4u);
}

TEST_F(SmokeGrenadeTest, ParticlesAreTintedByTheWorldLightBrightenedByDynamicLightsAndFadedNearTheEye) {
    struct Case {
        const char* what;
        float worldLight;
        float depth;      // of the smoke's centre in front of the eye
        bool dynamicLight;
        int32_t minRed, maxRed;  // over the particles drawn
    };
    // Red is grey times light times 255. Full light gives 0.5 x 255 = 127 up to 0.6 x 255 = 153,
    // and half light gives 63 up to 76.
    const Case cases[] = {
        // Grey 0.5..0.6 under full light.
        {"lit", 1.0f, 1000.0f, false, 127, 154},
        // Half the light, half the grey.
        {"dim", 0.5f, 1000.0f, false, 63, 77},
        // A dynamic light at the centre brightens every particle it reaches.
        {"dynamic", 0.5f, 1000.0f, true, 63, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh. The old grenade must be gone before Make can use entity index 1
        // again, and Forget drops the dynamic light of an earlier case.
        ParticleMgr()->RemoveAllEffects();
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
        m_engine.engineEffects.Forget();
        // The world light has to be set before Make, because the cells take their colour when the
        // grid is filled.
        m_engine.engineClient.light = Vector(c.worldLight, c.worldLight, c.worldLight);
        if (c.dynamicLight) {
            dlight_t* d = m_engine.engineEffects.CL_AllocDlight(1);
            d->origin = Vector(0, 0, -c.depth);
            // Reaches past the farthest grid corner, about 286 units from the centre where the
            // light stands.
            d->radius = 400.0f;
            d->r = d->g = d->b = 255;
            d->exponent = 2;
        }
        C_ParticleSmokeGrenade* g = Make(Vector(0, 0, -c.depth), 1);
        ASSERT_NE(g, nullptr);
        g->Update(5.5f);
        g->Update(0.0f);
        const std::vector<host::FakeMeshVertex> vs = Draw(g);
        ASSERT_FALSE(vs.empty());
        int32_t minRed = 255, maxRed = 0;
        for (const host::FakeMeshVertex& v : vs) {
            minRed = std::min<int32_t>(minRed, v.Red());
            maxRed = std::max<int32_t>(maxRed, v.Red());
        }
        EXPECT_GE(minRed, c.minRed);
        EXPECT_LE(maxRed, c.maxRed);
        if (c.dynamicLight) {
            // 77 is the upper limit of the same scene without the lamp, so a higher value can only
            // come from the dynamic light.
            EXPECT_GT(maxRed, 77);
        }
    }

    // Close to the eye the particles fade: a centre 150 units away leaves
    // the nearer half of the grid within 100 units, which is not drawn.
    ParticleMgr()->RemoveAllEffects();
    net.ReleaseEntity(1);
    DataChangedQueue_Deliver();
    C_ParticleSmokeGrenade* closeBy = Make(Vector(0, 0, -150), 1);
    ASSERT_NE(closeBy, nullptr);
    closeBy->Update(5.5f);
    closeBy->Update(0.0f);
    // The layers 99 and 165 units toward the eye stand at depths of 51 and -15, one close to the
    // eye and one behind it. A full grid would give 864 vertices.
    EXPECT_LT(Draw(closeBy).size(), static_cast<size_t>(C_ParticleSmokeGrenade::kNumCells) * 4u);
}

TEST_F(SmokeGrenadeTest, AGrenadeCarriedByAnotherEntityMovesItsTrailAndTintsItByTheWorldLight) {
    // Any networked entity can carry the grenade. It takes index 2 because Make uses index 1.
    auto* carrier = dynamic_cast<C_BaseEntity*>(net.CreateEntity("CBaseParticleEntity", 2, 1, {}));
    DataChangedQueue_Deliver();
    ASSERT_NE(carrier, nullptr);
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 0);
    ASSERT_NE(g, nullptr);
    m_engine.engineClient.light = Vector(0.8f, 0.4f, 0.2f);

    // Not carried: the trail keeps its colour and place.
    const Vector colourBefore = g->Trail().m_StartColor;
    g->SetWorldPosition(Vector(10, 0, 0));
    g->Update(0.1f);
    EXPECT_EQ(g->Trail().m_StartColor, colourBefore);
    // The grenade itself moved to x = 10, but without a carrier its trail is not taken along.
    EXPECT_EQ(g->Trail().GetWorldPosition(), Vector(0, 0, 0));

    carrier->SetWorldPosition(Vector(30, 40, 50));
    g->AttachToEntity(carrier, true);  // follows it
    g->Update(0.1f);
    EXPECT_EQ(g->Trail().GetWorldPosition(), g->GetWorldPosition());
    // The trail gets half the world light, (0.8, 0.4, 0.2) x 0.5, as both its start and end
    // colour.
    EXPECT_EQ(g->Trail().m_StartColor, Vector(0.4f, 0.2f, 0.1f));
    EXPECT_EQ(g->Trail().m_EndColor, Vector(0.4f, 0.2f, 0.1f));
    // Detaches the grenade so that it no longer refers to the carrier when TearDown releases the
    // two.
    g->AttachToEntity(nullptr, false);
}

TEST_F(SmokeGrenadeTest, DynamicLightsTouchingTheSmokeAreGatheredOnceAnUpdate) {
    struct Light {
        int32_t key;
        Vector origin;
        float radius;
        uint8_t r, g, b;
        int8_t exponent;
    };
    // The smoke's box reaches 165 from the centre. The first light is 200 away with a radius of
    // 50, so it reaches in to 150 and is kept. The fourth reaches no closer than 900.
    const Light lights[] = {
        {1, Vector(0, 0, 200), 50.0f, 255, 128, 0, 1},     // reaches into the box: kept
        {2, Vector(0, 0, 0), 100.0f, 0, 0, 0, 1},          // black
        {3, Vector(0, 0, 0), 100.0f, 255, 255, 255, 0},    // exponent 0
        {4, Vector(1000, 0, 0), 100.0f, 255, 255, 255, 1}, // too far
    };
    for (const Light& l : lights) {
        dlight_t* d = m_engine.engineEffects.CL_AllocDlight(l.key);
        ASSERT_NE(d, nullptr);
        d->origin = l.origin;
        d->radius = l.radius;
        d->r = l.r;
        d->g = l.g;
        d->b = l.b;
        d->exponent = l.exponent;
    }
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 1);
    ASSERT_NE(g, nullptr);
    const int32_t queries = m_engine.engineEffects.ActiveLightQueries();
    g->Update(0.1f);
    // The engine is asked for its lights once per update and not once per particle, which would be
    // 216 queries.
    EXPECT_EQ(m_engine.engineEffects.ActiveLightQueries(), queries + 1);
    ASSERT_EQ(g->LightCount(), 1);
    Vector expected;
    // The expected colour goes through the same conversion as the light's bytes and exponent,
    // which is why an exact comparison holds.
    ColorRGBExp_ToVector(ColorRGBExp32{255, 128, 0, 1}, expected);
    expected = expected * (1.0f / 255.0f);
    EXPECT_EQ(g->LightAt(0).m_Color, expected);
    EXPECT_EQ(g->LightAt(0).m_Pos, Vector(0, 0, 200));
    // The light's radius of 50 is widened by 55 and stored squared, so a distance can be tested
    // without a square root.
    EXPECT_FLOAT_EQ(g->LightAt(0).m_flRadiusSqr, 105.0f * 105.0f);
    // The cache is rebuilt: a light gone is gone.
    m_engine.engineEffects.Forget();
    g->Update(0.1f);
    EXPECT_EQ(g->LightCount(), 0);
}

TEST_F(SmokeGrenadeTest, APlayerInsideTheSmokeSeesItOnTheScreen) {
    // The fade starts 100 seconds after the spawn and the clock stands at the spawn, so time takes
    // nothing off the alpha in this test.
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 1, 100.0f, 110.0f);
    ASSERT_NE(g, nullptr);
    g->Update(5.5f);
    g->Update(0.0f);
    const float fade = g->FadeAlpha();
    ASSERT_NEAR(fade, 1.0f, 1e-4f);
    const float r = g->ExpandRadius();
    struct Case {
        float d;
        float add;
    };
    // The core ends at 0.15 of the radius. From there the amount falls evenly to zero at the edge,
    // so (0.15 + 1) / 2 = 0.575 gives half.
    const Case cases[] = {
        {0.0f, fade},                                          // at the centre: the whole fade alpha
        {0.1f * r, fade},                                      // inside the core
        {0.575f * r, fade * 0.5f},                             // halfway between the core and the edge
        {r * 1.01f, 0.0f},                                     // outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_NEAR(g->ScreenSmokeAt(Vector(c.d, 0, 0)), c.add, 1e-4f);
    }

    // The think adds it to the smoke-fog alpha for the local player's eyes.
    C_BasePlayer player;
    player.SetWorldPosition(Vector(0, 0, 0));
    C_BasePlayer::SetLocalPlayer(&player);
    // Starts from a strength that is not zero, to show that the think adds to it and does not
    // overwrite it. Several grenades can then add up.
    SmokeOverlay_SetStrength(0.25f);
    g->RunClientThink();
    EXPECT_NEAR(SmokeOverlay_GetStrength(), 0.25f + fade, 1e-4f);
    EXPECT_NEAR(SmokeFogOverlay_Alpha(), 0.25f + fade, 1e-4f);
    player.SetWorldPosition(Vector(1000, 0, 0));
    g->RunClientThink();
    // From 1000 units away nothing is added, and the think doesn't clear what is already there
    // either.
    EXPECT_NEAR(SmokeOverlay_GetStrength(), 0.25f + fade, 1e-4f);

    // A flying grenade puts nothing on the screen.
    C_ParticleSmokeGrenade* flying = Make(Vector(1000, 0, 0), 0, 100.0f, 110.0f, 2);
    ASSERT_NE(flying, nullptr);
    SmokeOverlay_SetStrength(0.0f);
    // The player now stands exactly at this grenade's position, so the zero comes from its stage
    // and not from the distance.
    flying->RunClientThink();
    EXPECT_FLOAT_EQ(SmokeOverlay_GetStrength(), 0.0f);
}

TEST_F(SmokeGrenadeTest, RecordingToolsAreToldOfTheFilledGridOnce) {
    C_ParticleSmokeGrenade* g = Make(Vector(1, 2, 3), 0, 4.0f, 9.0f);
    ASSERT_NE(g, nullptr);
    BindTools(true);
    // The grid is still empty in stage 0, so there are no particles to report and no id is used
    // up.
    g->FinishToolRecord(nullptr);
    EXPECT_TRUE(Posts("ParticleSystem_Create").empty()) << "nothing before the fill";

    SendStage(1);
    // The manager hands out its current id and then moves on by one. Reading it before the
    // recording gives the id the grenade should receive.
    const int32_t id = ParticleMgr()->m_nCurrentParticleSystemId;
    g->FinishToolRecord(nullptr);
    // The second call finds the effect already recorded. One message, and a counter only one
    // higher, show that it did nothing.
    g->FinishToolRecord(nullptr);
    const std::vector<host::ToolMessageNode> creates = Posts("ParticleSystem_Create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(g->m_nToolParticleEffectId, id);
    EXPECT_EQ(ParticleMgr()->m_nCurrentParticleSystemId, id + 1);
    const host::ToolMessageNode& create = creates[0];
    EXPECT_EQ(Value(&create, "name"), "C_ParticleSmokeGrenade");
    EXPECT_EQ(Value(&create, "id"), std::to_string(id));
    EXPECT_EQ(Value(&create, "time"), "10");
    const host::ToolMessageNode* emitter = Child(&create, "DmeSpriteEmitter");
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(Value(emitter, "count"), "216");
    EXPECT_EQ(Value(emitter, "duration"), "0");
    EXPECT_EQ(Value(emitter, "material"), "particle/particle_smokegrenade1");
    EXPECT_EQ(Value(emitter, "active"), "1");

    const host::ToolMessageNode* init = Child(emitter, "initializers");
    ASSERT_NE(init, nullptr);
    std::vector<std::string> order;
    for (const host::ToolMessageNode& child : init->children) order.push_back(child.name);
    // The order of the entries is compared as well as their names, so adding or moving an
    // initializer means changing this list.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "DmeVoxelPositionInitializer", "DmeRandomLifetimeInitializer",
                         "DmeAttachmentVelocityInitializer", "DmeRandomRollInitializer",
                         "DmeRandomRollSpeedInitializer", "DmeRandomInterpolatedColorInitializer",
                         "DmeRandomAlphaInitializer", "DmeRandomSizeInitializer", "DmeSolidKillInitializer"}));
    const host::ToolMessageNode* voxel = Child(init, "DmeVoxelPositionInitializer");
    // The centre is the origin given to Make, (1, 2, 3), in world units.
    EXPECT_EQ(Value(voxel, "centerx"), "1");
    EXPECT_EQ(Value(voxel, "centerz"), "3");
    EXPECT_EQ(Value(voxel, "particlesPerDimension"), "6");
    EXPECT_EQ(Value(voxel, "particleSpacing"), "165");
    // The longest lifetime is the networked fade end time, 9 seconds.
    EXPECT_EQ(Value(Child(init, "DmeRandomLifetimeInitializer"), "maxLifetime"), "9");
    EXPECT_EQ(Value(Child(init, "DmeAttachmentVelocityInitializer"), "entindex"), "1");
    EXPECT_EQ(Value(Child(init, "DmeRandomSizeInitializer"), "maxEndSize"), "55");
    const host::ToolMessageNode* colours = Child(init, "DmeRandomInterpolatedColorInitializer");
    EXPECT_FALSE(Value(colours, "color1").empty());

    const host::ToolMessageNode* updaters = Child(emitter, "updaters");
    ASSERT_NE(updaters, nullptr);
    order.clear();
    for (const host::ToolMessageNode& child : updaters->children) order.push_back(child.name);
    EXPECT_EQ(order, (std::vector<std::string>{"DmeRollUpdater", "DmeColorUpdater", "DmeAlphaCosineUpdater",
                                               "DmeColorDynamicLightUpdater", "DmeSmokeGrenadeUpdater"}));
    // The fade lasts from second 4 to second 9, which is 5 seconds.
    EXPECT_EQ(Value(Child(updaters, "DmeAlphaCosineUpdater"), "duration"), "5");
    const host::ToolMessageNode* smoke = Child(updaters, "DmeSmokeGrenadeUpdater");
    EXPECT_EQ(Value(smoke, "radiusExpandTime"), "5.5");
    EXPECT_EQ(Value(smoke, "cutoffFraction"), "0.7");
    EXPECT_EQ(Value(smoke, "particleSpacing"), "165");
}

TEST_F(SmokeGrenadeTest, ALevelEndLetsTheGridGoAndTheGrenadeLivesOn) {
    C_ParticleSmokeGrenade* g = Make(Vector(0, 0, 0), 1);
    ASSERT_NE(g, nullptr);
    ParticleMgr()->RemoveAllEffects();
    // The cell count goes to zero so that later loops over the grid end at once, although the
    // cells themselves can still be read, as the next check does.
    EXPECT_EQ(g->CellCount(), 0);
    // The freed particles are no longer pointed at.
    for (int32_t a = 0; a < C_ParticleSmokeGrenade::kNumCells; ++a) EXPECT_EQ(g->CellAt(a).m_pParticle, nullptr);
    g->Update(0.5f);  // no cell is touched
    g->RunClientThink();
    // Released here, after the manager has dropped the effect, so the grenade's destruction has to
    // cope with a grid that is already gone.
    net.ReleaseEntity(1);
    DataChangedQueue_Deliver();
}

}  // namespace
