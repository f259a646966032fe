// HUD textures and the named icon list. The texture records and the icon
// list are read from the HUD texture files by the HUD code; until it comes,
// only the icons the client asks for by name exist, and each lookup is
// counted.
#pragma once
#include <cstdint>

class CHudTexture {
public:
    explicit CHudTexture(const char* name) : m_pszName(name) {}
    const char* GetName() const { return m_pszName; }

private:
    const char* m_pszName;  // not owned; a literal
};

// The icon of that name; null for a name the HUD does not know. "arrow" is
// the pointer shown over in-world screens.
const CHudTexture* Hud_GetIcon(const char* name);
int32_t Hud_IconLookups();

class Color;

// A HUD icon drawn by the vehicles. The HUD texture files and drawing come
// with the HUD code; until then icons are registered by name with their
// size, and every draw is recorded.
class CHudIconTexture {
public:
    static constexpr int32_t kNameBytes = 32;
    char name[kNameBytes] = {};
    int32_t width = 0;
    int32_t height = 0;

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    // Draws the icon at its own size with its top-left corner at x, y.
    void DrawAt(int32_t x, int32_t y, const Color& color) const;
};

struct HudIconDraw {
    char name[CHudIconTexture::kNameBytes];
    int32_t x;
    int32_t y;
    uint8_t r, g, b, a;
};
// The most recent draws are kept, oldest first.
constexpr int32_t kHudIconDrawRecords = 64;
int32_t HudIconDraws_Count();
const HudIconDraw* HudIconDraws_At(int32_t i);  // null outside 0..count-1
void HudIconDraws_Clear();
