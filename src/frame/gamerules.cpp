#include "frame/gamerules.h"

// The factory table, the "GameRulesCreation" hook and the collision rules
// come with the rules code; until then the rules object is only the
// module-wide pointer it installs.
namespace {
C_GameRules* g_pGameRules = nullptr;
}  // namespace

C_GameRules* GameRules() { return g_pGameRules; }

C_GameRules::C_GameRules() : CAutoGameSystemPerFrame(nullptr) { g_pGameRules = this; }

C_GameRules::~C_GameRules() {
    if (g_pGameRules == this) g_pGameRules = nullptr;
}

bool C_GameRules::QueryEntityRecord(C_BaseEntity*, KeyValues*) { return false; }
int32_t C_GameRules::QueryMenu(const char*, KeyValues*) { return 0; }
bool C_GameRules::GroupsCollide(int32_t, int32_t) { return true; }
const GameRulesViewVectors* C_GameRules::GetHullTable() const { return nullptr; }
int32_t C_GameRules::AmmoDamageFor(C_BaseEntity*, C_BaseEntity*, int32_t) { return 0; }
