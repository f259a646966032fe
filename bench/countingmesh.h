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
    // Room for one batch of `maxVertices` and `maxIndexes`; without tangents
    // the lock hands out none, and writers skip them.
    explicit CountingMesh(int32_t maxVertices = 32768, int32_t maxIndexes = 65536, bool tangents = true)
        : m_maxVertices(maxVertices),
          m_maxIndexes(maxIndexes),
          m_positions(3 * (maxVertices + 1)),
          m_normals(3 * (maxVertices + 1)),
          m_colors(4 * (maxVertices + 1)),
          m_tangentS(tangents ? 3 * (maxVertices + 1) : 0),
          m_tangentT(tangents ? 3 * (maxVertices + 1) : 0),
          m_indexes(maxIndexes + 1) {
        for (std::vector<float>& stage : m_texCoords) stage.resize(2 * (maxVertices + 1));
    }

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
        const bool tangents = !m_tangentS.empty();
        desc.tangentS = tangents ? m_tangentS.data() : nullptr;
        desc.tangentSStride = tangents ? floatStride : 0;
        desc.tangentT = tangents ? m_tangentT.data() : nullptr;
        desc.tangentTStride = tangents ? floatStride : 0;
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
    int32_t MaxVertices() const override { return m_maxVertices; }
    int32_t MaxIndexes() const override { return m_maxIndexes; }

    int64_t vertices = 0;
    int64_t indexes = 0;
    int64_t draws = 0;

private:
    int32_t m_maxVertices;
    int32_t m_maxIndexes;
    std::vector<float> m_positions;
    std::vector<float> m_normals;
    std::vector<uint8_t> m_colors;
    std::vector<float> m_texCoords[kMeshTexCoordStages];
    std::vector<float> m_tangentS;
    std::vector<float> m_tangentT;
    std::vector<uint16_t> m_indexes;
};

}  // namespace qmbench
