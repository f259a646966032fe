/*
 * Gives free-standing dialogs their shared show, hide and key handling on top of the toolkit
 * frame. A dialog starts hidden; ShowPanel attaches it to the engine's panel, notes the
 * score-board key and activates it, and HandleKeyCodePressed relies on that noted key until the
 * next showing. Hiding and closing both end with the panel not shown and mouse input off.
 */
#include "game/ui/zentra.h"

#include "engine/enginetessel.h"
#include "engine/gameui.h"
#include "frame/engineinterfaces.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"

namespace qm::dialog {

zentra::zentra(const char* panel_name) : tessel::Frame(nullptr, panel_name, true) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetMovable(true);
    SetResizable(false);
    SetProportionalMode(false);
    SetSchemeByName(kSchemeName);
    ScheduleLayout(false, false);
    SetShown(false);
}

zentra::~zentra() = default;

tessel::MessageMap* zentra::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("zentra");
        tessel::LinkMessageMap(m, tessel::Frame::GetMessageMap(), &ZentraClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* zentra::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("zentra");
        tessel::LinkAnimationMap(m, tessel::Frame::GetAnimationMap(), &ZentraClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* zentra::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("zentra");
        tessel::LinkKeyBindingMap(m, tessel::Frame::GetKeyBindingMap(), &ZentraClassName);
        return m;
    }();
    return map;
}

void zentra::ApplyScheme(tessel::IScheme* scheme) { tessel::Frame::ApplyScheme(scheme); }

// Unlike ShowPanel, this does not call on_visibility_changed, so a dialog that needs the hook on
// this path must call it in its own override.
void zentra::Close() {
    tessel::Frame::Close();
    SetShown(false);
    SetMouseInputAccepted(false);
}

void zentra::HandleKeyCodePressed(int32_t code) {
    if (code == tessel::KEY_ESCAPE) {
        ShowPanel(false);
        return;
    }
    // Zero means no key is bound, so it is ruled out first; otherwise a key code of 0 would open
    // the score board.
    if (m_scores_key != 0 && code == m_scores_key) {
        if (g_pViewPort) g_pViewPort->ShowPanelByName("scores", true);
        return;
    }
    tessel::Frame::HandleKeyCodePressed(code);
}

void zentra::ShowPanel(bool state) {
    // A repeated request skips the reparenting, key lookup and activation, yet still reaches the
    // hook at the end, so overrides must cope with being run without a change.
    if (state != IsShown()) {
        if (state) {
            // The engine's outermost panel, not the client's root: the
            // dialogs stay up over the engine's own menus.
            ReparentToHandle(g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_ROOT) : 0);
            // Looked up at each showing, so a key rebound while the dialog is up counts only from
            // the next one.
            m_scores_key = g_pGameUIFuncs ? g_pGameUIFuncs->GetKeyCodeForBinding("show_scores") : 0;
            Activate();
            SetMouseInputAccepted(true);
        } else {
            SetShown(false);
            SetMouseInputAccepted(false);
            // The frame's own close: a dialog's close would run the hook a
            // second time.
            tessel::Frame::Close();
        }
    }
    on_visibility_changed();
}

}  // namespace qm::dialog
