// The window of the game's free-standing dialogs (the credits, the music
// player and its play list): a movable toolkit frame in the engine's own
// look that the viewport shows and hides by name like its menus. Shown, it
// hangs under the engine's outermost GUI panel rather than the client's
// root, so it stays up over the engine's own menus. Escape hides it; the key
// bound to the score board opens the score board from it.
#pragma once
#include <cstdint>

#include "game/ui/dialog.h"
#include "tessel/frame.h"

namespace qm::dialog {

class zentra : public tessel::Frame, public viewport_panel {
public:
    // The scheme every such dialog is drawn with.
    static constexpr const char* kSchemeName = "ZentraScheme";

    // Hidden and parentless until the viewport takes it; `panel_name` is
    // both the toolkit's and the viewport's name.
    explicit zentra(const char* panel_name);
    ~zentra() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    // The frame's close, and the dialog hidden without mouse input.
    void Close() override;
    // Escape hides; the score-board key shows "scores".
    void HandleKeyCodePressed(int32_t code) override;

    // ---- IViewPortPanel ----
    const char* viewport_name() override { return tessel::Panel::GetName(); }
    void SetData(KeyValues*) override {}
    void Reset() override {}
    void Update() override {}
    // The viewport's think closes these dialogs once a game runs, and only
    // looks at panels that ask for updates.
    bool NeedsUpdate() override { return true; }
    bool HasInputElements() override { return true; }
    // Showing a dialog already in the asked state only runs the hook.
    void ShowPanel(bool state) override;
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    // Runs after every show or hide request; empty here.
    virtual void on_visibility_changed() {}

    int32_t scores_key() const { return m_scores_key; }

private:
    static const char* ZentraClassName() { return "zentra"; }

    int32_t m_scores_key = 0;  // key bound to "show_scores" at the last showing; 0: none
};

}  // namespace qm::dialog
