// The engine's network layer, as far as the client module sees it: entities
// created by networked class at an index and serial, and updates decoded into
// them through the module's receive tables, with the pre- and post-update
// hooks around each; the snapshot clock the hooks read; the server starting
// and stopping to send an entity; entity messages. Properties are matched to
// the receive tables by name, the way the engine matches the server's tables
// with the client's.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/recvtable.h"
#include "host/moduletimer.h"
#include "math/vector.h"

class C_BaseEntity;
class IClientEntityList;
class IClientNetworkable;
struct EngineGlobals;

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

// The entity's "m_vecOrigin" property.
ServerProp OriginProp(const Vector& at);
// The same, two "baseclass" tables down, where the networked classes of
// animated entities keep it.
ServerProp BaseClassOriginProp(const Vector& at);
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

// What the layer did to entities since it was made or its counts were reset.
struct NetEntityCounts {
    int32_t created = 0;
    // Updates that changed "m_vecOrigin" or "m_angRotation" (in the class's
    // own table or one of its "baseclass" tables) from the last value sent.
    int32_t moved = 0;
    int32_t hidden = 0;  // the server stopped sending the entity
    int32_t shown = 0;   // the server sends it again
    int32_t released = 0;
};

// The entity index the host's sessions and scenes give the local player: the
// first client slot.
constexpr int32_t kLocalPlayerIndex = 1;
// The world's entity index.
constexpr int32_t kWorldIndex = 0;

// The client's entity at `index`; null when there is none.
C_BaseEntity* EntityAt(IClientEntityList* entities, int32_t index);
// Network indexes a server entity may have (the 2048 networked slots).
constexpr int32_t kMaxNetworkedEntities = 2048;
// The serial travels in 10 bits.
constexpr int32_t kMaxNetworkSerial = 1024;

class ClientNetworkLayer {
public:
    // `classes`: the module's class list; `entities`: its entity list. Each
    // snapshot's clock goes into `globals` and the engine client's time stamp
    // `lastTimeStamp` when given (FakeEngineClient::LastTimeStampSlot).
    ClientNetworkLayer(NetClassEntry* classes, IClientEntityList* entities, EngineGlobals* globals = nullptr,
                       float* lastTimeStamp = nullptr);

    NetClassEntry* FindClass(const char* serverClassName) const;

    // A new entity of the class at index and serial, through the class's
    // create function, then its first update as "created", then the news
    // that the server sends it. Null when the class is unknown, the index is
    // not a networked slot or creation failed.
    IClientNetworkable* CreateEntity(const char* serverClassName, int32_t index, int32_t serial,
                                     const ServerPropList& props);
    // A later update of the entity at `index`; false when there is none.
    bool UpdateEntity(int32_t index, const ServerPropList& props);
    // The entity is gone from the server: the engine releases it.
    bool ReleaseEntity(int32_t index);

    // A temporary entity of the class arrives: the class record's
    // create-event function hands over the class's object, the properties
    // are decoded into it and its post-update runs. Null when the class is
    // unknown or makes no events.
    IClientNetworkable* FireTempEntity(const char* serverClassName, const ServerPropList& props);
    // The same for a class record found before (FindClass), for senders
    // that fire one class many times.
    IClientNetworkable* FireTempEntity(NetClassEntry* netClass, const ServerPropList& props);

    // A snapshot of server tick `tick` taken at `time` (seconds) arrives:
    // the globals record's tick count and the engine client's last snapshot
    // time stamp take them, so that every hook and proxy of the updates that
    // follow reads this snapshot's clock. The engine does this before the
    // frame's network-update stages.
    void BeginSnapshot(int32_t tick, float time);
    int32_t SnapshotTick() const { return m_SnapshotTick; }
    float SnapshotTime() const { return m_SnapshotTime; }

    // The server stops sending the entity (it left the player's view set):
    // the entity hears OnTransmitStateChanged(SHOULDTRANSMIT_END). Sending it
    // again gives SHOULDTRANSMIT_START. Only changes are passed on: false
    // when there is no entity at `index` or it is already in that state.
    bool StopTransmitting(int32_t index);
    bool StartTransmitting(int32_t index);
    // False while the server does not send the entity at `index`.
    bool IsTransmitted(int32_t index) const;

    // An entity message of the server class `classID` for the entity at
    // `index`: the engine copies the payload and hands the entity a reader
    // over exactly those bytes. False when there is no entity or the
    // payload is larger than a reader can count in bits.
    bool SendEntityMessage(int32_t index, int32_t classID, const uint8_t* payload, int32_t bytes);

    // Runs on each new entity after its create function and before its
    // first update: what the engine gives an entity before the entity hears
    // of its data, such as a corpse's physics object. Empty: nothing.
    void SetCreationHook(std::function<void(IClientNetworkable*)> hook) { m_CreationHook = std::move(hook); }

    // Calls into the module's entities (their update hooks, transmit news,
    // creation and release) are timed by `timer` from now on; null stops.
    // Decoding the properties is the engine's work and is not counted.
    void SetModuleTimer(ModuleTimer* timer) { m_pTimer = timer; }

    const DecodeStats& LastStats() const { return m_LastStats; }
    const NetEntityCounts& Counts() const { return m_Counts; }
    void ResetCounts() { m_Counts = NetEntityCounts(); }

private:
    // What the engine remembers of each networked slot.
    struct Slot {
        bool transmitted = false;
        bool hasOrigin = false;
        bool hasAngles = false;
        float origin[3] = {0.0f, 0.0f, 0.0f};
        float angles[3] = {0.0f, 0.0f, 0.0f};
    };

    void Update(IClientNetworkable* entity, int32_t updateType, const ServerPropList& props);
    IClientNetworkable* Networkable(int32_t index) const;
    // Takes this update's origin and angles into the slot; true when either
    // changed.
    static bool TakePosition(Slot& slot, const ServerPropList& props);
    bool ChangeTransmitState(int32_t index, bool transmitted);

    NetClassEntry* m_pClasses;
    IClientEntityList* m_pEntities;
    EngineGlobals* m_pGlobals;
    float* m_pLastTimeStamp;
    DecodeStats m_LastStats;
    NetEntityCounts m_Counts;
    int32_t m_SnapshotTick = 0;
    float m_SnapshotTime = 0.0f;
    std::vector<Slot> m_Slots;
    // The engine's copy of the latest entity message, reused.
    std::vector<uint8_t> m_MessageBytes;
    std::function<void(IClientNetworkable*)> m_CreationHook;
    ModuleTimer* m_pTimer = nullptr;
};

// ---- Animation layers ------------------------------------------------------

// One animation layer as the server sends it.
struct ServerLayer {
    int32_t sequence = 0;
    float cycle = 0.0f;
    float prevCycle = 0.0f;
    float weight = 0.0f;
    int32_t order = 15;  // 15: switched off
};

// The server sends at most this many layers.
constexpr int32_t kMaxServerLayers = 15;

// The "overlay_vars" table of an entity with animation layers: the layer
// vector "m_AnimOverlay" holding `layers`, announced with `length` (the
// layer count when negative; the receive code holds what it is given).
ServerProp OverlayLayersProp(const std::vector<ServerLayer>& layers, int32_t length = -1);

}  // namespace host
