/*
 * Plays the engine's part in entity networking: values described as trees of named, typed
 * properties are matched to the client's receive tables and written through the proxies found
 * there. Creation, updates and temporary events all meet in DecodeProps, with the entity's own
 * update calls placed around it. For each entity index the layer keeps a slot with the last
 * origin, the last angles and the transmit state, which lets it count real moves and ignore
 * repeated state changes. The entities are not held here: each call looks the entity up again,
 * since the module may have released it.
 */
#include "host/netlayer.h"

#include <cstdio>
#include <cstring>

#include "engine/cliententitylist.h"
#include "engine/globals.h"
#include "entities/icliententity.h"
#include "entities/iclientnetworkable.h"
#include "lattice/bitstream.h"

namespace host {

// For a table that holds the origin at its top level; the next function is for one that has it two
// base classes down.
ServerProp OriginProp(const Vector& at) { return ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z); }

ServerProp BaseClassOriginProp(const Vector& at) {
    return ServerProp::Table(
        "baseclass", {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)})});
}

// Gives null for an index with no entity, so callers can test the result directly.
C_BaseEntity* EntityAt(IClientEntityList* entities, int32_t index) {
    IClientEntity* entity = entities->GetClientEntity(index);
    return entity ? entity->GetEntityBase() : nullptr;
}

// This and the makers below set only the value that belongs to the type. The decoder picks the
// value by type, so the other fields are not read.
ServerProp ServerProp::Int(const std::string& name, int32_t value) {
    ServerProp p;
    p.name = name;
    p.type = DPT_Int;
    p.intValue = value;
    return p;
}

ServerProp ServerProp::Float(const std::string& name, float value) {
    ServerProp p;
    p.name = name;
    p.type = DPT_Float;
    p.floatValue = value;
    return p;
}

ServerProp ServerProp::Vec(const std::string& name, float x, float y, float z) {
    ServerProp p;
    p.name = name;
    p.type = DPT_Vector;
    p.vectorValue[0] = x;
    p.vectorValue[1] = y;
    p.vectorValue[2] = z;
    return p;
}

ServerProp ServerProp::String(const std::string& name, const std::string& value) {
    ServerProp p;
    p.name = name;
    p.type = DPT_String;
    p.stringValue = value;
    return p;
}

ServerProp ServerProp::Table(const std::string& name, std::vector<ServerProp> members) {
    ServerProp p;
    p.name = name;
    p.type = DPT_DataTable;
    p.children = std::move(members);
    return p;
}

// Array elements are matched by position, so their names do not matter.
ServerProp ServerProp::Array(const std::string& name, std::vector<ServerProp> elements) {
    ServerProp p;
    p.name = name;
    p.type = DPT_Array;
    p.children = std::move(elements);
    return p;
}

// Builds the vector as a plain table, which the decoder then handles like any other: first a
// "lengthproxy" table whose one member has the maximum in its name, such as "lengthprop15", then
// the elements. The length is sent as given and may differ from the number of elements.
ServerProp ServerProp::UtlVector(const std::string& name, int32_t maxElements, int32_t length,
                                 std::vector<ServerProp> elements) {
    char lengthName[32];
    std::snprintf(lengthName, sizeof lengthName, "lengthprop%d", maxElements);
    std::vector<ServerProp> members;
    members.push_back(Table("lengthproxy", {Int(lengthName, length)}));
    for (size_t i = 0; i < elements.size(); ++i) {
        char elementName[16];
        // Elements are named by position with at least three digits, so element 7 becomes "007".
        // Whatever name the caller gave is replaced.
        std::snprintf(elementName, sizeof elementName, "%03d", static_cast<int>(i));
        elements[i].name = elementName;
        members.push_back(std::move(elements[i]));
    }
    return Table(name, std::move(members));
}

// Puts the slot in the low 11 bits and the serial in the 10 bits above: slot 5 with serial 3 gives
// 5 + 3 * 2048 = 6149. Larger numbers are cut by the masks, so slot 2048 would come out as 0.
uint32_t NetworkHandle(int32_t slot, int32_t serial) {
    return (static_cast<uint32_t>(slot) & 0x7FFu) | ((static_cast<uint32_t>(serial) & 0x3FFu) << 11);
}

namespace {

// The engine hands string proxies a terminated text of bounded length,
// whatever arrived.
void FillValue(const ServerProp& sp, NetReceiveProxyData& data, char (&text)[kMaxNetStringBuffer]) {
    data.m_Value.m_Type = sp.type;
    switch (sp.type) {
        case DPT_Int:
            data.m_Value.m_Int = sp.intValue;
            break;
        case DPT_Float:
            data.m_Value.m_Float = sp.floatValue;
            break;
        case DPT_Vector:
            std::memcpy(data.m_Value.m_Vector, sp.vectorValue, sizeof sp.vectorValue);
            break;
        case DPT_String: {
            // One byte is kept back for the terminator, so a longer string is cut short instead of
            // overrunning the buffer.
            const size_t n =
                sp.stringValue.size() < sizeof text - 1 ? sp.stringValue.size() : sizeof text - 1;
            std::memcpy(text, sp.stringValue.data(), n);
            text[n] = '\0';
            // Points into the caller's buffer, so the string is valid only while that buffer
            // lives.
            data.m_Value.m_pString = text;
            break;
        }
        default:
            data.m_Value.m_Int = 0;
            break;
    }
}

void CallValueProxy(const NetReceiveProp& prop, const ServerProp& sp, void* base, void* field,
                    int32_t element, int32_t objectID, DecodeStats& stats) {
    // A property without a proxy is passed over and does not count as written.
    if (!prop.m_ProxyFn) return;
    NetReceiveProxyData data{};
    char text[kMaxNetStringBuffer];
    data.m_pRecvProp = &prop;
    data.m_iElement = element;
    data.m_ObjectID = objectID;
    // The text buffer is local to this call, so a proxy that wants to keep the string must copy
    // it.
    FillValue(sp, data, text);
    prop.m_ProxyFn(&data, base, field);
    ++stats.written;
}

// Whether a server property's name is the table's, case and all (the fakes' own
// names compare case-blind, with SameName): std::string's own
// comparison measures the table's name first, and each update compares many
// names that differ within their first few characters. A name holding a
// zero byte matches no table name.
bool MatchesTableName(const std::string& server, const char* table) {
    // The test for the table name's end comes before the character comparison, so the loop never
    // reads past the terminator. The last check then turns down a table name that is longer than
    // the server's.
    const size_t n = server.size();
    for (size_t i = 0; i < n; ++i)
        if (table[i] == '\0' || table[i] != server[i]) return false;
    return table[n] == '\0';
}

// A server sends a table's properties in the table's order, so each search
// starts where the last match left off and wraps around: a whole update is
// matched in one pass instead of one pass per property. A name sent twice
// matches its first copy at or after the previous match.
const ServerProp* FindServerProp(const ServerPropList& props, const char* name, size_t& cursor) {
    const size_t n = props.size();
    for (size_t k = 0; k < n; ++k) {
        // Wraps the index without a division. After a match on the last of 3 properties the cursor
        // is 3, so the next search starts at 3 - 3 = 0. A failed search leaves the cursor where it
        // was.
        const size_t i = cursor + k < n ? cursor + k : cursor + k - n;
        if (MatchesTableName(props[i].name, name)) {
            cursor = i + 1;
            return &props[i];
        }
    }
    return nullptr;
}

// The same wrapping search in the other direction, over the receive table. It skips array elements
// and unnamed entries just as DecodeProps does, so a name that only matches one of those counts as
// unmatched.
bool HasReceiveProp(const NetReceiveTable* table, const std::string& name, int32_t& cursor) {
    const int32_t n = table->m_nProps;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = cursor + k < n ? cursor + k : cursor + k - n;
        const NetReceiveProp& prop = table->m_pProps[i];
        if (!prop.m_bInsideArray && prop.m_pVarName && MatchesTableName(name, prop.m_pVarName)) {
            cursor = i + 1;
            return true;
        }
    }
    return false;
}

void DecodeArray(const NetReceiveProp& prop, const ServerProp& sp, void* base, int32_t objectID,
                 DecodeStats& stats) {
    const NetReceiveProp* element = prop.m_pArrayProp;
    if (!element) return;
    // The element count arrives from the server: never more than the array holds.
    int32_t count = static_cast<int32_t>(sp.children.size());
    // With room for 32 elements and 40 sent, the last 8 are dropped.
    if (count > prop.m_nElements) count = prop.m_nElements;
    // The length proxy hears the limited count, and hears it before any element is written.
    if (prop.m_ArrayLengthProxy) prop.m_ArrayLengthProxy(base, objectID, count);
    for (int32_t i = 0; i < count; ++i) {
        const ServerProp& value = sp.children[static_cast<size_t>(i)];
        // A wrong type costs only this element: its field keeps the old value and the next ones
        // are still decoded.
        if (value.type != element->m_RecvType) {
            ++stats.mismatched;
            continue;
        }
        // The offset comes from the element's description and the stride from the array's: with
        // offset 64 and stride 4, element 3 lands at base + 76.
        char* field = static_cast<char*>(base) + element->m_Offset + i * prop.m_ElementStride;
        CallValueProxy(*element, value, base, field, i, objectID, stats);
    }
}

}  // namespace

// Works in two passes. The first only counts server names the table does not know; the second
// walks the receive table, so proxies run in the table's order whatever order the properties were
// sent in. Nested tables repeat both passes at their own level and add to the same counts.
void DecodeProps(const NetReceiveTable* table, void* base, int32_t objectID, const ServerPropList& props,
                 DecodeStats& stats) {
    if (!table || !base) return;
    // An index into the receive table, while the cursor further down is an index into the server's
    // list, so the two cannot be shared.
    int32_t tableCursor = 0;
    for (const ServerProp& sp : props)
        if (!HasReceiveProp(table, sp.name, tableCursor)) ++stats.unmatched;
    size_t cursor = 0;

    for (int32_t i = 0; i < table->m_nProps; ++i) {
        const NetReceiveProp& prop = table->m_pProps[i];
        if (prop.m_bInsideArray || !prop.m_pVarName) continue;
        const ServerProp* sp = FindServerProp(props, prop.m_pVarName, cursor);
        // A property that was not sent leaves its field alone, which is what lets an update carry
        // only the changes.
        if (!sp) continue;
        // The value is read by its type, so a mismatch is counted and skipped rather than read
        // from the wrong field.
        if (sp->type != prop.m_RecvType) {
            ++stats.mismatched;
            continue;
        }
        switch (prop.m_RecvType) {
            case DPT_Int:
            case DPT_Float:
            case DPT_Vector:
            case DPT_String:
                CallValueProxy(prop, *sp, base, static_cast<char*>(base) + prop.m_Offset, 0, objectID, stats);
                break;
            case DPT_Array:
                DecodeArray(prop, *sp, base, objectID, stats);
                break;
            case DPT_DataTable: {
                if (!prop.m_DataTableProxyFn || !prop.m_pDataTable) break;
                void* sub = nullptr;
                // The proxy chooses the object that the nested table is decoded into. If it leaves
                // the pointer null, the whole nested table is skipped and its names are not
                // counted either.
                prop.m_DataTableProxyFn(&prop, &sub, static_cast<char*>(base) + prop.m_Offset, objectID);
                if (sub) DecodeProps(prop.m_pDataTable, sub, objectID, sp->children, stats);
                break;
            }
        }
    }
}

namespace {

// The base classes' properties sit in nested "baseclass" tables, so an
// entity's own origin may be found a few tables down.
const ServerProp* FindEntityVector(const ServerPropList& props, const char* name) {
    // Takes the first match in list order, going down a base class table where it meets one. Other
    // nested tables are not searched, so a vector of the same name inside them is not mistaken for
    // the entity's own.
    for (const ServerProp& sp : props) {
        if (sp.type == DPT_Vector && MatchesTableName(sp.name, name)) return &sp;
        if (sp.type == DPT_DataTable && MatchesTableName(sp.name, "baseclass"))
            if (const ServerProp* found = FindEntityVector(sp.children, name)) return found;
    }
    return nullptr;
}

// A value counts as changed when its bits differ, the way the server's delta
// decides what to send.
bool TakeVector(const ServerProp* sp, bool& has, float (&value)[3]) {
    // A vector that was not sent is no change, and the remembered one stays.
    if (!sp) return false;
    // The first value counts as changed even when it is all zeros, and so does a switch between
    // 0.0 and -0.0, whose bits differ.
    const bool changed = !has || std::memcmp(value, sp->vectorValue, sizeof value) != 0;
    std::memcpy(value, sp->vectorValue, sizeof value);
    has = true;
    return changed;
}

}  // namespace

ClientNetworkLayer::ClientNetworkLayer(NetClassEntry* classes, IClientEntityList* entities,
                                       EngineGlobals* globals, float* lastTimeStamp)
    : m_pClasses(classes),
      m_pEntities(entities),
      m_pGlobals(globals),
      m_pLastTimeStamp(lastTimeStamp),
      m_Slots(kMaxNetworkedEntities) {
    // The engine numbers the classes it matched.
    int32_t id = 0;
    // Numbers the module's own list in place, from 0 in list order, so another layer made over the
    // same list assigns the same numbers.
    for (NetClassEntry* c = m_pClasses; c; c = c->m_pNext) c->m_ClassID = id++;
}

// The comparison is exact, case included, and an unknown or null name gives null.
NetClassEntry* ClientNetworkLayer::FindClass(const char* serverClassName) const {
    if (!serverClassName) return nullptr;
    for (NetClassEntry* c = m_pClasses; c; c = c->m_pNext)
        if (c->m_pNetworkName && !std::strcmp(c->m_pNetworkName, serverClassName)) return c;
    return nullptr;
}

// The range check also protects m_Slots: once this returns an entity, callers use the same index
// on the slots without testing it again.
IClientNetworkable* ClientNetworkLayer::Networkable(int32_t index) const {
    if (!m_pEntities || index < 0 || index >= kMaxNetworkedEntities) return nullptr;
    return m_pEntities->GetClientNetworkable(index);
}

// Both vectors are taken before the results are joined. Calling them inside the || would leave the
// angles unrecorded whenever the origin had changed.
bool ClientNetworkLayer::TakePosition(Slot& slot, const ServerPropList& props) {
    const bool origin = TakeVector(FindEntityVector(props, "m_vecOrigin"), slot.hasOrigin, slot.origin);
    const bool angles = TakeVector(FindEntityVector(props, "m_angRotation"), slot.hasAngles, slot.angles);
    return origin || angles;
}

// The order matters to the entity: it hears of the update while its fields still hold the old
// values, and again once the new ones are in. The timer covers these two calls but not the
// decoding.
void ClientNetworkLayer::Update(IClientNetworkable* entity, int32_t updateType, const ServerPropList& props) {
    // Starts from zero each time, so the statistics describe the latest decode and not a running
    // total.
    m_LastStats = DecodeStats();
    TimeModuleCall(m_pTimer, [&] { entity->BeforeDataUpdate(updateType); });
    NetClassEntry* netClass = entity->GetNetClassEntry();
    // Without a class entry the table is null and nothing is decoded, but the entity still gets
    // both of its calls.
    DecodeProps(netClass ? netClass->m_pRecvTable : nullptr, entity->GetReceiveBase(),
                entity->GetEntityIndex(), props, m_LastStats);
    TimeModuleCall(m_pTimer, [&] { entity->PostDataUpdate(updateType); });
}

IClientNetworkable* ClientNetworkLayer::CreateEntity(const char* serverClassName, int32_t index,
                                                     int32_t serial, const ServerPropList& props) {
    NetClassEntry* netClass = FindClass(serverClassName);
    if (!netClass || !netClass->m_pCreateFn) return nullptr;
    // Checked before the module's create function runs, so a refused index or serial leaves no
    // half-made entity behind.
    if (index < 0 || index >= kMaxNetworkedEntities || serial < 0 || serial >= kMaxNetworkSerial)
        return nullptr;
    IClientNetworkable* entity = nullptr;
    TimeModuleCall(m_pTimer, [&] { entity = netClass->m_pCreateFn(index, serial); });
    if (!entity) return nullptr;
    // Whatever the slot held before is gone: the module may have released
    // its entities itself (at level end).
    Slot& slot = m_Slots[static_cast<size_t>(index)];
    slot = Slot();
    slot.transmitted = true;
    // Records the starting position and ignores the answer, so being created is not counted as a
    // move.
    TakePosition(slot, props);
    ++m_Counts.created;
    // The hook sees the entity after the module made it but before any property has been decoded.
    if (m_CreationHook) m_CreationHook(entity);
    Update(entity, DATA_UPDATE_CREATED, props);
    // A new entity has entered the set the server sends: the engine tells it
    // so, as it does each time the entity comes back into that set.
    TimeModuleCall(m_pTimer, [&] { entity->OnTransmitStateChanged(SHOULDTRANSMIT_START); });
    return entity;
}

// Does not look at the transmit state, so an entity that is not being sent can still be updated.
// False means that the index has no entity.
bool ClientNetworkLayer::UpdateEntity(int32_t index, const ServerPropList& props) {
    IClientNetworkable* entity = Networkable(index);
    if (!entity) return false;
    // Counts an update as a move only if the origin or angles really changed; resending the same
    // position adds nothing.
    if (TakePosition(m_Slots[static_cast<size_t>(index)], props)) ++m_Counts.moved;
    Update(entity, DATA_UPDATE_DATATABLE_CHANGED, props);
    return true;
}

// An unknown name becomes a null class, which the overload below turns down.
IClientNetworkable* ClientNetworkLayer::FireTempEntity(const char* serverClassName,
                                                       const ServerPropList& props) {
    return FireTempEntity(FindClass(serverClassName), props);
}

// A temporary event has no index, slot or release: it is decoded with object ID -1 and gets only
// the call after the data, by which time its fields are filled. Null means that the class is
// unknown, cannot make events or made none.
IClientNetworkable* ClientNetworkLayer::FireTempEntity(NetClassEntry* netClass, const ServerPropList& props) {
    if (!netClass || !netClass->m_pCreateEventFn) return nullptr;
    IClientNetworkable* event = netClass->m_pCreateEventFn();
    if (!event) return nullptr;
    m_LastStats = DecodeStats();
    DecodeProps(netClass->m_pRecvTable, event->GetReceiveBase(), -1, props, m_LastStats);
    event->PostDataUpdate(DATA_UPDATE_CREATED);
    return event;
}

bool ClientNetworkLayer::ReleaseEntity(int32_t index) {
    IClientNetworkable* entity = Networkable(index);
    if (!entity) return false;
    // The slot is cleared first and the release comes last, because the entity may be gone once
    // that call returns.
    m_Slots[static_cast<size_t>(index)] = Slot();
    ++m_Counts.released;
    TimeModuleCall(m_pTimer, [&] { entity->NetworkRelease(); });
    return true;
}

// Sets the tick count and, where a pointer was given, the last time stamp. The current time in the
// globals is left to others.
void ClientNetworkLayer::BeginSnapshot(int32_t tick, float time) {
    m_SnapshotTick = tick;
    m_SnapshotTime = time;
    if (m_pGlobals) m_pGlobals->tickcount = tick;
    if (m_pLastTimeStamp) *m_pLastTimeStamp = time;
}

bool ClientNetworkLayer::ChangeTransmitState(int32_t index, bool transmitted) {
    IClientNetworkable* entity = Networkable(index);
    if (!entity) return false;
    Slot& slot = m_Slots[static_cast<size_t>(index)];
    // Asking for the state the entity already has returns false, so the entity and the counters
    // see real changes only.
    if (slot.transmitted == transmitted) return false;
    slot.transmitted = transmitted;
    // The conditional picks one of the two counters, and the increment applies to that one.
    ++(transmitted ? m_Counts.shown : m_Counts.hidden);
    TimeModuleCall(m_pTimer, [&] {
        entity->OnTransmitStateChanged(transmitted ? SHOULDTRANSMIT_START : SHOULDTRANSMIT_END);
    });
    return true;
}

bool ClientNetworkLayer::StopTransmitting(int32_t index) { return ChangeTransmitState(index, false); }

bool ClientNetworkLayer::StartTransmitting(int32_t index) { return ChangeTransmitState(index, true); }

// Asks for the entity as well as the flag, since the flag can be out of date after the module has
// released an entity by itself.
bool ClientNetworkLayer::IsTransmitted(int32_t index) const {
    return Networkable(index) && m_Slots[static_cast<size_t>(index)].transmitted;
}

bool ClientNetworkLayer::SendEntityMessage(int32_t index, int32_t classID, const uint8_t* payload,
                                           int32_t bytes) {
    IClientNetworkable* entity = Networkable(index);
    // The reader counts the payload in bits, as a 32-bit number.
    if (!entity || bytes < 0 || bytes > INT32_MAX / 8 || (bytes > 0 && !payload)) return false;
    // The entity reads the engine's copy, never the sender's bytes; the
    // reader's pointer is not null even for an empty payload.
    m_MessageBytes.assign(payload, payload + bytes);
    // The buffer is a member that the next message fills again, so an entity can rely on these
    // bytes only during the call.
    m_MessageBytes.reserve(1);
    // The engine fills the reader's record itself, as it does for user
    // messages.
    CBitStreamReader reader;
    // Taken after the reserve, which may move the storage.
    reader.data = m_MessageBytes.data();
    reader.dataBytes = bytes;
    // The size limit above keeps this in range: the largest payload, 268435455 bytes, gives
    // 2147483640 bits.
    reader.dataBits = bytes * 8;
    entity->HandleEntityMessage(classID, reader);
    return true;
}

// ---- Animation layers ------------------------------------------------------

ServerProp OverlayLayersProp(const std::vector<ServerLayer>& layers, int32_t length) {
    // The layers go in with empty names because UtlVector numbers them itself.
    std::vector<ServerProp> elements;
    elements.reserve(layers.size());
    for (const ServerLayer& layer : layers)
        elements.push_back(ServerProp::Table(
            "", {ServerProp::Int("m_nSequence", layer.sequence), ServerProp::Float("m_flCycle", layer.cycle),
                 ServerProp::Float("m_flPrevCycle", layer.prevCycle),
                 ServerProp::Float("m_flWeight", layer.weight), ServerProp::Int("m_nOrder", layer.order)}));
    // A negative length means the number of layers. Any other value is sent as it stands: 3 layers
    // with length 1 still send all 3 elements, but announce 1.
    const int32_t count = length < 0 ? static_cast<int32_t>(layers.size()) : length;
    return ServerProp::Table("overlay_vars", {ServerProp::UtlVector("m_AnimOverlay", kMaxServerLayers, count,
                                                                    std::move(elements))});
}

}  // namespace host
