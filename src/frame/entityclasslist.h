// Base of the per-class entity lists that hear about each level end. Each
// list links itself into one chain when it is constructed; the client
// object walks the chain after it released the level's entities.
#pragma once

class C_BaseEntityClassList {
public:
    C_BaseEntityClassList();
    virtual ~C_BaseEntityClassList() = default;
    virtual void LevelShutdown() = 0;

    C_BaseEntityClassList* m_pNextClassList;
};
