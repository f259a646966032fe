// The material system's dynamic mesh as the host keeps it: the locked room
// is real memory the client writes into, every draw keeps a copy of the
// vertices and indexes it drew (with the primitive kind, material and
// matrices), and the index generators really write their indexes. Draw
// records are reused between ClearDraws calls, so a steady frame allocates
// nothing here once the records have grown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/materialmesh.h"
#include "host/matrixstack.h"

class IMaterial;

namespace host {

// One vertex as the fake lays it out; every attribute is present.
struct FakeMeshVertex {
    float position[3] = {};
    float normal[3] = {};
    uint32_t color = 0;  // a << 24 | r << 16 | g << 8 | b
    float texCoord[kMeshTexCoordStages][2] = {};
    float tangentS[3] = {};
    float tangentT[3] = {};

    uint8_t Red() const { return static_cast<uint8_t>(color >> 16); }
    uint8_t Green() const { return static_cast<uint8_t>(color >> 8); }
    uint8_t Blue() const { return static_cast<uint8_t>(color); }
    uint8_t Alpha() const { return static_cast<uint8_t>(color >> 24); }
};

// What one Draw drew. Vertices are in mesh numbering: vertex i of the record
// is mesh vertex i, so indexes point straight into it.
struct FakeMeshDraw {
    MaterialPrimitiveType_t kind = MATERIAL_POINTS;
    IMaterial* material = nullptr;
    std::vector<FakeMeshVertex> vertices;
    std::vector<uint16_t> indexes;
    int32_t firstVertex = 0;  // where this lock's vertices start
    // The matrices draws saw (view with any override applied); identities
    // when the mesh has no matrix stacks attached.
    Matrix4x4 view, projection, model;
};

class FakeMesh final : public IMaterialMesh {
public:
    FakeMesh();

    void SetPrimitiveType(MaterialPrimitiveType_t kind) override { m_kind = kind; }
    // Grows the buffers when a lock asks for more than they hold, so a writer
    // that respects its counts never writes outside them.
    void LockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor& desc) override;
    void UnlockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor& desc) override;
    void NotifyWritten(const MeshDescriptor& desc) override;
    // "mesh: <v> vertices, <i> indexes" and one line per vertex position.
    void Print(int32_t vertexCount, int32_t indexCount, const MeshDescriptor& desc) override;
    void Draw(int32_t firstIndex, int32_t indexCount) override;
    void GenerateSequentialIndexes(const MeshDescriptor& desc, int32_t vertexCount) override;
    void GenerateLineStripIndexes(const MeshDescriptor& desc, int32_t vertexCount) override;
    void GenerateLineLoopIndexes(const MeshDescriptor& desc, int32_t vertexCount) override;
    void GeneratePolygonIndexes(const MeshDescriptor& desc, int32_t vertexCount) override;
    void GenerateQuadIndexes(const MeshDescriptor& desc, int32_t vertexCount) override;
    int32_t MaxVertices() const override { return m_maxVertices; }
    int32_t MaxIndexes() const override { return m_maxIndexes; }

    // What a real dynamic buffer holds in one batch, until a test sets
    // smaller limits.
    static constexpr int32_t kMaxVertices = 32768;
    static constexpr int32_t kMaxIndexes = 65536;
    void SetBatchLimits(int32_t vertices, int32_t indexes) {
        m_maxVertices = vertices;
        m_maxIndexes = indexes;
    }

    // The material draws are recorded with (the system sets it per fetch).
    void SetMaterial(IMaterial* material) { m_material = material; }
    // The stacks whose current matrices each draw notes.
    void AttachMatrices(const MatrixStack* matrices) { m_matrices = matrices; }
    // The vertex number the next lock starts at (0 at first): shows that a
    // writer offsets its indexes by it.
    void SetNextFirstVertex(uint16_t first) { m_nextFirst = first; }

    // ---- What tests read ----
    int32_t DrawCount() const { return m_drawCount; }
    const FakeMeshDraw& DrawAt(int32_t i) const { return m_draws[static_cast<size_t>(i)]; }
    // Forgets the draws, keeping their storage.
    void ClearDraws() { m_drawCount = 0; }
    // Called with every draw once it is recorded (the surface paints line
    // meshes into its image through this); empty for none.
    void SetDrawListener(std::function<void(const FakeMeshDraw&)> listener) { m_listener = std::move(listener); }
    MaterialPrimitiveType_t Kind() const { return m_kind; }
    int32_t Locks() const { return m_locks; }
    int32_t LockedVertices() const { return m_lockedVertices; }
    int32_t LockedIndexes() const { return m_lockedIndexes; }
    int32_t UnlockedVertices() const { return m_unlockedVertices; }
    int32_t UnlockedIndexes() const { return m_unlockedIndexes; }
    int32_t Notifications() const { return m_notifications; }
    int32_t Prints() const { return m_prints; }
    bool IsLocked() const { return m_locked; }
    // The buffers in mesh numbering, valid until the next lock.
    const FakeMeshVertex& Vertex(int32_t i) const { return m_vertices[static_cast<size_t>(i)]; }
    uint16_t Index(int32_t i) const { return m_indexes[static_cast<size_t>(i)]; }

private:
    // Widens the part of the buffers that may hold written data by what the
    // current lock used.
    void NoteUsed(int32_t vertices, int32_t indexes);

    std::vector<FakeMeshVertex> m_vertices;
    std::vector<uint16_t> m_indexes;
    // Past these every vertex and index is blank: a lock clears only below
    // them (what earlier writers unlocked, or the whole room of a lock left
    // open).
    size_t m_usedVertices = 0;
    size_t m_usedIndexes = 0;
    std::vector<FakeMeshDraw> m_draws;
    int32_t m_drawCount = 0;
    MaterialPrimitiveType_t m_kind = MATERIAL_TRIANGLES;
    IMaterial* m_material = nullptr;
    const MatrixStack* m_matrices = nullptr;
    std::function<void(const FakeMeshDraw&)> m_listener;
    uint16_t m_nextFirst = 0;
    uint16_t m_first = 0;
    bool m_locked = false;
    int32_t m_locks = 0;
    int32_t m_lockedVertices = 0;
    int32_t m_lockedIndexes = 0;
    int32_t m_unlockedVertices = 0;
    int32_t m_unlockedIndexes = 0;
    int32_t m_notifications = 0;
    int32_t m_prints = 0;
    int32_t m_maxVertices = kMaxVertices;
    int32_t m_maxIndexes = kMaxIndexes;
};

}  // namespace host
