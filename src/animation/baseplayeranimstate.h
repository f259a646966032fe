// A player's animation state: turns the eye angles and the velocity into
// what the model shows each frame: the main sequence and its rate, the way
// the feet face, the twist and bend of the upper body ("body_yaw",
// "body_pitch"), the movement pose parameters, an idle layer and four aim
// layers. The game derives its own state from CBasePlayerAnimState and
// supplies the main activity, the aim sequences and the top ground speed.
//
// The debug view (screen, console and "AnimStateClient.log") lives in
// baseplayeranimstate_debug.cpp.
#pragma once
#include <cstdint>

#include "animation/sequencetransition.h"
#include "math/vector.h"
#include "plinth/platform.h"

class C_BaseAnimatingOverlay;
class CStudioHeader;
class ConVar;

// Degrees per second the feet (and the upper body) may turn.
extern ConVar mp_feetyawrate;
// Seconds of standing still aiming aside before the feet follow the eyes.
extern ConVar mp_facefronttime;
// The entity index whose state is shown; -1 none, -2 the local player or
// whom it spectates.
extern ConVar cl_showanimstate;
// 1 console, 2 "AnimStateClient.log", 3 both.
extern ConVar cl_showanimstate_log;

// What the owner hands over once; copied by Init.
struct AnimStateConfig {
    // How far the upper body may twist away from the feet, degrees.
    float m_flMaxBodyYawDegrees = 0.0f;
    // 0: movement by "move_x"/"move_y"; 1: by "move_yaw" plus an idle
    // layer; anything else: the feet follow the movement and the playback
    // rate follows the speed, without movement pose parameters.
    int32_t m_LegAnimType = 0;
    // Fill the aim layers 1..4.
    bool m_bUseAimSequences = false;
};

// Leg animation types of AnimStateConfig::m_LegAnimType.
constexpr int32_t kLegAnimMoveXY = 0;
constexpr int32_t kLegAnimMoveYaw = 1;

// What the player holds: released through the interface, never deleted.
class IPlayerAnimState {
public:
    virtual void Release() = 0;                                          // 0
    virtual void UpdateFromEyeAngles(float eyeYaw, float eyePitch) = 0;  // 1
    virtual void ResetState() = 0;                                       // 2
    virtual const QAngle& RenderAngles() = 0;                            // 3

protected:
    ~IPlayerAnimState() = default;
};

class CBasePlayerAnimState : public virtual IPlayerAnimState {
public:
    // Overlay layers every frame starts from: the idle layer and four aim
    // layers.
    static constexpr int32_t kLayerCount = 5;
    static constexpr int32_t kIdleLayer = 0;
    static constexpr int32_t kFirstStandingAimLayer = 1;
    static constexpr int32_t kFirstMovingAimLayer = 3;

    CBasePlayerAnimState();

    // Binds the outer entity (borrowed, never owned) and resets.
    void Init(C_BaseAnimatingOverlay* outer, const AnimStateConfig& config);

    // ---- IPlayerAnimState ----
    void Release() override { delete this; }
    void UpdateFromEyeAngles(float eyeYaw, float eyePitch) override;
    void ResetState() override;
    const QAngle& RenderAngles() override { return m_angRender; }

    // ---- Own table, in slot order ----
    virtual const char* StateName() const { return "CBasePlayerAnimState"; }  // 0
    virtual ~CBasePlayerAnimState();                                          // 1
    virtual void ClearLayers();                                               // 2
    virtual bool IsOuterAlive();                                              // 3
    virtual void UpdateSequences(CStudioHeader* hdr);                         // 4
    // The activity the main sequence should show.
    virtual int32_t MainActivity() = 0;  // 5
    // The sequence of an aim layer pair, or -1; may change the cycle and the
    // aim weight (1 on entry).
    virtual int32_t AimLayerSequence(float* cycle, float* aimWeight, bool standing) = 0;  // 6
    virtual bool WantsIdleLayer() { return true; }                                        // 7
    virtual bool IsMovingActivity();                                                      // 8
    // The value set; 0 when the model has no "body_yaw".
    virtual float SetBodyYawPose(float value);          // 9
    virtual bool ScalesPlaybackRate() { return true; }  // 10
    // The outer entity's current top ground speed, units/s.
    virtual float MaxGroundSpeed() = 0;                                                 // 11
    virtual void PrintStateOverlay(int32_t firstLine);                                  // 12
    virtual float MovementPlaybackRate(bool* isMoving);                                 // 13
    virtual int32_t MapActivity(int32_t activity) { return activity; }                  // 14
    virtual int32_t SelectSequenceForActivity(int32_t activity);                        // 15
    virtual int32_t CalcSequenceIndex(const char* format, ...) QM_PRINTF_FORMAT(2, 3);  // 16
    virtual void UpdateMovePoses(CStudioHeader* hdr);                                   // 17
    virtual void UpdateBodyPitch(CStudioHeader* hdr);                                   // 18
    virtual void UpdateFeetYaw();                                                       // 19
    virtual void StoreMaxGroundSpeed();                                                 // 20

    // ---- For subclasses ----
    C_BaseAnimatingOverlay* GetOuter() const { return m_pOuter; }
    void EstimateOuterVelocity(Vector& out) const;
    float OuterHorizontalSpeed() const;
    void SetOuterPoseParameter(int32_t index, float value);
    // The main sequence starts over now.
    void RestartMainCycle();
    float StoredMaxGroundSpeed() const { return m_flMaxGroundSpeed; }
    // Turns `yaw` towards `goal` by at most rate × dt degrees, slowing within
    // 45 degrees of it, and at once to within `tolerance` of it. 0 reached,
    // 1 turned positive, 2 turned negative. Always leaves `yaw` normalised.
    static int32_t ApproachYaw(float goal, float rate, float tolerance, float dt, float& yaw);
    void UpdateGaitYaw();
    // Copies the two oldest records of `list` into layers first and first+1.
    void BlendLayerSequence(float cycle, int32_t firstLayer, bool standing, SequenceTransitionList& list,
                            float weightScale);
    // Layer `first` takes what layers first+1..first+count-1 leave of 1; a
    // near-full layer switches the ones before it off.
    void NormalizeLayerWeights(int32_t first, int32_t count);

    // The config and what the debug view reads.
    const AnimStateConfig& Config() const { return m_Config; }
    float GaitYaw() const { return m_flGaitYaw; }
    float EyeYaw() const { return m_flEyeYaw; }
    float EyePitch() const { return m_flEyePitch; }
    float GoalFeetYaw() const { return m_flGoalFeetYaw; }
    float CurrentFeetYaw() const { return m_flCurrentFeetYaw; }
    float LastTurnTime() const { return m_flLastTurnTime; }
    int32_t CurrentMainActivity() const { return m_eCurrentMainSequenceActivity; }
    float LastMoveX() const { return m_flLastMoveX; }
    float LastMoveY() const { return m_flLastMoveY; }
    const SequenceTransitionList& StandingAimList() const { return m_StandingAimList; }
    const SequenceTransitionList& MovingAimList() const { return m_MovingAimList; }

protected:
    // Feet state the subclasses and tests may seed.
    void SetFeetYaws(float goal, float current, float lastTurnTime) {
        m_flGoalFeetYaw = goal;
        m_flCurrentFeetYaw = current;
        m_flLastTurnTime = lastTurnTime;
    }
    // Picks the main activity's sequence, restarting it on a change; a state
    // that replaces UpdateSequences still runs it first.
    void UpdateMainSequence();
    // The aim layers' transition lists, for a state that fills the layers
    // itself.
    SequenceTransitionList& StandingAimListForUpdate() { return m_StandingAimList; }
    SequenceTransitionList& MovingAimListForUpdate() { return m_MovingAimList; }

private:
    void UpdateAimLayers();
    // Header, overlay and footer of the debug view, when this state's
    // entity is the one asked for (baseplayeranimstate_debug.cpp).
    void ShowDebugOutput();
    void PrintStateBlock(int32_t firstLine);

    // ---- Fields, in this order ----
    AnimStateConfig m_Config;
    C_BaseAnimatingOverlay* m_pOuter = nullptr;  // borrowed; null until Init
    float m_flEyeYaw = 0.0f;                     // degrees, -180..180
    float m_flEyePitch = 0.0f;                   // degrees, -180..180
    float m_flGoalFeetYaw = 0.0f;                // degrees
    float m_flCurrentFeetYaw = 0.0f;             // degrees
    bool m_bFirstUpdateDone = false;
    float m_flLastTurnTime = 0.0f;    // game seconds at which the feet last turned
    QAngle m_angRender;               // drawn at (0, feet yaw, 0)
    float m_flMaxGroundSpeed = 0.0f;  // units/s
    float m_flLastResetTime = 0.0f;   // game seconds
    int32_t m_iCachedIdleSequence = -1;
    int32_t m_iCachedCrouchIdleSequence = -1;
    int32_t m_eCurrentMainSequenceActivity = 1;  // ACT_IDLE
    float m_flGaitYaw = 0.0f;                    // degrees, direction of horizontal movement
    float m_flLastMoveX = 0.0f;
    float m_flLastMoveY = 0.0f;
    SequenceTransitionList m_StandingAimList;  // aim layers 1-2
    SequenceTransitionList m_MovingAimList;    // aim layers 3-4
};

// What the last update of any state set, for the debug view.
struct AnimStateDebugValues {
    float bodyYaw = 0.0f;
    float bodyPitch = 0.0f;
    float moveYaw = 0.0f;
};
extern AnimStateDebugValues g_AnimStateDebug;

// ---- Debug output (baseplayeranimstate_debug.cpp) ----
// Formats into 4096 characters; "cl_showanimstate_log" 1 or 3 prints it to
// the console, above 1 appends it to "AnimStateClient.log".
void AnimStateLog(const char* format, ...) QM_PRINTF_FORMAT(1, 2);
// The text on screen at that line, then through AnimStateLog with a newline.
void AnimStateLogLine(int32_t line, const char* format, ...) QM_PRINTF_FORMAT(2, 3);
// Closes the log file through the file system that opened it (module
// shutdown, and tests that swap engines).
void AnimStateLog_CloseFile();
