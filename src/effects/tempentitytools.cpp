#include "effects/tempentitytools.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"

namespace {
int32_t g_triggerCount = 0;
char g_lastName[64] = {};
}  // namespace

void TempEntity_TriggerFromKeyValues(KeyValues* description) {
    ++g_triggerCount;
    const char* name = description ? description->GetName() : nullptr;
    V_CopyN(g_lastName, name ? name : "", static_cast<int32_t>(sizeof g_lastName));
}

int32_t TempEntTrigger_Count() { return g_triggerCount; }
const char* TempEntTrigger_LastName() { return g_lastName; }
void TempEntTrigger_Clear() {
    g_triggerCount = 0;
    g_lastName[0] = '\0';
}
