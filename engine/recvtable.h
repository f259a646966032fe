// Networked classes and receive tables: the records through which the engine
// creates client entities by class and writes the server's properties into
// them. The module builds them at load; the engine walks them, matches them
// by table and property name with the server's, fills in the class ids and
// its decoder pointers, and during each network update calls the proxies.
#pragma once
#include <cstdint>

class IClientNetworkable;
class NetReceiveTable;
struct NetReceiveProp;

enum NetPropType : int32_t {
    DPT_Int = 0,
    DPT_Float = 1,
    DPT_Vector = 2,
    DPT_String = 3,
    DPT_Array = 4,
    DPT_DataTable = 5,
};

// A received value: integer or float bits, three floats, or a text pointer.
struct NetVariant {
    union {
        float m_Float;
        int32_t m_Int;
        const char* m_pString;
        void* m_pData;
        float m_Vector[3];
    };
    NetPropType m_Type;
};

// What the engine hands a value proxy.
struct NetReceiveProxyData {
    const NetReceiveProp* m_pRecvProp;
    NetVariant m_Value;
    int32_t m_iElement;
    int32_t m_ObjectID;
};

// Stores a received value into the field at `out` of `object`.
using NetValueProxyFn = void (*)(const NetReceiveProxyData* data, void* object, void* out);
// Told the element count of an array before its elements arrive.
using NetArrayLengthProxyFn = void (*)(void* object, int32_t objectID, int32_t currentArrayLength);
// Chooses where a nested table decodes: `data` is the address the engine got
// to; `*out` receives the address to decode the sub-table into (null: skip it).
using NetDataTableProxyFn = void (*)(const NetReceiveProp* prop, void** out, void* data, int32_t objectID);

struct NetReceiveProp {
    const char* m_pVarName;
    NetPropType m_RecvType;
    int32_t m_Flags;  // passed through to the engine
    int32_t m_StringBufferSize;
    bool m_bInsideArray;  // the element template of an array: never decoded on its own
    const void* m_pExtraData;
    NetReceiveProp* m_pArrayProp;  // element template of an array property
    NetArrayLengthProxyFn m_ArrayLengthProxy;
    NetValueProxyFn m_ProxyFn;
    NetDataTableProxyFn m_DataTableProxyFn;
    NetReceiveTable* m_pDataTable;
    int32_t m_Offset;         // of the field from the start of the object
    int32_t m_ElementStride;  // -1 unless an array; a growable vector's element number
    int32_t m_nElements;
    const char* m_pParentArrayPropName;
};

class NetReceiveTable {
public:
    constexpr NetReceiveTable() = default;
    NetReceiveTable(NetReceiveProp* props, int32_t propCount, const char* tableName) {
        Construct(props, propCount, tableName);
    }

    // Pointers, count and both flags back to zero.
    void Clear() {
        m_pProps = nullptr;
        m_nProps = 0;
        m_pDecoder = nullptr;
        m_pNetTableName = nullptr;
        m_bInitialized = false;
        m_bInMainList = false;
    }
    void Construct(NetReceiveProp* props, int32_t propCount, const char* tableName) {
        m_pProps = props;
        m_nProps = propCount;
        m_pDecoder = nullptr;
        m_pNetTableName = tableName;
        m_bInitialized = false;
        m_bInMainList = false;
    }

    int32_t GetNumProps() const { return m_nProps; }
    NetReceiveProp* GetProp(int32_t i) const { return &m_pProps[i]; }
    const char* GetName() const { return m_pNetTableName; }

    NetReceiveProp* m_pProps = nullptr;
    int32_t m_nProps = 0;
    void* m_pDecoder = nullptr;  // the engine's
    const char* m_pNetTableName = nullptr;
    bool m_bInitialized = false;
    bool m_bInMainList = false;
};

// Creates the client object of a networked class at an entity index with the
// slot's serial; null on failure.
using CreateClientClassFn = IClientNetworkable* (*)(int32_t entityIndex, int32_t serialNumber);
// Creates a temporary entity's object.
using CreateEventFn = IClientNetworkable* (*)();

// One record per networked class. Constructing one links it at the head of
// the module's class list.
class NetClassEntry {
public:
    NetClassEntry(const char* networkName, CreateClientClassFn createFn, CreateEventFn createEventFn,
                  NetReceiveTable* recvTable);
    NetClassEntry(const NetClassEntry&) = delete;
    NetClassEntry& operator=(const NetClassEntry&) = delete;

    const char* GetName() const { return m_pNetworkName; }

    CreateClientClassFn m_pCreateFn;
    CreateEventFn m_pCreateEventFn;
    const char* m_pNetworkName;
    NetReceiveTable* m_pRecvTable;
    NetClassEntry* m_pNext;
    int32_t m_ClassID;  // the engine's
};
