#include "game/world/structure.h"

CUtlVector<c_upgrade*> g_team_upgrades[kTeamUpgradeLists];
