#include "host/debugoverlay.h"

namespace host {

void FakeDebugOverlay::AddBoxOverlay(const Vector& origin, const Vector& mins, const Vector& max,
                                     const QAngle& orientation, int32_t r, int32_t g, int32_t b, int32_t a,
                                     float duration) {
    m_boxes.push_back(Box{origin, mins, max, orientation, r, g, b, a, duration});
}

void FakeDebugOverlay::AddTriangleOverlay(const Vector& p1, const Vector& p2, const Vector& p3, int32_t r,
                                          int32_t g, int32_t b, int32_t a, bool noDepthTest, float duration) {
    m_triangles.push_back(Triangle{{p1, p2, p3}, r, g, b, a, noDepthTest, duration});
}

void FakeDebugOverlay::AddLineOverlay(const Vector& start, const Vector& end, int32_t r, int32_t g, int32_t b,
                                      bool noDepthTest, float duration) {
    m_lines.push_back(Line{start, end, r, g, b, noDepthTest, duration});
}

}  // namespace host
