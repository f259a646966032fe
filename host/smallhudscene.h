// The client scene "small-hud": the small HUD elements in one picture: two
// players talking (the later one above), the local player talking (the self
// icon), an active commentary node resumed halfway (its bar, speakers and
// count), a "GameMessage" with its icon, and the crosshair state the weapon
// code sets.
#pragma once
#include "host/clientscenes.h"

namespace host::smallhudscene {

ClientScene Scene();

}  // namespace host::smallhudscene
