#include "game/ui/slider.h"

#include "tessel/messagemap.h"
#include "tessel/panelanimationvar.h"

namespace qm::control {

namespace {

// Qualified: the toolkit's own "Slider" maps answer the short name.
const char* GameSliderMapName() { return "qm::control::slider"; }

constexpr int32_t kLeftButton = 0;

}  // namespace

slider::slider(tessel::Panel* parent, const char* name) : tessel::Slider(parent, name) {}

tessel::MessageMap* slider::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(GameSliderMapName());
        tessel::LinkMessageMap(m, tessel::Slider::GetMessageMap(), &GameSliderMapName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* slider::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(GameSliderMapName());
        tessel::LinkAnimationMap(m, tessel::Slider::GetAnimationMap(), &GameSliderMapName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* slider::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(GameSliderMapName());
        tessel::LinkKeyBindingMap(m, tessel::Slider::GetKeyBindingMap(), &GameSliderMapName);
        return m;
    }();
    return map;
}

void slider::HandleMousePressed(int32_t code) {
    tessel::Slider::HandleMousePressed(code);
    if (code == kLeftButton) m_dragging = true;
}

void slider::HandleMouseReleased(int32_t code) {
    tessel::Slider::HandleMouseReleased(code);
    if (code == kLeftButton) m_dragging = false;
}

}  // namespace qm::control
