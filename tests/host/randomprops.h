// Server property lists made from a stream of bytes, for the seeded random
// test and the decoder fuzz target: names mostly from the receive tables
// (so nested tables, arrays and vectors are reached), sometimes not; types
// mostly right, sometimes not; values, lengths and string sizes anything.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/recvtable.h"
#include "host/netlayer.h"

namespace qmtest {

// All randomness comes through Byte(), so the same bytes drawn in the same order rebuild the same
// property list.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint8_t Byte() = 0;
    // The first byte drawn ends up highest: 01 02 03 04 gives 0x01020304.
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }
};

// Reads a fuzzer's input, then zeros.
class BufferSource : public ByteSource {
public:
    // Keeps the pointer without copying, so the buffer must outlive the source.
    BufferSource(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() override { return m_Pos < m_Size ? m_Data[m_Pos++] : 0; }
    // True as soon as the last byte is taken, before a padding zero has been handed out; for empty
    // input, from the start.
    bool Exhausted() const { return m_Pos >= m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

inline host::ServerProp RandomValue(ByteSource& src, NetPropType type, const std::string& name) {
    switch (type) {
        case DPT_Int:
            return host::ServerProp::Int(name, static_cast<int32_t>(src.U32()));
        case DPT_Float: {
            // The bits are copied unchanged, so NaNs, infinities and denormals turn up as well as
            // ordinary numbers.
            const uint32_t bits = src.U32();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return host::ServerProp::Float(name, f);
        }
        case DPT_Vector:
            return host::ServerProp::Vec(name, static_cast<float>(static_cast<int32_t>(src.U32())), 1.0f,
                                         -1.0f);
        case DPT_String: {
            // Length 0 to 2999; the characters may include zero bytes in the middle.
            std::string text(src.U32() % 3000, '\0');
            for (char& c : text) c = static_cast<char>(src.Byte());
            return host::ServerProp::String(name, text);
        }
        default:
            // Types without a case above, such as a table or array asked for as an array element,
            // become an Int of 0 and draw no bytes.
            return host::ServerProp::Int(name, 0);
    }
}

// Makes 0 to 9 properties and calls itself for nested tables. Once a BufferSource has run out, the
// count byte reads 0, so deeper lists come back empty.
inline host::ServerPropList RandomProps(ByteSource& src, const NetReceiveTable* table, int depth) {
    host::ServerPropList props;
    const int count = src.Byte() % 10;
    for (int k = 0; k < count; ++k) {
        const NetReceiveProp* prop = nullptr;
        std::string name;
        const uint8_t pick = src.Byte();
        if (table && table->m_nProps > 0 && pick % 8 != 0) {
            prop = &table->m_pProps[src.Byte() % table->m_nProps];
            name = prop->m_pVarName ? prop->m_pVarName : "";
        } else {
            char buf[16];
            // Odd picks give "000" to "255", even ones "200" to "455". With a usable table only
            // multiples of 8 get here, which are even, so those names start at "200".
            std::snprintf(buf, sizeof buf, "%03u",
                          static_cast<unsigned>(src.Byte()) + (pick & 1 ? 0u : 200u));
            name = buf;
        }
        NetPropType type = prop ? prop->m_RecvType : static_cast<NetPropType>(src.Byte() % 6);
        // One byte value in 16 replaces the type, even one taken from the table; the draw may land
        // on the same type again.
        if (src.Byte() % 16 == 0) type = static_cast<NetPropType>(src.Byte() % 6);
        if (type == DPT_DataTable) {
            host::ServerPropList children;
            // From a start at depth 0, tables in the list at depth 8 get no children, which bounds
            // the recursion whatever the bytes say.
            if (depth < 8) children = RandomProps(src, prop ? prop->m_pDataTable : nullptr, depth + 1);
            props.push_back(host::ServerProp::Table(name, std::move(children)));
        } else if (type == DPT_Array) {
            const NetReceiveProp* element = prop ? prop->m_pArrayProp : nullptr;
            std::vector<host::ServerProp> elements;
            const int n = src.Byte() % 40;
            for (int i = 0; i < n; ++i) {
                NetPropType et = element ? element->m_RecvType : DPT_Int;
                // Chosen per element, so one array can mix types.
                if (src.Byte() % 16 == 0) et = static_cast<NetPropType>(src.Byte() % 4);
                elements.push_back(RandomValue(src, et, ""));
            }
            props.push_back(host::ServerProp::Array(name, std::move(elements)));
        } else {
            props.push_back(RandomValue(src, type, name));
        }
    }
    return props;
}

}  // namespace qmtest
