#include "effects/tefunctions.h"

#include <cstring>

#include "effects/recipientfilter.h"

namespace {

TempEntCallRecord g_Calls[kTempEntCallRecords];
int32_t g_First = 0;
int32_t g_Count = 0;

// Builds one record in the ring; arguments past a kind's room are dropped.
class Call {
public:
    Call(const char* function, const C_RecipientFilter& filter, float delay) {
        int32_t slot;
        if (g_Count < kTempEntCallRecords) {
            slot = (g_First + g_Count++) % kTempEntCallRecords;
        } else {
            slot = g_First;
            g_First = (g_First + 1) % kTempEntCallRecords;
        }
        m_r = &g_Calls[slot];
        *m_r = TempEntCallRecord();
        m_r->function = function;
        m_r->recipients = filter.GetRecipientCount();
        m_r->delay = delay;
    }
    Call& V(const Vector& v) {
        if (m_r->vectorCount < TempEntCallRecord::kMaxVectors) m_r->vectors[m_r->vectorCount++] = v;
        return *this;
    }
    Call& V(const Vector* v) { return V(v ? *v : Vector(0.0f, 0.0f, 0.0f)); }
    Call& V(const QAngle& a) { return V(Vector(a.x, a.y, a.z)); }
    Call& V(const QAngle* a) { return a ? V(*a) : V(Vector(0.0f, 0.0f, 0.0f)); }
    Call& I(int32_t value) {
        if (m_r->intCount < TempEntCallRecord::kMaxInts) m_r->ints[m_r->intCount++] = value;
        return *this;
    }
    Call& F(float value) {
        if (m_r->floatCount < TempEntCallRecord::kMaxFloats) m_r->floats[m_r->floatCount++] = value;
        return *this;
    }

private:
    TempEntCallRecord* m_r;
};

}  // namespace

void TE_Dust(const C_RecipientFilter& filter, float delay, const Vector& origin, const Vector& direction, float size,
             float speed) {
    Call("TE_Dust", filter, delay).V(origin).V(direction).F(size).F(speed);
}

int32_t TempEntCalls_Count() { return g_Count; }

const TempEntCallRecord* TempEntCalls_At(int32_t i) {
    if (i < 0 || i >= g_Count) return nullptr;
    return &g_Calls[(g_First + i) % kTempEntCallRecords];
}

const TempEntCallRecord* TempEntCalls_Last(const char* function) {
    for (int32_t i = g_Count - 1; i >= 0; --i) {
        const TempEntCallRecord* r = TempEntCalls_At(i);
        if (function && std::strcmp(r->function, function) == 0) return r;
    }
    return nullptr;
}

int32_t TempEntCalls_CountOf(const char* function) {
    int32_t n = 0;
    for (int32_t i = 0; i < g_Count; ++i)
        if (function && std::strcmp(TempEntCalls_At(i)->function, function) == 0) ++n;
    return n;
}

void TempEntCalls_Clear() {
    g_First = 0;
    g_Count = 0;
}
