// The client scene "chat": players of several teams talking through
// "SayText", a line typed into the chat and sent (the engine client's log
// shows the "say" command), the chat's input line left open with text in
// it, and a "TextMsg" printed in the centre of the screen.
#pragma once
#include "host/clientscenes.h"

namespace host::chatscene {

ClientScene Scene();

}  // namespace host::chatscene
