// The game's viewport: the standard viewport with the game's localisation,
// its sixteen menus and dialogs, the main menu's windows closed while a game
// runs, and a wider top band while the spectator bar is up.
#pragma once
#include <cstdint>

#include "hud/baseviewport.h"

namespace qm::dialog {

class viewport : public CBaseViewport {
public:
    // Sets the viewport global and adds the game's localisation file.
    viewport();

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;

    // The sixteen panels, in the order the viewport finds them.
    void CreateDefaultPanels() override;
    // Also takes the HUD's colours from the scheme; paints no background.
    void ApplyScheme(tessel::IScheme* scheme) override;
    // The base think, then closes the main menu's windows while in a game.
    void RunFrame() override;
    // Two 480ths of the screen height, and 52 more while "specgui" is shown.
    int32_t GetTopMargin() override;
};

}  // namespace qm::dialog
