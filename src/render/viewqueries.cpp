/*
 * Holds a flag and a view origin behind plain accessors; setting one leaves the other alone.
 */
#include "render/viewrender.h"

namespace {
bool g_bAllowCurrentViewQueries = false;
Vector g_vecCurrentViewOrigin;
}  // namespace

void View_AllowCurrentViewQueries(bool allow) { g_bAllowCurrentViewQueries = allow; }
bool View_CurrentViewQueriesAllowed() { return g_bAllowCurrentViewQueries; }

// The returned reference shows later View_SetCurrentOrigin calls.
const Vector& View_CurrentOrigin() { return g_vecCurrentViewOrigin; }
void View_SetCurrentOrigin(const Vector& origin) { g_vecCurrentViewOrigin = origin; }
