/*
 * Maps message names to numbered entries, each with a size and a list of hooks, and hands an
 * incoming message body to the hooks of its type. A message's type is its node index in the name
 * tree, which Lookup returns and DispatchUserMessage accepts. Static hook records chain themselves
 * into a list as they are constructed. UserMessageHooks_InstallAll later attaches them, and must
 * run after the messages are registered because HookMessage drops unknown names.
 */
#include "frame/usermessages.h"

#include "lattice/bitstream.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace {
// Null by constant initialisation, so records constructed during static start-up in any source
// file find a valid list head.
CUserMessageHookRecord* g_pHookRecords = nullptr;
}

CUserMessages::CUserMessages() : m_Messages(&StringPtr_LessNoCase) {}

CUserMessages::~CUserMessages() {
    for (uint16_t i = m_Messages.LeftmostNode(); i != m_Messages.InvalidIndex();
         i = m_Messages.SuccessorOf(i)) {
        delete m_Messages[i];
        // The tree owns the key copies made by Register. The nodes themselves go last, since the
        // walk still needs them to find each successor.
        MemOverride_Free(const_cast<char*>(m_Messages.Key(i)));
    }
    m_Messages.FreeAll();
}

void CUserMessages::Register(const char* name, int32_t size) {
    if (!name) Error("CUserMessages::Register:  null message name\n");
    // The tree compares without regard to case, so "Shake" and "shake" count as the same message.
    if (m_Messages.Find(name) != m_Messages.InvalidIndex())
        Error("CUserMessages::Register '%s' already registered\n", name);
    Entry* entry = new Entry;
    entry->size = size;
    // The entry keeps the caller's pointer, not the copied key, and GetName returns it; the string
    // must outlive the registry.
    entry->name = name;
    char* key = String_Duplicate(name);
    if (!key) Error("CUserMessages::Register:  out of memory for %s\n", name);
    m_Messages.Insert(key, entry);
}

void CUserMessages::HookMessage(const char* name, UserMessageHook hook) {
    const uint16_t i = name ? m_Messages.Find(name) : m_Messages.InvalidIndex();
    if (i == m_Messages.InvalidIndex()) {
        DevMsg("CUserMessages::HookMessage:  no such message %s\n", name ? name : "");
        return;
    }
    // A null handler would be called at the next dispatch.
    if (hook) m_Messages[i]->hooks.Append(hook);
}

const CUserMessages::Entry* CUserMessages::EntryAt(int32_t messageType) const {
    // The range is checked before the narrowing to 16 bits, because 65536 would otherwise become 0
    // and select the wrong message. With three messages the accepted types are 0 to 2.
    if (messageType < 0 || messageType >= m_Messages.Count()) return nullptr;
    const uint16_t i = static_cast<uint16_t>(messageType);
    return m_Messages.IsValidIndex(i) ? m_Messages[i] : nullptr;
}

bool CUserMessages::DispatchUserMessage(int32_t messageType, CBitStreamReader& reader) {
    const int32_t count = m_Messages.Count();
    if (messageType < 0 || messageType >= count) {
        DevMsg("CUserMessages::DispatchUserMessage:  Bogus msg type %i (max == %i)\n", messageType, count);
        return false;
    }
    const uint16_t i = static_cast<uint16_t>(messageType);
    Entry* entry = m_Messages.IsValidIndex(i) ? m_Messages[i] : nullptr;
    if (!entry) {
        DevMsg("CUserMessages::DispatchUserMessage:  Missing client entry for msg type %i\n", messageType);
        return false;
    }
    // A message without hooks counts as not handled, so the caller gets false just as for an
    // unknown type.
    if (entry->hooks.Count() == 0) {
        DevMsg("CUserMessages::DispatchUserMessage:  missing client hook for %s\n", m_Messages.Key(i));
        return false;
    }
    // Every hook reads from the start of the body, whatever the ones before
    // it read; a hook added by a running hook is called in this pass too.
    for (int32_t h = 0; h < entry->hooks.Count(); ++h) {
        // The hooks consume only copies, so the caller's reader does not move and the caller must
        // skip the body itself.
        CBitStreamReader copy = reader;
        entry->hooks[h](copy);
    }
    return true;
}

const char* CUserMessages::GetName(int32_t messageType) const {
    const Entry* entry = EntryAt(messageType);
    return entry ? entry->name : nullptr;
}

// An unknown type gives 0, which looks the same as a message registered with size 0.
int32_t CUserMessages::GetSize(int32_t messageType) const {
    const Entry* entry = EntryAt(messageType);
    return entry ? entry->size : 0;
}

int32_t CUserMessages::Lookup(const char* name) const {
    if (!name) return -1;
    const uint16_t i = m_Messages.Find(name);
    return i == m_Messages.InvalidIndex() ? -1 : static_cast<int32_t>(i);
}

int32_t CUserMessages::HookCount(int32_t messageType) const {
    const Entry* entry = EntryAt(messageType);
    return entry ? entry->hooks.Count() : 0;
}

CUserMessages* Get_UserMessages() {
    // Built on the first call, so code running during static initialisation can use the registry
    // before the pointer below is set.
    static CUserMessages s_UserMessages;
    return &s_UserMessages;
}

CUserMessages* usermessages = Get_UserMessages();

CUserMessageHookRecord::CUserMessageHookRecord(const char* name, UserMessageHook hook)
    : m_pName(name), m_pHook(hook), m_pNext(g_pHookRecords) {
    // Each record goes to the front, so hooks are installed in the reverse of construction order.
    // A record must stay alive until the list has been walked.
    g_pHookRecords = this;
}

// The list is not emptied, so a second call would append every hook again and each would run twice
// per message.
void UserMessageHooks_InstallAll() {
    for (CUserMessageHookRecord* record = g_pHookRecords; record; record = record->m_pNext)
        Get_UserMessages()->HookMessage(record->m_pName, record->m_pHook);
}
