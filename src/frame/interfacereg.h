// A module's interface registry: static registrations found by exact name
// through the module's one export. Both modules compile it into themselves,
// each with its own list.
#pragma once
#include <cstdint>

#include "engine/interface.h"
#include "plinth/platform.h"

using InstantiateInterfaceFn = void* (*)();

class CInterfaceRegistration {
public:
    CInterfaceRegistration(InstantiateInterfaceFn factory, const char* name);

    InstantiateInterfaceFn m_CreateFn;
    const char* m_pName;
    CInterfaceRegistration* m_pNext;

    static CInterfaceRegistration* s_pInterfaceRegs;
};

#ifdef _WIN32
#define QM_CDECL __cdecl
#else
#define QM_CDECL
#endif

extern "C" QM_DLL_EXPORT void* QM_CDECL CreateInterface(const char* name, int32_t* returnCode);

#define QM_IFACE_CONCAT2(a, b) a##b
#define QM_IFACE_CONCAT(a, b) QM_IFACE_CONCAT2(a, b)

// Registers an existing static object under a version string.
#define EXPOSE_SINGLE_INTERFACE_GLOBALVAR(className, interfaceName, versionName, globalVarName) \
    static void* QM_IFACE_CONCAT(__Create##className##interfaceName, _interface)() {            \
        return static_cast<interfaceName*>(&globalVarName);                                     \
    }                                                                                           \
    static CInterfaceRegistration QM_IFACE_CONCAT(__g_Create##className##interfaceName, _reg)(  \
        QM_IFACE_CONCAT(__Create##className##interfaceName, _interface), versionName)

// Registers a factory that makes a new object on every call.
#define EXPOSE_INTERFACE(className, interfaceName, versionName)                                \
    static void* QM_IFACE_CONCAT(__Create##className##interfaceName, _interface)() {           \
        return static_cast<interfaceName*>(new className);                                     \
    }                                                                                          \
    static CInterfaceRegistration QM_IFACE_CONCAT(__g_Create##className##interfaceName, _reg)( \
        QM_IFACE_CONCAT(__Create##className##interfaceName, _interface), versionName)
