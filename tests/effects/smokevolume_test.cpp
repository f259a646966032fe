// The smoke volume: its grid and the sizes it refuses, the cells it leaves
// empty or thins near walls, the swaps between neighbours, the density ramp
// and the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "effects/c_funcsmokevolume.h"
#include "effects/particlefixture.h"
#include "frame/engineinterfaces.h"
#include "host/netlayer.h"
#include "math/fastmath.h"
#include "support/effectparticles.h"
#include "support/testsupport.h"

namespace {

using particletest::ParticleTest;

// Both go into the refusal table further down. NaN compares false with everything, so a plain test
// for spacing at or below zero would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The defaults give a cube 100 units on a side, which at a spacing of 25 is 4 x 4 x 4 = 64 cells.
// A width of 40 means a particle radius of 20, and the wall, drawing and render box tests take
// their expected numbers from that radius. A test that changes these defaults has to work its
// numbers out again.
struct VolumeSettings {
    Vector mins{0, 0, -300};
    Vector maxs{100, 100, -200};
    float spacing = 25.0f;
    float width = 40.0f;
    float density = 1.0f;
    float ramp = 1.0f;
    float movement = 10.0f;
    float rotation = 90.0f;
    const char* material = "particle/smokevolume";
};

class SmokeVolumeTest : public ParticleTest {
protected:
    // The base fixture goes first because it brings up the engine doubles. The gamma tables, the
    // trace pointer and the world light must all be in place before Make, since building the grid
    // reads them for each cell's colour and opacity.
    void SetUp() override {
        ParticleTest::SetUp();
        Math_InitTables();
        Gamma_BuildTables(2.2f, 2.2f, 0.0f, 2);
        g_pEngineTrace = &m_engine.trace;
        m_engine.materialSystem.AddMaterial("particle/smokevolume");
        m_engine.engineClient.light = Vector(1.0f, 1.0f, 1.0f);
        // With an identity view a particle's distance from the viewer is simply minus its z, which
        // is why the volumes sit at negative z and the drawing test can place a particle by depth.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
    }
    // The volumes go before the base fixture is torn down, so their destructors still find the
    // particle manager and the trace pointer.
    void TearDown() override {
        for (C_FuncSmokeVolume* v : m_volumes) delete v;
        m_volumes.clear();
        ParticleMgr()->RemoveAllEffects();
        g_pEngineTrace = nullptr;
        ParticleTest::TearDown();
    }

    // Fills the fields as a network update would, then announces the creation. The grid is built
    // inside that last call, so a setting changed on the returned volume no longer affects the
    // cell layout. The fixture keeps ownership: the reference stays valid until TearDown, even
    // after the manager has removed the effect.
    C_FuncSmokeVolume& Make(const VolumeSettings& s = VolumeSettings()) {
        auto* v = new C_FuncSmokeVolume;
        m_volumes.push_back(v);
        v->CollisionProp()->SetSolidKind(1);
        v->CollisionProp()->SetCollisionBox(s.mins, s.maxs);
        v->m_ParticleSpacingDistance = s.spacing;
        v->m_ParticleDrawWidth = s.width;
        v->m_Density = s.density;
        v->m_DensityRampSpeed = s.ramp;
        v->m_MovementSpeed = s.movement;
        v->m_RotationSpeed = s.rotation;
        std::snprintf(v->m_MaterialName, sizeof v->m_MaterialName, "%s", s.material);
        v->OnDataChanged(DATA_UPDATE_CREATED);
        return *v;
    }
    // Counts what the particle manager holds rather than what the grid says, so the tests can
    // check one against the other.
    static int32_t Live(C_FuncSmokeVolume& v) { return v.GetBinding().GetLiveParticleCount(); }
    // Joins the vertices of all the draws made by one DrawModel call. The earlier draws are
    // cleared first, so an empty result means this call drew nothing. A particle contributes four
    // vertices.
    std::vector<host::FakeMeshVertex> Draw(C_FuncSmokeVolume& v) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        v.GetBinding().DrawModel(1);
        std::vector<host::FakeMeshVertex> out;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            out.insert(out.end(), Mesh().DrawAt(i).vertices.begin(), Mesh().DrawAt(i).vertices.end());
        return out;
    }

    std::vector<C_FuncSmokeVolume*> m_volumes;
};

TEST(SmokeVolumeTableTest, ColoursArriveRedInTheHighByteAndTheMaterialNameStaysInItsBuffer) {
    C_FuncSmokeVolume v;
    using host::ServerProp;
    host::DecodeStats stats;
    host::DecodeProps(&DT_FuncSmokeVolume::g_RecvTable, &v, 1,
                      {ServerProp::Int("m_Color1", static_cast<int32_t>(0x11223344u)),
                       ServerProp::Int("m_Color2", static_cast<int32_t>(0xFF8000C0u)),
                       ServerProp::String("m_MaterialName", std::string(400, 'a')),
                       ServerProp::Float("m_ParticleSpacingDistance", 24.0f), ServerProp::Float("m_Density", 0.5f),
                       ServerProp::Int("m_spawnflags", 1)},
                      stats);
    EXPECT_EQ(stats.unmatched, 0);
    EXPECT_EQ(stats.mismatched, 0);
    // 0x11223344 splits from the top: 0x11 red, 0x22 green, 0x33 blue. The low byte, 0x44, ends up
    // in none of the three.
    EXPECT_EQ(v.m_Color1[0], 0x11);
    EXPECT_EQ(v.m_Color1[1], 0x22);
    EXPECT_EQ(v.m_Color1[2], 0x33);
    EXPECT_EQ(v.m_Color2[0], 0xFF);
    EXPECT_EQ(v.m_Color2[1], 0x80);
    EXPECT_EQ(v.m_Color2[2], 0x00);
    // The 400 characters sent are cut to the buffer's size less one, which leaves room for the
    // terminator.
    EXPECT_EQ(std::strlen(v.m_MaterialName), sizeof v.m_MaterialName - 1);
    EXPECT_EQ(v.m_ParticleSpacingDistance, 24.0f);
    EXPECT_EQ(v.m_spawnflags, 1);
    // Colours become 0..1 on the next data change.
    v.OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    EXPECT_FLOAT_EQ(v.Color2().x, 1.0f);
    EXPECT_FLOAT_EQ(v.Color2().y, 128.0f / 255.0f);
}

// ---------------------------------------------------------------------------
// The grid

TEST_F(SmokeVolumeTest, TheGridHasOneParticlePerCellAtItsCentre) {
    // The count along an axis is extent / spacing + 0.5, truncated. For the first row 100 / 25 +
    // 0.5 = 4.5 gives 4; for y in the second, 50 / 30 + 0.5 = 2.17 gives 2. The cells need not
    // fill the box exactly: three cells of 30 cover only 90 of the 100 units.
    struct Case {
        Vector maxs;
        float spacing;
        int32_t nx, ny, nz;
    } cases[] = {
        {Vector(100, 100, -200), 25.0f, 4, 4, 4},
        {Vector(100, 50, -200), 30.0f, 3, 2, 3},  // 3.83, 2.17, 3.83 rounded half up then truncated
        {Vector(10, 100, -200), 25.0f, 0, 4, 4},  // 0.4 + 0.5: no cells along x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        VolumeSettings s;
        s.maxs = c.maxs;
        s.spacing = c.spacing;
        C_FuncSmokeVolume& v = Make(s);
        EXPECT_EQ(v.XSize(), c.nx);
        EXPECT_EQ(v.YSize(), c.ny);
        EXPECT_EQ(v.ZSize(), c.nz);
        // One axis without cells makes the whole product 0. The volume still counts as started,
        // unlike a failure to load.
        EXPECT_EQ(Live(v), c.nx * c.ny * c.nz);
        EXPECT_TRUE(v.IsStarted());
        if (c.nx > 0) {
            // Centres are measured from the box's minimum corner, half a cell in. At a spacing of
            // 25, cell (1, 0, 0) lies at (37.5, 12.5, -287.5).
            const Vector p = v.GetCellPosition(1, 0, 0);
            EXPECT_FLOAT_EQ(p.x, 1.5f * c.spacing);
            EXPECT_FLOAT_EQ(p.y, 0.5f * c.spacing);
            EXPECT_FLOAT_EQ(p.z, -300.0f + 0.5f * c.spacing);
            const SmokeVolumeCell* cell = v.Cell(v.GetCellIndex(1, 0, 0));
            ASSERT_NE(cell->m_pParticle, nullptr);
            EXPECT_EQ(cell->m_pParticle->m_Pos, p);
            // Partners are chosen in Update, so a grid that has just been built has every particle
            // at rest on its own centre.
            EXPECT_EQ(cell->m_SwapPartner, -1);
            EXPECT_EQ(ParticleMaterial_Get(v.Material())->GetName(), std::string("particle/smokevolume"));
        }
        ParticleMgr()->RemoveAllEffects();
    }
}

TEST_F(SmokeVolumeTest, SpacingsAndSizesTheGridCannotBeBuiltFromAreRefusedWithOneWarning) {
    // Each row defeats a different check. 13 x 13 x 13 is 2197, over the budget of 2048. At a
    // spacing of 0.001 each axis has about ten million cells, so multiplying the counts as 32-bit
    // integers would wrap and could land on a small number. Dividing by an infinite spacing gives
    // 0 cells, which no upper limit would catch, and the inverted box gives a negative count.
    struct Case {
        const char* what;
        float spacing;
        Vector maxs;
    } cases[] = {
        {"spacing 0", 0.0f, Vector(100, 100, -200)},
        {"negative spacing", -25.0f, Vector(100, 100, -200)},
        {"NaN spacing", kNaN, Vector(100, 100, -200)},
        {"infinite spacing", kInf, Vector(100, 100, -200)},
        {"13 x 13 x 13 cells", 1.0f, Vector(13, 13, -287)},
        {"cells past 32 bits", 0.001f, Vector(1e4f, 1e4f, 1e4f)},
        {"an infinite box", 1.0f, Vector(kInf, 10, -290)},
        {"inverted box", 1.0f, Vector(-100, 100, -200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VolumeSettings s;
        s.spacing = c.spacing;
        s.maxs = c.maxs;
        qmtest::SpewCapture capture;
        C_FuncSmokeVolume& v = Make(s);
        EXPECT_EQ(capture.Count(SpewType::Warning), 1);
        EXPECT_EQ(v.CellCount(), 0);
        EXPECT_EQ(Live(v), 0);
        // The frame loop goes on calling a refused volume, so updating, simulating and drawing
        // must all cope with a grid of no cells.
        v.Update(0.1f);
        v.GetBinding().SimulateParticles(0.1f);
        EXPECT_TRUE(Draw(v).empty());
        ParticleMgr()->RemoveAllEffects();
    }
    // The largest grid the budget allows is built.
    VolumeSettings s;
    s.spacing = 1.0f;
    s.maxs = Vector(16, 16, -292);  // 16 x 16 x 8 = 2048
    qmtest::SpewCapture capture;
    C_FuncSmokeVolume& v = Make(s);
    // Together with the refused 13 x 13 x 13 this pins the limit: 2048 passes without a warning
    // and 2197 does not.
    EXPECT_EQ(capture.Count(SpewType::Warning), 0);
    EXPECT_EQ(Live(v), 2048);
}

TEST_F(SmokeVolumeTest, AMaterialNameOutsideTheGamesFoldersIsNotLookedUp) {
    VolumeSettings s;
    s.material = "../../cfg/autoexec";
    qmtest::SpewCapture capture;
    C_FuncSmokeVolume& v = Make(s);
    // Refusing the name costs only the texture. The material stays null, one warning is given, and
    // the grid is built as usual.
    EXPECT_EQ(v.Material(), nullptr);
    EXPECT_EQ(capture.Count(SpewType::Warning), 1);
    // The cloud still fills, drawn with the manager's default.
    ASSERT_GT(Live(v), 0);
    EXPECT_EQ(v.Cell(0)->m_pParticle->m_pSubTexture, ParticleMgr()->DefaultSubTexture());
}

TEST_F(SmokeVolumeTest, ASolidCellStaysEmptyAndIsNeverAPartner) {
    // A 3 x 1 x 1 row whose middle cell is in solid: the ends have no other
    // neighbour.
    m_engine.trace.AddWorldBox(Vector(30, 0, -300), Vector(45, 25, -275), 1);
    VolumeSettings s;
    s.maxs = Vector(75, 25, -275);
    C_FuncSmokeVolume& v = Make(s);
    ASSERT_EQ(v.CellCount(), 3);
    // An empty cell keeps its place in the grid with a null particle, so code that walks the cells
    // must test the pointer before using it.
    EXPECT_EQ(v.Cell(1)->m_pParticle, nullptr);
    EXPECT_EQ(Live(v), 2);
    // A free cell looks for a partner on every update, so one pass could miss a wrong pairing.
    // Twenty passes give each end cell many chances to pick the empty middle.
    for (int32_t i = 0; i < 20; ++i) {
        v.Update(0.1f);
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(v.Cell(c)->m_SwapPartner, -1);
    }
}

TEST_F(SmokeVolumeTest, ACellNearerAWallThanTheRadiusIsThinnedByTheCubeOfTheDistance) {
    // One cell centred at (12.5, 12.5, -287.5); a wall face 10 units away
    // along +x and another 25 units away along +y (beyond the radius of 20).
    m_engine.trace.AddWorldBox(Vector(22.5f, -50, -350), Vector(60, 50, -250), 1);
    m_engine.trace.AddWorldBox(Vector(-50, 37.5f, -350), Vector(20, 60, -250), 1);
    VolumeSettings s;
    s.maxs = Vector(25, 25, -275);
    C_FuncSmokeVolume& v = Make(s);
    ASSERT_EQ(v.CellCount(), 1);
    EXPECT_NEAR(v.Cell(0)->m_Opacity, 0.125f, 1e-5f);  // (10 / 20)^3

    // Two walls within the radius multiply.
    ParticleMgr()->RemoveAllEffects();
    // The floor's top at -302.5 is 15 below the centre, and (15 / 20)^3 = 0.421875. With the first
    // wall's 0.125 that leaves about 0.0527. A new volume is made because opacity is worked out
    // when the grid is built.
    m_engine.trace.AddWorldBox(Vector(-50, -50, -350), Vector(60, 50, -302.5f), 1);  // 15 below
    C_FuncSmokeVolume& w = Make(s);
    EXPECT_NEAR(w.Cell(0)->m_Opacity, 0.125f * 0.421875f, 1e-5f);  // x (15 / 20)^3
}

TEST_F(SmokeVolumeTest, CellsTakeTheWorldLightThroughTheGammaTable) {
    m_engine.engineClient.light = Vector(1.0f, 0.0f, 0.5f);
    VolumeSettings s;
    s.maxs = Vector(25, 25, -275);
    C_FuncSmokeVolume& v = Make(s);
    const SmokeVolumeCell* cell = v.Cell(0);
    EXPECT_EQ(cell->m_Color[0], Gamma_LinearToScreenByte(1.0f));
    EXPECT_EQ(cell->m_Color[1], Gamma_LinearToScreenByte(0.0f));
    EXPECT_EQ(cell->m_Color[2], Gamma_LinearToScreenByte(0.5f));
    // The fake engine remembers only the last point it was asked about. With a single cell that
    // must be the cell's centre, not a corner or the entity's origin.
    EXPECT_EQ(m_engine.engineClient.lastLightPoint, v.GetCellPosition(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Swaps

TEST_F(SmokeVolumeTest, NeighboursPairUpEaseAcrossAndExchangeTheirParticles) {
    VolumeSettings s;
    s.maxs = Vector(50, 25, -275);  // two cells along x
    s.movement = 9.9f;              // longest swap 25 / 10 = 2.5 s, shortest 1.25 s
    C_FuncSmokeVolume& v = Make(s);
    ASSERT_EQ(v.CellCount(), 2);
    SmokeVolumeParticle* first = v.Cell(0)->m_pParticle;
    SmokeVolumeParticle* second = v.Cell(1)->m_pParticle;
    const Vector pa = v.GetCellPosition(0, 0, 0);
    const Vector pb = v.GetCellPosition(1, 0, 0);

    // A step of zero time pairs the cells but leaves both swaps at their start, so the duration
    // can be read before anything moves.
    v.Update(0.0f);
    ASSERT_EQ(v.Cell(0)->m_SwapPartner, 1);
    ASSERT_EQ(v.Cell(1)->m_SwapPartner, 0);
    const float duration = v.Cell(0)->m_SwapDuration;
    // Both cells of a pair hold the same duration. If they differed, the two particles would
    // arrive at different times.
    EXPECT_EQ(v.Cell(1)->m_SwapDuration, duration);
    EXPECT_GE(duration, 1.25f);
    EXPECT_LE(duration, 2.5f);

    // Half way: both at the midpoint.
    v.Update(duration * 0.5f);
    // The time must advance once per update for the pair. If each of the two cells advanced both,
    // it would already stand at the full duration here.
    EXPECT_NEAR(v.Cell(0)->m_SwapTime, duration * 0.5f, 1e-5f);
    EXPECT_NEAR(first->m_Pos.x, (pa.x + pb.x) * 0.5f, 1e-3f);
    EXPECT_NEAR(second->m_Pos.x, (pa.x + pb.x) * 0.5f, 1e-3f);

    // This takes the time to one and a half durations. The swap must finish at its end and not
    // ease back, and the positions are compared exactly because each particle is set on its new
    // centre.
    v.Update(duration);
    EXPECT_EQ(v.Cell(0)->m_pParticle, second);
    EXPECT_EQ(v.Cell(1)->m_pParticle, first);
    EXPECT_EQ(first->m_Pos, pb);
    EXPECT_EQ(second->m_Pos, pa);
    // The higher cell, freed in the same pass, found its partner again.
    EXPECT_EQ(v.Cell(0)->m_SwapPartner, 1);
}

TEST_F(SmokeVolumeTest, OpacityAndLightBlendBetweenTheTwoCellsWhileSwapping) {
    VolumeSettings s;
    s.maxs = Vector(50, 25, -275);
    C_FuncSmokeVolume& v = Make(s);
    SmokeVolumeCell* a = v.Cell(0);
    SmokeVolumeCell* b = v.Cell(1);
    // The cells are altered before the first update, which is when a particle takes over its
    // cell's opacity and colour.
    a->m_Opacity = 1.0f;
    b->m_Opacity = 0.0f;
    a->m_Color[0] = 200;
    b->m_Color[0] = 100;
    v.Update(0.0f);
    SmokeVolumeParticle* pA = a->m_pParticle;
    SmokeVolumeParticle* pB = b->m_pParticle;
    EXPECT_EQ(pA->m_FadeAlpha, 1.0f);  // at rest: its own cell's
    EXPECT_EQ(pA->m_Color[0], 200);
    v.Update(a->m_SwapDuration / 3.0f);  // f = (cos 60 + 1) / 2 = 0.75
    EXPECT_NEAR(pA->m_FadeAlpha, 0.75f, 1e-4f);
    EXPECT_NEAR(pB->m_FadeAlpha, 0.25f, 1e-4f);
    // Each particle weighs its own cell by 0.75 and its partner's by 0.25: 200 x 0.75 + 100 x 0.25
    // = 175, and the other way round 100 x 0.75 + 200 x 0.25 = 125.
    EXPECT_EQ(pA->m_Color[0], 175);
    EXPECT_EQ(pB->m_Color[0], 125);
}

TEST_F(SmokeVolumeTest, EveryCellOfALargerGridKeepsOneParticleAtACellCentre) {
    C_FuncSmokeVolume& v = Make();
    const int32_t n = v.CellCount();
    // Fifteen seconds in all, while the longest swap takes 25 / 10.1, or about 2.5 s, so pairs
    // form, finish and form again several times over.
    for (int32_t i = 0; i < 50; ++i) v.Update(0.3f);
    std::set<SmokeVolumeParticle*> seen;
    int32_t partners = 0;
    for (int32_t c = 0; c < n; ++c) {
        SmokeVolumeCell* cell = v.Cell(c);
        ASSERT_NE(cell->m_pParticle, nullptr);
        // A set drops duplicates. If a faulty exchange left one particle in two cells, the set
        // would end up smaller than the grid.
        seen.insert(cell->m_pParticle);
        if (cell->m_SwapPartner != -1) {
            ++partners;
            // The link must hold in both directions, otherwise two cells could claim the same
            // partner.
            EXPECT_EQ(v.Cell(cell->m_SwapPartner)->m_SwapPartner, c);
        }
    }
    EXPECT_EQ(static_cast<int32_t>(seen.size()), n);
    EXPECT_GT(partners, 0);
}

TEST_F(SmokeVolumeTest, AMovementSpeedNearZeroGivesSwapsOfSpacingOverATenthAtMost) {
    VolumeSettings s;
    s.maxs = Vector(50, 25, -275);
    s.movement = 0.0f;
    C_FuncSmokeVolume& v = Make(s);
    v.Update(0.0f);
    // The longest swap is spacing / (speed + 0.1) and the shortest is half of that. At speed 0
    // this is 25 / 0.1 = 250 s and 125 s.
    EXPECT_GE(v.Cell(0)->m_SwapDuration, 125.0f);
    EXPECT_LE(v.Cell(0)->m_SwapDuration, 250.0f);

    // -0.1 would divide by zero: no swaps at all.
    ParticleMgr()->RemoveAllEffects();
    s.movement = -0.1f;
    C_FuncSmokeVolume& w = Make(s);
    w.Update(0.1f);
    EXPECT_EQ(w.Cell(0)->m_SwapPartner, -1);
}

// ---------------------------------------------------------------------------
// Density, rotation, drawing and removal

TEST_F(SmokeVolumeTest, ATargetDensityOfZeroFadesTheCloudOutThenSkipsAllWork) {
    C_FuncSmokeVolume& v = Make();
    // A new volume starts at its target density and does not ramp up from zero. That is why the
    // target is lowered only after Make.
    EXPECT_EQ(v.CurrentDensity(), 1.0f);
    v.m_Density = 0.0f;
    v.m_DensityRampSpeed = 2.0f;
    v.Update(0.25f);
    EXPECT_FLOAT_EQ(v.CurrentDensity(), 0.5f);
    // Half a second at 2 per second would take 0.5 down to -0.5. The ramp stops at the target, and
    // the comparison is exact because the skipping that follows depends on a true zero.
    v.Update(0.5f);
    EXPECT_EQ(v.CurrentDensity(), 0.0f);

    SmokeVolumeParticle* p = v.Cell(0)->m_pParticle;
    const float rotation = p->m_CurRotation;
    const int32_t partner = v.Cell(0)->m_SwapPartner;
    // If the work were not skipped, a full second would turn the particle and move its swap along.
    // Both values were read after the density reached zero, so any change comes from these two
    // calls.
    v.Update(1.0f);
    v.GetBinding().SimulateParticles(1.0f);
    EXPECT_EQ(p->m_CurRotation, rotation);
    EXPECT_EQ(v.Cell(0)->m_SwapPartner, partner);
    EXPECT_TRUE(Draw(v).empty());

    // And ramps back in without passing the target.
    v.m_Density = 0.3f;
    v.Update(1.0f);
    EXPECT_FLOAT_EQ(v.CurrentDensity(), 0.3f);
}

TEST_F(SmokeVolumeTest, ParticlesTurnByTheirFactorOfTheRotationSpeed) {
    C_FuncSmokeVolume& v = Make();
    SmokeVolumeParticle* p = v.Cell(0)->m_pParticle;
    EXPECT_GE(p->m_RotationSpeedFactor, -1.0f);
    EXPECT_LE(p->m_RotationSpeedFactor, 1.0f);
    // The factor is random between -1 and 1, so the test sets its own. Half of 90 degrees over one
    // second is 45 degrees, or about 0.785 radians.
    p->m_RotationSpeedFactor = 0.5f;
    const float before = p->m_CurRotation;
    v.GetBinding().SimulateParticles(1.0f);
    EXPECT_NEAR(p->m_CurRotation - before, 0.5f * 90.0f * 3.14159265f / 180.0f, 1e-5f);
}

TEST_F(SmokeVolumeTest, DrawingTintsByTheTwoColoursAndTheLightAndFadesNearTheView) {
    // Light multiplies the tint unless the additive flag is set. With light 128, red 255 becomes
    // 128 and green 102 becomes 51; added instead, red stops at 255 and green reaches 102 + 128 =
    // 230. Alpha is the density of 0.5 times 255, about 127, and at 20 units half of that remains.
    struct Case {
        const char* what;
        int32_t flags;
        float depth;
        uint8_t light;
        int32_t red, green, alpha;  // alpha -1: nothing drawn
    } cases[] = {
        // colour 1 (1, 0.4, 0), colour 2 (0, 0.4, 1), blend 0: colour 1.
        {"lit by half", 0, 100.0f, 128, 128, 51, 127},
        {"additive light clamps", SF_SMOKEVOLUME_ADDITIVE_LIGHTING, 100.0f, 128, 255, 230, 127},
        {"fading in at 20 units", 0, 20.0f, 255, 255, 102, 64},
        {"too near", 0, 5.0f, 255, -1, -1, -1},
    };
    VolumeSettings s;
    s.maxs = Vector(25, 25, -275);
    C_FuncSmokeVolume& v = Make(s);
    v.m_Color1[0] = 255;
    v.m_Color1[1] = 102;
    v.m_Color1[2] = 0;
    v.m_Color2[0] = 0;
    v.m_Color2[1] = 102;
    v.m_Color2[2] = 255;
    v.m_Density = 0.5f;
    // Drawing uses the colours as 0..1 values, which are refreshed from the bytes only here.
    v.OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    v.Update(1.0f);  // density 1 -> 0.5
    SmokeVolumeParticle* p = v.Cell(0)->m_pParticle;
    // These come after the last update on purpose: an update writes the cell's opacity and light
    // into a resting particle and would undo them.
    p->m_ColorInterp = 0;
    p->m_FadeAlpha = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v.m_spawnflags = c.flags;
        p->m_Pos = Vector(0, 0, -c.depth);
        p->m_Color[0] = p->m_Color[1] = p->m_Color[2] = c.light;
        const std::vector<host::FakeMeshVertex> vs = Draw(v);
        if (c.alpha < 0) {
            EXPECT_TRUE(vs.empty());
            continue;
        }
        ASSERT_EQ(vs.size(), 4u);
        EXPECT_NEAR(vs[0].Red(), c.red, 1);
        EXPECT_NEAR(vs[0].Green(), c.green, 1);
        EXPECT_NEAR(vs[0].Alpha(), c.alpha, 1);
        // Half-size is the particle radius.
        const float span = std::hypot(vs[2].position[0] - vs[0].position[0], vs[2].position[1] - vs[0].position[1]);
        EXPECT_NEAR(span, 2.0f * std::sqrt(2.0f) * 20.0f, 1e-3f);
    }
}

TEST_F(SmokeVolumeTest, RemovalFromTheManagerEmptiesTheGridSizes) {
    C_FuncSmokeVolume& v = Make();
    ASSERT_GT(v.CellCount(), 0);
    ParticleMgr()->RemoveAllEffects();
    // The volume object outlives its particles, since the fixture owns it. With the sizes at zero,
    // later updates have no cells to walk and cannot reach the released particles.
    EXPECT_EQ(v.CellCount(), 0);
    v.Update(0.5f);  // touches no freed particle (the sanitiser would say)
    SUCCEED();
}

TEST_F(SmokeVolumeTest, TheRenderBoxFollowsTheCollisionBoxPaddedByTheRadiusOnlyWhenMoved) {
    C_FuncSmokeVolume& v = Make();
    v.Update(0.0f);
    EXPECT_EQ(v.GetBinding().BoundsMin(), Vector(-20, -20, -320));
    EXPECT_EQ(v.GetBinding().BoundsMax(), Vector(120, 120, -180));
    // A shift this small must leave the box alone; had it been followed, the minimum would be
    // -19.95. The next move, to x = 5, is large enough and gives 5 - 20 = -15.
    v.SetWorldPosition(Vector(0.05f, 0, 0));
    v.Update(0.0f);
    EXPECT_EQ(v.GetBinding().BoundsMin(), Vector(-20, -20, -320));
    v.SetWorldPosition(Vector(5, 0, 0));
    v.Update(0.0f);
    EXPECT_EQ(v.GetBinding().BoundsMin(), Vector(-15, -20, -320));
}

}  // namespace
