// The client scene "info": a local player in a game, and the console's
// "show_info 0" opens the text window on a message of the day; after the
// opening animation the screen is darkened, the text stands in the window's
// text area, the backdrop and close items have grown and the title is along
// the top.
#pragma once
#include "host/clientscenes.h"

namespace host::infoscene {

ClientScene Scene();

}  // namespace host::infoscene
