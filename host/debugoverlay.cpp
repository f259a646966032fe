#include "host/debugoverlay.h"

namespace host {

void FakeDebugOverlay::AddBoxOverlay(const Vector& origin, const Vector& mins, const Vector& max,
                                     const QAngle& orientation, int32_t r, int32_t g, int32_t b, int32_t a,
                                     float duration) {
    m_boxes.push_back(Box{origin, mins, max, orientation, r, g, b, a, duration});
}

void FakeDebugOverlay::AddLineOverlay(const Vector& start, const Vector& end, int32_t r, int32_t g, int32_t b,
                                      bool noDepthTest, float duration) {
    m_lines.push_back(Line{start, end, r, g, b, noDepthTest, duration});
}

}  // namespace host
