/*
 * Plays a short scripted fight with two weapons and checks how they animate and sound. It writes
 * the weapon scripts, registers the view model and sounds, creates the weapons as networked
 * entities and hands them to an existing player. This order matters, since spawning reads the
 * scripts and the hand-over takes the view model. It then presses the player's attack button, sets
 * the clock by hand and runs each weapon's think. Setup failures return at once, while a wrong
 * result is printed and the run goes on.
 */
#include "host/jawsession.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "entities/icliententity.h"
#include "game/player/qm_player.h"
#include "game/weapons/c_base_weapon_acid.h"
#include "game/weapons/c_base_weapon_jaw.h"
#include "host/fakeengine.h"
#include "host/jawviewmodel.h"
#include "host/netlayer.h"

namespace host {

namespace {

// Networked weapons read the script of their type name.
constexpr const char* kJawScriptName = "C_BaseWeaponJaw";
constexpr const char* kAcidScriptName = "C_BaseWeaponAcid";
// Both scripts spell out this same path as their "viewmodel", so the three must change together.
constexpr const char* kViewModel = "models/weapons/v_session_jaw.mdl";
// A bite of reach 64 in a 45 degree cone; an acid that charges and holds
// until let go, 20 stamina a second.
constexpr const char* kJawScript =
    "WeaponData\n{\n"
    "    \"printname\" \"Jaw\"\n"
    "    \"viewmodel\" \"models/weapons/v_session_jaw.mdl\"\n"
    "    \"primary_weapon\" {\n"
    "        \"cycle_time\" \"0.5\" \"stamina\" \"10\"\n"
    "        \"damage\" { \"player\" \"25\" \"structure\" \"50\" }\n"
    "        \"melee\" { \"min_angle\" \"15\" \"max_angle\" \"45\" \"radius_damage\" \"64\" \"max_hit\" "
    "\"2\" }\n"
    "        \"sound\" { \"swing\" \"Session.JawSwing\" \"hit\" \"Session.JawHit\" \"miss\" "
    "\"Session.JawMiss\" }\n"
    "    }\n"
    "}\n";
constexpr const char* kAcidScript =
    "WeaponData\n{\n"
    "    \"printname\" \"Acid\"\n"
    "    \"viewmodel\" \"models/weapons/v_session_jaw.mdl\"\n"
    "    \"primary_weapon\" {\n"
    "        \"charge_hold_release\" \"1\" \"cycle_time\" \"0.8\" \"stamina\" \"15\" \"stamina_per_second\" "
    "\"20\"\n"
    "        \"sound\" { \"shoot\" \"Session.AcidShoot\" \"charge\" \"Session.AcidCharge\" }\n"
    "    }\n"
    "}\n";
// These are the names used in the "sound" blocks of the two scripts; a sound renamed there must be
// renamed here too.
constexpr const char* kSounds[] = {"Session.JawSwing", "Session.JawHit", "Session.JawMiss",
                                   "Session.AcidShoot", "Session.AcidCharge"};

// Creating a folder that already exists is not an error here. A file that cannot be opened leaves
// the stream failed, so good() reports that case as well.
bool WriteScript(const std::string& root, const char* name, const char* text) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path scripts = fs::path(root) / "scripts";
    fs::create_directories(scripts, error);
    std::ofstream file(scripts / (std::string(name) + ".txt"), std::ios::binary);
    file << text;
    return !error && file.good();
}

// The sound scripts heard since `from`, joined by spaces; "nothing" when none.
std::string Heard(const FakeEngine& engine, size_t from) {
    std::string heard;
    // Emission order is kept and matters: Swing compares the joined text as a whole, so the hit
    // sound before the swing sound would not match.
    const auto& emitted = engine.engineSound.Emitted();
    for (size_t i = from; i < emitted.size(); ++i) {
        std::string name = emitted[i].sample;
        if (name.size() > 4) name.resize(name.size() - 4);  // the wave is the script's name + ".wav"
        heard += (heard.empty() ? "" : " ") + name;
    }
    return heard.empty() ? "nothing" : heard;
}

// The names serve the printed report only; the checks compare the numbers themselves.
const char* ViewModelActivityName(int32_t activity) {
    switch (activity) {
        case 171:
            return "ACT_VM_IDLE";
        case 1110:
            return "ACT_VM_BITE";
        case 1114:
            return "ACT_VM_CHARGE";
        case 1115:
            return "ACT_VM_HOLD";
        case 1116:
            return "ACT_VM_RELEASE";
        default:
            return "another activity";
    }
}

// A box of half size 8 at `origin`, solid, of the other team.
std::vector<ServerProp> BoxProps(const Vector& origin) {
    return {ServerProp::Vec("m_vecOrigin", origin.x, origin.y, origin.z), ServerProp::Int("m_iTeamNum", 3),
            ServerProp::Table("m_Collision",
                              {ServerProp::Vec("m_vecMins", -8.0f, -8.0f, -8.0f),
                               ServerProp::Vec("m_vecMaxs", 8.0f, 8.0f, 8.0f),
                               ServerProp::Int("m_nSolidType", 2), ServerProp::Int("m_usSolidFlags", 0)})};
}

// One swing at the jaw's refire time; true when the sounds are `expected`.
bool Swing(FakeEngine& engine, c_qm_player* owner, C_BaseWeaponJaw* jaw, const char* what,
           const char* expected, std::FILE* out) {
    // The sound log also holds earlier sounds, so its length before the think marks where this
    // bite's own sounds begin.
    const size_t mark = engine.engineSound.Emitted().size();
    const float before = owner->m_stamina;
    owner->m_nButtons = WEAPON_BTN_ATTACK;
    // Makes the bite due now, whatever delay the one before it left behind.
    jaw->m_flNextPrimaryAttack = engine.globals.curtime;
    jaw->ThinkAfterFrame();
    const std::string heard = Heard(engine, mark);
    // Sounds and activity must both match; stamina is only printed. The attack button stays down
    // on return, and the acid steps later set it anew.
    const bool ok = heard == expected && jaw->GetIdealActivity() == 1110;
    std::fprintf(out, "client: jaw bites %s: %s, stamina %.0f -> %.0f, heard %s%s\n", what,
                 ViewModelActivityName(jaw->GetIdealActivity()), static_cast<double>(before),
                 static_cast<double>(owner->m_stamina), heard.c_str(), ok ? "" : " NOT AS SCRIPTED");
    return ok;
}

}  // namespace

// Takes three entity indices in a row from firstIndex: with 40, the jaw is 40, the acid 41 and the
// box 42. Returns true only when the draw flag, both bites and each acid step come out as
// scripted.
bool RunJawAndAcid(ClientNetworkLayer& net, FakeEngine& engine, IClientEntityList* entityList,
                   int32_t ownerIndex, int32_t firstIndex, std::FILE* out) {
    // Looked up before any file is written or entity created, so a missing class leaves the
    // session as it was.
    for (const char* name : {"CBaseWeaponJaw", "CBaseWeaponAcid", "CBaseEntity"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: no networked class \"%s\"\n", name);
            return false;
        }
    C_BaseEntity* ownerBase = EntityAt(entityList, ownerIndex);
    // The static_cast below checks nothing itself, so the type name has to prove the entity is a
    // game player first.
    if (!ownerBase || std::strcmp(ownerBase->GetClassTypeName(), "c_qm_player") != 0) {
        std::fprintf(out, "client: no game player at %d to hold a jaw\n", ownerIndex);
        return false;
    }
    auto* owner = static_cast<c_qm_player*>(ownerBase);
    if (!WriteScript(engine.fileSystem.Root(), kJawScriptName, kJawScript) ||
        !WriteScript(engine.fileSystem.Root(), kAcidScriptName, kAcidScript)) {
        std::fprintf(out, "client: jaw and acid scripts NOT WRITTEN\n");
        return false;
    }
    AddJawViewModel(engine.modelInfo, kViewModel);
    for (const char* name : kSounds) {
        SoundScriptEntry entry;
        entry.name = name;
        entry.waves = {std::string(name) + ".wav"};
        engine.soundEmitter.AddScript(entry);
    }

    const int32_t jawIndex = firstIndex;
    const int32_t acidIndex = firstIndex + 1;
    const int32_t boxIndex = firstIndex + 2;
    const int32_t ownerHandle = static_cast<int32_t>(NetworkHandle(ownerIndex, 1));
    // One list serves both weapons. The properties are nested under "baseclass" because they
    // belong to the base part of the weapons' network tables, and the owner is sent as a handle,
    // not a bare index.
    const std::vector<ServerProp> held = {ServerProp::Table(
        "baseclass", {ServerProp::Int("m_iState", 2), ServerProp::Int("m_hOwner", ownerHandle)})};
    net.CreateEntity("CBaseWeaponJaw", jawIndex, 1, held);
    net.CreateEntity("CBaseWeaponAcid", acidIndex, 1, held);
    // Only the module's virtual operations and fields are reachable here,
    // so the classes are told by their type names.
    C_BaseEntity* jawBase = EntityAt(entityList, jawIndex);
    C_BaseEntity* acidBase = EntityAt(entityList, acidIndex);
    if (!jawBase || std::strcmp(jawBase->GetTypeLabel(), "C_BaseWeaponJaw") != 0 || !acidBase ||
        std::strcmp(acidBase->GetTypeLabel(), "C_BaseWeaponAcid") != 0) {
        std::fprintf(out, "client: jaw or acid NOT RECEIVED\n");
        return false;
    }
    auto* jaw = static_cast<C_BaseWeaponJaw*>(jawBase);
    auto* acid = static_cast<C_BaseWeaponAcid*>(acidBase);
    // Spawn reads the scripts; the hand-over takes the view model.
    jaw->SpawnLocal();
    acid->SpawnLocal();
    jaw->HandTo(owner);
    acid->HandTo(owner);

    // Nothing returns early from here on; failures only clear ok, so the restore at the end is
    // always reached.
    const float savedStamina = owner->m_stamina;
    const int32_t savedButtons = owner->m_nButtons;
    const QAngle savedAngles = owner->pl.v_angle;
    const float start = engine.globals.curtime;
    // Zero angles aim along +x, the axis on which the box is placed.
    owner->pl.v_angle = QAngle(0.0f, 0.0f, 0.0f);
    owner->m_stamina = 100.0f;

    // The box stands 30 units along the aim; then it is sent far away.
    const Vector eye = owner->GetViewPoint();
    // With a half size of 8 the box covers 22 to 38 units ahead of the eye, well inside the jaw
    // script's radius of 64.
    net.CreateEntity("CBaseEntity", boxIndex, 1, BoxProps(eye + Vector(30.0f, 0.0f, 0.0f)));
    bool ok = (jaw->m_fEffects & 0x20) != 0;
    std::fprintf(out, "client: jaw %d and acid %d held by player %d, jaw %s\n", jawIndex, acidIndex,
                 ownerIndex, ok ? "not drawn in the world" : "DRAWN IN THE WORLD");
    // Swing stands to the left of && so that the bite runs and is reported even when an earlier
    // check failed.
    ok = Swing(engine, owner, jaw, "the box in front", "Session.JawSwing Session.JawHit", out) && ok;
    net.UpdateEntity(boxIndex, BoxProps(eye + Vector(3000.0f, 0.0f, 0.0f)));
    // Half a second is the cycle_time in the jaw's script.
    engine.globals.curtime += 0.5f;
    ok = Swing(engine, owner, jaw, "the air", "Session.JawMiss", out) && ok;

    // The acid: press, hold through the charge into the hold, let go.
    struct Step {
        float at;  // seconds after the press
        bool held;
        int32_t activity;
        const char* label;
    };
    // The samples at 0.4 and 0.9 lie on either side of the acid script's cycle_time of 0.8, and
    // the expected activity changes from 1114 to 1115 between them.
    const Step steps[] = {{0.0f, true, 1114, "pressed"},
                          {0.4f, true, 1114, "held"},
                          {0.9f, true, 1115, "held"},
                          {1.4f, true, 1115, "held"},
                          {1.5f, false, 1116, "let go"}};
    // Steps are timed from this one moment, not from each other: if press is 10.0, they run at
    // 10.0, 10.4, 10.9, 11.4 and 11.5.
    const float press = engine.globals.curtime + 0.5f;
    acid->m_flNextPrimaryAttack = press;
    for (const Step& step : steps) {
        engine.globals.curtime = press + step.at;
        const size_t mark = engine.engineSound.Emitted().size();
        owner->m_nButtons = step.held ? WEAPON_BTN_ATTACK : 0;
        acid->ThinkAfterFrame();
        // Only the activity decides whether a step passes; the stamina and sounds are printed for
        // the reader.
        const bool asScripted = acid->GetIdealActivity() == step.activity;
        std::fprintf(out, "client: acid %s at %.1f s: %s, stamina %.0f, heard %s%s\n", step.label,
                     static_cast<double>(step.at), ViewModelActivityName(acid->GetIdealActivity()),
                     static_cast<double>(owner->m_stamina), Heard(engine, mark).c_str(),
                     asScripted ? "" : " NOT AS SCRIPTED");
        ok = ok && asScripted;
    }

    // By now the clock stands 2.5 seconds past start: 0.5 between the bites, 0.5 up to the press
    // and 1.5 of steps. It goes back along with the player's borrowed fields, while the weapons
    // and the box stay in the world.
    engine.globals.curtime = start;
    owner->m_stamina = savedStamina;
    owner->m_nButtons = savedButtons;
    owner->pl.v_angle = savedAngles;
    return ok;
}

}  // namespace host
