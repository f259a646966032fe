/*
 * Fires six temp entity events at the client one after another, measures what each adds to the
 * host's recorders, then plays the tools' records back and measures again. Results are
 * differences: the recorders keep running totals, so a baseline is read before a step and
 * subtracted after it. The records gathered by the first loop are the input of the replay, and
 * recording stays on until the replay is over. The water volume, the sprite and the bystander have
 * to exist before the events are fired, and the bystander leaves the engine's lists before it is
 * released.
 */
#include "host/teexplosionsession.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "host/fakeengine.h"
#include "host/hostmodule.h"
#include "host/modulespew.h"
#include "host/netlayer.h"
#include "host/toolreplay.h"
#include "lattice/convar.h"

namespace host {

// The size is part of the extern declaration in the header, so the two have to change together.
const char* const kShatterMaterials[4] = {"effects/fleck_glass1", "effects/fleck_glass2", "effects/fleck_tile1",
                                          "effects/fleck_tile2"};

namespace {

// Far from the level's boxes and the other sessions' pools: dry ground, and
// a pool whose surface is at z = -8400.
const Vector kLand(-8000.0f, -8000.0f, -8000.0f);
// The box spans 500 units in x and y and 600 in z. kUnderWater lies 300 below the surface and 200
// from the nearest side, so the blast's centre is well inside the water.
const Vector kTePoolMins(-9000.0f, -9000.0f, -9000.0f);
const Vector kTePoolMaxs(-8500.0f, -8500.0f, -8400.0f);
const Vector kUnderWater(-8700.0f, -8700.0f, -8700.0f);
// The entity standing 100 units beside the blast, in the ragdolls' list.
constexpr int32_t kBystanderIndex = 1900;
constexpr int32_t kRagdollList = 8;
// The key of every light a received dynamic light takes.
constexpr int32_t kTempEntityLightKey = 0x10000000;

// The origin goes one level down, in the base class's table, as three separate floats, while the
// session's other events send theirs as one vector at the top level. The radius of 200 is what
// brings the bystander, 100 units away, into the blast.
ServerPropList ExplosionProps(const Vector& at) {
    return {ServerProp::Table("baseclass",
                              {ServerProp::Table("baseclass", {}), ServerProp::Float("m_vecOrigin[0]", at.x),
                               ServerProp::Float("m_vecOrigin[1]", at.y), ServerProp::Float("m_vecOrigin[2]", at.z)}),
            ServerProp::Int("m_nModelIndex", 0),
            ServerProp::Float("m_fScale", 1.0f),
            ServerProp::Int("m_nFrameRate", 15),
            ServerProp::Int("m_nFlags", 0),
            ServerProp::Vec("m_vecNormal", 0, 0, 1),
            ServerProp::Int("m_chMaterialType", 'C'),
            ServerProp::Int("m_nRadius", 200),
            ServerProp::Int("m_nMagnitude", 100)};
}

// Live particles per effect name, from the client's effect dump.
std::map<std::string, int> ParticlesByName(ConCommand* dump) {
    // Several live effects can share a name, so their counts are summed: two "exp_smoke" entries
    // of 3 and 4 become 7. Effects without a name are left out, as no event here could be matched
    // to them.
    std::map<std::string, int> out;
    for (const DumpedEffect& effect : DumpEffects(dump))
        if (!effect.name.empty()) out[effect.name] += effect.particles;
    return out;
}

int Added(const std::map<std::string, int>& before, const std::map<std::string, int>& after,
          const char* name) {
    // A name missing from either map counts as 0, so an effect that first appears after the event
    // gives its full count: absent before and 25 after is 25. The result is negative when
    // particles died between the two dumps.
    const auto a = after.find(name);
    const auto b = before.find(name);
    return (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
}

}  // namespace

bool RunTempEntityExplosionSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                                   FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    ConCommand* dump = engine.console.FindCommand("cl_particles_dump_effects");
    auto* tools = static_cast<IClientTools*>(module.Get(VCLIENTTOOLS_INTERFACE_VERSION));
    // Checked before the pool, the sprite or the bystander is made, so this early return has
    // nothing to undo.
    if (!dump || !tools || !entities || !net.FindClass("CTEExplosion")) {
        std::fprintf(out, "client: explosion temp entities: no effect dump, tools or explosion class: FAIL\n");
        return false;
    }
    const TraceWorld::BoxId pool = engine.trace.AddVolume(kTePoolMins, kTePoolMaxs, TraceWorld::kContentsWater);
    // The sprite may already be registered by something that ran earlier: an index above 0 is
    // reused, otherwise a new sprite is added.
    const int32_t sprite = engine.modelInfo.GetModelIndex("sprites/glow01.kmt") > 0
                               ? engine.modelInfo.GetModelIndex("sprites/glow01.kmt")
                               : engine.modelInfo.AddSprite("sprites/glow01.kmt", Vector(-8, -8, -8), Vector(8, 8, 8));

    // The bystander: an animated entity the server placed beside the blast,
    // which the engine lists with the ragdolls' bones.
    const Vector bystanderAt = kLand + Vector(0.0f, 100.0f, 0.0f);
    net.CreateEntity("CBaseAnimating", kBystanderIndex, 1,
                     {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", bystanderAt.x, bystanderAt.y,
                                                                      bystanderAt.z)})});
    // When the entity is missing the handle stays null and the partition and trace steps are
    // skipped; the first explosion then lacks the one push its check demands.
    IClientEntity* bystander = entities->GetClientEntity(kBystanderIndex);
    // The cast picks the base through which the entity converts to IHandleEntity. The same pointer
    // goes to the partition and to the trace world, and is later the key for removing its boxes.
    IHandleEntity* bystanderHandle = bystander ? static_cast<IClientUnknown*>(bystander) : nullptr;
    SpatialPartitionHandle_t element = PARTITION_INVALID_HANDLE;
    if (bystanderHandle) {
        // Listed with the ragdolls, and solid to traces, so the blast's ray
        // reaches it and its impact names it.
        const Vector mins = bystanderAt - Vector(16, 16, 36);
        // The box is 32 by 32 by 72 around the entity. Along y it runs from -7916 to -7884, so its
        // near face is 84 units from the blast at -8000.
        const Vector maxs = bystanderAt + Vector(16, 16, 36);
        element = engine.partition.CreateHandle(bystanderHandle, kRagdollList, mins, maxs);
        engine.trace.AddEntityBox(bystanderHandle, mins, maxs, TraceWorld::kEntityContents);
    }

    // An event with a null emitter has its particle count taken as 0 against a minimum of 0, so
    // that part of the check passes for it. The handedTo text is printed, not checked.
    struct Event {
        const char* what;
        const char* serverClass;
        ServerPropList props;
        const char* emitter;  // whose particles it adds; null for none
        int particles;        // at least
        const char* handedTo;
    };
    // The first entry must stay first: the loop recognises the bystander's explosion by the
    // address of events[0]. The array's length is also the number of records the replay expects,
    // so a new entry has to post exactly one "TempEntity" record. For the pane, 16 units at a
    // shard size of 3 hold 5 whole shards each way (16 / 3 = 5.33), which is the 25 demanded live
    // and in the replay.
    const Event events[] = {
        {"an explosion beside the bystander", "CTEExplosion", ExplosionProps(kLand), "exp_smoke", 1,
         "the land explosion, its flash and a push"},
        {"an explosion under water", "CTEExplosion", ExplosionProps(kUnderWater), "waterexp_bubbles", 1,
         "the water explosion"},
        {"a dynamic light", "CTEDynamicLight",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", kLand.x, kLand.y, kLand.z),
          ServerProp::Int("r", 255), ServerProp::Int("g", 128), ServerProp::Int("b", 0),
          ServerProp::Int("exponent", 2), ServerProp::Float("m_fRadius", 150.0f), ServerProp::Float("m_fTime", 0.5f),
          ServerProp::Float("m_fDecay", 300.0f)},
         nullptr, 0, "the engine's light pool"},
        {"a glow sprite", "CTEGlowSprite",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", kLand.x, kLand.y, kLand.z),
          ServerProp::Int("m_nModelIndex", sprite), ServerProp::Float("m_fScale", 0.5f),
          ServerProp::Float("m_fLife", 1.0f), ServerProp::Int("m_nBrightness", 200)},
         nullptr, 0, "a looping local sprite"},
        {"a break model", "CTEBreakModel",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", kLand.x, kLand.y, kLand.z),
          ServerProp::Float("m_angRotation[0]", 0), ServerProp::Float("m_angRotation[1]", 0),
          ServerProp::Float("m_angRotation[2]", 0), ServerProp::Vec("m_vecSize", 16, 16, 16),
          ServerProp::Vec("m_vecVelocity", 0, 0, 100), ServerProp::Int("m_nModelIndex", sprite),
          ServerProp::Int("m_nRandomization", 10), ServerProp::Int("m_nCount", 3), ServerProp::Float("m_fTime", 1.0f),
          ServerProp::Int("m_nFlags", 0)},
         nullptr, 0, "3 gibs from the local temp entities"},
        {"a shattering pane", "CTEShatterSurface",
         {ServerProp::Table("baseclass", {}), ServerProp::Vec("m_vecOrigin", kLand.x, kLand.y, kLand.z),
          ServerProp::Vec("m_vecAngles", 0, 0, 0), ServerProp::Vec("m_vecForce", 0, 200, 0),
          ServerProp::Vec("m_vecForcePos", kLand.x, kLand.y, kLand.z + 8), ServerProp::Float("m_flWidth", 16),
          ServerProp::Float("m_flHeight", 16), ServerProp::Float("m_flShardSize", 3),
          ServerProp::Int("m_nSurfaceType", 0), ServerProp::Int("m_uchFrontColor[0]", 200),
          ServerProp::Int("m_uchFrontColor[1]", 230), ServerProp::Int("m_uchFrontColor[2]", 255),
          ServerProp::Int("m_uchBackColor[0]", 200), ServerProp::Int("m_uchBackColor[1]", 230),
          ServerProp::Int("m_uchBackColor[2]", 255)},
         "C_TEShatterSurface 1", 25, "5 x 5 glass shards"},
    };

    // Has to come before the first event, as the records are picked out of what the tools are sent
    // while the events fire.
    tools->EnableRecordingMode(true);
    bool ok = true;
    std::vector<ToolMessageNode> records;
    std::vector<std::map<std::string, int>> madeBy;  // particles added, per event
    for (const Event& e : events) {
        // The baselines are read immediately before the event, and no frame is run between the two
        // dumps, so particles left from an earlier event cancel out in the subtraction.
        const std::map<std::string, int> before = ParticlesByName(dump);
        const size_t postsBefore = engine.tools.Posts().size();
        const int32_t spheresBefore = engine.partition.LastSphereQuery().count;
        const int32_t raysBefore = engine.partition.RayQueries();
        const size_t lightsBefore = engine.engineEffects.Allocations().size();
        const bool fired = net.FireTempEntity(e.serverClass, e.props) != nullptr;
        const std::map<std::string, int> after = ParticlesByName(dump);
        const int particles = e.emitter ? Added(before, after, e.emitter) : 0;

        int own = 0;
        // Starts at the first post this event made. Posts with another name are passed over, but
        // exactly one "TempEntity" post is demanded below. The tree is copied into records, so the
        // replay does not depend on the recorder's own list.
        for (size_t i = postsBefore; i < engine.tools.Posts().size(); ++i) {
            const ToolMessageNode& post = engine.tools.Posts()[i].tree;
            if (post.name != "TempEntity") continue;
            ++own;
            records.push_back(post);
        }
        // A pushed entity answers with an impact, which looks along its ray
        // for ragdolls to push in turn.
        const int impacts = engine.partition.RayQueries() - raysBefore;
        const int spheres = engine.partition.LastSphereQuery().count - spheresBefore;
        const int lights = static_cast<int>(engine.engineEffects.Allocations().size() - lightsBefore);
        const bool pushes = std::strcmp(e.serverClass, "CTEExplosion") == 0;
        bool eventOk = fired && net.LastStats().unmatched == 0 && own == 1 && particles >= e.particles;
        // Both explosions must search their surroundings once. The water blast is about 1270 units
        // from the bystander, far outside its radius of 200, so it must cause no impact ray, while
        // the land blast must cause one.
        if (pushes) eventOk = eventOk && spheres == 1 && impacts == (&e == &events[0] ? 1 : 0);
        // The light is fetched by its fixed key and compared with the red, green and radius that
        // were sent. The exact comparison of the radius works because 150 has an exact float
        // value.
        if (std::strcmp(e.serverClass, "CTEDynamicLight") == 0) {
            const dlight_t* light = engine.engineEffects.Find(kTempEntityLightKey);
            eventOk = eventOk && lights == 1 && light && light->r == 255 && light->g == 128 && light->radius == 150.0f;
        }
        // Accumulates instead of returning, so the remaining events still run and report, and the
        // cleanup at the end is reached.
        ok = ok && eventOk;
        std::fprintf(out,
                     "client: temp entity %s (\"%s\"): %d particle(s) of \"%s\", %d sphere query(ies), %d "
                     "push(es), %d light(s); handed to %s: %s\n",
                     e.what, e.serverClass, particles, e.emitter ? e.emitter : "-", spheres, impacts, lights,
                     e.handedTo, eventOk ? "ok" : "FAIL");
    }

    // The tools play the records back: the same again, nothing recorded and
    // no push from a replayed explosion.
    const size_t postsBeforeReplay = engine.tools.Posts().size();
    const int32_t spheresBeforeReplay = engine.partition.LastSphereQuery().count;
    const int32_t raysBeforeReplay = engine.partition.RayQueries();
    const std::map<std::string, int> beforeReplay = ParticlesByName(dump);
    const size_t lightsBeforeReplay = engine.engineEffects.Allocations().size();
    for (const ToolMessageNode& r : records) ReplayToolTree(*tools, r);
    const std::map<std::string, int> afterReplay = ParticlesByName(dump);
    const size_t replayPosts = engine.tools.Posts().size() - postsBeforeReplay;
    const int replaySpheres = engine.partition.LastSphereQuery().count - spheresBeforeReplay;
    const int replayPushes = engine.partition.RayQueries() - raysBeforeReplay;
    const int replayShards = Added(beforeReplay, afterReplay, "C_TEShatterSurface 1");
    const int replayLights = static_cast<int>(engine.engineEffects.Allocations().size() - lightsBeforeReplay);
    // Read before the mode is switched off on the next line. It shows that recording was still on
    // after the replay; with it off, zero new posts would prove nothing.
    const bool stillRecording = tools->IsInRecordingMode();
    tools->EnableRecordingMode(false);
    // Six events need six records. The shards must be exactly 25 here, while the live event
    // accepts 25 or more. The single light is the total for all the records together, so just one
    // allocation is allowed in the whole replay.
    const bool replayOk = records.size() == sizeof events / sizeof events[0] && replayPosts == 0 &&
                          replaySpheres == 0 && replayPushes == 0 && replayShards == 25 && replayLights == 1 && stillRecording;
    std::fprintf(out,
                 "client: %zu explosion-family records replayed: %zu posted again, %d sphere query(ies), %d "
                 "push(es), %d shard(s), %d light(s): %s\n",
                 records.size(), replayPosts, replaySpheres, replayPushes, replayShards, replayLights,
                 replayOk ? "ok" : "FAIL");

    // The partition element and the trace boxes refer to the bystander by pointer, so they go
    // before the entity is released. An invalid handle means no element was created.
    if (element != PARTITION_INVALID_HANDLE) engine.partition.DestroyHandle(element);
    if (bystanderHandle) engine.trace.RemoveBoxesOf(bystanderHandle);
    net.ReleaseEntity(kBystanderIndex);
    engine.trace.RemoveBox(pool);
    return ok && replayOk;
}

}  // namespace host
