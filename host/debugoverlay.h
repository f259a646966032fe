// The engine's debug overlay ("VDebugOverlay003"): nothing is drawn, every
// box, triangle and line asked for is kept in order so tests can read its
// placement and colour, and each call goes to the attached frame log. Screen
// positions come from the world-to-screen matrix and screen size the engine
// hands over (AttachScreen).
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "engine/enginerender.h"
#include "math/matrix4x4.h"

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
    // Drops every overlay drawn and every text item; the post-paint count
    // stays.
    void Forget() {
        m_boxes.clear();
        m_lines.clear();
        m_triangles.clear();
        m_texts.clear();
        m_items.clear();
    }
    // True when none of what Forget drops is held.
    bool HoldsNothing() const {
        return m_boxes.empty() && m_lines.empty() && m_triangles.empty() && m_texts.empty() && m_items.empty();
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

    struct Text {
        Vector origin;
        int32_t lineOffset = 0;
        int32_t r = 0, g = 0, b = 0, a = 0;
        float duration = 0.0f;  // seconds
        std::string text;
    };
    void AddTextOverlayRGB(const Vector& origin, int32_t lineOffset, float duration, int32_t r, int32_t g,
                           int32_t b, int32_t a, const char* text) override;
    const std::vector<Text>& Texts() const { return m_texts; }

    // The point through the world-to-screen matrix, divided by w, mapped to
    // pixels (x right, y down). A w under 0.001 is behind: answers 1 and
    // leaves `screen` at the origin. Without a screen attached every point
    // is behind.
    int32_t ScreenPosition(const Vector& point, Vector& screen) override;

    // The text items the overlay panel walks: every AddTextOverlayRGB makes
    // one at its world point, AddScreenText one at a screen position
    // (fractions 0..1). Post-paint drops those of duration 0 or less;
    // others stay until ClearTextItems, as the fake keeps no clock; past
    // kMaxTextItems the oldest goes.
    static constexpr size_t kMaxTextItems = 1024;
    const OverlayText* GetFirstText() override;
    const OverlayText* GetNextText(const OverlayText* current) override;
    // x, y as fractions of the attached screen; off screen (1) outside
    // 0..1 or without a screen.
    int32_t ScreenPositionXY(float x, float y, Vector& screen) override;
    void PostPaintTexts() override;
    void AddScreenText(float x, float y, int32_t lineOffset, float duration, int32_t r, int32_t g, int32_t b,
                       int32_t a, const char* text);
    void ClearTextItems() { m_items.clear(); }
    int32_t TextItemCount() const { return static_cast<int32_t>(m_items.size()); }
    int32_t PostPaints() const { return m_postPaints; }

    // Fills the current world-to-screen matrix and screen size on demand.
    using ScreenSource = std::function<void(Matrix4x4& worldToScreen, int32_t& wide, int32_t& tall)>;
    void AttachScreen(ScreenSource source) { m_screen = std::move(source); }
    void AttachFrameLog(std::vector<std::string>* log) { m_frameLog = log; }

private:
    // A new walkable text item (the oldest goes past the cap) with what
    // every kind of item carries.
    OverlayText& AddTextItem(int32_t lineOffset, float duration, int32_t r, int32_t g, int32_t b, int32_t a,
                             const char* text);
    void FrameLog(const std::string& line) {
        if (m_frameLog) m_frameLog->push_back(line);
    }
    std::vector<Box> m_boxes;
    std::vector<Triangle> m_triangles;
    std::vector<Line> m_lines;
    std::vector<Text> m_texts;
    // A list keeps each item where it is while others come and go.
    std::list<OverlayText> m_items;
    int32_t m_postPaints = 0;
    ScreenSource m_screen;
    std::vector<std::string>* m_frameLog = nullptr;
};

}  // namespace host
