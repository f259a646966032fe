// The queen menu: a player who must (re)appear picks one of the team's
// queens. Each queen has an item in a grid and, behind it while the menu is
// open, a live view of the queen from behind and above. Keys 1-9, 0 and a-f
// pick; a countdown picks the first queen.
#pragma once
#include <cstdint>

#include "game/ui/pheromonemenu.h"

namespace qm::dialog {

class queen_selection : public pheromone {
public:
    static constexpr int32_t kItems = 16;
    // The impulse of order index 0.
    static constexpr int32_t kFirstImpulse = 240;
    static constexpr float kTimeoutSeconds = 10.0f;
    // The status at which the menu may show.
    static constexpr int32_t kShowStatus = 1;
    // How fast an item whose queen turned up while the menu was open fades
    // in, seconds.
    static constexpr float kLateQueenOpenSeconds = 0.25f;

    explicit queen_selection(IViewPort* viewport);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // The menu's background, then (fully open only) the items and one view
    // per queen between the end and a new begin of the 2D view.
    void PaintBackground() override;
    // 1-9, 0, a-f pick their item; Escape closes.
    void HandleKeyCodePressed(int32_t code) override;

    const char* viewport_name() override { return "queen"; }
    // Shows only for a local player of status 1.
    void ShowPanel(bool state) override;
    void Update() override;
    void update_if_shown() override;
    void on_state_changed(int32_t state) override;
    void on_pheromone_pressed(control::pheromone* item) override;

    // An enabled item sends 240 plus its queen's order index (plus the item
    // index when it has no queen) and closes the menu; false when disabled,
    // outside the sixteen or without a local player.
    virtual bool select(int32_t index);

    // Titles the items of the team's queens, closes the others and, when
    // forced or when something changed, lays the grid out again.
    void arrange(bool force);

    float timeout() const { return m_timeout; }
    int32_t cell_width() const { return m_cell_width; }
    int32_t cell_height() const { return m_cell_height; }
    control::pheromone& item(int32_t index) { return m_items[index]; }

private:
    static const char* QueenSelectionClassName() { return "queen_selection"; }

    control::pheromone m_items[kItems]{
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr}};
    float m_timeout = -1.0f;   // game time of the automatic choice; -1 once it fired
    int32_t m_cell_width = 0;  // pixels, set by the arrangement
    int32_t m_cell_height = 0;
};

}  // namespace qm::dialog
