// The game's slider: the toolkit slider that also knows whether the user is
// dragging it with the left button, so an owner that moves the slider from
// outside (a song's position) leaves it alone while the user holds it.
#pragma once

#include "tessel/slider.h"

namespace qm::control {

class slider : public tessel::Slider {
public:
    slider(tessel::Panel* parent, const char* name);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // The base reaction first; then the left button (code 0) alone starts
    // or ends the drag.
    void HandleMousePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;

    bool is_dragging() const { return m_dragging; }

private:
    bool m_dragging = false;
};

}  // namespace qm::control
