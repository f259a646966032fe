#include "tessel/buildgroup.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kSerialMask = 0x7FF;  // bits 20-30; bit 31 stays clear so no handle reads as -1

struct TableEntry {
    BuildGroup* group = nullptr;
    uint16_t serial = 0;
    bool free = true;
};

CUtlVector<TableEntry>& Table() {
    static CUtlVector<TableEntry> table;
    return table;
}

BuildGroupHandle Allocate(BuildGroup* group) {
    CUtlVector<TableEntry>& table = Table();
    int32_t index = -1;
    for (int32_t i = 0; i < table.Count(); ++i)
        if (table[i].free) {
            index = i;
            break;
        }
    if (index < 0) {
        if (static_cast<uint32_t>(table.Count()) > kIndexMask) return kInvalidBuildGroupHandle;
        index = table.Append(TableEntry{});
    }
    TableEntry& entry = table[index];
    entry.group = group;
    entry.free = false;
    return (static_cast<uint32_t>(entry.serial) << kIndexBits) | static_cast<uint32_t>(index);
}

ToolkitHandle ToolkitHandleOf(Panel* panel) { return Panel::ToolkitHandleOf(panel ? panel->GetHandle() : 0); }

}  // namespace

BuildGroup::BuildGroup(Panel* owner, Panel* parent) : m_pOwner(owner), m_pParent(parent) {
    m_hHandle = Allocate(this);
}

BuildGroup::~BuildGroup() {
    if (m_hHandle == kInvalidBuildGroupHandle) return;
    TableEntry& entry = Table()[static_cast<int32_t>(m_hHandle & kIndexMask)];
    entry.group = nullptr;
    entry.free = true;
    entry.serial = static_cast<uint16_t>((entry.serial + 1) & kSerialMask);
}

BuildGroup* BuildGroup::FromHandle(BuildGroupHandle handle) {
    if (handle == kInvalidBuildGroupHandle) return nullptr;
    const int32_t index = static_cast<int32_t>(handle & kIndexMask);
    const CUtlVector<TableEntry>& table = Table();
    if (!table.IsValidIndex(index)) return nullptr;
    const TableEntry& entry = table[index];
    if (entry.free || entry.serial != ((handle >> kIndexBits) & kSerialMask)) return nullptr;
    return entry.group;
}

void BuildGroup::AddPanel(Panel* panel) {
    const ToolkitHandle handle = ToolkitHandleOf(panel);
    if (handle != kInvalidToolkitHandle && !m_Panels.Contains(handle)) m_Panels.Append(handle);
}

void BuildGroup::SelectControl(Panel* panel) {
    const ToolkitHandle handle = ToolkitHandleOf(panel);
    if (handle != kInvalidToolkitHandle && !m_Selected.Contains(handle)) m_Selected.Append(handle);
}

// ---- Layout files ----

int32_t BuildGroup::RegisterSettingsFile(const char* fileName) {
    if (!fileName) return -1;
    const UtlSymId_t symbol = CUtlSymbolId(fileName).Id();
    for (int32_t i = 0; i < m_RegisteredFiles.Count(); ++i)
        if (m_RegisteredFiles[i] == symbol) return i;
    return m_RegisteredFiles.Append(symbol);
}

const char* BuildGroup::GetRegisteredFile(int32_t index) const {
    return m_RegisteredFiles.IsValidIndex(index) ? CUtlSymbolId::String(m_RegisteredFiles[index]) : nullptr;
}

const char* BuildGroup::GetSettingsFileName() { return m_SettingsFile.Length() ? m_SettingsFile.Get() : nullptr; }

const char* BuildGroup::GetSettingsPathId() { return m_SettingsPathId.Length() ? m_SettingsPathId.Get() : nullptr; }

Panel* BuildGroup::GetCurrentPanel() const { return Panel::FromToolkitHandle(m_hCurrentPanel); }

namespace {

// A fresh tree named after the file, read under one path id; an empty one
// when the file cannot be read or parsed, so that a half-read file applies
// nothing.
KeyValues* ReadLayoutTree(const char* fileName, const char* pathId, bool& found) {
    KeyValues* tree = new KeyValues(fileName);
    found = tree->LoadFromFile(GetFileService(), fileName, pathId);
    if (!found) {
        tree->Destroy();
        tree = new KeyValues(fileName);
    }
    return tree;
}

}  // namespace

void BuildGroup::LoadSettingsFile(const char* fileName, const char* pathId, KeyValues* preloaded) {
    if (!fileName) return;
    RegisterSettingsFile(fileName);

    KeyValues* created = nullptr;
    if (!preloaded) {
        bool found = false;
        if (pathId) {
            created = ReadLayoutTree(fileName, pathId, found);
        } else {
            created = ReadLayoutTree(fileName, "SKIN", found);
            if (!found) {
                created->Destroy();
                created = ReadLayoutTree(fileName, nullptr, found);
            }
        }
    }

    m_SettingsFile.Set(fileName);
    if (pathId) m_SettingsPathId.Set(pathId);

    // Controls an earlier load made go, so that a second load leaves one of
    // each; controls the program made stay and only read their settings
    // again. The group's own panels are never deleted, whatever their flags:
    // a nested editable panel made from its parent's file is deletable in
    // the parent's group but is also a member of its own.
    for (int32_t i = 0; i < m_Panels.Count();) {
        Panel* panel = Panel::FromToolkitHandle(m_Panels[i]);
        if (!panel) {
            m_Panels.RemoveAt(i);
            continue;
        }
        if (panel->IsDeletableInBuildMode() && panel != m_pParent && panel != m_pOwner) {
            m_Panels.RemoveAt(i);
            panel->DeletePanel();
            continue;
        }
        ++i;
    }
    if (m_pOwner) {
        m_hCurrentPanel = ToolkitHandleOf(m_pOwner);
        m_pOwner->ScheduleLayout();
        m_pOwner->Repaint();
    }

    ReadSettings(preloaded ? preloaded : created);

    if (m_pParent) {
        m_pParent->ScheduleLayout();
        m_pParent->Repaint();
    }
    if (created) created->Destroy();
}

void BuildGroup::ReadSettings(KeyValues* root) {
    if (!root) return;
    for (KeyValues* section = root->GetFirstChild(); section; section = section->GetNextSibling()) {
        if (section->GetValueType() != KeyValues::TYPE_NONE) continue;
        const char* name = section->GetName();
        Panel* member = nullptr;
        for (int32_t i = 0; i < m_Panels.Count();) {
            Panel* panel = Panel::FromToolkitHandle(m_Panels[i]);
            if (!panel) {
                m_Panels.RemoveAt(i);
                continue;
            }
            if (V_CompareNoCase(panel->GetName(), name) == 0) {
                member = panel;
                break;
            }
            ++i;
        }
        if (member)
            member->ReadSettings(section);
        else
            CreateControl(section);
    }
}

Panel* BuildGroup::CreateControl(KeyValues* section) {
    if (!m_pOwner) return nullptr;
    // Asked of the context panel, so that a panel up the chain with classes
    // of its own can answer what the factories do not know.
    KeyValues* request = new KeyValues("ControlFactory", "ControlName", section->GetString("ControlName", ""));
    m_pOwner->QueryValues(request);
    auto* control = static_cast<Panel*>(request->GetPtr("PanelPtr"));
    request->Destroy();
    if (!control) return nullptr;

    control->Reparent(m_pParent);
    control->SetBuildGroup(this);
    control->SetPosition(0, 0);
    control->SetName(section->GetName());
    control->ReadSettings(section);
    if (m_pParent) control->AddActionTarget(m_pParent);
    control->SetEditableInBuildMode(true);
    control->SetDeletableInBuildMode(true);
    control->SetAutoDelete(true);
    return control;
}

}  // namespace tessel
