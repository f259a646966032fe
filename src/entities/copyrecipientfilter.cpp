/*
 * Keeps its own list of recipient indices plus flag bits, so its answers no longer depend on the
 * filter they came from. Init resets both and fills them from a source, AddPlayer adds single
 * players, and Reset returns to the unfilled state. GetDataDesc describes both fields to the save
 * code.
 */
#include "entities/copyrecipientfilter.h"

#include <cstddef>

#include "entities/c_baseplayer.h"
#include "frame/datadesc.h"
#include "frame/saveblocks.h"
#include "frame/saverestore.h"

int32_t CCopyRecipientFilter::GetRecipientIndex(int32_t slot) const {
    return slot >= 0 && slot < m_Recipients.Count() ? m_Recipients[slot] : -1;
}

bool CCopyRecipientFilter::AddPlayer(const C_BasePlayer* player) {
    if (!player) return false;
    const int32_t index = player->GetEntityIndex();
    if (index < 0) return false;
    for (int32_t i = 0; i < m_Recipients.Count(); ++i)
        if (m_Recipients[i] == index) return false;
    m_Recipients.Append(index);
    return true;
}

// The source must be a different filter, since this list is emptied before the source is counted.
// A reliable source that is no init message gives flags 0x1 | 0x2 = 0x3.
void CCopyRecipientFilter::Init(const IRecipientFilter& source) {
    m_Flags = kFilled;
    if (source.IsReliable()) m_Flags |= kReliable;
    if (source.IsInitMessage()) m_Flags |= kInitMessage;
    m_Recipients.RemoveAll();
    const int32_t count = source.GetRecipientCount();
    for (int32_t i = 0; i < count; ++i) AddRecipientIndex(source.GetRecipientIndex(i));
}

// Unlike AddPlayer this keeps duplicates. Negatives are dropped, so 3, -1, 3 becomes 3, 3 and
// slots may differ from the source's.
void CCopyRecipientFilter::AddRecipientIndex(int32_t index) {
    if (index >= 0) m_Recipients.Append(index);
}

void CCopyRecipientFilter::Reset() {
    m_Flags = 0;
    m_Recipients.ClearAndFree();
}

// The filter has an operation table; its fields still sit at fixed offsets.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

datadesc_t* CCopyRecipientFilter::GetDataDesc() {
    static fielddesc_t s_fields[] = {
        fielddesc_t(),
        DataDesc_Field(FIELD_INTEGER, "m_Flags", offsetof(CCopyRecipientFilter, m_Flags), 1, FIELDDESC_SAVE),
        [] {
            fielddesc_t f = DataDesc_Field(FIELD_CUSTOM, "m_Recipients",
                                           offsetof(CCopyRecipientFilter, m_Recipients), 1, FIELDDESC_SAVE);
            // Offset and size cover only the vector object itself; its elements are handled
            // through these operations.
            f.m_pSaveRestoreOps = GetIntVectorDataOps();
            f.m_nSizeInBytes = static_cast<int32_t>(sizeof(CUtlVector<int32_t>));
            return f;
        }(),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "CCopyRecipientFilter");
    return &s_desc;
}
