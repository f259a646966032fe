// The client entity base, as far as the frame's start-up, level events and
// restore notification reach it.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"

class C_BaseEntity {
public:
    virtual ~C_BaseEntity() = default;
    // Called for each entity a restore brought back, after the restore.
    virtual void OnGameRestored() {}

    // The entity's own handle in the client entity list.
    EHandle GetRefEHandle() const { return m_RefEHandle; }

    // While clear, stale absolute transforms are not recomputed; cleared at
    // network-update start and level end, set again afterwards.
    static void SetAbsRecomputeEnabled(bool enabled);
    static bool IsAbsRecomputeEnabled();

protected:
    EHandle m_RefEHandle;
};
