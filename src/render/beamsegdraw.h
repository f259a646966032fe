// The view-facing ribbon: a polyline of beam segments (position, colour,
// texture coordinate, width, alpha per point) turned into a triangle strip of
// two vertices per point, widened across the line of sight so that it always
// faces the eye. Lives on the stack for one beam: Start, exactly n NextSeg,
// End. Draws into its own dynamic mesh, or appends to a caller's writer.
#pragma once
#include <cstdint>

#include "math/vector.h"
#include "render/meshwriter.h"

class IMaterial;

// One point of a beam strip.
struct BeamSegment {
    Vector m_vPos;
    Vector m_vColor;     // 0..1 each
    float m_flTexCoord;  // along the beam
    float m_flWidth;     // world units, across the beam
    float m_flAlpha;     // 0..1
};
static_assert(sizeof(BeamSegment) == 36, "nine 32-bit values");

// The material every beam draws with while "mat_wireframe" is on or
// "r_DrawBeams" is 2; found on first use and held until the level ends.
IMaterial* Beam_WireframeMaterial();
// Whether the wireframe material replaces a beam's own now.
bool Beam_DrawsWireframe();

class CBeamSegDraw {
public:
    CBeamSegDraw() = default;
    virtual ~CBeamSegDraw() = default;
    CBeamSegDraw(const CBeamSegDraw&) = delete;
    CBeamSegDraw& operator=(const CBeamSegDraw&) = delete;

    // n points; with an external writer the strip is appended to its mesh
    // from vertex firstVertex (counted as the writer's indexes count) and the
    // material is the caller's business.
    void Start(int32_t segments, IMaterial* material, CMeshWriter* externalWriter = nullptr,
               int32_t firstVertex = 0);
    // Points beyond the announced count are ignored.
    virtual void NextSeg(const BeamSegment& segment);
    // The same as NextSeg for each of count points in turn, with the same
    // output to the bit; the normals of a run are found before any vertex is
    // written, so their square roots and divisions overlap.
    void NextSegs(const BeamSegment* segments, int32_t count);
    void End();

    int32_t SegmentsReceived() const { return m_nSegsDrawn; }

protected:
    // The normal of the pair (a, b): across the beam and the line of sight
    // from eye (the view origin, taken once per strip).
    static inline Vector ComputeNormal(const Vector& a, const Vector& b, const Vector& eye);
    // Writes the vertex pair of point `pair` (0-based) and, into an external
    // writer, the quad joining it to the pair before.
    void Emit(const BeamSegment& segment, const Vector& normal, int32_t pair);

    CMeshWriter* m_pMeshWriter = nullptr;  // borrowed; null: own writer
    int32_t m_nMeshVertCount = 0;          // first vertex in the external writer's mesh
    CMeshWriter m_Mesh;
    BeamSegment m_Seg{};
    int32_t m_nTotalSegs = 0;
    int32_t m_nSegsDrawn = 0;
    Vector m_vNormalLast;
    Vector m_vEye;  // the view origin when the strip started
};
