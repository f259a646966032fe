#include "host/sparkssession.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "lattice/convar.h"

namespace host {

namespace {

// The same draws on every run and build, whatever ran before.
constexpr int32_t kSparksSeed = 183;
// Sparks fall for at most 2 s (the scrape's): some 130 frames at the tick.
constexpr int kMaxSparksFrames = 400;
// Every glow point's occlusion count while a burst is "seen"; 0 is hidden.
constexpr int32_t kSeenPixels = 400;
// Where the sparks fly: this far in front of the eye, inside the level's
// leaves (whose renderables alone are drawn)...
constexpr float kDistance = 120.0f;
// ...and this far above it (below: the simple emitters' near fade reads the
// depth from the particle's position as drawn, which the level's particle
// passes leave in world space).
constexpr float kLift = -100.0f;

enum class Fire { kSparks, kMetalSparks, kEnergySplash, kScrape };

struct SparkBurst {
    const char* what;
    Fire fire;
    bool seen;                  // the occlusion counts answer
    const char* prefix;         // the names of the emitters it makes begin so
    const char* emitter;        // the emitter every burst makes
    int32_t least, most;        // its particles
    const char* flareMaterial;  // quads of this material show the flash
    bool flareDrawn;            // whether they must be drawn
};

// Magnitude 1: 2 or 3 first streaks; the flash's two flares and haze are
// drawn only where the point answers as seen. Metal sparks of scale 1 are
// 8..16 with a flash quad; the energy splash's eight motes and two quads;
// the scrape's 35 streaks.
constexpr SparkBurst kSparkBursts[] = {
    {"electric sparks, seen", Fire::kSparks, true, "FX_ElectricSpark", "FX_ElectricSpark 1", 2, 3,
     "effects/yellowflare_noz", true},
    {"electric sparks, hidden", Fire::kSparks, false, "FX_ElectricSpark", "FX_ElectricSpark 1", 2, 3,
     "effects/yellowflare_noz", false},
    {"metal sparks", Fire::kMetalSparks, true, "FX_MetalSpark", "FX_MetalSpark 1", 8, 16, "effects/yellowflare",
     true},
    {"energy splash", Fire::kEnergySplash, true, "C_EntityDissolve", "C_EntityDissolve", 8, 8,
     "effects/combinemuzzle1_nocull", true},
    {"\"GyrrikSparks\"", Fire::kScrape, true, "FX_MetalScrape", "FX_MetalScrape 1", 35, 35, nullptr, false},
};

struct DumpEntry {
    int emitters = 0;
    int particles = 0;
};

// The client's listed effects whose names begin with the prefix, by name,
// read from its effect dump.
std::map<std::string, DumpEntry> DumpByName(ConCommand* dump, const char* prefix) {
    std::map<std::string, DumpEntry> out;
    for (const DumpedEffect& effect : DumpEffects(dump)) {
        if (effect.name.empty() || effect.name.compare(0, std::strlen(prefix), prefix) != 0) continue;
        DumpEntry& entry = out[effect.name];
        ++entry.emitters;
        entry.particles += effect.particles;
    }
    return out;
}

int Total(const std::map<std::string, DumpEntry>& dump) {
    int n = 0;
    for (const auto& [name, entry] : dump) n += entry.particles;
    return n;
}

int QuadsOf(FakeEngine& engine, const char* materialName) {
    if (!materialName) return 0;
    const IMaterial* material = engine.materialSystem.Material(materialName);
    FakeMesh& mesh = engine.materialSystem.Mesh();
    int vertices = 0;
    for (int32_t i = 0; i < mesh.DrawCount(); ++i)
        if (mesh.DrawAt(i).material == material) vertices += static_cast<int>(mesh.DrawAt(i).vertices.size());
    return vertices / 4;
}

}  // namespace

bool RunSparksSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                      FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    auto* effects = static_cast<IEffects*>(module.Get(IEFFECTS_INTERFACE_VERSION));
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    if (!effects || !dump || !net.FindClass("CTEEffectDispatch")) {
        std::fprintf(out, "client: sparks: no effects interface, effect dump or dispatch event class: FAIL\n");
        return false;
    }
    FakeNetworkStringTable* names = EffectDispatchTable(engine, client);
    const int32_t scrapeName = names->AddString("GyrrikSparks");
    for (const char* name : {"effects/spark", "effects/yellowflare_noz", "particle/particle_noisesphere",
                             "effects/yellowflare", "effects/combinemuzzle1_nocull", "effects/combinemuzzle2_nocull"})
        engine.materialSystem.AddMaterial(name);
    engine.random.ClearQueue();
    engine.random.SetSeed(kSparksSeed);

    // The effects interface draws only for a local player.
    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: sparks: no local player to show them to: FAIL\n");
        return false;
    }

    ClientViewRect rect{0, 0, 1024, 768};
    Vector at;       // in front of the main view, once a frame has set it
    Vector facing;   // from there back toward the eye
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&](const SparkBurst* burst) {
        RunEngineFrame(parts, {.snapshot = burst != nullptr, .sendUpdates = [&] {
                                   switch (burst->fire) {
                                       case Fire::kSparks:
                                           effects->Sparks(at, 1, 1, nullptr);
                                           break;
                                       case Fire::kMetalSparks:
                                           effects->MetalSparks(at, facing);
                                           break;
                                       case Fire::kEnergySplash:
                                           effects->EnergySplash(at, facing, false);
                                           break;
                                       case Fire::kScrape:
                                           net.FireTempEntity(
                                               "CTEEffectDispatch",
                                               {ServerProp::Table(
                                                   "m_EffectData",
                                                   {ServerProp::Float("m_vOrigin[0]", at.x),
                                                    ServerProp::Float("m_vOrigin[1]", at.y),
                                                    ServerProp::Float("m_vOrigin[2]", at.z),
                                                    ServerProp::Vec("m_vNormal", facing.x, facing.y, facing.z),
                                                    ServerProp::Int("m_iEffectName", scrapeName)})});
                                           break;
                                   }
                               }});
    };

    frame(nullptr);
    // The view's forward direction from its pitch and yaw (degrees).
    const QAngle& view = engine.renderView.MainViewAngles();
    const double pitch = static_cast<double>(view.x) * 3.14159265358979 / 180.0;
    const double yaw = static_cast<double>(view.y) * 3.14159265358979 / 180.0;
    const Vector forward(static_cast<float>(std::cos(pitch) * std::cos(yaw)),
                         static_cast<float>(std::cos(pitch) * std::sin(yaw)), static_cast<float>(-std::sin(pitch)));
    at = engine.renderView.MainViewOrigin() + forward * kDistance + Vector(0.0f, 0.0f, kLift);
    facing = forward * -1.0f;

    bool ok = true;
    for (const SparkBurst& burst : kSparkBursts) {
        engine.materialSystem.SetOcclusionAnswer(burst.seen ? kSeenPixels : 0);
        frame(&burst);
        const std::map<std::string, DumpEntry> made = DumpByName(dump, burst.prefix);
        int flareQuads = QuadsOf(engine, burst.flareMaterial);
        int streakQuads = QuadsOf(engine, "effects/spark");
        std::string emitters;
        for (const auto& [name, entry] : made) {
            if (!emitters.empty()) emitters += ", ";
            emitters += "\"" + name + "\" " + std::to_string(entry.particles);
        }
        int frames = 0;
        int live = Total(made);
        while (live > 0 && frames < kMaxSparksFrames) {
            frame(nullptr);
            ++frames;
            flareQuads += QuadsOf(engine, burst.flareMaterial);
            streakQuads += QuadsOf(engine, "effects/spark");
            live = Total(DumpByName(dump, burst.prefix));
        }
        const auto mine = made.find(burst.emitter);
        const int particles = mine == made.end() ? 0 : mine->second.particles;
        const bool burstOk = mine != made.end() && mine->second.emitters == 1 && particles >= burst.least &&
                             particles <= burst.most && (burst.flareDrawn ? flareQuads > 0 : flareQuads == 0) &&
                             live == 0;
        ok = ok && burstOk;
        std::fprintf(out,
                     "client: sparks: %s: emitters (live particles) %s; %d %s and %d spark quad(s) drawn; all "
                     "gone after %d frame(s): %s\n",
                     burst.what, emitters.c_str(), flareQuads, burst.flareMaterial ? burst.flareMaterial : "flash",
                     streakQuads, frames, burstOk ? "ok" : "FAIL");
    }
    std::fprintf(out,
                 "client: sparks: meshes in the log stand in for drawing; the occlusion counts were scripted "
                 "(%d pixels seen, 0 hidden)\n",
                 kSeenPixels);

    engine.materialSystem.SetOcclusionAnswer(std::nullopt);
    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok;
}

}  // namespace host
