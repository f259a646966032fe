// The interface factory: how the engine and the modules find each other's
// objects by version string.
#pragma once
#include <cstdint>

enum InterfaceReturnCode : int32_t {
    IFACE_OK = 0,
    IFACE_FAILED = 1,
};

// Interface name and optional return-code pointer in, object pointer out.
using CreateInterfaceFn = void* (*)(const char* name, int32_t* returnCode);

// The name of the single function every module exports.
#define CREATEINTERFACE_PROCNAME "CreateInterface"
