// What the view code and the particle drawing ask of the client's mode and
// input. They sit below the frame driver, so they reach it through this
// interface rather than the client mode's and input's headers; without an
// active client mode or input the answers are those of none (draw the view
// model and particles, the default view-model field of view, no movement).
#pragma once
#include <cstdint>

struct ViewSetup;
struct Vector;

class IViewClient {
public:
    virtual void PreRender(ViewSetup& view) = 0;
    virtual void AdjustViewportRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    virtual bool DrawsViewModel() = 0;
    virtual bool DrawsParticles() = 0;
    virtual void FinishRender() = 0;
    virtual void PostRenderGui() = 0;
    virtual void AdjustView(ViewSetup& view) = 0;
    virtual float ViewModelFieldOfView() = 0;  // degrees

    virtual void GatherMouseMotion() = 0;
    // The free-flight keys as shares of a full press (forward less back,
    // right less left); false without input.
    virtual bool FreeFlightKeys(float& ahead, float& side) = 0;
    // Whether the last command moved forward or back at full forward speed.
    virtual bool MovingAtFullForwardSpeed() = 0;
    // The input's camera switches, for the player's own camera rules;
    // nothing without input.
    virtual void CameraToThirdPerson() = 0;
    virtual void CameraToFirstPerson() = 0;
    // The client mode's permission to draw detail props; true without one.
    virtual bool DrawsDetailObjects() = 0;
    // The client mode's permission to draw fog; true without one.
    virtual bool DrawsFog() = 0;
    // Keeps the material loaded for the level (the client's precache list).
    virtual void PrecacheMaterial(const char* name) = 0;
    // The input's third-person camera as (pitch, yaw, distance); false, and
    // the offset untouched, without input.
    virtual bool CameraOffset(Vector& offset) = 0;

protected:
    ~IViewClient() = default;
};

// The frame driver's answer, asked at each call.
IViewClient& ViewClient();
