/*
 * Drives the client's soundscapes through three phases and judges each from the sound recorder. A
 * phase clears the log, makes one change (a first audio record, a second one, a console command),
 * runs a fixed number of frames and then reads two things: the log, for what started and stopped,
 * and the list of playing sounds, for the volumes reached. The expected names and volumes repeat
 * those in the soundscape text below, so the two must be changed together. The files have to be
 * seeded where the client will read them; the session itself doesn't write them.
 */
#include "host/soundscapesession.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/session.h"

namespace host {

namespace {

// Frames per phase: at the default three-second crossfade and the session's
// tick, every loop of the file reaches its volume well within them.
constexpr int kPhaseFrames = 150;

// The path listed here must be the one SeedSoundscapeFiles writes the soundscape text to.
constexpr const char* kManifestText =
    "soundscapes_manifest\n"
    "{\n"
    "    \"file\" \"scripts/soundscapes_host.txt\"\n"
    "}\n";

// The log's ambient lines name the wave between quotes.
std::string QuotedWave(const std::string& line) {
    // With no opening or no closing quote the result is empty. In "x 'ab' y" the quotes stand at 2
    // and 5, so two characters are taken from 3 on: "ab".
    const size_t open = line.find('\'');
    const size_t close = open == std::string::npos ? std::string::npos : line.find('\'', open + 1);
    return close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}

// Loops are told apart by file name alone, so a looping wave added to the soundscape text must end
// in "_loop.wav" or its start is counted as a one-shot.
bool IsLoop(const std::string& wave) { return wave.find("_loop.wav") != std::string::npos; }

// What one phase did to the ambient sounds, from the recorder's log.
struct PhaseSounds {
    // Repeats are kept, so comparing with an exact list also catches a loop that started twice.
    std::vector<std::string> loopStarts;
    std::vector<std::string> loopStops;
    int volumeChanges = 0;
    int oneShots = 0;  // starts of waves that are not loops
};

PhaseSounds ReadPhase(const std::vector<std::string>& log) {
    PhaseSounds phase;
    for (const std::string& line : log) {
        const std::string wave = QuotedWave(line);
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        if (line.rfind("ambient start ", 0) == 0) {
            if (IsLoop(wave))
                phase.loopStarts.push_back(wave);
            else
                ++phase.oneShots;
        } else if (line.rfind("ambient volume ", 0) == 0) {
            ++phase.volumeChanges;
        } else if (line.rfind("ambient stop ", 0) == 0) {
            phase.loopStops.push_back(wave);
        }
    }
    return phase;
}

std::string Joined(const std::vector<std::string>& waves) {
    std::string text;
    for (const std::string& wave : waves) text += (text.empty() ? "" : ", ") + wave;
    return text.empty() ? "none" : text;
}

// The loops the recorder holds as playing, with their volumes.
std::string PlayingLoops(const FakeEngineSound& sound) {
    std::string text;
    for (const std::string& key : sound.Playing()) {
        // Playing sounds are keyed with an "ambient/" prefix, which the log's quoted names don't
        // have. Its 8 characters are dropped below, so "ambient/host/wind_loop.wav" at 0.6 becomes
        // "host/wind_loop.wav 0.60". Two decimals hide float rounding from the text comparison,
        // and the entries keep the recorder's order, which the expected strings rely on.
        if (key.rfind("ambient/", 0) != 0 || !IsLoop(key)) continue;
        char volume[32];
        std::snprintf(volume, sizeof volume, " %.2f", static_cast<double>(sound.VolumeOf(key)));
        text += (text.empty() ? "" : ", ") + key.substr(8) + volume;
    }
    return text.empty() ? "none" : text;
}

bool Has(const std::vector<std::string>& waves, const char* wave) {
    for (const std::string& w : waves)
        if (w == wave) return true;
    return false;
}

void RunFrames(IBaseClientDLL* client, FakeEngine& engine, int frames) {
    ClientViewRect rect{0, 0, 1024, 768};
    // No network layer is passed to the frame; the session creates and updates its entities itself
    // between the calls.
    for (int frame = 0; frame < frames; ++frame) RunEngineFrame({client, engine, nullptr, &rect}, {});
}

// The local player's record naming soundscape `index`, with the player as
// the soundscape entity and no positions.
ServerPropList AudioRecord(int32_t index) {
    // The tables are nested as the player's networked data is: "localdata", then "m_Local", then
    // the audio fields. The handle is built with serial 1, the serial the player is created with
    // below; with another one it would not refer to this player.
    return {ServerProp::Table(
        "localdata",
        {ServerProp::Table(
            "m_Local",
            {ServerProp::Int("m_audio.soundscapeIndex", index), ServerProp::Int("m_audio.localBits", 0),
             ServerProp::Int("m_audio.ent", static_cast<int32_t>(NetworkHandle(kLocalPlayerIndex, 1)))})})};
}

}  // namespace

// The order of the blocks matters: the records name soundscapes by index, 0 for "Host.Field" and 1
// for "Host.Cave". Only the wind loop is in both, at 0.6 and then 0.3, so the switch can show a
// volume change without a restart. The crow is the only random sound and belongs to the first
// alone.
const char* SoundscapeFileText() {
    return "// The session level's soundscapes: the wind loop plays in both.\n"
           "\"Host.Field\"\n"
           "{\n"
           "    \"playlooping\" { \"volume\" \"0.6\" \"pitch\" \"100\" \"wave\" \"host/wind_loop.wav\" }\n"
           "    \"playlooping\" { \"volume\" \"0.4\" \"pitch\" \"100\" \"wave\" \"host/birds_loop.wav\" }\n"
           "    \"playrandom\"\n"
           "    {\n"
           "        \"time\" \"0.5\" \"volume\" \"0.5\" \"pitch\" \"100\"\n"
           "        \"rndwave\" { \"wave\" \"host/crow.wav\" }\n"
           "    }\n"
           "}\n"
           "\"Host.Cave\"\n"
           "{\n"
           "    \"playlooping\" { \"volume\" \"0.3\" \"pitch\" \"100\" \"wave\" \"host/wind_loop.wav\" }\n"
           "    \"playlooping\" { \"volume\" \"0.5\" \"pitch\" \"100\" \"wave\" \"host/drip_loop.wav\" }\n"
           "}\n";
}

bool SeedSoundscapeFiles(const std::string& sandboxRoot) {
    namespace fs = std::filesystem;
    const fs::path scripts = fs::path(sandboxRoot) / "scripts";
    std::error_code error;
    // A folder that already exists is not an error here, so seeding again just rewrites both
    // files.
    fs::create_directories(scripts, error);
    std::ofstream manifest(scripts / "soundscapes_manifest.txt", std::ios::binary);
    manifest << kManifestText;
    std::ofstream file(scripts / "soundscapes_host.txt", std::ios::binary);
    file << SoundscapeFileText();
    return !error && manifest.good() && file.good();
}

bool RunSoundscapeSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                          std::FILE* out) {
    FakeEngineSound& sound = engine.engineSound;
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);
    sound.ClearLog();
    IClientNetworkable* world = net.CreateEntity("CWorld", kWorldIndex, 1, {});
    // The player is created only once the world exists; if it then fails, the world is released
    // again before the return.
    IClientNetworkable* player =
        world ? net.CreateEntity("CBasePlayer", kLocalPlayerIndex, 1, AudioRecord(0)) : nullptr;
    if (!world || !player) {
        std::fprintf(out, "soundscape: world %s, player %s: FAIL\n", world ? "created" : "NOT CREATED",
                     player ? "created" : "NOT CREATED");
        if (world) net.ReleaseEntity(kWorldIndex);
        return false;
    }

    // The record names the level's first soundscape.
    RunFrames(client, engine, kPhaseFrames);
    const PhaseSounds field = ReadPhase(sound.Log());
    const std::string fieldLoops = PlayingLoops(sound);
    // A random play is required as well as both loops: without one here, the later phases finding
    // none would prove nothing.
    const bool fieldOk = Has(field.loopStarts, "host/wind_loop.wav") && Has(field.loopStarts, "host/birds_loop.wav") &&
                         field.loopStops.empty() && field.oneShots > 0 &&
                         fieldLoops == "host/birds_loop.wav 0.40, host/wind_loop.wav 0.60";
    std::fprintf(out, "soundscape: record names 0: loops started %s; %d volume changes; %d random plays\n",
                 Joined(field.loopStarts).c_str(), field.volumeChanges, field.oneShots);
    std::fprintf(out, "soundscape: playing %s: %s\n", fieldLoops.c_str(), OkOrFail(fieldOk));

    // The record switches to the second: the wind plays on and moves to its
    // new volume, the birds fade out, the drip fades in.
    sound.ClearLog();
    const bool updated = net.UpdateEntity(kLocalPlayerIndex, AudioRecord(1));
    RunFrames(client, engine, kPhaseFrames);
    const PhaseSounds cave = ReadPhase(sound.Log());
    const std::string caveLoops = PlayingLoops(sound);
    // Whole lists are compared, so the drip must be the only start and the birds the only stop; a
    // wind loop that stopped or started anew would fail even if it ended at the right volume.
    const bool caveOk = updated && cave.loopStarts == std::vector<std::string>{"host/drip_loop.wav"} &&
                        cave.loopStops == std::vector<std::string>{"host/birds_loop.wav"} && cave.oneShots == 0 &&
                        caveLoops == "host/drip_loop.wav 0.50, host/wind_loop.wav 0.30";
    std::fprintf(out, "soundscape: record names 1: loops started %s, stopped %s; %d volume changes\n",
                 Joined(cave.loopStarts).c_str(), Joined(cave.loopStops).c_str(), cave.volumeChanges);
    std::fprintf(out, "soundscape: playing %s: %s\n", caveLoops.c_str(), OkOrFail(caveOk));

    // "stopsoundscape": every loop fades to a stop, nothing starts.
    sound.ClearLog();
    const bool ran = engine.console.Execute("stopsoundscape");
    RunFrames(client, engine, kPhaseFrames);
    const PhaseSounds stopped = ReadPhase(sound.Log());
    const std::string stoppedLoops = PlayingLoops(sound);
    // The birds already stopped in the phase before, so only the wind and the drip are asked for,
    // and the list of playing loops must end up empty.
    const bool stoppedOk = ran && stopped.loopStarts.empty() && stopped.oneShots == 0 &&
                           Has(stopped.loopStops, "host/wind_loop.wav") &&
                           Has(stopped.loopStops, "host/drip_loop.wav") && stoppedLoops == "none";
    std::fprintf(out, "soundscape: \"stopsoundscape\": loops stopped %s; %d volume changes; playing %s: %s\n",
                 Joined(stopped.loopStops).c_str(), stopped.volumeChanges, stoppedLoops.c_str(),
                 OkOrFail(stoppedOk));

    int restarts = 0;
    // The recorder is asked by its own keys, so the prefix goes back on. All three loops are
    // summed, and a single restart fails the session.
    for (const char* wave : {"host/wind_loop.wav", "host/birds_loop.wav", "host/drip_loop.wav"})
        restarts += sound.RestartsOf(std::string("ambient/") + wave);
    std::fprintf(out, "soundscape: loop restarts %d: %s\n", restarts, OkOrFail(restarts == 0));

    // Released in the reverse order of creation, the player before the world.
    net.ReleaseEntity(kLocalPlayerIndex);
    net.ReleaseEntity(kWorldIndex);
    sound.ClearLog();
    return fieldOk && caveOk && stoppedOk && restarts == 0;
}

}  // namespace host
