#include "render/viewvectors.h"

#include "math/matrix4x4.h"

namespace {

struct ViewAxes {
    Vector mainRight{0.0f, -1.0f, 0.0f};
    Vector mainUp{0.0f, 0.0f, 1.0f};
    Vector forward{1.0f, 0.0f, 0.0f};
    Vector right{0.0f, -1.0f, 0.0f};
    Vector up{0.0f, 0.0f, 1.0f};
    Matrix4x4 worldToScreen = [] {
        Matrix4x4 m;
        Matrix4x4_SetIdentity(m);
        return m;
    }();
    bool screenshot = false;
};

ViewAxes g_ViewAxes;

}  // namespace

const Vector& View_MainRight() { return g_ViewAxes.mainRight; }
const Vector& View_MainUp() { return g_ViewAxes.mainUp; }
void View_SetMainAxes(const Vector& right, const Vector& up) {
    g_ViewAxes.mainRight = right;
    g_ViewAxes.mainUp = up;
}

const Vector& View_CurrentForward() { return g_ViewAxes.forward; }
const Vector& View_CurrentRight() { return g_ViewAxes.right; }
const Vector& View_CurrentUp() { return g_ViewAxes.up; }
void View_SetCurrentAxes(const Vector& forward, const Vector& right, const Vector& up) {
    g_ViewAxes.forward = forward;
    g_ViewAxes.right = right;
    g_ViewAxes.up = up;
}

void View_ProjectToScreen(const Vector& point, Vector& screen) {
    Matrix4x4_TransformPointProjective(g_ViewAxes.worldToScreen, point, screen);
}
void View_SetWorldToScreen(const Matrix4x4& worldToScreen) { g_ViewAxes.worldToScreen = worldToScreen; }

bool View_IsTakingScreenshot() { return g_ViewAxes.screenshot; }
void View_SetTakingScreenshot(bool taking) { g_ViewAxes.screenshot = taking; }

void View_ResetAxes() { g_ViewAxes = ViewAxes{}; }
