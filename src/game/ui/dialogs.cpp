#include "game/ui/dialogs.h"

#include "lattice/keyvalues.h"

namespace qm::dialog {

// Every radial menu but the structure menu opens for any player.
text_window::text_window(IViewPort* viewport) : pheromone(viewport) { set_worker_only(false); }

}  // namespace qm::dialog
