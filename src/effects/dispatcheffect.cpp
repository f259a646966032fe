#include "effects/dispatcheffect.h"

#include "effects/recipientfilter.h"
#include "lattice/strtools.h"

CClientEffectRegistration* CClientEffectRegistration::s_pHead = nullptr;

CClientEffectRegistration::CClientEffectRegistration(const char* effectName, ClientEffectCallback callback)
    : m_pEffectName(effectName), m_pFunction(callback), m_pNext(s_pHead) {
    s_pHead = this;
}

CClientEffectRegistration::~CClientEffectRegistration() {
    for (CClientEffectRegistration** link = &s_pHead; *link; link = &(*link)->m_pNext)
        if (*link == this) {
            *link = m_pNext;
            return;
        }
}

namespace {

// A ring of the last calls: recording allocates nothing.
DispatchedEffectRecord g_Records[kDispatchedEffectRecords];
int32_t g_RecordFirst = 0;
int32_t g_RecordCount = 0;

void Record(const char* effectName, const CEffectData& data, bool atOrigin) {
    int32_t slot;
    if (g_RecordCount < kDispatchedEffectRecords) {
        slot = (g_RecordFirst + g_RecordCount++) % kDispatchedEffectRecords;
    } else {
        slot = g_RecordFirst;
        g_RecordFirst = (g_RecordFirst + 1) % kDispatchedEffectRecords;
    }
    DispatchedEffectRecord& r = g_Records[slot];
    V_CopyN(r.name, effectName ? effectName : "", DispatchedEffectRecord::kNameBytes);
    r.data = data;
    r.atOrigin = atOrigin;
}

}  // namespace

void DispatchEffect(const char* effectName, const CEffectData& data) {
    Record(effectName, data, false);
    if (!effectName) return;
    for (CClientEffectRegistration* r = CClientEffectRegistration::s_pHead; r; r = r->m_pNext) {
        if (r->m_pEffectName && r->m_pFunction && V_CompareNoCase(r->m_pEffectName, effectName) == 0) {
            r->m_pFunction(data);
            return;
        }
    }
}

void DispatchEffectAtOrigin(const char* effectName, const CEffectData& data) {
    CPASFilter filter(data.m_vOrigin);
    (void)filter;
    Record(effectName, data, true);
}

int32_t DispatchedEffects_Count() { return g_RecordCount; }

const DispatchedEffectRecord* DispatchedEffects_At(int32_t i) {
    if (i < 0 || i >= g_RecordCount) return nullptr;
    return &g_Records[(g_RecordFirst + i) % kDispatchedEffectRecords];
}

const DispatchedEffectRecord* DispatchedEffects_Last() { return DispatchedEffects_At(g_RecordCount - 1); }

void DispatchedEffects_Clear() {
    g_RecordFirst = 0;
    g_RecordCount = 0;
}
