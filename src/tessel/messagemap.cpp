/*
 * Keeps the message maps and key-binding maps of the panel classes by class name and runs the
 * handler that a message's name selects. A class fills its map and links it to its base's; the
 * first dispatch through a chain turns the names into key-value symbols, and from then on matching
 * compares integers. DispatchMessage walks the dynamic chain from the derived class to the base
 * and then the static chain; the first match has its arguments converted into a MessageArg array
 * and its thunk called. Bindings must be in a map before the first message goes through it, since
 * a resolved map is not resolved again and a late entry would keep symbol 0.
 */
#include "tessel/messagemap.h"

#include <cstring>
#include <new>

#include "lattice/keyvalues.h"
#include "lattice/mempool.h"
#include "lattice/strtools.h"
#include "lattice/utlrbtree.h"
#include "plinth/commandline.h"
#include "tessel/mapdictionary.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"
#include "trellis/keyvaluessystem.h"

namespace tessel {

// ---- Dictionaries ---------------------------------------------------------

namespace {

// Created on first use (a class's first constructor may run during static
// initialisation of another file) and destroyed at module exit.
MapDictionary<MessageMap>& MessageDictionary() {
    static MapDictionary<MessageMap> dictionary("CPanelMessageMapDictionary::m_PanelMessageMapPool");
    return dictionary;
}

MapDictionary<KeyBindingMap>& KeyBindingDictionary() {
    static MapDictionary<KeyBindingMap> dictionary("CPanelKeyBindingMapDictionary::m_PanelKeyBindingMapPool");
    return dictionary;
}

}  // namespace

MessageMap* GetOrCreateMessageMap(const char* className) { return MessageDictionary().FindOrCreate(className); }
KeyBindingMap* GetOrCreateKeyBindingMap(const char* className) {
    return KeyBindingDictionary().FindOrCreate(className);
}
int32_t MessageMapCount() { return MessageDictionary().Count(); }
int32_t KeyBindingMapCount() { return KeyBindingDictionary().Count(); }

void LinkMessageMap(MessageMap* map, MessageMap* baseMap, ClassNameFunc className) {
    // The class-name function doubles as the mark for "already linked", so a call that passes null
    // for it leaves the map open to a later link.
    if (!map || map->pfnClassName) return;
    map->baseMap = baseMap;
    map->pfnClassName = className;
}

void LinkKeyBindingMap(KeyBindingMap* map, KeyBindingMap* baseMap, ClassNameFunc className) {
    if (!map || map->pfnClassName) return;
    map->baseMap = baseMap;
    map->pfnClassName = className;
}

KeyBindingMap::~KeyBindingMap() {
    // Names from AddBoundKey are the caller's static text and must not be freed; the ones deleted
    // here are the heap copies that Panel::BindKey made.
    for (int32_t i = 0; i < boundKeys.Count(); ++i)
        if (!boundKeys[i].sharedName) delete[] boundKeys[i].bindingName;
}

void AddBoundKey(KeyBindingMap* map, const char* bindingName, int32_t keyCode, int32_t modifiers) {
    if (!map || !bindingName) return;
    KeyBindingMap::BoundKey key;
    // The pointer is stored as it is, so the text has to outlive the map; the shared mark keeps
    // the destructor from deleting it.
    key.sharedName = true;
    key.bindingName = bindingName;
    key.keyCode = keyCode;
    key.modifiers = modifiers;
    map->boundKeys.Append(key);
}

const KeyBindingMap::Binding* FindKeyBinding(KeyBindingMap* map, const char* name, KeyBindingMap** holder) {
    if (!name) return nullptr;
    // The derived map is searched before its bases, so a class can replace a binding by reusing
    // its name; within one map the earliest entry wins.
    for (; map; map = map->baseMap)
        for (int32_t i = 0; i < map->entries.Count(); ++i)
            if (V_CompareNoCase(map->entries[i].bindingName, name) == 0) {
                // Written on success only, so a caller's variable keeps its old value when nothing
                // is found.
                if (holder) *holder = map;
                // Points into the map's own vector; appending to entries may move the storage, so
                // the result should be used at once and not kept.
                return &map->entries[i];
            }
    return nullptr;
}

void detail::AppendBinding(MessageMap* map, const MessageBinding& binding) {
    if (map) map->entries.Append(binding);
}

// ---- Dispatch ---------------------------------------------------------------

namespace {

// -1 until the first message nobody handles, then the command line's answer.
int32_t g_traceUnhandled = -1;

// The -1 for a null name is what ParamNode later reads as "this parameter has no key".
int32_t Symbol(const char* name) { return name ? KeyValuesSystem()->SymbolForName(name, true) : -1; }

void ResolveBindings(MessageBinding* bindings, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        bindings[i].nameSymbol = Symbol(bindings[i].name);
        bindings[i].firstSymbol = Symbol(bindings[i].firstName);
        bindings[i].secondSymbol = Symbol(bindings[i].secondName);
    }
}

// Stopping at the first processed map is enough, because the walk that processed it went on
// through its bases. After a Frame message has resolved Frame and Panel, the first Button message
// resolves Button and its unresolved bases and stops at Panel.
void ResolveChain(MessageMap* map) {
    for (; map && !map->processed; map = map->baseMap) {
        ResolveBindings(map->entries.Base(), map->entries.Count());
        map->processed = true;
    }
}

void ResolveStaticChain(StaticMessageMap* map) {
    for (; map && !map->processed; map = map->baseMap) {
        // The real base has to be in place before the loop steps to map->baseMap; otherwise the
        // walk would end here and the panel class's static bindings would not be reached.
        if (map->baseIsPanel) {
            map->baseMap = Panel::PanelStaticMessageMap();
            map->baseIsPanel = false;
        }
        ResolveBindings(map->entries, map->count);
        map->processed = true;
    }
}

// The format must hold exactly two %s, the message name first and the panel name second. Without a
// toolkit the line is dropped.
void Print(const char* format, KeyValues* message, Panel* panel) {
    if (IToolkitService* toolkit = GetToolkitService()) toolkit->DPrintf(format, message->GetName(), panel->GetName());
}

// A parameter of a dynamic binding: the message's direct child with the
// symbol, else the message node itself.
KeyValues* ParamNode(KeyValues* message, int32_t symbol) {
    KeyValues* node = symbol >= 0 ? message->FindKeyBySymbol(symbol) : nullptr;
    return node ? node : message;
}

// False for a type code the dynamic maps do not convert.
bool ConvertDynamic(KeyValues* message, MessageParamType type, const char* keyName, int32_t symbol,
                    MessageArg& out) {
    // The getters below get a null key because node is already the node to read, either the named
    // child or the message itself.
    KeyValues* node = ParamNode(message, symbol);
    switch (type) {
        case MessageParamType::String: out.text = node->GetString(nullptr, ""); return true;
        case MessageParamType::Int: out.i = node->GetInt(nullptr, 0); return true;
        case MessageParamType::Float: out.f = node->GetFloat(nullptr, 0.0f); return true;
        case MessageParamType::Pointer: out.ptr = node->GetPtr(nullptr, nullptr); return true;
        case MessageParamType::Bool: out.b = node->GetInt(nullptr, 0) != 0; return true;
        case MessageParamType::KeyValues:
            // A named key holds a tree the sender stored as a pointer; a key
            // the message lacks gives null, never the message itself.
            out.tree = keyName ? (node != message ? static_cast<KeyValues*>(node->GetPtr(nullptr, nullptr)) : nullptr)
                               : message;
            return true;
        case MessageParamType::WideString: out.wide = node->GetWString(nullptr, u""); return true;
        case MessageParamType::Uint64: out.u64 = node->GetUint64(nullptr, 0); return true;
        // Nothing was written to out, so the caller must not run the handler after a false.
        default: return false;
    }
}

// Looks keys up by name at each call, so the parameter symbols of a static binding go unused.
// Uint64 has no case here and is refused.
bool ConvertStatic(KeyValues* message, MessageParamType type, const char* keyName, MessageArg& out) {
    switch (type) {
        case MessageParamType::String: out.text = message->GetString(keyName, ""); return true;
        case MessageParamType::Int: out.i = message->GetInt(keyName, 0); return true;
        case MessageParamType::Float: out.f = message->GetFloat(keyName, 0.0f); return true;
        case MessageParamType::Pointer: out.ptr = message->GetPtr(keyName, nullptr); return true;
        case MessageParamType::Bool: out.b = message->GetInt(keyName, 0) != 0; return true;
        case MessageParamType::KeyValues:
            out.tree = keyName ? static_cast<KeyValues*>(message->GetPtr(keyName, nullptr)) : message;
            return true;
        case MessageParamType::WideString: out.wide = message->GetWString(keyName, u""); return true;
        default: return false;
    }
}

// The order counts: Pointer then Int passes, Int then Pointer does not. The types in the accepted
// pairs are ones both converters handle, which is why the two-parameter cases can ignore the
// converters' results; a new pair has to keep that true.
bool PairAccepted(MessageParamType a, MessageParamType b) {
    using T = MessageParamType;
    return (a == T::Int && b == T::Int) || (a == T::Pointer && b == T::Int) || (a == T::String && b == T::Int) ||
           (a == T::String && b == T::String) || (a == T::Int && b == T::String) ||
           (a == T::Pointer && b == T::String) || (a == T::Pointer && b == T::WideString);
}

void RunDynamic(Panel* panel, const MessageBinding& binding, KeyValues* message) {
    // Left unset on purpose of cost: a thunk reads as many elements as its operation has
    // parameters, and those are filled before the call.
    MessageArg args[2];
    switch (binding.paramCount) {
        case 0: binding.handler(panel, args); return;
        case 1:
            if (!ConvertDynamic(message, binding.firstType, binding.firstName, binding.firstSymbol,
                                args[0])) {
                Print("Message '%s', sent to '%s', has an invalid parameter type\n", message, panel);
                return;
            }
            binding.handler(panel, args);
            return;
        case 2:
            if (!PairAccepted(binding.firstType, binding.secondType)) {
                Print("Message '%s', sent to '%s', has invalid parameter types\n", message, panel);
                return;
            }
            ConvertDynamic(message, binding.firstType, binding.firstName, binding.firstSymbol, args[0]);
            ConvertDynamic(message, binding.secondType, binding.secondName, binding.secondSymbol, args[1]);
            binding.handler(panel, args);
            return;
        // An operation with more than two parameters is not run, yet DispatchMessage still reports
        // the message as handled.
        default: return;
    }
}

void RunStatic(Panel* panel, const MessageBinding& binding, KeyValues* message) {
    MessageArg args[2];
    switch (binding.paramCount) {
        case 0: binding.handler(panel, args); return;
        case 1:
            if (!ConvertStatic(message, binding.firstType, binding.firstName, args[0])) {
                Print("Message '%s', sent to '%s', has an invalid parameter type\n", message, panel);
                return;
            }
            binding.handler(panel, args);
            return;
        case 2:
            if (!PairAccepted(binding.firstType, binding.secondType)) {
                Print("Message '%s', sent to '%s', has invalid parameter types\n", message, panel);
                return;
            }
            ConvertStatic(message, binding.firstType, binding.firstName, args[0]);
            ConvertStatic(message, binding.secondType, binding.secondName, args[1]);
            binding.handler(panel, args);
            return;
        default: return;
    }
}

}  // namespace

bool DispatchMessage(Panel* panel, MessageMap* map, StaticMessageMap* staticMap, KeyValues* message) {
    if (!panel || !message) return false;
    // For example, "MouseWheeled" sent to a class that does not bind it finds nothing in the
    // class's own entries, moves along baseMap to Panel's map, matches there and runs with "delta"
    // as its one int.
    const int32_t symbol = message->GetNameSymbol();
    if (map && !map->processed) ResolveChain(map);
    for (MessageMap* current = map; current; current = current->baseMap) {
        const MessageBinding* bindings = current->entries.Base();
        for (int32_t i = 0, n = current->entries.Count(); i < n; ++i) {
            if (bindings[i].nameSymbol != symbol) continue;
            // Neither the panel nor the map is touched after the handler returns, so a handler
            // such as Panel::Delete may destroy the panel.
            RunDynamic(panel, bindings[i], message);
            return true;
        }
    }
    // Reached only when no dynamic binding matched, so a dynamic binding hides a static one of the
    // same name, and static chains stay unresolved until needed.
    if (staticMap && !staticMap->processed) ResolveStaticChain(staticMap);
    for (StaticMessageMap* current = staticMap; current; current = current->baseMap) {
        for (int32_t i = 0; i < current->count; ++i) {
            if (current->entries[i].nameSymbol != symbol) continue;
            RunStatic(panel, current->entries[i], message);
            return true;
        }
    }
    if (g_traceUnhandled < 0) g_traceUnhandled = CommandLine_Plinth()->CheckParm("-tesselmessages") ? 1 : 0;
    if (g_traceUnhandled == 1) Print("Message '%s' not handled by panel '%s'\n", message, panel);
    return false;
}

void ResetMessageTraceSwitchForTests() { g_traceUnhandled = -1; }

}  // namespace tessel
