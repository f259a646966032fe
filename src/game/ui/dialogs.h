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
class score_board : public pheromone {
public:
    // The board takes neither keys nor the mouse until it is shown.
    explicit score_board(IViewPort* viewport);
    const char* viewport_name() override { return "scores"; }
};
class text_window : public pheromone {
public:
    explicit text_window(IViewPort* viewport);
    const char* viewport_name() override { return "info"; }
};

// The plain dialogs: nothing to update each frame.
class plain_dialog : public dialog {
public:
    void SetData(KeyValues*) override {}
    void Reset() override {}
    void Update() override {}

protected:
    using dialog::dialog;
};
// The spectator bar never takes keys or the mouse, not even when shown.
class spectator : public plain_dialog {
public:
    explicit spectator(IViewPort* viewport);
    const char* viewport_name() override { return "specgui"; }
    void ShowPanel(bool state) override;
};
class spectator_menu : public plain_dialog {
public:
    explicit spectator_menu(IViewPort* viewport) : plain_dialog(viewport) {}
    const char* viewport_name() override { return "specmenu"; }
};

}  // namespace qm::dialog
