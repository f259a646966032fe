// The view's axes as the view setup leaves them each frame: the main view's
// right and up vectors, the current (sub-)view's forward, right and up, the
// world-to-screen projection and whether a save-game screenshot is being
// drawn. The view code sets them as it sets up each view; until it does they
// describe a view looking down +x with +z up and an identity projection.
#pragma once
#include "math/vector.h"

struct Matrix4x4;

const Vector& View_MainRight();
const Vector& View_MainUp();
void View_SetMainAxes(const Vector& right, const Vector& up);

const Vector& View_CurrentForward();
const Vector& View_CurrentRight();
const Vector& View_CurrentUp();
void View_SetCurrentAxes(const Vector& forward, const Vector& right, const Vector& up);

// The point through the current world-to-screen matrix, divided by w: -1..1
// across the screen for points in view. A w of exactly 0 gives (0, 0, 0).
void View_ProjectToScreen(const Vector& point, Vector& screen);
void View_SetWorldToScreen(const Matrix4x4& worldToScreen);

// Set while the view renderer draws a save-game screenshot.
bool View_IsTakingScreenshot();
void View_SetTakingScreenshot(bool taking);

// Back to the defaults above (tests and level changes).
void View_ResetAxes();
