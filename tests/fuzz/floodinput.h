// Inputs that flood the client: one that opens with the tag "FLOD" and a
// count byte asks that every message or event it describes be sent
// 2^(count % 14) times over before the next frame, up to kMaxFloodSends in
// all: twice the beam and particle-effect bounds, so an input reaches past
// them and shows what the client does there. (The 16-bit lists behind those
// bounds are filled past their end by the unit tests' 70,000 sends; a
// fuzzing input that size runs for seconds and would starve the run.) Any
// other input is read from its first byte, as it always was, and sends each
// one once; flooding stays a corner the fuzzer seeks out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzflood {

constexpr int32_t kMaxFloodSends = 8192;

class FloodInput {
public:
    FloodInput(const uint8_t* data, size_t size) : m_pData(data), m_Size(size) {
        if (size >= kHeaderBytes && std::memcmp(data, "FLOD", 4) == 0) {
            m_Repeats = 1 << (data[4] % 14);
            m_pData += kHeaderBytes;
            m_Size -= kHeaderBytes;
        }
    }
    // The input after the header.
    const uint8_t* Data() const { return m_pData; }
    size_t Size() const { return m_Size; }

    // Times to send the next message: its share of the sends left, 0 once
    // they are spent.
    int32_t Next() {
        const int32_t n = m_Repeats < m_SendsLeft ? m_Repeats : m_SendsLeft;
        m_SendsLeft -= n;
        return n;
    }
    bool SendsLeft() const { return m_SendsLeft > 0; }

private:
    static constexpr size_t kHeaderBytes = 5;
    const uint8_t* m_pData;
    size_t m_Size;
    int32_t m_Repeats = 1;
    int32_t m_SendsLeft = kMaxFloodSends;
};

}  // namespace fuzzflood
