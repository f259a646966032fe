#include "tessel/buildgroup.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/messagebox.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace tessel {

// ---- The handle table ----

namespace {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
// Bits 20-30; bit 31 stays clear, so no handle reads as -1.
constexpr uint32_t kSerialMask = 0x7FF;

struct HandleSlot {
    BuildGroup* group = nullptr;
    uint16_t serial = 0;  // advances each time the slot is freed
};

// Module-wide; both vectors free themselves at module exit.
struct HandleTable {
    CUtlVector<HandleSlot> slots;
    CUtlVector<int32_t> freeSlots;  // oldest freed first
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

BuildGroupHandle AllocateHandle(BuildGroup* group) {
    HandleTable& table = Table();
    int32_t index;
    if (table.freeSlots.Count() > 0) {
        index = table.freeSlots[0];
        table.freeSlots.RemoveAt(0);
    } else {
        if (static_cast<uint32_t>(table.slots.Count()) > kIndexMask) return kInvalidBuildGroupHandle;
        index = table.slots.Append(HandleSlot{});
    }
    HandleSlot& slot = table.slots[index];
    slot.group = group;
    return ((static_cast<uint32_t>(slot.serial) & kSerialMask) << kIndexBits) | static_cast<uint32_t>(index);
}

void FreeHandle(BuildGroupHandle handle) {
    HandleTable& table = Table();
    const int32_t index = static_cast<int32_t>(handle & kIndexMask);
    if (!table.slots.IsValidIndex(index)) return;
    HandleSlot& slot = table.slots[index];
    slot.group = nullptr;
    slot.serial = static_cast<uint16_t>((slot.serial + 1) & kSerialMask);
    table.freeSlots.Append(index);
}

ToolkitHandle ToolkitHandleOf(Panel* panel) { return Panel::ToolkitHandleOf(panel ? panel->GetHandle() : 0); }

}  // namespace

BuildGroup* BuildGroup::FromHandle(BuildGroupHandle handle) {
    if (handle == kInvalidBuildGroupHandle) return nullptr;
    const HandleTable& table = Table();
    const int32_t index = static_cast<int32_t>(handle & kIndexMask);
    if (!table.slots.IsValidIndex(index)) return nullptr;
    const HandleSlot& slot = table.slots[index];
    if (slot.serial != ((handle >> kIndexBits) & kSerialMask)) return nullptr;
    return slot.group;
}

int32_t BuildGroup::HandleTableSlots() { return Table().slots.Count(); }

// ---- Construction ----

BuildGroup::BuildGroup(Panel* contextPanel, Panel* parent) : m_pContextPanel(contextPanel), m_pParentPanel(parent) {
    m_hHandle = AllocateHandle(this);
}

BuildGroup::~BuildGroup() {
    if (Panel* dialog = Panel::FromToolkitHandle(m_hBuildDialog)) dialog->DeletePanel();
    for (ToolkitHandle ruler : m_hRulerNumber)
        if (Panel* label = Panel::FromToolkitHandle(ruler)) label->DeletePanel();
    if (m_hHandle != kInvalidBuildGroupHandle) FreeHandle(m_hHandle);
}

// ---- Members and settings ----

void BuildGroup::SetBuildModeEnabled(bool state) { m_bBuildModeEnabled = state; }

bool BuildGroup::IsBuildModeEnabled() { return m_bBuildModeEnabled; }

Panel* BuildGroup::GetCurrentPanel() { return Panel::FromToolkitHandle(m_hCurrentPanel); }

void BuildGroup::SetContextPanel(Panel* panel) { m_pContextPanel = panel; }

Panel* BuildGroup::GetContextPanel() { return m_pContextPanel; }

const char* BuildGroup::GetSettingsFileName() {
    return m_SettingsFileName.Length() ? m_SettingsFileName.Get() : nullptr;
}

const char* BuildGroup::GetSettingsPathId() { return m_SettingsPathId.Length() ? m_SettingsPathId.Get() : nullptr; }

void BuildGroup::AddPanel(Panel* panel) {
    const ToolkitHandle handle = ToolkitHandleOf(panel);
    if (handle != kInvalidToolkitHandle && !m_PanelList.Contains(handle)) m_PanelList.Append(handle);
}

CUtlVector<ToolkitHandle>* BuildGroup::GetControlGroup() { return &m_ControlGroup; }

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

// ---- Loading ----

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
            // A skin's copy of a layout wins over the game's.
            created = ReadLayoutTree(fileName, "SKIN", found);
            if (!found) {
                created->Destroy();
                created = ReadLayoutTree(fileName, nullptr, found);
            }
        }
    }

    m_SettingsFileName.Set(fileName);
    if (pathId) m_SettingsPathId.Set(pathId);

    // Controls an earlier load made go, so that a second load leaves one of
    // each; controls the program made stay and only read their settings
    // again. The group's own panels are never deleted, whatever their flags:
    // a nested editable panel made from its parent's file is deletable in
    // the parent's group but is also a member of its own, and deleting it
    // here would delete this group under its own feet.
    for (int32_t i = 0; i < m_PanelList.Count();) {
        Panel* panel = Panel::FromToolkitHandle(m_PanelList[i]);
        if (!panel) {
            m_PanelList.RemoveAt(i);
            continue;
        }
        if (panel->IsDeletableInBuildMode() && panel != m_pParentPanel && panel != m_pContextPanel) {
            m_PanelList.RemoveAt(i);
            panel->DeletePanel();
            continue;
        }
        ++i;
    }
    if (m_pContextPanel) {
        m_hCurrentPanel = ToolkitHandleOf(m_pContextPanel);
        m_pContextPanel->ScheduleLayout();
        m_pContextPanel->Repaint();
    }

    ReadSettings(preloaded ? preloaded : created);

    if (m_pParentPanel) {
        m_pParentPanel->ScheduleLayout();
        m_pParentPanel->Repaint();
    }
    if (created) created->Destroy();
}

Panel* BuildGroup::FindMember(const char* name) {
    for (int32_t i = 0; i < m_PanelList.Count();) {
        Panel* panel = Panel::FromToolkitHandle(m_PanelList[i]);
        if (!panel) {
            m_PanelList.RemoveAt(i);
            continue;
        }
        if (V_CompareNoCase(panel->GetName(), name) == 0) return panel;
        ++i;
    }
    return nullptr;
}

void BuildGroup::ReadSettings(KeyValues* root) {
    if (!root) return;
    for (KeyValues* section = root->GetFirstChild(); section; section = section->GetNextSibling()) {
        if (section->GetValueType() != KeyValues::TYPE_NONE) continue;
        if (Panel* member = FindMember(section->GetName()))
            member->ReadSettings(section);
        else
            CreateControl(section);
    }
}

Panel* BuildGroup::CreateControl(KeyValues* section) {
    if (!m_pContextPanel) return nullptr;
    // The class name is only ever looked up: asked of the context panel, so
    // that a panel up the chain with classes of its own can answer what the
    // factories do not know.
    KeyValues* request = new KeyValues("ControlFactory", "ControlName", section->GetString("ControlName", ""));
    m_pContextPanel->AnswerRequest(request);
    auto* control = static_cast<Panel*>(request->GetPtr("PanelPtr"));
    request->Destroy();
    if (!control) return nullptr;

    control->Reparent(m_pParentPanel);
    control->SetBuildGroup(this);
    control->SetPosition(0, 0);
    control->SetName(section->GetName());
    control->ReadSettings(section);
    if (m_pParentPanel) control->AddActionTarget(m_pParentPanel);
    control->SetEditableInBuildMode(true);
    control->SetDeletableInBuildMode(true);
    control->SetAutoDelete(true);
    return control;
}

// ---- Writing and saving ----

bool BuildGroup::IsRulerLabel(Panel* panel) const {
    const ToolkitHandle handle = ToolkitHandleOf(panel);
    if (handle == kInvalidToolkitHandle) return false;
    for (ToolkitHandle ruler : m_hRulerNumber)
        if (ruler == handle) return true;
    return false;
}

void BuildGroup::WriteSettings(KeyValues* root) {
    if (!root) return;
    for (int32_t i = 0; i < m_PanelList.Count(); ++i) {
        Panel* panel = Panel::FromToolkitHandle(m_PanelList[i]);
        if (!panel) continue;
        if (m_bShowRulers && IsRulerLabel(panel)) continue;
        const char* name = panel->GetName();
        if (!name || !*name || V_CompareNoCase(name, "BuildDialog") == 0) continue;
        if (KeyValues* section = root->FindKey(name, true)) panel->WriteSettings(section);
    }
}

bool BuildGroup::SaveSettingsFile() {
    const char* fileName = GetSettingsFileName();
    if (!fileName) return false;
    KeyValues* tree = new KeyValues(fileName);
    WriteSettings(tree);
    const bool saved = tree->SaveToFile(GetFileService(), fileName, GetSettingsPathId());
    if (!saved) {
        auto* box = new MessageBox("BuildMode - Error saving file",
                                   "Error: Could not save changes.  File is most likely read only.");
        box->DoModal();
    }
    tree->Destroy();
    return saved;
}

// ---- Build mode ----
// The editor that uses these is not in the module yet: no input is taken,
// the rulers only keep their switch, and the cursor is the panel's own.

void BuildGroup::DeleteSelectedControls() {}

bool BuildGroup::MousePressed(int32_t, Panel*) { return false; }

bool BuildGroup::MouseReleased(int32_t, Panel*) { return false; }

bool BuildGroup::MouseDoublePressed(int32_t, Panel*) { return false; }

bool BuildGroup::CursorMoved(int32_t, int32_t, Panel*) { return false; }

bool BuildGroup::KeyCodeTyped(int32_t, Panel*) { return false; }

bool BuildGroup::KeyCodeReleased(int32_t, Panel*) { return false; }

bool BuildGroup::KeyTyped(int32_t, Panel*) { return false; }

void BuildGroup::ToggleRulers() { m_bShowRulers = !m_bShowRulers; }

void BuildGroup::SetRulerLabelsShown(bool state) { m_bShowRulers = state; }

bool BuildGroup::RulersShown() { return m_bShowRulers; }

void BuildGroup::DrawRulers() {}

void BuildGroup::ApplySchemeSettings(IScheme*) {}

int32_t BuildGroup::CursorForPanel(Panel* panel) { return panel ? panel->GetCursorShape() : kCursorDefault; }

}  // namespace tessel
