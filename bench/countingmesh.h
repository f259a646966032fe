// A mesh for benchmarks that draw: every lock lands in one fixed scratch
// block and only the vertices, indexes and draws are counted, so what is
// measured is the writing of the vertices, not the host keeping copies.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/materialmesh.h"

namespace qmbench {

class CountingMesh final : public IMaterialMesh {
public:
    void SetPrimitiveType(MaterialPrimitiveType_t) override {}
    void LockMesh(int32_t, int32_t, MeshDescriptor& desc) override {
        // Each attribute gets its own stretch of the block, so writes to one
        // never land on another; the room is what one batch may hold.
        const int32_t floatStride = static_cast<int32_t>(3 * sizeof(float));
        desc.position = m_positions.data();
        desc.positionStride = floatStride;
        desc.normal = m_normals.data();
        desc.normalStride = floatStride;
        desc.color = m_colors.data();
        desc.colorStride = 4;
        for (int32_t s = 0; s < kMeshTexCoordStages; ++s) {
            desc.texCoord[s] = m_texCoords[s].data();
            desc.texCoordStride[s] = static_cast<int32_t>(2 * sizeof(float));
        }
        desc.tangentS = m_tangentS.data();
        desc.tangentSStride = floatStride;
        desc.tangentT = m_tangentT.data();
        desc.tangentTStride = floatStride;
        desc.firstVertex = 0;
        desc.indexes = m_indexes.data();
        desc.indexStride = 1;
    }
    void UnlockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor&) override {
        vertices += vertexCount;
        indexes += indexCount;
    }
    void NotifyWritten(const MeshDescriptor&) override {}
    void Print(int32_t, int32_t, const MeshDescriptor&) override {}
    void Draw(int32_t, int32_t) override { ++draws; }
    void GenerateSequentialIndexes(const MeshDescriptor&, int32_t) override {}
    void GenerateLineStripIndexes(const MeshDescriptor&, int32_t) override {}
    void GenerateLineLoopIndexes(const MeshDescriptor&, int32_t) override {}
    void GeneratePolygonIndexes(const MeshDescriptor&, int32_t) override {}
    void GenerateQuadIndexes(const MeshDescriptor&, int32_t) override {}
    int32_t MaxVertices() const override { return kMaxVertices; }
    int32_t MaxIndexes() const override { return kMaxIndexes; }

    int64_t vertices = 0;
    int64_t indexes = 0;
    int64_t draws = 0;

private:
    static constexpr int32_t kMaxVertices = 32768;
    static constexpr int32_t kMaxIndexes = 65536;
    std::vector<float> m_positions = std::vector<float>(3 * (kMaxVertices + 1));
    std::vector<float> m_normals = std::vector<float>(3 * (kMaxVertices + 1));
    std::vector<uint8_t> m_colors = std::vector<uint8_t>(4 * (kMaxVertices + 1));
    std::vector<float> m_texCoords[kMeshTexCoordStages] = {
        std::vector<float>(2 * (kMaxVertices + 1)), std::vector<float>(2 * (kMaxVertices + 1)),
        std::vector<float>(2 * (kMaxVertices + 1)), std::vector<float>(2 * (kMaxVertices + 1))};
    std::vector<float> m_tangentS = std::vector<float>(3 * (kMaxVertices + 1));
    std::vector<float> m_tangentT = std::vector<float>(3 * (kMaxVertices + 1));
    std::vector<uint16_t> m_indexes = std::vector<uint16_t>(kMaxIndexes + 1);
};

}  // namespace qmbench
