// The host's dynamic mesh hands every lock a blank room, however much an
// earlier writer filled: a writer that sets only some attributes of only a
// few vertices reads back its own data and zeros, never an earlier batch's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/fakemesh.h"

namespace {

bool Blank(const host::FakeMeshVertex& v) {
    static const host::FakeMeshVertex kBlank{};
    return std::memcmp(&v, &kBlank, sizeof v) == 0;
}

float* PositionOf(const MeshDescriptor& desc, int32_t i) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(desc.position) + i * desc.positionStride);
}

// Every attribute of vertices [0, count) and every locked index, as a
// writer filling its whole batch would.
void FillEverything(const MeshDescriptor& desc, int32_t count, int32_t indexes) {
    for (int32_t i = 0; i < count; ++i) {
        float* p = PositionOf(desc, i);
        p[0] = p[1] = p[2] = 7.0f;
        float* n = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(desc.normal) + i * desc.normalStride);
        n[2] = 1.0f;
        std::memset(desc.color + i * desc.colorStride, 0xFF, 4);
        for (int32_t s = 0; s < kMeshTexCoordStages; ++s) {
            float* st = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(desc.texCoord[s]) +
                                                 i * desc.texCoordStride[s]);
            st[0] = st[1] = 0.5f;
        }
        float* t = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(desc.tangentS) + i * desc.tangentSStride);
        t[0] = 1.0f;
        t = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(desc.tangentT) + i * desc.tangentTStride);
        t[1] = 1.0f;
    }
    for (int32_t i = 0; i < indexes; ++i) desc.indexes[i] = static_cast<uint16_t>(i + 1);
}

// How the big first batch ends, and where the small second batch starts.
struct Case {
    const char* name;
    bool unlocked;         // the big batch is unlocked (else left open)
    int32_t bigUnlocked;   // vertices it unlocks of the 300 it fills
    uint16_t secondFirst;  // first vertex of the second lock
};

TEST(FakeMesh, AMeshReusedAfterABigWriteReadsBackOnlyTheNewData) {
    const Case cases[] = {
        {"unlocked in full", true, 300, 0},
        {"unlocked short of what it filled", true, 120, 0},
        {"a vertex begun past the unlocked count", true, 299, 0},
        {"left locked", false, 0, 0},
        {"second lock further along", true, 300, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::FakeMesh mesh;
        MeshDescriptor desc;
        mesh.LockMesh(400, 600, desc);
        // A writer never fills past what it unlocks but the vertex it had
        // begun; the open lock may have used all of its room.
        const int32_t filled = c.unlocked ? (c.bigUnlocked == 299 ? 300 : c.bigUnlocked) : 400;
        FillEverything(desc, filled, c.unlocked ? 450 : 600);
        if (c.unlocked) mesh.UnlockMesh(c.bigUnlocked, 450, desc);

        mesh.SetNextFirstVertex(c.secondFirst);
        MeshDescriptor second;
        mesh.LockMesh(20, 30, second);
        for (int32_t i = 0; i < 4; ++i) PositionOf(second, i)[0] = static_cast<float>(i + 1);
        second.indexes[0] = 9;
        mesh.UnlockMesh(4, 1, second);

        for (int32_t i = 0; i < 4; ++i) {
            const host::FakeMeshVertex& v = mesh.Vertex(c.secondFirst + i);
            EXPECT_EQ(v.position[0], static_cast<float>(i + 1)) << i;
            host::FakeMeshVertex rest = v;
            rest.position[0] = 0.0f;
            EXPECT_TRUE(Blank(rest)) << "vertex " << i << " keeps an earlier writer's attributes";
        }
        for (int32_t i = 4; i <= 20; ++i) EXPECT_TRUE(Blank(mesh.Vertex(c.secondFirst + i))) << i;
        EXPECT_EQ(mesh.Index(0), 9);
        for (int32_t i = 1; i <= 30; ++i) EXPECT_EQ(mesh.Index(i), 0) << i;

        // A third lock over the whole first room, now the second batch and
        // the tail of the first are written too: all of it is blank.
        mesh.SetNextFirstVertex(0);
        MeshDescriptor third;
        mesh.LockMesh(400, 600, third);
        for (int32_t i = 0; i <= 400; ++i) EXPECT_TRUE(Blank(mesh.Vertex(i))) << i;
        for (int32_t i = 0; i <= 600; ++i) EXPECT_EQ(mesh.Index(i), 0) << i;
    }
}

// The draw records the new batch only.
TEST(FakeMesh, ADrawAfterABigBatchHoldsOnlyItsOwnVertices) {
    host::FakeMesh mesh;
    MeshDescriptor desc;
    mesh.LockMesh(300, 300, desc);
    FillEverything(desc, 300, 300);
    mesh.UnlockMesh(300, 300, desc);
    mesh.Draw(-1, 0);

    mesh.LockMesh(8, 8, desc);
    PositionOf(desc, 0)[1] = 3.0f;
    mesh.GenerateSequentialIndexes(desc, 2);
    mesh.UnlockMesh(2, 2, desc);
    mesh.Draw(-1, 0);

    ASSERT_EQ(mesh.DrawCount(), 2);
    const host::FakeMeshDraw& draw = mesh.DrawAt(1);
    ASSERT_EQ(draw.vertices.size(), 2u);
    EXPECT_EQ(draw.vertices[0].position[1], 3.0f);
    EXPECT_EQ(draw.vertices[0].color, 0u);
    EXPECT_TRUE(Blank(draw.vertices[1]));
    ASSERT_EQ(draw.indexes.size(), 2u);
    EXPECT_EQ(draw.indexes[0], 0);
    EXPECT_EQ(draw.indexes[1], 1);
}

}  // namespace
