// The client scene "showmenu": a local player in game, a numbered menu the
// server sent with "ShowMenu" on screen.
#pragma once
#include "host/clientscenes.h"

namespace host::showmenuscene {

ClientScene Scene();

}  // namespace host::showmenuscene
