/*
 * Keeps pointers to selected networked string tables and routes their new entries to services
 * supplied by the client. StringTables_Hook matches a table name against a fixed list, stores the
 * engine's table in its global and installs a callback where the list has one. Material and scene
 * callbacks check each name before passing it on. The services should be set before entries
 * arrive, since a callback skips whatever is still null. The material lookups read the stored
 * pointer and cope with it being null.
 */
#include "frame/stringtablehooks.h"

#include <cstring>

#include "lattice/strtools.h"
#include "plinth/dbg.h"

INetworkStringTable* g_pStringTableTesselScreen = nullptr;
INetworkStringTable* g_pStringTableMaterials = nullptr;
INetworkStringTable* g_pStringTableEffectDispatch = nullptr;
INetworkStringTable* g_pStringTableInfoPanel = nullptr;
INetworkStringTable* g_pStringTableScenes = nullptr;

namespace {

// Held by value and read at the moment of each callback, so replacing the services also affects
// tables already hooked.
StringTableHookServices g_Services;

void OnTesselScreenAdded(void*, INetworkStringTable*, int32_t, const char* newString, const void*) {
    if (!newString || !newString[0]) return;
    if (g_Services.m_pfnPreloadPanelMetaClass) g_Services.m_pfnPreloadPanelMetaClass(newString);
}

// The changed flag is raised even for an empty or refused name, because the table itself did
// change. Only the precache step depends on the name.
void OnMaterialAdded(void*, INetworkStringTable*, int32_t, const char* newString, const void*) {
    if (newString && newString[0]) {
        if (!StringTables_IsSafeResourceName(newString))
            Warning("Ignoring material name \"%.64s\" from the server: not a relative game path\n",
                    newString);
        else if (g_Services.m_pfnPrecacheMaterial)
            g_Services.m_pfnPrecacheMaterial(newString);
    }
    if (g_Services.m_pMaterialsChanged) *g_Services.m_pMaterialsChanged = true;
}

void OnSceneAdded(void*, INetworkStringTable*, int32_t, const char* newString, const void*) {
    if (!newString || !newString[0]) return;
    if (!StringTables_IsSafeResourceName(newString)) {
        Warning("Ignoring scene name \"%.64s\" from the server: not a relative game path\n", newString);
        return;
    }
    if (g_Services.m_pfnLoadSceneFile) g_Services.m_pfnLoadSceneFile(newString);
}

// Holds the address of the global rather than its value, so one loop can fill any of the pointers.
// A null callback means the table is kept for lookups only.
struct KeptTable {
    const char* m_pName;
    INetworkStringTable** m_ppTable;
    StringTableChangedFn m_pfnChanged;
};

const KeptTable kKeptTables[] = {
    {"TesselScreen", &g_pStringTableTesselScreen, OnTesselScreenAdded},
    {"Materials", &g_pStringTableMaterials, OnMaterialAdded},
    {"EffectDispatch", &g_pStringTableEffectDispatch, nullptr},
    {"InfoPanel", &g_pStringTableInfoPanel, nullptr},
    {"Scenes", &g_pStringTableScenes, OnSceneAdded},
};

}  // namespace

void StringTables_SetHookServices(const StringTableHookServices& services) { g_Services = services; }

const StringTableHookServices& StringTables_GetHookServices() { return g_Services; }

void StringTables_Hook(INetworkStringTableContainer* tables, const char* tableName) {
    if (!tables) return;
    if (tableName) {
        for (const KeptTable& kept : kKeptTables) {
            if (V_CompareNoCase(tableName, kept.m_pName) != 0) continue;
            // Stored even when the lookup fails, so a stale pointer from an earlier container is
            // replaced by null.
            INetworkStringTable* table = tables->FindTable(kept.m_pName);
            *kept.m_ppTable = table;
            // The callbacks ignore their object argument, so null is passed for it.
            if (table && kept.m_pfnChanged) table->SetStringChangedCallback(nullptr, kept.m_pfnChanged);
            break;
        }
    }
    // Runs for every call with a container, whether or not the name matched or was even given.
    if (g_Services.m_pfnHookGameRulesTable) g_Services.m_pfnHookGameRulesTable(tables);
}

// Works through the name one component at a time, treating both slashes as separators. "a/../b"
// fails at the second slash, where the component is exactly two dots, while "a..b" passes because
// its component is four characters long.
bool StringTables_IsSafeResourceName(const char* name) {
    if (!name || !name[0]) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    int32_t length = 0;
    const char* component = name;
    for (const char* p = name;; ++p, ++length) {
        // Tested before the character is read, so at most 260 bytes are examined and the longest
        // accepted name has 259 characters.
        if (length >= STRINGTABLE_MAX_RESOURCE_NAME) return false;
        // Unsigned, so that bytes above 127 are not taken for control characters below 0x20.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0' || c == '/' || c == '\\') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (c == '\0') return true;
            component = p + 1;
            continue;
        }
        // A colon makes a drive ("c:"), a device or a stream name.
        if (c == ':' || c < 0x20 || c == 0x7F) return false;
    }
}

// A name that is not found gives 0, the same answer as the table's first entry, so callers cannot
// tell the two apart.
int32_t Material_IndexFromName(const char* name) {
    if (!name || !g_pStringTableMaterials) return 0;
    const int32_t index = g_pStringTableMaterials->FindStringIndex(name);
    return index < 0 ? 0 : index;
}

const char* Material_NameFromIndex(int32_t index) {
    if (!g_pStringTableMaterials) return nullptr;
    // The index comes from saved or networked data: only names the table holds.
    if (index < 0 || index >= g_pStringTableMaterials->GetNumStrings()) return nullptr;
    return g_pStringTableMaterials->GetString(index);
}
