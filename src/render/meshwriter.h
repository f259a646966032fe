// The writer for the client's own geometry: locks a material-system mesh for
// a primitive kind and a count, writes one vertex at a time straight into
// the locked memory through cached pointers and strides, and on End has the
// mesh generate the indexes for kinds it cannot draw as they are.
// Inline: every setter runs per vertex on hot paths (beams, detail sprites).
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/materialmesh.h"
#include "math/vector.h"
#include "plinth/dbg.h"

// One colour component as a byte: component x 255 rounded to the nearest
// integer (ties to even), low eight bits kept; out-of-range inputs are not
// clamped. Defined for every input: NaN and infinities give 0, and values
// past the 32-bit range keep the low eight bits of their integer value.
inline uint8_t MeshColorByte(float component) {
    float v = component * 255.0f;
    if (v != v) return 0;
    if (!(std::fabs(v) < 2147483648.0f)) {
        if (std::isinf(v)) return 0;
        // Floats this large are integers; their value modulo 256 is exact.
        v = std::fmod(v, 256.0f);
    }
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(v))) & 0xFFu);
}

inline uint32_t MeshPackColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

// Vertex and index room a count reserves for each primitive kind; false for
// a kind outside 0..7.
inline bool MeshWriter_Counts(MaterialPrimitiveType_t kind, int32_t n, int32_t& vertices, int32_t& indexes) {
    switch (kind) {
        case MATERIAL_POINTS:
            vertices = n;
            indexes = n;
            return true;
        case MATERIAL_LINES:
            vertices = 2 * n;
            indexes = 2 * n;
            return true;
        case MATERIAL_TRIANGLES:
            vertices = 3 * n;
            indexes = 3 * n;
            return true;
        case MATERIAL_TRIANGLE_STRIP:
            vertices = n + 2;
            indexes = n + 2;
            return true;
        case MATERIAL_LINE_STRIP:
            vertices = n + 1;
            indexes = 2 * n;
            return true;
        case MATERIAL_LINE_LOOP:
            vertices = n;
            indexes = 2 * n;
            return true;
        case MATERIAL_POLYGON:
            vertices = n;
            indexes = 3 * n - 6;
            return true;
        case MATERIAL_QUADS:
            vertices = 4 * n;
            indexes = 6 * n;
            return true;
    }
    vertices = 0;
    indexes = 0;
    return false;
}

// A run of vertices written in one go (CMeshWriter::WriteVertices): the
// current vertex's attribute addresses and their strides, taken once, so a
// caller filling several vertices pays for one room check and keeps them all
// in registers. Vertex k of the run is k vertices past the current one;
// a k outside the run writes to the writer's scratch room, and so do the
// attributes the mesh lacks, so every setter may be called.
class CMeshVertexRun {
public:
    void Position(int32_t k, const Vector& p) const { Store3(At(m_pPosition, m_nPositionStride, k), p); }
    void Normal(int32_t k, const Vector& n) const { Store3(At(m_pNormal, m_nNormalStride, k), n); }
    void Color(int32_t k, uint32_t packed) const {
        *reinterpret_cast<uint32_t*>(At(m_pColor, m_nColorStride, k)) = packed;
    }
    // Stages outside 0..3 are ignored.
    void TexCoord2f(int32_t k, int32_t stage, float s, float t) const {
        if (stage < 0 || stage >= kStages) return;
        float* st = reinterpret_cast<float*>(At(m_pTexCoord[stage], m_nTexCoordStride[stage], k));
        st[0] = s;
        st[1] = t;
    }
    void TangentS(int32_t k, const Vector& v) const { Store3(At(m_pTangentS, m_nTangentSStride, k), v); }
    void TangentT(int32_t k, const Vector& v) const { Store3(At(m_pTangentT, m_nTangentTStride, k), v); }
    // Vertices the run covers.
    int32_t Count() const { return m_nCount; }
    // The n vertices from `first` on as a run of their own, so that a caller
    // filling a long run a few vertices at a time writes through constant
    // offsets; a part reaching outside this run writes to scratch.
    CMeshVertexRun Part(int32_t first, int32_t n) const {
        CMeshVertexRun part = *this;
        if (first < 0 || n < 0 || n > m_nCount - first) {
            part.m_nCount = 0;
            return part;
        }
        part.m_nCount = n;
        part.m_pPosition = At(m_pPosition, m_nPositionStride, first);
        part.m_pNormal = At(m_pNormal, m_nNormalStride, first);
        part.m_pColor = At(m_pColor, m_nColorStride, first);
        for (int32_t s = 0; s < kStages; ++s)
            part.m_pTexCoord[s] = At(m_pTexCoord[s], m_nTexCoordStride[s], first);
        part.m_pTangentS = At(m_pTangentS, m_nTangentSStride, first);
        part.m_pTangentT = At(m_pTangentT, m_nTangentTStride, first);
        return part;
    }

private:
    friend class CMeshWriter;
    static constexpr int32_t kStages = 4;

    // With the run's count and k known where it is inlined, the check folds
    // away.
    uint8_t* At(uint8_t* first, intptr_t stride, int32_t k) const {
        return static_cast<uint32_t>(k) < static_cast<uint32_t>(m_nCount) ? first + stride * k : m_pScratch;
    }
    static void Store3(uint8_t* p, const Vector& v) {
        float* f = reinterpret_cast<float*>(p);
        f[0] = v.x;
        f[1] = v.y;
        f[2] = v.z;
    }

    uint8_t* m_pScratch;
    int32_t m_nCount;
    uint8_t* m_pPosition;
    uint8_t* m_pNormal;
    uint8_t* m_pColor;
    uint8_t* m_pTexCoord[kStages];
    uint8_t* m_pTangentS;
    uint8_t* m_pTangentT;
    intptr_t m_nPositionStride;
    intptr_t m_nNormalStride;
    intptr_t m_nColorStride;
    intptr_t m_nTexCoordStride[kStages];
    intptr_t m_nTangentSStride;
    intptr_t m_nTangentTStride;
};

class CMeshWriter {
public:
    CMeshWriter() = default;
    CMeshWriter(const CMeshWriter&) = delete;
    CMeshWriter& operator=(const CMeshWriter&) = delete;

    void Begin(IMaterialMesh* mesh, MaterialPrimitiveType_t kind, int32_t count) {
        int32_t vertices = 0;
        int32_t indexes = 0;
        const bool known = MeshWriter_Counts(kind, count, vertices, indexes);
        AssertMsg(known, "CMeshWriter: primitive kind %d\n", static_cast<int32_t>(kind));
        BeginSized(mesh, kind, vertices, indexes);
    }

    // A mesh of exactly these counts, for callers that write their own
    // indexes (batches of strips in one triangle mesh).
    void BeginSized(IMaterialMesh* mesh, MaterialPrimitiveType_t kind, int32_t vertices, int32_t indexes) {
        m_pMesh = mesh;
        if (vertices < 0) vertices = 0;
        if (indexes < 0) indexes = 0;
        m_nVertexCount = vertices;
        m_nIndexCount = indexes;
        m_nMaxVertex = 0;
        m_nCurrentIndex = 0;
        m_bGenerateIndexes = true;
        m_Kind = kind;
        MaterialPrimitiveType_t drawn = kind;
        if (kind == MATERIAL_LINE_STRIP || kind == MATERIAL_LINE_LOOP) drawn = MATERIAL_LINES;
        if (kind == MATERIAL_POLYGON || kind == MATERIAL_QUADS) drawn = MATERIAL_TRIANGLES;
        mesh->SetPrimitiveType(drawn);
        // Copied from a blank rather than value-initialised: compilers clear
        // a fresh temporary with a string store whose start-up cost, paid
        // on every Begin, outweighs the few vertices of a small effect.
        static constexpr MeshDescriptor kBlank{};
        m_Desc = kBlank;
        mesh->LockMesh(m_nVertexCount, m_nIndexCount, m_Desc);
        Attach(m_pPosition, m_nPositionStride, m_Desc.position, m_Desc.positionStride);
        Attach(m_pNormal, m_nNormalStride, m_Desc.normal, m_Desc.normalStride);
        for (int32_t s = 0; s < kStages; ++s)
            Attach(m_pTexCoord[s], m_nTexCoordStride[s], m_Desc.texCoord[s], m_Desc.texCoordStride[s]);
        Attach(m_pColor, m_nColorStride, m_Desc.color, m_Desc.colorStride);
        Attach(m_pTangentS, m_nTangentSStride, m_Desc.tangentS, m_Desc.tangentSStride);
        Attach(m_pTangentT, m_nTangentTStride, m_Desc.tangentT, m_Desc.tangentTStride);
        m_nCurrentVertex = 0;
        m_nIndexPosition = 0;
        // No room at all: even the first vertex goes nowhere.
        if (m_nVertexCount == 0) PointAtScratch();
    }

    void Position(float x, float y, float z) { Write3(m_pPosition, x, y, z); }
    void Position(const Vector& p) { Write3(m_pPosition, p.x, p.y, p.z); }
    void Normal(const Vector& n) { Write3(m_pNormal, n.x, n.y, n.z); }
    void Color3f(float r, float g, float b) {
        WriteColor(MeshPackColor(MeshColorByte(r), MeshColorByte(g), MeshColorByte(b), 255));
    }
    void Color3fv(const Vector& rgb) { Color3f(rgb.x, rgb.y, rgb.z); }
    void Color4f(float r, float g, float b, float a) {
        WriteColor(MeshPackColor(MeshColorByte(r), MeshColorByte(g), MeshColorByte(b), MeshColorByte(a)));
    }
    void Color4ub(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { WriteColor(MeshPackColor(r, g, b, a)); }
    // Stages outside 0..3 are ignored.
    void TexCoord2f(int32_t stage, float s, float t) {
        if (stage < 0 || stage >= kStages) return;
        float* st = reinterpret_cast<float*>(m_pTexCoord[stage]);
        st[0] = s;
        st[1] = t;
    }
    void TangentS(const Vector& v) { Write3(m_pTangentS, v.x, v.y, v.z); }
    void TangentT(const Vector& v) { Write3(m_pTangentT, v.x, v.y, v.z); }

    // Past the last locked vertex the writer refuses to move on: the
    // pointers go to scratch room, so stray writes land nowhere.
    void AdvanceVertex() {
        if (m_nCurrentVertex >= m_nVertexCount) {
            AssertMsg(false, "CMeshWriter: more than %d vertices\n", m_nVertexCount);
            return;
        }
        ++m_nCurrentVertex;
        if (m_nCurrentVertex > m_nMaxVertex) m_nMaxVertex = m_nCurrentVertex;
        if (m_nCurrentVertex == m_nVertexCount) {
            PointAtScratch();
            return;
        }
        Step(1);
    }

    // n vertices at once: fill gets a CMeshVertexRun over the next n
    // vertices, then the writer moves past them as n AdvanceVertex calls
    // would. False, with nothing written, when fewer than n locked vertices
    // remain; the caller then goes vertex by vertex, which refuses the
    // vertices past the locked count one at a time.
    template <typename Fill>
    bool WriteVertices(int32_t n, Fill&& fill) {
        if (n <= 0 || n > m_nVertexCount - m_nCurrentVertex) return false;
        fill(static_cast<const CMeshVertexRun&>(RunOf(n)));
        MovePast(n);
        return true;
    }

    // For a caller writing many small groups of vertices in turn: a run over
    // every locked vertex still unwritten (none before Begin or after End),
    // taken once, then MovePast with the number it filled from the run's
    // start. Anything else that uses the writer in between must come after
    // that MovePast, and a new run must be taken after it.
    CMeshVertexRun RemainingRun() { return RunOf(m_nVertexCount - m_nCurrentVertex); }

    // Moves past n vertices as n AdvanceVertex calls would, for vertices
    // written through a run; n must be within the locked room.
    void MovePast(int32_t n) {
        if (n <= 0) return;
        const int32_t next = m_nCurrentVertex + n;
        m_nCurrentVertex = next;
        if (next > m_nMaxVertex) m_nMaxVertex = next;
        if (next == m_nVertexCount)
            PointAtScratch();
        else
            Step(n);
    }

    // Writes first vertex + value at the current index position; indexes
    // past the locked count are refused.
    void Index(int32_t value) {
        if (m_nIndexPosition >= m_nIndexCount || !m_Desc.indexes) {
            AssertMsg(false, "CMeshWriter: more than %d indexes\n", m_nIndexCount);
            return;
        }
        m_Desc.indexes[m_nCurrentIndex] = static_cast<uint16_t>(m_Desc.firstVertex + value);
        m_nCurrentIndex += m_Desc.indexStride;
        ++m_nIndexPosition;
        // A caller writing its own indexes keeps the mesh from generating.
        m_bGenerateIndexes = false;
    }

    // n indexes as n Index calls would write them, with one room check when
    // they all fit.
    void Indexes(const int32_t* values, int32_t n) {
        uint16_t* const out = m_Desc.indexes;
        if (n <= 0) return;
        if (!out || n > m_nIndexCount - m_nIndexPosition) {
            for (int32_t k = 0; k < n; ++k) Index(values[k]);
            return;
        }
        const int32_t first = m_Desc.firstVertex;
        const intptr_t stride = m_Desc.indexStride;
        uint16_t* p = out + m_nCurrentIndex;
        for (int32_t k = 0; k < n; ++k) p[stride * k] = static_cast<uint16_t>(first + values[k]);
        m_nCurrentIndex += static_cast<int32_t>(stride) * n;
        m_nIndexPosition += n;
        m_bGenerateIndexes = false;
    }

    void End(bool print = false, bool draw = true) {
        if (!m_pMesh) return;
        int32_t indexCount = m_nIndexPosition;
        if (m_bGenerateIndexes) {
            const int32_t v = m_nMaxVertex;
            switch (m_Kind) {
                case MATERIAL_LINE_STRIP:
                    indexCount = 2 * v - 2;
                    break;
                case MATERIAL_LINE_LOOP:
                    indexCount = 2 * v;
                    break;
                case MATERIAL_POLYGON:
                    indexCount = 3 * v - 6;
                    break;
                case MATERIAL_QUADS:
                    indexCount = 6 * v / 4;
                    break;
                default:
                    indexCount = v;
                    break;
            }
            if (indexCount < 0) indexCount = 0;
            if (indexCount > m_nIndexCount) indexCount = m_nIndexCount;
            switch (m_Kind) {
                case MATERIAL_POINTS:
                    break;
                case MATERIAL_LINE_STRIP:
                    m_pMesh->GenerateLineStripIndexes(m_Desc, v);
                    break;
                case MATERIAL_LINE_LOOP:
                    m_pMesh->GenerateLineLoopIndexes(m_Desc, v);
                    break;
                case MATERIAL_POLYGON:
                    m_pMesh->GeneratePolygonIndexes(m_Desc, v);
                    break;
                case MATERIAL_QUADS:
                    m_pMesh->GenerateQuadIndexes(m_Desc, v);
                    break;
                default:
                    m_pMesh->GenerateSequentialIndexes(m_Desc, v);
                    break;
            }
        }
        if (m_nMaxVertex > 0) m_pMesh->NotifyWritten(m_Desc);
        if (print) m_pMesh->Print(m_nMaxVertex, indexCount, m_Desc);
        m_nIndexCountUsed = indexCount;
        m_pMesh->UnlockMesh(m_nMaxVertex, indexCount, m_Desc);
        if (draw) m_pMesh->Draw(-1, 0);
        m_pMesh = nullptr;
        m_nVertexCount = 0;
        m_nIndexCount = 0;
        m_nMaxVertex = 0;
        m_nCurrentVertex = 0;
        m_nIndexPosition = 0;
        m_nCurrentIndex = 0;
        // The mesh's memory is handed back: setters until the next Begin
        // write nowhere.
        PointAtScratch();
    }

    bool IsWriting() const { return m_pMesh != nullptr; }
    int32_t VertexCount() const { return m_nVertexCount; }  // locked
    int32_t IndexCount() const { return m_nIndexCount; }    // locked
    int32_t CurrentVertex() const { return m_nCurrentVertex; }
    int32_t VerticesWritten() const { return m_nMaxVertex; }
    // The index count the last End handed to the mesh.
    int32_t IndexCountUsed() const { return m_nIndexCountUsed; }
    // The mesh's number of the first locked vertex.
    int32_t FirstVertex() const { return m_Desc.firstVertex; }

private:
    static constexpr int32_t kStages = 4;
    static_assert(kStages <= kMeshTexCoordStages, "the descriptor carries every stage written");
    static_assert(kStages == CMeshVertexRun::kStages, "a run carries every stage the writer does");

    // Typed stores into the locked memory (the descriptor's attributes are
    // floats and one 32-bit colour): stores through bytes may alias this
    // writer's own pointers and counts, which would then be read again after
    // every attribute of every vertex.
    static void Write3(uint8_t* p, float x, float y, float z) {
        float* v = reinterpret_cast<float*>(p);
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    void WriteColor(uint32_t packed) { *reinterpret_cast<uint32_t*>(m_pColor) = packed; }
    // An attribute the mesh lacks writes to scratch and never moves, so the
    // setters need no check of their own.
    template <typename T>
    void Attach(uint8_t*& p, intptr_t& stride, T* first, int32_t meshStride) {
        if (first) {
            p = reinterpret_cast<uint8_t*>(first);
            stride = meshStride;
        } else {
            p = m_Scratch;
            stride = 0;
        }
    }
    // A run over the next n vertices, which the caller has checked are
    // locked.
    CMeshVertexRun RunOf(int32_t n) {
        CMeshVertexRun run;
        run.m_pScratch = m_Scratch;
        run.m_nCount = n;
        run.m_pPosition = m_pPosition;
        run.m_pNormal = m_pNormal;
        run.m_pColor = m_pColor;
        for (int32_t s = 0; s < kStages; ++s) {
            run.m_pTexCoord[s] = m_pTexCoord[s];
            run.m_nTexCoordStride[s] = m_nTexCoordStride[s];
        }
        run.m_pTangentS = m_pTangentS;
        run.m_pTangentT = m_pTangentT;
        run.m_nPositionStride = m_nPositionStride;
        run.m_nNormalStride = m_nNormalStride;
        run.m_nColorStride = m_nColorStride;
        run.m_nTangentSStride = m_nTangentSStride;
        run.m_nTangentTStride = m_nTangentTStride;
        return run;
    }

    void Step(int32_t n) {
        m_pPosition += m_nPositionStride * n;
        m_pNormal += m_nNormalStride * n;
        for (int32_t s = 0; s < kStages; ++s) m_pTexCoord[s] += m_nTexCoordStride[s] * n;
        m_pColor += m_nColorStride * n;
        m_pTangentS += m_nTangentSStride * n;
        m_pTangentT += m_nTangentTStride * n;
    }
    void PointAtScratch() {
        m_pPosition = m_Scratch;
        m_pNormal = m_Scratch;
        for (int32_t s = 0; s < kStages; ++s) m_pTexCoord[s] = m_Scratch;
        m_pColor = m_Scratch;
        m_pTangentS = m_Scratch;
        m_pTangentT = m_Scratch;
    }

    MeshDescriptor m_Desc;
    IMaterialMesh* m_pMesh = nullptr;
    int32_t m_nVertexCount = 0;  // locked
    int32_t m_nIndexCount = 0;   // locked
    int32_t m_nMaxVertex = 0;    // high-water mark of vertices written
    int32_t m_nIndexCountUsed = 0;
    int32_t m_nCurrentVertex = 0;
    int32_t m_nCurrentIndex = 0;   // element offset into the index memory
    int32_t m_nIndexPosition = 0;  // indexes appended
    MaterialPrimitiveType_t m_Kind = MATERIAL_POINTS;
    bool m_bGenerateIndexes = false;
    // Room for one vertex's widest attribute (three floats), where writes
    // past the locked vertices, before Begin and after End go.
    alignas(4) uint8_t m_Scratch[16] = {};
    uint8_t* m_pPosition = m_Scratch;
    uint8_t* m_pNormal = m_Scratch;
    uint8_t* m_pTexCoord[kStages] = {m_Scratch, m_Scratch, m_Scratch, m_Scratch};
    uint8_t* m_pColor = m_Scratch;
    uint8_t* m_pTangentS = m_Scratch;
    uint8_t* m_pTangentT = m_Scratch;
    // The mesh's strides, 0 for the attributes it lacks.
    intptr_t m_nPositionStride = 0;
    intptr_t m_nNormalStride = 0;
    intptr_t m_nTexCoordStride[kStages] = {};
    intptr_t m_nColorStride = 0;
    intptr_t m_nTangentSStride = 0;
    intptr_t m_nTangentTStride = 0;
};
