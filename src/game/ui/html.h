// The game's HTML view: the toolkit's view under the game's name, used by
// the text window. It keeps the toolkit's "HTML" maps and painting.
#pragma once

#include "tessel/html.h"

namespace qm::control {

class html : public tessel::HTML {
public:
    html(tessel::Panel* parent, const char* name, bool allow_scripts);
};

}  // namespace qm::control
