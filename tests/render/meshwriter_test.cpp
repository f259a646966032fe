// The mesh writer and the beam strip against the host's mesh, whose locked
// memory and draws the tests read back: the room each primitive kind locks,
// the indexes generated at End, colour packing, runs of vertices and of
// indexes, attributes a mesh lacks, writes outside the locked room, and the
// strip's vertices, normals and appended indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/fakemesh.h"
#include "math/mathlib.h"
#include "render/beamsegdraw.h"
#include "render/meshwriter.h"
#include "render/viewrender.h"
#include "support/testsupport.h"
#include "trellis/trellis.h"

namespace {

// n means something different per kind: vertices for points, loops and polygons, primitives for
// the others. So 4 triangles in a strip need 4 + 2 = 6 vertices, a strip of 4 lines needs 5
// vertices and 4 * 2 = 8 indexes, a polygon of 5 needs 3 * (5 - 2) = 9 indexes, and 3 quads need
// 12 vertices and 18 indexes.
struct KindCase {
    MaterialPrimitiveType_t kind;
    int32_t n;
    int32_t lockedVertices;
    int32_t lockedIndexes;
    // Line strips and loops are drawn as plain lines, polygons and quads as triangles, so their
    // indexes have to spell out each primitive.
    MaterialPrimitiveType_t drawnAs;
    int32_t written;    // vertices written before End
    int32_t indexUsed;  // index count handed to the mesh at End
};

TEST(MeshWriter, BeginLocksTheRoomOfEachKindAndEndUsesTheIndexesOfWhatWasWritten) {
    const KindCase cases[] = {
        {MATERIAL_POINTS, 5, 5, 5, MATERIAL_POINTS, 5, 5},
        {MATERIAL_LINES, 3, 6, 6, MATERIAL_LINES, 6, 6},
        {MATERIAL_TRIANGLES, 2, 6, 6, MATERIAL_TRIANGLES, 6, 6},
        {MATERIAL_TRIANGLE_STRIP, 4, 6, 6, MATERIAL_TRIANGLE_STRIP, 6, 6},
        {MATERIAL_LINE_STRIP, 4, 5, 8, MATERIAL_LINES, 5, 8},
        {MATERIAL_LINE_LOOP, 5, 5, 10, MATERIAL_LINES, 5, 10},
        {MATERIAL_POLYGON, 5, 5, 9, MATERIAL_TRIANGLES, 5, 9},
        {MATERIAL_QUADS, 3, 12, 18, MATERIAL_TRIANGLES, 8, 12},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        host::FakeMesh mesh;
        CMeshWriter writer;
        writer.Begin(&mesh, c.kind, c.n);
        EXPECT_EQ(mesh.LockedVertices(), c.lockedVertices);
        EXPECT_EQ(mesh.LockedIndexes(), c.lockedIndexes);
        EXPECT_EQ(mesh.Kind(), c.drawnAs);
        // The quad row stops at 8 of its 12 vertices: End must count the indexes from what was
        // written, 2 quads * 6 = 12, not from the 18 locked.
        for (int32_t i = 0; i < c.written; ++i) {
            writer.Position(static_cast<float>(i), 0.0f, 0.0f);
            writer.AdvanceVertex();
        }
        // The first flag asks for a print, the second for a draw; the mesh is notified of the
        // written data once.
        writer.End(false, true);
        EXPECT_EQ(mesh.UnlockedVertices(), c.written);
        EXPECT_EQ(mesh.UnlockedIndexes(), c.indexUsed);
        EXPECT_EQ(mesh.Notifications(), 1);
        ASSERT_EQ(mesh.DrawCount(), 1);
        EXPECT_FALSE(writer.IsWriting());
    }
}

TEST(MeshWriter, GeneratedIndexesFollowTheKindFromTheFirstLockedVertex) {
    struct IndexCase {
        MaterialPrimitiveType_t kind;
        int32_t n;
        int32_t written;
        std::vector<uint16_t> indexes;  // with the lock starting at mesh vertex 20
    };
    // Worked out for a base of 20: a 4-corner polygon is a fan round its first vertex, 0 1 2 and 0
    // 2 3, giving 20 21 22 20 22 23; a loop of 3 ends with the line from 22 to 20 that closes it.
    const IndexCase cases[] = {
        {MATERIAL_LINE_STRIP, 3, 4, {20, 21, 21, 22, 22, 23}},
        {MATERIAL_LINE_LOOP, 3, 3, {20, 21, 21, 22, 22, 20}},
        {MATERIAL_POLYGON, 4, 4, {20, 21, 22, 20, 22, 23}},
        {MATERIAL_QUADS, 2, 8, {20, 21, 22, 20, 22, 23, 24, 25, 26, 24, 26, 27}},
        {MATERIAL_TRIANGLES, 1, 3, {20, 21, 22}},
        {MATERIAL_POINTS, 2, 2, {}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        host::FakeMesh mesh;
        mesh.SetNextFirstVertex(20);
        CMeshWriter writer;
        writer.Begin(&mesh, c.kind, c.n);
        for (int32_t i = 0; i < c.written; ++i) writer.AdvanceVertex();
        writer.End(false, true);
        ASSERT_EQ(mesh.DrawCount(), 1);
        // Points still draw with an index count of 2, but nothing fills the slots, so they read as
        // zeroes instead of 20 and 21, and the table's empty list isn't used.
        if (c.kind == MATERIAL_POINTS) {
            // Points draw as they are: no generator runs.
            EXPECT_EQ(mesh.DrawAt(0).indexes, std::vector<uint16_t>({0, 0}));
        } else {
            EXPECT_EQ(mesh.DrawAt(0).indexes, c.indexes);
        }
    }
}

TEST(MeshWriter, ColoursPackAlphaRedGreenBlueRoundingHalvesToEven) {
    // packed is 0xAARRGGBB. For 1, 0.5, 0, 1 that makes FF FF 80 00: each channel is multiplied by
    // 255, rounded and kept as one byte.
    struct ColorCase {
        float r, g, b, a;
        uint32_t packed;
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const ColorCase cases[] = {
        // 127.5 goes to the even neighbour 128, 382.5 to 382 (low byte 0x7E).
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF8000u},
        {1.5f, 0.5f, 0.0f, 0.0f, 0x007E8000u},
        // Not clamped: 2 x 255 = 510 keeps its low byte 0xFE, -1 x 255 gives 0x01.
        {2.0f, -1.0f, 0.0f, 1.0f, 0xFFFE0100u},
        // Huge and non-finite inputs are defined.
        {nan, inf, -inf, 1.0e20f, 0x00000000u},
    };
    for (const ColorCase& c : cases) {
        host::FakeMesh mesh;
        CMeshWriter writer;
        writer.Begin(&mesh, MATERIAL_POINTS, 3);
        writer.Color4f(c.r, c.g, c.b, c.a);
        writer.AdvanceVertex();
        writer.Color3f(1.0f, 0.5f, 0.0f);
        writer.AdvanceVertex();
        writer.Color4ub(1, 2, 3, 4);
        writer.AdvanceVertex();
        writer.End(false, false);
        EXPECT_EQ(mesh.Vertex(0).color, c.packed) << std::hex << mesh.Vertex(0).color;
        EXPECT_EQ(mesh.Vertex(1).color, 0xFFFF8000u);
        EXPECT_EQ(mesh.Vertex(2).color, 0x04010203u);
    }
}

TEST(MeshWriter, AttributesLandInTheirVertexAndAppendedIndexesStopGeneration) {
    host::FakeMesh mesh;
    // Starting at mesh vertex 4 separates the writer's own numbering from the mesh's: its vertex 2
    // is mesh vertex 6.
    mesh.SetNextFirstVertex(4);
    CMeshWriter writer;
    writer.Begin(&mesh, MATERIAL_TRIANGLES, 1);
    for (int32_t i = 0; i < 3; ++i) {
        const float f = static_cast<float>(i);
        writer.Position(f, f + 1.0f, f + 2.0f);
        writer.Normal(Vector(0.0f, 0.0f, f));
        writer.TexCoord2f(0, f, -f);
        writer.TexCoord2f(3, 10.0f + f, 0.0f);
        writer.TangentS(Vector(f, 0.0f, 0.0f));
        writer.TangentT(Vector(0.0f, f, 0.0f));
        writer.AdvanceVertex();
    }
    // Indexes are given relative to the first locked vertex, and 4 is added to each. The reversed
    // order 6, 5, 4 can't come from the generator, which would give 4, 5, 6.
    writer.Index(2);
    writer.Index(1);
    writer.Index(0);
    writer.End(true, true);
    EXPECT_EQ(mesh.Prints(), 1);
    ASSERT_EQ(mesh.DrawCount(), 1);
    const host::FakeMeshDraw& draw = mesh.DrawAt(0);
    EXPECT_EQ(draw.indexes, std::vector<uint16_t>({6, 5, 4}));
    // The draw's copy starts at mesh vertex 0, so it holds the 4 unused vertices as well as the 3
    // written.
    ASSERT_EQ(draw.vertices.size(), 7u);
    // The last vertex, written with i = 2: position y is 2 + 1 = 3, and x of texture coordinate 3
    // is 10 + 2 = 12.
    const host::FakeMeshVertex& v = draw.vertices[6];
    EXPECT_EQ(v.position[1], 3.0f);
    EXPECT_EQ(v.normal[2], 2.0f);
    EXPECT_EQ(v.texCoord[0][1], -2.0f);
    EXPECT_EQ(v.texCoord[3][0], 12.0f);
    EXPECT_EQ(v.tangentS[0], 2.0f);
    EXPECT_EQ(v.tangentT[1], 2.0f);
}

TEST(MeshWriter, WritesPastTheLockedCountsAreRefused) {
    qmtest::SpewCapture spew;
    host::FakeMesh mesh;
    CMeshWriter writer;
    // Locks two vertices and two indexes; the loops below try five and four.
    writer.Begin(&mesh, MATERIAL_POINTS, 2);
    for (int32_t i = 0; i < 5; ++i) {
        writer.Position(1.0f, 2.0f, 3.0f);
        writer.TangentS(Vector(9.0f, 9.0f, 9.0f));
        writer.AdvanceVertex();
    }
    for (int32_t i = 0; i < 4; ++i) writer.Index(i);
    EXPECT_EQ(writer.VerticesWritten(), 2);
    writer.End(false, true);
    EXPECT_GE(spew.Count(SpewType::Assert), 1);
    // Nothing beyond the two locked vertices was touched.
    EXPECT_EQ(mesh.Vertex(2).position[0], 0.0f);
    EXPECT_EQ(mesh.Vertex(2).tangentS[0], 0.0f);
    EXPECT_EQ(mesh.UnlockedIndexes(), 2);
}

// The host's mesh with some attributes missing from every lock, as a mesh
// whose vertex format lacks them hands out null pointers.
class PartialMesh final : public IMaterialMesh {
public:
    void SetPrimitiveType(MaterialPrimitiveType_t kind) override { inner.SetPrimitiveType(kind); }
    void LockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor& desc) override {
        // The inner lock fills in the descriptor, so the pointers are nulled after it; done
        // earlier, they would be overwritten.
        inner.LockMesh(vertexCount, indexCount, desc);
        desc.normal = nullptr;
        desc.texCoord[1] = nullptr;
        desc.tangentT = nullptr;
        if (!withColor) desc.color = nullptr;
        if (!withIndexes) desc.indexes = nullptr;
    }
    void UnlockMesh(int32_t v, int32_t i, MeshDescriptor& desc) override { inner.UnlockMesh(v, i, desc); }
    void NotifyWritten(const MeshDescriptor& desc) override { inner.NotifyWritten(desc); }
    void Print(int32_t v, int32_t i, const MeshDescriptor& desc) override { inner.Print(v, i, desc); }
    void Draw(int32_t first, int32_t count) override { inner.Draw(first, count); }
    void GenerateSequentialIndexes(const MeshDescriptor& d, int32_t v) override {
        inner.GenerateSequentialIndexes(d, v);
    }
    void GenerateLineStripIndexes(const MeshDescriptor& d, int32_t v) override {
        inner.GenerateLineStripIndexes(d, v);
    }
    void GenerateLineLoopIndexes(const MeshDescriptor& d, int32_t v) override {
        inner.GenerateLineLoopIndexes(d, v);
    }
    void GeneratePolygonIndexes(const MeshDescriptor& d, int32_t v) override {
        inner.GeneratePolygonIndexes(d, v);
    }
    void GenerateQuadIndexes(const MeshDescriptor& d, int32_t v) override { inner.GenerateQuadIndexes(d, v); }
    int32_t MaxVertices() const override { return inner.MaxVertices(); }
    int32_t MaxIndexes() const override { return inner.MaxIndexes(); }

    host::FakeMesh inner;
    bool withColor = true;
    bool withIndexes = true;
};

// Compares the raw bytes with a zeroed vertex, so one nonzero value in any attribute is enough to
// fail, without naming the attributes.
bool Untouched(const host::FakeMeshVertex& v) {
    const host::FakeMeshVertex blank{};
    return std::memcmp(&v, &blank, sizeof v) == 0;
}

TEST(MeshWriter, AttributesTheMeshLacksAreSkippedAndThePresentOnesStillStep) {
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run ? "a run of vertices" : "vertex by vertex");
        qmtest::SpewCapture spew;
        PartialMesh mesh;
        mesh.withColor = false;
        CMeshWriter writer;
        writer.Begin(&mesh, MATERIAL_TRIANGLES, 1);
        if (run) {
            // The callback gets the whole run and addresses vertices by k from the run's start;
            // the return value says whether the run was accepted.
            EXPECT_TRUE(writer.WriteVertices(3, [](const CMeshVertexRun& r) {
                for (int32_t k = 0; k < 3; ++k) {
                    // Starts at 1 so that the values checked below differ from the zeroes of
                    // untouched memory. The 7s go to attributes the mesh lacks and must not appear
                    // anywhere.
                    const float f = static_cast<float>(k + 1);
                    r.Position(k, Vector(f, f, f));
                    r.Normal(k, Vector(7.0f, 7.0f, 7.0f));
                    r.Color(k, 0xFFFFFFFFu);
                    r.TexCoord2f(k, 0, f, -f);
                    r.TexCoord2f(k, 1, 7.0f, 7.0f);
                    r.TangentS(k, Vector(f, 0.0f, 0.0f));
                    r.TangentT(k, Vector(7.0f, 7.0f, 7.0f));
                }
            }));
        } else {
            for (int32_t k = 0; k < 3; ++k) {
                const float f = static_cast<float>(k + 1);
                writer.Position(f, f, f);
                writer.Normal(Vector(7.0f, 7.0f, 7.0f));
                writer.Color4ub(255, 255, 255, 255);
                writer.TexCoord2f(0, f, -f);
                writer.TexCoord2f(1, 7.0f, 7.0f);
                writer.TangentS(Vector(f, 0.0f, 0.0f));
                writer.TangentT(Vector(7.0f, 7.0f, 7.0f));
                writer.AdvanceVertex();
            }
        }
        EXPECT_EQ(writer.VerticesWritten(), 3);
        writer.End(false, false);
        EXPECT_EQ(spew.Count(SpewType::Assert), 0);
        for (int32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            // Vertex k must hold k + 1: if a missing attribute kept the present ones from
            // stepping, the later vertices would not get their own values.
            const host::FakeMeshVertex& v = mesh.inner.Vertex(k);
            const float f = static_cast<float>(k + 1);
            EXPECT_EQ(v.position[2], f);
            EXPECT_EQ(v.texCoord[0][1], -f);
            EXPECT_EQ(v.tangentS[0], f);
            // The missing ones keep the mesh's zeroes.
            EXPECT_EQ(v.normal[0], 0.0f);
            EXPECT_EQ(v.color, 0u);
            EXPECT_EQ(v.texCoord[1][0], 0.0f);
            EXPECT_EQ(v.tangentT[0], 0.0f);
        }
    }
}

TEST(MeshWriter, RunsTakeOnlyTheRoomLeftAndTheLastLockedVertexEndsThem) {
    qmtest::SpewCapture spew;
    host::FakeMesh mesh;
    CMeshWriter writer;
    writer.Begin(&mesh, MATERIAL_POINTS, 4);
    writer.AdvanceVertex();
    int32_t fills = 0;
    // Counts its calls and writes both inside and outside the run. In the run of two, which starts
    // at vertex 1, Position(0) hits vertex 1 and TangentT(1) vertex 2; unguarded, Position(-1)
    // would hit vertex 0 and Position(2) vertex 3.
    const auto fill = [&](const CMeshVertexRun& r) {
        ++fills;
        r.Position(0, Vector(5.0f, 5.0f, 5.0f));
        r.TangentT(1, Vector(6.0f, 6.0f, 6.0f));
        // Outside any run of these: scratch.
        r.Position(-1, Vector(8.0f, 8.0f, 8.0f));
        r.Position(2, Vector(8.0f, 8.0f, 8.0f));
    };
    // Three vertices are left: a run of four or of none is refused whole.
    EXPECT_FALSE(writer.WriteVertices(4, fill));
    EXPECT_FALSE(writer.WriteVertices(0, fill));
    // A refused run must neither call the callback nor move the current vertex.
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(writer.CurrentVertex(), 1);
    EXPECT_TRUE(writer.WriteVertices(2, fill));
    EXPECT_EQ(writer.CurrentVertex(), 3);
    EXPECT_TRUE(writer.WriteVertices(1, fill));
    EXPECT_EQ(writer.CurrentVertex(), 4);
    EXPECT_EQ(spew.Count(SpewType::Assert), 0);
    // The writer is at the locked count: setters go to scratch.
    EXPECT_FALSE(writer.WriteVertices(1, fill));
    writer.Position(9.0f, 9.0f, 9.0f);
    writer.TangentT(Vector(9.0f, 9.0f, 9.0f));
    // Only this call asserts: the refused run reports through its return value, and the setters
    // beyond the room are silent.
    writer.AdvanceVertex();
    EXPECT_EQ(spew.Count(SpewType::Assert), 1);
    EXPECT_EQ(writer.VerticesWritten(), 4);
    writer.End(false, false);
    // Vertex 0 lies just before the first run, so it would carry the 8 of Position(-1) had that
    // not gone to scratch.
    EXPECT_TRUE(Untouched(mesh.Vertex(0)));
    EXPECT_EQ(mesh.Vertex(1).position[0], 5.0f);
    EXPECT_EQ(mesh.Vertex(2).tangentT[0], 6.0f);
    EXPECT_EQ(mesh.Vertex(3).position[0], 5.0f);
    // The run of one put its vertex 1, past the run, into scratch.
    EXPECT_EQ(mesh.Vertex(3).tangentT[0], 0.0f);
    EXPECT_TRUE(Untouched(mesh.Vertex(4)));
}

TEST(MeshWriter, IndexRunsWriteWhatSingleIndexesWouldAndRefuseThePastTheCountOnes) {
    struct Case {
        const char* name;
        int32_t before;  // single indexes first
        int32_t run;
        bool indexes;  // the mesh takes indexes
        int32_t asserts;
    };
    // before + run against the six locked indexes gives the asserts: 2 + 6 = 8 is two over.
    // Without index memory each of the three is refused.
    const Case cases[] = {
        {"fits", 1, 4, true, 0},
        {"fills the room", 0, 6, true, 0},
        {"two past the count", 2, 6, true, 2},
        {"no index memory", 0, 3, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t values[6] = {3, 1, 4, 1, 5, 0};
        // Despite its name this holds what each way produced, and the two are compared. There are
        // seven slots for six locked indexes, so a write one past the room is seen too.
        uint16_t expected[2][7] = {};
        int32_t used[2] = {};
        int32_t asserts[2] = {};
        // Way 0 writes the values singly, way 1 as a run, each with its own mesh and its own spew
        // capture so that neither assert count includes the other's.
        for (int32_t way = 0; way < 2; ++way) {
            qmtest::SpewCapture spew;
            PartialMesh mesh;
            mesh.withIndexes = c.indexes;
            mesh.inner.SetNextFirstVertex(10);
            CMeshWriter writer;
            writer.Begin(&mesh, MATERIAL_POINTS, 6);
            for (int32_t i = 0; i < c.before; ++i) writer.Index(2);
            if (way == 0) {
                for (int32_t i = 0; i < c.run; ++i) writer.Index(values[i]);
            } else {
                writer.Indexes(values, c.run);
            }
            writer.End(false, false);
            used[way] = writer.IndexCountUsed();
            asserts[way] = spew.Count(SpewType::Assert);
            for (int32_t i = 0; i < 7; ++i) expected[way][i] = mesh.inner.Index(i);
        }
        EXPECT_EQ(asserts[1], c.asserts);
        EXPECT_EQ(asserts[0], asserts[1]);
        EXPECT_EQ(used[0], used[1]);
        EXPECT_EQ(std::memcmp(expected[0], expected[1], sizeof expected[0]), 0);
        if (c.indexes) {
            // The comparison alone would pass if both ways were wrong alike; this ties the first
            // value of the run to 10 + 3 = 13, right after the single indexes.
            EXPECT_EQ(expected[1][c.before], 10 + values[0]);
        }
    }
}

TEST(MeshWriter, BeforeBeginAndAfterEndTheSettersWriteNowhere) {
    host::FakeMesh mesh;
    CMeshWriter writer;
    writer.Position(1.0f, 1.0f, 1.0f);
    writer.TexCoord2f(2, 1.0f, 1.0f);
    writer.Begin(&mesh, MATERIAL_POINTS, 1);
    writer.Position(2.0f, 2.0f, 2.0f);
    writer.End(false, false);
    // After End the mesh's memory is no longer the writer's: the 2 must survive, and the tangent
    // and colour, set only now, must stay zero.
    writer.Position(3.0f, 3.0f, 3.0f);
    writer.TangentS(Vector(3.0f, 3.0f, 3.0f));
    writer.Color4ub(1, 2, 3, 4);
    EXPECT_EQ(mesh.Vertex(0).position[0], 2.0f);
    EXPECT_EQ(mesh.Vertex(0).tangentS[0], 0.0f);
    EXPECT_EQ(mesh.Vertex(0).color, 0u);
}

// ---------------------------------------------------------------------------
// Beam strips

BeamSegment Seg(float x, float y, float z, float width) {
    BeamSegment s{};
    s.m_vPos = Vector(x, y, z);
    s.m_vColor = Vector(1.0f, 0.5f, 0.0f);
    s.m_flWidth = width;
    s.m_flAlpha = 1.0f;
    s.m_flTexCoord = x * 0.01f;
    return s;
}

// The pair's normal as the strip computes it, for a view at the origin.
Vector PairNormal(const Vector& a, const Vector& b) {
    Vector n;
    // With the eye at the origin, a is also the line of sight to that point. For a = (100, 0, 0)
    // and b = (100, 50, 0) the cross product is (0, 0, 5000), so the normal is (0, 0, 1). The two
    // points must not lie in line with the eye, as the division below would then be by zero.
    Vector_Cross(a - b, a, n);
    return n / Vector_Length(n);
}

class BeamStrip : public ::testing::Test {
protected:
    // The strip widens its points relative to the current view, which outlives a single test, so
    // each one starts from the origin and TearDown puts that view back.
    void SetUp() override { View_SetupCurrentView(Vector(0.0f, 0.0f, 0.0f), QAngle(), 0); }
    void TearDown() override { View_SetupCurrentView(Vector(0.0f, 0.0f, 0.0f), QAngle(), 0); }
};

TEST_F(BeamStrip, ExternalWriterGetsTwoVerticesPerPointAndTheQuadIndexes) {
    host::FakeMesh mesh;
    CMeshWriter writer;
    writer.Begin(&mesh, MATERIAL_TRIANGLES, 12);
    // Ten vertices of someone else's geometry first.
    for (int32_t i = 0; i < 10; ++i) writer.AdvanceVertex();
    CBeamSegDraw strip;
    // The last argument is how many vertices the writer already holds; the quads' indexes are
    // counted from there.
    strip.Start(3, nullptr, &writer, 10);
    strip.NextSeg(Seg(100.0f, 0.0f, 0.0f, 4.0f));
    strip.NextSeg(Seg(100.0f, 50.0f, 0.0f, 4.0f));
    strip.NextSeg(Seg(100.0f, 50.0f, 60.0f, 4.0f));
    // A point beyond the announced three is ignored.
    strip.NextSeg(Seg(0.0f, 0.0f, 0.0f, 4.0f));
    strip.End();
    EXPECT_EQ(writer.VerticesWritten(), 16);
    writer.End(false, true);
    ASSERT_EQ(mesh.DrawCount(), 1);
    // Each neighbouring pair of points gives one quad of two triangles, b, b+1, b+2 and b+1, b+3,
    // b+2, with b = 10 and then 12.
    EXPECT_EQ(mesh.DrawAt(0).indexes,
              std::vector<uint16_t>({10, 11, 12, 11, 13, 12, 12, 13, 14, 13, 15, 14}));
}

TEST_F(BeamStrip, PairsPastTheLockedRoomAreRefusedVertexByVertex) {
    qmtest::SpewCapture spew;
    host::FakeMesh mesh;
    CMeshWriter writer;
    // Five vertices for a strip of three points, which needs six.
    writer.Begin(&mesh, MATERIAL_TRIANGLE_STRIP, 3);
    CBeamSegDraw strip;
    strip.Start(3, nullptr, &writer, 0);
    strip.NextSeg(Seg(100.0f, 0.0f, 0.0f, 4.0f));
    strip.NextSeg(Seg(100.0f, 50.0f, 0.0f, 4.0f));
    strip.NextSeg(Seg(100.0f, 50.0f, 60.0f, 4.0f));
    strip.End();
    EXPECT_EQ(writer.VerticesWritten(), 5);
    writer.End(false, false);
    // One vertex refused, and seven of the twelve quad indexes (five locked).
    EXPECT_EQ(spew.Count(SpewType::Assert), 8);
    EXPECT_EQ(mesh.UnlockedIndexes(), 5);
    // The last point's first vertex is written, its second goes nowhere.
    EXPECT_NEAR(mesh.Vertex(4).position[2], 60.0f, 4.0f);
    // The first vertex of a pair has 0 across the beam, and along it the point's own coordinate,
    // 100 * 0.01 = 1.
    EXPECT_EQ(mesh.Vertex(4).texCoord[0][0], 0.0f);
    EXPECT_EQ(mesh.Vertex(4).texCoord[0][1], 1.0f);
    EXPECT_EQ(mesh.Vertex(4).color, 0xFFFF8000u);
    EXPECT_TRUE(Untouched(mesh.Vertex(5)));
}

TEST_F(BeamStrip, EndsUseTheirPairsNormalAndInnerPointsTheAverage) {
    host::FakeMesh mesh;
    CMeshWriter writer;
    writer.Begin(&mesh, MATERIAL_TRIANGLE_STRIP, 6);
    const BeamSegment points[3] = {Seg(100.0f, 0.0f, 0.0f, 4.0f), Seg(100.0f, 50.0f, 0.0f, 6.0f),
                                   Seg(100.0f, 50.0f, 60.0f, 8.0f)};
    CBeamSegDraw strip;
    strip.Start(3, nullptr, &writer, 0);
    for (const BeamSegment& p : points) strip.NextSeg(p);
    strip.End();
    writer.End(false, false);

    const Vector n01 = PairNormal(points[0].m_vPos, points[1].m_vPos);
    const Vector n12 = PairNormal(points[1].m_vPos, points[2].m_vPos);
    // Averaging shortens the vector, so it's brought back to unit length. The two normals here are
    // at right angles, which makes their average about 0.707 long, and the middle point's half
    // width of 3 would otherwise shrink to about 2.1.
    Vector middle = (n01 + n12) * 0.5f;
    middle = middle / Vector_Length(middle);
    const Vector expected[3] = {n01, middle, n12};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Point i owns vertices 2i and 2i + 1: the first is moved by half the width along the
        // normal, the second against it.
        const host::FakeMeshVertex& plus = mesh.Vertex(2 * i);
        const host::FakeMeshVertex& minus = mesh.Vertex(2 * i + 1);
        const float half = points[i].m_flWidth * 0.5f;
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(plus.position[k], points[i].m_vPos[k] + expected[i][k] * half, 1e-3f);
            EXPECT_NEAR(minus.position[k], points[i].m_vPos[k] - expected[i][k] * half, 1e-3f);
            EXPECT_NEAR(plus.tangentS[k], expected[i][k], 1e-5f);
        }
        EXPECT_EQ(plus.texCoord[0][0], 0.0f);
        EXPECT_EQ(minus.texCoord[1][0], 1.0f);
        EXPECT_EQ(plus.texCoord[0][1], points[i].m_flTexCoord);
        EXPECT_EQ(plus.color, 0xFFFF8000u);
        // The tangent T lies across the line of sight and the normal.
        const Vector t(plus.tangentT[0], plus.tangentT[1], plus.tangentT[2]);
        EXPECT_NEAR(DotProduct(t, expected[i]), 0.0f, 1e-4f);
        EXPECT_NEAR(DotProduct(t, points[i].m_vPos), 0.0f, 1e-2f);
    }
}


// A strip handed over in runs must leave the mesh exactly as the same points
// handed over one at a time: same bytes, same quads, and points beyond the
// announced count ignored in both.
TEST_F(BeamStrip, PointsInRunsDrawTheSameBytesAsPointsOneByOne) {
    struct Case {
        int32_t announced;
        int32_t given;
        int32_t firstRun;  // points in the first call; the rest in a second
    };
    // Mixes single runs, uneven splits and an empty first run. In 40, 60, 31 the first call gives
    // 31 points and the second 29, of which only 9 are still wanted.
    const Case cases[] = {
        {1, 1, 1}, {2, 2, 2}, {3, 3, 1}, {33, 33, 33}, {70, 70, 5}, {40, 60, 31}, {64, 64, 32}, {5, 9, 0},
    };
    // Off the origin, so the eye's position has to enter the calculation; with the eye at the
    // origin, leaving it out would go unnoticed.
    View_SetupCurrentView(Vector(-20.0f, 5.0f, 3.0f), QAngle(10.0f, 20.0f, 0.0f), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.announced << " announced, " << c.given << " given");
        std::vector<BeamSegment> points;
        CUniformRandomStream random;
        random.SetSeed(c.announced * 31 + c.given);
        for (int32_t i = 0; i < c.given; ++i) {
            // The order in which arguments are evaluated is up to the compiler, so the coordinates
            // may differ between builds. That doesn't matter here, as both draws use this one
            // vector.
            BeamSegment p = Seg(100.0f + random.RandomFloat(-30.0f, 30.0f), random.RandomFloat(-50.0f, 50.0f),
                                random.RandomFloat(-50.0f, 50.0f), random.RandomFloat(0.5f, 9.0f));
            p.m_vColor = Vector(random.RandomFloat(), random.RandomFloat(), random.RandomFloat());
            p.m_flAlpha = random.RandomFloat();
            points.push_back(p);
        }
        auto draw = [&](host::FakeMesh& mesh, bool inRuns) {
            CMeshWriter writer;
            // This many triangles lock three times as many vertices and indexes, which is more
            // than enough: for 70 points 147 * 3 = 441 of each, against 147 vertices and 69 * 6 =
            // 414 indexes needed.
            writer.Begin(&mesh, MATERIAL_TRIANGLES, 7 + 2 * c.announced);
            for (int32_t i = 0; i < 7; ++i) writer.AdvanceVertex();
            CBeamSegDraw strip;
            // Into a caller's writer after seven vertices of its own, so
            // the quads' numbering is checked too.
            strip.Start(c.announced, nullptr, &writer, 7);
            if (inRuns) {
                strip.NextSegs(points.data(), c.firstRun);
                // Continues the same strip, so what is known of the last points must carry over
                // from one call to the next. The count is 0 in the rows where the first run takes
                // everything.
                strip.NextSegs(points.data() + c.firstRun, c.given - c.firstRun);
            } else {
                for (const BeamSegment& p : points) strip.NextSeg(p);
            }
            EXPECT_EQ(strip.SegmentsReceived(), std::min(c.announced, c.given));
            // The strip has to finish while its writer is still open, as after End the writer's
            // setters reach no mesh memory.
            strip.End();
            writer.End(false, true);
        };
        host::FakeMesh one, runs;
        draw(one, false);
        draw(runs, true);
        ASSERT_EQ(one.DrawCount(), 1);
        ASSERT_EQ(runs.DrawCount(), 1);
        EXPECT_EQ(one.DrawAt(0).indexes, runs.DrawAt(0).indexes);
        for (int32_t v = 0; v < 7 + 2 * c.announced; ++v) {
            SCOPED_TRACE(v);
            // Compares bytes rather than values within a tolerance, so both ways must round alike.
            // The caller's seven leading vertices are compared too.
            EXPECT_EQ(std::memcmp(&one.Vertex(v), &runs.Vertex(v), sizeof(host::FakeMeshVertex)), 0);
        }
    }
}

}  // namespace
