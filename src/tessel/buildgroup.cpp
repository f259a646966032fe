#include "tessel/buildgroup.h"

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

ToolkitHandle ToolkitHandleOf(Panel* panel) {
    IToolkitService* toolkit = GetToolkitService();
    return panel && toolkit ? toolkit->PanelToHandle(panel->GetHandle()) : kInvalidToolkitHandle;
}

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

}  // namespace tessel
