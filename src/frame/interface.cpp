/*
 * Start-up walks a linked list to create objects into their slots, shutdown walks it again to free
 * them, and one kept pair of engine factories is copied in and out.
 */
#include "frame/interface.h"

InitializerNode* g_pInitializerListHead = nullptr;

bool InitializerList_CreateAll() {
    for (InitializerNode* node = g_pInitializerListHead; node; node = node->m_pNext) {
        void* object = node->m_CreateFn();
        if (object) {
            if (node->m_pSlot) *node->m_pSlot = object;
        } else if (node->m_pSlot) {
            // Visits nodes not reached yet as well, so a free function must accept an empty slot's
            // null.
            InitializerList_FreeAll();
            return false;
        }
    }
    return true;
}

void InitializerList_FreeAll() {
    for (InitializerNode* node = g_pInitializerListHead; node; node = node->m_pNext) {
        if (!node->m_pSlot) continue;
        node->m_FreeFn(*node->m_pSlot);
        *node->m_pSlot = nullptr;
    }
}

namespace {
FactoryPair g_keptFactories;
}

void FactoryList_Keep(const FactoryPair& factories) { g_keptFactories = factories; }
void FactoryList_Get(FactoryPair& factories) { factories = g_keptFactories; }
