// The decal system's name lookup. Stand-in: the decal list is read from the
// decal script with the view-rendering code; today the table is whatever
// has been put in it (tests fill it), and every other name is unknown.
#pragma once
#include <cstdint>

class DecalSystem {
public:
    static constexpr int32_t kMaxDecals = 64;
    static constexpr int32_t kNameBytes = 64;

    // The decal index for the name (letter case ignored); negative when
    // the name is unknown or null.
    int32_t GetDecalIndexForName(const char* name) const;

    // Gives a name an index, replacing an earlier one; false when the name
    // is null, too long or the table is full.
    bool SetDecalIndex(const char* name, int32_t index);
    void Clear() { m_count = 0; }

private:
    struct Entry {
        char name[kNameBytes];
        int32_t index;
    };
    int32_t Find(const char* name) const;

    Entry m_entries[kMaxDecals] = {};
    int32_t m_count = 0;
};

// The module's one decal system.
DecalSystem* decalsystem();
