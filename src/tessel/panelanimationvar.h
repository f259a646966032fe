// Panel animation variables: members a panel class publishes under script
// names, so that layout blocks, animation scripts and information queries
// reach them by name without knowing the class. Each class keeps its
// variables in an AnimationVarMap, one per class, held by class name in a
// module-wide dictionary; a map links to its base class's map, and lookups
// walk the class's map first, then each base map.
#pragma once
#include <cstdint>
#include <type_traits>

#include "lattice/utlvector.h"
#include "tessel/messagemap.h"

namespace tessel {

class Panel;

// One published member. The texts are static; the locator finds the member
// in a panel object of the declaring class.
struct PanelAnimationVar {
    const char* scriptName = nullptr;   // compared without case
    const char* memberName = nullptr;   // for listings
    const char* typeName = nullptr;     // selects the converter
    const char* defaultText = nullptr;  // the member after default initialisation
    bool flag = false;                  // false for every variable of the client
    void* (*locate)(Panel* panel) = nullptr;
    // Bytes of a character-buffer member, terminator included; 0 for any
    // other member. Text is cut to fit.
    int32_t capacity = 0;
};

struct AnimationVarMap {
    CUtlVector<PanelAnimationVar> entries;
    AnimationVarMap* baseMap = nullptr;  // null for the panel class
    ClassNameFunc pfnClassName = nullptr;
};

// The class's map, created empty (no variables, no base, no class name) the
// first time a name is asked; a leading "tessel::" is skipped and names
// compare without case. The default property converters are registered
// before the first map is made. Never null; maps live until module exit.
AnimationVarMap* GetOrCreateAnimationMap(const char* className);

// Links a class's map to its base class's and names the class; the first
// call of a run wins.
void LinkAnimationMap(AnimationVarMap* map, AnimationVarMap* baseMap, ClassNameFunc className);

// Prints through Msg: with a name, that class's map and each base map (an
// unknown class prints "No such Panel Animation class %s\n" and makes no
// map); without one, every map in the order made, without its bases.
void PrintAnimationMaps(const char* className);

// Maps the dictionary holds, for tests.
int32_t AnimationMapCount();

// The first variable of the chain whose script name matches without case
// and whose type has a converter; null when none.
PanelAnimationVar* FindAnimationVar(AnimationVarMap* map, const char* scriptName);

// Appends a variable at the end of the map.
void AddAnimationVar(AnimationVarMap* map, const PanelAnimationVar& variable);

namespace detail {
template <auto Member> struct MemberOf;
template <class C, class M, M C::*P>
struct MemberOf<P> {
    static void* Locate(Panel* panel) { return &(static_cast<C*>(panel)->*P); }
    // A char array is a text buffer of that many bytes.
    static constexpr int32_t kCapacity =
        std::is_array_v<M> && std::is_same_v<std::remove_extent_t<M>, char> ? static_cast<int32_t>(sizeof(M)) : 0;
};
}  // namespace detail

// Publishes `Member` of its class; a char array member records its size.
template <auto Member>
void AddAnimationVar(AnimationVarMap* map, const char* scriptName, const char* memberName, const char* typeName,
                     const char* defaultText) {
    PanelAnimationVar variable;
    variable.scriptName = scriptName;
    variable.memberName = memberName;
    variable.typeName = typeName;
    variable.defaultText = defaultText;
    variable.locate = &detail::MemberOf<Member>::Locate;
    variable.capacity = detail::MemberOf<Member>::kCapacity;
    AddAnimationVar(map, variable);
}

}  // namespace tessel
