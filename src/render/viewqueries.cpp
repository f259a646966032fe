#include "render/viewrender.h"

namespace {
bool g_bAllowCurrentViewQueries = false;
}

void View_AllowCurrentViewQueries(bool allow) { g_bAllowCurrentViewQueries = allow; }
bool View_CurrentViewQueriesAllowed() { return g_bAllowCurrentViewQueries; }
