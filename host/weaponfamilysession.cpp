/*
 * Makes the weapons of one fixed table in two passes, first through the precache that creating a
 * world sets off, then singly by networked class, and prints how each came out. The first pass is
 * judged from captured module messages and script read counts, so the shipped scripts must be on
 * disk before the world is made, and no world may exist yet. The second pass reuses a single
 * entity index, so each weapon is released before the next is created. Empty scripts for the
 * remaining members come last, because an earlier one would suppress the message the first pass
 * looks for.
 */
#include "host/weaponfamilysession.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "frame/datadesc.h"
#include "game/weapons/c_base_combat_weapon.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"

namespace host {

namespace {

// A free network slot for each weapon in turn.
constexpr int32_t kWeaponIndex = 1900;

// One row ties together values that must agree: the number weapon_id() returns, the map class name
// that also names the script file, and the networked class. The table has 48 caste rows, 2 to 49,
// and the physcannon as 0, which makes the 49 the static_assert demands. A new row therefore needs
// kCasteWeaponsByName raised too, which also moves the block count derived from it.
struct FamilyMember {
    int32_t id;
    const char* map;
    const char* netClass;  // null: by name only
};

// clang-format off
const FamilyMember kFamily[] = {
    {2, "weapon_ant_worker_jaw", "CWeaponAntWorkerJaw"},
    {3, "weapon_ant_worker_repair", "CWeaponAntWorkerRepair"},
    {4, "weapon_ant_worker_sensor", "CWeaponAntWorkerSensor"},
    {5, "weapon_ant_worker_poop", "CWeaponAntWorkerPoop"},
    {6, "weapon_ant_worker_physjaw", "CWeaponAntWorkerPhysJaw"},
    {7, "weapon_ant_soldier_jaw", "CWeaponAntSoldierJaw"},
    {8, "weapon_ant_soldier_acid", "CWeaponAntSoldierAcid"},
    {9, "weapon_ant_soldier_acid2", "CWeaponAntSoldierAcid2"},
    {10, "weapon_ant_soldier_leg", "CWeaponAntSoldierLeg"},
    {11, "weapon_ant_soldier_physjaw", "CWeaponAntSoldierPhysJaw"},
    {12, "weapon_ant_medic_jaw", "CWeaponAntMedicJaw"},
    {13, "weapon_ant_medic_heal", "CWeaponAntMedicHeal"},
    {14, "weapon_ant_medic_physjaw", "CWeaponAntMedicPhysJaw"},
    {15, "weapon_ant_flying_soldier_jaw", "CWeaponAntFlyingSoldierJaw"},
    {16, "weapon_ant_flying_soldier_physjaw", "CWeaponAntFlyingSoldierPhysJaw"},
    {17, "weapon_ant_telepath_jaw", "CWeaponAntTelepathJaw"},
    {18, "weapon_ant_telepath_physjaw", "CWeaponAntTelepathPhysJaw"},
    {19, "weapon_ant_heavy_jaw", "CWeaponAntHeavyJaw"},
    {20, "weapon_ant_heavy_rush", "CWeaponAntHeavyRush"},
    {21, "weapon_ant_heavy_bash", "CWeaponAntHeavyBash"},
    {22, "weapon_ant_heavy_physjaw", "CWeaponAntHeavyPhysJaw"},
    {23, "weapon_ant_queen_jaw", "CWeaponAntQueenJaw"},
    {24, "weapon_ant_queen_spawn", "CWeaponAntQueenSpawn"},
    {25, "weapon_ant_queen_physjaw", "CWeaponAntQueenPhysJaw"},
    {26, "weapon_termite_worker_jaw", "CWeaponTermiteWorkerJaw"},
    {27, "weapon_termite_worker_repair", "CWeaponTermiteWorkerRepair"},
    {28, "weapon_termite_worker_burrow", "CWeaponTermiteWorkerBurrow"},
    {29, "weapon_termite_worker_vomit", "CWeaponTermiteWorkerVomit"},
    {30, "weapon_termite_worker_physjaw", "CWeaponTermiteWorkerPhysJaw"},
    {31, "weapon_termite_soldier_jaw", "CWeaponTermiteSoldierJaw"},
    {32, "weapon_termite_soldier_acid", "CWeaponTermiteSoldierAcid"},
    {33, "weapon_termite_soldier_secretion", "CWeaponTermiteSoldierSecretion"},
    {34, "weapon_termite_soldier_grab", "CWeaponTermiteSoldierGrab"},
    {35, "weapon_termite_soldier_physjaw", "CWeaponTermiteSoldierPhysJaw"},
    {36, "weapon_termite_medic_jaw", "CWeaponTermiteMedicJaw"},
    {37, "weapon_termite_medic_heal", "CWeaponTermiteMedicHeal"},
    {38, "weapon_termite_medic_physjaw", "CWeaponTermiteMedicPhysJaw"},
    {39, "weapon_termite_flying_soldier_jaw", "CWeaponTermiteFlyingSoldierJaw"},
    {40, "weapon_termite_flying_soldier_physjaw", "CWeaponTermiteFlyingSoldierPhysJaw"},
    {41, "weapon_termite_berserker_jaw", "CWeaponTermiteBerserkerJaw"},
    {42, "weapon_termite_berserker_physjaw", "CWeaponTermiteBerserkerPhysJaw"},
    {43, "weapon_termite_heavy_jaw", "CWeaponTermiteHeavyJaw"},
    {44, "weapon_termite_heavy_rush", nullptr},
    {45, "weapon_termite_heavy_bash", "CWeaponTermiteHeavyBash"},
    {46, "weapon_termite_heavy_physjaw", "CWeaponTermiteHeavyPhysJaw"},
    {47, "weapon_termite_queen_jaw", "CWeaponTermiteQueenJaw"},
    {48, "weapon_termite_queen_spawn", "CWeaponTermiteQueenSpawn"},
    {49, "weapon_termite_queen_physjaw", "CWeaponTermiteQueenPhysJaw"},
    // The physics jaws' base is made by name too.
    {0, "weapon_physcannon", "CWeaponPhysCannon"},
};
// clang-format on
static_assert(static_cast<int>(std::size(kFamily)) == kCasteWeaponsByName);

// The members whose scripts the session ships: a rush that drains 12 a
// second, a spawn, a sensor and a vomit.
struct ShippedScript {
    // Must match a map name in kFamily letter for letter, since Shipped() finds the row by
    // comparing the two.
    const char* map;
    // The inside of the "primary_weapon" block as quoted key and value pairs; WriteScripts adds
    // the braces around it.
    const char* primary;
};
const ShippedScript kFamilyScripts[] = {
    {"weapon_ant_heavy_rush", "\"cycle_time\" \"0.6\" \"stamina\" \"8\" \"stamina_per_second\" \"12\""},
    {"weapon_ant_queen_spawn", "\"cycle_time\" \"2\" \"stamina\" \"30\""},
    {"weapon_ant_worker_sensor", "\"stamina_per_second\" \"6\""},
    {"weapon_termite_worker_vomit", "\"cycle_time\" \"1.5\" \"stamina\" \"20\""},
};

// Writes one file for each shipped member under the root's "scripts" directory, replacing a file
// already there. A failure does not stop the loop, so the result is true only when the directory
// and all the files worked out.
bool WriteScripts(const std::string& root) {
    namespace fs = std::filesystem;
    // With an error code the directory call reports failure here instead of throwing, and a
    // directory that already exists is no error.
    std::error_code error;
    const fs::path scripts = fs::path(root) / "scripts";
    fs::create_directories(scripts, error);
    bool ok = !error;
    for (const ShippedScript& script : kFamilyScripts) {
        std::ofstream file(scripts / (std::string(script.map) + ".txt"), std::ios::binary);
        file << "WeaponData\n{\n    \"primary_weapon\" { " << script.primary << " }\n}\n";
        // A stream that could not be opened is not good() after the write either, so this one test
        // covers opening and writing.
        ok = file.good() && ok;
    }
    return ok;
}

bool WriteEmptyScripts(const std::string& root);

// Decides which evidence the precache check expects of a member and which members
// WriteEmptyScripts leaves alone, so both follow the same list.
bool Shipped(const char* map) {
    for (const ShippedScript& script : kFamilyScripts)
        if (std::strcmp(script.map, map) == 0) return true;
    return false;
}

// Fills in the members without a shipped script, 49 - 4 = 45 files. It creates no directory and so
// relies on WriteScripts having run before.
bool WriteEmptyScripts(const std::string& root) {
    namespace fs = std::filesystem;
    bool ok = true;
    for (const FamilyMember& member : kFamily) {
        // Opening the file would truncate it, and a shipped script would lose its numbers.
        if (Shipped(member.map)) continue;
        std::ofstream file(fs::path(root) / "scripts" / (std::string(member.map) + ".txt"), std::ios::binary);
        file << "WeaponData\n{\n}\n";
        ok = file.good() && ok;
    }
    return ok;
}

// The world's precache creates every registered weapon by its map class
// name and reads its script. True when each member read its shipped script
// or, without one, said so and went on with its defaults.
bool CreateEveryWeaponByName(ClientNetworkLayer& net, FakeEngine& engine, IClientEntityList* entities,
                             std::FILE* out) {
    // The messages of a precache that already ran were not captured, so there would be nothing to
    // judge the members by.
    if (entities->GetClientEntity(kWorldIndex)) {
        std::fprintf(out, "client: weapon family: a world is already at %d, its precache has run\n",
                     kWorldIndex);
        return false;
    }
    std::vector<std::string> lines;
    {
        // The capture has a block of its own so that it ends before the report is printed; the
        // lines are kept outside to outlive it.
        ModuleSpewCapture spew;
        net.CreateEntity("CWorld", kWorldIndex, 1, {});
        lines = spew.Lines();
    }
    // A failed release spoils the result but does not cut the report short, so each member still
    // gets its line.
    const bool released = net.ReleaseEntity(kWorldIndex);
    bool ok = released;
    int scripted = 0;
    for (const FamilyMember& member : kFamily) {
        // The search compares whole lines, which keeps a message about "weapon_ant_soldier_acid2"
        // from counting for "weapon_ant_soldier_acid".
        const std::string missing = std::string("Error reading weapon data file for: ") + member.map;
        const bool complained = std::find(lines.begin(), lines.end(), missing) != lines.end();
        // The count is used as it stands, with no earlier count subtracted, so a shipped script
        // read before this pass would miss the expected 2.
        const int reads = engine.fileSystem.ReadsOf((std::string("scripts/") + member.map + ".txt").c_str());
        const bool shipped = Shipped(member.map);
        // A shipped script is read for the record and again for its sprites.
        const bool asExpected = shipped ? reads == 2 && !complained : complained;
        // Counts only the scripted members that came out right, so a good run reports 4.
        if (shipped && asExpected) ++scripted;
        std::fprintf(out, "client: \"%s\" created by name: %s%s\n", member.map,
                     shipped ? "read its script" : "no script, every number 0",
                     asExpected ? "" : " NOT AS EXPECTED");
        ok = ok && asExpected;
    }
    std::fprintf(out, "client: the world's precache made %zu weapons by name, %d with a script%s\n",
                 std::size(kFamily), scripted, released ? "" : ", world NOT RELEASED");
    return ok;
}

// Each member with a record of its own, and the bases, from the server.
bool CreateEveryWeaponByClass(ClientNetworkLayer& net, IClientEntityList* entities, std::FILE* out) {
    bool ok = true;
    for (const FamilyMember& member : kFamily) {
        if (!member.netClass) {
            // The name is fixed because weapon_termite_heavy_rush is the only row with a null
            // class; another such row would need its own name here. This row passes when the
            // lookup finds nothing.
            const NetClassEntry* own = net.FindClass("CWeaponTermiteHeavyRush");
            std::fprintf(out, "client: weapon %d \"%s\" has no networked class of its own%s\n", member.id,
                         member.map, own ? " BUT ONE IS REGISTERED" : "; the server sends the ant rush");
            ok = ok && !own;
            continue;
        }
        // The outcome is not taken from this call but from what the entity list holds at the index
        // afterwards.
        net.CreateEntity(member.netClass, kWeaponIndex, 1, {});
        IClientEntity* made = entities->GetClientEntity(kWeaponIndex);
        C_BaseEntity* base = made ? made->GetEntityBase() : nullptr;
        // The eight characters compared are exactly "C_Weapon", and the cast below depends on this
        // test.
        if (!base || std::strncmp(base->GetTypeLabel(), "C_Weapon", 8) != 0) {
            std::fprintf(out, "client: weapon %d \"%s\" NOT CREATED by \"%s\"\n", member.id, member.map,
                         member.netClass);
            // An entity of the wrong type must go too, or the next member would find the index
            // occupied.
            if (base) net.ReleaseEntity(kWeaponIndex);
            ok = false;
            continue;
        }
        // Every class of the family is a weapon of the game's base; the
        // module keeps its type information to itself, so its type name
        // vouches for the cast.
        auto* weapon = static_cast<c_base_combat_weapon*>(base);
        NetClassEntry* record = weapon->GetNetClassEntry();
        const datadesc_t* description = weapon->GetPredictionFieldList();
        // For row 24 this wants weapon_id() 24, a record named "CWeaponAntQueenSpawn" and a
        // prediction description carrying the weapon's own class type name. Each pointer is tested
        // before its name reaches strcmp, which must not be given null.
        const bool asListed = weapon->weapon_id() == member.id && record &&
                              std::strcmp(record->GetName(), member.netClass) == 0 && description &&
                              description->m_pClassName &&
                              std::strcmp(description->m_pClassName, weapon->GetClassTypeName()) == 0;
        // Prints the number the weapon itself reports, not the table's, so a mismatch can be seen
        // in the line. A missing record or table is printed in words.
        std::fprintf(out,
                     "client: weapon %d \"%s\": class \"%s\", type \"%s\", networked \"%s\" with \"%s\"%s\n",
                     weapon->weapon_id(), member.map, weapon->GetClassTypeName(),
                     weapon->GetTypeLabel(), record ? record->GetName() : "none",
                     record && record->m_pRecvTable ? record->m_pRecvTable->GetName() : "no table",
                     asListed ? "" : " NOT AS LISTED");
        ok = ok && asListed;
        // The release stands on the left of && so that it runs even after an earlier failure has
        // made ok false.
        ok = net.ReleaseEntity(kWeaponIndex) && ok;
    }
    return ok;
}

}  // namespace

// Returns early only when a needed class or script is lacking. After that both passes and the
// filling in run whatever the others gave, so one run reports all the failures.
bool RunWeaponFamily(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                     std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    // Checked before anything is written, so a module without these classes leaves no scripts
    // behind.
    for (const char* name : {"CWorld", "CWeaponAntHeavyRush"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: weapon family: no networked class \"%s\"\n", name);
            return false;
        }
    if (!WriteScripts(engine.fileSystem.Root())) {
        std::fprintf(out, "client: weapon family scripts NOT WRITTEN\n");
        return false;
    }
    // The results are held in separate variables because joining the calls with && would skip the
    // second pass after a failure in the first.
    const bool byName = CreateEveryWeaponByName(net, engine, entities, out);
    const bool byClass = CreateEveryWeaponByClass(net, entities, out);
    // The later phases' worlds precache every weapon again; an empty script
    // for each of the rest keeps their defaults without a message each time.
    const bool filledIn = WriteEmptyScripts(engine.fileSystem.Root());
    std::fprintf(out, "client: the other weapons %s empty scripts for the rest of the level\n",
                 filledIn ? "get" : "could NOT get");
    return byName && byClass && filledIn;
}

}  // namespace host
