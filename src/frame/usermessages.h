// User messages: the server's small messages to client code rather than to
// an entity. Both sides register the same names in the same order; a
// message travels as its registration number (its type) and a bit-packed
// body, and every handler hooked to its name gets a reader of the body.
#pragma once
#include <cstdint>

#include "lattice/utlmap.h"
#include "lattice/utlvector.h"

class CBitStreamReader;

// A handler reads the body from its own reader, positioned at the start.
using UserMessageHook = void (*)(CBitStreamReader& reader);

// Body size of a message of variable length.
constexpr int32_t USERMSG_VARIABLE_SIZE = -1;

class CUserMessages {
public:
    CUserMessages();
    ~CUserMessages();
    CUserMessages(const CUserMessages&) = delete;
    CUserMessages& operator=(const CUserMessages&) = delete;

    // Gives the name the next type. A name registered twice is fatal.
    void Register(const char* name, int32_t size);
    // Adds the handler to the message of that name (any case).
    void HookMessage(const char* name, UserMessageHook hook);
    // Hands the body to every handler of the type; false when the type is
    // out of range or nobody listens.
    bool DispatchUserMessage(int32_t messageType, CBitStreamReader& reader);

    int32_t Count() const { return m_Messages.Count(); }
    // By type: the registered name and body size; null and 0 out of range.
    const char* GetName(int32_t messageType) const;
    int32_t GetSize(int32_t messageType) const;
    // The type of a name (any case); -1 when not registered.
    int32_t Lookup(const char* name) const;
    int32_t HookCount(int32_t messageType) const;

private:
    struct Entry {
        int32_t size;
        const char* name;
        CUtlVector<UserMessageHook> hooks;
    };

    const Entry* EntryAt(int32_t messageType) const;

    CUtlMap<const char*, Entry*> m_Messages;
};

// The registry, made on first use, so static registrations at module load
// find it whatever the order of construction.
CUserMessages* Get_UserMessages();
// The same object for code that runs after start-up.
extern CUserMessages* usermessages;

// A static hook record, installed by UserMessageHooks_InstallAll.
class CUserMessageHookRecord {
public:
    CUserMessageHookRecord(const char* name, UserMessageHook hook);

    const char* m_pName;
    UserMessageHook m_pHook;
    CUserMessageHookRecord* m_pNext;
};

// Hooks every static hook record, head first.
void UserMessageHooks_InstallAll();
