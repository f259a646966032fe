// The two radial menus a living player opens from key bindings: the
// structure menu, from which a worker buys one of its team's six structures
// or buys or deletes a pheromone, and the call menu, from which any player
// calls team mates for help, to attack or to meet. Both answer the server
// with an impulse.
#pragma once
#include <cstdint>

#include "game/ui/pheromonemenu.h"

namespace qm::dialog {

class buy_structure : public pheromone {
public:
    static constexpr int32_t kItems = 9;
    // Items 0..5 are the structures; then these three.
    static constexpr int32_t kDeleteItem = 6;
    static constexpr int32_t kCancelItem = 7;
    static constexpr int32_t kBuyPheromoneItem = 8;
    // The server refuses to let a player keep more pheromones than this
    // down at once, so deleting is offered only below it.
    static constexpr int32_t kMaxPheromonesInUse = 50;
    // Characters of the resource and pheromone labels, terminator excluded.
    static constexpr int32_t kLabelChars = 127;

    explicit buy_structure(IViewPort* viewport);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // The radial menu's scheme, then every item at its home and place.
    void ApplyScheme(tessel::IScheme* scheme) override;
    // The radial menu's background, then the items.
    void PaintBackground() override;
    // Digits 1..9 choose items 0..8 (whether enabled or not).
    void HandleKeyCodePressed(int32_t code) override;

    const char* viewport_name() override { return "buy_structure"; }
    // The radial menu's, the items' think, then the enabling rules.
    void Update() override;
    // Team colours, titles, help lines and icons of the local player's team.
    void update_if_shown() override;
    void on_state_changed(int32_t state) override;
    void on_pheromone_pressed(control::pheromone* item) override;

    // Chooses a visible item (enabled or not): sends its impulse, unless it
    // is the cancel item, and starts the close. False for a hidden item.
    bool select(int32_t index);

    control::pheromone& item(int32_t index) { return m_items[index]; }

private:
    static const char* ClassName() { return "buy_structure"; }
    void ApplyEnabling();

    control::pheromone m_items[kItems];
};

class call_menu : public pheromone {
public:
    static constexpr int32_t kItems = 4;
    static constexpr int32_t kCancelItem = 3;
    // The lowest player status (life stage) that may call: a larva or later.
    static constexpr int32_t kMinStatus = 4;
    static constexpr int32_t kLabelChars = 127;

    explicit call_menu(IViewPort* viewport);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void PaintBackground() override;
    // Digits 1..4 choose items 0..3.
    void HandleKeyCodePressed(int32_t code) override;

    const char* viewport_name() override { return "call_menu"; }
    // Opens only for a local player of status 4 or more; hiding always works.
    void ShowPanel(bool state) override;
    // The radial menu's, the items' think, the warning delay and the
    // enabling of the three calls.
    void Update() override;
    void update_if_shown() override;
    void on_state_changed(int32_t state) override;
    void on_pheromone_pressed(control::pheromone* item) override;

    // Chooses an enabled item: sends its impulse, unless it is the cancel
    // item, and starts the close. False for a disabled item.
    bool select(int32_t index);

    control::pheromone& item(int32_t index) { return m_items[index]; }

private:
    static const char* ClassName() { return "call_menu"; }

    control::pheromone m_items[kItems];
};

}  // namespace qm::dialog
