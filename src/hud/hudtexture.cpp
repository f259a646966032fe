#include "hud/hudtexture.h"

#include <cstring>

namespace {

const CHudTexture g_ArrowIcon("arrow");
int32_t g_IconLookups = 0;

}  // namespace

const CHudTexture* Hud_GetIcon(const char* name) {
    ++g_IconLookups;
    return name && std::strcmp(name, "arrow") == 0 ? &g_ArrowIcon : nullptr;
}

int32_t Hud_IconLookups() { return g_IconLookups; }
