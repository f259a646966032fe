// The one world entity: created at start-up, initialised again by each
// level's "CWorld", deleted at shutdown.
#pragma once
#include "entities/c_baseentity.h"

class C_World : public C_BaseEntity {};

// Allocates the world entity and keeps it; null when allocation fails.
C_World* CreateClientWorldEntity();
// Deletes the world entity when there is one and forgets it.
void DestroyClientWorldEntity();
C_World* GetClientWorldEntity();
