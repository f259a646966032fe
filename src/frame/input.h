// The input object: key buttons, mouse and joystick, and the user commands
// built from them. Code reaches it only through the module-wide `input`
// pointer, which the game points at its own subclass.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "frame/kbutton.h"
#include "frame/usercmd.h"
#include "math/vector.h"

class CBitStreamReader;
class CBitStreamWriter;
class C_BaseEntity;
class ConVar;

// ---- Mouse and joystick: records ----

// How one joystick axis feeds the command.
struct JoystickAxis {
    int32_t mapping = 0;   // game axis: 0 none, 1 forward, 2 look, 3 side, 4 turn
    int32_t relative = 0;  // 0: the stick's position sets a rate; 16: the reading is itself a delta
};

// The joystick's axes X, Y, Z, R, U, V; the input system numbers them 3 to 8.
constexpr int32_t JOYSTICK_AXIS_COUNT = 6;
constexpr int32_t JOYSTICK_FIRST_AXIS_CODE = 3;
// Mouse button i reaches the engine as key code 241 + i.
constexpr int32_t MOUSE_FIRST_KEY_CODE = 241;
constexpr int32_t MOUSE_BUTTON_COUNT = 5;

// ---- end of mouse and joystick records ----

// Commands kept for look-up by sequence number: prediction can look back at
// most this far.
constexpr int32_t MULTIPLAYER_BACKUP = 90;

class IInput {
public:
    virtual ~IInput() = default;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual int32_t CollectButtonBits(bool reset) = 0;
    virtual void BuildUserCommand(int32_t sequenceNumber, float frameTime, bool active) = 0;
    virtual void SampleBetweenCommands(float frameTime, bool active) = 0;
    virtual bool WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to,
                                       bool isNewCommand) = 0;
    virtual void EncodeUserCommand(CBitStreamWriter* writer, int32_t sequenceNumber) = 0;
    virtual void DecodeUserCommand(CBitStreamReader* reader, int32_t sequenceNumber) = 0;
    virtual CUserCmd* FindUserCommand(int32_t sequenceNumber) = 0;
    virtual void SelectWeapon(C_BaseEntity* weapon) = 0;
    virtual float KeyFraction(KeyButtonState* button) = 0;
    virtual int32_t HandleKeyEvent(int32_t down, int32_t keyCode, const char* binding) = 0;
    virtual KeyButtonState* FindKeyButton(const char* name) = 0;
    virtual void ApplyJoystickSettings() = 0;
    virtual void GatherMouseMotion() = 0;
    virtual void MouseButtonsEvent(int32_t buttonMask) = 0;
    virtual void EngageMouse() = 0;
    virtual void DisengageMouse() = 0;
    virtual void ClearMouseStates() = 0;
    virtual float LookSpringValue() = 0;
    virtual void CursorScreenPosition(int32_t* x, int32_t* y, int32_t* unclampedX, int32_t* unclampedY) = 0;
    virtual void SetCursorScreenPosition(int32_t x, int32_t y) = 0;
    virtual void RecentreCursor() = 0;
    virtual float LastForwardMove() = 0;
    virtual void UpdateCamera() = 0;
    virtual bool InThirdPerson() = 0;
    virtual void CameraOffset(Vector& offset) = 0;
    virtual void EnterThirdPerson() = 0;
    virtual void EnterFirstPerson() = 0;
    virtual void BeginCameraMouseMove() = 0;
    virtual void EndCameraMouseMove() = 0;
    virtual void BeginCameraDistance() = 0;
    virtual void EndCameraDistance() = 0;
    virtual bool CameraHasMouse() = 0;
    virtual void EnterOrthographic() = 0;
    virtual bool InOrthographic() = 0;
    virtual void OrthographicExtent(float& width, float& height) = 0;
    virtual void OnLevelStart() = 0;
    virtual void SuppressButtons(int32_t bits) = 0;
    virtual void TurnFromKeys(float frameTime) = 0;
    virtual void ClampViewAngles(QAngle& angles) = 0;
    virtual void PitchFromKeys(float speed, QAngle& angles) = 0;
    virtual void YawFromKeys(float speed, QAngle& angles) = 0;
    virtual void ApplyMouseDelta(QAngle& angles, CUserCmd* cmd, float dx, float dy) = 0;
};

class CInput : public IInput {
public:
    CInput() = default;
    ~CInput() override;
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    void Init() override;
    void Shutdown() override;
    int32_t CollectButtonBits(bool reset) override;
    void BuildUserCommand(int32_t sequenceNumber, float frameTime, bool active) override;
    void SampleBetweenCommands(float frameTime, bool active) override;
    bool WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to,
                               bool isNewCommand) override;
    void EncodeUserCommand(CBitStreamWriter* writer, int32_t sequenceNumber) override;
    void DecodeUserCommand(CBitStreamReader* reader, int32_t sequenceNumber) override;
    CUserCmd* FindUserCommand(int32_t sequenceNumber) override;
    void SelectWeapon(C_BaseEntity* weapon) override;
    // The weapon the next user command asks for; invalid for none.
    const EHandle& PendingWeapon() const { return m_hPendingWeapon; }
    float KeyFraction(KeyButtonState* button) override;
    int32_t HandleKeyEvent(int32_t down, int32_t keyCode, const char* binding) override;
    KeyButtonState* FindKeyButton(const char* name) override;
    void ApplyJoystickSettings() override;
    void GatherMouseMotion() override;
    void MouseButtonsEvent(int32_t buttonMask) override;
    void EngageMouse() override;
    void DisengageMouse() override;
    void ClearMouseStates() override;
    float LookSpringValue() override;
    void CursorScreenPosition(int32_t* x, int32_t* y, int32_t* unclampedX, int32_t* unclampedY) override;
    void SetCursorScreenPosition(int32_t x, int32_t y) override;
    void RecentreCursor() override;
    float LastForwardMove() override { return m_flLastForwardMove; }
    void UpdateCamera() override;
    bool InThirdPerson() override { return m_fCameraInThirdPerson; }
    void CameraOffset(Vector& offset) override { offset = m_vecCameraOffset; }
    void EnterThirdPerson() override;
    void EnterFirstPerson() override;
    void BeginCameraMouseMove() override;
    void EndCameraMouseMove() override;
    void BeginCameraDistance() override;
    void EndCameraDistance() override;
    bool CameraHasMouse() override { return m_fCameraInterceptingMouse; }
    void EnterOrthographic() override;
    bool InOrthographic() override { return m_fOrthographic; }
    void OrthographicExtent(float& width, float& height) override;
    void OnLevelStart() override {}
    void SuppressButtons(int32_t bits) override;
    void TurnFromKeys(float frameTime) override;
    void ClampViewAngles(QAngle& angles) override;
    void PitchFromKeys(float speed, QAngle& angles) override;
    void YawFromKeys(float speed, QAngle& angles) override;
    void ApplyMouseDelta(QAngle& angles, CUserCmd* cmd, float dx, float dy) override;

    // Key-driven moves, added to the command being built.
    void SideMoveFromKeys(CUserCmd* cmd);
    void UpMoveFromKeys(CUserCmd* cmd);
    void ForwardMoveFromKeys(CUserCmd* cmd);

protected:
    struct NamedKey;

    void RegisterNamedKeys();
    void AddNamedKey(const char* name, KeyButtonState* button);
    void FreeNamedKeys();

    // Mouse and joystick steps of command building.
    void InitMouse();
    void MouseLook(CUserCmd* cmd);
    void ApplyJoystick(CUserCmd* cmd, float frameTime);
    void TakeMouseAccumulation(float* x, float* y);

    // ---- Mouse and joystick: steps ----
    // Forces changed "m_mouseaccel1/2" and "m_mousespeed" on the system.
    void SyncMouseParameters();
    // Averages with the previous sample when "m_filter" is on.
    void FilterMouseDelta(float x, float y, float* outX, float* outY);
    // Sensitivity, or the custom acceleration curve.
    void ScaleMouseDelta(float* x, float* y);
    void ScreenCentre(int32_t* x, int32_t* y);
    void CursorPosition(int32_t* x, int32_t* y);
    // Writes the saved system mouse settings back when a write of ours
    // succeeded since they were read.
    void RestoreMouseParameters();
    // ---- end of mouse and joystick steps ----

    // The command ring slot of a number; null for a negative number or
    // before Init.
    CUserCmd* RingSlot(int32_t sequenceNumber);

    // Camera steps (input_camera.cpp): reads the cursor into both pairs of
    // camera cursor positions.
    void RecordCameraCursor();

    bool m_fMouseAvailable = false;
    bool m_fMouseActive = false;
    bool m_fJoystickSettingsApplied = false;
    int32_t m_nMouseButtonCount = 0;
    int32_t m_nMouseButtonState = 0;
    float m_flAccumulatedMouseX = 0.0f;
    float m_flAccumulatedMouseY = 0.0f;
    float m_flPreviousMouseX = 0.0f;
    float m_flPreviousMouseY = 0.0f;
    bool m_fMouseParmsSet = false;
    int32_t m_rgSavedMouseParms[3] = {0, 0, 0};
    int32_t m_rgForcedMouseParms[3] = {0, 0, 0};
    bool m_rgMouseParmsForce[3] = {false, false, false};
    bool m_fMouseParmsRead = false;
    // ---- Mouse and joystick: fields ----
    JoystickAxis m_rgJoystickAxes[JOYSTICK_AXIS_COUNT];
    // Some write of the forced settings succeeded and the saved ones are
    // not back yet. Kept apart from the parameters-set flag, which a later
    // failed write clears, so the user's settings are always restored.
    bool m_fMouseParmsModified = false;
    // Cleared by an input that takes no joystick: its step then reads
    // nothing and moves neither the view nor the player.
    bool m_fJoystickSteers = true;
    // ---- end of mouse and joystick fields ----
    NamedKey* m_pKeys = nullptr;
    bool m_fCameraInterceptingMouse = false;
    bool m_fCameraInThirdPerson = false;
    bool m_fCameraMovingWithMouse = false;
    Vector m_vecCameraOffset;  // pitch, yaw, distance
    bool m_fCameraDistanceMove = false;
    int32_t m_nCameraCursor[4] = {0, 0, 0, 0};  // scaled x, y, then raw x, y
    bool m_fOrthographic = false;
    float m_flLastForwardMove = 0.0f;
    CUserCmd* m_pCommands = nullptr;
    EHandle m_hPendingWeapon;

    // Camera state beyond the fields above: the engine's "sv_cheats",
    // borrowed from the engine's console once found.
    const ConVar* m_pCheatsVar = nullptr;
};

extern CInput* input;

// "sv_noclipduringpause": input is gathered even while the engine calls the
// game inactive.
extern ConVar sv_noclipduringpause;
// Mouse look: while on, the pitch keys and "force_centerview" do nothing.
extern ConVar cl_mouselook;
// The joystick's master switch; it also makes forward and back moves set
// their button bits.
extern ConVar joystick;

// ---- Mouse and joystick: console variables ----
extern ConVar sensitivity, m_pitch, m_yaw, m_side, m_forward, m_filter, m_customaccel, m_customaccel_scale,
    m_customaccel_max, m_customaccel_exponent, m_mouseaccel1, m_mouseaccel2, m_mousespeed, cl_mouseenable,
    lookstrafe;
extern ConVar joy_name, joy_advanced, joy_advaxisx, joy_advaxisy, joy_advaxisz, joy_advaxisr, joy_advaxisu,
    joy_advaxisv, joy_forwardthreshold, joy_sidethreshold, joy_pitchthreshold, joy_yawthreshold,
    joy_forwardsensitivity, joy_sidesensitivity, joy_pitchsensitivity, joy_yawsensitivity, joy_response_move,
    joy_response_look, joy_lowend, joy_lowmap, joy_accelscale, joy_autoaimdampenrange, joy_autoaimdampen,
    joy_diagonalpov, joy_display_input, joy_wingmanwarrior_turnhack, joy_autosprint, lookspring;

// Joystick response curves. Fractions of full travel in, -1..1.
// 1 quadratic, 2 cubic, 3 quadratic with a boost at the end; else linear.
float Joystick_ResponseCurve(int32_t mode, float value);
// The reading beyond the dead zone (threshold in raw units) as a fraction
// of the travel left; 0 inside it.
float Joystick_AxisFraction(float value, float threshold);
// Look curve with acceleration past "joy_lowend"; index 0 pitch, 1 yaw.
float Joystick_LookCurve(int32_t index, float value);
// The look-acceleration state of pitch (0) and yaw (1), 0..1.
extern float g_rgJoystickLookAccel[2];

// A float truncated toward zero into a command's 16-bit mouse field:
// saturates at the ends, NaN gives 0.
int16_t Input_TruncateToShort(float value);
// ---- end of mouse and joystick console variables ----
