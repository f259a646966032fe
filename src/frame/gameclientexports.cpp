/*
 * Exposes two file-level objects under interface version names. One forwards voice-block queries
 * and changes to a pair of function pointers registered from elsewhere; the other serves a fixed
 * list pairing module names with interface names, read by index.
 */
#include "frame/gameclientexports.h"

#include "frame/interface.h"

// The append order sets the indexes: 0 gives "sonnet.dll" with "VSoundEmitter002", 1 gives
// "ravelin.dll" with "Ravelin001". Both getters return null for an index outside the list.
CClientDLLSharedAppSystems::CClientDLLSharedAppSystems() {
    m_Systems.Append(SharedAppSystem{"sonnet.dll", "VSoundEmitter002"});
    m_Systems.Append(SharedAppSystem{"ravelin.dll", "Ravelin001"});
}

const char* CClientDLLSharedAppSystems::GetDllName(int32_t index) {
    return m_Systems.IsValidIndex(index) ? m_Systems[index].m_pModuleName : nullptr;
}

const char* CClientDLLSharedAppSystems::GetInterfaceName(int32_t index) {
    return m_Systems.IsValidIndex(index) ? m_Systems[index].m_pInterfaceName : nullptr;
}

namespace {
VoiceBanAccess g_VoiceBan;
}  // namespace

void GameClientExports_SetVoiceBanAccess(const VoiceBanAccess& access) { g_VoiceBan = access; }

bool CGameClientExports::IsPlayerVoiceBlocked(int32_t entityIndex) {
    // Until access is registered, every player reads as not blocked, and the two setters below do
    // nothing.
    return g_VoiceBan.m_pfnGetPlayerBlockedState && g_VoiceBan.m_pfnGetPlayerBlockedState(entityIndex);
}

void CGameClientExports::BlockPlayerVoice(int32_t entityIndex) {
    if (g_VoiceBan.m_pfnSetPlayerBlockedState) g_VoiceBan.m_pfnSetPlayerBlockedState(entityIndex, true);
}

void CGameClientExports::UnblockPlayerVoice(int32_t entityIndex) {
    if (g_VoiceBan.m_pfnSetPlayerBlockedState) g_VoiceBan.m_pfnSetPlayerBlockedState(entityIndex, false);
}

namespace {
CGameClientExports g_GameClientExports;
CClientDLLSharedAppSystems g_SharedAppSystems;
}  // namespace

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CGameClientExports, IGameClientExports, GAMECLIENTEXPORTS_INTERFACE_VERSION,
                                  g_GameClientExports);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientDLLSharedAppSystems, IClientDLLSharedAppSystems,
                                  CLIENT_DLL_SHARED_APPSYSTEMS, g_SharedAppSystems);
