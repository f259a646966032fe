/*
 * Looks names up front to back in one fixed table, shared through a function-local static.
 * SetDecalIndex overwrites a known name's index and appends a new name.
 */
#include "render/decalsystem.h"

#include <cstring>

#include "lattice/strtools.h"

int32_t DecalSystem::Find(const char* name) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (V_CompareNoCase(m_entries[i].name, name) == 0) return i;
    return -1;
}

int32_t DecalSystem::GetDecalIndexForName(const char* name) const {
    if (!name) return -1;
    const int32_t slot = Find(name);
    return slot < 0 ? -1 : m_entries[slot].index;
}

bool DecalSystem::SetDecalIndex(const char* name, int32_t index) {
    if (!name || std::strlen(name) >= static_cast<size_t>(kNameBytes)) return false;
    int32_t slot = Find(name);
    // The full-table test covers new names alone, so a known name can still be given another index
    // when all 64 slots are taken.
    if (slot < 0) {
        if (m_count >= kMaxDecals) return false;
        slot = m_count++;
        V_CopyN(m_entries[slot].name, name, kNameBytes);
    }
    m_entries[slot].index = index;
    return true;
}

DecalSystem* decalsystem() {
    static DecalSystem s_decals;
    return &s_decals;
}
