// The client root panel: the invisible full-screen parent of the viewport
// and the HUD. It also starts the game's theme music once per module life.
#pragma once
#include <cstdint>

#include "tessel/panel.h"

namespace qm::dialog {

class root : public tessel::Panel {
public:
    // Hangs under the engine's panel `parent` (the client module's root),
    // covers the screen and asks for a tick every frame.
    explicit root(uint32_t parent);

    // The screen may have changed size: the root follows at every scheme
    // application.
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Tick() override;

    bool ThemeStarted() const { return theme_started; }

private:
    void CoverScreen();

    bool theme_started = false;
};

}  // namespace qm::dialog

// Makes the root under the engine's client-module panel; the global stays
// null when allocation fails.
void Create_ClientRootPanel();
void Destroy_ClientRootPanel();
// The root's toolkit handle; 0 when there is no root.
uint32_t Get_ClientRootPanel();
// The root itself; null when there is none.
qm::dialog::root* Get_ClientRoot();
