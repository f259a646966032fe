// The engine's debug overlay ("VDebugOverlay003"): nothing is drawn, every
// box, triangle and line asked for is kept in order so tests can read its
// placement and colour.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/enginerender.h"

namespace host {

class FakeDebugOverlay final : public IVDebugOverlay {
public:
    struct Box {
        Vector origin;
        Vector mins;
        Vector maxs;
        QAngle orientation;
        int32_t r = 0, g = 0, b = 0, a = 0;
        float duration = 0.0f;  // seconds
    };

    void AddBoxOverlay(const Vector& origin, const Vector& mins, const Vector& max, const QAngle& orientation,
                       int32_t r, int32_t g, int32_t b, int32_t a, float duration) override;

    const std::vector<Box>& Boxes() const { return m_boxes; }
    void Clear() {
        m_boxes.clear();
        m_lines.clear();
        m_triangles.clear();
    }

    struct Triangle {
        Vector corners[3];
        int32_t r = 0, g = 0, b = 0, a = 0;
        bool noDepthTest = false;
        float duration = 0.0f;  // seconds
    };
    void AddTriangleOverlay(const Vector& p1, const Vector& p2, const Vector& p3, int32_t r, int32_t g, int32_t b,
                            int32_t a, bool noDepthTest, float duration) override;
    const std::vector<Triangle>& Triangles() const { return m_triangles; }

    struct Line {
        Vector start;
        Vector end;
        int32_t r = 0, g = 0, b = 0;
        bool noDepthTest = false;
        float duration = 0.0f;  // seconds
    };
    void AddLineOverlay(const Vector& start, const Vector& end, int32_t r, int32_t g, int32_t b,
                        bool noDepthTest, float duration) override;
    const std::vector<Line>& Lines() const { return m_lines; }

private:
    std::vector<Box> m_boxes;
    std::vector<Triangle> m_triangles;
    std::vector<Line> m_lines;
};

}  // namespace host
