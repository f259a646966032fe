/*
 * Keeps the latest effect calls in a fixed ring shared by the functions here: g_NamedFirst is the
 * slot of the oldest call and g_NamedCount the number held. Indexes count from the oldest, so once
 * the ring is full each append shifts what an index means and overwrites one record.
 */
#include "effects/fxcallrecord.h"

#include <cstring>

namespace {
NamedEffectCallRecord g_NamedCalls[kNamedEffectCallRecords];
int32_t g_NamedFirst = 0;
int32_t g_NamedCount = 0;
}  // namespace

void NamedEffectCalls_Append(const char* name, const CEffectData& data) {
    int32_t slot;
    if (g_NamedCount < kNamedEffectCallRecords) {
        slot = (g_NamedFirst + g_NamedCount++) % kNamedEffectCallRecords;
    } else {
        // Full: with the oldest call in slot 31, the new one replaces it and slot 0 becomes the
        // oldest.
        slot = g_NamedFirst;
        g_NamedFirst = (g_NamedFirst + 1) % kNamedEffectCallRecords;
    }
    // Only the pointer is stored, so the name must outlive the record; null becomes an empty name.
    g_NamedCalls[slot].name = name ? name : "";
    g_NamedCalls[slot].data = data;
}

int32_t NamedEffectCalls_Count() { return g_NamedCount; }

const NamedEffectCallRecord* NamedEffectCalls_At(int32_t i) {
    if (i < 0 || i >= g_NamedCount) return nullptr;
    return &g_NamedCalls[(g_NamedFirst + i) % kNamedEffectCallRecords];
}

const NamedEffectCallRecord* NamedEffectCalls_Last(const char* name) {
    // Walks back from the newest, so the first match is the latest call; a null name matches
    // nothing.
    for (int32_t i = g_NamedCount - 1; i >= 0; --i) {
        const NamedEffectCallRecord* r = NamedEffectCalls_At(i);
        if (name && std::strcmp(r->name, name) == 0) return r;
    }
    return nullptr;
}

int32_t NamedEffectCalls_CountOf(const char* name) {
    int32_t n = 0;
    for (int32_t i = 0; i < g_NamedCount; ++i)
        if (name && std::strcmp(NamedEffectCalls_At(i)->name, name) == 0) ++n;
    return n;
}

void NamedEffectCalls_Clear() {
    g_NamedFirst = 0;
    g_NamedCount = 0;
}
