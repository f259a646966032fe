#include "host/bloodimpactsession.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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
constexpr int32_t kBloodImpactSeed = 54;
// Frames after each burst at which the live count is reported.
constexpr int kReportedFrames[] = {1, 8, 32, 128};
// Glass shards live up to 5 s: some 330 frames at the session's tick.
constexpr int kMaxBloodImpactFrames = 1000;

// Well away from the level's boxes, so that nothing but time ends a
// particle.
const Vector kBurstAt(4000.0f, 4000.0f, 4000.0f);

struct Burst {
    const char* name;  // the dispatch name, or the temp-entity class
    bool tempEntity;
    int32_t flags;
    int32_t exactParticles;  // what it always makes; -1 when drawn at random
};
// "bloodspray" flag 1: the droplet emitter alone, 38 streaks. A
// multiplayer "BloodImpact": the gore core with four chunks and 8 drops.
constexpr Burst kBursts[] = {{"bloodspray", false, 1, 38},
                             {"BloodImpact", false, 0, 13},
                             {"GlassImpact", false, 0, -1},
                             {"CTEGaussExplosion", true, 0, -1}};

ServerPropList DispatchProps(int32_t nameIndex, int32_t flags) {
    return {ServerProp::Table("m_EffectData", {ServerProp::Float("m_vOrigin[0]", kBurstAt.x),
                                               ServerProp::Float("m_vOrigin[1]", kBurstAt.y),
                                               ServerProp::Float("m_vOrigin[2]", kBurstAt.z),
                                               ServerProp::Vec("m_vNormal", 0.0f, 0.0f, 1.0f),
                                               ServerProp::Float("m_flScale", 4.0f),
                                               ServerProp::Int("m_fFlags", flags),
                                               ServerProp::Int("m_nColor", 247),
                                               ServerProp::Int("m_iEffectName", nameIndex)})};
}

ServerPropList GaussProps() {
    return {ServerProp::Float("m_vecOrigin[0]", kBurstAt.x), ServerProp::Float("m_vecOrigin[1]", kBurstAt.y),
            ServerProp::Float("m_vecOrigin[2]", kBurstAt.z), ServerProp::Vec("m_vecDirection", 0.0f, 0.0f, 1.0f),
            ServerProp::Int("m_nType", 0)};
}

}  // namespace

bool RunBloodImpactSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    if (!net.FindClass("CTEEffectDispatch") || !net.FindClass("CTEGaussExplosion") || !dump) {
        std::fprintf(out, "client: blood and impacts: no dispatch or gauss event class, or no effect dump: FAIL\n");
        return false;
    }
    FakeNetworkStringTable* names = EffectDispatchTable(engine, client);
    engine.random.ClearQueue();
    engine.random.SetSeed(kBloodImpactSeed);

    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&](const Burst* burst) {
        bool fired = true;
        RunEngineFrame(parts, {.snapshot = burst != nullptr, .sendUpdates = [&] {
                                   fired = burst->tempEntity
                                               ? net.FireTempEntity(burst->name, GaussProps()) != nullptr
                                               : net.FireTempEntity("CTEEffectDispatch",
                                                                    DispatchProps(names->AddString(burst->name),
                                                                                  burst->flags)) != nullptr;
                               }});
        return fired;
    };

    bool ok = true;
    for (const Burst& burst : kBursts) {
        const int before = LiveParticles(dump);
        // The burst arrives in a network update; the frame's simulation
        // skips an effect's first step, so the count after it is the burst.
        const bool fired = frame(&burst);
        const int made = LiveParticles(dump) - before;
        std::string after;
        int frames = 0;
        int live = before + made;
        while (live > before && frames < kMaxBloodImpactFrames) {
            frame(nullptr);
            ++frames;
            live = LiveParticles(dump);
            for (int reported : kReportedFrames)
                if (frames == reported) after += (after.empty() ? "" : ", ") + std::to_string(live - before);
        }
        // A burst gone early counts none from then on.
        for (int reported : kReportedFrames)
            if (reported > frames) after += (after.empty() ? "" : ", ") + std::string("0");
        const bool burstOk = fired && made > 0 && (burst.exactParticles < 0 || made == burst.exactParticles) &&
                             live == before;
        ok = ok && burstOk;
        std::fprintf(out,
                     "client: %s \"%s\": %d live particle(s) made; %s live after 1, 8, 32 and 128 frames; all "
                     "gone after %d frame(s): %s\n",
                     burst.tempEntity ? "temp entity" : "effect", burst.name, made, after.c_str(), frames,
                     burstOk ? "ok" : "FAIL");
    }
    return ok;
}

}  // namespace host
