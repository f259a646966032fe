#include "host/session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "engine/materialproxy.h"
#include "entities/icliententity.h"
#include "host/animatedlevel.h"
#include "host/beamsession.h"
#include "host/bloodimpactsession.h"
#include "host/casteanimsession.h"
#include "host/decalscript.h"
#include "host/dissolvesession.h"
#include "host/dustsession.h"
#include "host/effectsession.h"
#include "host/engineframe.h"
#include "host/entityscript.h"
#include "host/explosionsession.h"
#include "host/fakeengine.h"
#include "host/fakemesh.h"
#include "host/fakesurfaceprops.h"
#include "host/firesession.h"
#include "host/gamemovecourse.h"
#include "host/gameparticlesession.h"
#include "host/gamesession.h"
#include "host/hostmedia.h"
#include "host/hostmodule.h"
#include "host/inputscript.h"
#include "host/interfacenames.h"
#include "host/jawsession.h"
#include "host/leafscene.h"
#include "host/lightsession.h"
#include "host/mapentitysession.h"
#include "host/modulespew.h"
#include "host/movecourse.h"
#include "host/musicsession.h"
#include "host/muzzlesession.h"
#include "host/netlayer.h"
#include "host/physjawsession.h"
#include "host/postprocesstargets.h"
#include "host/predictionsession.h"
#include "host/propfixtures.h"
#include "host/ragdollsession.h"
#include "host/ropesession.h"
#include "host/savegame.h"
#include "host/screeneffectsession.h"
#include "host/screenfxsession.h"
#include "host/smokegrenadesession.h"
#include "host/soundscapesession.h"
#include "host/soundsession.h"
#include "host/sparkssession.h"
#include "host/spotsession.h"
#include "host/steadylevel.h"
#include "host/steamjetsession.h"
#include "host/tebloodsession.h"
#include "host/teexplosionsession.h"
#include "host/tereceiverssession_beams.h"
#include "host/tereceiverssession_muzzle.h"
#include "host/tereceiverssession_particles.h"
#include "host/tracersession.h"
#include "host/trailsession.h"
#include "host/weaponfamilysession.h"
#include "host/weaponsession.h"
#include "host/weathersession.h"
#include "host/worldsession.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "os/directory.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "plinth/memalloc.h"

namespace host {

namespace {

// The model the networked test entities carry; the session's level has it.
constexpr const char* kNetEntityModel = "models/ants/worker.mdl";
// The frame whose drawing the report lists call by call: a steady one,
// after the first network update.
constexpr int kDrawnFrame = 2;

bool IsMaterialProxyName(const char* name) {
    const char* suffix = IMATERIAL_PROXY_INTERFACE_VERSION;
    size_t n = std::strlen(name), s = std::strlen(suffix);
    return n > s && std::strcmp(name + n - s, suffix) == 0;
}

// The game's user messages in the order the server registers them: a
// message travels as its position in this list.
const char* const kServerUserMessages[] = {
    "Geiger",      "Train",        "HudText",    "SayText",      "TextMsg",         "HudMsg",
    "ResetHUD",    "GameTitle",    "ItemPickup", "ShowMenu",     "Shake",           "Fade",
    "TESSELMenu",  "CloseCaption", "SendAudio",  "VoiceMask",    "RequestState",    "BarTime",
    "Damage",      "RadioText",    "HintText",   "ReloadEffect", "PlayerAnimEvent", "AmmoDenied",
    "UpdateRadar", "GameMessage",  "Votemap"};
constexpr int32_t kServerUserMessageCount =
    static_cast<int32_t>(sizeof kServerUserMessages / sizeof kServerUserMessages[0]);

int32_t UserMessageType(const char* name) {
    for (int32_t i = 0; i < kServerUserMessageCount; ++i)
        if (std::strcmp(kServerUserMessages[i], name) == 0) return i;
    return kServerUserMessageCount;  // a type the client does not know
}

// A message body as the server writes it.
class MessageBody {
public:
    MessageBody& Byte(uint32_t value) { return Bits(value, 8); }
    MessageBody& Short(uint32_t value) { return Bits(value, 16); }
    MessageBody& Float(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Bits(bits, 32);
    }
    MessageBody& String(const char* text) {
        for (const char* c = text; *c; ++c) Byte(static_cast<uint8_t>(*c));
        return Byte(0);
    }
    // The engine fills the reader's record itself, as it does for every
    // user message it hands over.
    CBitStreamReader Reader() {
        CBitStreamReader reader;
        reader.data = m_bytes.data();
        reader.dataBytes = static_cast<int32_t>(m_bytes.size());
        reader.dataBits = reader.dataBytes * 8;
        return reader;
    }

private:
    // Little-endian bit order: the low bit of each byte first.
    MessageBody& Bits(uint32_t value, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            if ((m_bits & 7) == 0) m_bytes.push_back(0);
            if ((value >> i) & 1u) m_bytes.back() |= static_cast<uint8_t>(1u << (m_bits & 7));
            ++m_bits;
        }
        return *this;
    }
    std::vector<uint8_t> m_bytes;
    int32_t m_bits = 0;
};

// What the server sends in one frame of the scripted level.
struct ScriptStep {
    int32_t frame;
    const char* userMessage;  // or null
    MessageBody body;
    bool expectHandled;
    const char* gameEvent;  // or null
    std::vector<std::pair<std::string, std::string>> eventValues;
};

std::vector<ScriptStep> SessionScript() {
    std::vector<ScriptStep> script;
    auto message = [&](int32_t frame, const char* name, MessageBody body, bool handled) {
        script.push_back({frame, name, std::move(body), handled, nullptr, {}});
    };
    auto event = [&](int32_t frame, const char* name,
                     std::vector<std::pair<std::string, std::string>> values) {
        script.push_back({frame, nullptr, MessageBody(), false, name, std::move(values)});
    };
    message(5, "Fade", MessageBody().Short(256).Short(512).Short(1).Byte(0).Byte(0).Byte(0).Byte(255), true);
    event(8, "player_connect", {{"name", "Worker Ant"}, {"userid", "2"}});
    message(12, "TESSELMenu", MessageBody().String("team").Byte(1).Byte(1).String("title").String("Choose"),
            true);
    message(20, "SayText", MessageBody().Byte(1).String("hello\n").Byte(1), true);
    event(24, "player_changename", {{"userid", "2"}, {"oldname", "Worker Ant"}, {"newname", "Soldier %s"}});
    message(30, "Shake", MessageBody().Byte(0).Float(4.0f).Float(10.0f).Float(1.5f), true);
    event(36, "server_cvar", {{"cvarname", "mp_timelimit"}, {"cvarvalue", "30"}});
    message(40, "TESSELMenu", MessageBody().String("team").Byte(0).Byte(0), true);
    message(44, "NoSuchMessage", MessageBody(), false);
    // A map vote of two maps, which the server then closes before the
    // level's steady frames.
    message(kSessionVoteFrame, "Votemap",
            MessageBody().Byte(2).Byte(0).String("Next map").Byte(7).String("tunnels").Byte(9).String("meadow"),
            true);
    message(kSessionVoteFrame + 2, "TESSELMenu", MessageBody().String("votemap").Byte(0).Byte(0), true);
    event(50, "team_win", {{"team", "2"}});
    return script;
}

struct FrameCounts {
    int locks = 0;
    int fireEvents = 0;
    int partitionCalls = 0;
    bool update = false;
};

// Frames of one kind do the same engine work: with or without a network
// update, the same entity changes in it (created, moved, hidden, shown,
// released) and the same number of entities in view.
using FrameKind = std::tuple<bool, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

FrameKind KindOf(bool update, const NetEntityCounts& before, const NetEntityCounts& after) {
    const int32_t inView = after.created - after.hidden + after.shown - after.released;
    return {update,
            after.created - before.created,
            after.moved - before.moved,
            after.hidden - before.hidden,
            after.shown - before.shown,
            after.released - before.released,
            inView};
}

// The level's network: the layer the engine decodes through and, when the
// session networks entities, the server's script for them.
struct LevelNetwork {
    ClientNetworkLayer* net = nullptr;
    EntityScript* entities = nullptr;  // null: none this level
    // The entity whose origin the level follows each frame; -1 none.
    IClientEntityList* entityList = nullptr;
    int32_t followedIndex = -1;
    // Filled by the level, over the steady frames: frames the followed entity
    // was seen in, those it stood still in, and its least and greatest move
    // in one frame (units).
    int followedFrames = 0;
    int followedStill = 0;
    float leastStep = 0.0f;
    float greatestStep = 0.0f;
    // Filled by the level: allocations under "client" from the first steady
    // frame on; firstSteadyFrame 0 when the level never settled.
    int64_t steadyAllocs = 0;
    // Detail sprite quads the frames drew into the mesh log.
    int detailQuadsLeast = 0, detailQuadsMost = 0, detailBatchesMost = 0;
    int firstSteadyFrame = 0;
    // ---- Animated entities: their bones are asked for every frame ----
    AnimatedLevel* animated = nullptr;  // null: none this level
    IClientEntityList* animatedList = nullptr;
    int boneBuildsLeast = 0;
    int boneBuildsMost = 0;
};

// Quads and batches of the detail sprites the frame drew into the mesh, whose
// draws are then forgotten (their storage kept).
void CountDetailQuads(FakeEngine& engine, int& quads, int& batches) {
    FakeMesh& mesh = engine.materialSystem.Mesh();
    quads = batches = 0;
    for (int32_t i = 0; i < mesh.DrawCount(); ++i) {
        const FakeMeshDraw& draw = mesh.DrawAt(i);
        if (!draw.material || std::strcmp(draw.material->GetName(), "detail/detailsprites") != 0) continue;
        quads += static_cast<int>(draw.indexes.size() / 6);
        ++batches;
    }
    mesh.ClearDraws();
}

// Runs the scripted level, each frame as the engine runs it
// (RunEngineFrame), with the queen's material named in frame 4's network
// update and each drawn frame read before the frame ends; the script's
// messages and events arrive between frames. True when every frame did
// what the engine relies on.
bool RunScriptedLevel(IBaseClientDLL* client, FakeEngine& engine, LeafScene& scene, LevelNetwork& network,
                    int frames, bool verbose, std::FILE* out) {
    FakeNetworkStringTable* materialsTable = engine.stringTables.CreateStringTable("Materials");
    client->HookStringTable("Materials");
    engine.materialSystem.AddMaterial("models/queen/body");
    // The level start has already loaded the effects' materials once.
    const int cacheCallsBefore = engine.materialSystem.CacheCalls();

    std::vector<ScriptStep> script = SessionScript();
    // Module messages seen while the level runs, printed after the script
    // step that caused them.
    std::optional<ModuleSpewCapture> spew(std::in_place);

    const float tick = engine.globals.interval_per_tick;
    int updates = 0, sent = 0, handled = 0, unexpected = 0, eventsFired = 0, materialsAdded = 0;
    bool ok = true;
    // The first frame of each kind sets what every later one must match.
    FrameCounts first{}, firstUpdate{};
    bool haveFirst = false, haveFirstUpdate = false;
    std::map<FrameKind, FrameCounts> kinds;
    ClientNetworkLayer& net = *network.net;
    MemAllocStats steadyBefore;
    network.firstSteadyFrame = 0;
    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect, &scene};
    int listsAsExpected = 0;
    bool followedSeen = false;
    Vector followedBefore;
    network.followedFrames = network.followedStill = 0;
    network.leastStep = network.greatestStep = 0.0f;
    for (int frame = 1; frame <= frames; ++frame) {
        const int locksBefore = engine.modelCache.Begins();
        const int firesBefore = engine.engineClient.FireEventsCalls();
        const int partitionBefore = engine.partition.Calls();
        // The frame's time, frame x tick, as the level frame sets it.
        if (network.firstSteadyFrame == 0 && static_cast<float>(frame) * tick > kSessionSettleSeconds) {
            network.firstSteadyFrame = frame;
            steadyBefore = g_pMemAlloc->GetTagStats("client");
        }
        const NetEntityCounts countsBefore = net.Counts();

        size_t drawnFrom = 0;
        const bool update = IsNetworkFrame(frame);
        const auto sendUpdates = [&] {
            ++updates;
            if (frame == 4) {
                materialsTable->AddString("models/queen/body.kmt");
                ++materialsAdded;
            }
            if (network.entities) network.entities->Update(updates - 1, frame);
        };
        const auto beforeRender = [&] { drawnFrom = engine.frameLog.size(); };
        const auto drawn = [&] {
            int detailQuads = 0, detailBatches = 0;
            CountDetailQuads(engine, detailQuads, detailBatches);
            network.detailQuadsLeast =
                frame == 1 ? detailQuads : std::min(network.detailQuadsLeast, detailQuads);
            network.detailQuadsMost =
                frame == 1 ? detailQuads : std::max(network.detailQuadsMost, detailQuads);
            network.detailBatchesMost = std::max(network.detailBatchesMost, detailBatches);
            if (verbose)
                std::fprintf(out, "  frame %3d: %d detail sprite quads in %d batch(es)\n", frame, detailQuads,
                             detailBatches);
            // One frame's drawing in the order the engine saw it (no GPU here:
            // the call log stands in for the picture).
            if (frame == kDrawnFrame) {
                std::fprintf(out, "client: frame %d drew:\n", frame);
                for (size_t i = drawnFrom; i < engine.frameLog.size(); ++i) {
                    const std::string& call = engine.frameLog[i];
                    // The detail props' per-leaf scopes come once for every leaf.
                    if (call == "BeginLock" || call == "EndLock" ||
                        call == "scope CDetailObjectSystem::EnumerateLeaf" ||
                        call == "scope CDetailObjectSystem::SortSpritesBackToFront")
                        continue;
                    std::fprintf(out, "  draw: %s\n", call.c_str());
                }
            }
            if (engine.renderView.ViewDepth() != 0) {
                std::fprintf(out, "  frame %3d: UNEXPECTED: %d views left pushed\n", frame,
                             engine.renderView.ViewDepth());
                ok = false;
            }
            // As drawing and hit tests would: each entity builds once a frame.
            if (network.animated) {
                const int builds =
                    network.animated->RequestBones(network.animatedList, engine, engine.globals.curtime);
                network.boneBuildsLeast = frame == 1 ? builds : std::min(network.boneBuildsLeast, builds);
                network.boneBuildsMost = frame == 1 ? builds : std::max(network.boneBuildsMost, builds);
                if (verbose) std::fprintf(out, "  frame %3d: %d bone builds\n", frame, builds);
            }
            const bool listOk = scene.BuildRenderList(frame);
            listsAsExpected += listOk ? 1 : 0;
            if (verbose || !listOk) {
                const int32_t* n = scene.GroupCounts();
                std::fprintf(out, "  frame %3d: render list groups 0-8: %d %d %d %d %d %d %d %d %d%s\n",
                             frame, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8],
                             listOk ? "" : " (NOT AS EXPECTED)");
            }
            // Where the followed entity is drawn this frame: interpolated, it
            // moves a little every frame rather than jumping at each update.
            IClientEntity* followed = network.followedIndex >= 0 && network.entityList
                                          ? network.entityList->GetClientEntity(network.followedIndex)
                                          : nullptr;
            if (followed) {
                const Vector at = followed->GetWorldPosition();
                const Vector d = at - followedBefore;
                const float step = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (verbose)
                    std::fprintf(out, "  frame %3d: entity %d at (%.2f, %.2f, %.2f), %.2f units on%s\n",
                                 frame, network.followedIndex, static_cast<double>(at.x),
                                 static_cast<double>(at.y), static_cast<double>(at.z),
                                 static_cast<double>(followedSeen ? step : 0.0f),
                                 update ? " (network update)" : "");
                if (followedSeen && network.firstSteadyFrame != 0) {
                    network.leastStep =
                        network.followedFrames == 0 ? step : std::min(network.leastStep, step);
                    network.greatestStep = std::max(network.greatestStep, step);
                    ++network.followedFrames;
                    network.followedStill += step == 0.0f ? 1 : 0;
                }
                followedBefore = at;
                followedSeen = true;
            }
        };
        RunEngineFrame(parts, {.clock = FrameClock::kLevelFrame,
                               .frame = frame,
                               .snapshot = update,
                               .sendUpdates = sendUpdates,
                               .beforeRender = beforeRender,
                               .drawn = drawn});

        FrameCounts counts{engine.modelCache.Begins() - locksBefore,
                           engine.engineClient.FireEventsCalls() - firesBefore,
                           engine.partition.Calls() - partitionBefore, update};
        if (update && !haveFirstUpdate) firstUpdate = counts, haveFirstUpdate = true;
        if (!update && !haveFirst) first = counts, haveFirst = true;
        const FrameCounts& like =
            kinds.try_emplace(KindOf(update, countsBefore, net.Counts()), counts).first->second;
        // Every frame: one event firing, the partition unsuppressed again,
        // the locks balanced, and the same partition work as every frame of
        // its kind. The number of locks follows the scene: a translucent
        // renderable drawn among a leaf's detail props takes one of its own.
        if (counts.fireEvents != 1 || engine.partition.Suppressed() != 0 || engine.modelCache.Depth() != 0 ||
            counts.partitionCalls != like.partitionCalls) {
            std::fprintf(out, "  frame %3d: UNEXPECTED (locks %d, event firings %d, partition calls %d)\n",
                         frame, counts.locks, counts.fireEvents, counts.partitionCalls);
            ok = false;
        }

        // Between frames the engine hands over what the server sent.
        for (ScriptStep& step : script) {
            if (step.frame != frame) continue;
            if (step.userMessage) {
                CBitStreamReader reader = step.body.Reader();
                const bool took = client->DispatchUserMessage(UserMessageType(step.userMessage), reader);
                ++sent;
                handled += took ? 1 : 0;
                unexpected += took != step.expectHandled ? 1 : 0;
                std::fprintf(out, "  frame %3d: user message \"%s\" %s\n", frame, step.userMessage,
                             took ? "handled" : "refused");
            } else {
                const bool fired = engine.gameEvents.FireFromServer(step.gameEvent, step.eventValues);
                eventsFired += fired ? 1 : 0;
                std::fprintf(out, "  frame %3d: game event \"%s\" fired to %d client listener(s)\n", frame,
                             step.gameEvent, engine.gameEvents.ListenerCount(step.gameEvent));
            }
            spew->PrintNew(out, "    client: ");
        }
    }
    if (network.firstSteadyFrame != 0)
        network.steadyAllocs = g_pMemAlloc->GetTagStats("client").totalAllocs - steadyBefore.totalAllocs;
    spew.reset();

    std::fprintf(out, "client: level ran %d frames (%.2f s at %.3f s per tick), %d with a network update\n",
                 frames, static_cast<double>(frames) * tick, static_cast<double>(tick), updates);
    std::fprintf(
        out,
        "client: per frame without an update: %d model-cache locks, %d engine event firing, %d partition "
        "calls; with an update: %d locks, %d firing, %d partition calls\n",
        first.locks, first.fireEvents, first.partitionCalls, firstUpdate.locks, firstUpdate.fireEvents,
        firstUpdate.partitionCalls);
    const int32_t* last = scene.GroupCounts();
    std::fprintf(out,
                 "client: leaf system: %d static props and %d movers over %d visible leaves; %d of %d render "
                 "lists as expected (last: %d opaque, %d translucent, %d static props)\n",
                 scene.StaticPropCount(), scene.MoverCount(), scene.VisibleLeafCount(), listsAsExpected,
                 frames, last[RENDER_GROUP_OPAQUE_ENTITY], last[RENDER_GROUP_TRANSLUCENT_ENTITY],
                 last[RENDER_GROUP_OPAQUE_STATIC_PROP]);
    std::fprintf(out,
                 "client: %d user messages sent, %d handled, %d refused (%d not as expected); %d game events "
                 "fired; %d material-cache call(s) after network updates\n",
                 sent, handled, sent - handled, unexpected, eventsFired,
                 engine.materialSystem.CacheCalls() - cacheCallsBefore);
    return ok && unexpected == 0 && listsAsExpected == frames &&
           engine.materialSystem.CacheCalls() - cacheCallsBefore == materialsAdded &&
           engine.gameEvents.Outstanding() == 0;
}

// Mid-level, the engine saves the client's part of the game into a file,
// loads it into fresh save data and restores it. True when both went
// through and the save data was all handed back.
bool SaveAndRestoreMidLevel(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entities,
                            std::FILE* out) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qm_session_" + std::to_string(std::random_device()()) + ".sav"))
                                 .string();
    SavedClientGame saved, loaded;
    ClientRestoreCounts counts;
    std::string error;
    const bool ok = SaveClientGame(client, engine, saved, &error) && WriteSaveFile(path, saved, &error) &&
                    ReadSaveFile(path, loaded, &error) &&
                    RestoreClientGame(client, engine, entities, loaded, counts, &error);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (!ok) {
        std::fprintf(out, "client: save and restore FAILED: %s\n", error.c_str());
        return false;
    }
    std::fprintf(
        out, "client: saved mid-level: %zu bytes, %zu names; restored %d of %d entities\n", saved.data.size(),
        saved.tokens.size() - static_cast<size_t>(std::count(saved.tokens.begin(), saved.tokens.end(), "")),
        counts.entitiesRestored, counts.entityEntries);
    const int live = engine.engineClient.SaveAllocations() - engine.engineClient.SaveFrees();
    std::fprintf(out, "client: save data blocks live after the save was dropped: %d\n", live);
    return live == 0;
}

// Starts the client the way the engine does, runs one level of frames and
// shuts the client down, reporting each phase. True when every phase went
// as the engine expects and start-up's memory came back.
bool RunLifecycle(const HostModule& client, int frames, int netEntities, bool entitiesStayInView,
                  bool verbose, const std::vector<std::pair<std::string, std::string>>& settings, std::FILE* out) {
    auto* clientDll = static_cast<IBaseClientDLL*>(client.Get(CLIENT_DLL_INTERFACE_VERSION));
    if (!clientDll) {
        std::fprintf(out, "client: no \"%s\" to start\n", CLIENT_DLL_INTERFACE_VERSION);
        return false;
    }
    FakeEngine engine;
    engine.globals.maxClients = kSessionPlayerSlots;
    // The render targets and post-processing materials a frame's passes use.
    AddLevelRenderTargets(engine.materialSystem);

    const MemAllocStats before = g_pMemAlloc->GetTagStats("client");
    SurfaceSandbox surfaces(engine.fileSystem);
    // The level's soundscapes live beside the surfaces.
    const bool soundscapesSeeded = SeedSoundscapeFiles(surfaces.Root());
    // So do the weapons' scripts, which the world's precache reads.
    const bool weaponScriptsSeeded = SeedWeaponScripts(surfaces.Root());
    // And the decal script, which start-up reads.
    const bool decalScriptSeeded = WriteDecalScript(surfaces.Root());
    // Folder dialogs see drive "C:\\" as the sandbox, and no other drive.
    os::UseDirectoryLayer(engine.fileSystem.FolderLayer());
    const int32_t started =
        clientDll->Init(FakeEngine::AppSystemFactory(), FakeEngine::PhysicsFactory(), &engine.globals);
    std::fprintf(out,
                 "client: start-up %s (%zu names asked of the application factory, %zu of the physics "
                 "factory, %d console variables and commands registered)\n",
                 started == 1 ? "ok" : "FAILED", engine.app.Log().size(), engine.physics.Log().size(),
                 engine.console.Count());
    if (started != 1) return false;
    for (const std::string& added : engine.localize.AddFileLog())
        std::fprintf(out, "client: localisation file added: %s\n", added.c_str());
    for (const auto& [name, value] : settings) {
        ConVar* variable = engine.console.FindVar(name.c_str());
        if (variable) variable->SetString(value.c_str());
        std::fprintf(out, "client: %s \"%s\" %s\n", variable ? "set" : "has no console variable", name.c_str(),
                     variable ? value.c_str() : "");
    }

    // The engine's view of the level: its leaves and models exist before the
    // client's level start sizes the leaf system.
    LeafScene scene;
    scene.BuildLevel(engine, kSessionMap);
    // The level's client-side props: their models, the prop-data file and
    // the entity text that places them.
    PropModels propModels(engine);
    WritePropDataFile(surfaces.Root());
    engine.engineClient.mapEntities = PropMapText();
    AddLevelMaterials(engine);
    clientDll->LevelInitBeforeEntities(kSessionMap);
    clientDll->LevelInitAfterEntities();
    std::string propNames;
    const int32_t props = propModels.CountObjects(engine.physicsModule.Environment(), &propNames);
    std::fprintf(out, "client: %d client-side props from the level's entity text (%s)\n", props,
                 propNames.c_str());
    // The pebble, the vase and the plank are the client's; the crate is the
    // server's and the last pebble never exists on a client.
    const bool propsOk = props == 3;
    // Level start numbers every material of the decal script through the
    // engine's effects, in script order.
    const size_t decalLookups = engine.engineEffects.DecalLookups().size();
    std::fprintf(
        out,
        "client: level start asked the engine for %zu decal indexes (%d materials in the decal script)\n",
        decalLookups, kDecalScriptMaterials);
    const bool decalsOk = decalScriptSeeded && decalLookups == static_cast<size_t>(kDecalScriptMaterials);
    scene.Enter(static_cast<IClientLeafSystem*>(client.Get(CLIENTLEAFSYSTEM_INTERFACE_VERSION)));
    std::fprintf(
        out, "client: level \"%s\" started (%zu console commands issued, \"game_newmap\" fired %d time(s))\n",
        kSessionMap, engine.engineClient.Commands().size(), engine.gameEvents.Fired("game_newmap"));

    // The engine's network layer over the module's classes and entity list.
    ClientNetworkLayer net(clientDll->GetClientClassList(),
                           static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)),
                           &engine.globals, engine.engineClient.LastTimeStampSlot());
    // The server's first update brings the world; its spawn precaches the
    // level.
    const bool worldOk = weaponScriptsSeeded && RunWorldEntity(clientDll, net, engine, out);
    const bool effectsOk = RunEffectDispatch(client, clientDll, net, engine, out);
    // The level's entity counts are the script's, the animated entities' and
    // the beam's.
    net.ResetCounts();
    // Traces see the module's entities for as long as the level runs.
    engine.trace.AttachEntityList(
        static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)));
    LevelNetwork network;
    network.net = &net;
    std::unique_ptr<EntityScript> entities;
    if (netEntities > 0) {
        if (!net.FindClass(kScriptServerClass)) {
            std::fprintf(out, "client: no networked class \"%s\": the %d network entities are skipped\n",
                         kScriptServerClass, netEntities);
        } else {
            const int32_t model = engine.modelInfo.GetModelIndex(kNetEntityModel);
            Vector mins, maxs;
            engine.modelInfo.GetModelBounds(engine.modelInfo.GetModel(model), mins, maxs);
            entities =
                std::make_unique<EntityScript>(net, netEntities, kSessionPlayerSlots + 1, model, mins, maxs);
            entities->SetStaysInView(entitiesStayInView);
            network.entities = entities.get();
            std::fprintf(out, "client: networking %d \"%s\" entities from index %d with model %d \"%s\"%s\n",
                         netEntities, kScriptServerClass, kSessionPlayerSlots + 1, model, kNetEntityModel,
                         entitiesStayInView ? ", staying in view" : "");
            if (entitiesStayInView) {
                network.entityList =
                    static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION));
                network.followedIndex = kSessionPlayerSlots + 1;
            }
        }
    }

    // A few animated entities from the model store, on indexes no script uses.
    AnimatedLevel animated;
    constexpr int32_t kAnimatedFirstIndex = 2040;
    constexpr int32_t kAnimatedEntities = kSessionAnimatedEntities;
    const bool animatedMade = animated.Create(net, engine, kAnimatedFirstIndex, kAnimatedEntities);
    if (animatedMade) {
        network.animated = &animated;
        network.animatedList =
            static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION));
    }

    // The teams are networked entities: every session keeps some of the
    // entity list's storage.
    const bool rulesAndTeamsOk = RunGameRulesAndTeams(
        clientDll, engine, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)),
        out);
    const int entityStorageKept = (entities ? kClientBlocksKeptAfterEntities : kClientBlocksKeptAfterTeams) +
                                  kClientBlocksKeptAfterMovement + kClientBlocksKeptAfterSounds +
                                  (animatedMade ? kClientBlocksKeptAfterAnimated : 0) +
                                  kClientBlocksKeptAfterRagdolls + kClientBlocksKeptAfterWorld +
                                  kClientBlocksKeptAfterGameWeapon + kClientBlocksKeptAfterMapEntities +
                                  kClientBlocksKeptAfterJawAndAcid + kClientBlocksKeptAfterParticleTempEnts +
                                  kClientBlocksKeptAfterExplosionTempEnts +
                                  kClientBlocksKeptAfterWeaponFamily + kClientBlocksKeptAfterDissolve +
                                  kClientBlocksKeptAfterRopes +
                                  (frames > kSessionVoteFrame ? kClientBlocksKeptAfterVote : 0);
    const bool framesOk =
        RunScriptedLevel(clientDll, engine, scene, network, frames, verbose, out);
    const bool savedOk = SaveAndRestoreMidLevel(
        clientDll, engine, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)),
        out);
    // One networked beam, drawn once; its strip in the mesh log stands in
    // for the screen.
    const int32_t createdBeforeBeam = net.Counts().created;
    const bool beamOk = RunBeamEntity(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), net,
        engine, out);
    // One of each of the game's map entities, with the team lists and the
    // map overview's icons.
    const bool mapEntitiesOk = RunMapEntities(
        clientDll, engine, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), out);
    // Every caste weapon by name and by networked class.
    const bool weaponFamilyOk = RunWeaponFamily(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // A crate carried by the physics jaw in the host's physics fake.
    const bool physJawOk = RunPhysJawSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // The game's map places and markers, one of each kind.
    const bool spotsOk = RunSpotsAndMarkers(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // A burst of tracers past the local player's head, followed through the
    // effect list's meshes and the near-miss sound.
    const bool tracersOk = RunTracerSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // Decal events and a gun's muzzle flashes in first and third person.
    const bool muzzleDecalsOk = RunMuzzleAndDecalSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // The local player's state, step by step, as the overlay passes it draws.
    const bool screenEffectsOk = RunScreenEffectsSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // The server's animation events played on two castes.
    const bool casteAnimationOk = RunCasteAnimationSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // Blood and impact bursts, followed through the particle manager's
    // live count.
    const bool bloodImpactsOk = RunBloodImpactSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // Explosions on land and under water, a splash and a ripple.
    const bool explosionsOk = RunExplosionSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // Beam and small temp entities, one event of each, reported by what
    // each made.
    const bool teBeamsOk = RunTempEntityBeamsSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // One event of each particle, prop, decal, smoke, spark and sprite temp
    // entity, and what each left behind.
    const bool particleTempEntsOk = RunParticleTempEntitySession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // Sparks, seen and hidden, metal sparks, an energy splash and a blade's
    // scrape, followed through the effect dump and the mesh log.
    const bool sparksOk = RunSparksSession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    // A dust cloud's motes each second, and a puff of dust.
    const bool dustOk = RunDustSession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    // A smoking fire each second, and a flame on a moving player.
    const bool fireOk = RunFireSession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    // A steam jet and a sparkler over a second, then a burst of sparks and a
    // bolt by name.
    const bool steamOk = RunSteamJetSession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    // A movie explosion, a fire on a floor and a smoke grenade round the
    // viewer, whose smoke greys the screen.
    const bool smokeOk = RunSmokeGrenadeSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // A smoke trail, a flying rocket and a spore cloud, each second.
    const bool trailsOk = RunTrailSession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    // The game's spores, secretion, spray and explosions, frame by frame.
    const bool gameParticlesOk = RunGameParticleSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // A rope strung between two entities, drawn once in each pass a frame.
    const bool ropesOk = RunRopeSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // Blood, sparks, bubbles, a funnel and a casing, one event of each, with
    // their tool records played back.
    const bool bloodTempEntsOk = RunBloodAndSmallTempEntitySession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    // An explosion beside an entity in the ragdolls' list, another under
    // water, a light, a glow sprite, gibs and a shattering pane, and their
    // records replayed.
    const bool teExplosionsOk = RunTempEntityExplosionSession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    const bool soundOk = RunSoundSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    const bool soundscapeOk =
        soundscapesSeeded &&
        RunSoundscapeSession(clientDll,
                             static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)),
                             engine, out);
    // A light glow, a sun, a spot light, a spotlight end and the local
    // player's flashlight, seen through the light pool and the overlays.
    const bool lightsOk = RunLightSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // A wind entity and a rain volume around the local player, reported each second.
    const bool weatherOk = RunWeatherSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    // Last of the particle sessions: its smoke stream runs on to the level's end.
    const bool muzzleSmokeOk = RunMuzzleSmokeSession(
        client, clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        out);
    std::fprintf(out,
                 "client: %d animated entities: %d to %d bone builds per frame, %d bone requests refused\n",
                 animated.Count(), network.boneBuildsLeast, network.boneBuildsMost, animated.Refused());
    const bool animatedOk = animatedMade && network.boneBuildsLeast == kAnimatedEntities &&
                            network.boneBuildsMost == kAnimatedEntities && animated.Refused() == 0;
    // Detail sprites: no GPU here, the mesh log stands in for drawing. Every
    // frame draws the same sprites, all in one batch.
    std::fprintf(out,
                 "client: %d detail sprites in the level's lumps: %d to %d quads per frame in the mesh log, "
                 "at most %d batch(es) a frame\n",
                 scene.DetailSpriteCount(), network.detailQuadsLeast, network.detailQuadsMost,
                 network.detailBatchesMost);
    // The batches follow the scene: a translucent renderable among a leaf's
    // detail sprites splits them into the ones behind it and the rest.
    const bool detailOk = network.detailQuadsLeast == network.detailQuadsMost && network.detailQuadsMost > 0 &&
                          network.detailBatchesMost >= 1;
    // The level's own animated entities and the beam are not the script's.
    const int32_t animatedCreated = animated.Count() + (net.Counts().created - createdBeforeBeam);
    animated.ReleaseAll(net);
    // The server drops its entities as the level ends.
    bool entitiesOk = true;
    if (entities) {
        entities->ReleaseAll();
        const DecodeStats& creation = entities->CreationStats();
        std::fprintf(out,
                     "client: creation updates wrote %d properties (%d unknown to the client, %d of another "
                     "type); %d network call(s) refused\n",
                     creation.written, creation.unmatched, creation.mismatched, entities->Refused());
        entitiesOk = creation.unmatched == 0 && creation.mismatched == 0 && entities->Refused() == 0 &&
                     net.Counts().created - animatedCreated == netEntities &&
                     net.Counts().released - animatedCreated == netEntities;
    }
    const NetEntityCounts& counts = net.Counts();
    std::fprintf(out, "client: network entities: %d created, %d moved, %d hidden, %d shown, %d released\n",
                 counts.created, counts.moved, counts.hidden, counts.shown, counts.released);
    if (network.firstSteadyFrame != 0)
        std::fprintf(out, "client: %lld allocations under tag \"client\" in the steady frames %d to %d\n",
                     static_cast<long long>(network.steadyAllocs), network.firstSteadyFrame, frames);
    // Moving all the time, the followed entity should move in every steady
    // frame, by about the same distance: never still between updates and
    // then jumping at the next.
    bool glidesOk = true;
    if (network.followedIndex >= 0 && network.firstSteadyFrame != 0) {
        glidesOk = network.followedFrames > 0 && network.followedStill == 0 &&
                   network.greatestStep <= 2.0f * network.leastStep;
        std::fprintf(
            out, "client: entity %d moved in %d of %d steady frames, %.2f to %.2f units a frame (%s)\n",
            network.followedIndex, network.followedFrames - network.followedStill, network.followedFrames,
            static_cast<double>(network.leastStep), static_cast<double>(network.greatestStep),
            glidesOk ? "interpolated between network updates" : "NOT INTERPOLATED");
    } else if (network.followedIndex >= 0)
        std::fprintf(out, "client: no steady frames (the level ran no longer than %.1f s)\n",
                     static_cast<double>(kSessionSettleSeconds));
    const bool inputOk = RunInputScript(clientDll, engine, out,
                                        static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)));
    const bool movementOk = RunMovementCourse(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)),
        static_cast<IGameMovement*>(client.Get(INTERFACENAME_GAMEMOVEMENT)), engine, out);
    const bool gameMovementOk = RunGameMovementCourse(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)),
        static_cast<IGameMovement*>(client.Get(INTERFACENAME_GAMEMOVEMENT)), engine, out);
    const bool predictionOk = RunPredictionCourse(
        clientDll, static_cast<IPrediction*>(client.Get(VCLIENT_PREDICTION_INTERFACE_VERSION)),
        static_cast<IGameMovement*>(client.Get(INTERFACENAME_GAMEMOVEMENT)),
        static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, verbose,
        out);
    // Still in the level, with its other entities gone: ragdolls.
    const bool ragdollsOk = RunRagdolls(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine,
        verbose, out);
    // A dissolving ragdoll and the electric effects by name.
    const bool dissolveOk = RunDissolveSession(
        clientDll, static_cast<IClientEntityList*>(client.Get(VCLIENTENTITYLIST_INTERFACE_VERSION)), engine, out);
    scene.Leave();
    clientDll->ShutdownLevel();
    engine.trace.AttachEntityList(nullptr);
    std::fprintf(out, "client: level ended\n");
    clientDll->Shutdown();
    const MemAllocStats after = g_pMemAlloc->GetTagStats("client");
    std::fprintf(out,
                 "client: shut down; %lld blocks live before start-up, %lld after shutdown (%d kept until "
                 "unload), model-cache locks %d taken, %d released\n",
                 static_cast<long long>(before.liveBlocks), static_cast<long long>(after.liveBlocks),
                 kClientBlocksKeptUntilUnload + kSharedAnimationBlocks + entityStorageKept,
                 engine.modelCache.Begins(), engine.modelCache.Ends());
    return propsOk && framesOk && animatedOk && detailOk && savedOk && inputOk && movementOk && gameMovementOk &&
           predictionOk && ragdollsOk && entitiesOk && glidesOk && rulesAndTeamsOk && beamOk && soundOk &&
           soundscapeOk && worldOk && effectsOk && decalsOk && tracersOk && muzzleDecalsOk && screenEffectsOk &&
           mapEntitiesOk && weaponFamilyOk && physJawOk && spotsOk && bloodImpactsOk && explosionsOk && teBeamsOk &&
           particleTempEntsOk && casteAnimationOk && muzzleSmokeOk && sparksOk && bloodTempEntsOk && teExplosionsOk &&
           lightsOk && dissolveOk && weatherOk && dustOk && trailsOk && ropesOk && gameParticlesOk && fireOk &&
           steamOk && smokeOk &&
           after.liveBlocks ==
               before.liveBlocks + kClientBlocksKeptUntilUnload + kSharedAnimationBlocks + entityStorageKept &&
           engine.modelCache.Begins() == engine.modelCache.Ends() && engine.modelCache.Unbalanced() == 0 &&
           engine.gameEvents.ListenerCount("player_connect") == 0;
}

}  // namespace

int RunDefaultSession(const SessionOptions& options, std::FILE* out) {
    const int netEntities = options.netEntities.value_or(kSessionViewEntities);
    if (netEntities < 0 || netEntities > kMaxSessionNetEntities) {
        std::fprintf(out, "qmhost: %d network entities asked for; the level has room for 0 to %d\n",
                     netEntities, kMaxSessionNetEntities);
        std::fprintf(out, "session finished: failed\n");
        return 1;
    }
    if (options.steady) return RunSteadySession(options, out);
    CommandLine_Plinth()->SetCommandLine(options.commandLine.c_str());
    // Music plays on the platform library's stand-ins here as on Linux.
    UseMediaStandIns();
    const std::string binDir = options.binDir.empty() ? DefaultBinDir() : options.binDir;

    HostModule client;
    if (!client.Load(binDir, "client")) {
        std::fprintf(out, "qmhost: cannot load the client module: %s\n", client.Error().c_str());
        std::fprintf(out, "session finished: failed\n");
        return 1;
    }
    std::fprintf(out, "qmhost: loaded %s\n", client.Path().c_str());

    const MemAllocStats before = g_pMemAlloc->GetTagStats("client");
    int answered = 0, proxies = 0;
    for (int i = 0; i < kClientInterfaceNameCount; ++i) {
        const char* name = kClientInterfaceNames[i];
        int32_t code = -1;
        void* object = client.Get(name, &code);
        const bool ok = object && code == IFACE_OK;
        answered += ok ? 1 : 0;
        if (options.verbose || !ok) std::fprintf(out, "  %-42s %s\n", name, ok ? "ok" : "MISSING");
        // Proxy factories make a new object per call: hand it straight back.
        if (ok && IsMaterialProxyName(name)) {
            static_cast<IMaterialProxy*>(object)->Release();
            ++proxies;
        }
    }
    const MemAllocStats after = g_pMemAlloc->GetTagStats("client");
    std::fprintf(out, "client: %d of %d interface names answered (%d material proxies made and released)\n",
                 answered, kClientInterfaceNameCount, proxies);
    std::fprintf(out,
                 "client: %lld allocations under tag \"client\", %lld blocks live before and %lld after\n",
                 static_cast<long long>(after.totalAllocs - before.totalAllocs),
                 static_cast<long long>(before.liveBlocks), static_cast<long long>(after.liveBlocks));

    int32_t code = -1;
    const bool unknownRejected = client.Get("vclient013", &code) == nullptr && code == IFACE_FAILED;
    std::fprintf(out, "client: unknown name \"vclient013\" %s\n", unknownRejected ? "rejected" : "ACCEPTED");

    const bool lifecycleOk =
        RunLifecycle(client, options.frames > 0 ? options.frames : kSessionFrames, netEntities,
                     !options.netEntities.has_value(), options.verbose, options.settings, out);
    const bool musicOk = RunMusicSession(out);
    // The material system loads the screen-shader module beside the client.
    const bool screenfxOk = RunScreenFxSession(binDir, options.verbose, out);
    const bool ok = answered == kClientInterfaceNameCount && unknownRejected &&
                    after.liveBlocks == before.liveBlocks && lifecycleOk && musicOk && screenfxOk;
    client.Unload();
    std::fprintf(out, "session finished: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

int32_t ServerUserMessageType(const char* name) { return UserMessageType(name); }

// The engine's own materials and those of the tracers, impacts, blood, the
// sun, sparks, flashes, explosions, splashes, fires, steam and weather,
// which the client's effects hold for the level (a missing one would be
// reported in the order the module registered its lists, which differs
// by build).
void AddLevelMaterials(FakeEngine& engine) {
    for (const char* name : {"engine/writez", "engine/occlusionproxy", "engine/occlusionproxy_countdraw",
                             "effects/spark", "effects/gunshiptracer", "effects/bluespark", "effects/blood_core",
                             "effects/blood_gore", "effects/blood_drop", "effects/blood_puff", "sun/overlay",
                             "sprites/light_glow02_add_noz", "effects/fleck_cement1", "effects/fleck_cement2",
                             "effects/fleck_grubwing1", "effects/fleck_grubwing2", "effects/fleck_wood1",
                             "effects/fleck_wood2", "effects/blood", "effects/blood2", "sprites/bloodspray",
                             "particle/particle_noisesphere", "particle/particle_sphere",
                             "effects/fire_cloud1", "effects/fire_cloud2", "effects/fire_embers1", "effects/fire_embers2",
                             "effects/fire_embers3", "particle/particle_smokegrenade",
                             "particle/particle_smokegrenade1", "effects/splash3", "effects/splashwake1",
                             "effects/muzzleflash1", "effects/muzzleflash2", "effects/muzzleflash3",
                             "effects/muzzleflash4", "effects/bluemuzzle", "effects/gunshipmuzzle",
                             "sprites/physcannon_bluelight2", "effects/combinemuzzle1", "effects/combinemuzzle2",
                             "effects/combinemuzzle2_nocull", "effects/energysplash", "effects/energyball",
                             "sprites/rico1", "sprites/rico1_noz", "sprites/blueflare1", "effects/yellowflare",
                             "effects/combinemuzzle1_nocull", "effects/yellowflare_noz", "effects/splash1",
                             "effects/splash2", "effects/splash4", "effects/slime1", "effects/combinemuzzle1_noz",
                             "effects/combinemuzzle2_noz", "effects/muzzleflash1_noz", "effects/muzzleflash2_noz",
                             "effects/muzzleflash3_noz", "effects/muzzleflash4_noz", "effects/strider_muzzle",
                             "effects/tesla_glow_noz", "particle/sparkles", "sprites/heatwave",
                             "particle/SmokeStack", "particle/fire", "sprites/flamefromabove", "sprites/flamelet1",
                             "sprites/flamelet2", "sprites/flamelet3", "sprites/flamelet4", "sprites/flamelet5",
                             "sprites/fire1", "particle/rain", "particle/snow", "sprites/cp_ant",
                             "sprites/cp_termite", "sprites/cp_empty", "sprites/queen_ant", "sprites/queen_termite",
                             "sprites/queen_side"})
        engine.materialSystem.AddMaterial(name);
    for (const char* name : kLightSessionMaterials) engine.materialSystem.AddMaterial(name);
    AddPlayerLogoMaterials(engine);
    for (const char* name : kShatterMaterials) engine.materialSystem.AddMaterial(name);
}

}  // namespace host
