// Two small objects the engine asks the client for beside the client object:
// the voice-mute exports ("GameClientExports001") and the list of engine-side
// modules the client wants loaded before it starts
// ("VClientDllSharedAppSystems001").
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"

class IGameClientExports {
public:
    virtual ~IGameClientExports() = default;
    virtual bool IsPlayerVoiceBlocked(int32_t entityIndex) = 0;
    virtual void BlockPlayerVoice(int32_t entityIndex) = 0;
    virtual void UnblockPlayerVoice(int32_t entityIndex) = 0;
};

class IClientDLLSharedAppSystems {
public:
    virtual int32_t Count() = 0;
    virtual const char* GetDllName(int32_t index) = 0;
    virtual const char* GetInterfaceName(int32_t index) = 0;

protected:
    ~IClientDLLSharedAppSystems() = default;
};
