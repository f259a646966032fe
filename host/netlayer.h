// The engine's network layer, as far as the client module sees it: entities
// created by networked class at an index and serial, and updates decoded into
// them through the module's receive tables, with the pre- and post-update
// hooks around each. Properties are matched to the receive tables by name,
// the way the engine matches the server's tables with the client's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/recvtable.h"

class IClientEntityList;
class IClientNetworkable;

namespace host {

// The longest string the engine decodes, terminator included.
constexpr int32_t kMaxNetStringBuffer = 512;

// One property as the server sends it: a value; for a data table the
// properties inside it; for an array its elements (whose names are ignored).
struct ServerProp {
    std::string name;
    NetPropType type = DPT_Int;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    float vectorValue[3] = {0.0f, 0.0f, 0.0f};
    std::string stringValue;
    std::vector<ServerProp> children;

    static ServerProp Int(const std::string& name, int32_t value);
    static ServerProp Float(const std::string& name, float value);
    static ServerProp Vec(const std::string& name, float x, float y, float z);
    static ServerProp String(const std::string& name, const std::string& value);
    static ServerProp Table(const std::string& name, std::vector<ServerProp> members);
    static ServerProp Array(const std::string& name, std::vector<ServerProp> elements);
    // A growable vector the way the server sends one: its length inside
    // "lengthproxy", then the elements "000", "001", ...
    static ServerProp UtlVector(const std::string& name, int32_t maxElements, int32_t length,
                                std::vector<ServerProp> elements);
};
using ServerPropList = std::vector<ServerProp>;

// The 21-bit network form of an entity handle.
uint32_t NetworkHandle(int32_t slot, int32_t serial);
constexpr uint32_t kNoNetworkHandle = 0x1FFFFF;

struct DecodeStats {
    int32_t written = 0;     // value proxies called
    int32_t unmatched = 0;   // names the receive table does not have
    int32_t mismatched = 0;  // names whose type differs
};

// Writes `props` into the object at `base` through `table`, in the table's
// property order, recursing into nested tables, arrays and growable vectors.
void DecodeProps(const NetReceiveTable* table, void* base, int32_t objectID, const ServerPropList& props,
                 DecodeStats& stats);

class ClientNetworkLayer {
public:
    // `classes`: the module's class list; `entities`: its entity list.
    ClientNetworkLayer(NetClassEntry* classes, IClientEntityList* entities);

    NetClassEntry* FindClass(const char* serverClassName) const;

    // A new entity of the class at index and serial, through the class's
    // create function, then its first update as "created". Null when the
    // class is unknown, the index is not a networked slot or creation failed.
    IClientNetworkable* CreateEntity(const char* serverClassName, int32_t index, int32_t serial,
                                     const ServerPropList& props);
    // A later update of the entity at `index`; false when there is none.
    bool UpdateEntity(int32_t index, const ServerPropList& props);
    // The server stops sending the entity: the engine releases it.
    bool ReleaseEntity(int32_t index);

    const DecodeStats& LastStats() const { return m_LastStats; }

private:
    void Update(IClientNetworkable* entity, int32_t updateType, const ServerPropList& props);

    NetClassEntry* m_pClasses;
    IClientEntityList* m_pEntities;
    DecodeStats m_LastStats;
};

}  // namespace host
