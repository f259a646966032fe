// The engine's frame over a level of networked entities, written once for
// the two programs that run it: the session, which reads what each frame
// drew, and the steady level, which times the module's share of each frame.
// Both must run the very same frame, or the steady level's figures would
// measure a frame the session never checks.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmedia.h"
#include "host/leafscene.h"
#include "host/moduletimer.h"
#include "host/netlayer.h"

namespace host {

// What a level frame runs over; all borrowed.
struct LevelFrameParts {
    IBaseClientDLL* client;
    FakeEngine& engine;
    ClientNetworkLayer& net;
    LeafScene& scene;
    ClientViewRect& rect;
    // When set, every call into the module is timed on it.
    ModuleTimer* timer = nullptr;
};

// A network update arrives every third frame, the first with frame 1.
inline bool IsNetworkFrame(int32_t frame) { return frame % 3 == 1; }

// Frame `frame` (from 1) as the engine runs it: the clocks at the frame's
// tick, the frame's start, the HUD and one user command; on a network frame
// the snapshot, with the server's entity updates between its first stage
// and the rest; the level's movers; the render into a mesh log cleared
// first, so it holds this frame's draws alone; the frame's end; the
// platform's messages. The caller's steps run at their points:
//   sendUpdates(frame)        after the snapshot's first stage;
//   beforeRender(frame)       once the movers moved, before the render;
//   drawn(frame, update)      after the render, before the frame's end.
// True when the frame carried a network update.
template <class SendUpdates, class BeforeRender, class Drawn>
bool RunLevelFrame(const LevelFrameParts& parts, int32_t frame, SendUpdates&& sendUpdates,
                   BeforeRender&& beforeRender, Drawn&& drawn) {
    IBaseClientDLL* client = parts.client;
    FakeEngine& engine = parts.engine;
    const float tick = engine.globals.interval_per_tick;
    engine.globals.framecount = frame;
    engine.globals.tickcount = frame;
    engine.globals.curtime = static_cast<float>(frame) * tick;
    // No pause in a level: real time runs with the client's.
    engine.globals.realtime = engine.globals.curtime;
    engine.globals.frametime = tick;
    engine.engineClient.SetTime(engine.globals.curtime);

    TimeModuleCall(parts.timer, [&] {
        client->OnFrameStage(0);
        client->UpdateHud(true);
        client->CreateUserCommand(frame, tick, true);
    });
    const bool update = IsNetworkFrame(frame);
    if (update) {
        parts.net.BeginSnapshot(frame, engine.globals.curtime);
        TimeModuleCall(parts.timer, [&] { client->OnFrameStage(1); });
        sendUpdates(frame);
        TimeModuleCall(parts.timer, [&] {
            client->OnFrameStage(2);
            client->OnFrameStage(3);
            client->OnFrameStage(4);
        });
    }
    TimeModuleCall(parts.timer, [&] { client->OnFrameStage(5); });
    // The movers report their moves; the render's pre-render refiles them
    // before the view asks for its list.
    TimeModuleCall(parts.timer, [&] { parts.scene.MoveMovers(frame); });
    beforeRender(frame);
    engine.materialSystem.Mesh().ClearDraws();
    TimeModuleCall(parts.timer, [&] { client->RenderFrame(&parts.rect); });
    drawn(frame, update);
    TimeModuleCall(parts.timer, [&] { client->OnFrameStage(6); });
    // Between frames the engine's message loop turns: window messages and
    // timers of the module's hidden windows.
    PumpPlatformMessages(static_cast<uint32_t>(tick * 1000.0f + 0.5f));
    return update;
}

}  // namespace host
