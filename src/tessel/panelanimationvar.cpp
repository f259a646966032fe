/*
 * Keeps each panel class's published variables in a map found by class name, and answers lookups
 * by script name. The maps sit in one function-local dictionary that the functions here share.
 * Filling a map and linking it to its base may happen in either order, but a class sees what its
 * bases published only once it is linked, since lookups and listings by name climb the baseMap
 * links.
 */
#include "tessel/panelanimationvar.h"

#include <cstring>

#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/mapdictionary.h"
#include "tessel/propertyconverter.h"

namespace tessel {

namespace {

// Created on first use (a class's first constructor may run during static
// initialisation of another file) and destroyed at module exit.
MapDictionary<AnimationVarMap, true>& Dictionary() {
    static MapDictionary<AnimationVarMap, true> dictionary("CPanelAnimationDictionary::m_PanelAnimationMapPool");
    return dictionary;
}

void PrintMap(AnimationVarMap* map) {
    if (map->pfnClassName) Msg("%s\n", map->pfnClassName());
    for (int32_t i = 0; i < map->entries.Count(); ++i)
        Msg("  %s %s\n", map->entries[i].typeName, map->entries[i].scriptName);
}

}  // namespace

AnimationVarMap* GetOrCreateAnimationMap(const char* className) {
    MapDictionary<AnimationVarMap, true>& dictionary = Dictionary();
    if (AnimationVarMap* map = dictionary.Find(className)) return map;
    // A variable's type must find its converter from the first map on.
    RegisterDefaultPropertyConverters();
    return dictionary.FindOrCreate(className);
}

int32_t AnimationMapCount() { return Dictionary().Count(); }

void LinkAnimationMap(AnimationVarMap* map, AnimationVarMap* baseMap, ClassNameFunc className) {
    // The class name doubles as the linked mark: a call that passes a null className leaves the
    // map open to be linked again.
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
            // The caller gets the map's own entry, not a copy, so a write through the result
            // changes the variable for the whole class.
            PanelAnimationVar& variable = map->entries[i];
            // A derived class's variable hides a base's variable of the same name only if its type
            // has a converter; otherwise the base's entry can still be found.
            if (V_CompareNoCase(variable.scriptName, scriptName) != 0) continue;
            // A type nobody converts is passed over.
            if (FindPropertyConverter(variable.typeName)) return &variable;
        }
    return nullptr;
}

void PrintAnimationMaps(const char* className) {
    MapDictionary<AnimationVarMap, true>& dictionary = Dictionary();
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
