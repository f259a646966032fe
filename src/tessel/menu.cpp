#include "tessel/menu.h"

namespace tessel {

// Nothing opens a menu before the menu control itself exists, so there is
// never an open menu to close.
void Menu::CloseMenusOnPress(Panel*, int32_t) {}

}  // namespace tessel
