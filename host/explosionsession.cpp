/*
 * Sends effect events to the client, one frame apiece, and judges each by what it leaves behind.
 * RunExplosionSession first sets up the materials, sound scripts and water, then takes the rows of
 * kEvents in order. For a row it dumps the live particles, runs a frame whose snapshot delivers
 * the event, and dumps them again. The difference between the dumps, the frame's mesh log and the
 * newly recorded sounds make up the report line.
 */
#include "host/explosionsession.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"

namespace host {

namespace {

// The same draws on every run and build, whatever ran before.
constexpr int32_t kExplosionSeed = 56;

// A pool far from the level's boxes: surface at z = 5600, 600 deep.
const Vector kPoolMins(6000.0f, 6000.0f, 5000.0f);
const Vector kPoolMaxs(7000.0f, 7000.0f, 5600.0f);

constexpr const char* kRingMaterial = "effects/splashwake1";
constexpr const char* kColumnMaterial = "effects/splash3";
constexpr const char* kScripts[] = {"BaseExplosionEffect.Sound", "WaterExplosionEffect.Sound",
                                    "Physics.WaterSplash"};

struct Event {
    const char* name;
    Vector origin;
    float scale;
    float magnitude;
    // Null entries ask for nothing, so an event with two nulls passes on its rings alone.
    const char* mustMake[2];  // emitters the event always makes
    bool ringsTheSurface;
};
const Event kEvents[] = {
    {"Explosion", Vector(8000.0f, 8000.0f, 8000.0f), 1.0f, 128.0f, {"exp_smoke", "CreateDebris 2"}, false},
    // 300 below the surface: deep enough for bubbles.
    {"WaterSurfaceExplosion",
     Vector(6500.0f, 6500.0f, 5300.0f),
     1.0f,
     128.0f,
     {"waterexp_bubbles", "splish"},
     true},
    {"watersplash", Vector(6400.0f, 6400.0f, 5600.0f), 16.0f, 0.0f, {"splash", "splish"}, true},
    {"waterripple", Vector(6300.0f, 6300.0f, 5600.0f), 16.0f, 0.0f, {nullptr, nullptr}, true},
};

// The event carries its effect as an index into the dispatch string table, so the name must be in
// that table before these properties are built.
ServerPropList DispatchProps(int32_t nameIndex, const Event& e) {
    // Angles pitched straight down put the splash's forward straight up.
    return {ServerProp::Table(
        "m_EffectData",
        {ServerProp::Float("m_vOrigin[0]", e.origin.x), ServerProp::Float("m_vOrigin[1]", e.origin.y),
         ServerProp::Float("m_vOrigin[2]", e.origin.z), ServerProp::Vec("m_vAngles", -90.0f, 0.0f, 0.0f),
         ServerProp::Float("m_flScale", e.scale), ServerProp::Float("m_flMagnitude", e.magnitude),
         ServerProp::Int("m_fFlags", 0), ServerProp::Int("m_iEffectName", nameIndex)})};
}

// Live particles per effect name, from the client's effect dump.
std::map<std::string, int> EmittersByName(ConCommand* dump) {
    // Effects sharing a name are summed into one entry, and unnamed ones are left out.
    std::map<std::string, int> out;
    for (const DumpedEffect& effect : DumpEffects(dump))
        if (!effect.name.empty()) out[effect.name] += effect.particles;
    return out;
}

int QuadsOf(FakeEngine& engine, const IMaterial* material) {
    FakeMesh& mesh = engine.materialSystem.Mesh();
    int quads = 0;
    // Draws are matched by material pointer, four vertices to a quad: a draw of 24 vertices adds
    // 6.
    for (int32_t i = 0; i < mesh.DrawCount(); ++i)
        if (mesh.DrawAt(i).material == material)
            quads += static_cast<int>(mesh.DrawAt(i).vertices.size()) / 4;
    return quads;
}

}  // namespace

bool RunExplosionSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                         std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    // Checked before anything is registered or added to the trace world, so this failure leaves
    // the engine as it was.
    if (!net.FindClass("CTEEffectDispatch") || !dump) {
        std::fprintf(out,
                     "client: explosions and splashes: no dispatch event class or no effect dump: FAIL\n");
        return false;
    }
    FakeNetworkStringTable* names = EffectDispatchTable(engine, client);
    engine.random.ClearQueue();
    engine.random.SetSeed(kExplosionSeed);
    // These pointers are the keys by which QuadsOf later picks the ring and column draws out of
    // the mesh log.
    const IMaterial* ring = engine.materialSystem.AddMaterial(kRingMaterial);
    const IMaterial* column = engine.materialSystem.AddMaterial(kColumnMaterial);
    for (const char* script : kScripts) {
        SoundScriptEntry entry;
        entry.name = script;
        entry.waves = {std::string(script) + ".wav"};
        engine.soundEmitter.AddScript(entry);
    }
    // The water exists only for this session. The loop below has no early exit, so RemoveBox is
    // reached whatever the events' results.
    const TraceWorld::BoxId pool = engine.trace.AddVolume(kPoolMins, kPoolMaxs, TraceWorld::kContentsWater);

    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    bool ok = true;
    for (const Event& e : kEvents) {
        const std::map<std::string, int> before = EmittersByName(dump);
        // The recorder's list keeps growing across events. With 5 sounds before the frame and 7
        // after it, entries 5 and 6 belong to this event.
        const size_t soundsBefore = engine.engineSound.Emitted().size();
        bool fired = false;
        // The updates step runs only on a snapshot frame; without the flag the event would not be
        // sent and fired would stay false. It comes before the render, so the mesh log read below
        // already includes the event's frame.
        RunEngineFrame(parts, {.snapshot = true, .sendUpdates = [&] {
                                   fired = net.FireTempEntity("CTEEffectDispatch",
                                                              DispatchProps(names->AddString(e.name), e)) != nullptr;
                               }});

        std::string emitters;
        bool made = true;
        const std::map<std::string, int> after = EmittersByName(dump);
        for (const auto& [name, live] : after) {
            const auto was = before.find(name);
            // A net change per name: 10 live before and 25 after report 15. A name that stands
            // level or shrinks is not listed, and so cannot satisfy mustMake.
            const int added = live - (was == before.end() ? 0 : was->second);
            if (added > 0)
                emitters += (emitters.empty() ? "" : ", ") + ("\"" + name + "\" ") + std::to_string(added);
        }
        // The quotes are part of the search, so "splash" is not found inside a longer emitter
        // name.
        for (const char* must : e.mustMake)
            if (must && emitters.find(std::string("\"") + must + "\"") == std::string::npos) made = false;
        const int rings = QuadsOf(engine, ring);
        const int columns = QuadsOf(engine, column);
        std::string sounds;
        for (size_t i = soundsBefore; i < engine.engineSound.Emitted().size(); ++i)
            sounds += (sounds.empty() ? "" : ", ") + engine.engineSound.Emitted()[i].sample;
        // Column quads and sounds are reported but do not decide the result. A failed event does
        // not stop the loop, so the later ones still get their lines.
        const bool eventOk = fired && made && (!e.ringsTheSurface || rings > 0);
        ok = ok && eventOk;
        std::fprintf(
            out,
            "client: effect \"%s\": emitters (new particles) %s; %d ring and %d water-column quad(s) "
            "in the frame's mesh log, earlier events' included; sounds %s: %s\n",
            e.name, emitters.empty() ? "none" : emitters.c_str(), rings, columns,
            sounds.empty() ? "none" : sounds.c_str(), eventOk ? "ok" : "FAIL");
    }
    engine.trace.RemoveBox(pool);
    std::fprintf(
        out,
        "client: explosions and splashes: the mesh log stands in for drawing and the sound recorder for "
        "the speakers\n");
    return ok;
}

}  // namespace host
