// Predictable ids: the tag by which an entity the client created while
// predicting is matched with the entity the server created for the same
// command. One packed 32-bit word; 0 is no id.
//
//   bit 0       acknowledged by the server
//   bits 1-5    player (entity index of the creating player)
//   bits 6-15   command number (low bits)
//   bits 16-27  hash of the creating code location
//   bits 28-31  instance within the command
//
// The fields are read with shifts and masks rather than bit-fields, so the
// word's layout does not depend on the compiler.
#pragma once
#include <cstdint>

class PredictableId {
public:
    constexpr PredictableId() = default;

    bool IsInUse() const { return m_Word != 0; }
    int32_t GetPlayerSlot() const { return Field(kPlayerShift, kPlayerMask); }
    int32_t GetCommandNumber() const { return Field(kCommandShift, kCommandMask); }
    int32_t GetHash() const { return Field(kHashShift, kHashMask); }
    int32_t GetInstance() const { return Field(kInstanceShift, kInstanceMask); }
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
    // "pl(%i) cmd(%i) hash(%i) inst(%i) ack(%s)" in one static buffer of
    // kTextBuffer characters that the next call overwrites.
    const char* ToText() const;

    // Clears the per-command creation state at the start of each predicted
    // command. The client only receives ids and never creates one, so the
    // cleared counters are state it keeps, not state it reads.
    static void ClearCreationCounters();

    static constexpr int32_t kTextBuffer = 128;
    // Distinct creations counted per command.
    static constexpr int32_t kInstanceCounters = 512;

private:
    static constexpr uint32_t kAcknowledgedBit = 0x1;
    static constexpr int32_t kPlayerShift = 1;
    static constexpr uint32_t kPlayerMask = 0x1F;
    static constexpr int32_t kCommandShift = 6;
    static constexpr uint32_t kCommandMask = 0x3FF;
    static constexpr int32_t kHashShift = 16;
    static constexpr uint32_t kHashMask = 0xFFF;
    static constexpr int32_t kInstanceShift = 28;
    static constexpr uint32_t kInstanceMask = 0xF;

    int32_t Field(int32_t shift, uint32_t mask) const {
        return static_cast<int32_t>((m_Word >> shift) & mask);
    }

    uint32_t m_Word = 0;
};
static_assert(sizeof(PredictableId) == 4, "the receive proxy stores one 32-bit word");

// The per-command creation state ClearCreationCounters resets.
struct PredictableIdCreationState {
    int32_t lastCommandNumber = -1;
    int32_t creationCount = 0;
    int32_t instanceCounters[PredictableId::kInstanceCounters] = {};
};
const PredictableIdCreationState& PredictableId_CreationState();
