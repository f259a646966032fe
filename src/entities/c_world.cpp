// The world's network table, precache and map settings come with the entity
// code; the object itself already lives from start-up to shutdown.
#include "entities/c_world.h"

#include <new>

namespace {
C_World* g_pClientWorld = nullptr;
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
