// The common frame of the game's full-screen menus: a borderless frame
// without a title bar that the viewport shows and hides by name. It carries
// two title labels across the top, a breathing game logo in the top-left
// corner, and hides the whole HUD while it is shown. Escape closes it; the
// key bound to the score board opens the score board from inside it.
#pragma once
#include <cstdint>

#include "game/ui/sprite.h"
#include "hud/baseviewport.h"
#include "tessel/frame.h"

class IViewPort;

namespace tessel {
class Label;
}

namespace qm::dialog {

// The viewport's name of a panel and the toolkit's name of the same panel
// are two operations of one signature; a game dialog answers "info" to the
// toolkit and its own name to the viewport, so the viewport's is renamed.
class viewport_panel : public IViewPortPanel {
public:
    const char* GetName() final { return viewport_name(); }
    // The name the viewport finds the panel by, compared exactly.
    virtual const char* viewport_name() = 0;
};

class dialog : public tessel::Frame, public viewport_panel {
public:
    // Texture of the logo in the top-left corner.
    static constexpr const char* kLogoTexture = "tessel/icons/qm";
    // The HUD hide bit every shown dialog sets (the HUD's "hide everything").
    static constexpr int32_t kHideHudBit = 4;
    // Bytes a wide title is turned into before it is looked up as a token.
    static constexpr int32_t kTitleLookupBytes = 1024;

    // Hidden, parentless until the viewport takes it; toolkit name "info".
    explicit dialog(IViewPort* viewport);
    ~dialog() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // The frame's scheme, then no border or title bar, the logo in the
    // corner and the two title labels along the top.
    void ApplyScheme(tessel::IScheme* scheme) override;
    // The frame's background, then the logo.
    void PaintBackground() override;
    // Game dialogs neither fade nor track the focus look.
    void RunDragFrame() override {}
    // Escape hides and closes; the score-board key opens the score board.
    void HandleKeyCodePressed(int32_t code) override;

    // ---- IViewPortPanel ----
    // The viewport's name (viewport_name), data, reset and update belong to
    // each menu; the toolkit's name is "info".
    bool NeedsUpdate() override { return false; }
    bool HasInputElements() override { return true; }
    // Showing activates the dialog and hides the HUD; hiding brings the HUD
    // back. Asking for the state it already has does nothing.
    void ShowPanel(bool state) override;
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    // ---- New virtual operations ----
    // Runs the update while shown; menus refresh their content here when
    // they open or close.
    virtual void update_if_shown();

    // The title goes on the frame and on title_left, the subtitle (or none)
    // on title_right, each localised when it is a token and shown as given
    // otherwise. title_right is shown exactly when a subtitle is given.
    void set_title(const char16_t* title, const char16_t* subtitle);
    void set_title(const char* title, const char* subtitle);
    // The direct child label of that name takes the text; null when there
    // is no such label.
    tessel::Label* set_label_text(const char* name, const char* text);
    tessel::Label* set_label_text(const char* name, const char16_t* text);
    void set_logo_shown(bool shown);

    int32_t scores_key() const { return m_scores_key; }
    IViewPort* viewport() const { return m_viewport; }
    tessel::Label* title_left() const { return m_title_left; }
    tessel::Label* title_right() const { return m_title_right; }
    control::sprite_fx& logo() { return m_logo; }

private:
    static const char* DialogClassName() { return "dialog"; }
    // Puts a looked-up title on a label (and, for the main title, the frame).
    void ApplyTitleText(tessel::Label* label, const char* narrow, bool frameToo);

    int32_t m_scores_key = 0;          // key bound to "show_scores" at the last showing; 0: none
    IViewPort* m_viewport;             // borrowed
    tessel::Label* m_title_left;       // child: the panel tree deletes it with the dialog
    tessel::Label* m_title_right;      // child
    control::sprite_fx m_logo;
};

}  // namespace qm::dialog
