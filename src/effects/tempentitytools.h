// Temporary entities the engine's tools describe as key-value records.
#pragma once

class KeyValues;

// Fires the temporary entity a "TempEntity" record describes, through the
// temp-entity system's replay. The description stays the caller's.
void TempEntity_TriggerFromKeyValues(KeyValues* description);
