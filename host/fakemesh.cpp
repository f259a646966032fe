/*
 * Keeps a mesh in plain memory so that what was drawn can be inspected. A lock hands out strided
 * pointers into the vertex and index buffers, the caller or the index generators write through
 * them, and the unlock fixes how much of that counts. Draw then copies the counted part, with the
 * material and matrices, into a record and passes it to the listener if there is one. The calls
 * therefore go lock, write, unlock, draw. High-water marks of the used room carry over from one
 * lock to the next and limit how much must be cleared.
 */
#include "host/fakemesh.h"

#include <algorithm>
#include <cstddef>

#include "host/fakematerialsystem.h"
#include "plinth/dbg.h"

namespace host {

// Starting room only; LockMesh grows either buffer when a lock needs more.
FakeMesh::FakeMesh() {
    m_vertices.resize(1024);
    m_indexes.resize(3072);
}

void FakeMesh::LockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor& desc) {
    if (vertexCount < 0) vertexCount = 0;
    if (indexCount < 0) indexCount = 0;
    // A lock never unlocked may have been written anywhere in its room.
    if (m_locked) NoteUsed(m_lockedVertices, m_lockedIndexes);
    // Must come after the NoteUsed call above, which still needs the first vertex of the earlier
    // lock.
    m_first = m_nextFirst;
    // The extra vertex also makes m_vertices[m_first] exist when vertexCount is 0. With m_first 10
    // and 4 vertices the room ends at 15. Growing may move the buffers, so pointers from an
    // earlier descriptor must not be used after a new lock.
    const size_t vertexRoom = static_cast<size_t>(m_first) + static_cast<size_t>(vertexCount) + 1;
    const size_t indexRoom = static_cast<size_t>(indexCount) + 1;
    if (m_vertices.size() < vertexRoom) m_vertices.resize(vertexRoom);
    if (m_indexes.size() < indexRoom) m_indexes.resize(indexRoom);
    // The room reads blank, but only what earlier writers used needs
    // clearing: a particle batch locks room for hundreds of quads and fills a
    // few, and clearing its whole room made every lock pay for the largest.
    const size_t vertexClear = std::min(vertexRoom, m_usedVertices);
    for (size_t i = m_first; i < vertexClear; ++i) m_vertices[i] = FakeMeshVertex{};
    // The mark drops only if everything up to it was cleared. With m_first 0 and a mark of 9, a
    // room of 5 clears 0 to 4 and the mark stays 9, as 5 to 8 are still dirty; a room of 20 clears
    // all nine and the mark becomes 0. Vertices before m_first are not cleared, so the mark never
    // falls below them here.
    if (vertexClear == m_usedVertices) m_usedVertices = std::min(m_usedVertices, static_cast<size_t>(m_first));
    const size_t indexClear = std::min(indexRoom, m_usedIndexes);
    std::fill(m_indexes.begin(), m_indexes.begin() + static_cast<std::ptrdiff_t>(indexClear), uint16_t{0});
    if (indexClear == m_usedIndexes) m_usedIndexes = 0;

    // Each pointer below aims at a field of the first locked vertex, and the shared stride of one
    // whole vertex, in bytes, leads to the same field of the next.
    FakeMeshVertex& v = m_vertices[m_first];
    const int32_t stride = static_cast<int32_t>(sizeof(FakeMeshVertex));
    desc.position = v.position;
    desc.positionStride = stride;
    desc.normal = v.normal;
    desc.normalStride = stride;
    desc.color = reinterpret_cast<uint8_t*>(&v.color);
    desc.colorStride = stride;
    for (int32_t s = 0; s < kMeshTexCoordStages; ++s) {
        desc.texCoord[s] = v.texCoord[s];
        desc.texCoordStride[s] = stride;
    }
    desc.tangentS = v.tangentS;
    desc.tangentSStride = stride;
    desc.tangentT = v.tangentT;
    desc.tangentTStride = stride;
    desc.firstVertex = m_first;
    desc.indexes = m_indexes.data();
    desc.indexStride = 1;

    m_locked = true;
    ++m_locks;
    // Stored without the spare element; UnlockMesh and the index generators use these as their
    // upper limits.
    m_lockedVertices = vertexCount;
    m_lockedIndexes = indexCount;
}

void FakeMesh::UnlockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor&) {
    m_locked = false;
    m_unlockedVertices = vertexCount < 0 ? 0 : vertexCount;
    m_unlockedIndexes = indexCount < 0 ? 0 : indexCount;
    // Draw relies on these counts staying inside the lock. After a lock of 100 vertices, an unlock
    // with 8 keeps 8, one with 120 keeps 100, and a negative one keeps 0.
    if (m_unlockedVertices > m_lockedVertices) m_unlockedVertices = m_lockedVertices;
    if (m_unlockedIndexes > m_lockedIndexes) m_unlockedIndexes = m_lockedIndexes;
    NoteUsed(m_unlockedVertices, m_unlockedIndexes);
}

// Raises the marks and never lowers them; only LockMesh does that. The vertex mark is a position
// from the start of the buffer, so 4 vertices at m_first 10 put it at 15 or leave it higher.
void FakeMesh::NoteUsed(int32_t vertices, int32_t indexes) {
    // One vertex past the count: a writer may have begun the next vertex
    // before it stopped, and the room holds one more for that.
    m_usedVertices = std::max(m_usedVertices, static_cast<size_t>(m_first) + static_cast<size_t>(vertices) + 1);
    m_usedIndexes = std::max(m_usedIndexes, static_cast<size_t>(indexes) + 1);
}

void FakeMesh::NotifyWritten(const MeshDescriptor&) { ++m_notifications; }

void FakeMesh::Print(int32_t vertexCount, int32_t indexCount, const MeshDescriptor&) {
    ++m_prints;
    Msg("mesh: %d vertices, %d indexes\n", vertexCount, indexCount);
    // The second test stops at the end of the buffer if the caller's count is larger than what is
    // held.
    for (int32_t i = 0; i < vertexCount && m_first + i < static_cast<int32_t>(m_vertices.size()); ++i) {
        const FakeMeshVertex& v = m_vertices[static_cast<size_t>(m_first + i)];
        Msg("  %d: %.3f %.3f %.3f\n", i, static_cast<double>(v.position[0]),
            static_cast<double>(v.position[1]), static_cast<double>(v.position[2]));
    }
}

void FakeMesh::Draw(int32_t firstIndex, int32_t indexCount) {
    // A record is added only when m_drawCount has reached the end of m_draws; otherwise the one
    // already at that place is filled again.
    if (m_drawCount == static_cast<int32_t>(m_draws.size())) m_draws.emplace_back();
    FakeMeshDraw& draw = m_draws[static_cast<size_t>(m_drawCount++)];
    draw.kind = m_kind;
    draw.material = m_material;
    draw.firstVertex = m_first;
    if (m_matrices) {
        draw.view = m_matrices->Effective(MatrixStack::kView);
        draw.projection = m_matrices->Effective(MatrixStack::kProjection);
        draw.model = m_matrices->Effective(MatrixStack::kModel);
    } else {
        Matrix4x4_SetIdentity(draw.view);
        Matrix4x4_SetIdentity(draw.projection);
        Matrix4x4_SetIdentity(draw.model);
    }
    // Copies from the start of the buffer, not from m_first, because the generated indexes already
    // include the first vertex. With m_first 10 and 4 unlocked vertices, 14 are copied and indexes
    // 10 to 13 fit.
    draw.vertices.assign(m_vertices.begin(), m_vertices.begin() + m_first + m_unlockedVertices);
    int32_t begin = 0;
    int32_t end = m_unlockedIndexes;
    // A negative firstIndex draws all unlocked indexes. Otherwise the range is cut to them: of 12,
    // a draw from 6 with count 3 takes 6 to 8, count 20 takes 6 to 11, and a start of 20 or a
    // negative count takes none.
    if (firstIndex >= 0) {
        begin = firstIndex < m_unlockedIndexes ? firstIndex : m_unlockedIndexes;
        end = indexCount < 0 ? begin : (begin + indexCount < end ? begin + indexCount : end);
    }
    draw.indexes.assign(m_indexes.begin() + begin, m_indexes.begin() + end);
    if (m_listener) m_listener(draw);
}

namespace {

// Every generator stays inside the locked index room.
struct IndexSink {
    const MeshDescriptor& desc;
    int32_t room;
    int32_t at = 0;
    void Put(int32_t vertex) {
        // Indexes past the room are dropped without notice, so a shape that doesn't fit is cut
        // short.
        if (at >= room || !desc.indexes) return;
        // Adds the lock's first vertex, so callers count from 0: vertex 2 with firstVertex 10 is
        // stored as 12.
        desc.indexes[at++] = static_cast<uint16_t>(desc.firstVertex + vertex);
    }
};

}  // namespace

void FakeMesh::GenerateSequentialIndexes(const MeshDescriptor& desc, int32_t vertexCount) {
    // The room comes from the latest LockMesh, so the descriptor passed in should be the one that
    // lock filled.
    IndexSink sink{desc, m_lockedIndexes};
    for (int32_t i = 0; i < vertexCount; ++i) sink.Put(i);
}

void FakeMesh::GenerateLineStripIndexes(const MeshDescriptor& desc, int32_t vertexCount) {
    IndexSink sink{desc, m_lockedIndexes};
    // Four vertices give 0 1, 1 2, 2 3; fewer than two give nothing.
    for (int32_t i = 0; i + 1 < vertexCount; ++i) {
        sink.Put(i);
        sink.Put(i + 1);
    }
}

void FakeMesh::GenerateLineLoopIndexes(const MeshDescriptor& desc, int32_t vertexCount) {
    IndexSink sink{desc, m_lockedIndexes};
    for (int32_t i = 0; i < vertexCount; ++i) {
        sink.Put(i);
        // The last vertex links back to the first: three vertices give 0 1, 1 2, 2 0.
        sink.Put(i + 1 < vertexCount ? i + 1 : 0);
    }
}

void FakeMesh::GeneratePolygonIndexes(const MeshDescriptor& desc, int32_t vertexCount) {
    IndexSink sink{desc, m_lockedIndexes};
    // A fan around vertex 0: five vertices give 0 1 2, 0 2 3, 0 3 4. Fewer than three give
    // nothing.
    for (int32_t i = 1; i + 1 < vertexCount; ++i) {
        sink.Put(0);
        sink.Put(i);
        sink.Put(i + 1);
    }
}

void FakeMesh::GenerateQuadIndexes(const MeshDescriptor& desc, int32_t vertexCount) {
    IndexSink sink{desc, m_lockedIndexes};
    // Two triangles per quad, split along its 0-2 diagonal; the second quad gives 4 5 6, 4 6 7.
    // Vertices left over after the last full four are ignored.
    for (int32_t q = 0; q + 3 < vertexCount; q += 4) {
        sink.Put(q);
        sink.Put(q + 1);
        sink.Put(q + 2);
        sink.Put(q);
        sink.Put(q + 2);
        sink.Put(q + 3);
    }
}

// ---------------------------------------------------------------------------
// The material system's side

IMaterialMesh* FakeMaterialSystem::GetDynamicMesh(bool buffered, IMaterial* material) {
    ++m_dynamicMeshFetches;
    m_lastFetchBuffered = buffered;
    // Done even when an override is returned, so m_mesh always has the material of the latest
    // fetch. Null means the bound material.
    m_mesh.SetMaterial(material ? material : m_bound);
    if (m_meshOverride) return m_meshOverride;
    return &m_mesh;
}

}  // namespace host
