// Receive tables as the module declares them: the property builders, the
// standard proxies, the two composite kinds (fixed arrays and growable
// vectors) and the macros that build one table per networked class at load.
//
// A table is declared in a .cpp as
//
//     BEGIN_NET_RECV_TABLE(DT_Thing)
//         NetProp_DataTable("baseclass", 0, 0, &DT_BaseThing::g_RecvTable),
//         NetProp_Int("m_iCount", offsetof(C_Thing, m_iCount), 4),
//     END_NET_RECV_TABLE()
//
// and named elsewhere after DECLARE_NET_RECV_TABLE(DT_Thing).
#pragma once
#include <cstdint>

#include "engine/recvtable.h"
#include "lattice/utlvector.h"
#include "plinth/dbg.h"

// A fixed array or a growable vector names its elements "000" to "255".
constexpr int32_t NET_MAX_ARRAY_ELEMENTS = 256;
const char* NetProp_ElementName(int32_t index);

// The record a growable-vector property keeps for its proxies.
using NetUtlVectorSetLengthFn = void (*)(void* object, int32_t offset, int32_t length);
using NetUtlVectorEnsureCapacityFn = void (*)(void* object, int32_t offset, int32_t capacity);

struct NetUtlVectorInfo {
    NetDataTableProxyFn m_DataTableProxyFn;  // the element template's, for table elements
    NetValueProxyFn m_ProxyFn;               // the element template's, for value elements
    NetUtlVectorSetLengthFn m_SetLengthFn;
    NetUtlVectorEnsureCapacityFn m_EnsureCapacityFn;
    int32_t m_ElementSize;
    int32_t m_Offset;
    int32_t m_nMaxElements;
};

// Standard proxies.
void NetProxy_CopyInt8(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_CopyInt16(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_CopyInt32(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_CopyFloat(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_CopyVector(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_CopyString(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_DataTableIdentity(const NetReceiveProp* prop, void** out, void* data, int32_t objectID);
// Special proxies.
void NetProxy_EntityHandle(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_ColorBytes(const NetReceiveProxyData* data, void* object, void* out);
// The integer's four bytes low byte first, as a plain copy stores them on
// the game's target: for colours networked as one integer into r, g, b, a.
void NetProxy_IntBytesLowFirst(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_IntMinusOne(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_ShortMinusOne(const NetReceiveProxyData* data, void* object, void* out);
void NetProxy_PredictableId(const NetReceiveProxyData* data, void* object, void* out);

// The five copies the engine may use in place of a table's own proxies.
struct StandardReceiveProxies {
    NetValueProxyFn m_Int32ToInt8;
    NetValueProxyFn m_Int32ToInt16;
    NetValueProxyFn m_Int32ToInt32;
    NetValueProxyFn m_FloatToFloat;
    NetValueProxyFn m_VectorToVector;
};
const StandardReceiveProxies* GetStandardReceiveProxies();

// Property builders.
NetReceiveProp NetProp_Int(const char* name, int32_t offset, int32_t sizeOfVar = 4, int32_t flags = 0,
                           NetValueProxyFn proxy = nullptr);
NetReceiveProp NetProp_IntWithProxy(const char* name, int32_t offset, int32_t sizeOfVar,
                                    NetValueProxyFn proxy);
NetReceiveProp NetProp_IntDefault(const char* name, int32_t offset, int32_t sizeOfVar);
NetReceiveProp NetProp_PredictableId(const char* name, int32_t offset, int32_t sizeOfVar);
NetReceiveProp NetProp_Float(const char* name, int32_t offset, int32_t sizeOfVar = 4, int32_t flags = 0,
                             NetValueProxyFn proxy = NetProxy_CopyFloat);
NetReceiveProp NetProp_FloatCopy(const char* name, int32_t offset, int32_t sizeOfVar);
NetReceiveProp NetProp_Vector(const char* name, int32_t offset, int32_t sizeOfVar = 12, int32_t flags = 0,
                              NetValueProxyFn proxy = NetProxy_CopyVector);
NetReceiveProp NetProp_String(const char* name, int32_t offset, int32_t bufferSize, int32_t flags = 0,
                              NetValueProxyFn proxy = NetProxy_CopyString);
NetReceiveProp NetProp_DataTable(const char* name, int32_t offset, int32_t flags, NetReceiveTable* subTable,
                                 NetDataTableProxyFn proxy = NetProxy_DataTableIdentity);
// The element template is the property declared immediately before it.
NetReceiveProp NetProp_Array(int32_t elementCount, int32_t elementStride, const char* name,
                             NetArrayLengthProxyFn lengthProxy = nullptr);
NetReceiveProp NetProp_InternalArray(const char* name, int32_t offset, int32_t elementStride,
                                     int32_t elementCount, const NetReceiveProp& elementTemplate,
                                     NetDataTableProxyFn proxy = NetProxy_DataTableIdentity);
NetReceiveProp NetProp_UtlVector(const char* name, int32_t offset, int32_t elementSize,
                                 NetUtlVectorSetLengthFn setLength,
                                 NetUtlVectorEnsureCapacityFn ensureCapacity, int32_t maxElements,
                                 const NetReceiveProp& elementTemplate);

// Set-length and ensure-capacity for a CUtlVector<T> field.
template <class T>
void NetUtlVector_SetLength(void* object, int32_t offset, int32_t length) {
    auto* vec = reinterpret_cast<CUtlVector<T>*>(static_cast<char*>(object) + offset);
    if (length < 0) length = 0;
    if (length < vec->Count()) {
        vec->RemoveRunAt(length, vec->Count() - length);
    } else {
        while (vec->Count() < length) vec->Append(T());
    }
}

template <class T>
void NetUtlVector_EnsureCapacity(void* object, int32_t offset, int32_t capacity) {
    auto* vec = reinterpret_cast<CUtlVector<T>*>(static_cast<char*>(object) + offset);
    vec->ReserveCapacity(capacity);
    // Elements are written straight into the storage up to the maximum.
    if (vec->NumAllocated() < capacity)
        Error("NetUtlVector_EnsureCapacity: a vector over fixed memory holds %d elements, not %d\n",
              vec->NumAllocated(), capacity);
}

// Links every array property to the property before it, its element
// template, which is then never decoded on its own. Run once per table.
bool NetProps_LinkArrayTemplates(NetReceiveProp* props, int32_t count);

#define DECLARE_NET_RECV_TABLE(tableName) \
    namespace tableName {                 \
    extern NetReceiveTable g_RecvTable;   \
    }

// The property array is built once, at load, in declaration order. Element 0
// is a placeholder the table does not include.
#define BEGIN_NET_RECV_TABLE(tableName)            \
    namespace tableName {                          \
    constexpr const char* kTableName = #tableName; \
    NetReceiveTable g_RecvTable;                   \
    int32_t InitTable();                           \
    int32_t g_TableInitDone = InitTable();         \
    }                                              \
    int32_t tableName::InitTable() {               \
        static NetReceiveProp s_Props[] = { NetProp_Int("should_never_see_this", 0, 4),

#define END_NET_RECV_TABLE()                                                                       \
    }                                                                                              \
    ;                                                                                              \
    constexpr int32_t kPropCount = static_cast<int32_t>(sizeof(s_Props) / sizeof(s_Props[0])) - 1; \
    static const bool s_Linked = NetProps_LinkArrayTemplates(s_Props + 1, kPropCount);             \
    (void)s_Linked;                                                                                \
    g_RecvTable.Construct(s_Props + 1, kPropCount, kTableName);                                    \
    return 1;                                                                                      \
    }
