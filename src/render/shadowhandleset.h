// A set of shadow handles taken out in ascending order: one bit per handle
// that a 16-bit handle can name, so that queueing a shadow that moved (every
// moving caster, every frame) is a bit test and a bit set, and draining the
// set walks the words once.
#pragma once
#include <bit>
#include <cstdint>

class CShadowHandleSet {
public:
    static constexpr int32_t kHandles = 0x10000;

    bool Contains(uint16_t handle) const { return (m_Bits[handle >> 6] >> (handle & 63)) & 1u; }
    int32_t Count() const { return m_Count; }

    // True when it was not in the set.
    bool Insert(uint16_t handle) {
        uint64_t& word = m_Bits[handle >> 6];
        const uint64_t bit = uint64_t{1} << (handle & 63);
        if (word & bit) return false;
        word |= bit;
        ++m_Count;
        if (static_cast<int32_t>(handle >> 6) < m_LowestWord) m_LowestWord = handle >> 6;
        return true;
    }

    void Remove(uint16_t handle) {
        uint64_t& word = m_Bits[handle >> 6];
        const uint64_t bit = uint64_t{1} << (handle & 63);
        if (!(word & bit)) return;
        word &= ~bit;
        --m_Count;
    }

    // Removes and answers the smallest handle; the set must not be empty.
    uint16_t TakeSmallest() {
        // No word below m_LowestWord holds a bit: it only moves up as the
        // words below it empty, and down when a smaller handle comes in.
        while (m_Bits[m_LowestWord] == 0) ++m_LowestWord;
        uint64_t& word = m_Bits[m_LowestWord];
        const int32_t bit = std::countr_zero(word);
        word &= word - 1;
        --m_Count;
        return static_cast<uint16_t>((m_LowestWord << 6) | bit);
    }

    void Clear() {
        for (uint64_t& word : m_Bits) word = 0;
        m_Count = 0;
        m_LowestWord = 0;
    }

private:
    static constexpr int32_t kWords = kHandles / 64;
    uint64_t m_Bits[kWords] = {};
    int32_t m_Count = 0;
    int32_t m_LowestWord = 0;  // no bit is set in a word below it
};
