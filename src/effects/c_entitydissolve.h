// The dissolve effect that eats an entity away, as far as ragdolls use it:
// its start time, its phase timings, the dissolve kind and the settings a
// ragdoll's dissolve takes over. The drawing belongs to the effect's own
// code; until that arrives this class carries only what ragdolls write.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "math/vector.h"

class C_EntityDissolve : public C_BaseEntity {
public:
    // Phase timings, seconds after the start: the first four are the
    // model's fade-out start and length and the glow's fade-out start and
    // length; the last two (fade-in) stay 0 for ragdolls.
    static constexpr int32_t kTimings = 6;
    // The kind with its own short timings and one extra setting.
    static constexpr int32_t kDissolveCore = 3;

    const char* GetClassTypeName() const override { return "C_EntityDissolve"; }  // 13
    const char* GetTypeLabel() const override { return "C_EntityDissolve"; }      // 16

    float m_flStartTime = 0.0f;  // client seconds
    float m_flTimings[kTimings] = {};
    int32_t m_nDissolveType = 0;
    // Settings a ragdoll's dissolve takes from the one it replaces.
    Vector m_vDissolverOrigin;
    int32_t m_nMagnitude = 0;
    float m_flNextSparkTime = 0.0f;
    Vector m_vCoreOrigin;  // only the core kind uses it
};
