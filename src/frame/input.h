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

    // The command ring slot of a number; null for a negative number or
    // before Init.
    CUserCmd* RingSlot(int32_t sequenceNumber);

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
