/*
 * Keeps one function pointer per question: a setter replaces it, a null argument withdraws it, and
 * each query calls the current pointer afresh or gives its fixed fallback, so no answer is cached
 * here.
 */
#include "frame/entityqueries.h"

namespace entityqueries {
namespace {
RenderCheckFn g_renderCheck = nullptr;
SprintKeyFractionFn g_sprintKeyFraction = nullptr;
CrosshairShownFn g_crosshairShown = nullptr;
}  // namespace

void SetRenderCheck(RenderCheckFn check) { g_renderCheck = check; }
bool RenderCheck(C_BaseEntity* entity) { return g_renderCheck ? g_renderCheck(entity) : true; }

void SetSprintKeyFraction(SprintKeyFractionFn fraction) { g_sprintKeyFraction = fraction; }
float SprintKeyFraction() { return g_sprintKeyFraction ? g_sprintKeyFraction() : 0.0f; }

void SetCrosshairShown(CrosshairShownFn shown) { g_crosshairShown = shown; }
bool CrosshairShown() { return g_crosshairShown ? g_crosshairShown() : false; }

}  // namespace entityqueries
