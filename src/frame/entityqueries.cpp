#include "frame/entityqueries.h"

namespace entityqueries {
namespace {
RenderCheckFn g_renderCheck = nullptr;
KeyFractionFn g_keyFraction = nullptr;
}  // namespace

void SetRenderCheck(RenderCheckFn check) { g_renderCheck = check; }
bool RenderCheck(C_BaseEntity* entity) { return g_renderCheck ? g_renderCheck(entity) : true; }

void SetKeyFraction(KeyFractionFn fraction) { g_keyFraction = fraction; }
float KeyFraction(KeyButtonState* button) { return g_keyFraction ? g_keyFraction(button) : 0.0f; }

}  // namespace entityqueries
