/*
 * Sets up the viewport panels that have little behaviour of their own. A placeholder starts hidden
 * and owns a clone of the last data it was handed, while the menus and the spectator bar only
 * adjust the worker rule and the input flags their base constructors leave.
 */
#include "game/ui/dialogs.h"

#include "lattice/keyvalues.h"

namespace qm::dialog {

placeholder_panel::placeholder_panel(const char* viewportName, bool input, bool needsUpdate)
    : tessel::Panel(nullptr, viewportName),
      m_pszViewportName(viewportName),
      m_bInput(input),
      m_bNeedsUpdate(needsUpdate) {
    SetShown(false);
}

placeholder_panel::~placeholder_panel() {
    if (m_pData) m_pData->Destroy();
}

void placeholder_panel::SetData(KeyValues* data) {
    // The previous clone is released before its pointer is replaced, since this panel is its only
    // owner. The count below rises for null data too.
    if (m_pData) m_pData->Destroy();
    m_pData = data ? data->Clone() : nullptr;
    ++m_nDataCount;
}

}  // namespace qm::dialog

namespace qm::dialog {

// Every radial menu but the structure menu opens for any player.
score_board::score_board(IViewPort* viewport) : pheromone(viewport) {
    set_worker_only(false);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
}
team_selection::team_selection(IViewPort* viewport) : pheromone(viewport) { set_worker_only(false); }
class_selection::class_selection(IViewPort* viewport) : pheromone(viewport) { set_worker_only(false); }
queen_selection::queen_selection(IViewPort* viewport) : pheromone(viewport) { set_worker_only(false); }
call_menu::call_menu(IViewPort* viewport) : pheromone(viewport) { set_worker_only(false); }

spectator::spectator(IViewPort* viewport) : plain_dialog(viewport) {
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
}

void spectator::ShowPanel(bool state) {
    // The base switches keys and mouse on when it shows the dialog, so both are switched off after
    // it, not before.
    plain_dialog::ShowPanel(state);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
}

}  // namespace qm::dialog
