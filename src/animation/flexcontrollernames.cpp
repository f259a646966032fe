/*
 * Turns controller names into fixed global indexes by a linear search that appends unknown names.
 * Entries are neither removed nor reordered, so an index stays good once returned.
 */
#include "animation/flexcontrollernames.h"

#include "lattice/ownedstring.h"
#include "lattice/strtools.h"

namespace {

// Kept for the module's life: global indexes must not move once handed out.
struct FlexControllerNameTable {
    CUtlOwnedString names[kMaxGlobalFlexControllers];
    int32_t count = 0;
};

FlexControllerNameTable& NameTable() {
    // Built on the first call, so registration works even from another file's static initialisers.
    static FlexControllerNameTable s_table;
    return s_table;
}

}  // namespace

int32_t RegisterGlobalFlexController(const char* name) {
    if (!name) name = "";
    FlexControllerNameTable& table = NameTable();
    for (int32_t i = 0; i < table.count; ++i) {
        if (V_CompareNoCase(table.names[i].Get(), name) == 0) return i;
    }
    // Tested after the search, so known names still resolve in a full table.
    if (table.count >= kMaxGlobalFlexControllers) return kMaxGlobalFlexControllers;
    table.names[table.count].Set(name);
    return table.count++;
}

const char* GlobalFlexControllerName(int32_t index) {
    FlexControllerNameTable& table = NameTable();
    if (index < 0 || index >= table.count) return "";
    return table.names[index].Get();
}

int32_t GlobalFlexControllerCount() { return NameTable().count; }
