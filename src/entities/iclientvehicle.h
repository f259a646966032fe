// What a player asks of the vehicle it sits in: who sits where, where the
// driver's eyes are, how the command's angles may turn, and the HUD it
// draws. The slot order is part of the binary contract with vehicles.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_BaseEntity;
class C_BasePlayer;
class CUserCmd;
struct PlayerMoveState;
class IMoveHelper;

class IVehicle {
public:
    // The entity in the seat of the role; null when empty.
    virtual C_BaseEntity* RoleOccupant(int32_t role) = 0;  // 0
    // The role of the entity; -1 when it does not sit in this vehicle.
    virtual int32_t OccupantRole(C_BaseEntity* entity) = 0;  // 1
    // Where the eyes of the role are and how they look, world space.
    virtual void ComputeDriverView(int32_t role, Vector* eyeOrigin, QAngle* eyeAngles) = 0;  // 2
    // True when the vehicle wants its item hook run for the player.
    virtual bool WantsItemHook() = 0;                    // 3
    virtual void RunItemHook(C_BasePlayer* player) = 0;  // 4
    // Moves the player itself instead of the shared movement.
    virtual void ProcessPlayerMove(C_BasePlayer* player, PlayerMoveState* move) = 0;  // 5
    // May adjust the move record before movement runs.
    virtual void AdjustMoveRecord(C_BasePlayer* player, CUserCmd* command, PlayerMoveState* move) = 0;  // 6
    // The vehicle's own clip planes for the driver's view.
    virtual void AdjustClipPlanes(float* zNear, float* zFar) = 0;  // 7

protected:
    ~IVehicle() = default;
};

class IClientVehicle : public IVehicle {
public:
    // The driver's field of view, degrees; 0 leaves the player's own.
    virtual void GetVehicleFOV(float& fov) = 0;  // 8
    // Clamps the command's view angles to what the seat allows.
    virtual void ClampDriverCommand(C_BasePlayer* player, CUserCmd* command) = 0;  // 9
    virtual void DrawVehicleHud() = 0;                                             // 10
    // Whether the role may use its weapons.
    virtual bool RoleUsesWeapons(int32_t role) = 0;  // 11
    virtual C_BaseEntity* GetVehicleEntity() = 0;    // 12
    // Writes the vehicle's constant offset into `out` and answers it.
    virtual float& GetVehicleOffset(float& out) = 0;  // 13

protected:
    ~IClientVehicle() = default;
};
