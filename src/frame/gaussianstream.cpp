#include "frame/gaussianstream.h"

CGaussianRandomStream g_GaussianRandomStream;
