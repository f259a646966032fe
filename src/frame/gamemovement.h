// Shared player movement: one user command turns into the player's new
// position, velocity and view state. The server runs the same code, so the
// order of steps and every constant is part of the contract. The game's own
// movement derives from CGameMovement, so the order of the virtual
// operations below is binding: add none in between.
//
// gamemovement.cpp holds the command frame, the hull queries, the trace
// helpers and the console variables; gamemovement_walk.cpp walking, air,
// water, jumping and collision; gamemovement_special.cpp ducking, ladders,
// noclip, observer, toss and getting unstuck.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "engine/enginetrace.h"
#include "entities/ehandle.h"
#include "math/vector.h"

class C_BasePlayer;
class C_BaseEntity;
struct TraceResult;

// Player flag bits (m_fFlags) movement reads and writes.
constexpr int32_t FL_ONGROUND = 0x1;
constexpr int32_t FL_DUCKING = 0x2;
constexpr int32_t FL_WATERJUMP = 0x4;
constexpr int32_t FL_ONTRAIN = 0x8;
constexpr int32_t FL_FROZEN = 0x20;
constexpr int32_t FL_ATCONTROLS = 0x40;

// Contents bits and masks movement hands to the trace service.
constexpr int32_t CONTENTS_SOLID = 0x1;
constexpr int32_t CONTENTS_SLIME = 0x10;
constexpr int32_t CONTENTS_WATER = 0x20;
constexpr int32_t CONTENTS_CURRENT_0 = 0x40000;     // pushes +x
constexpr int32_t CONTENTS_CURRENT_90 = 0x80000;    // +y
constexpr int32_t CONTENTS_CURRENT_180 = 0x100000;  // -x
constexpr int32_t CONTENTS_CURRENT_270 = 0x200000;  // -y
constexpr int32_t CONTENTS_CURRENT_UP = 0x400000;
constexpr int32_t CONTENTS_CURRENT_DOWN = 0x800000;
constexpr int32_t CONTENTS_CURRENT_MASK = 0xFC0000;
constexpr int32_t CONTENTS_LADDER = 0x20000000;
constexpr int32_t MASK_WATER = 0x4030;
constexpr int32_t MASK_PLAYERSOLID = 0x0201400B;
constexpr int32_t MASK_PLAYERSOLID_BRUSHONLY = 0x0001400B;
constexpr int32_t COLLISION_GROUP_PLAYER_MOVEMENT = 8;

// The record prediction fills before a command and reads back after it.
struct PlayerMoveState {
    bool firstRun = false;  // the command is predicted for the first time
    EHandle playerHandle;   // traces pass through this entity
    int32_t impulse = 0;
    QAngle viewAngles;     // degrees, the command's
    QAngle absViewAngles;  // in world space; differs under a move parent
    int32_t buttons = 0;
    int32_t oldButtons = 0;  // as movement last left them
    float forwardMove = 0.0f;
    float sideMove = 0.0f;
    float upMove = 0.0f;
    float maxSpeed = 0.0f;        // units/s, this command's cap
    float clientMaxSpeed = 0.0f;  // the player's own cap; 0: none
    Vector velocity;              // units/s, in and out
    QAngle angles;                // in: view angles; out: what the player ends with
    QAngle oldAngles;             // before this command
    Vector origin;                // the player's feet, in and out
    float outStepHeight = 0.0f;   // units climbed by steps this command
    Vector outWishVelocity;
    Vector outJumpVelocity;
    Vector constraintCenter;
    float constraintRadius = 0.0f;  // 0: no constraint
    float constraintWidth = 0.0f;
    float constraintSpeedFactor = 0.0f;  // the slowest factor, at the edge
};

// Move types (m_MoveType) the frame dispatches on; 0 moves nothing and any
// value not named here is reported.
constexpr uint8_t MOVETYPE_ISOMETRIC = 1;
constexpr uint8_t MOVETYPE_WALK = 2;
constexpr uint8_t MOVETYPE_FLY = 4;
constexpr uint8_t MOVETYPE_FLYGRAVITY = 5;
constexpr uint8_t MOVETYPE_NOCLIP = 8;
constexpr uint8_t MOVETYPE_LADDER = 9;
constexpr uint8_t MOVETYPE_OBSERVER = 10;

// The player's observer modes movement acts on: following a target through
// its eyes or from behind, and roaming freely.
constexpr int32_t OBSERVER_IN_EYE = 3;
constexpr int32_t OBSERVER_CHASE = 4;
constexpr int32_t OBSERVER_ROAMING = 5;

// Periodic check kinds for GetCheckTickInterval.
constexpr int32_t MOVE_CHECK_GROUND = 0;
constexpr int32_t MOVE_CHECK_STUCK = 1;
constexpr int32_t MOVE_CHECK_LADDER = 2;

class CGameMovement : public IGameMovement {
public:
    CGameMovement();
    ~CGameMovement() override;  // 0

    void MovePlayer(C_BasePlayer* player, PlayerMoveState* move) override;  // 1
    const Vector& GetHullMins(bool ducked) override;                        // 2
    const Vector& GetHullMaxs(bool ducked) override;                        // 3
    const Vector& GetEyeOffset(bool ducked) override;                       // 4
    virtual const char* GetMovementClassName();                             // 5
    virtual const Vector& GetCurrentHullMins();                             // 6
    virtual const Vector& GetCurrentHullMaxs();                             // 7
    virtual void RunMoveFrame();                                            // 8
    virtual float ComputeViewRoll(const QAngle& angles, const Vector& velocity, float rollAngle,
                                  float rollSpeed);                                       // 9
    virtual void DecayViewPunch();                                                        // 10
    virtual void MoveInWater();                                                           // 11
    virtual void MoveInAir();                                                             // 12
    virtual bool MayAccelerate();                                                         // 13
    virtual void ApplyAcceleration(const Vector& wishDir, float wishSpeed, float accel);  // 14
    virtual void MoveOnGround();                                                          // 15
    virtual void RunWalkMode();                                                           // 16
    virtual void OnJumped(float impulse);                                                 // 17
    virtual int32_t GetCheckTickInterval(int32_t kind);                                   // 18
    virtual void BeginGravity();                                                          // 19
    virtual void EndGravity();                                                            // 20
    virtual void ApplyFullGravity();                                                      // 21
    virtual bool TryJump();                                                               // 22
    virtual void RunTossMode();                                                           // 23
    virtual void RunObserverMode();                                                       // 24
    virtual void RunLadderMode();                                                         // 25
    // Either both or neither: a step move hands the trace it already made.
    virtual int32_t SlideAlongPlanes(const Vector* firstDest = nullptr,
                                     const TraceResult* firstTrace = nullptr);  // 26
    virtual bool TryLadderMove();                                               // 27
    virtual bool IsClimbableSurface(const TraceResult& trace);                  // 28
    virtual float GetLadderReach();                                             // 29
    virtual int32_t GetLadderTraceMask();                                       // 30
    virtual float GetClimbSpeed();                                              // 31
    virtual float GetLadderSideFactor();                                        // 32
    virtual bool UpdateWaterLevel();                                            // 33
    virtual void ClassifyPosition();                                            // 34
    virtual void PrepareCommand();                                              // 35
    virtual void CountDownTimers();                                             // 36
    virtual void HandleLanding();                                               // 37
    virtual void UpdateDuck();                                                  // 38
    virtual void ApplyDuckSpeedCrop();                                          // 39
    virtual void CompleteUnduck();                                              // 40
    virtual void CompleteDuck();                                                // 41
    virtual bool HasRoomToUnduck();                                             // 42
    virtual void UpdateDuckJumpEye();                                           // 43
    virtual bool HasRoomToUnduckJump(TraceResult& trace);                       // 44
    virtual void BeginUnduckJump();                                             // 45
    virtual void CompleteUnduckJump(const TraceResult& trace);                  // 46
    virtual void SetDuckEyeBlend(float fraction);                               // 47
    virtual void FreeCrouchStuck(bool upward);                                  // 48
    virtual void SetStandingEntity(C_BaseEntity* entity);                       // 49
    virtual int32_t GetPlayerTraceMask(bool brushOnly);                         // 50

    // The game's movement asks this.
    bool IsPlayerDead() const;

    // ---- Trace helpers ----
    // The current hull from start to end, passing through the moving player.
    void SweepPlayerHull(const Vector& start, const Vector& end, uint32_t mask, int32_t collisionGroup,
                         TraceResult& trace);
    // The entity the current hull overlaps at `position`; invalid when none.
    EHandle FindBlockingEntity(const Vector& position, int32_t collisionGroup, TraceResult& trace);
    // Point contents with a one-entry cache for points within 1 unit.
    int32_t GetContentsCached(const Vector& point);
    // Repairs non-finite components and holds speeds within sv_maxvelocity.
    void ClampVelocity();

    // ---- Command frame helpers ----
    float ComputeConstraintFactor();
    // Whether this command's periodic check of `kind` falls due.
    bool IsCheckDue(int32_t kind);
    // The stuck-resolution rate limit: false while this player tried within
    // the last 0.05 s, otherwise notes the time and answers true. Entity
    // indexes past the table are never limited.
    bool TakeStuckCheckTurn(float now);

    // ---- Walking, air, water, jumping, collision ----
    void ApplyAirAcceleration(const Vector& wishDir, float wishSpeed, float accel);
    void ApplyGroundFriction();
    void CheckWaterExitJump();
    void RunWaterExitJump();
    void PlayWaterSound();
    // Returns 1 when the normal points up, 2 for a wall, else 0.
    int32_t ClipAlongPlane(const Vector& in, const Vector& normal, Vector& out, float overbounce);
    void TryStepMove(const Vector& dest, const TraceResult& trace);
    void SnapToGround();
    void TraceGroundQuadrants(const Vector& start, const Vector& end, const Vector& mins, const Vector& maxs,
                              TraceResult& trace);
    void ClassifyGroundSurface();

    // ---- Noclip, toss, stuck ----
    void RunNoclipMode(float factor, float maxAccel);
    void PushAlong(const Vector& push, TraceResult& trace);
    void ResolveFlyCollision(const TraceResult& trace, const Vector& move);
    // 1 when the player is still stuck.
    int32_t ResolveStuck();
    // The stuck nudges, in the order they are tried; built on first use.
    static constexpr int32_t kStuckOffsets = 54;
    static const Vector& StuckOffsetAt(int32_t index);  // index 0..53
    // The player's next nudge; answers its index in the table.
    int32_t TakeStuckOffset(Vector& offset);
    void ResetStuckOffsets();

    // Players whose entity index is below this have a stuck-check slot.
    static constexpr int32_t kStuckCheckEntities = 81;
    static constexpr int32_t kNoCachedContents = -9999;

protected:
    PlayerMoveState* m_pMove = nullptr;  // null between commands
    C_BasePlayer* m_pPlayer = nullptr;   // valid only during MovePlayer
    int32_t m_nOldWaterLevel = 0;        // at the start of the frame, 0..3
    int32_t m_nOnLadder = 0;
    Vector m_vecForward;  // basis of the command's view angles
    Vector m_vecRight;
    Vector m_vecUp;
    int32_t m_nCachedContents = kNoCachedContents;
    Vector m_vecCachedPoint;
    bool m_bSpeedCropped = false;
    // Engine time of the last stuck resolution per entity index and side;
    // the client uses side 1.
    float m_flStuckCheckTime[kStuckCheckEntities][2] = {};
};

// The console variables movement reads; registered in gamemovement.cpp.
class ConVar;
extern ConVar sv_gravity;
extern ConVar sv_stopspeed;
extern ConVar sv_noclipaccelerate;
extern ConVar sv_noclipspeed;
extern ConVar sv_specaccelerate;
extern ConVar sv_specspeed;
extern ConVar sv_specnoclip;
extern ConVar sv_maxspeed;
extern ConVar sv_accelerate;
extern ConVar sv_airaccelerate;
extern ConVar sv_wateraccelerate;
extern ConVar sv_waterfriction;
extern ConVar sv_footsteps;
extern ConVar sv_rollspeed;
extern ConVar sv_rollangle;
extern ConVar sv_friction;
extern ConVar sv_bounce;
extern ConVar sv_maxvelocity;
extern ConVar sv_stepsize;
extern ConVar sv_skyname;
extern ConVar sv_backspeed;
extern ConVar sv_waterdist;

// The module's movement: the game's, registered as "GameMovement001".
extern IGameMovement* g_pGameMovement;
