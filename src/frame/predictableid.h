// Predictable ids: the tag by which an entity the client created while
// predicting is matched with the entity the server created for the same
// command. One packed 32-bit word; 0 is no id.
//
//   bit 0       acknowledged by the server
//   bits 1-5    player (entity index of the creating player)
//   bits 6-15   command number (low bits)
//   bits 16-27  hash of the creating code location
//   bits 28-31  instance within the command
#pragma once
#include <cstdint>

class PredictableId {
public:
    constexpr PredictableId() = default;

    bool IsInUse() const { return m_Word != 0; }
    int32_t GetPlayerSlot() const { return static_cast<int32_t>((m_Word >> 1) & 0x1F); }
    bool IsAcknowledged() const { return (m_Word & kAcknowledgedBit) != 0; }
    void MarkAcknowledged(bool acknowledged) {
        m_Word = acknowledged ? (m_Word | kAcknowledgedBit) : (m_Word & ~kAcknowledgedBit);
    }
    // The whole word as the receive proxy stores it.
    void AssignWord(uint32_t word) { m_Word = word; }
    uint32_t Word() const { return m_Word; }
    // Same player, command, hash and instance; the acknowledged bit is not
    // part of the identity.
    bool SameId(const PredictableId& other) const {
        return this == &other || (m_Word & ~kAcknowledgedBit) == (other.m_Word & ~kAcknowledgedBit);
    }

private:
    static constexpr uint32_t kAcknowledgedBit = 0x1;
    uint32_t m_Word = 0;
};
static_assert(sizeof(PredictableId) == 4, "the receive proxy stores one 32-bit word");
