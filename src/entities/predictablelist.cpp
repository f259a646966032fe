/*
 * Keeps the handles of predicted entities in the order prediction runs them and looks entities up
 * among them. Because handles are stored, an entity deleted while listed resolves to null, so
 * whoever walks the list by index must test each result. An add can move entries that were already
 * there.
 */
#include "entities/predictablelist.h"

#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"

CPredictableList* Predictables() {
    static CPredictableList s_List;
    return &s_List;
}

C_BaseEntity* CPredictableList::GetPredictable(int32_t slot) {
    if (!m_Predictables.IsValidIndex(slot)) return nullptr;
    return ClientEntityList().BaseEntityFromHandle(m_Predictables[slot]);
}

void CPredictableList::AddToPredictableList(EHandle handle) {
    // A handle already present is not added twice, but the sort below still runs.
    if (!m_Predictables.Contains(handle)) m_Predictables.Append(handle);

    // A later networked entity moves ahead of a client-only one (index -1)
    // or of one with an index not below its own.
    const int32_t count = m_Predictables.Count();
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            // Looked up afresh on each inner step, because a swap changes what slot i holds.
            C_BaseEntity* earlier = ClientEntityList().BaseEntityFromHandle(m_Predictables[i]);
            C_BaseEntity* later = ClientEntityList().BaseEntityFromHandle(m_Predictables[j]);
            if (!earlier || !later) continue;
            const int32_t a = earlier->index;
            const int32_t b = later->index;
            if (b == -1) continue;
            // Indices -1, 7, 3 become 7, -1, 3, then 3, -1, 7, and finally 3, 7, -1.
            if (a == -1 || a >= b) {
                const EHandle held = m_Predictables[i];
                m_Predictables[i] = m_Predictables[j];
                m_Predictables[j] = held;
            }
        }
    }
}

void CPredictableList::RemoveFromPredictableList(EHandle handle) {
    m_Predictables.RemoveFirstEqual(handle);
    if (m_Predictables.IsEmpty()) m_Predictables.ClearAndFree();
}

C_BaseEntity* FindPredictedEntityById(const PredictableId& id) {
    CPredictableList* list = Predictables();
    const int32_t count = list->GetPredictableCount();
    for (int32_t i = 0; i < count; ++i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (entity && entity->IsPredictedEntity() && entity->m_PredictableID.SameId(id)) return entity;
    }
    return nullptr;
}
