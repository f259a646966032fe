// Each system's own work (emptying the string pool at level end, the
// engine's tool framework) comes with its code; until
// then they take part in the game-system events with the empty hooks.
#include "frame/clientsystems.h"

#include "lattice/stringpool.h"

namespace {
CGameStringPool g_GameStringPool;
CToolFrameworkClient g_ToolFrameworkClient;
}  // namespace

CGameStringPool* GameStringPool() { return &g_GameStringPool; }

const char* CGameStringPool::Intern(const char* text) {
    // Made on first use: loading the module allocates nothing for it.
    static CStringPool s_strings;
    return s_strings.Intern(text);
}

const char* GameStrings_Intern(const char* text) {
    if (!text || !text[0]) return nullptr;
    return GameStringPool()->Intern(text);
}

IGameSystem* GetToolFrameworkClient() { return &g_ToolFrameworkClient; }
