#include "game/ui/dialogs.h"

#include "lattice/keyvalues.h"

namespace qm::dialog {

// Every radial menu but the structure menu opens for any player.
score_board::score_board(IViewPort* viewport) : pheromone(viewport) {
    set_worker_only(false);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
}
text_window::text_window(IViewPort* viewport) : pheromone(viewport) { set_worker_only(false); }

spectator::spectator(IViewPort* viewport) : plain_dialog(viewport) {
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
}

void spectator::ShowPanel(bool state) {
    plain_dialog::ShowPanel(state);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
}

}  // namespace qm::dialog
