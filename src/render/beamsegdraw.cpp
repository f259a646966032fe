#include "render/beamsegdraw.h"

#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "frame/clienteffectprecache.h"
#include "lattice/convar.h"
#include "render/viewdebug.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "render/viewrender.h"

extern ConVar r_DrawBeams;

namespace {

// A debug material: found on first use, given back when the level ends.
CLevelHeldMaterial g_WireframeMaterial("shadertest/wireframevertexcolor", "Other textures");

}  // namespace

IMaterial* Beam_WireframeMaterial() { return g_WireframeMaterial.Find(); }

bool Beam_DrawsWireframe() {
    return mat_wireframe.GetInt() != 0 || r_DrawBeams.GetInt() == 2;
}

void CBeamSegDraw::Start(int32_t segments, IMaterial* material, CMeshWriter* externalWriter,
                         int32_t firstVertex) {
    m_nSegsDrawn = 0;
    m_nTotalSegs = segments < 0 ? 0 : segments;
    m_vEye = View_CurrentOrigin();
    if (externalWriter) {
        m_pMeshWriter = externalWriter;
        m_nMeshVertCount = firstVertex;
        return;
    }
    m_pMeshWriter = nullptr;
    if (!materials) return;
    if (Beam_DrawsWireframe()) material = Beam_WireframeMaterial();
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, material);
    m_Mesh.Begin(mesh, MATERIAL_TRIANGLE_STRIP, 2 * m_nTotalSegs);
}

inline Vector CBeamSegDraw::ComputeNormal(const Vector& a, const Vector& b, const Vector& eye) {
    Vector normal;
    Vector_Cross(a - b, a - eye, normal);
    Vector_NormalizeInline(normal);
    return normal;
}

void CBeamSegDraw::NextSeg(const BeamSegment& segment) {
    if (m_nSegsDrawn >= m_nTotalSegs) return;
    if (m_nSegsDrawn > 0) {
        const Vector normal = ComputeNormal(m_Seg.m_vPos, segment.m_vPos, m_vEye);
        Vector vertexNormal = normal;
        if (m_nSegsDrawn > 1) {
            vertexNormal = (normal + m_vNormalLast) * 0.5f;
            Vector_NormalizeInline(vertexNormal);
        }
        m_vNormalLast = normal;
        Emit(m_Seg, vertexNormal, m_nSegsDrawn - 1);
    }
    m_Seg = segment;
    ++m_nSegsDrawn;
    if (m_nSegsDrawn == m_nTotalSegs) Emit(m_Seg, m_vNormalLast, m_nSegsDrawn - 1);
}

void CBeamSegDraw::NextSegs(const BeamSegment* segments, int32_t count) {
    if (!segments) return;
    // A run's pairs: the point each is drawn at and the normal it takes.
    constexpr int32_t kRun = 32;
    struct Pending {
        const BeamSegment* segment;
        Vector normal;
    };
    while (count > 0 && m_nSegsDrawn < m_nTotalSegs) {
        int32_t n = m_nTotalSegs - m_nSegsDrawn;
        if (n > count) n = count;
        if (n > kRun) n = kRun;
        // The first pending pair is the held point's, which the run's first
        // point completes; the last point is held for the next run unless it
        // ends the strip.
        Pending pending[kRun + 1];
        int32_t pendingCount = 0;
        const int32_t firstPair = m_nSegsDrawn - 1;
        const BeamSegment* previous = &m_Seg;
        int32_t drawn = m_nSegsDrawn;
        Vector last = m_vNormalLast;
        for (int32_t k = 0; k < n; ++k) {
            const BeamSegment& segment = segments[k];
            if (drawn > 0) {
                const Vector normal = ComputeNormal(previous->m_vPos, segment.m_vPos, m_vEye);
                Vector vertexNormal = normal;
                if (drawn > 1) {
                    vertexNormal = (normal + last) * 0.5f;
                    Vector_NormalizeInline(vertexNormal);
                }
                last = normal;
                pending[pendingCount++] = {previous, vertexNormal};
            }
            previous = &segment;
            ++drawn;
        }
        const bool ends = drawn == m_nTotalSegs;
        if (ends) pending[pendingCount++] = {previous, last};
        // The held point's pair comes first and is numbered before the run's.
        const int32_t pairBase = m_nSegsDrawn > 0 ? firstPair : 0;
        for (int32_t j = 0; j < pendingCount; ++j) Emit(*pending[j].segment, pending[j].normal, pairBase + j);
        m_vNormalLast = last;
        m_nSegsDrawn = drawn;
        m_Seg = *previous;
        segments += n;
        count -= n;
    }
}

void CBeamSegDraw::Emit(const BeamSegment& segment, const Vector& normalIn, int32_t pair) {
    CMeshWriter& writer = m_pMeshWriter ? *m_pMeshWriter : m_Mesh;
    if (!writer.IsWriting()) return;
    // A copy: the float stores into the mesh could otherwise be taken for
    // writes to the caller's vector, which would be read again after each.
    const Vector normal = normalIn;
    Vector across;
    Vector_Cross(segment.m_vPos - m_vEye, normal, across);
    Vector_NormalizeInline(across);
    const Vector tangent = across;  // in registers, like the normal
    const Vector half = normal * (segment.m_flWidth * 0.5f);
    // Color4f's bytes, converted once for the pair.
    const Vector& c = segment.m_vColor;
    const uint8_t r = MeshColorByte(c.x);
    const uint8_t g = MeshColorByte(c.y);
    const uint8_t b = MeshColorByte(c.z);
    const uint8_t a = MeshColorByte(segment.m_flAlpha);
    const Vector plus = segment.m_vPos + half;
    const Vector minus = segment.m_vPos - half;
    const float t = segment.m_flTexCoord;
    const uint32_t packed = MeshPackColor(r, g, b, a);
    const bool paired = writer.WriteVertices(2, [&](const CMeshVertexRun& run) {
        run.Position(0, plus);
        run.Position(1, minus);
        run.Color(0, packed);
        run.Color(1, packed);
        run.TexCoord2f(0, 0, 0.0f, t);
        run.TexCoord2f(0, 1, 0.0f, t);
        run.TexCoord2f(1, 0, 1.0f, t);
        run.TexCoord2f(1, 1, 1.0f, t);
        run.TangentS(0, normal);
        run.TangentS(1, normal);
        run.TangentT(0, tangent);
        run.TangentT(1, tangent);
    });
    if (!paired) {
        // Too little room for the pair: one at a time, so the vertex past
        // the locked count is refused on its own.
        for (int32_t side = 0; side < 2; ++side) {
            writer.Position(side == 0 ? plus : minus);
            writer.Color4ub(r, g, b, a);
            const float s = side == 0 ? 0.0f : 1.0f;
            writer.TexCoord2f(0, s, t);
            writer.TexCoord2f(1, s, t);
            writer.TangentS(normal);
            writer.TangentT(tangent);
            writer.AdvanceVertex();
        }
    }
    if (m_pMeshWriter && pair >= 1) {
        // The quad between the previous pair and this one.
        const int32_t first = m_nMeshVertCount + 2 * pair - 2;
        const int32_t quad[6] = {first, first + 1, first + 2, first + 1, first + 3, first + 2};
        m_pMeshWriter->Indexes(quad, 6);
    }
}

void CBeamSegDraw::End() {
    if (m_pMeshWriter) {
        m_pMeshWriter = nullptr;
        return;
    }
    m_Mesh.End(false, true);
}
