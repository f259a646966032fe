#include "frame/netclasses.h"

namespace {
// Constant-initialised, so records built by any file's static initialisers
// find it ready.
NetClassEntry* g_pClassHead = nullptr;
}  // namespace

NetClassEntry::NetClassEntry(const char* networkName, CreateClientClassFn createFn,
                             CreateEventFn createEventFn, NetReceiveTable* recvTable)
    : m_pCreateFn(createFn),
      m_pCreateEventFn(createEventFn),
      m_pNetworkName(networkName),
      m_pRecvTable(recvTable),
      m_pNext(g_pClassHead),
      m_ClassID(0) {
    g_pClassHead = this;
}

NetClassEntry* ClientClassList_Head() { return g_pClassHead; }
