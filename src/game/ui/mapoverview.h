// The minimap, as far as the game's map entities reach it: buildings and
// queens register an icon for their entity index and take it away again.
// The drawn map (its panel, textures and zoom) is not here yet; until it is,
// the overview keeps the objects it was given and a log of every add and
// remove, which it also reports as developer messages.
#pragma once
#include <cstdint>

class CMapOverview {
public:
    // Objects alive at once; a level holds far fewer buildings and queens.
    static constexpr int32_t kMaxObjects = 256;
    // Entries the log keeps; the oldest go first once it is full.
    static constexpr int32_t kMaxLogEntries = 128;
    // Icon names are material paths; longer ones are cut.
    static constexpr int32_t kIconNameBytes = 64;

    struct Object {
        int32_t id = 0;
        int32_t entityIndex = 0;
        bool hasIcon = false;  // a null icon name gets no texture
        char icon[kIconNameBytes] = {};
        float expires = -1.0f;  // game time; -1 never
    };

    struct LogEntry {
        bool added = false;  // false: a removal
        int32_t id = 0;
        int32_t entityIndex = 0;  // of the removed object; 0 when it was absent
        bool hasIcon = false;
        char icon[kIconNameBytes] = {};
        float lifetime = 0.0f;
    };

    // Registers an object and returns its id, counting up from 1. A lifetime
    // of 0 or less keeps the object until it is removed.
    int32_t AddObject(const char* iconName, int32_t entityIndex, float lifetime);
    // Removes the object with that id; nothing when there is none.
    void RemoveObject(int32_t id);

    int32_t ObjectCount() const { return m_ObjectCount; }
    const Object* FindObject(int32_t id) const;

    // The log in order, oldest first.
    int32_t LogCount() const { return m_LogCount; }
    const LogEntry& LogAt(int32_t i) const { return m_Log[(m_LogStart + i) % kMaxLogEntries]; }
    void ClearLog() { m_LogStart = m_LogCount = 0; }

    // Drops every object and the log; ids keep counting.
    void Reset();

private:
    void Record(const LogEntry& entry);

    Object m_Objects[kMaxObjects];
    int32_t m_ObjectCount = 0;
    int32_t m_NextId = 1;
    LogEntry m_Log[kMaxLogEntries];
    int32_t m_LogStart = 0;
    int32_t m_LogCount = 0;
};

// The game's one minimap; lives for the module's lifetime.
CMapOverview& MapOverview();
