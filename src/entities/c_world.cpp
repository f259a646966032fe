// The world's network table, precache and map settings come with the entity
// code; the object itself already lives from start-up to shutdown.
#include "entities/c_world.h"

#include <new>

namespace {
C_World* g_pClientWorld = nullptr;

// The world's own properties come with its entity code; until then it
// receives the base entity's.
NetClassEntry g_WorldClass("CWorld", &C_World::CreateNetworked, nullptr, &DT_BaseEntity::g_RecvTable);
}  // namespace

NetClassEntry* C_World::GetNetClassEntry() { return &g_WorldClass; }

IClientNetworkable* C_World::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_World* world = g_pClientWorld;
    if (!world || !world->InitNetworked(entityIndex, serial)) return nullptr;
    return world;
}

void C_World::NetworkRelease() {
    CleanUpOnRemoval();
    // Out of the entity list and the partition; Teardown leaves what it
    // undid cleared, so the destructor's own Teardown at shutdown is harmless.
    Teardown();
    index = -1;
}

C_World* CreateClientWorldEntity() {
    g_pClientWorld = new (std::nothrow) C_World;
    return g_pClientWorld;
}

void DestroyClientWorldEntity() {
    delete g_pClientWorld;
    g_pClientWorld = nullptr;
}

C_World* GetClientWorldEntity() { return g_pClientWorld; }
