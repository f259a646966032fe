// The game's viewport panels whose own screens are not built yet.
//
// The main menu's windows are placeholders: each is a toolkit panel that
// answers the viewport under its name, says whether it takes input as its
// screen will, keeps a copy of the last data it was given and counts the
// updates the viewport asks of it; showing only shows it.
#pragma once
#include <cstdint>

#include "game/ui/dialog.h"
#include "game/ui/pheromonemenu.h"
#include "hud/baseviewport.h"
#include "tessel/panel.h"

class IViewPort;
class KeyValues;

namespace qm::dialog {

class placeholder_panel : public tessel::Panel, public IViewPortPanel {
public:
    ~placeholder_panel() override;

    const char* GetName() override { return m_pszViewportName; }
    // Keeps a copy; null forgets the last one.
    void SetData(KeyValues* data) override;
    void Reset() override {}
    void Update() override { ++m_nUpdates; }
    bool NeedsUpdate() override { return m_bNeedsUpdate; }
    bool HasInputElements() override { return m_bInput; }
    void ShowPanel(bool state) override { SetShown(state); }
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    // The last data given; null before any.
    KeyValues* Data() const { return m_pData; }
    int32_t DataCount() const { return m_nDataCount; }
    int32_t Updates() const { return m_nUpdates; }

protected:
    // `viewportName` is a literal: the panel keeps the pointer. Hidden.
    placeholder_panel(const char* viewportName, bool input, bool needsUpdate);

private:
    const char* m_pszViewportName;
    bool m_bInput;
    bool m_bNeedsUpdate;
    KeyValues* m_pData = nullptr;  // owned copy
    int32_t m_nDataCount = 0;
    int32_t m_nUpdates = 0;
};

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

// The main menu's windows: they ask for updates, so the viewport's think
// can close them once a game runs.
class credits : public placeholder_panel {
public:
    credits() : placeholder_panel("credits", true, true) {}
};
class music_player : public placeholder_panel {
public:
    music_player() : placeholder_panel("music_player", true, true) {}
};
class music_play_list : public placeholder_panel {
public:
    music_play_list() : placeholder_panel("music_play_list", true, true) {}
};

}  // namespace qm::dialog
