// The game's input: the base input object with the stick button that holds
// a player to walls, the game's own third-person camera, a view that can
// turn with the surface the player walks on, no joystick, and controls sent
// inverted while the player suffers certain damage effects.
#pragma once
#include "frame/input.h"
#include "game/player/third_person_camera.h"

class ConVar;

// Command bits of the game.
constexpr int32_t BTN_STICK = 0x2000000;  // "+stick": hold on to walls

// "+stick" and "-stick" press and release this.
extern KeyButtonState in_stick;
// Above 0 the keys and the mouse steer the view relative to the surface;
// at exactly 1 the view also turns with the surface.
extern ConVar cl_followsurface;

namespace qm::input {

class input : public CInput {
public:
    input();

    // ---- Overrides, in slot order ----
    int32_t CollectButtonBits(bool reset) override;
    bool WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to,
                               bool isNewCommand) override;
    void UpdateCamera() override;
    bool InThirdPerson() override { return m_camera.is_active(); }
    void CameraOffset(Vector& offset) override { offset = m_camera.angles(); }
    void EnterThirdPerson() override;
    void EnterFirstPerson() override;
    void BeginCameraMouseMove() override;
    void EndCameraMouseMove() override;
    void BeginCameraDistance() override;
    void EndCameraDistance() override;
    void EnterOrthographic() override;
    void TurnFromKeys(float frameTime) override;
    // The slot the base uses to hold the view's angles; the game holds none.
    void ClampViewAngles(QAngle&) override {}
    void ApplyMouseDelta(QAngle& angles, CUserCmd* cmd, float dx, float dy) override;

    // ---- Added after the base's last slot ----
    // The turn and look keys applied to the surface-relative angles.
    virtual void SurfaceYawFromKeys(float speed);
    virtual void SurfacePitchFromKeys(float speed);

    third_person_camera& camera() { return m_camera; }
    // Pitch, yaw and roll kept relative to the surface the player walks on.
    const QAngle& surface_angles() const { return m_surface_angles; }
    // The eased orientation of that surface, and the eased roll.
    const QAngle& surface_frame() const { return m_surface_frame; }
    float surface_roll() const { return m_surface_roll; }

private:
    // Whether the keys and the mouse steer the surface-relative angles.
    bool FollowsSurface();
    // Step 4 of the mouse: the view from the surface-relative angles.
    void ApplySurfaceView(QAngle& angles);

    // Per ring slot, the number of the command last written inverted there;
    // -1 for none.
    int32_t m_inverted_numbers[MULTIPLAYER_BACKUP];
    QAngle m_surface_angles;  // degrees: surface pitch, surface yaw, third angle
    QAngle m_surface_frame;   // degrees
    float m_surface_roll = 0.0f;
    third_person_camera m_camera{this};
};

}  // namespace qm::input
