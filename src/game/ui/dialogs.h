// The game's viewport panels whose own screens are not built yet. Each is
// a toolkit panel that answers the viewport under its name, says whether it
// takes input as its screen will, keeps a copy of the last data it was given
// and counts the updates the viewport asks of it; showing only shows it.
#pragma once
#include <cstdint>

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

// The menus that open with a pheromone animation want an update every frame
// while shown; the numbered choice lists and the spectator menu do not.
class score_board : public placeholder_panel {
public:
    explicit score_board(IViewPort*) : placeholder_panel("scores", true, true) {}
};
class text_window : public placeholder_panel {
public:
    explicit text_window(IViewPort*) : placeholder_panel("info", true, true) {}
};
class spectator : public placeholder_panel {
public:
    explicit spectator(IViewPort*) : placeholder_panel("specgui", true, true) {}
};
class spectator_menu : public placeholder_panel {
public:
    explicit spectator_menu(IViewPort*) : placeholder_panel("specmenu", true, false) {}
};
class team_selection : public placeholder_panel {
public:
    explicit team_selection(IViewPort*) : placeholder_panel("team", true, true) {}
};
class class_selection : public placeholder_panel {
public:
    explicit class_selection(IViewPort*) : placeholder_panel("class", true, true) {}
};
class queen_selection : public placeholder_panel {
public:
    explicit queen_selection(IViewPort*) : placeholder_panel("queen", true, true) {}
};
class buy_structure : public placeholder_panel {
public:
    explicit buy_structure(IViewPort*) : placeholder_panel("buy_structure", true, true) {}
};
class call_menu : public placeholder_panel {
public:
    explicit call_menu(IViewPort*) : placeholder_panel("call_menu", true, true) {}
};
class taunt : public placeholder_panel {
public:
    explicit taunt(IViewPort*) : placeholder_panel("taunt", true, false) {}
};
class telepatic : public placeholder_panel {
public:
    explicit telepatic(IViewPort*) : placeholder_panel("telepatic", true, false) {}
};
class votemap : public placeholder_panel {
public:
    explicit votemap(IViewPort*) : placeholder_panel("votemap", true, false) {}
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
