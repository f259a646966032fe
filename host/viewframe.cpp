// The engine's side of a drawn frame: the render view's view stack and
// full-screen quads, the material system's frame calls and copies, and the
// engine client's frame notices. Each call goes to the engine's frame log
// in a short form that names what the frame did, in order.
#include <cmath>
#include <cstring>

#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "host/hostformat.h"
#include "host/leafworld.h"
#include "math/mathlib.h"

namespace host {

namespace {

// GetName is not a const method, hence the cast; a null material still gets a word in the log
// line.
const char* MaterialName(const IMaterial* material) {
    return material ? const_cast<IMaterial*>(material)->GetName() : "(none)";
}

// The dot product of the normal with any point on the plane gives its distance, so points on the
// side the normal faces have a larger dot product than dist.
void SetPlane(Plane& plane, const Vector& normal, const Vector& through) {
    plane.normal = normal;
    plane.dist = DotProduct(normal, through);
}

}  // namespace

// ---- Render view -----------------------------------------------------------------

void FakeRenderView::Push3DView(const ViewSetup& view, int32_t clearFlags, bool drawToHDRTarget, ITexture*,
                                Plane* frustum) {
    // The two stacks grow and shrink together, one entry each per view, so PopView can drop the
    // top of both.
    m_viewStack.push_back(view);
    m_viewIs2D.push_back(false);
    m_last3D = view;
    m_last3DClear = clearFlags;
    ++m_pushes3D;

    Vector forward, right, up;
    QAngle_ToBasis(view.angles, &forward, &right, &up);
    // The field of view is the full horizontal angle in degrees: 90 gives a half angle of 45 and
    // tanX 1.
    const float tanX = std::tan(view.fov * 0.5f * MATH_DEG_TO_RAD);
    // A view without its own aspect ratio takes it from its size, and one without height counts as
    // square. With tanX 1, 1024 by 768 gives 1.333 and a tanY of 0.75.
    const float aspect = view.aspectRatio > 0.0f ? view.aspectRatio
                         : view.height > 0 ? static_cast<float>(view.width) / static_cast<float>(view.height)
                                           : 1.0f;
    const float tanY = tanX / aspect;

    // Rows: x / tanX along right, y / tanY along up, w = depth along forward.
    const Vector rows[3] = {right * (tanX > 0.0f ? 1.0f / tanX : 1.0f),
                            up * (tanY > 0.0f ? 1.0f / tanY : 1.0f), forward};
    // Row 2, the depth row, is skipped; forward goes to row 3 to supply w.
    const int rowIndex[3] = {0, 1, 3};
    Matrix4x4_SetIdentity(m_worldToScreen);
    for (int r = 0; r < 3; ++r) {
        Matrix4x4& m = m_worldToScreen;
        const int row = rowIndex[r];
        m[row][0] = rows[r].x;
        m[row][1] = rows[r].y;
        m[row][2] = rows[r].z;
        // Moves the eye to zero. With a 90 degree view, a point 200 units ahead and 100 to the
        // right gives x 100 and w 200, so x / w is 0.5, halfway from the centre to the right edge.
        m[row][3] = -DotProduct(rows[r], view.origin);
    }
    // The identity left a 1 in this row; cleared, every point projects with z 0, and only x, y and
    // w carry meaning.
    m_worldToScreen[2][0] = m_worldToScreen[2][1] = m_worldToScreen[2][3] = 0.0f;
    m_worldToScreen[2][2] = 0.0f;
    m_worldToScreen[3][3] = -DotProduct(forward, view.origin);

    // A caller that passes a frustum must supply room for six planes. Their normals all point into
    // the view, in the order near, far, left, right, top, bottom.
    if (frustum) {
        const float halfX = std::atan(tanX);
        const float halfY = std::atan(tanY);
        SetPlane(frustum[0], forward, view.origin + forward * view.zNear);
        // The far normal faces back at the eye, so its distance is negated too: from an eye at
        // zero with zFar 1000, dist is -1000, and a point 400 ahead scores -400, which is inside.
        SetPlane(frustum[1], forward * -1.0f, view.origin + forward * view.zFar);
        // The side planes pass through the eye. At a half angle of 45 degrees this normal is 0.707
        // right plus 0.707 forward, at right angles to the view's left edge.
        SetPlane(frustum[2], right * std::cos(halfX) + forward * std::sin(halfX), view.origin);
        SetPlane(frustum[3], right * -std::cos(halfX) + forward * std::sin(halfX), view.origin);
        SetPlane(frustum[4], up * -std::cos(halfY) + forward * std::sin(halfY), view.origin);
        SetPlane(frustum[5], up * std::cos(halfY) + forward * std::sin(halfY), view.origin);
    }
    // Tested here so that the text is not formatted when there is no log to take it.
    if (m_frameLog)
        FrameLog(FormatText("Push3DView clear %d%s %d %d %d %d", clearFlags, drawToHDRTarget ? " hdr" : "",
                            view.x, view.y, view.width, view.height));
}

// Leaves the world-to-screen matrix and the last 3-D view alone, so both still describe the latest
// Push3DView.
void FakeRenderView::Push2DView(const ViewSetup& view, int32_t, ITexture*, Plane* frustum) {
    m_viewStack.push_back(view);
    m_viewIs2D.push_back(true);
    // A 2-D view has no depth: every plane passes everything.
    if (frustum)
        for (int i = 0; i < 6; ++i) frustum[i] = Plane{};
    if (m_frameLog) FrameLog(FormatText("Push2DView %d %d %d %d", view.x, view.y, view.width, view.height));
}

// A pop with nothing pushed is counted instead of touching the empty stacks, and is logged like
// any other. Popping does not bring back the matrix of the view beneath.
void FakeRenderView::PopView(Plane*) {
    if (m_viewStack.empty())
        ++m_viewUnderflows;
    else {
        m_viewStack.pop_back();
        m_viewIs2D.pop_back();
    }
    FrameLog("PopView");
}

void FakeRenderView::SetMainView(const Vector& origin, const QAngle& angles) {
    m_mainOrigin = origin;
    m_mainAngles = angles;
    FrameLog("SetMainView");
}

void FakeRenderView::DrawFullScreenQuad(const uint8_t* rgba, IMaterial* material) {
    FullScreenQuad quad;
    // Without a colour the quad keeps its default one; otherwise the pointer must reach as many
    // bytes as quad.rgba holds.
    if (rgba) std::memcpy(quad.rgba, rgba, sizeof quad.rgba);
    quad.material = material;
    m_quads.push_back(quad);
    if (m_frameLog)
        FrameLog(FormatText("FullScreenQuad %d %d %d %d %s", quad.rgba[0], quad.rgba[1], quad.rgba[2],
                            quad.rgba[3], MaterialName(material)));
}

void FakeRenderView::PaintPanels(int32_t panelSet) {
    if (m_frameLog) FrameLog(FormatText("PaintPanels %d", panelSet));
}
void FakeRenderView::BeginScene() { FrameLog("BeginScene"); }
void FakeRenderView::EndScene() { FrameLog("EndScene"); }
void FakeRenderView::FinishScene() { FrameLog("FinishScene"); }

// ---- Engine client -----------------------------------------------------------------

const Matrix4x4& FakeEngineClient::WorldToScreenMatrix() {
    // The method answers by reference, so the fallback used when there is no render view has to
    // outlive the call; it is built once, on first use.
    static const Matrix4x4 s_identity = [] {
        Matrix4x4 m;
        Matrix4x4_SetIdentity(m);
        return m;
    }();
    return m_renderView ? m_renderView->WorldToScreen() : s_identity;
}

void FakeEngineClient::FrameBegin() {
    // The frame notices have no effect beyond their log entry, and without a log they do nothing.
    if (m_log) m_log->emplace_back("FrameBegin");
}
void FakeEngineClient::FrameEnd() {
    if (m_log) m_log->emplace_back("FrameEnd");
}
void FakeEngineClient::SceneDone() {
    if (m_log) m_log->emplace_back("SceneDone");
}
void FakeEngineClient::PostProcessBegin() {
    if (m_log) m_log->emplace_back("PostProcessBegin");
}
void FakeEngineClient::ScreenEffectsRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (m_log) m_log->push_back(FormatText("ScreenEffectsRect %d %d %d %d", x, y, width, height));
}

// ---- Material system ---------------------------------------------------------------

void FakeMaterialSystem::BeginFrame() { FrameLog("BeginFrame"); }
void FakeMaterialSystem::EndFrame() { FrameLog("EndFrame"); }
void FakeMaterialSystem::Flush(bool flushHardware) { FrameLog(flushHardware ? "Flush 1" : "Flush 0"); }

void FakeMaterialSystem::FogMode(int32_t mode) {
    // Kept whether or not a log is attached, as is the tone mapping scale below.
    m_fogMode = mode;
    if (m_frameLog) FrameLog(FormatText("FogMode %d", mode));
}

void FakeMaterialSystem::SetToneMappingScaleLinear(const Vector& scale) {
    m_toneMapScale = scale;
    if (m_frameLog)
        FrameLog(FormatText("ToneMappingScale %.2f %.2f %.2f", static_cast<double>(scale.x),
                            static_cast<double>(scale.y), static_cast<double>(scale.z)));
}

void FakeMaterialSystem::DrawScreenSpaceRectangle(IMaterial* material, int32_t destX, int32_t destY,
                                                  int32_t width, int32_t height, float srcLeft, float srcTop,
                                                  float srcRight, float srcBottom, int32_t textureWidth,
                                                  int32_t textureHeight) {
    // The rectangle is not stored anywhere else, so without a log the call leaves no record.
    if (m_frameLog)
        FrameLog(FormatText("ScreenSpaceRectangle %s %d %d %d %d src %.0f %.0f %.0f %.0f tex %d %d",
                            MaterialName(material), destX, destY, width, height, static_cast<double>(srcLeft),
                            static_cast<double>(srcTop), static_cast<double>(srcRight),
                            static_cast<double>(srcBottom), textureWidth, textureHeight));
}

void FakeMaterialSystem::CopyRenderTargetToTextureEx(ITexture* texture, int32_t renderTarget,
                                                     const MaterialRect* source, const MaterialRect* dest) {
    TextureCopy copy;
    copy.texture = texture;
    copy.renderTarget = renderTarget;
    // The flags tell a null rectangle from one that was given, since a null one leaves the default
    // values in the copy. The rectangles are copied by value because the caller's may be gone when
    // the record is read; the texture stays a plain pointer.
    copy.hasSource = source != nullptr;
    copy.hasDest = dest != nullptr;
    if (source) copy.source = *source;
    if (dest) copy.dest = *dest;
    m_textureCopies.push_back(copy);
    FrameLog("CopyRenderTargetToTexture");
}

void FakeMaterialSystem::SetFrameBufferCopyTexture(ITexture* texture, int32_t index) {
    // Four slots, 0 to 3; any other index stores nothing but still shows in the log.
    if (index >= 0 && index < 4) m_frameBufferCopy[index] = texture;
    if (m_frameLog) FrameLog(FormatText("FrameBufferCopyTexture %d", index));
}

void FakeMaterialSystem::ReadPixels(int32_t, int32_t, int32_t width, int32_t height, uint8_t* data) {
    // Counted before the checks, so a call with no buffer or an empty size counts as a read too.
    ++m_pixelReads;
    if (!data || width <= 0 || height <= 0) return;
    // Every pixel gets the same three bytes whatever position was asked for, packed without row
    // padding: a 4 by 2 read writes 24 bytes, which the caller's buffer must hold.
    for (int32_t i = 0; i < width * height; ++i) std::memcpy(data + i * 3, m_readBack, 3);
}

}  // namespace host
