// The class map: ties the class names that map files and scripts use
// ("map class names") to the client's own classes ("DLL class names"), with
// a factory and the object's size. Map-placeable classes register at module
// load.
#pragma once
#include <cstdint>

#include "lattice/utlmap.h"

class C_BaseEntity;

using MapClassFactory = C_BaseEntity* (*)();

// The longest map class name kept, without its terminator.
constexpr int32_t MAX_MAP_CLASSNAME = 39;

class IClassMap {
public:
    virtual ~IClassMap() = default;
    virtual int32_t Add(const char* mapName, const char* dllName, int32_t size, MapClassFactory factory) = 0;
    virtual const char* Lookup(const char* dllName) = 0;
    virtual C_BaseEntity* CreateByMapName(const char* mapName) = 0;
    virtual int32_t GetObjectSize(const char* mapName) = 0;
};

class CClassMap : public IClassMap {
public:
    CClassMap();
    ~CClassMap() override;
    CClassMap(const CClassMap&) = delete;
    CClassMap& operator=(const CClassMap&) = delete;

    // A DLL class already mapped to the same map name (ignoring case) stays
    // as it is; mapped to another name, it is re-registered under the new
    // one. Callers ignore the answer.
    int32_t Add(const char* mapName, const char* dllName, int32_t size, MapClassFactory factory) override;
    // The DLL class's map name, valid until the next lookup; null when
    // unknown.
    const char* Lookup(const char* dllName) override;
    // The object of the first registration whose map name matches exactly;
    // null when none does.
    C_BaseEntity* CreateByMapName(const char* mapName) override;
    // -1 when no registration has the map name.
    int32_t GetObjectSize(const char* mapName) override;

    int32_t Count() const { return m_Classes.Count(); }

private:
    struct ClassEntry {
        MapClassFactory factory;
        int32_t size;
        char mapName[MAX_MAP_CLASSNAME + 1];
    };

    // The first entry in registration order whose map name matches exactly.
    const ClassEntry* FindByMapName(const char* mapName) const;

    CUtlMap<const char*, ClassEntry> m_Classes;
};

IClassMap* Get_ClassMap();

// A static object per map-placeable class registers it at module load.
class CClassMapRegistration {
public:
    CClassMapRegistration(const char* mapName, const char* dllName, int32_t size, MapClassFactory factory) {
        Get_ClassMap()->Add(mapName, dllName, size, factory);
    }
};
