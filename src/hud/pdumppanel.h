// The prediction dump: every data field of one predicted entity, coloured
// by how its predicted and networked values compare. The prediction system
// fills it after network data arrives for the entity chosen for dumping.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "hud/hudelement.h"
#include "lattice/utlvector.h"

class C_BaseEntity;

class CPDumpPanel : public CHudElement, public tessel::Panel {
public:
    static constexpr int32_t kTextBytes = 128;
    struct Entry {
        char group[kTextBytes];
        bool networked;
        char text[kTextBytes];  // field name, a blank and the value text
        bool differs;
        bool withinTolerance;
        bool notChecked;
    };

    // The newest panel becomes the module's (Get_PDumpPanel) until it goes.
    CPDumpPanel();
    ~CPDumpPanel() override;
    QM_HUD_PANEL_MAPS();

    bool WantsToDraw() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void Paint() override;

    void DumpEntity(C_BaseEntity* entity, int32_t commandsAcknowledged);
    void Clear();
    void AddEntry(const char* group, const char* fieldName, const char* unused, bool networked, bool notChecked,
                  bool differs, bool withinTolerance, const char* valueText);
    // The names the prediction system calls.
    void ShowEntity(C_BaseEntity* entity, int32_t commandsAcknowledged) { DumpEntity(entity, commandsAcknowledged); }
    void ClearAll() { Clear(); }

    // The colour an entry is drawn in.
    static Color EntryColour(const Entry& entry);

    const CUtlVector<Entry>& GetEntries() const { return m_Entries; }
    EHandle GetDumpedHandle() const { return m_hDumpEntity; }

private:
    CUtlVector<Entry> m_Entries;
    EHandle m_hDumpEntity;
    HFont m_FontSmall = 0;   // entries
    HFont m_FontMedium = 0;  // group labels
    HFont m_FontBig = 0;     // title
};

// The module's panel; null while no panel exists (before the HUD starts).
CPDumpPanel* Get_PDumpPanel();
inline CPDumpPanel* GetPDumpPanel() { return Get_PDumpPanel(); }
