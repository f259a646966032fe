#include "host/tracersession.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/nearmisssounds.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"

namespace host {

namespace {

constexpr const char* kTracerMaterial = "effects/spark";
// The slowest tracer flies about 1.3 s: some 85 frames at the session's tick.
constexpr int kMaxTracerFrames = 200;

struct Shot {
    float y, z;   // where it passes the player's eye
    float speed;  // units per second; 0 for the default
};
// Three tracers along x, 3000 units each; the first passes just below the
// eye, the others too far off to be heard.
constexpr Shot kBurst[] = {{10.0f, -5.0f, 0.0f}, {300.0f, 40.0f, 10000.0f}, {-300.0f, 0.0f, 2500.0f}};
constexpr float kShotHalfLength = 1500.0f;

// What one frame drew of the list: every view that draws the scene draws
// the list once, and each listed effect one mesh then.
struct FrameDraw {
    int meshes = 0;
    int listDraws = 0;
    // The list's size, when every draw of it drew the same effects.
    int Size() const { return listDraws > 0 && meshes % listDraws == 0 ? meshes / listDraws : -1; }
};

}  // namespace

bool RunTracerSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    if (!net.FindClass("CTEEffectDispatch")) {
        std::fprintf(out, "client: tracers: no \"CTEEffectDispatch\" event class yet: none fired\n");
        return true;
    }
    FakeNetworkStringTable* names = EffectDispatchTable(engine, client);
    const int32_t tracerName = names->AddString("Tracer");
    AddNearMissSounds(engine.soundEmitter);
    const IMaterial* spark = engine.materialSystem.AddMaterial(kTracerMaterial);

    int32_t localBefore = 0;
    if (!NetworkLocalPlayer(net, engine, kLocalPlayerIndex, localBefore)) {
        std::fprintf(out, "client: tracers: no local player to fire past: FAIL\n");
        return false;
    }

    ClientViewRect rect{0, 0, 1024, 768};
    Vector eye;  // the main view's origin, once a frame has set it
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&](bool fire) {
        size_t logFrom = 0;
        RunEngineFrame(parts, {.snapshot = fire,
                               .sendUpdates =
                                   [&] {
                                       for (const Shot& shot : kBurst) {
                                           net.FireTempEntity(
                                               "CTEEffectDispatch",
                                               {ServerProp::Table(
                                                   "m_EffectData",
                                                   {ServerProp::Float("m_vOrigin[0]", eye.x + kShotHalfLength),
                                                    ServerProp::Float("m_vOrigin[1]", eye.y + shot.y),
                                                    ServerProp::Float("m_vOrigin[2]", eye.z + shot.z),
                                                    ServerProp::Float("m_vStart[0]", eye.x - kShotHalfLength),
                                                    ServerProp::Float("m_vStart[1]", eye.y + shot.y),
                                                    ServerProp::Float("m_vStart[2]", eye.z + shot.z),
                                                    ServerProp::Int("m_fFlags", 1),  // with its whiz
                                                    ServerProp::Float("m_flScale", shot.speed),
                                                    ServerProp::Int("m_iEffectName", tracerName)})});
                                       }
                                   },
                               .beforeRender = [&] { logFrom = engine.frameLog.size(); }});
        FrameDraw drawn;
        drawn.meshes = MeshDrawsOf(engine, spark);
        for (size_t i = logFrom; i < engine.frameLog.size(); ++i)
            if (engine.frameLog[i] == "scope CEffectsList::DrawEffects") ++drawn.listDraws;
        return drawn;
    };

    // One frame first, so the main view is the player's when the burst
    // is heard.
    frame(false);
    eye = engine.renderView.MainViewOrigin();
    const size_t soundsBefore = engine.engineSound.Emitted().size();
    std::vector<int> perFrame;  // the list's size
    int listDraws = 0;
    bool everyViewDrew = true;
    const auto follow = [&](bool fire) {
        const FrameDraw drawn = frame(fire);
        perFrame.push_back(drawn.Size());
        listDraws = std::max(listDraws, drawn.listDraws);
        everyViewDrew = everyViewDrew && drawn.Size() >= 0;
    };
    follow(true);
    while (perFrame.back() > 0 && static_cast<int>(perFrame.size()) < kMaxTracerFrames) follow(false);
    int whizzes = 0;
    for (size_t i = soundsBefore; i < engine.engineSound.Emitted().size(); ++i)
        if (engine.engineSound.Emitted()[i].sample == kNearMissScripts[0].wave) ++whizzes;

    // The list's size in each frame is its mesh count: every listed effect
    // draws one mesh of its material per view.
    std::string sizes;
    int runStart = 0;
    for (size_t i = 1; i <= perFrame.size(); ++i) {
        if (i < perFrame.size() && perFrame[i] == perFrame[runStart]) continue;
        if (!sizes.empty()) sizes += ", ";
        sizes += std::to_string(perFrame[runStart]) + " x" + std::to_string(i - runStart);
        runStart = static_cast<int>(i);
    }
    const int burst = static_cast<int>(sizeof kBurst / sizeof kBurst[0]);
    // Ordered by speed: the fastest leaves the list first, the slowest last.
    bool shrinks = everyViewDrew && perFrame.front() == burst && perFrame.back() == 0;
    for (size_t i = 1; i < perFrame.size(); ++i) shrinks = shrinks && perFrame[i] <= perFrame[i - 1];
    const bool ok = shrinks && whizzes == 1 && static_cast<int>(perFrame.size()) < kMaxTracerFrames;
    std::fprintf(out,
                 "client: tracers: a burst of %d through \"CTEEffectDispatch\": effect list (size, frames) %s, "
                 "drawn up to %d time(s) a frame at one mesh per effect; %d near miss(es) heard: %s\n",
                 burst, sizes.c_str(), listDraws, whizzes, ok ? "ok" : "FAIL");

    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok;
}

}  // namespace host
