// Questions entity code asks of the frame driver (the client mode and the
// input). The driver registers an answer when it starts and withdraws it
// when it stops, so entities never reach the driver's objects; while
// nothing is registered each question has a neutral answer.
#pragma once

class C_BaseEntity;

namespace entityqueries {

// The client mode's say on whether an entity is drawn; true when unset.
using RenderCheckFn = bool (*)(C_BaseEntity* entity);
void SetRenderCheck(RenderCheckFn check);
bool RenderCheck(C_BaseEntity* entity);

// The input's joystick sprint key: the fraction of the frame it was down,
// 0 to 1; 0 when unset.
using SprintKeyFractionFn = float (*)();
void SetSprintKeyFraction(SprintKeyFractionFn fraction);
float SprintKeyFraction();

// Whether the active client mode draws a crosshair; false when unset (no
// client mode, nothing drawn).
using CrosshairShownFn = bool (*)();
void SetCrosshairShown(CrosshairShownFn shown);
bool CrosshairShown();

}  // namespace entityqueries
