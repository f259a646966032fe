// The editable panel's layout files, user configuration records and build
// mode: what it asks of its build group and of the system service.
#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/buildfactory.h"
#include "tessel/editablepanel.h"
#include "tessel/toolkit.h"

namespace tessel {

void EditablePanel::LoadLayoutFile(const char* resourceName, const char* pathId, KeyValues* preloaded) {
    // Loading comes first because the push reaches only children that exist by then. Variables set
    // before the load therefore still get to the new controls.
    m_pBuildGroup->LoadSettingsFile(resourceName, pathId, preloaded);
    PushDialogVariables();
    ScheduleLayout();
}

void EditablePanel::ReadUserConfig(const char* configName, int32_t dialogId) {
    ISystemService* system = GetSystemService();
    KeyValues* record = system && configName ? system->GetUserConfigFileData(configName, dialogId) : nullptr;
    if (configName) {
        const size_t bytes = std::strlen(configName) + 1;
        m_pszConfigName = std::make_unique<char[]>(bytes);
        std::memcpy(m_pszConfigName.get(), configName, bytes);
    } else {
        // Without a name WriteUserConfig does nothing.
        m_pszConfigName.reset();
    }
    m_nConfigDialogId = dialogId;
    // The name and id are stored by now even when there is no record to apply, so a later
    // WriteUserConfig can still ask for one.
    if (record) ApplyUserValues(record);
}

void EditablePanel::WriteUserConfig() {
    if (!m_pszConfigName) return;
    ISystemService* system = GetSystemService();
    if (KeyValues* record = system ? system->GetUserConfigFileData(m_pszConfigName.get(), m_nConfigDialogId) : nullptr)
        StoreUserValues(record);
}

void EditablePanel::LoadLayoutAndUserConfig(const char* resourceName, int32_t dialogId) {
    // The resource name doubles as the configuration name. The layout must come first, since user
    // values go only to children that already exist.
    LoadLayoutFile(resourceName, nullptr, nullptr);
    ReadUserConfig(resourceName, dialogId);
}

void EditablePanel::EnableBuildMode() { m_pBuildGroup->SetBuildModeEnabled(true); }

BuildGroup* EditablePanel::BuildGroupOf() { return m_pBuildGroup.get(); }

int32_t EditablePanel::RegisterLayoutFile(const char* resourceName, const char*) {
    return m_pBuildGroup->RegisterSettingsFile(resourceName);
}

void EditablePanel::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    m_pBuildGroup->ReadSettings(settings);
}

namespace {

// Runs `pass` on each direct child that keeps user values, with the
// sub-record of the child's name.
template <typename Pass>
void ForEachUserValueChild(Panel& panel, KeyValues* record, Pass pass) {
    if (!record) return;
    for (int32_t i = 0; i < panel.GetChildCount(); ++i) {
        Panel* child = panel.GetChild(i);
        if (!child || !child->HasUserValues()) continue;
        const char* name = child->GetName();
        // The name is the key, so a nameless child is skipped, and siblings with the same name
        // share one sub-record.
        if (!name || !*name) continue;
        // Missing sub-records are made when reading as well as when storing.
        if (KeyValues* sub = record->FindKey(name, true)) pass(*child, sub);
    }
}

}  // namespace

void EditablePanel::ApplyUserValues(KeyValues* record) {
    ForEachUserValueChild(*this, record, [](Panel& child, KeyValues* sub) { child.ApplyUserValues(sub); });
}

void EditablePanel::StoreUserValues(KeyValues* record) {
    // A child that is itself an editable panel repeats this one level down, so the values of
    // "List" inside "Page" end up under "Page", then "List".
    ForEachUserValueChild(*this, record, [](Panel& child, KeyValues* sub) { child.StoreUserValues(sub); });
}

}  // namespace tessel
