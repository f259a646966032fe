#include "game/ammodef_game.h"

#include "entities/ammodef.h"

CAmmoDef* Get_AmmoDef() {
    static CAmmoDef s_ammoDef;
    return &s_ammoDef;
}
