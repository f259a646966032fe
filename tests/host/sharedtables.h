// The module-wide activity and event tables as a world entity's start leaves
// them: initialisation resets the highest numbers, precache frees and
// rebuilds both tables in this order.
#pragma once
#include "animation/activitylist.h"
#include "animation/eventlist.h"

namespace studiotest {

inline void RebuildSharedTables() {
    ActivityList_ResetHighestIndex();
    EventList_ResetHighestIndex();
    ActivityList_Free();
    EventList_Free();
    ActivityList_RegisterShared();
    EventList_RegisterShared();
}

}  // namespace studiotest
