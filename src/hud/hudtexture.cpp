/*
 * Turns the entries of a texture table into icons, keeps them in a map by name and draws them.
 * Loading only fills in names and rectangles; Precache has to run afterwards, with the surface
 * connected, to get the font or texture id and the coordinates that Draw uses. The map owns its
 * copies of the names, while the icons outlive RemoveAll and go only with DeleteAllIcons.
 */
#include "hud/hudtexture.h"

#include <cstring>

#include "entities/weaponscript.h"
#include "frame/engineinterfaces.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "tessel/toolkit.h"

namespace {

// Icons look their fonts up in the client's own scheme.
constexpr const char* kIconScheme = "ClientScheme";

// Byte 0xE9, for example, is -23 as int8_t and comes out as 0xFFE9, not 0x00E9. Precache measures
// and Draw prints through this one function, so both mean the same glyph.
char16_t GlyphOf(char character) {
    // The table's byte is signed on the target: bytes past 127 widen to
    // 0xFF80..0xFFFF, as the surface has always been asked for them.
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(character)));
}

// x + width kept within int32_t: the table's numbers are not trusted.
int32_t SumClamped(int32_t a, int32_t b) {
    // Adding in 64 bits keeps the sum itself from overflowing, which is undefined for int32_t;
    // 2147483647 + 10 then comes back as 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

}  // namespace

bool HudIcon_IsRelativeFile(const char* fileName) {
    if (!fileName || !fileName[0]) return false;
    if (fileName[0] == '/' || fileName[0] == '\\') return false;
    // The search for ".." looks at the raw text, not at path parts, so a name such as "a..b" is
    // refused too.
    return !std::strchr(fileName, ':') && !std::strstr(fileName, "..");
}

void CHudIconTexture::SetName(const char* text) { V_CopyN(name, text ? text : "", kNameBytes); }
void CHudIconTexture::SetTextureFile(const char* text) { V_CopyN(textureFile, text ? text : "", kNameBytes); }

void CHudIconTexture::Precache() {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (renderWithFont) {
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        tessel::IScheme* scheme = schemes ? schemes->GetIScheme(schemes->GetScheme(kIconScheme)) : nullptr;
        font = scheme ? scheme->GetFont(textureFile, true) : 0;
        left = 0;
        top = 0;
        right = surface ? surface->GetCharacterWidth(font, GlyphOf(character)) : 0;
        bottom = surface ? surface->GetFontTall(font) : 0;
        return;
    }
    BindTexture();
}

void CHudIconTexture::BindTexture() {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    if (!HudIcon_IsRelativeFile(textureFile)) {
        textureId = -1;
        return;
    }
    // An id the icon already holds is bound again, so repeated calls do not use up a new one each
    // time.
    if (textureId == -1) textureId = surface->CreateNewTextureID(false);
    surface->DrawSetTextureFile(textureId, textureFile, 0, false);
    int32_t wide = 0, tall = 0;
    surface->DrawGetTextureSize(textureId, wide, tall);
    // A texture that did not load reads 0 x 0: leave the cut-out at 0
    // rather than divide by it.
    if (wide <= 0 || tall <= 0) {
        s0 = t0 = s1 = t1 = 0.0f;
        return;
    }
    const float w = static_cast<float>(wide), h = static_cast<float>(tall);
    // A cut-out from texel 0 to 32 of a texture 64 wide gives s0 = 0.5 / 64 and s1 = 31.5 / 64.
    // Ending on texel centres keeps filtering from mixing in the neighbouring texels.
    s0 = (static_cast<float>(left) + 0.5f) / w;
    t0 = (static_cast<float>(top) + 0.5f) / h;
    s1 = (static_cast<float>(right) - 0.5f) / w;
    t1 = (static_cast<float>(bottom) - 0.5f) / h;
}

void CHudIconTexture::Draw(int32_t x, int32_t y, int32_t w, int32_t h, const Color& colour) const {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    if (renderWithFont) {
        surface->DrawSetTextFont(font);
        surface->DrawSetTextColor(colour);
        surface->DrawSetTextPos(x, y);
        surface->DrawUnicodeChar(GlyphOf(character));
        return;
    }
    if (textureId == -1) return;
    surface->DrawSetTexture(textureId);
    surface->DrawSetColor(colour);
    surface->DrawTexturedSubRect(x, y, SumClamped(x, w), SumClamped(y, h), s0, t0, s1, t1);
}

void CHudIconTexture::DrawAt(int32_t x, int32_t y, const Color& colour) const {
    Draw(x, y, right - left, bottom - top, colour);
}

// ---- The dictionary -----------------------------------------------------------

CHudIconDictionary::CHudIconDictionary() : m_map(StringPtr_LessNoCase) {}

CHudIconDictionary::Index CHudIconDictionary::Insert(const char* name, CHudIconTexture* icon) {
    if (!name) return kInvalid;
    // The tree's last index is its "none".
    if (m_map.AccessTree().AllocatedNodes() >= kInvalid - 1) return kInvalid;
    // The map stores only the pointer, so the key needs a copy that does not depend on the
    // caller's string.
    char* copy = String_Duplicate(name);
    if (!copy) return kInvalid;
    const Index i = m_map.Insert(copy, icon);
    // On a failed insert the map holds no reference to the copy, so it is freed here.
    if (i == kInvalid) MemOverride_Free(copy);
    return i;
}

CHudIconDictionary::Index CHudIconDictionary::Find(const char* name) const {
    return name ? m_map.Find(name) : kInvalid;
}

void CHudIconDictionary::RemoveAll() {
    // The index range can have gaps, hence the validity test. The names are freed before the map,
    // since their pointers are found only through its nodes.
    for (Index i = 0; i < End(); ++i)
        if (m_map.IsValidIndex(i)) MemOverride_Free(const_cast<char*>(m_map.Key(i)));
    m_map.FreeAll();
}

void CHudIconDictionary::DeleteAllIcons() {
    // The icons go first, because RemoveAll forgets the dictionary's pointers to them.
    for (Index i = 0; i < End(); ++i)
        if (m_map.IsValidIndex(i)) delete m_map[i];
    RemoveAll();
}

// ---- Reading a table ----------------------------------------------------------

void Load_HudTextureFile(CHudIconDictionary& dictionary, const char* name, const unsigned char* key) {
    KeyValues* tree = OpenWeaponScriptFile(g_pFileSystem, name, key);
    if (!tree) return;
    if (KeyValues* data = tree->FindKey("TextureData")) {
        for (KeyValues* entry = data->GetFirstChild(); entry; entry = entry->GetNextSibling()) {
            auto* icon = new CHudIconTexture;
            icon->SetName(entry->GetName());
            if (entry->FindKey("font")) {
                icon->renderWithFont = true;
                icon->SetTextureFile(entry->GetString("font", ""));
                icon->character = entry->GetString("character", "")[0];
            } else {
                icon->renderWithFont = false;
                icon->SetTextureFile(entry->GetString("file", ""));
                icon->left = entry->GetInt("x", 0);
                icon->top = entry->GetInt("y", 0);
                // The right and bottom edges are exclusive: x 10 with width 20 gives left 10 and
                // right 30, so Width() is 20 again.
                icon->right = SumClamped(icon->left, entry->GetInt("width", 0));
                icon->bottom = SumClamped(icon->top, entry->GetInt("height", 0));
            }
            // An icon the dictionary refuses has no other owner.
            if (dictionary.Insert(icon->name, icon) == CHudIconDictionary::kInvalid) delete icon;
        }
    }
    tree->Destroy();
}
