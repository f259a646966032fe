/*
 * Passes construction straight to the toolkit's view and adds no state.
 */
#include "game/ui/html.h"

namespace qm::control {

html::html(tessel::Panel* parent, const char* name, bool allow_scripts) : tessel::HTML(parent, name, allow_scripts) {}

}  // namespace qm::control
