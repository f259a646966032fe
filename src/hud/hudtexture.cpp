#include "hud/hudtexture.h"

#include <cstring>

#include "lattice/color.h"

namespace {

const CHudTexture g_ArrowIcon("arrow");
int32_t g_IconLookups = 0;

}  // namespace

const CHudTexture* Hud_GetIcon(const char* name) {
    ++g_IconLookups;
    return name && std::strcmp(name, "arrow") == 0 ? &g_ArrowIcon : nullptr;
}

int32_t Hud_IconLookups() { return g_IconLookups; }

namespace {
HudIconDraw g_IconDraws[kHudIconDrawRecords];
int32_t g_nIconDraws = 0;  // kept, at most kHudIconDrawRecords
}  // namespace

void CHudIconTexture::DrawAt(int32_t x, int32_t y, const Color& color) const {
    if (g_nIconDraws == kHudIconDrawRecords) {
        for (int32_t i = 1; i < kHudIconDrawRecords; ++i) g_IconDraws[i - 1] = g_IconDraws[i];
        --g_nIconDraws;
    }
    HudIconDraw& d = g_IconDraws[g_nIconDraws++];
    std::memcpy(d.name, name, sizeof d.name);
    d.name[sizeof d.name - 1] = '\0';
    d.x = x;
    d.y = y;
    d.r = static_cast<uint8_t>(color.r());
    d.g = static_cast<uint8_t>(color.g());
    d.b = static_cast<uint8_t>(color.b());
    d.a = static_cast<uint8_t>(color.a());
}

int32_t HudIconDraws_Count() { return g_nIconDraws; }
const HudIconDraw* HudIconDraws_At(int32_t i) { return i >= 0 && i < g_nIconDraws ? &g_IconDraws[i] : nullptr; }
void HudIconDraws_Clear() { g_nIconDraws = 0; }
