#include "entities/ragdollregistry.h"

#include <cstdint>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"

namespace {

struct BecameRagdollRecord {
    C_BaseEntity* entity;  // not owned; compared, never dereferenced
    int32_t tick;
};

// Records live for one tick, so a few suffice. Fixed storage keeps the
// registry from holding memory between levels; a tick that turns more
// entities than this into ragdolls forgets its oldest notes first.
constexpr int32_t kMaxRecords = 64;
BecameRagdollRecord g_Records[kMaxRecords];
int32_t g_RecordCount = 0;

int32_t CurrentTick() { return g_pGlobals ? g_pGlobals->tickcount : 0; }

// Records of earlier ticks go; the last record fills each hole, so the
// walk runs from the end.
void DropStale() {
    const int32_t tick = CurrentTick();
    for (int32_t i = g_RecordCount - 1; i >= 0; --i) {
        if (g_Records[i].tick != tick) g_Records[i] = g_Records[--g_RecordCount];
    }
}

}  // namespace

void NoteEntityBecameRagdoll(C_BaseEntity* entity) {
    DropStale();
    if (g_RecordCount == kMaxRecords) {
        for (int32_t i = 1; i < kMaxRecords; ++i) g_Records[i - 1] = g_Records[i];
        --g_RecordCount;
    }
    g_Records[g_RecordCount++] = BecameRagdollRecord{entity, CurrentTick()};
}

bool EntityBecameRagdollThisTick(C_BaseEntity* entity) {
    DropStale();
    for (int32_t i = 0; i < g_RecordCount; ++i)
        if (g_Records[i].entity == entity) return true;
    return false;
}

void BecameRagdollRegistry_Clear() { g_RecordCount = 0; }
