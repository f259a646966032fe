#include "entities/ragdollregistry.h"

#include <cstdint>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "lattice/utlvector.h"

namespace {

struct BecameRagdollRecord {
    C_BaseEntity* entity;  // not owned; compared, never dereferenced
    int32_t tick;
};

CUtlVector<BecameRagdollRecord>& Records() {
    static CUtlVector<BecameRagdollRecord> s_Records;
    return s_Records;
}

int32_t CurrentTick() { return g_pGlobals ? g_pGlobals->tickcount : 0; }

// Records of earlier ticks go; the last record fills each hole, so the
// walk runs from the end.
void DropStale() {
    CUtlVector<BecameRagdollRecord>& records = Records();
    const int32_t tick = CurrentTick();
    for (int32_t i = records.Count() - 1; i >= 0; --i) {
        if (records[i].tick != tick) records.SwapRemoveAt(i);
    }
}

}  // namespace

void NoteEntityBecameRagdoll(C_BaseEntity* entity) {
    DropStale();
    Records().Append(BecameRagdollRecord{entity, CurrentTick()});
}

bool EntityBecameRagdollThisTick(C_BaseEntity* entity) {
    DropStale();
    CUtlVector<BecameRagdollRecord>& records = Records();
    for (int32_t i = 0; i < records.Count(); ++i)
        if (records[i].entity == entity) return true;
    return false;
}

void BecameRagdollRegistry_Clear() { Records().ClearAndFree(); }
