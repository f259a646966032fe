// The client entity base, as far as the frame's start-up, level events and
// restore notification reach it.
#pragma once
#include <cstdint>

class C_BaseEntity {
public:
    virtual ~C_BaseEntity() = default;
    // Called for each entity a restore brought back, after the restore.
    virtual void OnGameRestored() {}

    // The entity's own 32-bit handle: slot in the low 12 bits, serial above.
    int32_t GetRefEHandle() const { return m_RefEHandle; }

    // While clear, stale absolute transforms are not recomputed; cleared at
    // network-update start and level end, set again afterwards.
    static void SetAbsRecomputeEnabled(bool enabled);
    static bool IsAbsRecomputeEnabled();

protected:
    int32_t m_RefEHandle = -1;
};
