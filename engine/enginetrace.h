// The engine's ray and box traces against the world and entities.
#pragma once

#define ENGINE_TRACE_CLIENT_INTERFACE_VERSION "EngineTraceClient003"

class IEngineTrace {
protected:
    ~IEngineTrace() = default;
};
