// Line quads: a segment in view space drawn as a camera-facing strip of a
// given width, the shape of streaks, tracers and rain. A segment is a start
// point and a delta (it runs from start to start + delta). The camera looks
// down -z, so a point is in front of it when -z > 0.
//
// Inline: streaks, tracers and rain draw one quad per particle per frame.
#pragma once
#include <cmath>
#include <cstdint>

#include "math/mathlib.h"
#include "math/vector.h"
#include "render/meshwriter.h"

// Below this a segment is taken as parallel to the view plane.
constexpr float kLineQuadMinCrossingSlope = 0.001f;
// Below this squared length the side vector has no usable direction.
constexpr float kLineQuadMinSideLengthSqr = 0.001f;

// True, and nothing is to be drawn, when the whole segment lies at or
// behind the view plane. Otherwise the segment is copied out, with an end
// that lies behind the plane moved onto it (the other end stays where it
// was), and false is returned. A segment crossing the plane almost edge-on
// (delta z within 0.001 of 0) counts as behind: the crossing point would be
// a division by nearly nothing.
inline bool ClipLineToViewPlane(const Vector& start, const Vector& delta, Vector& outStart, Vector& outDelta) {
    const float startZ = start.z;
    const float endZ = start.z + delta.z;
    const bool startBehind = -startZ <= 0.0f;
    const bool endBehind = -endZ <= 0.0f;
    if (startBehind && endBehind) return true;

    outStart = start;
    outDelta = delta;
    if (startBehind == endBehind) return false;

    if (std::fabs(delta.z) <= kLineQuadMinCrossingSlope) return true;
    // The fraction of the segment at which it crosses z = 0.
    const float t = startZ / (startZ - endZ);
    if (startBehind) {
        outStart = start + delta * t;
        outDelta = delta * (1.0f - t);
    } else {
        outDelta = delta * t;
    }
    return false;
}

// MeshColorByte's byte, without a library call for the rounding on the
// everyday range: adding and taking away 1.5 x 2^23 rounds a float of
// magnitude below 2^22 to the nearest integer, ties to even, as
// std::nearbyint does in the default rounding mode.
inline uint8_t LineQuadColorByte(float component) {
    const float v = component * 255.0f;
    if (!(v >= 0.0f && v < 256.0f)) return MeshColorByte(component);
    constexpr float kRound = 12582912.0f;
    // Stored as a float, so that the sum is rounded to float precision even
    // where floats are computed wider (x87) or the two steps would be fused.
    volatile float shifted = v + kRound;
    return static_cast<uint8_t>(static_cast<int32_t>(shifted - kRound) & 0xFF);
}

// The four corners of the clipped segment widened to `width`: start - side,
// start + side, end - side, end + side, where side is perpendicular to both
// the segment and the line of sight. False, with the corners unwritten,
// when the segment is clipped away or points straight at the camera (no
// side to widen along).
inline bool ComputeLineQuad(const Vector& start, const Vector& delta, float width, Vector corners[4]) {
    Vector clippedStart;
    Vector clippedDelta;
    if (ClipLineToViewPlane(start, delta, clippedStart, clippedDelta)) return false;

    // The start is the direction from the eye, so this side vector is
    // perpendicular to both the segment and the line of sight.
    Vector side = CrossProduct(clippedStart, clippedDelta);
    const float lengthSqr = DotProduct(side, side);
    if (!(lengthSqr >= kLineQuadMinSideLengthSqr)) return false;
    side = side * ((0.5f * width) / std::sqrt(lengthSqr));

    const Vector end = clippedStart + clippedDelta;
    corners[0] = clippedStart - side;
    corners[1] = clippedStart + side;
    corners[2] = end - side;
    corners[3] = end + side;
    return true;
}

// One quad of the segment: texture u runs 0..1 across the width and v from
// vStart at the start to vEnd at the end; every vertex takes the colour
// (r, g, b, a, each 0..1). Writes nothing when ComputeLineQuad gives no
// corners.
inline void DrawLineQuad(CMeshWriter& writer, const Vector& start, const Vector& delta, float width,
                         const float color[4], float vStart, float vEnd) {
    Vector c[4];
    if (!ComputeLineQuad(start, delta, width, c)) return;
    const uint8_t r = LineQuadColorByte(color[0]);
    const uint8_t g = LineQuadColorByte(color[1]);
    const uint8_t b = LineQuadColorByte(color[2]);
    const uint8_t a = LineQuadColorByte(color[3]);
    const uint32_t packed = MeshPackColor(r, g, b, a);
    // Around the quad: the start edge, then the far edge back.
    const Vector* order[4] = {&c[0], &c[1], &c[3], &c[2]};
    const float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float v[4] = {vStart, vStart, vEnd, vEnd};
    const bool written = writer.WriteVertices(4, [&](const CMeshVertexRun& run) {
        for (int32_t k = 0; k < 4; ++k) {
            run.Position(k, *order[k]);
            run.Color(k, packed);
            run.TexCoord2f(k, 0, u[k], v[k]);
        }
    });
    if (written) return;
    // Too little room left for the whole quad: vertex by vertex, which the
    // writer refuses past its locked count.
    for (int32_t k = 0; k < 4; ++k) {
        writer.Position(*order[k]);
        writer.Color4ub(r, g, b, a);
        writer.TexCoord2f(0, u[k], v[k]);
        writer.AdvanceVertex();
    }
}

// The colour DrawLineQuad gives every vertex, packed as the mesh stores it.
inline uint32_t LineQuadPackColor(const float color[4]) {
    return MeshPackColor(LineQuadColorByte(color[0]), LineQuadColorByte(color[1]),
                         LineQuadColorByte(color[2]), LineQuadColorByte(color[3]));
}

// The four vertices of a quad of corners ComputeLineQuad gave, as
// DrawLineQuad writes them, into a run of (at least) four.
inline void WriteLineQuadVertices(const CMeshVertexRun& quad, const Vector c[4], uint32_t packed,
                                  float vStart, float vEnd) {
    quad.Position(0, c[0]);
    quad.Color(0, packed);
    quad.TexCoord2f(0, 0, 0.0f, vStart);
    quad.Position(1, c[1]);
    quad.Color(1, packed);
    quad.TexCoord2f(1, 0, 1.0f, vStart);
    quad.Position(2, c[3]);
    quad.Color(2, packed);
    quad.TexCoord2f(2, 0, 1.0f, vEnd);
    quad.Position(3, c[2]);
    quad.Color(3, packed);
    quad.TexCoord2f(3, 0, 0.0f, vEnd);
}

// The same vertex by vertex, after the writer has moved past the `written`
// vertices of a run: it refuses the vertices past its locked count, as
// DrawLineQuad has it do when the room runs out. Rare, and kept out of the
// loops writing many quads.
[[gnu::noinline]] inline void PutLineQuadVertexByVertex(CMeshWriter& writer, int32_t written,
                                                        const Vector c[4], uint32_t packed, float vStart,
                                                        float vEnd) {
    writer.MovePast(written);
    const Vector* order[4] = {&c[0], &c[1], &c[3], &c[2]};
    const float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float v[4] = {vStart, vStart, vEnd, vEnd};
    for (int32_t k = 0; k < 4; ++k) {
        writer.Position(*order[k]);
        writer.Color4ub(static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
                        static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 24));
        writer.TexCoord2f(0, u[k], v[k]);
        writer.AdvanceVertex();
    }
}

// Quads written one after another, each as DrawLineQuad writes it, into the
// writer's locked room through one run taken for many quads, so that a quad
// costs its corners and its stores. The writer learns of the quads at
// Flush, which must come before anything else uses the writer (an End, a
// Begin, a vertex written through it); the next quad then takes a new run.
class CLineQuadBatch {
public:
    // Null: nothing is ever written.
    explicit CLineQuadBatch(CMeshWriter* writer) : m_pWriter(writer) {}
    CLineQuadBatch(const CLineQuadBatch&) = delete;
    CLineQuadBatch& operator=(const CLineQuadBatch&) = delete;
    ~CLineQuadBatch() { Flush(); }

    void Draw(const Vector& start, const Vector& delta, float width, const float color[4], float vStart,
              float vEnd) {
        Vector c[4];
        if (!m_pWriter || !ComputeLineQuad(start, delta, width, c)) return;
        Put(c, LineQuadPackColor(color), vStart, vEnd);
    }

    // The quad of corners ComputeLineQuad gave, with the packed colour.
    void Put(const Vector c[4], uint32_t packed, float vStart, float vEnd) {
        if (!m_pWriter) return;
        if (!m_bHaveRun) TakeRun();
        if (m_Run.Count() - m_nWritten < 4) {
            PutLineQuadVertexByVertex(*m_pWriter, m_nWritten, c, packed, vStart, vEnd);
            m_bHaveRun = false;
            return;
        }
        WriteLineQuadVertices(m_Run.Part(m_nWritten, 4), c, packed, vStart, vEnd);
        m_nWritten += 4;
    }

    // Hands the quads written since the last Flush to the writer.
    void Flush() {
        if (!m_bHaveRun) return;
        m_pWriter->MovePast(m_nWritten);
        m_bHaveRun = false;
    }

private:
    void TakeRun() {
        m_Run = m_pWriter->RemainingRun();
        m_nWritten = 0;
        m_bHaveRun = true;
    }

    CMeshWriter* m_pWriter;
    CMeshVertexRun m_Run{};
    int32_t m_nWritten = 0;  // vertices of the run filled
    bool m_bHaveRun = false;
};

// The same through a writer that may be missing: nothing without one.
inline void DrawLineQuad(CMeshWriter* writer, const Vector& start, const Vector& delta, float width,
                         const float color[4], float vStart, float vEnd) {
    if (writer) DrawLineQuad(*writer, start, delta, width, color, vStart, vEnd);
}
