#include "effects/tempentitytools.h"

#include "effects/tempentssystem.h"

void TempEntity_TriggerFromKeyValues(KeyValues* description) { g_pTempEntsSystem->ReplayTempEntityRecord(description); }
