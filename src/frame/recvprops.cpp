/*
 * Builds the descriptions by which received values find their place in objects, and supplies the
 * proxies that store them. The builders return a property by value; those for internal arrays and
 * vectors also allocate tables and names that are never freed. A vector's properties carry wrapper
 * proxies, which reach a shared NetUtlVectorInfo through m_pExtraData, make room in the vector,
 * and then call the proxy of the element template. Plain arrays work differently: they get their
 * template from the property declared just before them, once NetProps_LinkArrayTemplates has run
 * over the list.
 */
#include "frame/recvprops.h"

#include <cstdio>
#include <cstring>

#include "entities/ehandle.h"
#include "frame/predictableid.h"

namespace {

// Four characters hold three digits and the terminator. The table is built at compile time, so its
// names can be pointed to for the module's whole life.
struct ElementNameTable {
    char names[NET_MAX_ARRAY_ELEMENTS][4];
};

constexpr ElementNameTable MakeElementNames() {
    ElementNameTable t{};
    for (int32_t i = 0; i < NET_MAX_ARRAY_ELEMENTS; ++i) {
        // The names are zero-padded decimals: 7 gives "007" and 207 gives "207".
        t.names[i][0] = static_cast<char>('0' + i / 100);
        t.names[i][1] = static_cast<char>('0' + i / 10 % 10);
        t.names[i][2] = static_cast<char>('0' + i % 10);
        t.names[i][3] = '\0';
    }
    return t;
}

constexpr ElementNameTable kElementNames = MakeElementNames();

NetReceiveProp BlankProp(const char* name, NetPropType type) {
    // Everything not set below is zero or null, so a builder only fills in what its kind of
    // property needs. A stride of -1 marks that none was given.
    NetReceiveProp p{};
    p.m_pVarName = name;
    p.m_RecvType = type;
    p.m_ElementStride = -1;
    p.m_nElements = 1;
    return p;
}

// Composite properties live for the module's life: the engine keeps pointers
// into them.
char* CopyName(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

char* FormatName(const char* format, const char* name, int32_t number) {
    // The first pass only measures, the second writes; the extra byte is for the terminator. The
    // format must take a string and then an int, in that order.
    const int n = std::snprintf(nullptr, 0, format, name, number);
    char* text = new char[static_cast<size_t>(n) + 1];
    std::snprintf(text, static_cast<size_t>(n) + 1, format, name, number);
    return text;
}

char* FormatNumber(const char* format, int32_t number) {
    // Measured and written like FormatName, but the format may take only the one int.
    const int n = std::snprintf(nullptr, 0, format, number);
    char* text = new char[static_cast<size_t>(n) + 1];
    std::snprintf(text, static_cast<size_t>(n) + 1, format, number);
    return text;
}

void CheckElementCount(const char* builder, const char* name, int32_t count) {
    // Elements are named from a table of 256; more would read past it.
    if (count < 1 || count > NET_MAX_ARRAY_ELEMENTS)
        Error("%s: \"%s\" has %d elements, outside 1..%d\n", builder, name, count, NET_MAX_ARRAY_ELEMENTS);
}

const NetUtlVectorInfo* VectorInfo(const NetReceiveProp* prop) {
    // Valid only for properties made by NetProp_UtlVector, whose m_pExtraData points to this type.
    return static_cast<const NetUtlVectorInfo*>(prop->m_pExtraData);
}

// The address of element `element` of the vector, with room for the maximum
// made first, so that no decoding order writes outside the storage.
void* UtlVectorElementAddress(const NetUtlVectorInfo* info, void* object, int32_t element) {
    if (element < 0 || element >= info->m_nMaxElements) return nullptr;
    // Must come before the storage pointer is read, because growing the vector may move its
    // storage.
    info->m_EnsureCapacityFn(object, info->m_Offset, info->m_nMaxElements);
    void* base = nullptr;
    // Reads the vector's first bytes as its storage pointer, so this relies on that pointer being
    // the vector's first member.
    std::memcpy(&base, static_cast<char*>(object) + info->m_Offset, sizeof base);
    if (!base) return nullptr;
    // Element 3 of 12-byte elements lies 36 bytes in. Both factors are widened first, so the
    // product is not worked out in 32 bits.
    return static_cast<char*>(base) + static_cast<size_t>(element) * static_cast<size_t>(info->m_ElementSize);
}

void UtlVectorLengthProxy(const NetReceiveProxyData* data, void* object, void*) {
    const NetUtlVectorInfo* info = VectorInfo(data->m_pRecvProp);
    // The length comes from the server: never more than the table allows.
    int32_t length = data->m_Value.m_Int;
    // With a maximum of 32, a received 40 becomes 32 and a received -1 becomes 0.
    if (length < 0) length = 0;
    if (length > info->m_nMaxElements) length = info->m_nMaxElements;
    info->m_SetLengthFn(object, info->m_Offset, length);
}

void UtlVectorCapacityProxy(const NetReceiveProp* prop, void** out, void* data, int32_t) {
    const NetUtlVectorInfo* info = VectorInfo(prop);
    // Makes room for the maximum before the length is decoded, then hands the same object on,
    // since the length proxy needs the object and not the vector.
    info->m_EnsureCapacityFn(data, info->m_Offset, info->m_nMaxElements);
    *out = data;
}

void UtlVectorElementProxy(const NetReceiveProxyData* data, void* object, void*) {
    const NetUtlVectorInfo* info = VectorInfo(data->m_pRecvProp);
    // In these properties m_ElementStride holds the element's index, not a distance in bytes.
    void* element = UtlVectorElementAddress(info, object, data->m_pRecvProp->m_ElementStride);
    // The template's proxy gets the element's address as its destination. The data it sees still
    // names the wrapping property, whose extra data is the vector's info.
    if (element && info->m_ProxyFn) info->m_ProxyFn(data, object, element);
}

void UtlVectorElementTableProxy(const NetReceiveProp* prop, void** out, void* data, int32_t objectID) {
    const NetUtlVectorInfo* info = VectorInfo(prop);
    void* element = UtlVectorElementAddress(info, data, prop->m_ElementStride);
    *out = nullptr;
    // The template's proxy is given the element as its object and decides what the nested table
    // writes into. Without an element or a proxy the answer stays null.
    if (element && info->m_DataTableProxyFn) info->m_DataTableProxyFn(prop, out, element, objectID);
}

// Filled by position, so the order must follow the fields of StandardReceiveProxies.
const StandardReceiveProxies kStandardProxies = {
    NetProxy_CopyInt8, NetProxy_CopyInt16, NetProxy_CopyInt32, NetProxy_CopyFloat, NetProxy_CopyVector,
};

}  // namespace

const char* NetProp_ElementName(int32_t index) {
    // The answer points into the static table: callers must not free it, and it stays valid.
    if (index < 0 || index >= NET_MAX_ARRAY_ELEMENTS) return nullptr;
    return kElementNames.names[index];
}

// ---------------------------------------------------------------------------
// Proxies

void NetProxy_CopyInt8(const NetReceiveProxyData* data, void*, void* out) {
    *static_cast<uint8_t*>(out) = static_cast<uint8_t>(data->m_Value.m_Int);
}

void NetProxy_CopyInt16(const NetReceiveProxyData* data, void*, void* out) {
    // Keeps the low 16 bits, so -1 is stored as 0xFFFF and reads back as -1 from a signed short.
    // The byte copy also works for an unaligned destination.
    const uint16_t v = static_cast<uint16_t>(data->m_Value.m_Int);
    std::memcpy(out, &v, sizeof v);
}

void NetProxy_CopyInt32(const NetReceiveProxyData* data, void*, void* out) {
    const int32_t v = data->m_Value.m_Int;
    std::memcpy(out, &v, sizeof v);
}

void NetProxy_CopyFloat(const NetReceiveProxyData* data, void*, void* out) {
    const float v = data->m_Value.m_Float;
    std::memcpy(out, &v, sizeof v);
}

void NetProxy_CopyVector(const NetReceiveProxyData* data, void*, void* out) {
    // Takes for granted that the destination's three floats lie next to each other, 12 bytes in
    // all.
    std::memcpy(out, data->m_Value.m_Vector, 3 * sizeof(float));
}

void NetProxy_CopyString(const NetReceiveProxyData* data, void*, void* out) {
    // The size comes from the property, so it must be the real size of the destination; zero or
    // less writes nothing.
    const int32_t size = data->m_pRecvProp->m_StringBufferSize;
    if (size <= 0) return;
    char* dest = static_cast<char*>(out);
    const char* text = data->m_Value.m_pString;
    int32_t n = 0;
    // A null text leaves n at 0, and the whole buffer is cleared.
    if (text) {
        while (n < size && text[n] != '\0') ++n;
        std::memcpy(dest, text, static_cast<size_t>(n));
    }
    // Nothing of an earlier, longer value survives behind the terminator.
    std::memset(dest + n, 0, static_cast<size_t>(size - n));
    // Matters when the text fills the buffer: "abcdef" into 4 bytes copies "abcd", clears nothing,
    // and ends here as "abc".
    dest[size - 1] = '\0';
}

// For tables whose properties are laid out from the same address as the parent passes in.
void NetProxy_DataTableIdentity(const NetReceiveProp*, void** out, void* data, int32_t) { *out = data; }

void NetProxy_EntityHandle(const NetReceiveProxyData* data, void*, void* out) {
    const uint32_t value = static_cast<uint32_t>(data->m_Value.m_Int);
    // The value received is the network form of a handle, so it is converted before its raw word
    // is stored.
    const uint32_t handle = EHandle::FromNetwork(value).ToInt();
    std::memcpy(out, &handle, sizeof handle);
}

void NetProxy_ColorBytes(const NetReceiveProxyData* data, void*, void* out) {
    const uint32_t v = static_cast<uint32_t>(data->m_Value.m_Int);
    uint8_t* bytes = static_cast<uint8_t*>(out);
    // Highest byte first, by shifting, so the result does not depend on the machine's byte order:
    // 0x11223344 is stored as 11 22 33 44.
    bytes[0] = static_cast<uint8_t>(v >> 24);
    bytes[1] = static_cast<uint8_t>(v >> 16);
    bytes[2] = static_cast<uint8_t>(v >> 8);
    bytes[3] = static_cast<uint8_t>(v);
}

void NetProxy_IntBytesLowFirst(const NetReceiveProxyData* data, void*, void* out) {
    const uint32_t v = static_cast<uint32_t>(data->m_Value.m_Int);
    uint8_t* bytes = static_cast<uint8_t*>(out);
    // The reverse of NetProxy_ColorBytes: 0x11223344 is stored as 44 33 22 11.
    for (int32_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
}

void NetProxy_IntMinusOne(const NetReceiveProxyData* data, void*, void* out) {
    // A received 0 becomes -1. The subtraction is unsigned because taking 1 from the lowest int
    // would overflow, which is undefined for signed values.
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(data->m_Value.m_Int) - 1u);
    std::memcpy(out, &v, sizeof v);
}

void NetProxy_ShortMinusOne(const NetReceiveProxyData* data, void*, void* out) {
    // A received 0 becomes 0xFFFF, which a signed short reads as -1.
    const uint16_t v = static_cast<uint16_t>(static_cast<uint32_t>(data->m_Value.m_Int) - 1u);
    std::memcpy(out, &v, sizeof v);
}

void NetProxy_PredictableId(const NetReceiveProxyData* data, void*, void* out) {
    // A predictable id is one 32-bit word; the proxy assigns it whole. The
    // destination need not be aligned, so the id is built here and copied.
    PredictableId id;
    id.AssignWord(static_cast<uint32_t>(data->m_Value.m_Int));
    std::memcpy(out, &id, sizeof id);
}

const StandardReceiveProxies* GetStandardReceiveProxies() { return &kStandardProxies; }

// ---------------------------------------------------------------------------
// Builders

namespace {

// The fields every value property sets the same way.
NetReceiveProp ValueProp(const char* name, NetPropType type, int32_t offset, int32_t flags,
                         NetValueProxyFn proxy) {
    NetReceiveProp p = BlankProp(name, type);
    p.m_Flags = flags;
    p.m_Offset = offset;
    p.m_ProxyFn = proxy;
    return p;
}

}  // namespace

NetReceiveProp NetProp_Int(const char* name, int32_t offset, int32_t sizeOfVar, int32_t flags,
                           NetValueProxyFn proxy) {
    // A given proxy wins, and sizeOfVar then has no effect. Without one the size chooses the copy,
    // and any size other than 2 or 4 writes a single byte.
    if (!proxy) {
        if (sizeOfVar == 2)
            proxy = NetProxy_CopyInt16;
        else if (sizeOfVar == 4)
            proxy = NetProxy_CopyInt32;
        else
            proxy = NetProxy_CopyInt8;
    }
    return ValueProp(name, DPT_Int, offset, flags, proxy);
}

NetReceiveProp NetProp_IntWithProxy(const char* name, int32_t offset, int32_t sizeOfVar,
                                    NetValueProxyFn proxy) {
    // A null proxy is allowed here and falls back to the choice by size.
    return NetProp_Int(name, offset, sizeOfVar, 0, proxy);
}

NetReceiveProp NetProp_IntDefault(const char* name, int32_t offset, int32_t sizeOfVar) {
    return NetProp_Int(name, offset, sizeOfVar, 0, nullptr);
}

NetReceiveProp NetProp_PredictableId(const char* name, int32_t offset, int32_t sizeOfVar) {
    return NetProp_Int(name, offset, sizeOfVar, 0, NetProxy_PredictableId);
}

NetReceiveProp NetProp_Float(const char* name, int32_t offset, int32_t, int32_t flags,
                             NetValueProxyFn proxy) {
    // The size is ignored, and a null proxy is stored as it is, unlike in NetProp_Int.
    return ValueProp(name, DPT_Float, offset, flags, proxy);
}

NetReceiveProp NetProp_FloatCopy(const char* name, int32_t offset, int32_t sizeOfVar) {
    return NetProp_Float(name, offset, sizeOfVar, 0, NetProxy_CopyFloat);
}

NetReceiveProp NetProp_Vector(const char* name, int32_t offset, int32_t, int32_t flags,
                              NetValueProxyFn proxy) {
    return ValueProp(name, DPT_Vector, offset, flags, proxy);
}

NetReceiveProp NetProp_String(const char* name, int32_t offset, int32_t bufferSize, int32_t flags,
                              NetValueProxyFn proxy) {
    NetReceiveProp p = ValueProp(name, DPT_String, offset, flags, proxy);
    // NetProxy_CopyString reads this as the room it may fill, so a value larger than the real
    // array would let it write past the end.
    p.m_StringBufferSize = bufferSize;
    return p;
}

NetReceiveProp NetProp_DataTable(const char* name, int32_t offset, int32_t flags, NetReceiveTable* subTable,
                                 NetDataTableProxyFn proxy) {
    NetReceiveProp p = BlankProp(name, DPT_DataTable);
    p.m_Flags = flags;
    p.m_Offset = offset;
    // Only the pointer is kept, so the sub-table must live as long as the property is used.
    p.m_pDataTable = subTable;
    p.m_DataTableProxyFn = proxy;
    return p;
}

NetReceiveProp NetProp_Array(int32_t elementCount, int32_t elementStride, const char* name,
                             NetArrayLengthProxyFn lengthProxy) {
    // Carries neither an offset nor an element type: both come from the property before it,
    // through NetProps_LinkArrayTemplates.
    NetReceiveProp p = BlankProp(name, DPT_Array);
    p.m_nElements = elementCount;
    p.m_ElementStride = elementStride;
    p.m_ArrayLengthProxy = lengthProxy;
    return p;
}

NetReceiveProp NetProp_InternalArray(const char* name, int32_t offset, int32_t elementStride,
                                     int32_t elementCount, const NetReceiveProp& elementTemplate,
                                     NetDataTableProxyFn proxy) {
    // Checked before anything is allocated or named.
    CheckElementCount("NetProp_InternalArray", name, elementCount);
    NetReceiveProp* props = new NetReceiveProp[elementCount];
    const char* parentName = CopyName(name);
    for (int32_t i = 0; i < elementCount; ++i) {
        props[i] = elementTemplate;
        // Offsets count from the start of the array, whose own offset goes on the table property
        // returned below: element 3 with a stride of 12 lies at 36.
        props[i].m_Offset = i * elementStride;
        props[i].m_pVarName = NetProp_ElementName(i);
        // All elements share this one copy of the array's name.
        props[i].m_pParentArrayPropName = parentName;
    }
    NetReceiveTable* table = new NetReceiveTable(props, elementCount, name);
    return NetProp_DataTable(name, offset, 0, table, proxy);
}

NetReceiveProp NetProp_UtlVector(const char* name, int32_t offset, int32_t elementSize,
                                 NetUtlVectorSetLengthFn setLength,
                                 NetUtlVectorEnsureCapacityFn ensureCapacity, int32_t maxElements,
                                 const NetReceiveProp& elementTemplate) {
    CheckElementCount("NetProp_UtlVector", name, maxElements);
    // Decides which of the template's two proxies is saved. The other stays null, and the wrappers
    // test for null before calling.
    const bool tableElements = elementTemplate.m_RecvType == DPT_DataTable;

    // One info serves the length, the capacity proxy and every element, so it must stay allocated
    // and unchanged for as long as the properties are used.
    NetUtlVectorInfo* info = new NetUtlVectorInfo;
    info->m_DataTableProxyFn = tableElements ? elementTemplate.m_DataTableProxyFn : nullptr;
    info->m_ProxyFn = tableElements ? nullptr : elementTemplate.m_ProxyFn;
    info->m_SetLengthFn = setLength;
    info->m_EnsureCapacityFn = ensureCapacity;
    info->m_ElementSize = elementSize;
    info->m_Offset = offset;
    info->m_nMaxElements = maxElements;

    // The length travels in a table of its own.
    NetReceiveProp* lengthProp = new NetReceiveProp;
    *lengthProp = NetProp_Int(FormatNumber("lengthprop%d", maxElements), 0, 4, 0, UtlVectorLengthProxy);
    // The length property has offset 0 because its proxy finds the vector through the info's own
    // offset.
    lengthProp->m_pExtraData = info;
    NetReceiveTable* lengthTable =
        new NetReceiveTable(lengthProp, 1, FormatName("_LPT_%s_%d", name, maxElements));

    // First the length, which also makes room for every element; then the
    // elements, each finding its place through the vector's storage.
    NetReceiveProp* props = new NetReceiveProp[maxElements + 1];
    props[0] = NetProp_DataTable("lengthproxy", 0, 0, lengthTable, UtlVectorCapacityProxy);
    props[0].m_pExtraData = info;
    for (int32_t i = 0; i < maxElements; ++i) {
        // Element i sits one further on, since the first place holds the length table: 3 elements
        // need 4 properties.
        NetReceiveProp& e = props[i + 1];
        e = elementTemplate;
        e.m_pVarName = NetProp_ElementName(i);
        // The wrappers work out the address from the info and the index, so an offset left over
        // from the template would shift the object pointer they start from.
        e.m_Offset = 0;
        e.m_pExtraData = info;
        // Holds the index in place of a stride; both element wrappers read it back as such.
        e.m_ElementStride = i;
        if (tableElements)
            e.m_DataTableProxyFn = UtlVectorElementTableProxy;
        else
            e.m_ProxyFn = UtlVectorElementProxy;
    }
    // The maximum is part of the name, so "m_List" with 8 elements gives "_ST_m_List_8", distinct
    // from the same name with another maximum.
    NetReceiveTable* subTable =
        new NetReceiveTable(props, maxElements + 1, FormatName("_ST_%s_%d", name, maxElements));
    // Offset 0 passes the whole object down. The vector's offset is added from the info in the
    // proxies, and giving it here too would count it twice.
    return NetProp_DataTable(name, 0, 0, subTable, NetProxy_DataTableIdentity);
}

bool NetProps_LinkArrayTemplates(NetReceiveProp* props, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (props[i].m_RecvType != DPT_Array) continue;
        // An array declared first has nothing before it to take as its template.
        if (i == 0) Error("Receive array \"%s\" has no element template before it\n", props[i].m_pVarName);
        // Points at a neighbour in the same list, so the list must be in its final place: moved or
        // copied afterwards, the pointers would still refer to the old one.
        props[i].m_pArrayProp = &props[i - 1];
        // Marks the template as part of the array following it, not a value of its own.
        props[i - 1].m_bInsideArray = true;
    }
    return true;
}
