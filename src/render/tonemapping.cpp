// Tone mapping and its histogram come with the post-processing code.
#include "render/viewrender.h"

void View_ResetToneMapping(float) {}
