#include "game/world/spots.h"

CUtlVector<resource_spot*> g_resource_spots;
CUtlVector<upgrade_spot*> g_upgrade_spots;
CUtlVector<burrow_spot*> g_burrow_spots;

resource_spot::resource_spot() { g_resource_spots.Append(this); }
resource_spot::~resource_spot() { g_resource_spots.RemoveFirstEqual(this); }
upgrade_spot::upgrade_spot() { g_upgrade_spots.Append(this); }
upgrade_spot::~upgrade_spot() { g_upgrade_spots.RemoveFirstEqual(this); }
burrow_spot::burrow_spot() { g_burrow_spots.Append(this); }
burrow_spot::~burrow_spot() { g_burrow_spots.RemoveFirstEqual(this); }
