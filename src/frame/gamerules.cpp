#include "frame/gamerules.h"

#include <cstring>

#include "engine/stringtables.h"
#include "entities/ammodef.h"
#include "entities/c_baseentity.h"
#include "game/ammodef_game.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace {

C_GameRules* g_pGameRules = nullptr;
// Registrations are static objects: the head is zero before any of them runs.
CGameRulesRegister* g_pRulesFactories = nullptr;
// The engine's "GameRulesCreation" table, set when the hook is installed and
// cleared at module shutdown; null outside that.
INetworkStringTable* g_pGameRulesTable = nullptr;

// Longest rules class name taken from the table, terminator included. Far
// longer than any registered name: a longer one cannot be ours.
constexpr int32_t kMaxRulesClassName = 128;

const GameRulesViewVectors g_DefaultViewVectors = {
    Vector(0, 0, 20),       // standing eye offset
    Vector(-20, -20, 0),    // hull minimum
    Vector(20, 20, 40),     // hull maximum
    Vector(-20, -20, 0),    // duck hull minimum
    Vector(20, 20, 30),     // duck hull maximum
    Vector(0, 0, 15),       // duck eye offset
    Vector(-10, -10, -10),  // observer hull minimum
    Vector(10, 10, 10),     // observer hull maximum
    Vector(0, 0, 14),       // dead eye offset
};

void CreateMultiplayRules() { new C_MultiplayRules; }
CGameRulesRegister g_MultiplayRulesRegister("CMultiplayRules", &CreateMultiplayRules);

// Registered for the server's replication; the client reads none of them.
ConVar g_Language("g_Language", "0", 0x2000);
ConVar old_radiusdamage("old_radiusdamage", "0.0", 0x2000);
ConVar mp_chattime("mp_chattime", "10", 0x2000, "amount of time players can chat after the game is over",
                   true, 1.0f, true, 120.0f);
ConVar mp_timelimit("mp_timelimit", "0", 0x2100, "game time per map in minutes");

// Copies the class name out of the entry's user data: at most `length`
// bytes, up to the first terminator. False when there is no name or it does
// not fit `out`, which then holds as much of it as fits.
bool ReadRulesClassName(INetworkStringTable* table, int32_t index, char (&out)[kMaxRulesClassName]) {
    out[0] = '\0';
    if (!table) return false;
    int32_t length = 0;
    const char* data = static_cast<const char*>(table->GetStringUserData(index, &length));
    if (!data || length <= 0) return false;
    int32_t n = 0;
    while (n < length && data[n] != '\0') {
        if (n == kMaxRulesClassName - 1) {
            out[n] = '\0';
            return false;
        }
        out[n] = data[n];
        ++n;
    }
    out[n] = '\0';
    return n > 0;
}

}  // namespace

C_GameRules* GameRules() { return g_pGameRules; }

// ---------------------------------------------------------------------------
// C_GameRules

C_GameRules::C_GameRules() : CAutoGameSystemPerFrame("CGameRules") { g_pGameRules = this; }

C_GameRules::~C_GameRules() {
    if (g_pGameRules == this) g_pGameRules = nullptr;
}

bool C_GameRules::QueryEntityRecord(C_BaseEntity*, KeyValues*) { return false; }

int32_t C_GameRules::QueryMenu(const char*, KeyValues*) { return 0; }

bool C_GameRules::GroupsCollide(int32_t group0, int32_t group1) {
    const int32_t a = group0 <= group1 ? group0 : group1;
    const int32_t b = group0 <= group1 ? group1 : group0;
    if ((a == 5 || a == 8) && b == 17) return false;
    if (a == 1 && b == 17) return true;
    if (a == 10 || b == 10) return false;
    if (b == 14 && a != 9) return false;
    if (a == 5 && b == 15) return false;
    if (a == 1 || a == 2) return false;
    if ((a == 16 || b == 16) && a != 0) return false;
    if (a == 3 && (b == 3 || b == 5 || b == 8)) return false;
    if (a == 6 && b == 6) return false;
    if (b == 4 && a != 0) return false;
    if (b == 13 && (a == 1 || a == 11 || a == 13)) return false;
    if (b == 11 && (a == 5 || a == 7 || a == 9)) return false;
    if (a == 12 || b == 12) return a == 7;
    return true;
}

const GameRulesViewVectors* C_GameRules::GetHullTable() const { return &g_DefaultViewVectors; }

int32_t C_GameRules::AmmoDamageFor(C_BaseEntity* attacker, C_BaseEntity*, int32_t ammoType) {
    const CAmmoDef* ammo = Get_AmmoDef();
    if (!ammo) return 0;
    if (attacker && attacker->IsPlayerEntity()) return ammo->PlayerDamage(ammoType);
    return ammo->NonPlayerDamage(ammoType);
}

// ---------------------------------------------------------------------------
// Factories and the "GameRulesCreation" table

CGameRulesRegister::CGameRulesRegister(const char* className, GameRulesFactoryFn factory)
    : m_pszClassName(className), m_pfnFactory(factory), m_pNext(g_pRulesFactories) {
    g_pRulesFactories = this;
}

CGameRulesRegister* CGameRulesRegister::Find(const char* className) {
    if (!className) return nullptr;
    for (CGameRulesRegister* r = g_pRulesFactories; r; r = r->m_pNext)
        if (r->m_pszClassName && V_CompareNoCase(r->m_pszClassName, className) == 0) return r;
    return nullptr;
}

void InstallGameRulesTableHook(INetworkStringTableContainer* tables) {
    if (g_pGameRulesTable || !tables) return;
    INetworkStringTable* table = tables->FindTable("GameRulesCreation");
    if (!table) return;
    table->SetStringChangedCallback(nullptr, &OnGameRulesCreationStringChanged);
    g_pGameRulesTable = table;
}

void OnGameRulesCreationStringChanged(void*, INetworkStringTable* table, int32_t index, const char*,
                                      const void*) {
    delete g_pGameRules;
    g_pGameRules = nullptr;

    // The name is server data: taken from the table with the length it
    // stores, never read as a terminated text from the callback's pointer.
    char className[kMaxRulesClassName];
    const bool named = ReadRulesClassName(table, index, className);
    CGameRulesRegister* factory = named ? CGameRulesRegister::Find(className) : nullptr;
    if (!factory || !factory->m_pfnFactory) {
        Warning("OnGameRulesCreationStringChanged: missing gamerules class '%s' on the client\n", className);
        return;
    }
    factory->m_pfnFactory();
    if (!g_pGameRules)
        Warning("OnGameRulesCreationStringChanged: game rules entity (%s) not created\n", className);
}

void GameRules_ModuleShutdown() {
    delete g_pGameRules;
    g_pGameRules = nullptr;
    g_pGameRulesTable = nullptr;
}
