/*
 * Seeds a sandbox with weapon scripts, then checks what the client module does when the world
 * entity arrives. SeedWeaponScripts has to run before the module reads its scripts, because
 * RunWorldEntity expects those files to have been read. RunWorldEntity creates the world in one
 * frame, examines the file reads, sprite queries and engine settings that followed, sends an
 * update in a second frame to see that the settings are not repeated, and releases the entity. The
 * script table, the sprite list and the settings list serve as both input and expected result.
 */
#include "host/worldsession.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/clientinterfaces.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/scriptcipher.h"

namespace host {

const unsigned char kSessionScriptKey[8] = {'q', 'm', 'h', 'o', 's', 't', '0', '1'};

namespace {

// One plain script: the file's base name, and the lines that SeedWeaponScripts places between the
// opening "WeaponData {" and the closing brace. The text in `keys` therefore has no outer braces
// of its own and must end in a newline to keep the brace on its own line.
struct ScriptFile {
    const char* weapon;
    const char* keys;
};

// Listed sorted, as the file system finds them.
constexpr ScriptFile kPlainScripts[] = {
    {"weapon_mandible",
     "    \"printname\" \"Mandible\"\n    \"bucket\" \"0\"\n    \"MeleeWeapon\" \"1\"\n"
     "    \"primary_ammo\" \"None\"\n"
     "    \"SoundData\" { \"melee_miss\" \"Mandible.Miss\" \"melee_hit\" \"Mandible.Hit\" }\n"},
    {"weapon_spitter",
     "    \"printname\" \"Spitter\"\n    \"bucket\" \"1\"\n    \"clip_size\" \"20\"\n"
     "    \"default_clip\" \"40\"\n    \"primary_ammo\" \"Acid\"\n"
     "    \"SoundData\" { \"single_shot\" \"Spitter.Single\" \"reload\" \"Spitter.Reload\" }\n"},
    {"weapon_stinger",
     "    \"printname\" \"Stinger\"\n    \"bucket\" \"1\"\n    \"bucket_position\" \"1\"\n"
     "    \"clip_size\" \"6\"\n    \"primary_ammo\" \"Venom\"\n    \"item_flags\" \"0\"\n"},
};

// Complete with its header and braces, unlike the entries above, because it is enciphered as a
// whole.
constexpr const char* kSealedScript =
    "WeaponData\n{\n    \"printname\" \"Sealed Stinger\"\n    \"clip_size\" \"12\"\n}\n";

// The order is part of the check: RunWorldEntity compares these one by one with the module's first
// model index queries.
const char* const kWorldSprites[] = {
    "sprites/zerogxplode.kmt", "sprites/WXplo1.kmt", "sprites/steam1.kmt",    "sprites/bubble.kmt",
    "sprites/bloodspray.kmt",  "sprites/blood.kmt",  "sprites/laserbeam.kmt", "sprites/laserdot.kmt"};
constexpr size_t kWorldSpriteCount = sizeof kWorldSprites / sizeof kWorldSprites[0];

// The map's settings as the server sends them.
ServerPropList WorldSettings() {
    // The two occluder areas and the two prop widths are compared exactly with what reaches the
    // engine in RunWorldEntity, so a change here needs the same change there.
    return {ServerProp::Vec("m_WorldMins", -1024.0f, -1024.0f, -256.0f),
            ServerProp::Vec("m_WorldMaxs", 2048.0f, 2600.0f, 512.0f),
            ServerProp::Int("m_bStartDark", 1),
            ServerProp::Float("m_flMaxOccludeeArea", 0.4f),
            ServerProp::Float("m_flMinOccluderArea", 0.02f),
            ServerProp::Float("m_flMaxPropScreenSpaceWidth", 200.0f),
            ServerProp::Float("m_flMinPropScreenSpaceWidth", 12.0f),
            ServerProp::String("m_iszDetailSpriteMaterial", "detail/detailsprites"),
            ServerProp::Int("m_bColdWorld", 0)};
}

// Binary mode keeps newlines and enciphered bytes from being translated on the way to disk.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    return file.good();
}

}  // namespace

const std::vector<std::string>& SessionWeaponScripts() {
    // Built once on first use from the script table, so the names follow its order and the
    // returned reference stays valid for the rest of the program.
    static const std::vector<std::string> s_Names = [] {
        std::vector<std::string> names;
        for (const ScriptFile& script : kPlainScripts) names.emplace_back(script.weapon);
        return names;
    }();
    return s_Names;
}

bool SeedWeaponScripts(const std::string& sandboxRoot) {
    namespace fs = std::filesystem;
    const fs::path scripts = fs::path(sandboxRoot) / "scripts";
    std::error_code error;
    // The error code form reports failure without throwing, and a folder that already exists is no
    // error.
    fs::create_directories(scripts, error);
    bool ok = !error;
    // The write stands before `&& ok` so that one failed file does not keep the remaining ones
    // from being written.
    for (const ScriptFile& script : kPlainScripts)
        ok = WriteFile(scripts / (std::string(script.weapon) + ".txt"),
                       std::string("WeaponData\n{\n") + script.keys + "}\n") &&
             ok;
    // The same ordering applies here: the enciphered script is written even after an earlier
    // failure, and the result covers both.
    return WriteFile(scripts / "weapon_sealed.ctx", EncipherScript(kSealedScript, kSessionScriptKey)) && ok;
}

bool RunWorldEntity(IBaseClientDLL* client, ClientNetworkLayer& net, FakeEngine& engine, std::FILE* out) {
    if (!net.FindClass("CWorld")) {
        std::fprintf(out, "world: no networked class \"CWorld\"\n");
        return false;
    }
    // Queries and occlusion records from before this point would upset the counts below, so they
    // are cleared. The fade ranges are kept, and only their growth past the present size is
    // judged.
    engine.modelInfo.ClearIndexQueries();
    engine.engineClient.occlusionParameters.clear();
    const size_t fadeRangesBefore = engine.modelInfo.LevelFadeRanges().size();

    // The world arrives in a frame that keeps the clocks where they stand;
    // the data-changed hooks run as the frame's rendering begins.
    const EngineFrameParts parts{client, engine, &net};
    // The weapons without a script of their own each say so, in the order
    // the module registered them, which differs by build: they are counted,
    // and every other message is passed on as it came.
    bool made = false;
    int32_t unscripted = 0;
    // The capture lives inside the callback, so it covers the messages printed while the world is
    // created and ends before the rest of the frame runs.
    RunEngineFrame(parts, {.clock = FrameClock::kAsSet, .snapshot = true, .sendUpdates = [&] {
                               ModuleSpewCapture spew;
                               made = net.CreateEntity("CWorld", kWorldIndex, 1, WorldSettings()) != nullptr;
                               for (const std::string& line : spew.Lines()) {
                                   // Searching backwards from position 0 can match at the start
                                   // alone, which makes this a prefix test.
                                   if (line.rfind("Error reading weapon data file for: ", 0) == 0)
                                       ++unscripted;
                                   else
                                       std::fprintf(out, "%s\n", line.c_str());
                               }
                           }});
    std::fprintf(out, "world: %d weapon(s) without a script of their own precached with every number 0\n",
                 unscripted);

    // The precache: every plain script read twice (its record, then its HUD
    // sprites from the same file), the enciphered one left alone without a
    // key, and the sprites asked for first in their order.
    std::string read;
    int scriptsRead = 0;
    for (const std::string& weapon : SessionWeaponScripts()) {
        const int reads = engine.fileSystem.ReadsOf(("scripts/" + weapon + ".txt").c_str());
        // Exactly two reads pass; one or three marks the script in the report and fails the
        // precache check.
        if (reads == 2) ++scriptsRead;
        read += (read.empty() ? "" : ", ") + weapon + (reads == 2 ? "" : " (NOT READ TWICE)");
    }
    const bool sealedUnread = engine.fileSystem.ReadsOf("scripts/weapon_sealed.ctx") == 0;
    const std::vector<std::string>& asked = engine.modelInfo.IndexQueries();
    // Counts the matching run from the start. If the third query differs the count stays at 2,
    // even when later ones match; queries after the eighth are not looked at.
    size_t spritesInOrder = 0;
    while (spritesInOrder < kWorldSpriteCount && spritesInOrder < asked.size() &&
           asked[spritesInOrder] == kWorldSprites[spritesInOrder])
        ++spritesInOrder;
    const bool precacheOk = made && scriptsRead == static_cast<int>(SessionWeaponScripts().size()) &&
                            sealedUnread && spritesInOrder == kWorldSpriteCount;
    std::fprintf(
        out,
        "world: \"CWorld\" %s at index %d; precache read %d weapon script(s) (%s), \"weapon_sealed.ctx\" "
        "%s without a key, asked %zu of %zu sprites in order: %s\n",
        made ? "created" : "NOT CREATED", kWorldIndex, scriptsRead, read.c_str(),
        sealedUnread ? "unread" : "READ", spritesInOrder, kWorldSpriteCount, precacheOk ? "ok" : "FAIL");

    // The map's settings: one occlusion pair and one prop-fade pair on
    // creation, nothing on a later update.
    const std::vector<FakeEngineClient::OcclusionParameters>& occlusion =
        engine.engineClient.occlusionParameters;
    const std::vector<ModelTable::FadeRange>& fades = engine.modelInfo.LevelFadeRanges();
    // The size tests come first because they guard the element reads after them. This is settled
    // before the update below, so it describes the creation alone.
    const bool pairsSent = occlusion.size() == 1 && fades.size() == fadeRangesBefore + 1 &&
                           occlusion[0].maxOccludeeArea == 0.4f && occlusion[0].minOccluderArea == 0.02f &&
                           fades.back().minSize == 12.0f && fades.back().maxSize == 200.0f;
    bool updated = false;
    // The update changes one value of each pair, so a module that sent its settings again would
    // add a record to either list.
    RunEngineFrame(parts, {.clock = FrameClock::kAsSet, .snapshot = true, .sendUpdates = [&] {
                               updated = made && net.UpdateEntity(
                                                     kWorldIndex,
                                                     {ServerProp::Float("m_flMaxOccludeeArea", 0.8f),
                                                      ServerProp::Float("m_flMinPropScreenSpaceWidth", 30.0f)});
                           }});
    // An update that could not be applied counts as a failure, since silence would then prove
    // nothing.
    const bool quietLater = updated && occlusion.size() == 1 && fades.size() == fadeRangesBefore + 1;
    std::fprintf(
        out,
        "world: occlusion %.2f %.2f and prop fade widths %.0f to %.0f reached the engine %zu time(s); "
        "a later update sent %s: %s\n",
        occlusion.empty() ? 0.0 : static_cast<double>(occlusion[0].maxOccludeeArea),
        occlusion.empty() ? 0.0 : static_cast<double>(occlusion[0].minOccluderArea),
        fades.size() > fadeRangesBefore ? static_cast<double>(fades.back().minSize) : 0.0,
        fades.size() > fadeRangesBefore ? static_cast<double>(fades.back().maxSize) : 0.0, occlusion.size(),
        quietLater ? "nothing" : "SETTINGS AGAIN", pairsSent && quietLater ? "ok" : "FAIL");

    // The level's later phases network their own "CWorld" on the same entity.
    const bool released = made && net.ReleaseEntity(kWorldIndex);
    return precacheOk && pairsSent && quietLater && released;
}

}  // namespace host
