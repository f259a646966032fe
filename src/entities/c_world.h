// The one world entity: created at start-up, initialised again by each
// level's "CWorld", deleted at shutdown.
#pragma once
#include "entities/c_baseentity.h"

class C_World : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override;
    // The level's world arrives over the network: the entity made at
    // start-up takes the index and serial; nothing is allocated. Null when
    // there is no world entity or the list refuses the slot.
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    // The level is over: the world leaves the entity list but lives on for
    // the next level; only DestroyClientWorldEntity deletes it.
    void NetworkRelease() override;
};

// Allocates the world entity and keeps it; null when allocation fails.
C_World* CreateClientWorldEntity();
// Deletes the world entity when there is one and forgets it.
void DestroyClientWorldEntity();
C_World* GetClientWorldEntity();
