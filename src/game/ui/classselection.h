// The caste menu: after joining a team the player picks one of seven castes,
// each item with a turning model of the caste beside it, the player's
// resources and a countdown that picks the soldier. What may be chosen
// follows the team's upgrade level, the resources, the game mode and the
// number of queens the team already has.
#pragma once
#include <cstdint>

#include "game/ui/pheromonemenu.h"

namespace qm::control {
class render;
}

namespace qm::dialog {

class class_selection : public pheromone {
public:
    static constexpr int32_t kItems = 7;
    // The impulse of item 0; item i sends this plus i.
    static constexpr int32_t kFirstImpulse = 230;
    // Seconds before the soldier is chosen.
    static constexpr float kTimeoutSeconds = 10.0f;
    // The status at which the menu may show.
    static constexpr int32_t kShowStatus = 2;
    // Item indexes the rules name.
    static constexpr int32_t kSoldier = 1;
    static constexpr int32_t kHeavySoldier = 5;
    static constexpr int32_t kQueen = 6;
    // What the heavy soldier and the queen cost, the levels they need and
    // the most queens a team may have.
    static constexpr int32_t kHeavyLevel = 3;
    static constexpr int32_t kHeavyResources = 80;
    static constexpr int32_t kQueenLevel = 4;
    static constexpr int32_t kQueenResources = 100;
    static constexpr int32_t kMaxQueens = 3;

    explicit class_selection(IViewPort* viewport);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void PaintBackground() override;
    // Digits 1-7 choose; 0 and Escape close without choosing.
    void HandleKeyCodePressed(int32_t code) override;

    const char* viewport_name() override { return "class"; }
    // Shows only for a local player of status 2.
    void ShowPanel(bool state) override;
    // The previews follow their items, the countdown runs and the castes
    // are enabled by the team's state; nothing while no game runs.
    void Update() override;
    // Shown: the countdown, titles, help lines and models of the player's
    // team. Hidden: the models go.
    void update_if_shown() override;
    void on_state_changed(int32_t state) override;
    void on_pheromone_pressed(control::pheromone* item) override;

    // An enabled caste's impulse goes to the server and the menu closes;
    // false for a disabled one or an index outside the seven.
    virtual bool select(int32_t index);

    float timeout() const { return m_timeout; }
    control::pheromone& item(int32_t index) { return m_items[index]; }
    control::render* preview(int32_t index) const { return m_previews[index]; }

private:
    static const char* ClassSelectionClassName() { return "class_selection"; }
    // "Button" and "Click" (the previews').
    void on_index_message(int32_t index);

    control::pheromone m_items[kItems]{
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}};
    float m_timeout = -1.0f;                   // game time of the automatic choice; -1 once it fired
    control::render* m_previews[kItems] = {};  // children "class1".."class7": the panel tree deletes them
};

}  // namespace qm::dialog
