// The spectator-TV camera. A spectator-TV client has no player of its own in
// the game: the broadcast's director sends game events that choose a fixed
// camera, a chase camera behind one or two players, a player's eyes, a camera
// man whose own view is shown, or free roaming. The camera keeps that state,
// answers the players' observer questions, computes the view and, during
// demo playback, moves the roaming camera from the viewer's commands.
#pragma once
#include <cstdint>

#include "engine/gameevents.h"
#include "math/vector.h"

class C_BaseEntity;
class CUserCmd;
class ConVar;

class C_QXTVCamera : public IGameEventListener2 {
public:
    // Observer modes the camera uses (the player's numbering).
    static constexpr int32_t kModeFixed = 2;
    static constexpr int32_t kModeInEye = 3;
    static constexpr int32_t kModeChase = 4;
    static constexpr int32_t kModeRoaming = 5;
    static constexpr int32_t kResetMode = kModeFixed;

    // The "qxtv_message" text, in characters, terminator included.
    static constexpr int32_t kMessageChars = 1024;

    C_QXTVCamera();
    // A static object: by module exit the engine's event manager may be gone,
    // so the destructor does not call it. The client's shutdown already
    // removed the registrations (Shutdown).
    ~C_QXTVCamera() override = default;

    // With the client mode's start-up: registers for the director's events
    // (once, however often it is called) and resets.
    void Init();
    // With the client mode's shutdown: the event manager must not keep a
    // listener that outlives the module.
    void Shutdown();
    // The reset state of every field except the last angle time.
    void Reset();

    // The camera man's observer mode when there is one, else the camera's.
    int32_t CurrentMode() const;
    void SwitchMode(int32_t mode) { m_nMode = mode; }
    // What the broadcast follows; null when nothing.
    C_BaseEntity* PrimaryTarget() const;
    // The player whose own view the broadcast shows; null when none.
    C_BaseEntity* CameraMan() const;

    void ChoosePrimaryTarget(int32_t index);
    // The next (or previous) player slot whose player is not observing.
    void StepToNextPlayer(bool backwards);

    // For the view renderer; the field of view is read for modes that keep
    // it and written by the others.
    void ComputeView(Vector& origin, QAngle& angles, float& fov);
    // At the end of every built user command: roaming during demo playback.
    void OnUserCommand(CUserCmd* command);

    // IGameEventListener2
    void FireGameEvent(IGameEvent* event) override;

    // ---- State, for the spectator interface and tests ----
    int32_t GetMode() const { return m_nMode; }
    int32_t CameraManIndex() const { return m_iCameraMan; }
    const Vector& GetOrigin() const { return m_vCamOrigin; }
    const QAngle& GetAngles() const { return m_aCamAngle; }
    const QAngle& ChaseOffsets() const { return m_aChaseOffset; }
    int32_t PrimaryTargetIndex() const { return m_iTarget1; }
    int32_t SecondaryTargetIndex() const { return m_iTarget2; }
    float GetFOV() const { return m_flFOV; }
    float ChaseHeightOffset() const { return m_flOffset; }
    float ChaseDistance() const { return m_flDistance; }
    float LastChaseDistance() const { return m_flLastDistance; }
    float ChaseTheta() const { return m_flTheta; }
    float ChasePhi() const { return m_flPhi; }
    float GetInertia() const { return m_flInertia; }
    float LastAngleTime() const { return m_flLastAngleUpdateTime; }
    bool IsListening() const { return m_bListening; }

private:
    void ComputeFixedView(Vector& origin, QAngle& angles, float& fov);
    void ComputeInEyeView(Vector& origin, QAngle& angles, float& fov);
    void ComputeChaseView(Vector& origin, QAngle& angles);
    void ComputeRoamingView(Vector& origin, QAngle& angles, float& fov);
    void SetCameraAngles(const QAngle& angles);
    void SmoothCameraAngles(const QAngle& goal);
    void ShowMessage(const char* text);

    // ---- Fields, in this order ----
    int32_t m_nMode;         // own observer mode
    int32_t m_iCameraMan;    // player index whose view is shown; 0 none
    Vector m_vCamOrigin;     // current camera position
    QAngle m_aCamAngle;      // current camera angles, degrees
    QAngle m_aChaseOffset;   // pitch, yaw, roll added to the chase direction, degrees
    int32_t m_iTarget1;      // entity followed or looked at; 0 none
    int32_t m_iTarget2;      // second entity of the chase camera; 0 none
    float m_flFOV;           // degrees
    float m_flOffset;        // units added to the target's eye height before tracing
    float m_flDistance;      // units: wanted distance behind the target
    float m_flLastDistance;  // units: distance used last frame
    float m_flTheta;         // degrees of yaw the director adds
    float m_flPhi;           // degrees of pitch the director adds
    float m_flInertia;       // angle smoothing rate, per second
    // Engine real time of the last angle change, seconds; -1 makes the next
    // smoothed change snap. Not reset.
    float m_flLastAngleUpdateTime;

    // Registered with the engine's event manager, from Init until Shutdown.
    bool m_bListening = false;
};

C_QXTVCamera* Get_QXTVCamera();

extern ConVar spec_autodirector;
