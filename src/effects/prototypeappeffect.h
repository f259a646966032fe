// Effects that can be started both by their networked entity and by the
// prototyping tools, which pass named arguments instead of network data.
#pragma once

class CParticleMgr;
class NetReceiveTable;

// Named arguments of an effect started by the tools.
class IPrototypeArgAccess {
public:
    virtual ~IPrototypeArgAccess() = default;
    // The value of the argument, or defaultValue when it is not given.
    virtual const char* FindArg(const char* name, const char* defaultValue = nullptr) = 0;
};

class IPrototypeAppEffect {
public:
    virtual ~IPrototypeAppEffect() {}
    // args is null when the entity starts the effect on its first update.
    virtual void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) = 0;
    // The table and object the tools may edit live; most effects offer none.
    virtual bool GetPropEditInfo(NetReceiveTable** table, void** object) {
        (void)table;
        (void)object;
        return false;
    }
};
