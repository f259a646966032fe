// The module's start-up lists: objects created at start-up and the
// engine's factories kept once it has bound them.
#pragma once
#include "engine/interface.h"
#include "frame/interfacereg.h"
#include "plinth/platform.h"

// Initializer list: objects created by start-up and freed at shutdown.
struct InitializerNode {
    void** m_pSlot;  // receives the created object; may be null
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
