// The HUD manager's icons: the two texture tables read at start-up and
// after a scheme reload, and the icons other code registers by what they
// draw.
#include <new>

#include "hud/hudmanager.h"
#include "lattice/strtools.h"

namespace {

// Read in this order; the first definition of a name wins at start-up and
// the last one at a refresh.
constexpr const char* kIconTables[] = {"scripts/hud_textures", "scripts/mod_textures"};

void ReadIconTables(CHudIconDictionary& dictionary) {
    for (const char* table : kIconTables) Load_HudTextureFile(dictionary, table, nullptr);
}

// A font name, a file name and four numbers: room for both with the
// separators.
constexpr int32_t kGeneratedKeyBytes = CHudIconTexture::kNameBytes + 64;

}  // namespace

CHudIconTexture* CHudManager::GetIcon(const char* name) const {
    const CHudIconDictionary::Index i = m_Icons.Find(name);
    return i == CHudIconDictionary::kInvalid ? nullptr : m_Icons.IconAt(i);
}

namespace {

// The stored icon under `key`, or a pool copy of `icon` stored under it.
CHudIconTexture* FindOrStore(CHudIconDictionary& icons, CMemPool& pool, const char* key,
                             const CHudIconTexture& icon) {
    const CHudIconDictionary::Index found = icons.Find(key);
    if (found != CHudIconDictionary::kInvalid && icons.IconAt(found)) return icons.IconAt(found);
    void* block = pool.Alloc();
    if (!block) return nullptr;
    auto* stored = new (block) CHudIconTexture(icon);
    stored->Precache();
    if (icons.Insert(key, stored) == CHudIconDictionary::kInvalid) {
        stored->~CHudIconTexture();
        pool.Free(stored);
        return nullptr;
    }
    return stored;
}

}  // namespace

CHudIconTexture* CHudManager::AddSearchableIcon(const CHudIconTexture* icon) {
    return icon ? FindOrStore(m_Icons, m_IconPool, icon->name, *icon) : nullptr;
}

CHudIconTexture* CHudManager::AddIconToList(const CHudIconTexture* icon) {
    if (!icon) return nullptr;
    char key[kGeneratedKeyBytes];
    if (icon->renderWithFont)
        V_FormatN(key, sizeof key, "%s_c%i", icon->textureFile,
                  static_cast<int32_t>(static_cast<int8_t>(icon->character)));
    else
        V_FormatN(key, sizeof key, "%s_%i_%i_%i_%i", icon->textureFile, icon->left, icon->top, icon->right,
                  icon->bottom);
    return FindOrStore(m_Icons, m_IconPool, key, *icon);
}

void CHudManager::LoadIconTables() {
    if (m_bIconsLoaded) return;
    m_bIconsLoaded = true;
    CHudIconDictionary read;
    ReadIconTables(read);
    for (CHudIconDictionary::Index i = 0; i < read.End(); ++i)
        if (read.IsValidIndex(i)) AddSearchableIcon(read.IconAt(i));
    read.DeleteAllIcons();
}

void CHudManager::RefreshIconTables() {
    if (!m_bIconsLoaded) return;
    CHudIconDictionary read;
    ReadIconTables(read);
    for (CHudIconDictionary::Index i = 0; i < read.End(); ++i) {
        if (!read.IsValidIndex(i)) continue;
        const CHudIconTexture* fresh = read.IconAt(i);
        CHudIconTexture* known = GetIcon(read.NameAt(i));
        if (!known) continue;
        known->SetTextureFile(fresh->textureFile);
        if (known->renderWithFont) continue;
        known->left = fresh->left;
        known->top = fresh->top;
        known->right = fresh->right;
        known->bottom = fresh->bottom;
        known->BindTexture();
    }
    read.DeleteAllIcons();
    // Fonts change size with the scheme; icons under generated keys too.
    for (CHudIconDictionary::Index i = 0; i < m_Icons.End(); ++i) {
        if (!m_Icons.IsValidIndex(i)) continue;
        CHudIconTexture* icon = m_Icons.IconAt(i);
        if (icon && icon->renderWithFont) icon->Precache();
    }
}

void CHudManager::FreeIcons() {
    for (CHudIconDictionary::Index i = 0; i < m_Icons.End(); ++i) {
        if (!m_Icons.IsValidIndex(i)) continue;
        if (CHudIconTexture* icon = m_Icons.IconAt(i)) {
            icon->~CHudIconTexture();
            m_IconPool.Free(icon);
        }
    }
    m_Icons.RemoveAll();
    m_bIconsLoaded = false;
}
