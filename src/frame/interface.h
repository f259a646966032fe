// The module's interface registry: static registrations found by exact name.
#pragma once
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
    static void* QM_IFACE_CONCAT(__Create##className##interfaceName, _interface)() {             \
        return static_cast<interfaceName*>(&globalVarName);                                       \
    }                                                                                             \
    static CInterfaceRegistration QM_IFACE_CONCAT(__g_Create##className##interfaceName, _reg)(    \
        QM_IFACE_CONCAT(__Create##className##interfaceName, _interface), versionName)

// Registers a factory that makes a new object on every call.
#define EXPOSE_INTERFACE(className, interfaceName, versionName)                                  \
    static void* QM_IFACE_CONCAT(__Create##className##interfaceName, _interface)() {             \
        return static_cast<interfaceName*>(new className);                                        \
    }                                                                                             \
    static CInterfaceRegistration QM_IFACE_CONCAT(__g_Create##className##interfaceName, _reg)(    \
        QM_IFACE_CONCAT(__Create##className##interfaceName, _interface), versionName)

// Initializer list: objects created by start-up and freed at shutdown.
struct InitializerNode {
    void** m_pSlot;             // receives the created object; may be null
    void* (*m_CreateFn)();
    void (*m_FreeFn)(void* object);
    InitializerNode* m_pNext;
};

extern InitializerNode* g_pInitializerListHead;

// Creates every node's object in list order. A null result for a node with a
// slot frees everything and answers false.
bool InitializerList_CreateAll();
void InitializerList_FreeAll();

// The engine's application and physics factories, kept once start-up has
// bound every required interface.
struct FactoryPair {
    CreateInterfaceFn appSystemFactory = nullptr;
    CreateInterfaceFn physicsFactory = nullptr;
};

void FactoryList_Keep(const FactoryPair& factories);
void FactoryList_Get(FactoryPair& factories);
