// The start interface of particle entities: what lists an entity's effect
// with the particle manager, and what tools ask to edit its settings.
#pragma once

class CParticleMgr;
class NetReceiveTable;

// Named arguments of an effect started by a tool rather than by its entity.
class IPrototypeArgAccess {
public:
    // Null when the argument is not given.
    virtual const char* FindArg(const char* name, const char* defaultValue = nullptr) = 0;

protected:
    ~IPrototypeArgAccess() = default;
};

class IPrototypeAppEffect {
public:
    virtual ~IPrototypeAppEffect() {}
    // args is null when the entity starts its own effect.
    virtual void Start(CParticleMgr* mgr, IPrototypeArgAccess* args) = 0;
    // The receive table and the object tools may edit; false when the class
    // offers none.
    virtual bool GetPropEditInfo(NetReceiveTable** table, void** object) {
        (void)table;
        (void)object;
        return false;
    }
};
