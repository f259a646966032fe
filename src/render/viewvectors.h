// The module-wide view records: the main view of the frame, the view pass
// being drawn, and the small view helpers the rest of the client calls
// (projection to the screen, frame-buffer copies, plane tests).
#pragma once
#include <cstdint>

#include "math/matrix4x4.h"
#include "math/vector.h"

struct Plane;

// ---- Main view: written once a frame by the view renderer -------------------
const Vector& View_MainOrigin();
const QAngle& View_MainAngles();
const Vector& View_MainForward();
const Vector& View_MainRight();
const Vector& View_MainUp();
const Vector& View_PrevMainOrigin();
const QAngle& View_PrevMainAngles();
// Shifts the current main records into the previous ones and takes the new
// origin and angles with their basis.
void View_SetMainView(const Vector& origin, const QAngle& angles);

// ---- Current view: written for every view pass ------------------------------
const Vector& View_CurrentOrigin();
const QAngle& View_CurrentAngles();
const Vector& View_CurrentForward();
const Vector& View_CurrentRight();
const Vector& View_CurrentUp();
const Matrix4x4& View_CurrentWorldToView();
// 0 the main view, 1 the 3-D sky box, 3 and 4 the water views.
int32_t View_CurrentViewId();
// A pass of another kind over the same view (a water view) changes the id alone.
void View_SetCurrentViewId(int32_t viewId);
bool View_IsCurrentViewValid();
void View_SetCurrentViewValid(bool valid);

// Rows right, up and -forward with their translations; bottom row 0 0 0 1.
void View_BuildWorldToView(const Vector& origin, const Vector& forward, const Vector& right, const Vector& up,
                           Matrix4x4& worldToView);
// Starts a view pass: stores the records, marks them valid and hands the
// view renderer's screen-size fade range to the engine's model information.
void View_SetupCurrentView(const Vector& origin, const QAngle& angles, int32_t viewId);

// The frame stages allow the current-view records from frame start until
// render start; the accessors do not check it.
void View_AllowCurrentViewAccess(bool allow);
void View_AllowCurrentViewQueries(bool allow);
bool View_CurrentViewQueriesAllowed();

// ---- Helpers ----------------------------------------------------------------
// The point through the engine's world-to-screen matrix. A point at or
// behind the eye plane (w < 0.001) answers true with x and y scaled by
// 100000 so that it lands far off screen; otherwise x / w, y / w and false.
// z is always 0.
bool View_ProjectToScreen(const Vector& point, Vector& screen);

struct ViewRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// Copies a rectangle of the frame into full-frame texture `index` and makes
// it that index's frame-buffer copy; the target rectangle is scaled to the
// texture unless doNotScale is set. `out` (may be null) receives it.
void View_CopyFrameToTexture(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, bool doNotScale,
                             ViewRect* out);
// 2 atan(tan(fov / 2) x factor), degrees in and out.
float View_ScaleFOVByAspect(float fov, float factor);
// True when the sphere lies wholly behind any of the first `count` planes.
bool View_IsSphereOutsidePlanes(const Plane* planes, int32_t count, const Vector& centre, float radius);

// Set while a screenshot draws: sprites and beams on view models stay out.
bool View_IsTakingScreenshot();
void View_SetTakingScreenshot(bool taking);

// Every record back to its start: origin 0, angles 0, invalid (tests and
// module start).
void View_ResetRecords();
