// The temporary-entity system the module's entity code sends its one-shot
// world effects through. Stand-in: the networked temporary entities come
// with the effects code; today each decal asked for is recorded.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_RecipientFilter;

class C_TempEntsSystem {
public:
    // A decal on an entity (-1 for none) placed at the position, shot from
    // start.
    void Decal(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* start,
               int32_t entityIndex, int32_t hitbox, int32_t decalIndex);

    struct DecalRecord {
        int32_t recipients = 0;  // the filter's recipient count
        float delay = 0.0f;
        Vector position;
        Vector start;
        int32_t entityIndex = 0;
        int32_t hitbox = 0;
        int32_t decalIndex = 0;
    };
    // The most recent decals, oldest first.
    static constexpr int32_t kDecalRecords = 32;
    int32_t DecalCount() const { return m_count < kDecalRecords ? m_count : kDecalRecords; }
    // Null outside 0..DecalCount()-1.
    const DecalRecord* DecalAt(int32_t i) const;
    void ClearRecords() { m_count = 0; }

private:
    DecalRecord m_records[kDecalRecords];
    int32_t m_count = 0;  // decals since the last clear
};

// The module-wide temporary-entity system.
C_TempEntsSystem* TempEntsSystem();
