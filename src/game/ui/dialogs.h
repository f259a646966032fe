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
// layouts of each screen are still to come. Only the structure menu keeps
// its base's rule that a playing worker alone may open it.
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
class team_selection : public pheromone {
public:
    explicit team_selection(IViewPort* viewport);
    const char* viewport_name() override { return "team"; }
};
class class_selection : public pheromone {
public:
    explicit class_selection(IViewPort* viewport);
    const char* viewport_name() override { return "class"; }
};
class queen_selection : public pheromone {
public:
    explicit queen_selection(IViewPort* viewport);
    const char* viewport_name() override { return "queen"; }
};
class buy_structure : public pheromone {
public:
    explicit buy_structure(IViewPort* viewport) : pheromone(viewport) {}
    const char* viewport_name() override { return "buy_structure"; }
};
class call_menu : public pheromone {
public:
    explicit call_menu(IViewPort* viewport);
    const char* viewport_name() override { return "call_menu"; }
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
class taunt : public plain_dialog {
public:
    explicit taunt(IViewPort* viewport) : plain_dialog(viewport) {}
    const char* viewport_name() override { return "taunt"; }
};
class telepatic : public plain_dialog {
public:
    explicit telepatic(IViewPort* viewport) : plain_dialog(viewport) {}
    const char* viewport_name() override { return "telepatic"; }
};
class votemap : public plain_dialog {
public:
    explicit votemap(IViewPort* viewport) : plain_dialog(viewport) {}
    const char* viewport_name() override { return "votemap"; }
};

}  // namespace qm::dialog
