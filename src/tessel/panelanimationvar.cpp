#include "tessel/panelanimationvar.h"

#include <cstring>
#include <new>

#include "lattice/mempool.h"
#include "lattice/strtools.h"
#include "lattice/utlrbtree.h"
#include "plinth/dbg.h"
#include "tessel/propertyconverter.h"

namespace tessel {

namespace {

// Maps come from the pool in blocks of this many: a few dozen classes fill
// one block, and maps are never freed before module exit.
constexpr int32_t kMapsPerBlock = 32;

constexpr char kNamespacePrefix[] = "tessel::";
constexpr int32_t kNamespacePrefixLength = sizeof kNamespacePrefix - 1;

const char* WithoutNamespace(const char* className) {
    if (!className) return "";
    if (V_CompareNoCaseN(className, kNamespacePrefix, kNamespacePrefixLength) == 0)
        return className + kNamespacePrefixLength;
    return className;
}

class AnimationMapDictionary {
public:
    AnimationMapDictionary()
        : m_pool(static_cast<int32_t>(sizeof(AnimationVarMap)), kMapsPerBlock, CMemPool::GROW_SLOW,
                 "CPanelAnimationDictionary::m_PanelAnimationMapPool"),
          m_tree(0, 0, &EntryLess) {}

    ~AnimationMapDictionary() {
        for (int32_t i = 0; i < m_order.Count(); ++i) {
            delete[] m_order[i].name;
            m_order[i].map->~AnimationVarMap();
            m_pool.Free(m_order[i].map);
        }
    }
    AnimationMapDictionary(const AnimationMapDictionary&) = delete;
    AnimationMapDictionary& operator=(const AnimationMapDictionary&) = delete;

    AnimationVarMap* Find(const char* className) {
        Entry probe{WithoutNamespace(className), nullptr};
        const uint16_t found = m_tree.FindKey(probe);
        return found == m_tree.InvalidIndex() ? nullptr : m_tree.Element(found).map;
    }

    AnimationVarMap* FindOrCreate(const char* className) {
        if (AnimationVarMap* map = Find(className)) return map;
        // A variable's type must find its converter from the first map on.
        RegisterDefaultPropertyConverters();
        const char* name = WithoutNamespace(className);
        const size_t length = std::strlen(name);
        char* copy = new char[length + 1];
        std::memcpy(copy, name, length + 1);
        AnimationVarMap* map = new (m_pool.Alloc()) AnimationVarMap();
        m_tree.InsertKey(Entry{copy, map});
        m_order.Append(Entry{copy, map});
        return map;
    }

    int32_t Count() const { return m_order.Count(); }
    AnimationVarMap* InOrder(int32_t index) const { return m_order[index].map; }

private:
    struct Entry {
        const char* name;  // owned copy (freed through m_order), except in a probe
        AnimationVarMap* map;
    };
    static bool EntryLess(const Entry& a, const Entry& b) { return V_CompareNoCase(a.name, b.name) < 0; }

    CMemPool m_pool;
    CUtlRedBlackTree<Entry, uint16_t, bool (*)(const Entry&, const Entry&)> m_tree;
    CUtlVector<Entry> m_order;  // creation order, for the full listing
};

// Created on first use (a class's first constructor may run during static
// initialisation of another file) and destroyed at module exit.
AnimationMapDictionary& Dictionary() {
    static AnimationMapDictionary dictionary;
    return dictionary;
}

void PrintMap(AnimationVarMap* map) {
    if (map->pfnClassName) Msg("%s\n", map->pfnClassName());
    for (int32_t i = 0; i < map->entries.Count(); ++i)
        Msg("  %s %s\n", map->entries[i].typeName, map->entries[i].scriptName);
}

}  // namespace

AnimationVarMap* GetOrCreateAnimationMap(const char* className) { return Dictionary().FindOrCreate(className); }

int32_t AnimationMapCount() { return Dictionary().Count(); }

void LinkAnimationMap(AnimationVarMap* map, AnimationVarMap* baseMap, ClassNameFunc className) {
    if (!map || map->pfnClassName) return;
    map->baseMap = baseMap;
    map->pfnClassName = className;
}

void AddAnimationVar(AnimationVarMap* map, const PanelAnimationVar& variable) {
    if (map) map->entries.Append(variable);
}

PanelAnimationVar* FindAnimationVar(AnimationVarMap* map, const char* scriptName) {
    if (!scriptName) return nullptr;
    for (; map; map = map->baseMap)
        for (int32_t i = 0; i < map->entries.Count(); ++i) {
            PanelAnimationVar& variable = map->entries[i];
            if (V_CompareNoCase(variable.scriptName, scriptName) != 0) continue;
            // A type nobody converts is passed over.
            if (FindPropertyConverter(variable.typeName)) return &variable;
        }
    return nullptr;
}

void PrintAnimationMaps(const char* className) {
    AnimationMapDictionary& dictionary = Dictionary();
    if (className) {
        AnimationVarMap* map = dictionary.Find(className);
        if (!map) {
            Msg("No such Panel Animation class %s\n", className);
            return;
        }
        for (; map; map = map->baseMap) PrintMap(map);
        return;
    }
    for (int32_t i = 0; i < dictionary.Count(); ++i) PrintMap(dictionary.InOrder(i));
}

}  // namespace tessel
