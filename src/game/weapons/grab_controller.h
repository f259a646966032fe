// Carrying a physics object in front of the player. The controller hangs the
// object on a motion controller of the physics environment, lightens it, and
// keeps a target position and rotation ahead of the eyes toward which the
// physics step pulls it; it lets go when the object strays too far, is
// stood on or loses its physics. The physics jaw embeds one and feeds it
// the server's view of what is held; "player_pickup" is an entity that owns
// one.
#pragma once
#include <cstdint>

#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "math/vector.h"

class C_BasePlayer;
class ConVar;
struct datadesc_t;

// When not 0, every hold update draws the target and the object's box.
extern ConVar g_debug_physcannon;

// What the physics step is asked to reach, and how fast. Saved games carry
// it through its data description.
struct game_shadowcontrol_params_t {
    Vector targetPosition;
    QAngle targetRotation;
    float maxAngular = 3600.0f;     // degrees/s
    float maxDampAngular = 3600.0f;
    float maxSpeed = 1000.0f;       // units/s
    float maxDampSpeed = 2000.0f;
    float dampFactor = 1.0f;
    float teleportDistance = 0.0f;  // 0: never teleports

    static datadesc_t* data_description();
};

namespace qm::weapon {

// A held object with more parts than this is treated as having this many:
// the controller keeps its per-part state in fixed arrays.
constexpr int32_t kMaxGrabParts = 32;

// The object's axes nearest to the world's: each column of the rotation,
// third to first, becomes the first world axis it leans toward by more than
// `alignment` (sign kept), the others re-made orthonormal to it.
QAngle snap_to_axes(const QAngle& angles, float alignment);

}  // namespace qm::weapon

class CGrabController : public IMotionEvent {
public:
    CGrabController();
    virtual ~CGrabController();
    CGrabController(const CGrabController&) = delete;
    CGrabController& operator=(const CGrabController&) = delete;

    // The physics step's callback: pulls the object toward the target.
    int32_t Simulate(IPhysicsMotionController* controller, IPhysicsObject* object, float deltaTime,
                     Vector& linear, Vector& angular) override {
        return simulate_hold(controller, object, deltaTime, linear, angular);
    }

    // Writes zero pushes: the pull is done by the shadow computation. Answers
    // the physics step's result code 1.
    int32_t simulate_hold(IPhysicsMotionController* controller, IPhysicsObject* object, float deltaTime,
                          Vector& linear, Vector& angular);
    // `player` may be null: the attached angles are then world angles.
    void attach_object(C_BasePlayer* player, C_BaseEntity* entity, IPhysicsObject* object,
                       const Vector& position, const QAngle& angles);
    void detach_object(bool clear_velocity);
    // False when the hold must end: nothing held, too far from the target,
    // stood on, or no longer movable. Moves the target at most once per
    // client frame.
    bool update_hold(C_BasePlayer* player, float max_error);
    float compute_hold_error();
    void set_hold_target(const Vector& position, const QAngle& angles);
    C_BaseEntity* attached_entity() const;
    // After a saved game the physics has forgotten who handles it.
    void rehook_event_handler();

    // ---- State, in this order ----
    QAngle m_attachedAnglesPlayerSpace;    // the held object's angles in the player's space
    Vector m_attachedPositionObjectSpace;  // the object's point, in its own space, kept on the target
    game_shadowcontrol_params_t m_shadow;
    float m_timeToArrive = 0.0f;  // last result of the shadow computation, seconds
    float m_errorTime = 0.0f;     // seconds since the error was last computed; -1 just after attaching
    float m_error = 0.0f;         // smoothed distance between target and object, units
    float m_contactAmount = 0.0f;  // 0..1; falls toward 0.1 while the object is blocked
    float m_angleAlignment = 0.0f;  // cosine threshold for snapping the carried axes; 0 off
    bool m_bCarriedEntityBit25Clear = false;  // the object's entity flag 0x2000000 before attaching
    bool m_bIgnoreRelativePitch = false;      // the target follows the eyes without their pitch
    float m_flLoadWeight = 0.0f;              // total mass of the object's parts
    float m_savedRotDamping[qm::weapon::kMaxGrabParts] = {};
    float m_savedMass[qm::weapon::kMaxGrabParts] = {};
    EHandle m_attachedEntity;
    QAngle m_vecPreferredCarryAngles;  // not used by the client
    bool m_bHasPreferredCarryAngles = false;
    IPhysicsMotionController* m_controller = nullptr;  // the environment's, while attached
    int32_t m_frameCount = 0;                          // client frame of the last target update
};

// A client entity that holds one controller; the class map makes it as
// "player_pickup".
class CPlayerPickupController : public C_BaseEntity {
public:
    CPlayerPickupController() = default;
    ~CPlayerPickupController() override;

    static C_BaseEntity* create_by_name();

    const char* GetClassTypeName() const override { return "CPlayerPickupController"; }
    const char* GetTypeLabel() const override { return "CPlayerPickupController"; }
    void OnGameRestored() override;

    CGrabController m_grabController;
};
