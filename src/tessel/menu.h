// The toolkit's menu control. Only what every panel's press handling calls
// exists so far: no menu can be opened yet, so the list of open menus is
// always empty.
#pragma once
#include <cstdint>

namespace tessel {

class Panel;

class Menu {
public:
    // Closes the open menus unless the press at the cursor is inside one of
    // them (or inside its parent); called for every mouse press a panel
    // receives, with the pressed panel and the mouse code.
    static void CloseMenusOnPress(Panel* panel, int32_t code);
};

}  // namespace tessel
