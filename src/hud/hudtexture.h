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
