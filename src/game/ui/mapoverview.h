// The minimap, as far as the game's map entities and the minimap key reach
// it: buildings and queens register an icon for their entity index and take
// it away again, and the key sets the display mode. The drawn map (its
// textures, zoom and the players on it) is not here yet; until it is, the
// overview is the viewport panel "overview" that keeps the objects it was
// given, a log of every add and remove (also reported as developer
// messages), and the mode it was last set to.
#pragma once
#include <cstdint>

#include "hud/baseviewport.h"
#include "tessel/panel.h"

class IViewPort;
class KeyValues;

// The minimap's object table and its log.
class CMapOverviewObjects {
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

class CMapOverview : public tessel::Panel, public IViewPortPanel, public CMapOverviewObjects {
public:
    // Modes: 0 off, 1 small (an inset following the local player), 2 large.
    static constexpr int32_t kModeOff = 0;
    static constexpr int32_t kModeSmall = 1;
    static constexpr int32_t kModeLarge = 2;

    // Hidden, mode off; while it lives Get_MapOverview answers it.
    explicit CMapOverview(IViewPort* viewport);
    ~CMapOverview() override;

    const char* GetName() override { return "overview"; }
    // Keeps a copy of the data; null forgets it.
    void SetData(KeyValues* data) override;
    void Reset() override {}
    void Update() override {}
    bool NeedsUpdate() override { return false; }
    // The map takes no input: showing it never displaces a menu.
    bool HasInputElements() override { return false; }
    void ShowPanel(bool state) override { SetShown(state); }
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_nMode; }
    // How often a mode was set, whatever its value.
    int32_t ModeSets() const { return m_nModeSets; }
    // The last data given; null before any.
    KeyValues* Data() const { return m_pData; }

private:
    int32_t m_nMode = kModeOff;
    int32_t m_nModeSets = 0;
    KeyValues* m_pData = nullptr;  // owned copy
};

// The live overview; null while the viewport has none.
CMapOverview* Get_MapOverview();

// The objects of the live overview. While there is none (before the
// viewport exists, or without a GUI) a module-wide table takes them, so an
// entity's id never belongs to a missing overview.
CMapOverviewObjects& MapOverview();
