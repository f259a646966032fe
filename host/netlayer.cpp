#include "host/netlayer.h"

#include <cstdio>
#include <cstring>

#include "engine/cliententitylist.h"
#include "entities/iclientnetworkable.h"

namespace host {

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

ServerProp ServerProp::Array(const std::string& name, std::vector<ServerProp> elements) {
    ServerProp p;
    p.name = name;
    p.type = DPT_Array;
    p.children = std::move(elements);
    return p;
}

ServerProp ServerProp::UtlVector(const std::string& name, int32_t maxElements, int32_t length,
                                 std::vector<ServerProp> elements) {
    char lengthName[32];
    std::snprintf(lengthName, sizeof lengthName, "lengthprop%d", maxElements);
    std::vector<ServerProp> members;
    members.push_back(Table("lengthproxy", {Int(lengthName, length)}));
    for (size_t i = 0; i < elements.size(); ++i) {
        char elementName[16];
        std::snprintf(elementName, sizeof elementName, "%03d", static_cast<int>(i));
        elements[i].name = elementName;
        members.push_back(std::move(elements[i]));
    }
    return Table(name, std::move(members));
}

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
            const size_t n =
                sp.stringValue.size() < sizeof text - 1 ? sp.stringValue.size() : sizeof text - 1;
            std::memcpy(text, sp.stringValue.data(), n);
            text[n] = '\0';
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
    if (!prop.m_ProxyFn) return;
    NetReceiveProxyData data{};
    char text[kMaxNetStringBuffer];
    data.m_pRecvProp = &prop;
    data.m_iElement = element;
    data.m_ObjectID = objectID;
    FillValue(sp, data, text);
    prop.m_ProxyFn(&data, base, field);
    ++stats.written;
}

const ServerProp* FindServerProp(const ServerPropList& props, const char* name) {
    for (const ServerProp& sp : props)
        if (sp.name == name) return &sp;
    return nullptr;
}

bool HasReceiveProp(const NetReceiveTable* table, const std::string& name) {
    for (int32_t i = 0; i < table->m_nProps; ++i) {
        const NetReceiveProp& prop = table->m_pProps[i];
        if (!prop.m_bInsideArray && prop.m_pVarName && name == prop.m_pVarName) return true;
    }
    return false;
}

void DecodeArray(const NetReceiveProp& prop, const ServerProp& sp, void* base, int32_t objectID,
                 DecodeStats& stats) {
    const NetReceiveProp* element = prop.m_pArrayProp;
    if (!element) return;
    // The element count arrives from the server: never more than the array holds.
    int32_t count = static_cast<int32_t>(sp.children.size());
    if (count > prop.m_nElements) count = prop.m_nElements;
    if (prop.m_ArrayLengthProxy) prop.m_ArrayLengthProxy(base, objectID, count);
    for (int32_t i = 0; i < count; ++i) {
        const ServerProp& value = sp.children[static_cast<size_t>(i)];
        if (value.type != element->m_RecvType) {
            ++stats.mismatched;
            continue;
        }
        char* field = static_cast<char*>(base) + element->m_Offset + i * prop.m_ElementStride;
        CallValueProxy(*element, value, base, field, i, objectID, stats);
    }
}

}  // namespace

void DecodeProps(const NetReceiveTable* table, void* base, int32_t objectID, const ServerPropList& props,
                 DecodeStats& stats) {
    if (!table || !base) return;
    for (const ServerProp& sp : props)
        if (!HasReceiveProp(table, sp.name)) ++stats.unmatched;

    for (int32_t i = 0; i < table->m_nProps; ++i) {
        const NetReceiveProp& prop = table->m_pProps[i];
        if (prop.m_bInsideArray || !prop.m_pVarName) continue;
        const ServerProp* sp = FindServerProp(props, prop.m_pVarName);
        if (!sp) continue;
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
                prop.m_DataTableProxyFn(&prop, &sub, static_cast<char*>(base) + prop.m_Offset, objectID);
                if (sub) DecodeProps(prop.m_pDataTable, sub, objectID, sp->children, stats);
                break;
            }
        }
    }
}

ClientNetworkLayer::ClientNetworkLayer(NetClassEntry* classes, IClientEntityList* entities)
    : m_pClasses(classes), m_pEntities(entities) {
    // The engine numbers the classes it matched.
    int32_t id = 0;
    for (NetClassEntry* c = m_pClasses; c; c = c->m_pNext) c->m_ClassID = id++;
}

NetClassEntry* ClientNetworkLayer::FindClass(const char* serverClassName) const {
    if (!serverClassName) return nullptr;
    for (NetClassEntry* c = m_pClasses; c; c = c->m_pNext)
        if (c->m_pNetworkName && !std::strcmp(c->m_pNetworkName, serverClassName)) return c;
    return nullptr;
}

void ClientNetworkLayer::Update(IClientNetworkable* entity, int32_t updateType, const ServerPropList& props) {
    m_LastStats = DecodeStats();
    entity->BeforeDataUpdate(updateType);
    NetClassEntry* netClass = entity->GetNetClassEntry();
    DecodeProps(netClass ? netClass->m_pRecvTable : nullptr, entity->GetReceiveBase(),
                entity->GetEntityIndex(), props, m_LastStats);
    entity->PostDataUpdate(updateType);
}

IClientNetworkable* ClientNetworkLayer::CreateEntity(const char* serverClassName, int32_t index,
                                                     int32_t serial, const ServerPropList& props) {
    NetClassEntry* netClass = FindClass(serverClassName);
    if (!netClass || !netClass->m_pCreateFn) return nullptr;
    if (index < 0 || index >= 2048 || serial < 0 || serial >= 1024) return nullptr;
    IClientNetworkable* entity = netClass->m_pCreateFn(index, serial);
    if (!entity) return nullptr;
    Update(entity, DATA_UPDATE_CREATED, props);
    return entity;
}

bool ClientNetworkLayer::UpdateEntity(int32_t index, const ServerPropList& props) {
    IClientNetworkable* entity = m_pEntities->GetClientNetworkable(index);
    if (!entity) return false;
    Update(entity, DATA_UPDATE_DATATABLE_CHANGED, props);
    return true;
}

bool ClientNetworkLayer::ReleaseEntity(int32_t index) {
    IClientNetworkable* entity = m_pEntities->GetClientNetworkable(index);
    if (!entity) return false;
    entity->NetworkRelease();
    return true;
}

}  // namespace host
