// The module-wide pool of interned strings that save/restore and entity code
// share: one copy per text, letter case ignored, emptied at every level end.
#pragma once
#include "frame/gamesystem.h"
#include "lattice/stringpool.h"

class CGameStringPool : public CBaseGameSystem, public CStringPool {
public:
    CGameStringPool();
    const char* Name() override { return "CGameStringPool"; }
    // Every pooled string goes; pointers handed out before are dangling.
    void LevelShutdownAfterEntities() override { ReleaseAll(); }
};

// The one pool, for the game-system registration.
CGameStringPool* GetGameStringPool();
// The pooled copy of text; null for null or empty text.
const char* GameStrings_Intern(const char* text);
