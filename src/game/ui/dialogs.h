// The game's viewport panels whose own screens are not built yet.
#pragma once
#include <cstdint>

#include "game/ui/dialog.h"
#include "game/ui/pheromonemenu.h"
#include "hud/baseviewport.h"
#include "tessel/panel.h"

class IViewPort;
class KeyValues;

namespace qm::dialog {

// The game's radial menus and plain dialogs under the classes their screens
// will have: each opens and closes as its base does; the items, lists and
// layouts of each screen are still to come.
class text_window : public pheromone {
public:
    explicit text_window(IViewPort* viewport);
    const char* viewport_name() override { return "info"; }
};

}  // namespace qm::dialog
