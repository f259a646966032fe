// The root interface of every client entity: from it the engine and the
// module's services reach the entity's other parts without knowing its class.
#pragma once
#include "entities/ihandleentity.h"

class ICollideable;
class IClientNetworkable;
class IClientRenderable;
class IClientEntity;
class IClientThinkable;
class C_BaseEntity;

class IClientUnknown : public IHandleEntity {
public:
    virtual ICollideable* GetCollisionPart() = 0;
    virtual IClientNetworkable* GetNetworkPart() = 0;
    virtual IClientRenderable* GetRenderPart() = 0;
    virtual IClientEntity* GetClientEntity() = 0;
    // Null for objects that are no entity (detail models, particle bindings).
    virtual C_BaseEntity* GetEntityBase() = 0;
    virtual IClientThinkable* GetThinkPart() = 0;
};
