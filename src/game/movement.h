// The game's player movement, registered as "GameMovement001": the shared
// movement with the game's rules put in. Speeds follow the team's upgrade
// level, the caste, the life stage, the effect bits and what the player
// carries; walking follows the view in all three axes; crouching takes the
// caste's own hull. The ladder move type stands for walking on a wall: the
// ladder check attaches the player to whatever surface it touches, and the
// fly move types are flight. A player of another class than the game's moves
// by the shared rules alone.
//
// movement.cpp holds the hulls, speeds, walking, gravity, crouching and the
// observer; movement_wall.cpp wall walking, the wall jump and flight.
#pragma once
#include <cstdint>

#include "frame/gamemovement.h"

class c_qm_player;

namespace qm {

class movement : public CGameMovement {
public:
    // User-command bits of the game beside the shared ones.
    static constexpr int32_t kButtonStick = 0x2000000;
    static constexpr int32_t kButtonSpeed = 0x20000;

    movement();
    ~movement() override;

    void MovePlayer(C_BasePlayer* player, PlayerMoveState* move) override;
    const Vector& GetHullMins(bool ducked) override;
    const Vector& GetHullMaxs(bool ducked) override;
    const Vector& GetEyeOffset(bool ducked) override;
    const char* GetMovementClassName() override { return "movement"; }
    const Vector& GetCurrentHullMins() override;
    const Vector& GetCurrentHullMaxs() override;
    bool MayAccelerate() override;
    void ApplyAcceleration(const Vector& wishDir, float wishSpeed, float accel) override;
    void MoveOnGround() override;
    void RunWalkMode() override;
    void ApplyFullGravity() override;
    bool TryJump() override;
    void RunTossMode() override;
    void RunObserverMode() override;
    void RunLadderMode() override;
    bool TryLadderMove() override;
    void UpdateDuck() override;
    void CompleteUnduck() override;
    void CompleteDuck() override;
    bool HasRoomToUnduck() override;
    void BeginUnduckJump() override;
    void CompleteUnduckJump(const TraceResult& trace) override;

    // ---- The game's steps, public for the tests and the host ----
    // Scales the command's forward and side moves by the player's speed
    // factor; answers the factor (1 when nothing scales).
    float apply_speed_factors();
    float speed_factor() const;
    // A player whose gravity was taken by a wall gets the saved one back.
    void restore_gravity();
    void apply_friction();
    void clamp_velocity();
    // Whether the player is held to a surface this command; attaches it.
    bool wall_check();
    bool wall_jump();
    // The moving player while a command runs, when it is the game's.
    c_qm_player* game_player() const { return m_player; }

    // A normal whose x and y lie strictly inside -0.5..0.5 and whose z is
    // above -0.5: ground to stand on, not a wall or ceiling to climb.
    static bool is_floor_like(const Vector& normal);

    // ---- Fields, with their values at load ----
    bool m_game_rules_enabled = true;      // false: jump and ladder checks are the shared ones
    float m_acceleration_cap = 500.0f;     // units/s one acceleration step may add; the wall's wish cap
    float m_ground_velocity_cap = 500.0f;  // units/s per axis while standing on something
    float m_restick_time = 0.0f;           // game time before which a flyer does not fall off a wall
    float m_saved_gravity = 1.0f;          // the gravity factor a wall took

protected:
    // Whose hull the queries answer: the moving player during a command,
    // else the local player; null when neither is the game's.
    c_qm_player* hull_owner() const;
    bool on_ground() const;

    c_qm_player* m_player = nullptr;  // borrowed, valid only inside MovePlayer
};

}  // namespace qm
