// HUD icons: one glyph of a font, or a rectangle cut out of a texture,
// described by the HUD texture tables and kept by the HUD manager under
// their names.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "lattice/utlmap.h"

class Color;

class CHudIconTexture {
public:
    // Names and file names as the tables give them: 63 characters kept.
    static constexpr int32_t kNameBytes = 64;

    CHudIconTexture() = default;
    // A table entry's name, cut to 63 characters; null keeps "".
    void SetName(const char* text);
    void SetTextureFile(const char* text);

    // Loads the font (from "ClientScheme", with the glyph's size) or binds
    // the texture file to a new surface texture and works out the cut-out's
    // texture coordinates. A texture file that is not a plain relative path
    // never reaches the surface: the texture id stays -1.
    void Precache();
    // A font icon draws its glyph at (x, y) and ignores w and h; a texture
    // icon fills the rectangle with its cut-out; one without a texture
    // draws nothing.
    void Draw(int32_t x, int32_t y, int32_t w, int32_t h, const Color& colour) const;
    // Draw at the icon's own size.
    void DrawAt(int32_t x, int32_t y, const Color& colour) const;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }

    // Binds the texture file to the texture id (a new one while it has
    // none) and recomputes the texture coordinates from the texture's size.
    void BindTexture();

    char name[kNameBytes] = {};
    char textureFile[kNameBytes] = {};  // the font's name for a font icon
    bool renderWithFont = true;
    char character = 0;  // a font icon's glyph; widened as a signed byte
    HFont font = 0;
    int32_t textureId = -1;
    // The cut-out in texture coordinates, half a texel inside its edges.
    float s0 = 0.0f, t0 = 0.0f, s1 = 0.0f, t1 = 0.0f;
    // The cut-out in texels; for a font icon 0, glyph width, 0, font height.
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// A texture file the surface may be given: not empty, no leading
// separator, no drive or device ':' and no ".." anywhere.
bool HudIcon_IsRelativeFile(const char* fileName);

// Icons by name, names compared without regard to case. Entries keep the
// order in which they were added (the node indexes of the tree), which is
// the order the tables were read in. Equal names are kept side by side.
// The dictionary owns its copies of the names, not the icons.
class CHudIconDictionary {
public:
    using Index = uint16_t;
    static constexpr Index kInvalid = CUtlMap<const char*, CHudIconTexture*>::InvalidIndex();

    CHudIconDictionary();
    ~CHudIconDictionary() { RemoveAll(); }
    CHudIconDictionary(const CHudIconDictionary&) = delete;
    CHudIconDictionary& operator=(const CHudIconDictionary&) = delete;

    // kInvalid when the name cannot be copied or the dictionary is full.
    Index Insert(const char* name, CHudIconTexture* icon);
    Index Find(const char* name) const;
    int32_t Count() const { return m_map.Count(); }
    // Reading order: indexes 0 .. End() - 1 that are valid.
    Index End() const { return m_map.AccessTree().AllocatedNodes(); }
    bool IsValidIndex(Index i) const { return m_map.IsValidIndex(i); }
    const char* NameAt(Index i) const { return m_map.Key(i); }
    CHudIconTexture* IconAt(Index i) const { return m_map[i]; }
    // Forgets every entry and frees the names; the icons are the caller's.
    void RemoveAll();
    // Deletes every icon with `delete`, then forgets the entries.
    void DeleteAllIcons();

private:
    CUtlMap<const char*, CHudIconTexture*> m_map;
};

// Reads "<name>.txt" (search path "GAME"; with a key, the enciphered ".ctx"
// of "MOD" as well) and inserts a new heap icon per entry of its
// "TextureData" block, duplicates included. A missing file or one without
// "TextureData" adds nothing.
void Load_HudTextureFile(CHudIconDictionary& dictionary, const char* name, const unsigned char* key);
