// The flame that burns an entity, as far as ragdolls use it: the handle of
// what it burns, its two switches and ten per-hitbox flame records. The
// particles and the burning think belong to the flame's own code; until
// that arrives this class carries only the fields ragdolls read and write.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/ehandle.h"

class C_EntityFlame : public C_BaseEntity {
public:
    // One flame on a hitbox: how large it grows and over which times.
    struct HitboxFlame {
        bool active = false;
        float scaleEnd = 0.0f;
        float scaleStartTime = 0.0f;  // client seconds
        float scaleEndTime = 0.0f;    // client seconds
    };
    static constexpr int32_t kHitboxFlames = 10;

    const char* GetClassTypeName() const override { return "C_EntityFlame"; }  // 13
    const char* GetTypeLabel() const override { return "C_EntityFlame"; }      // 16

    EHandle m_hEntAttached;  // what burns; -1 none
    bool m_bUseHitboxes = false;
    bool m_bCreatedClientside = false;
    HitboxFlame m_Hitboxes[kHitboxFlames];
};
