// Who hears a sound or sees an effect, as the engine reads it: the engine
// walks the filter through its operation table.
//
// The table is the engine's: slot 0 is where its compiler puts the one
// destructor entry. Our 32-bit compiler would put two entries there for a
// virtual destructor and shift every operation after it, so the slot is a
// named operation and the destructor stays protected and non-virtual.
#pragma once
#include <cstdint>

class IRecipientFilter {
public:
    // 0: the engine never calls it; a filter is always destroyed by its owner.
    virtual void ReleaseFilterSlot() = 0;
    virtual bool IsReliable() const = 0;                        // 1
    virtual bool IsInitMessage() const = 0;                     // 2
    virtual int32_t GetRecipientCount() const = 0;              // 3
    virtual int32_t GetRecipientIndex(int32_t slot) const = 0;  // 4: an entity index; -1 outside

protected:
    ~IRecipientFilter() = default;
};
