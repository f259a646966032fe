/*
 * Keeps one shared list of entity handles and looks up the entity behind a position only when
 * asked, so nothing here holds an entity pointer.
 */
#include "entities/recordinglist.h"

#include "frame/cliententitylist.h"

namespace {
CRecordingList g_RecordingList;
}

IRecordingList* ClientRecordingList() { return &g_RecordingList; }

int32_t CRecordingList::AddToList(EHandle handle) {
    const int32_t existing = m_Handles.FindIndexOf(handle);
    return existing >= 0 ? existing : m_Handles.Append(handle);
}

// Removing the first match is enough, because AddToList never lists a handle twice.
void CRecordingList::RemoveFromList(EHandle handle) { m_Handles.RemoveFirstEqual(handle); }

C_BaseEntity* CRecordingList::Get(int32_t index) const {
    if (!m_Handles.IsValidIndex(index)) return nullptr;
    return ClientEntityList().BaseEntityFromHandle(m_Handles[index]);
}
