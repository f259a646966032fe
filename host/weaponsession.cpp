/*
 * Runs one networked weapon through six moments of game time with attack held, and checks each
 * against a small model of refire time and stamina kept beside it. The script is written before
 * the weapon spawns, since spawning reads it. The owner must already exist as a game player. The
 * clock, stamina and buttons are borrowed from the session and put back after the last command.
 */
#include "host/weaponsession.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/cliententitylist.h"
#include "entities/icliententity.h"
#include "game/player/qm_player.h"
#include "game/weapons/c_base_combat_weapon.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"

namespace host {

namespace {

// The weapon's script: the map class name of the base class is its type
// name. Each attack costs 30 stamina and waits half a second.
constexpr const char* kScriptName = "c_base_combat_weapon";
constexpr const char* kScript =
    "WeaponData\n{\n"
    "    \"printname\" \"Bite\"\n"
    "    \"primary_weapon\" { \"cycle_time\" \"0.5\" \"stamina\" \"30\" }\n"
    "}\n";
// This and kCycle repeat the numbers in kScript as the expected values, so the script and both
// constants have to change together.
constexpr float kCost = 30.0f;
constexpr float kCycle = 0.5f;

// Seconds of game time at each command, from the first.
constexpr float kCommandTimes[] = {0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f};

// Replaces any script of that name, and reports failure if either the directory or the file could
// not be made.
bool WriteScript(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path scripts = fs::path(root) / "scripts";
    fs::create_directories(scripts, error);
    std::ofstream file(scripts / (std::string(kScriptName) + ".txt"), std::ios::binary);
    file << kScript;
    return !error && file.good();
}

}  // namespace

bool RunGameWeapon(ClientNetworkLayer& net, FakeEngine& engine, IClientEntityList* entityList, int32_t ownerIndex,
                   int32_t weaponIndex, std::FILE* out) {
    if (!net.FindClass("base_combat_weapon")) {
        std::fprintf(out, "client: no networked class \"base_combat_weapon\"\n");
        return false;
    }
    C_BaseEntity* ownerBase = EntityAt(entityList, ownerIndex);
    // The exact type name is what makes the cast below valid, so a player of any other type is
    // refused.
    if (!ownerBase || std::strcmp(ownerBase->GetClassTypeName(), "c_qm_player") != 0) {
        std::fprintf(out, "client: no game player at %d to hold a weapon\n", ownerIndex);
        return false;
    }
    auto* owner = static_cast<c_qm_player*>(ownerBase);
    if (!WriteScript(engine.fileSystem.Root())) {
        std::fprintf(out, "client: weapon script NOT WRITTEN\n");
        return false;
    }
    // The owner travels as a handle packed into an integer property; the owned check below tests
    // that it leads back to this same player.
    net.CreateEntity("base_combat_weapon", weaponIndex, 1,
                     {ServerProp::Int("m_iState", 2),
                      ServerProp::Int("m_hOwner", static_cast<int32_t>(NetworkHandle(ownerIndex, 1)))});
    C_BaseEntity* base = EntityAt(entityList, weaponIndex);
    if (!base || std::strcmp(base->GetTypeLabel(), "c_base_combat_weapon") != 0) {
        std::fprintf(out, "client: weapon NOT RECEIVED as the game's weapon base\n");
        return false;
    }
    auto* weapon = static_cast<c_base_combat_weapon*>(base);
    // The file may have been read before, so only the two reads added by the spawn count.
    const int readsBefore = engine.fileSystem.ReadsOf("scripts/c_base_combat_weapon.txt");
    weapon->SpawnLocal();
    // Once for the record, once for its HUD sprites.
    const bool read = engine.fileSystem.ReadsOf("scripts/c_base_combat_weapon.txt") == readsBefore + 2;
    // Only the module's virtual operations and fields are reachable here.
    IClientEntity* named = entityList->GetClientEntityFromHandle(weapon->m_hOwner);
    const bool owned = named && named->GetEntityBase() == owner;
    std::fprintf(out, "client: weapon %d \"%s\" held by player %d, script \"%s\" %s, refire %.2f s\n", weaponIndex,
                 weapon->GetClassTypeName(), owned ? ownerIndex : -1, kScriptName, read ? "read" : "NOT READ",
                 static_cast<double>(weapon->FireInterval()));

    bool ok = read && owned && weapon->FireInterval() == kCycle;
    const float start = engine.globals.curtime;
    const float savedStamina = owner->m_stamina;
    const int32_t savedButtons = owner->m_nButtons;
    // Makes the weapon ready at the first command, in step with expectedNext.
    weapon->m_flNextPrimaryAttack = start;
    float expectedNext = start;
    for (float at : kCommandTimes) {
        engine.globals.curtime = start + at;
        const float before = owner->m_stamina;
        owner->m_nButtons = WEAPON_BTN_ATTACK;
        weapon->ThinkAfterFrame();
        // An attack is recognised only by the stamina it takes.
        const bool attacked = owner->m_stamina < before;
        // From a stamina of 100 with nothing regained, attacks fall at 0, 0.5 and 1 s and leave
        // 70, 40 and 10. At 0.25 s the weapon waits, and at 1.5 and 2 s it is due but 10 is below
        // the cost of 30.
        const bool shouldAttack = expectedNext <= engine.globals.curtime && before >= kCost;
        // Advances from the previous due time, not from the current one, and stays put while the
        // owner is too tired.
        if (shouldAttack) expectedNext += kCycle;
        // Fails on an attack that was not due, on a due one that did not come, and on one that
        // cost anything but 30.
        const bool asScripted = attacked == shouldAttack && (!attacked || owner->m_stamina == before - kCost);
        std::fprintf(out, "client: weapon at %.2f s: %s, stamina %.0f -> %.0f%s\n", static_cast<double>(at),
                     attacked ? "attack" : (before < kCost ? "too tired" : "waiting"), static_cast<double>(before),
                     static_cast<double>(owner->m_stamina), asScripted ? "" : " NOT AS SCRIPTED");
        ok = ok && asScripted;
    }
    // The loop has no early exit, so the borrowed values are restored after a failed command too.
    engine.globals.curtime = start;
    owner->m_stamina = savedStamina;
    owner->m_nButtons = savedButtons;
    return ok;
}

}  // namespace host
