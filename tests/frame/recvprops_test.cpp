// Receive tables and proxies: the bytes each proxy writes, the properties
// each builder makes, and the shape of the composite properties.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/utlvector.h"
#include "support/testsupport.h"

namespace {

// Calls a value proxy the way the engine does.
void CallProxy(const NetReceiveProp& prop, NetVariant value, void* object, void* field, int32_t element = 0) {
    // Zeroing the record first gives whatever is not set here a fixed value. The field address
    // comes ready made from the caller: prop.m_Offset is not added here.
    NetReceiveProxyData data{};
    data.m_pRecvProp = &prop;
    data.m_Value = value;
    data.m_iElement = element;
    data.m_ObjectID = 1;
    prop.m_ProxyFn(&data, object, field);
}

NetVariant IntValue(int32_t v) {
    NetVariant n{};
    n.m_Type = DPT_Int;
    n.m_Int = v;
    return n;
}

NetVariant TextValue(const char* text) {
    NetVariant n{};
    n.m_Type = DPT_String;
    n.m_pString = text;
    return n;
}

// Eight guard bytes: a proxy must change exactly the bytes of its field.
struct Guarded {
    // The field starts at byte 2, so a four-byte write fills bytes 2 to 5 and leaves two guard
    // bytes on each side. A write that is too wide or starts too early shows up as a missing CC in
    // Hex().
    uint8_t bytes[8];
    Guarded() { std::memset(bytes, 0xCC, sizeof bytes); }
    void* Field() { return bytes + 2; }
    std::string Hex() const {
        std::string s;
        char b[4];
        for (uint8_t v : bytes) {
            std::snprintf(b, sizeof b, "%02X", v);
            s += b;
        }
        return s;
    }
};

// The builder picks the copy by field size: 2 and 4 have their own widths, while 1 and 3 both copy
// one byte. The expected bytes are in little-endian order, so 0x12345678 in a two-byte field is
// stored as 78 56 and its upper half is dropped.
TEST(ReceiveProxies, IntegerCopiesByFieldSize) {
    struct Case {
        int32_t size;
        int32_t value;
        const char* bytes;
    } cases[] = {
        {1, 0x12345678, "CCCC78CCCCCCCCCC"},  // low byte only
        {3, 0x12345678, "CCCC78CCCCCCCCCC"},  // any other size: low byte only
        {2, 0x12345678, "CCCC7856CCCCCCCC"},
        {4, 0x12345678, "CCCC78563412CCCC"},
        {4, -2, "CCCCFEFFFFFFCCCC"},
        {2, -1, "CCCCFFFFCCCCCCCC"},
    };
    for (const Case& c : cases) {
        const NetReceiveProp prop = NetProp_IntDefault("m_v", 0, c.size);
        Guarded g;
        CallProxy(prop, IntValue(c.value), &g, g.Field());
        EXPECT_EQ(g.Hex(), c.bytes) << "size " << c.size;
    }
}

// The handle rows show the slot widening from 11 bits in the received value to 12 in memory: 0x805
// is slot 5 with serial 1 at bit 11, and becomes (1 << 12) | 5 = 0x1005, stored as 05 10 00 00.
// All 21 bits set gives -1 instead of a slot and serial. The colour row expects the high byte
// first, where a plain integer copy of 0x11223344 would store 44 33 22 11.
TEST(ReceiveProxies, SpecialIntegerProxies) {
    struct Case {
        NetValueProxyFn proxy;
        int32_t value;
        const char* bytes;
    } cases[] = {
        {NetProxy_EntityHandle, 0x1FFFFF, "CCCCFFFFFFFFCCCC"},          // no entity: -1
        {NetProxy_EntityHandle, 0x805, "CCCC05100000CCCC"},             // slot 5, serial 1 -> 0x1005
        {NetProxy_EntityHandle, 5 | (3 << 11), "CCCC05300000CCCC"},     // slot 5, serial 3 -> 0x3005
        {NetProxy_ColorBytes, 0x11223344, "CCCC11223344CCCC"},          // red first in memory
        {NetProxy_IntMinusOne, 0, "CCCCFFFFFFFFCCCC"},
        {NetProxy_IntMinusOne, 10, "CCCC09000000CCCC"},
        {NetProxy_ShortMinusOne, 0x10000, "CCCCFFFFCCCCCCCC"},
        {NetProxy_ShortMinusOne, 3, "CCCC0200CCCCCCCC"},
        {NetProxy_PredictableId, static_cast<int32_t>(0x8000000Bu), "CCCC0B000080CCCC"},
    };
    for (const Case& c : cases) {
        // Each row is built with size 4, yet the NetProxy_ShortMinusOne rows expect just two
        // changed bytes: the width comes from the proxy, not from the size given to the builder.
        const NetReceiveProp prop = NetProp_IntWithProxy("m_v", 0, 4, c.proxy);
        Guarded g;
        CallProxy(prop, IntValue(c.value), &g, g.Field());
        EXPECT_EQ(g.Hex(), c.bytes) << std::hex << c.value;
    }
    EXPECT_EQ(NetProp_PredictableId("m_PredictableID", 0, 4).m_ProxyFn, NetProxy_PredictableId);
}

TEST(ReceiveProxies, FloatsAndVectorsAreCopiedWhole) {
    struct {
        float f;
        float v[3];
    } out{};
    NetVariant f{};
    f.m_Type = DPT_Float;
    f.m_Float = -1.5f;
    const NetReceiveProp fp = NetProp_FloatCopy("m_f", 0, 4);
    CallProxy(fp, f, &out, &out.f);
    EXPECT_EQ(out.f, -1.5f);

    NetVariant v{};
    v.m_Type = DPT_Vector;
    v.m_Vector[0] = 1.0f;
    v.m_Vector[1] = -2.0f;
    v.m_Vector[2] = 3.25f;
    const NetReceiveProp vp = NetProp_Vector("m_v", 4);
    CallProxy(vp, v, &out, out.v);
    EXPECT_EQ(out.v[0], 1.0f);
    EXPECT_EQ(out.v[1], -2.0f);
    EXPECT_EQ(out.v[2], 3.25f);

    const StandardReceiveProxies* std = GetStandardReceiveProxies();
    EXPECT_EQ(std->m_Int32ToInt8, NetProxy_CopyInt8);
    EXPECT_EQ(std->m_Int32ToInt16, NetProxy_CopyInt16);
    EXPECT_EQ(std->m_Int32ToInt32, NetProxy_CopyInt32);
    EXPECT_EQ(std->m_FloatToFloat, NetProxy_CopyFloat);
    EXPECT_EQ(std->m_VectorToVector, NetProxy_CopyVector);
}

TEST(ReceiveProxies, StringsAreBoundedByTheirField) {
    struct Case {
        int32_t size;
        const char* text;
        const char* stored;
    } cases[] = {
        {8, "abcdefghijklmnopqrst", "abcdefg"},  // 20 characters: 7 and a terminator
        {8, "abc", "abc"},
        {8, "abcdefgh", "abcdefg"},
        {1, "abc", ""},
        {8, "", ""},
    };
    for (const Case& c : cases) {
        // The field starts at index 4 of 24, so with size 8 it covers bytes 4 to 11, and the x
        // bytes on either side reveal a stray write. Inside the field the rest must be zero: "abc"
        // leaves bytes 7 to 11 cleared.
        char field[24];
        std::memset(field, 'x', sizeof field);
        const NetReceiveProp prop = NetProp_String("m_s", 0, c.size);
        CallProxy(prop, TextValue(c.text), field, field + 4);
        EXPECT_STREQ(field + 4, c.stored) << c.text;
        // Nothing before the field, nothing past its size.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(field[i], 'x');
        for (int i = 4 + c.size; i < 24; ++i) EXPECT_EQ(field[i], 'x') << "byte " << i;
        // No trace of an earlier value behind the terminator.
        for (int i = 4 + static_cast<int>(std::strlen(c.stored)); i < 4 + c.size; ++i) EXPECT_EQ(field[i], '\0');
    }
    // A size of zero or less writes nothing; a null text stores the empty text.
    char field[4] = {'x', 'x', 'x', 'x'};
    CallProxy(NetProp_String("m_s", 0, 0), TextValue("abc"), field, field);
    CallProxy(NetProp_String("m_s", 0, -5), TextValue("abc"), field, field);
    EXPECT_EQ(std::string(field, 4), "xxxx");
    CallProxy(NetProp_String("m_s", 0, 4), TextValue(nullptr), field, field);
    EXPECT_EQ(std::string(field, 4), std::string(4, '\0'));
}

TEST(ReceiveProps, BuildersFillTheirDefaults) {
    const NetReceiveProp i = NetProp_Int("m_i", 12, 4, 0x40);
    EXPECT_STREQ(i.m_pVarName, "m_i");
    EXPECT_EQ(i.m_RecvType, DPT_Int);
    EXPECT_EQ(i.m_Offset, 12);
    EXPECT_EQ(i.m_Flags, 0x40);
    EXPECT_EQ(i.m_ElementStride, -1);
    EXPECT_EQ(i.m_nElements, 1);
    EXPECT_FALSE(i.m_bInsideArray);
    EXPECT_EQ(i.m_pExtraData, nullptr);
    EXPECT_EQ(NetProp_Int("m_i", 0, 2).m_ProxyFn, NetProxy_CopyInt16);
    // Size 8 has no copy of its own and falls back to one byte, while an explicit proxy wins over
    // the size.
    EXPECT_EQ(NetProp_Int("m_i", 0, 8).m_ProxyFn, NetProxy_CopyInt8);
    EXPECT_EQ(NetProp_Int("m_i", 0, 4, 0, NetProxy_ColorBytes).m_ProxyFn, NetProxy_ColorBytes);
    EXPECT_EQ(NetProp_FloatCopy("m_f", 0, 4).m_RecvType, DPT_Float);
    EXPECT_EQ(NetProp_String("m_s", 4, 32).m_StringBufferSize, 32);

    NetReceiveTable sub;
    const NetReceiveProp dt = NetProp_DataTable("m_sub", 16, 0, &sub);
    EXPECT_EQ(dt.m_RecvType, DPT_DataTable);
    EXPECT_EQ(dt.m_pDataTable, &sub);
    EXPECT_EQ(dt.m_DataTableProxyFn, NetProxy_DataTableIdentity);
    void* out = nullptr;
    int anything = 0;
    // The property has offset 16, yet the proxy returns exactly the address it is given. The
    // caller must therefore add m_Offset before the call, as the internal array test does.
    NetProxy_DataTableIdentity(&dt, &out, &anything, 0);
    EXPECT_EQ(out, &anything);
}

// Names are three digits padded with zeros, and an index outside 0 to 255 gives null. The
// composite properties name their elements the same way, so 256 elements is the most these names
// can cover.
TEST(ReceiveProps, ElementNamesRunFrom000To255) {
    EXPECT_STREQ(NetProp_ElementName(0), "000");
    EXPECT_STREQ(NetProp_ElementName(7), "007");
    EXPECT_STREQ(NetProp_ElementName(42), "042");
    EXPECT_STREQ(NetProp_ElementName(255), "255");
    EXPECT_EQ(NetProp_ElementName(256), nullptr);
    EXPECT_EQ(NetProp_ElementName(-1), nullptr);
}

// A class with one of each kind of field.
struct Sample {
    int32_t m_iValue = 0;
    uint8_t m_Colour[4] = {};
    int32_t m_Slots[3] = {};
    int16_t m_Pairs[4][2] = {};
    char m_szName[8] = {};
    CUtlVector<int32_t> m_Counts;
    // Declared after the vector, so a write that runs past m_Counts would change it.
    int32_t m_Tail = 0;
};

// The tests below fetch entries of DT_Sample by position: 3 is the m_Slots array, 4 is m_Pairs and
// 6 is m_Counts. A new entry placed before one of these shifts it and breaks those tests.
DECLARE_NET_RECV_TABLE(DT_SampleBase)
BEGIN_NET_RECV_TABLE(DT_SampleBase)
    NetProp_Int("m_iValue", offsetof(Sample, m_iValue)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_Sample)
    NetProp_DataTable("baseclass", 0, 0, &DT_SampleBase::g_RecvTable),
    NetProp_Int("m_Colour", offsetof(Sample, m_Colour), 4, 0, NetProxy_ColorBytes),
    NetProp_Int("m_Slots", offsetof(Sample, m_Slots), 4),
    NetProp_Array(3, sizeof(int32_t), "m_Slots"),
    NetProp_InternalArray("m_Pairs", offsetof(Sample, m_Pairs), sizeof(int16_t[2]), 4,
                          NetProp_Int("pair", 0, 2)),
    NetProp_String("m_szName", offsetof(Sample, m_szName), 8),
    NetProp_UtlVector("m_Counts", offsetof(Sample, m_Counts), sizeof(int32_t), NetUtlVector_SetLength<int32_t>,
                      NetUtlVector_EnsureCapacity<int32_t>, 16, NetProp_Int("count", 0, 4)),
END_NET_RECV_TABLE()

TEST(ReceiveTables, DeclaredInOrderWithoutThePlaceholder) {
    const NetReceiveTable& t = DT_Sample::g_RecvTable;
    EXPECT_STREQ(t.GetName(), "DT_Sample");
    ASSERT_EQ(t.GetNumProps(), 7);
    const char* names[] = {"baseclass", "m_Colour", "m_Slots", "m_Slots", "m_Pairs", "m_szName", "m_Counts"};
    for (int32_t i = 0; i < 7; ++i) EXPECT_STREQ(t.GetProp(i)->m_pVarName, names[i]);
    // The placeholder stays in storage one entry before the first property but is not counted, so
    // stepping back from GetProp(0) is valid just for tables laid out this way.
    EXPECT_STREQ((t.GetProp(0) - 1)->m_pVarName, "should_never_see_this");
    EXPECT_EQ(t.m_pDecoder, nullptr);
    EXPECT_EQ(t.GetProp(0)->m_pDataTable, &DT_SampleBase::g_RecvTable);
    EXPECT_EQ(DT_SampleBase::g_RecvTable.GetNumProps(), 1);

    // The array takes the property before it as its element template.
    const NetReceiveProp* array = t.GetProp(3);
    EXPECT_EQ(array->m_RecvType, DPT_Array);
    EXPECT_EQ(array->m_pArrayProp, t.GetProp(2));
    EXPECT_EQ(array->m_nElements, 3);
    EXPECT_EQ(array->m_ElementStride, 4);
    EXPECT_TRUE(t.GetProp(2)->m_bInsideArray);
    EXPECT_FALSE(t.GetProp(1)->m_bInsideArray);
}

TEST(ReceiveTables, InternalArrayElementsSitAtTheirStride) {
    const NetReceiveProp* arrayProp = DT_Sample::g_RecvTable.GetProp(4);
    EXPECT_EQ(arrayProp->m_RecvType, DPT_DataTable);
    EXPECT_EQ(arrayProp->m_Offset, static_cast<int32_t>(offsetof(Sample, m_Pairs)));
    EXPECT_EQ(arrayProp->m_DataTableProxyFn, NetProxy_DataTableIdentity);
    const NetReceiveTable* sub = arrayProp->m_pDataTable;
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->GetName(), "m_Pairs");
    ASSERT_EQ(sub->GetNumProps(), 4);

    Sample s;
    // The fill exposes a copy of the wrong width: writing one byte of 0x102 would leave 0xCC02 in
    // the first half, and writing four would overwrite the second half.
    std::memset(&s.m_Pairs, 0xCC, sizeof s.m_Pairs);
    void* base = nullptr;
    // Addresses add up in two steps: the array's own offset leads to m_Pairs, and each element's
    // offset counts from there. Element 2, for instance, lies 8 bytes after base.
    arrayProp->m_DataTableProxyFn(arrayProp, &base, reinterpret_cast<char*>(&s) + arrayProp->m_Offset, 0);
    for (int32_t i = 0; i < 4; ++i) {
        const NetReceiveProp* e = sub->GetProp(i);
        EXPECT_STREQ(e->m_pVarName, NetProp_ElementName(i));
        EXPECT_STREQ(e->m_pParentArrayPropName, "m_Pairs");
        EXPECT_EQ(e->m_Offset, i * 4);
        CallProxy(*e, IntValue(0x100 + i), base, static_cast<char*>(base) + e->m_Offset, i);
    }
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.m_Pairs[i][0], 0x100 + i);
        // Without the cast the int16_t would be promoted to a negative int, which does not equal
        // 0xCCCC.
        EXPECT_EQ(static_cast<uint16_t>(s.m_Pairs[i][1]), 0xCCCC);  // the element's second half is not its field
    }
}

TEST(ReceiveTables, GrowableVectorHasRoomBeforeAnyElementIsWritten) {
    const NetReceiveProp* vecProp = DT_Sample::g_RecvTable.GetProp(6);
    EXPECT_EQ(vecProp->m_RecvType, DPT_DataTable);
    // Unlike the internal array, this property and its elements have offset 0, so the proxies
    // receive the address of the whole object and must reach m_Counts from there. The subtable has
    // 17 entries: the length comes first, and element i is at index i + 1.
    EXPECT_EQ(vecProp->m_Offset, 0);
    EXPECT_EQ(vecProp->m_DataTableProxyFn, NetProxy_DataTableIdentity);
    const NetReceiveTable* sub = vecProp->m_pDataTable;
    EXPECT_STREQ(sub->GetName(), "_ST_m_Counts_16");
    ASSERT_EQ(sub->GetNumProps(), 17);
    const NetReceiveProp* lengthProxy = sub->GetProp(0);
    EXPECT_STREQ(lengthProxy->m_pVarName, "lengthproxy");
    EXPECT_EQ(lengthProxy->m_RecvType, DPT_DataTable);
    const NetReceiveTable* lengthTable = lengthProxy->m_pDataTable;
    EXPECT_STREQ(lengthTable->GetName(), "_LPT_m_Counts_16");
    ASSERT_EQ(lengthTable->GetNumProps(), 1);
    const NetReceiveProp* lengthProp = lengthTable->GetProp(0);
    EXPECT_STREQ(lengthProp->m_pVarName, "lengthprop16");
    EXPECT_EQ(lengthProp->m_Offset, 0);
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_STREQ(sub->GetProp(i + 1)->m_pVarName, NetProp_ElementName(i));
        // Here m_ElementStride holds the element's index, not a distance in bytes.
        EXPECT_EQ(sub->GetProp(i + 1)->m_ElementStride, i);
        EXPECT_EQ(sub->GetProp(i + 1)->m_Offset, 0);
    }

    Sample s;
    s.m_Tail = 0x5A5A5A5A;
    // Decoding order: the length table's proxy, the length, then elements.
    void* addr = nullptr;
    // This proxy hands on the object address as the identity proxy does, but also reserves room
    // for the maximum of 16. The count stays 0 until the length itself is received.
    lengthProxy->m_DataTableProxyFn(lengthProxy, &addr, &s, 0);
    EXPECT_EQ(addr, &s);
    EXPECT_GE(s.m_Counts.NumAllocated(), 16);
    EXPECT_EQ(s.m_Counts.Count(), 0);
    CallProxy(*lengthProp, IntValue(3), &s, &s);
    ASSERT_EQ(s.m_Counts.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) CallProxy(*sub->GetProp(i + 1), IntValue(10 * (i + 1)), &s, &s, i);
    EXPECT_EQ(s.m_Counts[0], 10);
    EXPECT_EQ(s.m_Counts[1], 20);
    EXPECT_EQ(s.m_Counts[2], 30);
    EXPECT_EQ(s.m_Tail, 0x5A5A5A5A);

    // A length from the server never exceeds the maximum, nor goes below 0.
    CallProxy(*lengthProp, IntValue(1000), &s, &s);
    EXPECT_EQ(s.m_Counts.Count(), 16);
    EXPECT_GE(s.m_Counts.NumAllocated(), 16);
    CallProxy(*lengthProp, IntValue(-7), &s, &s);
    EXPECT_EQ(s.m_Counts.Count(), 0);
}

TEST(ReceiveTables, GrowableVectorElementBeforeItsLengthStaysInsideTheStorage) {
    const NetReceiveTable* sub = DT_Sample::g_RecvTable.GetProp(6)->m_pDataTable;
    Sample s;
    // No length yet, no storage yet: the element makes its own room.
    CallProxy(*sub->GetProp(16), IntValue(77), &s, &s, 15);
    // Property 16 is element 15, the last one, so its write needs all 16 slots. The value is read
    // through Base() because no length has been received that would make index 15 part of the
    // vector.
    EXPECT_GE(s.m_Counts.NumAllocated(), 16);
    EXPECT_EQ(s.m_Counts.Base()[15], 77);
}

// 257 is the first count that element names up to "255" can't cover. The last case links a lone
// array entry: with no property before it, there is nothing to take as its template.
TEST(ReceiveTables, CompositesOfMoreThan256ElementsAreRefused) {
    EXPECT_FATAL_ERROR(NetProp_InternalArray("m_big", 0, 4, 257, NetProp_Int("e", 0, 4)), "257");
    EXPECT_FATAL_ERROR(NetProp_UtlVector("m_big", 0, 4, NetUtlVector_SetLength<int32_t>,
                                         NetUtlVector_EnsureCapacity<int32_t>, 300, NetProp_Int("e", 0, 4)),
                       "300");
    NetReceiveProp arrayFirst[] = {NetProp_Array(3, 4, "m_a")};
    EXPECT_FATAL_ERROR(NetProps_LinkArrayTemplates(arrayFirst, 1), "no element template");
}

IClientNetworkable* CreateNothing(int32_t, int32_t) { return nullptr; }
// Objects in one source file are constructed in the order of their definitions, so g_SampleClass
// is linked first and g_LaterClass goes in front of it. Swapping the two would break the m_pNext
// check.
NetClassEntry g_SampleClass("CSample", CreateNothing, nullptr, &DT_Sample::g_RecvTable);
NetClassEntry g_LaterClass("CLater", CreateNothing, nullptr, &DT_SampleBase::g_RecvTable);

TEST(NetworkedClasses, RecordsLinkAtTheHeadOfTheList) {
    // Built later, linked nearer the head.
    EXPECT_EQ(g_LaterClass.m_pNext, &g_SampleClass);
    bool found = false;
    // The list is searched, not just compared at its head, since records built in other source
    // files may be linked in front.
    for (NetClassEntry* c = ClientClassList_Head(); c; c = c->m_pNext) found = found || c == &g_LaterClass;
    EXPECT_TRUE(found);
    EXPECT_STREQ(g_SampleClass.GetName(), "CSample");
    EXPECT_EQ(g_SampleClass.m_pRecvTable, &DT_Sample::g_RecvTable);
    EXPECT_EQ(g_SampleClass.m_pCreateFn, CreateNothing);
    EXPECT_EQ(g_SampleClass.m_pCreateEventFn, nullptr);
}

}  // namespace
