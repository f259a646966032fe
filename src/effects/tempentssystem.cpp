#include "effects/tempentssystem.h"

#include "effects/recipientfilter.h"

void C_TempEntsSystem::Decal(const C_RecipientFilter& filter, float delay, const Vector* position,
                             const Vector* start, int32_t entityIndex, int32_t hitbox, int32_t decalIndex) {
    // The ring keeps the latest records; the count keeps growing so the
    // oldest slot is known.
    DecalRecord& r = m_records[m_count % kDecalRecords];
    r.recipients = filter.GetRecipientCount();
    r.delay = delay;
    r.position = position ? *position : Vector(0.0f, 0.0f, 0.0f);
    r.start = start ? *start : Vector(0.0f, 0.0f, 0.0f);
    r.entityIndex = entityIndex;
    r.hitbox = hitbox;
    r.decalIndex = decalIndex;
    if (m_count < 0x7FFFFFFF) ++m_count;
}

const C_TempEntsSystem::DecalRecord* C_TempEntsSystem::DecalAt(int32_t i) const {
    const int32_t count = DecalCount();
    if (i < 0 || i >= count) return nullptr;
    const int32_t oldest = m_count > kDecalRecords ? m_count % kDecalRecords : 0;
    return &m_records[(oldest + i) % kDecalRecords];
}

C_TempEntsSystem* TempEntsSystem() {
    static C_TempEntsSystem s_system;
    return &s_system;
}
