// The model preview: a button that shows a live, turning 3D model (the
// caste previews of the class selection). The panel owns a client-side
// animated entity the world renderer never draws; each paint pushes a view
// of its own onto the engine's render view and draws the model into the
// panel's rectangle, and each think turns it and moves its animation on.
#pragma once
#include <cstdint>

#include "math/mathlib.h"
#include "math/vector.h"
#include "render/viewsetup.h"
#include "tessel/button.h"

class C_BaseAnimating;

namespace qm::control {

class render : public tessel::Button {
public:
    // The preview's camera looks along +x from this far behind the model.
    static constexpr float kCameraBack = -100.0f;
    static constexpr float kFieldOfView = 75.0f;  // degrees, also for the view model
    static constexpr float kNearPlane = 0.01f;
    static constexpr float kFarPlane = 2000.0f;

    render(tessel::Panel* parent, const char* name);
    ~render() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void Paint() override;
    void RunFrame() override;

    // Removes the current model; with a name, makes a client-side model of
    // it (the name is kept, not copied: the caller's text must outlive the
    // preview). The name is only looked up as a model; one the engine does
    // not know leaves the preview without a model.
    void set_model(const char* model_name);
    void set_camera(float x, float y, float z) { m_camera = Vector(x, y, z); }
    // Degrees per second, pitch, yaw and roll.
    void set_spin(float pitch, float yaw, float roll) { m_spin = Vector(pitch, yaw, roll); }
    // One of the model's sequences for the activity, chosen by weight, from
    // its start; nothing when the model has none for it.
    void set_activity(int32_t activity);

    C_BaseAnimating* model() const { return m_model; }
    const char* model_name() const { return m_model_name; }
    const Vector& camera() const { return m_camera; }
    const Vector& spin() const { return m_spin; }
    const ViewSetup& view() const { return m_view; }

private:
    void remove_model();
    // Whether the model could be drawn, apart from its being hidden from
    // the world renderer.
    bool model_drawable() const;
    // A short light where the local player's surroundings let the model be
    // seen, brighter the darker the place.
    void light_model();

    const char* m_model_name = nullptr;  // the caller's
    Vector m_spin;                       // degrees per second
    ViewSetup m_view;
    Vector m_camera{kCameraBack, 0.0f, 0.0f};
    C_BaseAnimating* m_model = nullptr;  // owned; a client-side entity
    Plane m_frustum[6];
};

}  // namespace qm::control
