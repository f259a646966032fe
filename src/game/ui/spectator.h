// What a watching player sees and handles: the spectator bar ("specgui":
// the watched player's name and state in the team's colour, and the game
// time) and the spectator menu ("specmenu": a player chooser, a view-mode
// chooser and a settings chooser filled from the game's command-menu files,
// and previous/next buttons). The console commands "spec_next",
// "spec_prev", "spec_mode" and "spec_player" live with them.
#pragma once
#include <cstdint>

#include "game/singleton.h"
#include "game/ui/dialog.h"

class CommandMenu;

namespace tessel {
class Button;
class ComboBox;
class Label;
}  // namespace tessel

namespace qm::dialog {

class spectator : public dialog, public common::singleton<spectator> {
public:
    // Seconds of game time between refreshes while shown.
    static constexpr float kUpdateSeconds = 0.25f;
    // Wide characters of the watched player's name and of the bar's text.
    static constexpr int32_t kNameChars = 128;
    static constexpr int32_t kTextChars = 160;

    explicit spectator(IViewPort* viewport);
    ~spectator() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    // Escape is swallowed: the bar is not a menu to close.
    void HandleKeyCodePressed(int32_t code) override;

    // ---- IViewPortPanel ----
    const char* viewport_name() override { return "specgui"; }
    void SetData(KeyValues*) override {}
    void Reset() override {}
    void Update() override;
    bool NeedsUpdate() override;
    // The dialog's showing, but the bar never takes keys or the mouse.
    void ShowPanel(bool state) override;

    tessel::Label* player_label() const { return m_player_label; }
    float next_update() const { return m_next_update; }
    // The text the last update showed (empty when nobody is watched).
    const char16_t* text() const { return m_text; }

private:
    static const char* SpectatorClassName() { return "spectator"; }

    tessel::Label* m_player_label;  // child
    float m_next_update = 0.0f;     // game time
    char16_t m_text[kTextChars] = {};
};

class spectator_menu : public dialog, public common::singleton<spectator_menu> {
public:
    // The two command-menu files the choosers' menus are filled from.
    static constexpr const char* kModesFile = "resource/menu/spectator_modes.res";
    static constexpr const char* kOptionsFile = "resource/menu/spectator_menu.res";
    static constexpr int32_t kChooserLines = 10;

    explicit spectator_menu(IViewPort* viewport);
    ~spectator_menu() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    // "specnext" and "specprev" step through the players; others are ignored.
    void Command(const char* command) override;
    // Escape or the key bound to "duck" closes the menu.
    void HandleKeyCodePressed(int32_t code) override;

    // ---- IViewPortPanel ----
    const char* viewport_name() override { return "specmenu"; }
    void SetData(KeyValues*) override {}
    // Empties the player chooser.
    void Reset() override;
    // Lists every connected, living player but the local one.
    void Update() override;

    // Shows that text in the player chooser unless it shows it already.
    void select_player_text(const char16_t* text);

    tessel::ComboBox* player_combo() const { return m_player_combo; }
    tessel::ComboBox* view_combo() const { return m_view_combo; }
    tessel::ComboBox* settings_combo() const { return m_settings_combo; }
    CommandMenu* modes_menu() const { return m_modes_menu; }
    CommandMenu* options_menu() const { return m_options_menu; }

    // "TextChanged" from one of the choosers.
    void on_text_changed(void* sender);

private:
    static const char* SpectatorMenuClassName() { return "spectator_menu"; }

    tessel::Button* m_previous;  // children, deleted with the menu
    tessel::Button* m_next;
    tessel::ComboBox* m_player_combo;
    tessel::ComboBox* m_view_combo;
    tessel::ComboBox* m_settings_combo;
    CommandMenu* m_modes_menu;    // the view chooser's menu
    CommandMenu* m_options_menu;  // the settings chooser's menu
};

}  // namespace qm::dialog
