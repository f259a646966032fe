#include "effects/linequad.h"

#include <cmath>

#include "math/mathlib.h"
#include "render/meshwriter.h"

namespace {

// Below this a segment is taken as parallel to the view plane.
constexpr float kMinCrossingSlope = 0.001f;
// Below this squared length the side vector has no usable direction.
constexpr float kMinSideLengthSqr = 0.001f;

}  // namespace

bool ClipLineToViewPlane(const Vector& start, const Vector& delta, Vector& outStart, Vector& outDelta) {
    const float startZ = start.z;
    const float endZ = start.z + delta.z;
    const bool startBehind = -startZ <= 0.0f;
    const bool endBehind = -endZ <= 0.0f;
    if (startBehind && endBehind) return true;

    outStart = start;
    outDelta = delta;
    if (startBehind == endBehind) return false;

    if (std::fabs(delta.z) <= kMinCrossingSlope) return true;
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

bool ComputeLineQuad(const Vector& start, const Vector& delta, float width, Vector corners[4]) {
    Vector clippedStart;
    Vector clippedDelta;
    if (ClipLineToViewPlane(start, delta, clippedStart, clippedDelta)) return false;

    // The start is the direction from the eye, so this side vector is
    // perpendicular to both the segment and the line of sight.
    Vector side = CrossProduct(clippedStart, clippedDelta);
    const float lengthSqr = DotProduct(side, side);
    if (!(lengthSqr >= kMinSideLengthSqr)) return false;
    side = side * ((0.5f * width) / std::sqrt(lengthSqr));

    const Vector end = clippedStart + clippedDelta;
    corners[0] = clippedStart - side;
    corners[1] = clippedStart + side;
    corners[2] = end - side;
    corners[3] = end + side;
    return true;
}

void DrawLineQuad(CMeshWriter& writer, const Vector& start, const Vector& delta, float width, const float color[4],
                  float vStart, float vEnd) {
    Vector c[4];
    if (!ComputeLineQuad(start, delta, width, c)) return;
    const uint32_t packed = MeshPackColor(MeshColorByte(color[0]), MeshColorByte(color[1]),
                                          MeshColorByte(color[2]), MeshColorByte(color[3]));
    // Around the quad: start edge, then the far edge back.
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
        writer.Color4ub(static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
                        static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 24));
        writer.TexCoord2f(0, u[k], v[k]);
        writer.AdvanceVertex();
    }
}

void DrawLineQuad(CMeshWriter* writer, const Vector& start, const Vector& delta, float width, const float color[4],
                  float vStart, float vEnd) {
    if (writer) DrawLineQuad(*writer, start, delta, width, color, vStart, vEnd);
}
