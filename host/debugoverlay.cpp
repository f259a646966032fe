/*
 * Records debug drawing requests and answers where a point would fall on the screen. A world text
 * is stored twice, as a plain record in m_texts and as an item in m_items; the cap and
 * PostPaintTexts trim only the items. A reader walks the items with GetFirstText and GetNextText,
 * places them through the two screen position calls, and then calls PostPaintTexts to drop the
 * short-lived ones. Both position calls ask the attached source afresh, so a changed view or size
 * counts at once.
 */
#include "host/debugoverlay.h"

#include "host/hostformat.h"
#include "lattice/strtools.h"

namespace host {

void FakeDebugOverlay::AddBoxOverlay(const Vector& origin, const Vector& mins, const Vector& max,
                                     const QAngle& orientation, int32_t r, int32_t g, int32_t b, int32_t a,
                                     float duration) {
    m_boxes.push_back(Box{origin, mins, max, orientation, r, g, b, a, duration});
    // FrameLog tests the pointer as well; testing it here saves formatting a line that nobody
    // keeps.
    if (m_frameLog) FrameLog(FormatText("DebugBox %d %d %d %d", r, g, b, a));
}

void FakeDebugOverlay::AddTriangleOverlay(const Vector& p1, const Vector& p2, const Vector& p3, int32_t r,
                                          int32_t g, int32_t b, int32_t a, bool noDepthTest, float duration) {
    m_triangles.push_back(Triangle{{p1, p2, p3}, r, g, b, a, noDepthTest, duration});
    if (m_frameLog) FrameLog(FormatText("DebugTriangle %d %d %d %d", r, g, b, a));
}

void FakeDebugOverlay::AddLineOverlay(const Vector& start, const Vector& end, int32_t r, int32_t g, int32_t b,
                                      bool noDepthTest, float duration) {
    m_lines.push_back(Line{start, end, r, g, b, noDepthTest, duration});
    if (m_frameLog) FrameLog(FormatText("DebugLine %d %d %d", r, g, b));
}

void FakeDebugOverlay::AddTextOverlayRGB(const Vector& origin, int32_t lineOffset, float duration, int32_t r,
                                         int32_t g, int32_t b, int32_t a, const char* text) {
    // A null text becomes an empty one, since a std::string must not be built from null.
    m_texts.push_back(Text{origin, lineOffset, r, g, b, a, duration, text ? text : ""});
    OverlayText& item = AddTextItem(lineOffset, duration, r, g, b, a, text);
    item.origin = origin;
    item.useOrigin = true;
    if (m_frameLog) FrameLog(FormatText("DebugText %d %d %d %d", r, g, b, a));
}

int32_t FakeDebugOverlay::ScreenPosition(const Vector& point, Vector& screen) {
    FrameLog("ScreenPosition");
    // Cleared before the first early return, so a caller that ignores the result still reads a
    // defined position.
    screen = Vector(0.0f, 0.0f, 0.0f);
    if (!m_screen) return 1;
    Matrix4x4 m;
    int32_t wide = 0, tall = 0;
    m_screen(m, wide, tall);
    const float x = m[0][0] * point.x + m[0][1] * point.y + m[0][2] * point.z + m[0][3];
    const float y = m[1][0] * point.x + m[1][1] * point.y + m[1][2] * point.z + m[1][3];
    const float w = m[3][0] * point.x + m[3][1] * point.y + m[3][2] * point.z + m[3][3];
    // Written as a negation so that a NaN w also counts as behind; it also keeps the divisions
    // below away from zero.
    if (!(w >= 0.001f)) return 1;
    // Maps -1..1 to 0..wide, and y upside down: on 640 x 480, x / w = 0.5 gives 480 and y / w =
    // 0.5 gives 120. Points beyond the sides still answer 0, with pixels outside the screen.
    screen.x = 0.5f * (1.0f + x / w) * static_cast<float>(wide);
    screen.y = 0.5f * (1.0f - y / w) * static_cast<float>(tall);
    return 0;
}

OverlayText& FakeDebugOverlay::AddTextItem(int32_t lineOffset, float duration, int32_t r, int32_t g,
                                           int32_t b, int32_t a, const char* text) {
    // Room is made before adding, so the list never exceeds the cap; a pointer a reader still
    // holds to the oldest item ends here.
    if (m_items.size() >= kMaxTextItems) m_items.pop_front();
    OverlayText& item = m_items.emplace_back();
    item.lineOffset = lineOffset;
    V_CopyN(item.text, text ? text : "", OverlayText::kTextBytes);
    item.r = r;
    item.g = g;
    item.b = b;
    item.a = a;
    item.duration = duration;
    return item;
}

void FakeDebugOverlay::AddScreenText(float x, float y, int32_t lineOffset, float duration, int32_t r,
                                     int32_t g, int32_t b, int32_t a, const char* text) {
    OverlayText& item = AddTextItem(lineOffset, duration, r, g, b, a, text);
    item.origin = Vector(0.0f, 0.0f, 0.0f);
    item.useOrigin = false;
    item.xPos = x;
    item.yPos = y;
}

const OverlayText* FakeDebugOverlay::GetFirstText() { return m_items.empty() ? nullptr : &m_items.front(); }

// Finds `current` by address, in time linear in the list's length. Null, the last item or an item
// no longer in the list yields null, which ends a walk.
const OverlayText* FakeDebugOverlay::GetNextText(const OverlayText* current) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (&*it != current) continue;
        ++it;
        return it == m_items.end() ? nullptr : &*it;
    }
    return nullptr;
}

int32_t FakeDebugOverlay::ScreenPositionXY(float x, float y, Vector& screen) {
    screen = Vector(0.0f, 0.0f, 0.0f);
    if (!m_screen) return 1;
    // The edges count as on screen, so x = 1 gives `wide` itself; a NaN fails the comparisons and
    // answers 1.
    if (!(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f)) return 1;
    Matrix4x4 m;
    int32_t wide = 0, tall = 0;
    m_screen(m, wide, tall);
    screen.x = x * static_cast<float>(wide);
    screen.y = y * static_cast<float>(tall);
    return 0;
}

void FakeDebugOverlay::PostPaintTexts() {
    ++m_postPaints;
    // An item of duration 0 thus lasts until the first post-paint after it was added. The
    // remaining items keep their addresses.
    m_items.remove_if([](const OverlayText& item) { return item.duration <= 0.0f; });
}

}  // namespace host
