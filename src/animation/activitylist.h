// The module-wide activity table: binds the activity names that studio models
// carry ("ACT_RUN") to the fixed numbers the game code asks for. The world
// entity empties and refills it at every precache; models notice the rebuild
// through the version counter and re-resolve their sequences.
#pragma once
#include <cstdint>

#include "frame/saverestore.h"

// Activity numbers 0 .. kSharedActivityCount-1 are the shared table; -1
// means no activity in lookups.
constexpr int32_t kActivityNone = -1;
constexpr int32_t kSharedActivityCount = 1148;

struct ActivityListEntry {
    int32_t activityIndex;
    uint16_t stringKey;  // handle of the name in the name registry
    int16_t isPrivate;   // always 0: the client registers only shared activities
};

// Highest activity number := 0 (world initialisation).
void ActivityList_ResetHighestIndex();
// Empties the table and frees its memory; bumps the version. The highest
// number is kept.
void ActivityList_Free();
// Registers every shared activity in number order.
void ActivityList_RegisterShared();
// False, with the collision warning, when the name or the number is taken.
bool ActivityList_RegisterSharedActivity(const char* name, int32_t activityIndex);
// The activity number of a registered name (letter case ignored); -1 when
// unknown or null.
int32_t ActivityList_IndexForName(const char* name);
// The registered name of a number; null when no entry has it.
const char* ActivityList_NameForIndex(int32_t activityIndex);

// Largest number registered since the last reset.
int32_t ActivityList_HighestIndex();
// Starts at 1 at module load and grows by one per free; model headers store
// the value at which their sequences were last resolved.
int32_t ActivityList_Version();
// Entries in registration order.
int32_t ActivityList_Count();
const ActivityListEntry* ActivityList_Entry(int32_t position);

// The shared rows in number order: row i names activity i.
const char* ActivityList_SharedName(int32_t activityIndex);

// Save/restore of an activity field (a 32-bit activity number) by name, so a
// saved game survives a renumbered table.
class CActivityDataOps final : public CDefSaveRestoreOps {
public:
    // Marker in the upper 16 bits of the saved word; the lower 16 hold the
    // name's length including its NUL.
    static constexpr uint32_t kNameMarker = 0x80800000u;
    // Longest saved name read back; the rest of a longer claim is skipped.
    static constexpr int32_t kNameBufferBytes = 1024;

    void Save(const SaveRestoreFieldInfo& fieldInfo, ISave* save) override;
    void Restore(const SaveRestoreFieldInfo& fieldInfo, IRestore* restore) override;
    bool IsEmpty(const SaveRestoreFieldInfo& fieldInfo) override;
    void MakeEmpty(const SaveRestoreFieldInfo& fieldInfo) override;
    bool Parse(const SaveRestoreFieldInfo& fieldInfo, const char* text) override;
};

// The module's one instance, for descriptions that declare an activity field.
CActivityDataOps* ActivityDataOps();
