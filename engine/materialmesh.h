// The material system's meshes: vertex and index memory the client locks,
// writes in place and hands back for drawing with the bound material.
#pragma once
#include <cstdint>

// Primitive kinds in the material system's own numbering.
enum MaterialPrimitiveType_t : int32_t {
    MATERIAL_POINTS = 0,
    MATERIAL_LINES = 1,
    MATERIAL_TRIANGLES = 2,
    MATERIAL_TRIANGLE_STRIP = 3,
    MATERIAL_LINE_STRIP = 4,
    MATERIAL_LINE_LOOP = 5,
    MATERIAL_POLYGON = 6,
    MATERIAL_QUADS = 7,
};

// Texture-coordinate stages a vertex carries.
constexpr int32_t kMeshTexCoordStages = 4;

// Where a locked mesh wants each vertex attribute: the first vertex's
// attribute and the bytes from one vertex to the next. A stride of 0 means
// the mesh has no such attribute; its pointer then points at scratch room
// that writes may land in and that is never read.
struct MeshDescriptor {
    float* position = nullptr;  // three floats
    int32_t positionStride = 0;
    float* normal = nullptr;  // three floats
    int32_t normalStride = 0;
    uint8_t* color = nullptr;  // one 32-bit value: a << 24 | r << 16 | g << 8 | b
    int32_t colorStride = 0;
    float* texCoord[kMeshTexCoordStages] = {};  // two floats each
    int32_t texCoordStride[kMeshTexCoordStages] = {};
    float* tangentS = nullptr;  // three floats
    int32_t tangentSStride = 0;
    float* tangentT = nullptr;  // three floats
    int32_t tangentTStride = 0;
    // The mesh's vertex number of the first locked vertex: indexes written
    // for this lock count from it.
    uint16_t firstVertex = 0;
    uint16_t* indexes = nullptr;
    // Indexes from one written index to the next; 0 when the mesh takes none.
    int32_t indexStride = 0;
};

class IMaterialMesh {
public:
    // The kind the next draw uses; only kinds 0 to 3 draw as themselves.
    virtual void SetPrimitiveType(MaterialPrimitiveType_t kind) = 0;
    // Reserves room for the counts and fills the descriptor.
    virtual void LockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor& desc) = 0;
    // Hands back what was written: the counts actually used.
    virtual void UnlockMesh(int32_t vertexCount, int32_t indexCount, MeshDescriptor& desc) = 0;
    // Told once the writer is done with a descriptor it wrote into.
    virtual void NotifyWritten(const MeshDescriptor& desc) = 0;
    // Prints the counts and the descriptor's contents to the console.
    virtual void Print(int32_t vertexCount, int32_t indexCount, const MeshDescriptor& desc) = 0;
    // firstIndex -1 draws the whole mesh (indexCount then ignored).
    virtual void Draw(int32_t firstIndex = -1, int32_t indexCount = 0) = 0;

    // Index generators: each writes at desc.indexes the indexes that draw
    // vertexCount vertices (counted from desc.firstVertex) of one kind with
    // the kind the mesh can draw.
    // 0, 1, 2, ... : lines, triangles and strips as they are.
    virtual void GenerateSequentialIndexes(const MeshDescriptor& desc, int32_t vertexCount) = 0;
    // Pairs (0,1), (1,2), ...: 2v - 2 indexes.
    virtual void GenerateLineStripIndexes(const MeshDescriptor& desc, int32_t vertexCount) = 0;
    // The strip's pairs and the closing (v-1, 0): 2v indexes.
    virtual void GenerateLineLoopIndexes(const MeshDescriptor& desc, int32_t vertexCount) = 0;
    // A fan around vertex 0: 3v - 6 indexes.
    virtual void GeneratePolygonIndexes(const MeshDescriptor& desc, int32_t vertexCount) = 0;
    // Two triangles per four vertices: 6v / 4 indexes.
    virtual void GenerateQuadIndexes(const MeshDescriptor& desc, int32_t vertexCount) = 0;

    // Batch limits: the most vertices and indexes one lock may ask for.
    virtual int32_t MaxVertices() const = 0;
    virtual int32_t MaxIndexes() const = 0;

protected:
    ~IMaterialMesh() = default;
};
