#include "entities/tesselscreen.h"

#include "frame/engineinterfaces.h"
#include "frame/stringtablehooks.h"
#include "lattice/keyvalues.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "lattice/utlmap.h"
#include "plinth/dbg.h"

namespace {

bool NameLessNoCase(const char* const& a, const char* const& b) { return V_CompareNoCase(a, b) < 0; }

// Layout trees by file name; keys are owned copies, trees are owned.
CUtlMap<const char*, KeyValues*>& ResourceFileCache() {
    static CUtlMap<const char*, KeyValues*> s_Cache(NameLessNoCase);
    return s_Cache;
}

}  // namespace

KeyValues* GetTesselScreenResourceFile(const char* fileName) {
    if (!fileName || !fileName[0]) return nullptr;
    CUtlMap<const char*, KeyValues*>& cache = ResourceFileCache();
    const uint16_t found = cache.Find(fileName);
    if (cache.IsValidIndex(found)) return cache[found];

    // The name comes from a script file: it must stay inside the game's
    // folders, as an included file's must.
    if (!StringTables_IsSafeResourceName(fileName)) {
        Warning("Refusing screen resource file \"%.64s\": not a relative game path\n", fileName);
        return nullptr;
    }
    char* key = String_Duplicate(fileName);
    if (!key) return nullptr;
    KeyValues* tree = new KeyValues(fileName);
    // A file that fails to load stays cached as an empty layout, so a missing
    // file is not looked for again by every screen that names it.
    tree->LoadFromFile(g_pFileSystem, fileName);
    cache.Insert(key, tree);
    return tree;
}

void ClearResourceFileCache() {
    CUtlMap<const char*, KeyValues*>& cache = ResourceFileCache();
    for (uint16_t i = cache.LeftmostNode(); cache.IsValidIndex(i); i = cache.SuccessorOf(i)) {
        MemOverride_Free(const_cast<char*>(cache.Key(i)));
        cache[i]->Destroy();
    }
    cache.FreeAll();
}
