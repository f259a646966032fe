// The beam shapes drawn into the host's material system: a sprite model with
// a material, the view looking down +x with +z up, and the draws of the
// dynamic mesh read back vertex by vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "../entities/enginebinding.h"
#include "frame/clienteffectprecache.h"
#include "host/enginecvars.h"
#include "host/fakematerialsystem.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/memalloc.h"
#include "render/beams.h"
#include "render/beamshapes.h"
#include "render/spritematerialbinding.h"
#include "render/viewdebug.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

namespace {

// For the two vertices of one strip point this is the width as drawn. Widths are laid off to both
// sides, so a beam of width 10 measures 20.
float Distance(const host::FakeMeshVertex& a, const host::FakeMeshVertex& b) {
    const float dx = a.position[0] - b.position[0];
    const float dy = a.position[1] - b.position[1];
    const float dz = a.position[2] - b.position[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vector PositionOf(const host::FakeMeshVertex& v) {
    return Vector(v.position[0], v.position[1], v.position[2]);
}

// The centre of a strip point: the midpoint of its two vertices.
Vector StripPoint(const host::FakeMeshDraw& draw, int32_t i) {
    // A strip holds two vertices for each point, one on either edge, so point 5 is made of
    // vertices 10 and 11. The draw must hold at least 2 x i + 2 vertices.
    return (PositionOf(draw.vertices[2 * i]) + PositionOf(draw.vertices[2 * i + 1])) * 0.5f;
}

// The shapes are called directly with a parameter block here, without a manager, a pool or a beam.
// A test changes only the fields it is about and leaves the rest as SetUp filled them.
class BeamShapes : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        qmtest::BindEngineInterfaces(*m_engine);
        host::RegisterEngineCvars(m_engine->console);
        g_pCVar = &m_engine->console;
        materials = &m_engine->materialSystem;
        View_ResetRecords();
        View_SetupCurrentView(Vector(0.0f, 0.0f, 0.0f), QAngle(), 0);

        m_material = m_engine->materialSystem.AddMaterial("sprites/laserbeam");
        m_material->AddVar("$frame");
        m_material->AddVar("$spriteRenderMode");
        m_material->AddVar("$hdrcolorscale");
        m_sprite.m_material = m_material;
        m_sprite.m_frameCount = 4;
        const int32_t index =
            m_engine->modelInfo.AddSprite("sprites/laserbeam.spr", Vector(-1, -1, -1), Vector(1, 1, 1));
        m_engine->modelInfo.Edit(index)->spriteData = &m_sprite;
        // The shapes take the model itself and not its index, so the pointer is looked up once and
        // kept for all tests.
        m_model = m_engine->modelInfo.GetModel(index);

        // Even entries are -1 and odd ones 1, so an offset has the size of the amplitude wherever
        // the table is read. The loop stops before the extra last entry, which stays 0.
        for (int32_t i = 0; i < kBeamSegmentCap; ++i) m_noise[i] = (i & 1) ? 1.0f : -1.0f;
        m_params.cap = kBeamSegmentCap;
        m_params.noise = m_noise;
        m_params.model = m_model;
        m_params.startWidth = 2.0f;
        m_params.endWidth = 2.0f;
        m_params.segments = 9;
        // Full white, so that a vertex's red byte shows the brightness directly.
        m_params.color = Vector(1.0f, 1.0f, 1.0f);
    }
    void TearDown() override {
        // The level ends before the engine goes, giving back what it held.
        Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
        // Tests set this to 2 for the wireframe or leave it there, so it goes back to its normal 1
        // before the next test.
        r_DrawBeams.SetIntValue(1);
        View_ResetRecords();
        materials = nullptr;
        g_pCVar = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    host::FakeMesh& Mesh() { return m_engine->materialSystem.Mesh(); }

    std::unique_ptr<host::FakeEngine> m_engine;
    host::FakeMaterial* m_material = nullptr;
    CSpriteMaterialBinding m_sprite;
    const model_t* m_model = nullptr;
    // One entry past the divisions: the ring's refill reads the end point.
    float m_noise[kBeamSegmentCap + 1] = {};
    BeamShapeParams m_params;
};

TEST_F(BeamShapes, BindingSetsFrameRenderModeAndMaterialOrTheWireframeOne) {
    EXPECT_EQ(BeamShape_BindMaterial(m_model, 6.7f, 5), &m_sprite);
    EXPECT_EQ(m_material->Var("$frame")->GetIntValue(), 2);  // frame 6 of 4 wraps to 2
    EXPECT_EQ(m_material->Var("$spriteRenderMode")->GetIntValue(), 5);
    EXPECT_EQ(m_engine->materialSystem.BoundMaterial(), m_material);

    // Frames from the server are outside data: no trap for NaN or huge.
    BeamShape_BindMaterial(m_model, std::nanf(""), 0);
    // A frame that is not a number becomes 0. For the huge one below, the test asks only that it
    // ends up among the four frames, not which one it is.
    EXPECT_EQ(m_material->Var("$frame")->GetIntValue(), 0);
    BeamShape_BindMaterial(m_model, 3.0e30f, 0);
    EXPECT_GE(m_material->Var("$frame")->GetIntValue(), 0);
    EXPECT_LT(m_material->Var("$frame")->GetIntValue(), 4);

    host::FakeMaterial* wire = m_engine->materialSystem.AddMaterial("shadertest/wireframevertexcolor");
    r_DrawBeams.SetIntValue(2);
    // The return value is still the sprite's binding; only the material bound for drawing is
    // swapped.
    EXPECT_EQ(BeamShape_BindMaterial(m_model, 0.0f, 0), &m_sprite);
    EXPECT_EQ(m_engine->materialSystem.BoundMaterial(), wire);
    // Back to 1 first, so that the wireframe below can only come from mat_wireframe.
    r_DrawBeams.SetIntValue(1);
    mat_wireframe.SetIntValue(1);
    BeamShape_BindMaterial(m_model, 0.0f, 0);
    EXPECT_EQ(m_engine->materialSystem.BoundMaterial(), wire);
    // TearDown does not reset this switch, so the test does it here; otherwise later tests would
    // bind the wireframe material too.
    mat_wireframe.SetIntValue(0);

    // No sprite, or a sprite without a material: nothing is bound.
    EXPECT_EQ(BeamShape_BindMaterial(nullptr, 0.0f, 0), nullptr);
    m_sprite.m_material = nullptr;
    EXPECT_EQ(BeamShape_BindMaterial(m_model, 0.0f, 0), nullptr);
}

// Two engines one after the other: the wireframe material is held while
// each level lasts, given back at its end, and the next engine binds its own.
TEST_F(BeamShapes, EachEnginesLevelHoldsItsOwnWireframeMaterial) {
    r_DrawBeams.SetIntValue(2);
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A material system of its own for each round. If the wireframe material of the first
        // round were kept, the second would bind one whose owner is already gone.
        host::FakeMaterialSystem system;
        host::FakeMaterial* wire = system.AddMaterial("shadertest/wireframevertexcolor");
        materials = &system;
        EXPECT_EQ(BeamShape_BindMaterial(m_model, 0.0f, 0), &m_sprite);
        EXPECT_EQ(system.BoundMaterial(), wire);
        EXPECT_EQ(wire->References(), 1) << "held while the level lasts";
        // This must run while the local system is alive, since the reference is given back to a
        // material that it owns.
        Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
        EXPECT_EQ(wire->References(), 0) << "given back at its end";
        // Points the global back to the engine's system before the local one is destroyed at the
        // end of the round.
        materials = &m_engine->materialSystem;
    }
}

TEST_F(BeamShapes, NoisePointStretchesTheTableInSixteenSixteenSteps) {
    // Each entry holds its own index, so the offset that comes out names the entry that was read.
    float table[128];
    for (int32_t i = 0; i < 128; ++i) table[i] = static_cast<float>(i);
    const Vector start(0.0f, 0.0f, 0.0f);
    const Vector delta(100.0f, 0.0f, 0.0f);
    const Vector perp(0.0f, 0.0f, 1.0f);
    Vector out;
    // N = 10: step floor(65536 x 127 / 9) = 924785; point 7 reads (7 x 924785) >> 16 = 98.
    BeamShape_NoisePoint(out, 7, 128, table, start, delta, perp, 10, 0.0f, 1.0f, 0.5f, 0);
    EXPECT_EQ(out.x, 50.0f);
    EXPECT_EQ(out.z, 98.0f);
    // The last point reaches the table's end, never past it.
    BeamShape_NoisePoint(out, 9, 128, table, start, delta, perp, 10, 0.0f, 1.0f, 1.0f, 0);
    // The step was rounded down, so 9 x 924785 = 8323065 falls 7 short of 127 x 65536 = 8323072.
    // The shift therefore gives 126, one below the last entry.
    EXPECT_EQ(out.z, 126.0f);
    // Amplitude 0 stops at the straight line.
    BeamShape_NoisePoint(out, 7, 128, table, start, delta, perp, 10, 0.0f, 0.0f, 0.5f, 0);
    EXPECT_EQ(out, Vector(50.0f, 0.0f, 0.0f));
    // Sine noise reads entry 0 and moves along the main view's up and right.
    table[0] = 2.0f;
    // Entry 0 was raised to 2 because its old value of 0 would give no offset to see. A fraction
    // of 0 keeps the base at the start, so the whole result is the offset.
    BeamShape_NoisePoint(out, 7, 128, table, start, delta, perp, 10, 0.0f, 1.0f, 0.0f, FBEAM_SINENOISE);
    EXPECT_NEAR(out.y, -2.0f, 1e-5f);  // cos(0) x 2 along right (0, -1, 0)
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
}

TEST_F(BeamShapes, FadeInAndOutOverTheWholeLengthGoesDarkBrightDark) {
    m_params.flags = FBEAM_FADEIN | FBEAM_FADEOUT;
    m_params.segments = 9;
    // As long as the beam itself, so the fade covers all of it and leaves no stretch at an even
    // brightness.
    m_params.fadeLength = 100.0f;
    BeamShape_ForkedLine(m_params, Vector(100.0f, 0.0f, 0.0f), Vector(0.0f, 100.0f, 0.0f));
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    ASSERT_EQ(draw.vertices.size(), 18u);
    EXPECT_EQ(draw.vertices[0].Red(), 0);
    EXPECT_EQ(draw.vertices[8].Red(), 255);  // point 4 of 9: the middle
    EXPECT_EQ(draw.vertices[16].Red(), 0);
    // The fade darkens the colour and leaves alpha alone.
    EXPECT_EQ(draw.vertices[8].Alpha(), 255);

    EXPECT_FLOAT_EQ(BeamShape_Brightness(0.25f, 1.0f, FBEAM_FADEIN), 0.25f);
    // Fading out over 0.5 leaves 1 - 0.25 / 0.5 = 0.5 at a quarter of the way. At 0.9 the fade is
    // already over and the result stops at 0 and does not go negative; with no flag it is 1.
    EXPECT_FLOAT_EQ(BeamShape_Brightness(0.25f, 0.5f, FBEAM_FADEOUT), 0.5f);
    EXPECT_FLOAT_EQ(BeamShape_Brightness(0.9f, 0.5f, FBEAM_FADEOUT), 0.0f);
    EXPECT_FLOAT_EQ(BeamShape_Brightness(0.9f, 0.5f, 0), 1.0f);
}

TEST_F(BeamShapes, AmplitudeZeroDrawsAStraightBeamAndOddCountsNeverFork) {
    m_params.amplitude = 0.0f;
    m_params.segments = 9;
    m_params.startWidth = 10.0f;
    m_params.endWidth = 10.0f;
    const Vector start(100.0f, -50.0f, 0.0f);
    const Vector delta(0.0f, 100.0f, 0.0f);
    BeamShape_ForkedLine(m_params, start, delta);
    ASSERT_EQ(Mesh().DrawCount(), 1);  // N = 9: no fork though the beam is wide
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    EXPECT_EQ(draw.kind, MATERIAL_TRIANGLE_STRIP);
    EXPECT_EQ(draw.material, m_material);
    for (int32_t i = 0; i < 9; ++i) {
        const Vector p = StripPoint(draw, i);
        EXPECT_NEAR(p.x, 100.0f, 1e-3f);
        // Nine points leave eight gaps, so 100 units are divided into steps of 12.5.
        EXPECT_NEAR(p.y, -50.0f + 12.5f * static_cast<float>(i), 1e-3f);
        EXPECT_NEAR(p.z, 0.0f, 1e-3f);
        EXPECT_NEAR(Distance(draw.vertices[2 * i], draw.vertices[2 * i + 1]), 20.0f, 1e-3f);
    }

    // With noise the points leave the line.
    Mesh().ClearDraws();
    m_params.amplitude = 3.0f;
    BeamShape_ForkedLine(m_params, start, delta);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // Entry size 1 times amplitude 3 moves the point 3 off the line. Only the size is compared, so
    // the test does not depend on which side the noise falls.
    EXPECT_NEAR(std::fabs(StripPoint(Mesh().DrawAt(0), 1).z), 3.0f, 1e-3f);
}

TEST_F(BeamShapes, ForkedLineForksHalfwayAndReturnsAtTheDepthCap) {
    m_params.segments = 10;
    m_params.startWidth = 10.0f;
    m_params.endWidth = 10.0f;
    const Vector start(100.0f, 0.0f, 0.0f);
    const Vector delta(0.0f, 90.0f, 0.0f);
    BeamShape_ForkedLine(m_params, start, delta);
    // Every fork would fork again: the depth cap ends it.
    ASSERT_EQ(Mesh().DrawCount(), 1 + kBeamMaxForkDepth);
    const host::FakeMeshDraw& beam = Mesh().DrawAt(0);
    const host::FakeMeshDraw& fork = Mesh().DrawAt(1);
    ASSERT_EQ(fork.vertices.size(), 20u);
    // Starts 5 wide (strip width 10) at point 5, ends 10 wide (strip width 20).
    EXPECT_NEAR(Distance(fork.vertices[0], fork.vertices[1]), 10.0f, 1e-3f);
    EXPECT_NEAR(Distance(fork.vertices[18], fork.vertices[19]), 20.0f, 1e-3f);
    // The beam's ten points are 10 apart, so point 5 lies at y = 50, and the fork must begin
    // there.
    const Vector forkStart = StripPoint(fork, 0);
    const Vector fifth = StripPoint(beam, 5);
    EXPECT_NEAR(forkStart.y, fifth.y, 1e-3f);
    // It ends 32 units right and up of the beam's end.
    const Vector forkEnd = StripPoint(fork, 9);
    // Right is -y for this view, so the fork should end at y = 90 - 32 = 58 and z = 32.
    const Vector expectedEnd = start + delta + View_MainRight() * 32.0f + View_MainUp() * 32.0f;
    EXPECT_NEAR(forkEnd.y, expectedEnd.y, 1e-2f);
    EXPECT_NEAR(forkEnd.z, expectedEnd.z, 1e-2f);
}

TEST_F(BeamShapes, FewerThanTwoSegmentsOrNoSpriteDrawsNothing) {
    m_params.segments = 1;
    BeamShape_ForkedLine(m_params, Vector(), Vector(0.0f, 10.0f, 0.0f));
    BeamShape_NoisyLine(m_params, Vector(), Vector(0.0f, 10.0f, 0.0f));
    // A valid count again, so that the missing model is the only reason left for the next two
    // shapes to draw nothing.
    m_params.segments = 8;
    m_params.model = nullptr;
    BeamShape_NoisyLine(m_params, Vector(), Vector(0.0f, 10.0f, 0.0f));
    BeamShape_Disk(m_params, Vector(), Vector(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(Mesh().DrawCount(), 0);
}

TEST_F(BeamShapes, HaloQuadHasItsCornersInTheViewPlane) {
    // Set to 1 beforehand, so that the 2.5 read back can only have been written by the halo.
    m_material->Var("$hdrcolorscale")->SetFloatValue(1.0f);
    BeamShape_Halo(m_model, 0.0f, 3, Vector(100.0f, 0.0f, 0.0f), 8.0f, Vector(1.0f, 0.0f, 0.0f), 2.5f);
    EXPECT_EQ(m_material->Var("$hdrcolorscale")->GetFloatValue(), 2.5f);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    EXPECT_EQ(draw.kind, MATERIAL_TRIANGLES);
    ASSERT_EQ(draw.vertices.size(), 4u);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(draw.indexes, std::vector<uint16_t>({0, 1, 2, 0, 2, 3}));
    // First vertex: lower left (down and to the left: right is -y, so +y).
    EXPECT_EQ(PositionOf(draw.vertices[0]), Vector(100.0f, 8.0f, -8.0f));
    EXPECT_EQ(draw.vertices[0].texCoord[0][0], 0.0f);
    EXPECT_EQ(draw.vertices[0].texCoord[0][1], 1.0f);
    // The opposite corner, 8 right and 8 up. The scale is thus half the side, and the quad is 16
    // across.
    EXPECT_EQ(PositionOf(draw.vertices[2]), Vector(100.0f, -8.0f, 8.0f));
    EXPECT_EQ(draw.vertices[2].texCoord[0][0], 1.0f);
    EXPECT_EQ(draw.vertices[2].texCoord[0][1], 0.0f);
    // The packed colour has alpha in its top byte, then red, green and blue, so full red reads as
    // FF FF 00 00.
    EXPECT_EQ(draw.vertices[1].color, 0xFFFF0000u);
}

TEST_F(BeamShapes, CurveEndsAreBlackAndFollowTheQuadratic) {
    m_params.startWidth = 4.0f;
    m_params.color = Vector(0.0f, 1.0f, 0.0f);
    const Vector p0(100.0f, 0.0f, 0.0f), p1(100.0f, 32.0f, 32.0f), p2(100.0f, 64.0f, 0.0f);
    BeamShape_Curve(m_params, p0, p1, p2);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    // Two vertices for each of 17 points, which makes 16 steps and puts point 8 exactly in the
    // middle.
    ASSERT_EQ(draw.vertices.size(), 34u);
    EXPECT_EQ(draw.vertices[0].color, 0xFF000000u);
    EXPECT_EQ(draw.vertices[33].color, 0xFF000000u);
    EXPECT_EQ(draw.vertices[2].color, 0xFF00FF00u);
    const Vector middle = StripPoint(draw, 8);  // t = 0.5
    // At t = 0.5 the control points weigh 1/4, 1/2 and 1/4. That gives y = 16 + 16 = 32 and z = 32
    // / 2 = 16, so the curve passes halfway below its middle control point.
    EXPECT_NEAR(middle.y, 32.0f, 1e-3f);
    EXPECT_NEAR(middle.z, 16.0f, 1e-3f);
}

TEST_F(BeamShapes, RingUsesPiTimesTheSegmentsAndIsSkippedWhenCulled) {
    // Ten times pi is 31.4, cut to 31. A huge count stops at 1024, and a negative one gives 0, so
    // a loop over the result does not run.
    EXPECT_EQ(BeamShape_RingSegments(10, 128), 31);
    EXPECT_EQ(BeamShape_RingSegments(100000, 128), 1024);
    EXPECT_EQ(BeamShape_RingSegments(-5, 128), 0);

    m_params.segments = 10;
    m_params.startWidth = 1.0f;
    const Vector start(200.0f, -50.0f, 0.0f);
    const Vector delta(0.0f, 100.0f, 0.0f);
    BeamShape_Ring(m_params, m_noise, &CViewRenderBeams::FillFractalNoise, start, delta);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // 32 points (0 to 31), two vertices from the second on.
    EXPECT_EQ(Mesh().DrawAt(0).vertices.size(), 62u);
    // The ring's centre is (200, 0, 0) and its radius 50, half of delta. The box tested for
    // visibility starts at x = 150 and y = -50 and has no depth in z, as the ring lies flat.
    EXPECT_EQ(m_engine->engineClient.lastVisibleBoxMins, Vector(150.0f, -50.0f, 0.0f));

    Mesh().ClearDraws();
    // From here every box test fails. The call that follows is the same as the one that drew, so
    // culling alone explains the empty mesh.
    m_engine->engineClient.SetDefaultBoxTests(0, 0);
    BeamShape_Ring(m_params, m_noise, &CViewRenderBeams::FillFractalNoise, start, delta);
    EXPECT_EQ(Mesh().DrawCount(), 0);
}

TEST_F(BeamShapes, DiskCylinderSplineAndTrailWriteTheirGeometry) {
    m_params.segments = 5;
    m_params.a = 1.0f;
    m_params.color = Vector(0.0f, 0.0f, 1.0f);
    // The first vertex of each pair sits at the centre and the second on the rim, whose radius is
    // the length of delta, 20. Five segments give five pairs.
    BeamShape_Disk(m_params, Vector(0.0f, 0.0f, 10.0f), Vector(0.0f, 0.0f, 20.0f));
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& disk = Mesh().DrawAt(0);
    ASSERT_EQ(disk.vertices.size(), 10u);
    EXPECT_EQ(PositionOf(disk.vertices[0]), Vector(0.0f, 0.0f, 10.0f));
    EXPECT_NEAR(disk.vertices[1].position[1], 20.0f, 1e-4f);  // angle 0: (sin 0, cos 0) x 20
    EXPECT_EQ(disk.vertices[0].texCoord[0][0], 1.0f);
    EXPECT_EQ(disk.vertices[1].color, 0xFF0000FFu);

    Mesh().ClearDraws();
    m_params.startWidth = 2.0f;
    BeamShape_Cylinder(m_params, Vector(0.0f, 0.0f, 10.0f), Vector(0.0f, 0.0f, 20.0f));
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& band = Mesh().DrawAt(0);
    EXPECT_EQ(band.vertices[0].color, 0xFF000000u);
    // The width of 2 slants the band. One edge is raised by 2, from z = 10 to 12, while the other
    // is lowered to 8 and pushed out from radius 20 to 22.
    EXPECT_NEAR(band.vertices[0].position[2], 12.0f, 1e-4f);
    EXPECT_NEAR(band.vertices[1].position[1], 22.0f, 1e-4f);
    EXPECT_NEAR(band.vertices[1].position[2], 8.0f, 1e-4f);

    Mesh().ClearDraws();
    const Vector points[3] = {Vector(100.0f, 0.0f, 0.0f), Vector(100.0f, 50.0f, 0.0f),
                              Vector(100.0f, 50.0f, 50.0f)};
    BeamShape_Spline(m_params, points, 3, m_model, 4.0f);
    ASSERT_EQ(Mesh().DrawCount(), 2);                           // the strip and the halo
    EXPECT_EQ(Mesh().DrawAt(0).vertices.size(), 2u * 4u * 2u);  // (5 - 1) x (3 - 1) points
    EXPECT_EQ(m_material->Var("$spriteRenderMode")->GetIntValue(), 3);

    Mesh().ClearDraws();
    // The points are linked from the newest to the oldest, with falling die times. The last one's
    // next pointer is left alone and must be null by default, as it ends the list.
    BeamTrailPoint trail[3];
    trail[0].position = Vector(100.0f, 0.0f, 0.0f);
    trail[0].dieTime = 2.0f;
    trail[0].next = &trail[1];
    trail[1].position = Vector(100.0f, 10.0f, 0.0f);
    trail[1].dieTime = 1.5f;
    trail[1].next = &trail[2];
    trail[2].position = Vector(100.0f, 20.0f, 0.0f);
    trail[2].dieTime = 1.0f;
    // The lifetime is 2 and the time now is 1, so the points have 1, 0.5 and 0 left to live.
    BeamShape_Trail(m_params, trail, 2.0f, 1.0f);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& quads = Mesh().DrawAt(0);
    // Three points make two stretches, and each is drawn as a quad of its own with four vertices.
    ASSERT_EQ(quads.vertices.size(), 8u);
    // Half of 255 is 127.5, and here the fraction is dropped.
    EXPECT_EQ(quads.vertices[0].Blue(), 127);  // (2 - 1) / 2 of full blue
    EXPECT_EQ(quads.vertices[7].Blue(), 0);    // the last point is black
}

TEST_F(BeamShapes, DrawingEachShapeAgainAllocatesNothing) {
    const Vector points[3] = {Vector(100.0f, 0.0f, 0.0f), Vector(100.0f, 50.0f, 0.0f),
                              Vector(100.0f, 50.0f, 50.0f)};
    BeamTrailPoint trail[2];
    trail[0].position = Vector(100.0f, 0.0f, 0.0f);
    trail[0].next = &trail[1];
    trail[1].position = Vector(100.0f, 10.0f, 0.0f);
    m_params.segments = 40;
    m_params.amplitude = 1.0f;
    m_params.startWidth = 10.0f;
    // Clears the mesh at its start, so the draw count afterwards is that of a single pass and the
    // two passes can be compared.
    auto drawAll = [&] {
        Mesh().ClearDraws();
        BeamShape_ForkedLine(m_params, Vector(100.0f, 0.0f, 0.0f), Vector(0.0f, 200.0f, 0.0f));
        BeamShape_NoisyLine(m_params, Vector(100.0f, 0.0f, 0.0f), Vector(0.0f, 200.0f, 0.0f));
        BeamShape_Spline(m_params, points, 3, m_model, 4.0f);
        BeamShape_Disk(m_params, Vector(), Vector(0.0f, 0.0f, 20.0f));
        BeamShape_Cylinder(m_params, Vector(), Vector(0.0f, 0.0f, 20.0f));
        BeamShape_Ring(m_params, m_noise, &CViewRenderBeams::FillFractalNoise, Vector(200.0f, 0.0f, 0.0f),
                       Vector(0.0f, 100.0f, 0.0f));
        BeamShape_Trail(m_params, trail, 1.0f, 0.0f);
        BeamShape_Curve(m_params, points[0], points[1], points[2]);
        BeamShape_Halo(m_model, 0.0f, 3, points[0], 4.0f, m_params.color, 1.0f);
    };
    // Turned off so that the fake material's own record of lookups does not add allocations to the
    // count.
    m_material->RecordLookups(false);
    // The first pass may allocate, since buffers and lookups that are kept get set up in it. Only
    // the second has to do without.
    drawAll();
    const int32_t draws = Mesh().DrawCount();
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    drawAll();
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs, before);
    // The same number of draws shows that the second pass did all the work again and did not save
    // allocations by skipping a shape.
    EXPECT_EQ(Mesh().DrawCount(), draws);
    // Nine shapes are called, so fewer than nine draws would mean that one of them drew nothing
    // and was not tested.
    EXPECT_GE(draws, 9);
}

}  // namespace
