// Questions entity code asks of the frame driver (the client mode and the
// input). The driver registers an answer when it starts and withdraws it
// when it stops, so entities never reach the driver's objects; while
// nothing is registered each question has a neutral answer.
#pragma once

class C_BaseEntity;
struct KeyButtonState;

namespace entityqueries {

// The client mode's say on whether an entity is drawn; true when unset.
using RenderCheckFn = bool (*)(C_BaseEntity* entity);
void SetRenderCheck(RenderCheckFn check);
bool RenderCheck(C_BaseEntity* entity);

// The input's key state: the fraction of the frame a key button was down,
// 0 to 1; 0 when unset.
using KeyFractionFn = float (*)(KeyButtonState* button);
void SetKeyFraction(KeyFractionFn fraction);
float KeyFraction(KeyButtonState* button);

}  // namespace entityqueries
