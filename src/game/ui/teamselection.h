// The team menu: join the ants, termites or wasps, watch as a spectator, let
// the server choose, or cancel. Six items fly in round the centre; below the
// title stands the current map's description, read from the map's text
// file. The choice goes to the server when the menu hides.
#pragma once
#include <cstdint>

#include "game/ui/pheromonemenu.h"

namespace tessel {
class RichText;
}

namespace qm::dialog {

class team_selection : public pheromone {
public:
    static constexpr int32_t kItems = 6;
    // The index of "cancel": nothing is sent for it.
    static constexpr int32_t kCancel = 5;
    // The largest part of a map text file that is read: a description is a
    // page, and the buffer is allocated from the file's own size.
    static constexpr int32_t kMaxMapTextBytes = 64 * 1024;

    explicit team_selection(IViewPort* viewport);

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // After the menu's: every item at its home point, sized and coloured.
    void ApplyScheme(tessel::IScheme* scheme) override;
    void PaintBackground() override;
    // Digits 1-3 the teams, 4 automatic, 5 spectator; 0 and Escape cancel.
    void HandleKeyCodePressed(int32_t code) override;

    const char* viewport_name() override { return "team"; }
    void Update() override;
    // Shown: the map's description, the teams that may be joined, the
    // titles. Hidden: the command of the last choice goes to the server.
    void update_if_shown() override;
    void on_state_changed(int32_t state) override;
    void on_pheromone_pressed(control::pheromone* item) override;

    // An enabled item becomes the choice and the menu closes; a disabled
    // one (or an index outside the six) is ignored. Returns 0.
    virtual int32_t select(int32_t index);

    // Reads "maps/<level>.txt", else "maps/default.txt", into map_info and
    // sets the titles with the map's name.
    void load_map_info();

    int32_t chosen() const { return m_chosen; }
    control::pheromone& item(int32_t index) { return m_items[index]; }
    tessel::RichText* map_info() const { return m_map_info; }

private:
    static const char* TeamSelectionClassName() { return "team_selection"; }
    // The layout's "TeamButton" message.
    void on_team_button(int32_t team);

    int32_t m_chosen = kCancel;  // kept between showings: every hiding sends it
    control::pheromone m_items[kItems]{
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr},
        {control::pheromone::kFlagMouse, nullptr}, {control::pheromone::kFlagMouse, nullptr}};
    tessel::RichText* m_map_info;  // child: the panel tree deletes it
};

}  // namespace qm::dialog
