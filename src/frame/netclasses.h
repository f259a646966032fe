// The module's networked classes: every NetClassEntry built at load, newest
// first, as the engine walks them.
#pragma once
#include "engine/recvtable.h"

// Head of the class list; what the client object hands the engine.
NetClassEntry* ClientClassList_Head();
