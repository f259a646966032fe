/*
 * An installed table wins over the function's own static, checked at each call.
 */
#include "game/ammodef_game.h"

#include "entities/ammodef.h"

namespace {
CAmmoDef* g_installedAmmoDef = nullptr;
}

CAmmoDef* Get_AmmoDef() {
    static CAmmoDef s_ammoDef;
    return g_installedAmmoDef ? g_installedAmmoDef : &s_ammoDef;
}

void Install_AmmoDef(CAmmoDef* table) { g_installedAmmoDef = table; }
