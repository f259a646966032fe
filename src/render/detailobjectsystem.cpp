// Loading and drawing detail objects come with the detail-object code.
#include "render/detailobjectsystem.h"

namespace {
CDetailObjectSystem g_DetailObjectSystem;
}

CDetailObjectSystem* DetailObjectSystem() { return &g_DetailObjectSystem; }
