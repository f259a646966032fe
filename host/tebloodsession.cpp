/*
 * Fires a fixed list of temp entities through a client network layer and judges each by
 * differences: live particles and posted "TempEntity" records, before and after. One frame gives
 * the particle baseline, recording is switched on, the events are fired with no frame between
 * them, the collected records are replayed, and only then do frames run until the particles are
 * gone. Events and replays share one particle budget, so what an earlier one left alive limits a
 * later one. A failed event marks the result, but the rest still runs.
 */
#include "host/tebloodsession.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/sessiontick.h"
#include "host/toolreplay.h"
#include "lattice/convar.h"

namespace host {

namespace {

// The same draws on every run and build, whatever ran before.
constexpr int32_t kBloodEventSeed = 147;
// A funnel's particles live 4 s: some 270 frames at the session's tick.
constexpr int kMaxBloodEventFrames = 600;
// Far from the level's boxes, so that nothing but time ends a particle.
constexpr float kAt[3] = {3000.0f, -3000.0f, 3000.0f};
// The particle budget of the client's manager.
constexpr int kParticleBudget = 2048;

ServerProp Origin(const char* name) { return ServerProp::Vec(name, kAt[0], kAt[1], kAt[2]); }

// The position goes as three floats, one for each component, beside an empty nested base table,
// where Origin sends a single vector.
ServerPropList ParticleBase() {
    return {ServerProp::Table("baseclass", {}), ServerProp::Float("m_vecOrigin[0]", kAt[0]),
            ServerProp::Float("m_vecOrigin[1]", kAt[1]), ServerProp::Float("m_vecOrigin[2]", kAt[2])};
}

// A funnel's 484 particles, or as many as the budget still has.
constexpr int kFunnel = -2;
// An upper bound: with 1700 particles already alive, only 2048 - 1700 = 348 of these are expected.
constexpr int kFunnelParticles = 484;

// One row of the session: what to send and what it must leave behind. The two counts are compared
// exactly, apart from the negative markers in particles; handedTo is only printed.
struct BloodEvent {
    const char* serverClass;
    ServerPropList props;
    int particles;  // live particles it must add; -1: any; kFunnel: the funnel's
    int records;    // "TempEntity" records it must post
    const char* handedTo;
};

// Counts everything posted since the last ClearPosts, so callers take the difference of two calls.
int TempEntityPosts(FakeEngine& engine) {
    int n = 0;
    for (const FakeClientEngineTools::Post& post : engine.tools.Posts())
        n += post.tree.name == "TempEntity" ? 1 : 0;
    return n;
}

}  // namespace

bool RunBloodAndSmallTempEntitySession(const HostModule& module, IBaseClientDLL* client,
                                       IClientEntityList* entities, FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    auto* tools = static_cast<IClientTools*>(module.Get(VCLIENTTOOLS_INTERFACE_VERSION));
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    // Checked before the string table, the random seed or the local player is touched, so this
    // failure leaves none of them changed.
    if (!tools || !dump || !net.FindClass("CTEEffectDispatch") || !net.FindClass("CTEBloodStream")) {
        std::fprintf(out,
                     "client: blood and small temp entities: no tools, effect dump or event classes: FAIL\n");
        return false;
    }
    FakeNetworkStringTable* names = EffectDispatchTable(engine, client);
    // The event sends this index, not the name, so the string has to be in the table before the
    // event is fired.
    const int32_t shellName = names->AddString("ShellEject");
    // The funnel's sprite, looked up when the funnel is drawn.
    engine.materialSystem.AddMaterial("sprites/flare6");
    // Both steps are needed: the seed alone would leave values queued by earlier code in place.
    engine.random.ClearQueue();
    engine.random.SetSeed(kBloodEventSeed);

    // Receives the local player index that was set before, for the restore at the end.
    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: blood and small temp entities: no local player: FAIL\n");
        return false;
    }
    // A negative index becomes 0, so none of the events below carries a negative model index.
    const int32_t spray = std::max(engine.modelInfo.GetModelIndex("sprites/bloodspray.kmt"), 0);
    const int32_t drop = std::max(engine.modelInfo.GetModelIndex("sprites/blood.kmt"), 0);
    const int32_t bubble = std::max(engine.modelInfo.GetModelIndex("sprites/bubble.kmt"), 0);

    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&]() { RunEngineFrame(parts, {}); };
    frame();
    // Taken after a frame with the local player in place. Particles already alive here are not the
    // session's, and the final wait does not ask for them to end.
    const int liveBefore = LiveParticles(dump);

    // The order matters: the funnel's expected count depends on what the events before it left
    // alive. The stream's 106 is 100 for the jet plus 2 x 3 drips; the sprite's 4 is two drops
    // plus two mists. A count of 0 is checked as strictly as the others, so a stray particle or
    // record fails the event. Five rows expect a record, and the replay's own count rests on that.
    const BloodEvent events[] = {
        {"CTEBloodStream",
         {ServerProp::Table("baseclass", ParticleBase()), ServerProp::Vec("m_vecDirection", 0, 0, 1),
          ServerProp::Int("r", 247), ServerProp::Int("g", 0), ServerProp::Int("b", 0),
          ServerProp::Int("a", 255), ServerProp::Int("m_nAmount", 12)},
         106,
         1,
         "the temp-entity particle renderer: a jet of 100 and two rounds of three drips"},
        {"CTEBloodSprite",
         {Origin("m_vecOrigin"), ServerProp::Vec("m_vecDirection", 0, 0, 1), ServerProp::Int("r", 247),
          ServerProp::Int("g", 0), ServerProp::Int("b", 0), ServerProp::Int("a", 255),
          ServerProp::Int("m_nSprayModel", spray), ServerProp::Int("m_nDropModel", drop),
          ServerProp::Int("m_nSize", 10)},
         4,
         1,
         "a local blood sprite and a burst of two drops and two mists"},
        {"CTEMetalSparks",
         {Origin("m_vecPos"), ServerProp::Vec("m_vecDir", 0, 0, 1)},
         -1,
         1,
         "the effects interface's metal sparks"},
        {"CTEArmorRicochet",
         {ServerProp::Table("baseclass", {Origin("m_vecPos"), ServerProp::Vec("m_vecDir", 0, 0, 1)})},
         -1,
         1,
         "the effects interface's ricochet"},
        {"CTEEnergySplash",
         {Origin("m_vecPos"), ServerProp::Vec("m_vecDir", 0, 0, 1), ServerProp::Int("m_bExplosive", 0)},
         -1,
         0,
         "the effects interface's energy splash"},
        {"CTEBubbles",
         {ServerProp::Table("baseclass", {}), Origin("m_vecMins"),
          ServerProp::Vec("m_vecMaxs", kAt[0] + 16, kAt[1] + 16, kAt[2] + 16),
          ServerProp::Int("m_nModelIndex", bubble), ServerProp::Float("m_fHeight", 64),
          ServerProp::Int("m_nCount", 4), ServerProp::Float("m_fSpeed", 8)},
         0,
         0,
         "local temp entities (4 bubbles)"},
        {"CTEBubbleTrail",
         {ServerProp::Table("baseclass", {}), Origin("m_vecMins"),
          ServerProp::Vec("m_vecMaxs", kAt[0] + 64, kAt[1], kAt[2]), ServerProp::Int("m_nModelIndex", bubble),
          ServerProp::Float("m_flWaterZ", kAt[2] + 32), ServerProp::Int("m_nCount", 3),
          ServerProp::Float("m_fSpeed", 4)},
         0,
         0,
         "local temp entities (3 bubbles along a trail)"},
        {"CTEFizz",
         {ServerProp::Table("baseclass", {}), ServerProp::Int("m_nEntity", 4000),
          ServerProp::Int("m_nModelIndex", bubble), ServerProp::Int("m_nDensity", 2),
          ServerProp::Int("m_nCurrent", 0)},
         0,
         0,
         "nothing (no entity at index 4000)"},
        {"CTELargeFunnel",
         {ServerProp::Table("baseclass", ParticleBase()), ServerProp::Int("m_nModelIndex", 0),
          ServerProp::Int("m_nReversed", 1)},
         kFunnel,
         0,
         "a simple emitter: a funnel out of its origin"},
        {"CTEKillPlayerAttachments",
         {ServerProp::Table("baseclass", {}), ServerProp::Int("m_nPlayer", kLocalPlayerIndex)},
         0,
         0,
         "the local temp entities (player 1's attachments end)"},
        {"CTEImpact",
         {ServerProp::Table("baseclass", {}), Origin("m_vecOrigin"), ServerProp::Vec("m_vecNormal", 0, 0, 1),
          ServerProp::Int("m_iType", 1), ServerProp::Int("m_ucFlags", 0)},
         0,
         0,
         "nothing"},
        {"CTEEffectDispatch",
         {ServerProp::Table(
             "m_EffectData",
             {ServerProp::Float("m_vOrigin[0]", kAt[0]), ServerProp::Float("m_vOrigin[1]", kAt[1]),
              ServerProp::Float("m_vOrigin[2]", kAt[2]), ServerProp::Vec("m_vAngles", 0, 90, 0),
              ServerProp::Int("entindex", kLocalPlayerIndex), ServerProp::Int("m_iEffectName", shellName)})},
         0,
         1,
         "\"ShellEject\": a pistol casing from the local player's weapon"},
    };

    tools->EnableRecordingMode(true);
    // Cleared after recording is switched on, so the list collected below starts with the first
    // event's posts.
    engine.tools.ClearPosts();
    bool ok = true;
    std::vector<ToolMessageNode> records;
    for (const BloodEvent& event : events) {
        const int particlesBefore = LiveParticles(dump);
        const int postsBefore = TempEntityPosts(engine);
        // Fired between frames, as the particle sessions' events are, so that
        // nothing else ages or ends while the event's count is taken.
        const bool fired =
            net.FireTempEntity(event.serverClass, event.props) != nullptr && net.LastStats().unmatched == 0;
        // A difference, because particles of earlier events may still be alive: no frame has run
        // since they were made.
        const int particles = LiveParticles(dump) - particlesBefore;
        const int posted = TempEntityPosts(engine) - postsBefore;
        const int expected = event.particles == kFunnel
                                 ? std::max(0, std::min(kFunnelParticles, kParticleBudget - particlesBefore))
                                 : event.particles;
        // The funnel's marker has already been turned into a count of at least 0, so a negative
        // value here can only be -1, which accepts any number of particles, even none.
        const bool eventOk = fired && (expected < 0 || particles == expected) && posted == event.records;
        ok = ok && eventOk;
        std::fprintf(out, "client: temp entity \"%s\": %d particle(s), %d record(s); handed to %s: %s\n",
                     event.serverClass, particles, posted, event.handedTo, eventOk ? "ok" : "FAIL");
    }
    // The trees are copied out before the replay starts, so a post made during the replay can
    // neither disturb this walk nor be replayed itself. Type "2" is left out: of the five records
    // expected, four must remain.
    for (const FakeClientEngineTools::Post& post : engine.tools.Posts())
        if (post.tree.name == "TempEntity" && post.tree.Get("te") != "2") records.push_back(post.tree);

    // The tools play the records back: each draws again and records nothing.
    std::string replayed;
    bool replayOk = true;
    // Recording stays on during the replay; with it off, finding no new posts would prove nothing.
    const int postsBeforeReplay = TempEntityPosts(engine);
    for (const ToolMessageNode& record : records) {
        const int before = LiveParticles(dump);
        ReplayToolTree(*tools, record);
        const int made = LiveParticles(dump) - before;
        const std::string te = record.Get("te");
        // Replays of these two types must make the same 106 and 4 particles that the stream and
        // the sprite made when fired; for other types the number is only printed.
        if (te == "15") replayOk = replayOk && made == 106;
        if (te == "8") replayOk = replayOk && made == 4;
        replayed += (replayed.empty() ? "" : ", ") + record.Get("name") + " " + std::to_string(made);
    }
    const int replayPosts = TempEntityPosts(engine) - postsBeforeReplay;
    tools->EnableRecordingMode(false);
    replayOk = replayOk && replayPosts == 0 && records.size() == 4u;
    ok = ok && replayOk;
    std::fprintf(out,
                 "client: %zu blood and spark records replayed (particles made: %s), %d posted again: %s\n",
                 records.size(), replayed.c_str(), replayPosts, replayOk ? "ok" : "FAIL");

    int frames = 0;
    // Waits for the baseline, not for zero, and gives up after 600 frames, so a particle that
    // never ends gives a FAIL and not an endless loop.
    while (LiveParticles(dump) > liveBefore && frames < kMaxBloodEventFrames) {
        frame();
        ++frames;
    }
    // Fewer than the baseline also passes, since particles alive before the session may have ended
    // in the meantime.
    const bool goneOk = LiveParticles(dump) <= liveBefore;
    ok = ok && goneOk;
    std::fprintf(out, "client: blood and small temp entities: all particles gone after %d frame(s): %s\n",
                 frames, goneOk ? "ok" : "FAIL");

    // Reached whatever the checks gave, as nothing returns early once the local player is
    // networked. The entity is released while net still exists, then the former index comes back.
    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok;
}

}  // namespace host
