/*
 * Keeps one global set of view records and answers questions about it through free functions.
 * View_SetMainView shifts the main view into the previous one before storing the new, while
 * View_SetupCurrentView overwrites the current pass, basis and matrix together. The vector, angle
 * and matrix accessors return references into that global, so a held reference changes with the
 * next write; copy the value to keep it. The projection, copy, field of view and plane helpers do
 * not read the records.
 */
#include "render/viewvectors.h"

#include <algorithm>
#include <cmath>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/materialsystem.h"
#include "frame/engineinterfaces.h"
#include "frame/rendertargets.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewrender.h"

namespace {

struct ViewRecords {
    Vector mainOrigin;
    QAngle mainAngles;
    Vector mainForward{1.0f, 0.0f, 0.0f};
    Vector mainRight{0.0f, -1.0f, 0.0f};
    Vector mainUp{0.0f, 0.0f, 1.0f};
    Vector prevMainOrigin;
    QAngle prevMainAngles;

    Vector origin;
    QAngle angles;
    Vector forward{1.0f, 0.0f, 0.0f};
    Vector right{0.0f, -1.0f, 0.0f};
    Vector up{0.0f, 0.0f, 1.0f};
    // Matrix4x4_SetIdentity fills a matrix by reference, so a lambda is needed to use it as an
    // initializer. The identity stays until View_SetupCurrentView builds a real matrix.
    Matrix4x4 worldToView = [] {
        Matrix4x4 m;
        Matrix4x4_SetIdentity(m);
        return m;
    }();
    int32_t viewId = 0;
    bool valid = false;

    bool accessAllowed = false;
    bool screenshot = false;
};

ViewRecords g_ViewRecords;

}  // namespace

const Vector& View_MainOrigin() { return g_ViewRecords.mainOrigin; }
const QAngle& View_MainAngles() { return g_ViewRecords.mainAngles; }
const Vector& View_MainForward() { return g_ViewRecords.mainForward; }
const Vector& View_MainRight() { return g_ViewRecords.mainRight; }
const Vector& View_MainUp() { return g_ViewRecords.mainUp; }
const Vector& View_PrevMainOrigin() { return g_ViewRecords.prevMainOrigin; }
const QAngle& View_PrevMainAngles() { return g_ViewRecords.prevMainAngles; }

void View_SetMainView(const Vector& origin, const QAngle& angles) {
    ViewRecords& r = g_ViewRecords;
    // The old values must move before the new ones land. A second call within a frame would make
    // the previous view that frame's first one, and the first call after a reset leaves zeros
    // there.
    r.prevMainOrigin = r.mainOrigin;
    r.prevMainAngles = r.mainAngles;
    r.mainOrigin = origin;
    r.mainAngles = angles;
    QAngle_ToBasis(angles, &r.mainForward, &r.mainRight, &r.mainUp);
}

const Vector& View_CurrentOrigin() { return g_ViewRecords.origin; }
const QAngle& View_CurrentAngles() { return g_ViewRecords.angles; }
const Vector& View_CurrentForward() { return g_ViewRecords.forward; }
const Vector& View_CurrentRight() { return g_ViewRecords.right; }
const Vector& View_CurrentUp() { return g_ViewRecords.up; }
const Matrix4x4& View_CurrentWorldToView() { return g_ViewRecords.worldToView; }
int32_t View_CurrentViewId() { return g_ViewRecords.viewId; }
void View_SetCurrentViewId(int32_t viewId) { g_ViewRecords.viewId = viewId; }
bool View_IsCurrentViewValid() { return g_ViewRecords.valid; }
// Only the flag changes; origin, basis, matrix and id keep the last pass's values.
void View_SetCurrentViewValid(bool valid) { g_ViewRecords.valid = valid; }

void View_BuildWorldToView(const Vector& origin, const Vector& forward, const Vector& right, const Vector& up,
                           Matrix4x4& m) {
    // Forward is negated, so points ahead of the eye get a negative view z. With origin (10, 0, 0)
    // and forward (1, 0, 0) the third row is (-1, 0, 0) with translation 10, and the point (15, 0,
    // 0) gets z = -15 + 10 = -5.
    const Vector rows[3] = {right, up, forward * -1.0f};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = rows[r].x;
        m[r][1] = rows[r].y;
        m[r][2] = rows[r].z;
        m[r][3] = -(origin.x * rows[r].x + origin.y * rows[r].y + origin.z * rows[r].z);
    }
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void View_SetupCurrentView(const Vector& origin, const QAngle& angles, int32_t viewId) {
    ViewRecords& r = g_ViewRecords;
    r.origin = origin;
    r.angles = angles;
    QAngle_ToBasis(angles, &r.forward, &r.right, &r.up);
    // Uses the basis written by the line above, so the angles must be converted first.
    View_BuildWorldToView(origin, r.forward, r.right, r.up, r.worldToView);
    r.viewId = viewId;
    r.valid = true;

    // Models fade out by their size on screen as this view sees them.
    float fadeMin = 0.0f, fadeMax = 0.0f;
    // Without a view renderer the range stays 0 to 0 and is still handed on, replacing the one
    // from the previous pass.
    if (view) view->GetScreenSizeFadeRange(&fadeMin, &fadeMax);
    if (g_pModelInfo) g_pModelInfo->SetViewScreenFadeRange(fadeMin, fadeMax);
}

void View_AllowCurrentViewAccess(bool allow) { g_ViewRecords.accessAllowed = allow; }
void View_AllowCurrentViewQueries(bool allow) { View_AllowCurrentViewAccess(allow); }
bool View_CurrentViewQueriesAllowed() { return g_ViewRecords.accessAllowed; }

bool View_ProjectToScreen(const Vector& point, Vector& screen) {
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);
    // With no engine client the identity gives w = 1, so x and y come back unchanged.
    const Matrix4x4& m = g_pEngineClient ? g_pEngineClient->WorldToScreenMatrix() : identity;
    const float x = m[0][0] * point.x + m[0][1] * point.y + m[0][2] * point.z + m[0][3];
    const float y = m[1][0] * point.x + m[1][1] * point.y + m[1][2] * point.z + m[1][3];
    const float w = m[3][0] * point.x + m[3][1] * point.y + m[3][2] * point.z + m[3][3];
    screen.z = 0.0f;
    // Tested before the division, which keeps 1 / w at or below 1000. Multiplying by a positive
    // number preserves the signs of x and y.
    if (w < 0.001f) {
        screen.x = x * 100000.0f;
        screen.y = y * 100000.0f;
        return true;
    }
    const float inv = 1.0f / w;
    screen.x = x * inv;
    screen.y = y * inv;
    return false;
}

void View_CopyFrameToTexture(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, bool doNotScale,
                             ViewRect* out) {
    ITexture* texture = RenderTarget_FullFrame(index);
    ViewRect dest{x, y, w, h};
    if (texture && materials) {
        int32_t sw = 0, sh = 0;
        materials->GetBackBufferDimensions(sw, sh);
        const int32_t tw = texture->GetActualWidth();
        const int32_t th = texture->GetActualHeight();
        // Scaling starts as soon as either side of the back buffer exceeds the texture, and then
        // applies to both axes. A 2048x1024 buffer and a 1024x1024 texture give sx = 0.5 and sy =
        // 1, so x 512 and width 1024 become 256 and 512.
        if (!doNotScale && (sw > tw || sh > th) && sw > 0 && sh > 0) {
            const float sx = static_cast<float>(tw) / static_cast<float>(sw);
            const float sy = static_cast<float>(th) / static_cast<float>(sh);
            dest.x = static_cast<int32_t>(static_cast<float>(dest.x) * sx);
            dest.y = static_cast<int32_t>(static_cast<float>(dest.y) * sy);
            dest.width = static_cast<int32_t>(static_cast<float>(dest.width) * sx);
            dest.height = static_cast<int32_t>(static_cast<float>(dest.height) * sy);
            // Position is clamped first because the room left for the size depends on it: x = 1000
            // in a 1024 texture leaves at most 24 of width.
            dest.x = std::clamp(dest.x, 0, tw);
            dest.y = std::clamp(dest.y, 0, th);
            dest.width = std::clamp(dest.width, 0, tw - dest.x);
            dest.height = std::clamp(dest.height, 0, th - dest.y);
        }
        const MaterialRect source{x, y, w, h};
        const MaterialRect target{dest.x, dest.y, dest.width, dest.height};
        materials->CopyRenderTargetToTextureEx(texture, 0, &source, doNotScale ? nullptr : &target);
        materials->SetFrameBufferCopyTexture(texture, index);
    }
    // Filled even when nothing was copied; the caller then gets its own rectangle back, unscaled.
    if (out) *out = dest;
}

// The factor applies to the tangent of the half angle, not to the angle: 90 degrees with factor
// 4/3 gives 2 atan(1.333), about 106.26, not 120.
float View_ScaleFOVByAspect(float fov, float factor) {
    constexpr float kDegToRad = 3.14159265358979f / 180.0f;
    const float halfAngle = fov * 0.5f * kDegToRad;
    return 2.0f * std::atan(std::tan(halfAngle) * factor) / kDegToRad;
}

bool View_IsSphereOutsidePlanes(const Plane* planes, int32_t count, const Vector& centre, float radius) {
    for (int32_t i = 0; i < count; ++i) {
        const Plane& p = planes[i];
        const float d = p.normal.x * centre.x + p.normal.y * centre.y + p.normal.z * centre.z - p.dist;
        // The normals must have unit length for d to be comparable with the radius. At d = -5 a
        // radius of 4 is outside, but a radius of 5 only touches the plane and is kept. One such
        // plane settles it; with no planes the answer is false.
        if (d < -radius) return true;
    }
    return false;
}

bool View_IsTakingScreenshot() { return g_ViewRecords.screenshot; }
void View_SetTakingScreenshot(bool taking) { g_ViewRecords.screenshot = taking; }

// Also clears the access and screenshot flags, and restores the default axes and the identity
// matrix.
void View_ResetRecords() { g_ViewRecords = ViewRecords{}; }
