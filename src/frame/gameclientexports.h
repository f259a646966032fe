// Small objects the engine asks the client for beside the client object.
#pragma once
#include "engine/gameclientexports.h"
#include "lattice/utlvector.h"

// How the mute exports reach the voice status's ban list, set by the voice
// status when it starts. Before it starts there is no ban list: no player is
// blocked and the switch does nothing.
struct VoiceBanAccess {
    bool (*m_pfnGetPlayerBlockedState)(int32_t entityIndex) = nullptr;
    void (*m_pfnSetPlayerBlockedState)(int32_t entityIndex, bool blocked) = nullptr;
};
void GameClientExports_SetVoiceBanAccess(const VoiceBanAccess& access);

// The engine's mute switch for players, kept in the voice status's ban list.
class CGameClientExports : public IGameClientExports {
public:
    bool IsPlayerVoiceBlocked(int32_t entityIndex) override;
    void BlockPlayerVoice(int32_t entityIndex) override;
    void UnblockPlayerVoice(int32_t entityIndex) override;
};

// The engine-side modules the engine loads for the client before start-up,
// with the interface each provides through the application factory.
class CClientDLLSharedAppSystems : public IClientDLLSharedAppSystems {
public:
    CClientDLLSharedAppSystems();
    int32_t Count() override { return m_Systems.Count(); }
    // Null outside 0..Count()-1.
    const char* GetDllName(int32_t index) override;
    const char* GetInterfaceName(int32_t index) override;

private:
    struct SharedAppSystem {
        const char* m_pModuleName;
        const char* m_pInterfaceName;
    };
    CUtlVector<SharedAppSystem> m_Systems;
};
