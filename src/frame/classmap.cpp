/*
 * Keeps a registry keyed by DLL class name, ignoring case, in which an entry holds a map name, an
 * object size and a factory. Registrations enter through Add. Questions by DLL name use the
 * ordered tree, while questions by map name scan its nodes by number and compare case exactly. The
 * map owns its key strings.
 */
#include "frame/classmap.h"

#include <cstring>

#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

CClassMap::CClassMap() : m_Classes(&StringPtr_LessNoCase) {}

CClassMap::~CClassMap() {
    // The keys are heap copies made by Add, so they must be released before FreeAll drops the last
    // pointers to them.
    for (uint16_t i = m_Classes.LeftmostNode(); i != m_Classes.InvalidIndex(); i = m_Classes.SuccessorOf(i))
        MemOverride_Free(const_cast<char*>(m_Classes.Key(i)));
    m_Classes.FreeAll();
}

int32_t CClassMap::Add(const char* mapName, const char* dllName, int32_t size, MapClassFactory factory) {
    if (!mapName || !dllName) return 0;
    const uint16_t existing = m_Classes.Find(dllName);
    if (existing != m_Classes.InvalidIndex()) {
        // Only the map name decides what counts as a repeat: the same pair with another size or
        // factory keeps the first values.
        if (V_CompareNoCase(m_Classes[existing].mapName, mapName) == 0) return 0;
        // The freed node is the next one the insert below takes, so node
        // numbers keep following the order of first registration.
        char* oldKey = const_cast<char*>(m_Classes.Key(existing));
        m_Classes.RemoveAt(existing);
        MemOverride_Free(oldKey);
    }
    ClassEntry entry;
    entry.factory = factory;
    entry.size = size;
    V_CopyN(entry.mapName, mapName, sizeof entry.mapName);
    char* key = String_Duplicate(dllName);
    if (!key) Error("CClassMap: out of memory registering %s\n", dllName);
    return m_Classes.Insert(key, entry);
}

const char* CClassMap::Lookup(const char* dllName) {
    if (!dllName) return nullptr;
    const uint16_t i = m_Classes.Find(dllName);
    if (i == m_Classes.InvalidIndex()) return nullptr;
    // The answer is a copy, so later changes to the tree leave it intact; the next successful
    // lookup overwrites it.
    static ClassEntry s_Lookup;
    s_Lookup = m_Classes[i];
    return s_Lookup.mapName;
}

const CClassMap::ClassEntry* CClassMap::FindByMapName(const char* mapName) const {
    if (!mapName) return nullptr;
    const auto& tree = m_Classes.AccessTree();
    const uint16_t nodes = tree.AllocatedNodes();
    for (uint16_t i = 0; i < nodes; ++i) {
        // The node range can include freed nodes, which hold no entry to read.
        if (!m_Classes.IsValidIndex(i)) continue;
        if (std::strcmp(m_Classes[i].mapName, mapName) == 0) return &m_Classes[i];
    }
    return nullptr;
}

C_BaseEntity* CClassMap::CreateByMapName(const char* mapName) {
    // Matches without a factory are passed over for a later one that has it.
    if (!mapName) return nullptr;
    const auto& tree = m_Classes.AccessTree();
    const uint16_t nodes = tree.AllocatedNodes();
    for (uint16_t i = 0; i < nodes; ++i) {
        if (!m_Classes.IsValidIndex(i)) continue;
        const ClassEntry& entry = m_Classes[i];
        if (entry.factory && std::strcmp(entry.mapName, mapName) == 0) return entry.factory();
    }
    return nullptr;
}

int32_t CClassMap::GetObjectSize(const char* mapName) {
    const ClassEntry* entry = FindByMapName(mapName);
    return entry ? entry->size : -1;
}

IClassMap* Get_ClassMap() {
    // Built at the first call, so registrations made by static constructors find a finished map in
    // whatever order they run.
    static CClassMap s_ClassMap;
    return &s_ClassMap;
}
