// Temporary entities the engine's tools describe as key-value records.
#pragma once
#include <cstdint>

class KeyValues;

// Creates the temporary entity the description names. Stand-in: the
// temp-entity record format comes with the effects code; today each call is
// recorded with the description's name. The description stays the caller's.
void TempEntity_TriggerFromKeyValues(KeyValues* description);

int32_t TempEntTrigger_Count();
// The last description's name, cut to 63 characters; "" for none or null.
const char* TempEntTrigger_LastName();
void TempEntTrigger_Clear();
