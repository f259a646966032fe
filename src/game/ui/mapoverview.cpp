#include "game/ui/mapoverview.h"

#include <cstring>

#include "frame/engineinterfaces.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"

namespace {

void CopyIcon(const char* from, bool& has, char (&to)[CMapOverviewObjects::kIconNameBytes]) {
    has = from != nullptr;
    if (!from) {
        to[0] = '\0';
        return;
    }
    std::strncpy(to, from, sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

}  // namespace

int32_t CMapOverviewObjects::AddObject(const char* iconName, int32_t entityIndex, float lifetime) {
    const int32_t id = m_NextId++;
    LogEntry entry;
    entry.added = true;
    entry.id = id;
    entry.entityIndex = entityIndex;
    entry.lifetime = lifetime;
    CopyIcon(iconName, entry.hasIcon, entry.icon);
    Record(entry);
    DevMsg(2, "minimap: add #%d entity %d icon %s%s%s %s\n", static_cast<int>(id),
           static_cast<int>(entityIndex), entry.hasIcon ? "\"" : "", entry.hasIcon ? entry.icon : "(none)",
           entry.hasIcon ? "\"" : "", lifetime <= 0.0f ? "permanent" : "timed");

    // A full table still hands out the id, so the caller's later removal
    // finds nothing rather than someone else's object.
    if (m_ObjectCount < kMaxObjects) {
        Object& object = m_Objects[m_ObjectCount++];
        object.id = id;
        object.entityIndex = entityIndex;
        CopyIcon(iconName, object.hasIcon, object.icon);
        const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
        object.expires = lifetime <= 0.0f ? -1.0f : now + lifetime;
    }
    return id;
}

void CMapOverviewObjects::RemoveObject(int32_t id) {
    LogEntry entry;
    entry.id = id;
    for (int32_t i = 0; i < m_ObjectCount; ++i) {
        if (m_Objects[i].id != id) continue;
        entry.entityIndex = m_Objects[i].entityIndex;
        entry.hasIcon = m_Objects[i].hasIcon;
        std::memcpy(entry.icon, m_Objects[i].icon, sizeof entry.icon);
        for (int32_t j = i + 1; j < m_ObjectCount; ++j) m_Objects[j - 1] = m_Objects[j];
        --m_ObjectCount;
        break;
    }
    Record(entry);
    DevMsg(2, "minimap: remove #%d (entity %d)\n", static_cast<int>(id), static_cast<int>(entry.entityIndex));
}

const CMapOverviewObjects::Object* CMapOverviewObjects::FindObject(int32_t id) const {
    for (int32_t i = 0; i < m_ObjectCount; ++i)
        if (m_Objects[i].id == id) return &m_Objects[i];
    return nullptr;
}

void CMapOverviewObjects::Reset() {
    m_ObjectCount = 0;
    ClearLog();
}

void CMapOverviewObjects::Record(const LogEntry& entry) {
    if (m_LogCount == kMaxLogEntries) {
        m_Log[m_LogStart] = entry;
        m_LogStart = (m_LogStart + 1) % kMaxLogEntries;
        return;
    }
    m_Log[(m_LogStart + m_LogCount) % kMaxLogEntries] = entry;
    ++m_LogCount;
}

namespace {
CMapOverview* g_pMapOverview = nullptr;
}  // namespace

CMapOverview::CMapOverview(IViewPort*) : tessel::Panel(nullptr, "overview") {
    SetShown(false);
    g_pMapOverview = this;
}

CMapOverview::~CMapOverview() {
    if (m_pData) m_pData->Destroy();
    if (g_pMapOverview == this) g_pMapOverview = nullptr;
}

void CMapOverview::SetData(KeyValues* data) {
    if (m_pData) m_pData->Destroy();
    m_pData = data ? data->Clone() : nullptr;
}

void CMapOverview::SetMode(int32_t mode) {
    m_nMode = mode;
    ++m_nModeSets;
}

CMapOverview* Get_MapOverview() { return g_pMapOverview; }

CMapOverviewObjects& MapOverview() {
    static CMapOverviewObjects s_Unshown;
    if (g_pMapOverview) return *g_pMapOverview;
    return s_Unshown;
}
