// The client-side effect list and its four kinds of effect: what the list
// keeps, draws and lets go of; the quads each kind writes into the host's
// mesh log; and the records the queue calls refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effectslistfixture.h"
#include "render/meshwriter.h"
#include "support/testsupport.h"

namespace {

using qmtest::PositionOf;

// NaN fails every ordered comparison, so a check such as life <= 0 lets it through, and infinity
// passes as a large positive number. The refusal test feeds both to the queue calls.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An effect that notes what the list does to it.
struct ProbeLog {
    // Holds events in the order they happen, so one vector comparison checks order, count and
    // absence of extra calls together.
    std::vector<std::string> events;
};

// The probe keeps a reference to the log and writes to it even from its destructor. The log must
// therefore outlive the probe: a test has to empty the list, or have the probe refused, before its
// log goes out of scope.
class Probe final : public CClientSideEffect {
public:
    Probe(const char* name, ProbeLog& log, int32_t framesToLive)
        : CClientSideEffect(name), m_log(log), m_frames(framesToLive) {}
    ~Probe() override { m_log.events.push_back(std::string("delete ") + m_pszName); }
    void Draw(double) override {
        // The countdown runs on draws and ignores the frame time. A probe given 1 is active until
        // its first draw and inactive straight after it, which lets a test choose the exact frame
        // of removal.
        --m_frames;
        m_log.events.push_back(std::string("draw ") + m_pszName);
    }
    bool IsActive() override { return m_frames > 0; }
    // Logged apart from the destructor so that the tests can tell that the list calls Destroy
    // first and deletes afterwards, once each.
    void Destroy() override { m_log.events.push_back(std::string("destroy ") + m_pszName); }

private:
    ProbeLog& m_log;
    int32_t m_frames;
};

class EffectsListTest : public qmtest::EffectsListFixture {};

// ---------------------------------------------------------------------------
// The list

TEST_F(EffectsListTest, DrawsLastToFirstAndRemovesAnExpiredEffectAfterItsLastDraw) {
    // Frames left start as a 1, b 3, c 2. After the first frame they are a 0, b 2, c 1, and after
    // the second b 1, c 0.
    ProbeLog log;
    g_pEffectsList->AddEffect(new Probe("a", log, 1));
    g_pEffectsList->AddEffect(new Probe("b", log, 3));
    g_pEffectsList->AddEffect(new Probe("c", log, 2));
    g_pEffectsList->AddEffect(nullptr);  // ignored
    // A count of 3 after four calls shows that the null pointer took no place.
    ASSERT_EQ(List().Count(), 3);

    g_pEffectsList->DrawEffects(0.1);
    // "a" expires in its first frame: drawn, then destroyed and deleted;
    // "c" takes its place but was drawn already, so it is not drawn twice.
    EXPECT_EQ(log.events, (std::vector<std::string>{"draw c", "draw b", "draw a", "destroy a", "delete a"}));
    ASSERT_EQ(List().Count(), 2);
    // The last effect fills the gap, so removal does not keep the order: {a, b, c} becomes {c, b}.
    // The next frame, again last to first, therefore draws b before c.
    EXPECT_STREQ(List().EffectAt(0)->GetName(), "c");

    log.events.clear();
    g_pEffectsList->DrawEffects(0.1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"draw b", "draw c", "destroy c", "delete c"}));

    log.events.clear();
    // The probe b still has a frame left here. Emptying the list destroys and deletes it without a
    // further draw and without asking whether it is active.
    g_pEffectsList->RemoveAllEffects();
    EXPECT_EQ(log.events, (std::vector<std::string>{"destroy b", "delete b"}));
    EXPECT_EQ(List().Count(), 0);
}

TEST_F(EffectsListTest, TheEffectPastTheLastPlaceIsRefusedWithAMessageAndDeleted) {
    // Fills the list with real lines, each holding one reference to the material. Their 60 second
    // life keeps them from expiring in the short frame drawn below.
    for (int32_t i = 0; i < CEffectsList::kMaxEffects; ++i)
        FX_QueueDiscreetLine(Vector(100, 0, 0), Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 60.0f,
                             "effects/spark");
    ASSERT_EQ(List().Count(), CEffectsList::kMaxEffects);
    EXPECT_EQ(Refs(m_spark), CEffectsList::kMaxEffects);

    ProbeLog log;
    // Capturing starts once the list is full, so the single line expected below can come from the
    // refused probe alone.
    qmtest::SpewCapture spew;
    g_pEffectsList->AddEffect(new Probe("Spark ring", log, 5));
    EXPECT_EQ(spew.Text(SpewType::DevWarning), "No room for effect Spark ring\n");
    ASSERT_EQ(spew.Lines().size(), 1u);
    EXPECT_EQ(spew.Lines()[0].level, 1);
    // The list owns an effect from the moment AddEffect is called, even when it refuses it. A
    // caller must not delete or use the pointer afterwards. No draw event appears, since the probe
    // was never listed.
    EXPECT_EQ(log.events, (std::vector<std::string>{"destroy Spark ring", "delete Spark ring"}));

    // A refused line lets go of the material it found.
    FX_QueueDiscreetLine(Vector(100, 0, 0), Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 60.0f, "effects/spark");
    // The count stays where it was: had the refused line kept its reference, it would now be one
    // higher.
    EXPECT_EQ(Refs(m_spark), CEffectsList::kMaxEffects);

    // Those already listed keep drawing, one mesh each.
    DrawFrame(0.1);
    EXPECT_EQ(Mesh().DrawCount(), CEffectsList::kMaxEffects);
    EXPECT_EQ(List().Count(), CEffectsList::kMaxEffects);

    g_pEffectsList->RemoveAllEffects();
    EXPECT_EQ(Refs(m_spark), 0);
}

// ---------------------------------------------------------------------------
// Quads

TEST_F(EffectsListTest, AQuadTurnsThroughA16BitYawAndDrawsRotatedByIt) {
    const Vector origin(200, 0, 0);
    // Both scales are 10 and both alphas 1, so the two quads queued through this differ in nothing
    // but yaw and yaw speed.
    const auto queue = [&](float yaw, float yawSpeed) {
        FX_QueueQuad(origin, Vector(-1, 0, 0), 10.0f, 10.0f, 0.0f, 1.0f, 1.0f, 0.0f, yaw, yawSpeed,
                     Vector(1, 0.5f, 0), 4.0f, "effects/spark", 0);
    };
    queue(0.0f, 0.0f);
    DrawFrame(1.0);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // Taken as an offset from the origin and kept by value, because the next DrawFrame replaces
    // the logged meshes. It is the baseline for measuring the turn.
    const Vector unturned = PositionOf(Mesh().DrawAt(0).vertices[0]) - origin;
    g_pEffectsList->RemoveAllEffects();

    // 350 degrees plus 20 degrees a second for one second passes a full turn, so this covers the
    // wrap as well as the rounding to 16-bit steps.
    queue(350.0f, 20.0f);
    DrawFrame(1.0);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // The cast is unchecked. It holds because the list was emptied above and its sole entry is the
    // quad just queued.
    auto* quad = static_cast<CFXQuad*>(List().EffectAt(0));
    // 370 degrees as 16-bit units: 67356, less a whole turn 1820.
    EXPECT_FLOAT_EQ(quad->Data().m_flYaw, 1820.0f * 0.0054931640625f);

    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    EXPECT_EQ(draw.kind, MATERIAL_TRIANGLES);
    EXPECT_EQ(draw.material, m_spark);
    ASSERT_EQ(draw.vertices.size(), 4u);
    ASSERT_EQ(draw.indexes.size(), 6u);
    const Vector turned = PositionOf(draw.vertices[0]) - origin;
    // Corners lie half the scale along both axes: 5 * sqrt(2) out.
    EXPECT_NEAR(std::sqrt(DotProduct(turned, turned)), 5.0f * std::sqrt(2.0f), 1e-3f);
    // Dividing by the squared length of one vector gives the cosine because both corners are
    // equally far from the origin. The angle expected is 1820 steps of 360 / 65536 degrees,
    // 9.99756 and not 10.
    const float cosine = DotProduct(turned, unturned) / DotProduct(unturned, unturned);
    EXPECT_NEAR(std::acos(cosine) * 180.0f / 3.14159265f, 9.99756f, 1e-2f);
    // Both draw in the plane facing the normal.
    EXPECT_NEAR(turned.x, 0.0f, 1e-4f);

    const float tex[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        const host::FakeMeshVertex& v = draw.vertices[static_cast<size_t>(i)];
        EXPECT_EQ(v.texCoord[0][0], tex[i][0]) << i;
        EXPECT_EQ(v.texCoord[0][1], tex[i][1]) << i;
        // Packed as alpha, red, green, blue from the top byte down. Green 0.5 is 127.5 of 255 and
        // comes out as 0x80, rounded up, whereas the moving line further down cuts its alpha.
        EXPECT_EQ(v.color, 0xFFFF8000u) << i;  // r 1, g 0.5, b 0, alpha 1
        EXPECT_EQ(v.normal[0], -1.0f);
    }
}

TEST_F(EffectsListTest, AQuadsAlphaRampsAndIsHeldToOneAndItsScaleRampsOverItsLife) {
    FX_QueueQuad(Vector(200, 0, 0), Vector(-1, 0, 0), 2.0f, 12.0f, 0.0f, 0.5f, 3.0f, 0.0f, 0.0f, 0.0f,
                 Vector(1, 1, 1), 1.0f, "effects/spark", 0);
    struct Step {
        // Time added by this frame, not the total elapsed. The steps act on one and the same quad,
        // so their order matters: 0.1 and then 0.8 make 0.9.
        double frameTime;
        uint8_t alpha;
        float halfDiagonal;
    };
    // Elapsed 0.1: alpha 0.75, scale 3; elapsed 0.9: alpha 2.75 held to 1,
    // scale 11.
    const Step steps[] = {{0.1, 191, 1.5f * std::sqrt(2.0f)}, {0.8, 255, 5.5f * std::sqrt(2.0f)}};
    for (const Step& step : steps) {
        DrawFrame(step.frameTime);
        ASSERT_EQ(Mesh().DrawCount(), 1);
        const host::FakeMeshVertex& v = Mesh().DrawAt(0).vertices[0];
        EXPECT_EQ(v.Alpha(), step.alpha) << step.frameTime;
        const Vector corner = PositionOf(v) - Vector(200, 0, 0);
        EXPECT_NEAR(std::sqrt(DotProduct(corner, corner)), step.halfDiagonal, 1e-3f) << step.frameTime;
    }
    // Elapsed past the life: drawn in its last frame, then gone with its
    // reference.
    DrawFrame(0.2);
    // The total is now 1.1 against a life of 1. The expiry check follows the draw, so the mesh is
    // still written in the frame that removes the quad.
    EXPECT_EQ(Mesh().DrawCount(), 1);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Refs(m_spark), 0);
}

// ---------------------------------------------------------------------------
// Static lines

TEST_F(EffectsListTest, AStaticLineFacesTheViewWithTheTextureLayoutItsFlagsChoose) {
    struct Case {
        uint32_t flags;
        float tex[4][2];
    };
    // The horizontal flag mirrors the first coordinate alone, while the vertical flag mirrors
    // both: (1, 1) becomes (0, 0). With both set the horizontal layout is used, so the last row
    // equals the second.
    const Case cases[] = {
        {0, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
        {FXSTATICLINE_FLIP_HORIZONTAL, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
        {FXSTATICLINE_FLIP_VERTICAL, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {FXSTATICLINE_FLIP_HORIZONTAL | FXSTATICLINE_FLIP_VERTICAL, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        g_pEffectsList->AddEffect(
            new CFXStaticLine("Line", Vector(100, -10, 0), Vector(100, 10, 0), 2.0f, 1.0f, "effects/spark", c.flags));
        DrawFrame(0.1);
        ASSERT_EQ(Mesh().DrawCount(), 1);
        const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
        ASSERT_EQ(draw.vertices.size(), 4u);
        // The side is across the line and the line of sight: straight down.
        EXPECT_VEC_NEAR(PositionOf(draw.vertices[0]), 100, -10, 1, 1e-4f);
        // The width of 2 is the full width here, 1 to either side of the line. Travelling and
        // moving lines instead reach their whole width to each side.
        EXPECT_VEC_NEAR(PositionOf(draw.vertices[1]), 100, -10, -1, 1e-4f);
        EXPECT_VEC_NEAR(PositionOf(draw.vertices[2]), 100, 10, -1, 1e-4f);
        EXPECT_VEC_NEAR(PositionOf(draw.vertices[3]), 100, 10, 1, 1e-4f);
        for (int32_t i = 0; i < 4; ++i) {
            const host::FakeMeshVertex& v = draw.vertices[static_cast<size_t>(i)];
            EXPECT_EQ(v.texCoord[0][0], c.tex[i][0]) << i;
            EXPECT_EQ(v.texCoord[0][1], c.tex[i][1]) << i;
            EXPECT_EQ(v.color, 0xFFFFFFFFu);
            EXPECT_NEAR(v.normal[2], -1.0f, 1e-5f);
        }
        // Each case needs an empty list, or the line before it would add a second mesh to the next
        // frame.
        g_pEffectsList->RemoveAllEffects();
    }
    EXPECT_EQ(Refs(m_spark), 0);
}

// ---------------------------------------------------------------------------
// Travelling lines

TEST_F(EffectsListTest, ATravellingLineWaitsAtTheMuzzleThenRunsAndStopsAtItsClipLength) {
    // At 0 a streak is one quad of four vertices at its given width. The glow test below leaves
    // this call out and gets eight.
    tracer_extra.SetString("0");
    FX_QueueDiscreetLine(Vector(100, -200, 0), Vector(0, 1, 0), 1000.0f, 100.0f, 300.0f, 1.0f, 0.5f,
                         "effects/spark");
    // Elapsed 0: head and tail at the start, nothing to draw, still listed.
    DrawFrame(0.0);
    // Nothing is drawn because the head has not left the start, not because the streak has no
    // length: the next test draws one of no length further along.
    EXPECT_EQ(Mesh().DrawCount(), 0);
    ASSERT_EQ(List().Count(), 1);

    DrawFrame(0.1);  // head 100 along, tail at the start
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    ASSERT_EQ(draw.vertices.size(), 4u);
    EXPECT_VEC_NEAR(PositionOf(draw.vertices[0]), 100, -200, 1, 1e-4f);
    EXPECT_VEC_NEAR(PositionOf(draw.vertices[1]), 100, -200, -1, 1e-4f);
    EXPECT_VEC_NEAR(PositionOf(draw.vertices[2]), 100, -100, -1, 1e-4f);
    EXPECT_VEC_NEAR(PositionOf(draw.vertices[3]), 100, -100, 1, 1e-4f);
    // The second coordinate is 0 at the tail and grows towards the head, reaching 1 when the full
    // length of 100 is showing.
    const float tex[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(draw.vertices[static_cast<size_t>(i)].texCoord[0][0], tex[i][0]) << i;
        EXPECT_FLOAT_EQ(draw.vertices[static_cast<size_t>(i)].texCoord[0][1], tex[i][1]) << i;
        EXPECT_EQ(draw.vertices[static_cast<size_t>(i)].color, 0xFFFFFFFFu);
    }

    DrawFrame(0.15);  // head 250, tail 150: the whole texture along it
    ASSERT_EQ(Mesh().DrawCount(), 1);
    EXPECT_VEC_NEAR(PositionOf(Mesh().DrawAt(0).vertices[0]), 100, -50, 1, 1e-3f);
    EXPECT_FLOAT_EQ(Mesh().DrawAt(0).vertices[2].texCoord[0][1], 1.0f);

    DrawFrame(0.1);  // head 350 held at 300, tail 250
    ASSERT_EQ(Mesh().DrawCount(), 1);
    EXPECT_VEC_NEAR(PositionOf(Mesh().DrawAt(0).vertices[2]), 100, 100, -1, 1e-3f);
    // Drawn length over full length: (300 - 250) / 100 = 0.5. The clip stops the head while the
    // tail runs on, so the streak shortens and shows less of its texture.
    EXPECT_FLOAT_EQ(Mesh().DrawAt(0).vertices[2].texCoord[0][1], 0.5f);

    DrawFrame(0.2);  // remaining below 0: drawn, then removed
    // At 0.55 seconds head and tail would be at 550 and 450, so both are held at 300. The streak
    // has shrunk to nothing but still writes a mesh.
    EXPECT_EQ(Mesh().DrawCount(), 1);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Refs(m_spark), 0);
}

TEST_F(EffectsListTest, ATravellingLineOfNoLengthDividesItsTextureByAHundredth) {
    tracer_extra.SetString("0");
    // At 0.1 seconds the line has run 100, beyond its clip of 50, so both ends meet there. A 0 / 0
    // would give NaN, which equals nothing, and the comparison with 0 below would fail.
    FX_QueueDiscreetLine(Vector(100, 0, 0), Vector(0, 1, 0), 1000.0f, 0.0f, 50.0f, 1.0f, 1.0f, "effects/spark");
    DrawFrame(0.1);  // head and tail both held at 50
    ASSERT_EQ(Mesh().DrawCount(), 1);
    // 0 / 0.01, not 0 / 0: a number, so the streak's texture stays put.
    for (const host::FakeMeshVertex& v : Mesh().DrawAt(0).vertices) EXPECT_EQ(v.texCoord[0][1], 0.0f);
}

TEST_F(EffectsListTest, WithTracerExtraAThinFarStreakIsWidenedToHalfAPixelAndDimmedWithAGlow) {
    // The screen size must be set before drawing, since pixel widths derive from it: 0.5 * 512 /
    // 1000 = 0.256, with 512 being half of 1024.
    ConnectScreen(1024, 768);
    struct Case {
        float depth;       // of the tail along the view
        float width;
        float halfWidth;   // drawn: core half, glow twice it
        // The glow has a quarter of the core's brightness. 0.3024 * 255 = 77.1 gives 77 and a
        // quarter of it 19; 255 / 4 = 63.75 rounds to 64.
        uint8_t core, glow;
    };
    // 0.5 wide at 1000 units on a 1024-pixel screen is 0.256 pixels: alpha
    // (0.256 - 0.25) * 0.4 + 0.3 = 0.3024, width 1000 / 512 * 0.5.
    // At 100 units it is 2.56 pixels and keeps its width at full grey.
    const Case cases[] = {{1000.0f, 0.5f, 0.9765625f, 77, 19}, {100.0f, 0.5f, 0.5f, 255, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        FX_QueueDiscreetLine(Vector(c.depth, -50, 0), Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, c.width, 1.0f,
                             "effects/spark");
        DrawFrame(0.05);  // head 50, tail at the start
        ASSERT_EQ(Mesh().DrawCount(), 1);
        const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
        ASSERT_EQ(draw.vertices.size(), 8u);
        ASSERT_EQ(draw.indexes.size(), 12u);
        // Vertices 0 to 3 are the core and 4 to 7 the glow. The line lies at height 0, so the
        // height of a quad's first vertex is its half width.
        EXPECT_NEAR(PositionOf(draw.vertices[0]).z, c.halfWidth, 1e-4f);
        EXPECT_NEAR(PositionOf(draw.vertices[4]).z, 2.0f * c.halfWidth, 1e-4f);
        for (int32_t i = 0; i < 8; ++i) {
            const host::FakeMeshVertex& v = draw.vertices[static_cast<size_t>(i)];
            const uint8_t grey = i < 4 ? c.core : c.glow;
            // Dimming goes into the colour channels while alpha stays at 255.
            EXPECT_EQ(v.color, MeshPackColor(grey, grey, grey, 255)) << i;
            EXPECT_EQ(v.texCoord[0][0], draw.vertices[static_cast<size_t>(i % 4)].texCoord[0][0]);
        }
        g_pEffectsList->RemoveAllEffects();
    }
}

// ---------------------------------------------------------------------------
// Moving lines

TEST_F(EffectsListTest, AMovingLineCarriesItsEndsAndRampsWidthAndTruncatedAlpha) {
    // A material other than the fixture's spark, so the check on the drawn material shows that it
    // came from the record.
    host::FakeMaterial* ring = m_engine.materialSystem.AddMaterial("effects/bluespark");
    FXLineData data;
    data.m_vecStart = Vector(100, 0, 0);
    data.m_vecEnd = Vector(100, 10, 0);
    data.m_vecStartVelocity = Vector(0, 0, 10);
    data.m_flStartAlpha = 1.0f;
    data.m_flEndAlpha = 0.0f;
    data.m_flStartWidth = 2.0f;
    data.m_flEndWidth = 4.0f;
    data.m_flLifeTime = 2.0f;
    data.m_flElapsed = 5.0f;  // the effect starts its own clock
    data.m_pMaterial = ring;
    // The queue call takes over one reference with the record, so the caller must add it first.
    // The effect gives it back on expiry, which brings the count to 0 at the end.
    ring->IncrementReferenceCount();
    FX_QueueLine(data);
    ASSERT_EQ(List().Count(), 1);
    EXPECT_STREQ(List().EffectAt(0)->GetName(), "Line");

    DrawFrame(1.0);  // start moved to (100, 0, 10); half-way: width 3, alpha 0.5
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    EXPECT_EQ(draw.material, ring);
    ASSERT_EQ(draw.vertices.size(), 4u);
    // The first two vertices lie on opposite sides of the start point, so half their sum is the
    // point itself, here moved 10 up by one second of its velocity.
    const Vector start = PositionOf(draw.vertices[0]) + PositionOf(draw.vertices[1]);
    EXPECT_VEC_NEAR(start * 0.5f, 100, 0, 10, 1e-4f);
    const Vector across = PositionOf(draw.vertices[1]) - PositionOf(draw.vertices[0]);
    // Width 2 + (4 - 2) * 0.5 = 3 is laid off to each side, making 6 across.
    EXPECT_NEAR(std::sqrt(DotProduct(across, across)), 6.0f, 1e-4f);
    for (const host::FakeMeshVertex& v : draw.vertices) EXPECT_EQ(v.color, 0x7FFFFFFFu);  // 127.5 cut to 127

    DrawFrame(1.0);  // elapsed 2: its last frame
    EXPECT_EQ(Mesh().DrawCount(), 1);
    // Elapsed time equal to the life already counts as expired; it need not exceed it.
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(ring->References(), 0);
}

// ---------------------------------------------------------------------------
// Refused records

TEST_F(EffectsListTest, RecordsThatWouldNeverExpireOrDivideByZeroAreNotQueued) {
    const Vector o(100, 0, 0);
    const Vector n(-1, 0, 0);
    struct QuadCase {
        const char* what;
        Vector origin;
        float startScale, life;
    };
    // Past 4096 s a frame's millisecond no longer moves a float clock.
    const QuadCase quads[] = {{"life 0", o, 1, 0.0f},          {"negative life", o, 1, -1.0f},
                              {"life NaN", o, 1, kNaN},        {"endless life", o, 1, kInf},
                              {"a life the clock cannot count down", o, 1, 1.0e9f},
                              {"origin NaN", Vector(kNaN, 0, 0), 1, 1.0f},
                              {"scale infinite", o, kInf, 1.0f}};
    for (const QuadCase& c : quads) {
        FX_QueueQuad(c.origin, n, c.startScale, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, Vector(1, 1, 1), c.life,
                     "effects/spark", 0);
        // The same bad values go through the overload that takes a record. There the caller has
        // already added a reference, so a refusal must release it or the material would leak.
        FXQuadData record;
        record.m_vecOrigin = c.origin;
        record.m_flStartScale = c.startScale;
        record.m_flLifeTime = c.life;
        record.m_pMaterial = m_spark;
        m_spark->IncrementReferenceCount();
        FX_QueueQuad(record);
        EXPECT_EQ(List().Count(), 0) << c.what;
        EXPECT_EQ(Refs(m_spark), 0) << c.what << ": the record's reference is let go";
    }

    FXLineData line;
    // This record is reused for all the line cases. Each call uses up one reference even when it
    // refuses, hence the increment before every call.
    line.m_vecEnd = Vector(0, 10, 0);
    line.m_pMaterial = m_spark;
    for (float life : {0.0f, kNaN, kInf}) {
        line.m_flLifeTime = life;
        m_spark->IncrementReferenceCount();
        FX_QueueLine(line);
    }
    // The life is made valid again so that the infinite start is the sole reason for this refusal.
    line.m_flLifeTime = 1.0f;
    line.m_vecStart = Vector(0, kInf, 0);
    m_spark->IncrementReferenceCount();
    FX_QueueLine(line);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Refs(m_spark), 0);

    FX_QueueDiscreetLine(o, Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, kInf, "effects/spark");
    // Just over the limit. The 4096.0 queued at the end of this test is accepted, so the limit
    // itself is allowed.
    FX_QueueDiscreetLine(o, Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 4096.5f, "effects/spark");
    FX_QueueDiscreetLine(o, Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 0.0f, "effects/spark");
    FX_QueueDiscreetLine(Vector(0, kNaN, 0), Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 1.0f, "effects/spark");
    FX_QueueDiscreetLine(o, Vector(0, 1, 0), kNaN, 50.0f, 0.0f, 1.0f, 1.0f, "effects/spark");
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Refs(m_spark), 0);

    // The same calls with sound values are queued.
    FX_QueueQuad(o, n, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, Vector(1, 1, 1), 1.0f, "effects/spark", 0);
    // With the start finite again and the life still 1, the record that was refused above is now
    // accepted.
    line.m_vecStart = Vector();
    m_spark->IncrementReferenceCount();
    FX_QueueLine(line);
    FX_QueueDiscreetLine(o, Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 4096.0f, "effects/spark");
    EXPECT_EQ(List().Count(), 3);
    // One reference for each listed effect, whether the call found the material by name or was
    // handed it in a record.
    EXPECT_EQ(Refs(m_spark), 3);
}

}  // namespace
