// The module's shaders, in the order the material system lists them, then the
// module's registration. Both must stay in this one file: static objects of
// one file come to life in file order, so each shader lists itself before the
// next and the registration comes last.
#include "screenfx/screenshaderbase.h"

SHADER_MODULE_REGISTRATION();
