// Entity handles: one 32-bit word naming a slot of the 4096-slot client
// entity list and the serial number that slot had when the handle was made.
// A slot's serial moves on whenever its entity leaves, so a handle kept past
// the entity's removal stops resolving, even once the slot is reused.
#pragma once
#include <cstdint>

class IHandleEntity;

constexpr int32_t NUM_ENT_ENTRY_BITS = 12;
constexpr int32_t NUM_ENT_ENTRIES = 1 << NUM_ENT_ENTRY_BITS;
constexpr uint32_t ENT_ENTRY_MASK = NUM_ENT_ENTRIES - 1;
constexpr uint32_t INVALID_EHANDLE_INDEX = 0xFFFFFFFFu;

// Slots the server can name; the rest hold client-only entities.
constexpr int32_t MAX_NETWORKED_ENTITIES = 2048;

// On the wire a handle is 21 bits: 11 bits of slot, 10 bits of serial.
constexpr int32_t NUM_NETWORKED_EHANDLE_SLOT_BITS = 11;
constexpr int32_t NUM_NETWORKED_EHANDLE_SERIAL_BITS = 10;
constexpr int32_t NUM_NETWORKED_EHANDLE_BITS =
    NUM_NETWORKED_EHANDLE_SLOT_BITS + NUM_NETWORKED_EHANDLE_SERIAL_BITS;
constexpr uint32_t INVALID_NETWORKED_EHANDLE_VALUE = (1u << NUM_NETWORKED_EHANDLE_BITS) - 1;

class EHandle {
public:
    constexpr EHandle() : m_Index(INVALID_EHANDLE_INDEX) {}
    constexpr EHandle(int32_t slot, int32_t serial)
        : m_Index((static_cast<uint32_t>(slot) & ENT_ENTRY_MASK) |
                  (static_cast<uint32_t>(serial) << NUM_ENT_ENTRY_BITS)) {}

    static constexpr EHandle FromInt(uint32_t value) {
        EHandle h;
        h.m_Index = value;
        return h;
    }
    // The 21-bit network form: all ones is no entity.
    static constexpr EHandle FromNetwork(uint32_t value) {
        if (value == INVALID_NETWORKED_EHANDLE_VALUE) return EHandle();
        const uint32_t slotMask = (1u << NUM_NETWORKED_EHANDLE_SLOT_BITS) - 1;
        return EHandle(static_cast<int32_t>(value & slotMask),
                       static_cast<int32_t>(value >> NUM_NETWORKED_EHANDLE_SLOT_BITS));
    }

    constexpr bool IsValid() const { return m_Index != INVALID_EHANDLE_INDEX; }
    constexpr int32_t GetEntryIndex() const { return static_cast<int32_t>(m_Index & ENT_ENTRY_MASK); }
    constexpr int32_t GetSerialNumber() const { return static_cast<int32_t>(m_Index >> NUM_ENT_ENTRY_BITS); }
    constexpr uint32_t ToInt() const { return m_Index; }

    constexpr bool operator==(const EHandle& other) const { return m_Index == other.m_Index; }
    constexpr bool operator!=(const EHandle& other) const { return m_Index != other.m_Index; }

    // The entity the handle names, or null when it is gone or never was.
    IHandleEntity* Get() const;
    // True when the handle resolves to exactly `entity`; an invalid handle
    // refers only to null.
    bool RefersTo(const IHandleEntity* entity) const;
    // True when nothing answers: no handle, a stale serial or an empty slot.
    bool IsUnresolved() const { return Get() == nullptr; }

    // The entity's own handle, or none for null.
    void Set(const IHandleEntity* entity);
    EHandle& operator=(const IHandleEntity* entity) {
        Set(entity);
        return *this;
    }

private:
    uint32_t m_Index;
};
static_assert(sizeof(EHandle) == 4, "an entity handle is one 32-bit word");
