// The client scene "captions": closed captions switched on, two captions in
// the caption box (one with a coloured word, one with a bold word) and a
// server text message ("HudMsg") above them.
#pragma once
#include "host/clientscenes.h"

namespace host::captionsscene {

ClientScene Scene();

}  // namespace host::captionsscene
