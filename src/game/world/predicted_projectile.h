// A projectile the client makes by itself (by the map class name
// "weapon_predicted_projectile") instead of receiving it from the server:
// an invisible, solid, movable point-sized body in the projectile
// collision class. It has no networked class.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"

class c_predicted_projectile : public C_BaseAnimating {
public:
    // Spawned values.
    static constexpr uint8_t kMoveType = 4;         // flying: moved by its velocity, no gravity
    static constexpr int32_t kCollisionClass = 13;  // the game's rules let 13 collide with 13
    static constexpr int32_t kHealth = 25;
    static constexpr uint8_t kDamageMode = 2;  // takes damage
    static constexpr int32_t kProjectileFlag = 0x2000000;
    static constexpr float kHalfSize = 1.0f;  // units

    // ---- Overrides, in slot order ----
    const char* GetClassTypeName() const override { return "predicted_projectile"; }  // 13
    datadesc_t* GetPredictionFieldList() override;                                    // 17
    void OnNetworkSpawn() override;                                                   // 28
};
