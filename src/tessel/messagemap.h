// Per-class message maps and key-binding maps of the toolkit's panels, the
// two program-wide dictionaries that hold them by class name, and the typed
// handler thunks the dispatch calls.
//
// A handler is a member operation of a panel class with 0, 1 or 2
// parameters. AddMessageBinding<&Class::Operation> stores a thunk that reads
// its arguments from a MessageArg array: the dispatch fills the array from
// the message by the binding's type codes, the thunk takes each argument out
// as the C++ type of the operation's parameter.
#pragma once
#include <cstdint>
#include <utility>

#include "lattice/utlvector.h"

class KeyValues;

namespace tessel {

class Panel;

enum class MessageParamType : int32_t {
    None = 0,
    String = 1,      // const char*, "" when missing
    Int = 2,         // int32_t, 0 when missing
    Float = 3,       // float, 0 when missing
    Pointer = 4,     // void*, null when missing
    Bool = 5,        // GetInt non-zero
    KeyValues = 6,   // the whole message, or a tree stored as a pointer under the key
    WideString = 7,  // const char16_t*, u"" when missing
    Uint64 = 8,      // dynamic maps only
};

// One converted argument; which member is live follows the binding's type.
union MessageArg {
    const char* text;
    int32_t i;
    float f;
    void* ptr;
    KeyValues* tree;
    const char16_t* wide;
    uint64_t u64;
    bool b;
};

using MessageThunk = void (*)(Panel* self, const MessageArg* args);

struct MessageBinding {
    const char* name = nullptr;  // static text
    MessageThunk handler = nullptr;
    int32_t paramCount = 0;
    MessageParamType firstType = MessageParamType::None;
    const char* firstName = nullptr;  // static text or null
    MessageParamType secondType = MessageParamType::None;
    const char* secondName = nullptr;
    // Key-value symbols, worked out at the first dispatch through the map
    // (0 before it); -1 for a null parameter name.
    int32_t nameSymbol = 0;
    int32_t firstSymbol = 0;
    int32_t secondSymbol = 0;
};

using ClassNameFunc = const char* (*)();

// The dynamic message map of one class.
struct MessageMap {
    CUtlVector<MessageBinding> entries;
    bool processed = false;  // symbols resolved
    MessageMap* baseMap = nullptr;  // null for the panel class
    ClassNameFunc pfnClassName = nullptr;
};

// A map compiled into the program. `baseIsPanel` stands for the panel
// class's own static map and is replaced by it when the chain resolves.
struct StaticMessageMap {
    MessageBinding* entries;
    int32_t count;
    const char* className;
    StaticMessageMap* baseMap;
    bool baseIsPanel;
    bool processed;
};

using KeyBindingThunk = void (*)(Panel* self);

struct KeyBindingMap {
    struct Binding {
        const char* bindingName = nullptr;  // static text
        KeyBindingThunk handler = nullptr;
        // A passive binding that ran lets the parent try too.
        bool passive = false;
    };
    struct BoundKey {
        bool sharedName = false;  // bindingName is static text, not owned
        const char* bindingName = nullptr;
        int32_t keyCode = 0;
        int32_t modifiers = 0;
    };
    KeyBindingMap() = default;
    // Frees the names BindKey copied.
    ~KeyBindingMap();
    KeyBindingMap(const KeyBindingMap&) = delete;
    KeyBindingMap& operator=(const KeyBindingMap&) = delete;

    CUtlVector<Binding> entries;
    bool processed = false;  // cleared at creation; no reader yet
    KeyBindingMap* baseMap = nullptr;
    CUtlVector<BoundKey> boundKeys;
    ClassNameFunc pfnClassName = nullptr;
};

// Never null. A leading "tessel::" is skipped; names compare without case.
MessageMap* GetOrCreateMessageMap(const char* className);
KeyBindingMap* GetOrCreateKeyBindingMap(const char* className);

// Links a class's maps to its base class's and names the class; the first
// call of a run wins, so every constructor may make it.
void LinkMessageMap(MessageMap* map, MessageMap* baseMap, ClassNameFunc className);
void LinkKeyBindingMap(KeyBindingMap* map, KeyBindingMap* baseMap, ClassNameFunc className);

// Maps the dictionaries hold, for tests and benchmarks.
int32_t MessageMapCount();
int32_t KeyBindingMapCount();

// ---- Handler thunks -------------------------------------------------------

namespace detail {

template <class T> struct ArgOf;
template <> struct ArgOf<const char*> { static const char* Get(const MessageArg& a) { return a.text; } };
template <> struct ArgOf<int32_t> { static int32_t Get(const MessageArg& a) { return a.i; } };
template <> struct ArgOf<uint32_t> { static uint32_t Get(const MessageArg& a) { return static_cast<uint32_t>(a.i); } };
template <> struct ArgOf<float> { static float Get(const MessageArg& a) { return a.f; } };
template <> struct ArgOf<void*> { static void* Get(const MessageArg& a) { return a.ptr; } };
template <> struct ArgOf<KeyValues*> { static KeyValues* Get(const MessageArg& a) { return a.tree; } };
template <> struct ArgOf<const char16_t*> { static const char16_t* Get(const MessageArg& a) { return a.wide; } };
template <> struct ArgOf<uint64_t> { static uint64_t Get(const MessageArg& a) { return a.u64; } };
template <> struct ArgOf<bool> { static bool Get(const MessageArg& a) { return a.b; } };

template <auto Method> struct Thunk;
template <class C, class... A, void (C::*Method)(A...)>
struct Thunk<Method> {
    static constexpr int32_t kArity = static_cast<int32_t>(sizeof...(A));
    static void Call(Panel* self, const MessageArg* args) {
        CallWith(static_cast<C*>(self), args, std::index_sequence_for<A...>{});
    }
    template <size_t... I>
    static void CallWith(C* self, [[maybe_unused]] const MessageArg* args, std::index_sequence<I...>) {
        (self->*Method)(ArgOf<std::remove_cv_t<A>>::Get(args[I])...);
    }
};

void AppendBinding(MessageMap* map, const MessageBinding& binding);

}  // namespace detail

// One binding of `Method` under `name`; the parameter count is the member
// function's own.
template <auto Method>
constexpr MessageBinding StaticBinding(const char* name, MessageParamType firstType = MessageParamType::None,
                                       const char* firstName = nullptr,
                                       MessageParamType secondType = MessageParamType::None,
                                       const char* secondName = nullptr) {
    MessageBinding binding;
    binding.name = name;
    binding.handler = &detail::Thunk<Method>::Call;
    binding.paramCount = detail::Thunk<Method>::kArity;
    binding.firstType = firstType;
    binding.firstName = firstName;
    binding.secondType = secondType;
    binding.secondName = secondName;
    return binding;
}

// Adds one binding at the end of the map.
template <auto Method>
void AddMessageBinding(MessageMap* map, const char* name, MessageParamType firstType = MessageParamType::None,
                       const char* firstName = nullptr, MessageParamType secondType = MessageParamType::None,
                       const char* secondName = nullptr) {
    detail::AppendBinding(map, StaticBinding<Method>(name, firstType, firstName, secondType, secondName));
}

// Adds a key binding that runs `Method` (no parameters) of its class.
template <auto Method>
void AddKeyBinding(KeyBindingMap* map, const char* name, bool passive = false) {
    static_assert(detail::Thunk<Method>::kArity == 0, "a key binding's handler takes no parameters");
    if (!map) return;
    KeyBindingMap::Binding binding;
    binding.bindingName = name;
    binding.handler = [](Panel* self) { detail::Thunk<Method>::Call(self, nullptr); };
    binding.passive = passive;
    map->entries.Append(binding);
}

// Ties a key and modifier mask to a binding name held as static text.
void AddBoundKey(KeyBindingMap* map, const char* bindingName, int32_t keyCode, int32_t modifiers);

// The binding of that name (without case) in the map or its base maps, and
// the map holding it; null when none binds the name.
const KeyBindingMap::Binding* FindKeyBinding(KeyBindingMap* map, const char* name, KeyBindingMap** holder = nullptr);

// ---- Dispatch ---------------------------------------------------------------

// Runs the first binding of the chain that matches the message's name
// (dynamic maps, then the static chain); false when none matched. A match
// whose parameter types are refused prints its diagnostic and counts as
// handled.
bool DispatchMessage(Panel* panel, MessageMap* map, StaticMessageMap* staticMap, KeyValues* message);

// The answer to "-tesselmessages" is asked once; tests ask again.
void ResetMessageTraceSwitchForTests();

}  // namespace tessel
