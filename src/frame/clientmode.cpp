#include "frame/clientmode.h"

IClientMode* g_pClientMode = nullptr;
