// The engine's networked string tables the client keeps, and what it does
// with each new entry: the client object hooks a table by name when the
// engine creates it.
#pragma once
#include <cstdint>

#include "engine/stringtables.h"

// Kept tables: null until the engine creates and the client hooks them.
extern INetworkStringTable* g_pStringTableTesselScreen;
extern INetworkStringTable* g_pStringTableMaterials;
extern INetworkStringTable* g_pStringTableEffectDispatch;
extern INetworkStringTable* g_pStringTableInfoPanel;
extern INetworkStringTable* g_pStringTableScenes;

// Where the hooked tables' new entries go: the client object sets them all
// at load; a missing one skips that step.
struct StringTableHookServices {
    // Precaches the material of a "Materials" entry.
    void (*m_pfnPrecacheMaterial)(const char* materialName) = nullptr;
    // Set by every "Materials" entry; read at the end of the network update.
    bool* m_pMaterialsChanged = nullptr;
    // Hands the scene file name of a "Scenes" entry to the engine's
    // scene-file cache, which loads it; nothing is read or parsed here.
    void (*m_pfnLoadSceneFile)(const char* sceneFileName) = nullptr;
    // Creates a panel of a "TesselScreen" entry's meta-class and destroys it
    // again, so that the panel type is loaded before a screen needs it.
    void (*m_pfnPreloadPanelMetaClass)(const char* metaClassName) = nullptr;
    // Lets the game rules hook "GameRulesCreation" when it exists and is not
    // hooked yet.
    void (*m_pfnHookGameRulesTable)(INetworkStringTableContainer* tables) = nullptr;
};
void StringTables_SetHookServices(const StringTableHookServices& services);
const StringTableHookServices& StringTables_GetHookServices();

// Keeps the engine's table `tableName` (compared without regard to case)
// when it is one the client uses and installs its change callback.
void StringTables_Hook(INetworkStringTableContainer* tables, const char* tableName);

// Names received from the server reach a loader only when they stay inside
// the game's folders: relative, no drive or other ':' prefix, no ".."
// component, printable, and shorter than a path may be.
constexpr int32_t STRINGTABLE_MAX_RESOURCE_NAME = 260;
bool StringTables_IsSafeResourceName(const char* name);

// The "Materials" table's index of a name (0 for a null name or a negative
// answer), and the name at an index (null for the table's invalid index).
int32_t Material_IndexFromName(const char* name);
const char* Material_NameFromIndex(int32_t index);
