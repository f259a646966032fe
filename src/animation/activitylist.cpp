// The activity table, its name registry and the saved-field operations.
#include "animation/activitylist.h"

#include <cstring>

#include "lattice/stringpool.h"
#include "lattice/utlvector.h"
#include "plinth/dbg.h"

namespace {

const char* const kSharedActivityNames[kSharedActivityCount] = {
#include "animation/activitylist_table.inc"
};

// Module-wide, constructed at load and released at unload.
struct ActivityTable {
    CStringIdRegistry names;  // name -> position in `entries`
    CUtlVector<ActivityListEntry> entries;
    int32_t highestIndex = 0;
    int32_t version = 1;
};

ActivityTable& Table() {
    static ActivityTable table;
    return table;
}

ActivityListEntry* AddEntry(const char* name, int32_t activityIndex, int16_t isPrivate) {
    ActivityTable& t = Table();
    const int32_t position = t.entries.Count();
    ActivityListEntry e{};
    e.activityIndex = activityIndex;
    e.isPrivate = isPrivate;
    e.stringKey = t.names.AddString(name, position);
    t.entries.Append(e);
    if (activityIndex > t.highestIndex) t.highestIndex = activityIndex;
    return &t.entries[position];
}

const ActivityListEntry* EntryForIndex(int32_t activityIndex) {
    const ActivityTable& t = Table();
    for (int32_t i = 0; i < t.entries.Count(); ++i) {
        if (t.entries[i].activityIndex == activityIndex) return &t.entries[i];
    }
    return nullptr;
}

void WarnCollision(const char* newName, const ActivityListEntry& existing) {
    const char* oldName = Table().names.GetStringAt(existing.stringKey);
    Warning("***\nShared activity collision! %s<->%s\n***\n", newName, oldName ? oldName : "");
}

}  // namespace

void ActivityList_ResetHighestIndex() { Table().highestIndex = 0; }

void ActivityList_Free() {
    ActivityTable& t = Table();
    t.names.Clear();
    t.entries.ClearAndFree();
    ++t.version;
}

void ActivityList_RegisterShared() {
    for (int32_t i = 0; i < kSharedActivityCount; ++i) {
        ActivityList_RegisterSharedActivity(kSharedActivityNames[i], i);
    }
}

bool ActivityList_RegisterSharedActivity(const char* name, int32_t activityIndex) {
    if (!name) return false;
    ActivityTable& t = Table();
    const int32_t position = t.names.FindId(name);
    if (position >= 0 && position < t.entries.Count()) {
        WarnCollision(name, t.entries[position]);
        return false;
    }
    if (const ActivityListEntry* same = EntryForIndex(activityIndex)) {
        WarnCollision(name, *same);
        return false;
    }
    AddEntry(name, activityIndex, 0);
    return true;
}

int32_t ActivityList_IndexForName(const char* name) {
    const ActivityTable& t = Table();
    const int32_t position = t.names.FindId(name);
    if (position < 0 || position >= t.entries.Count()) return kActivityNone;
    return t.entries[position].activityIndex;
}

const char* ActivityList_NameForIndex(int32_t activityIndex) {
    const ActivityListEntry* e = EntryForIndex(activityIndex);
    return e ? Table().names.GetStringAt(e->stringKey) : nullptr;
}

int32_t ActivityList_HighestIndex() { return Table().highestIndex; }
int32_t ActivityList_Version() { return Table().version; }
int32_t ActivityList_Count() { return Table().entries.Count(); }

const ActivityListEntry* ActivityList_Entry(int32_t position) {
    const ActivityTable& t = Table();
    return position >= 0 && position < t.entries.Count() ? &t.entries[position] : nullptr;
}

const char* ActivityList_SharedName(int32_t activityIndex) {
    if (activityIndex < 0 || activityIndex >= kSharedActivityCount) return nullptr;
    return kSharedActivityNames[activityIndex];
}

// ---- Saved activity fields ------------------------------------------------

void CActivityDataOps::Save(const SaveRestoreFieldInfo& fieldInfo, ISave* save) {
    const int32_t activity = *static_cast<const int32_t*>(fieldInfo.pField);
    const char* name = ActivityList_NameForIndex(activity);
    if (!name) name = ActivityList_NameForIndex(0);
    // An empty table (between a world release and the next precache) still
    // saves a readable name.
    if (!name) name = kSharedActivityNames[0];
    const uint32_t length = static_cast<uint32_t>(std::strlen(name)) + 1u;
    const int32_t word = static_cast<int32_t>(kNameMarker | (length & 0xFFFFu));
    save->WriteInt(&word);
    save->WriteString(name);
}

void CActivityDataOps::Restore(const SaveRestoreFieldInfo& fieldInfo, IRestore* restore) {
    int32_t& activity = *static_cast<int32_t*>(fieldInfo.pField);
    const int32_t word = restore->ReadInt();
    const uint32_t bits = static_cast<uint32_t>(word);
    if ((bits & 0xFFFF0000u) != kNameMarker) {
        activity = word;
        return;
    }
    // The claimed length comes from a file: the reader copies at most the
    // buffer and skips the rest of the claim, so the stream stays in step.
    const int32_t claimed = static_cast<int32_t>(bits & 0xFFFFu);
    // A length of 0 would make the reader run on to the next NUL, into the
    // fields after this one; a saved name always has at least its NUL.
    if (claimed == 0) {
        activity = 0;
        return;
    }
    char name[kNameBufferBytes];
    name[0] = '\0';
    const int32_t copied = restore->ReadString(name, kNameBufferBytes, claimed);
    // A name whose NUL was not inside the claim (or that filled the buffer)
    // was cut short: it names nothing.
    const bool terminated = copied < claimed && copied < kNameBufferBytes - 1;
    const int32_t found = terminated ? ActivityList_IndexForName(name) : kActivityNone;
    activity = found == kActivityNone ? 0 : found;
}

bool CActivityDataOps::IsEmpty(const SaveRestoreFieldInfo& fieldInfo) {
    return *static_cast<const int32_t*>(fieldInfo.pField) == 0;
}

void CActivityDataOps::MakeEmpty(const SaveRestoreFieldInfo& fieldInfo) {
    *static_cast<int32_t*>(fieldInfo.pField) = 0;
}

bool CActivityDataOps::Parse(const SaveRestoreFieldInfo&, const char*) { return false; }

CActivityDataOps* ActivityDataOps() {
    static CActivityDataOps ops;
    return &ops;
}
