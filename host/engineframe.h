// The engine's frame, written once for every program that drives the client
// frame by frame: the sessions, the steady level that times the module's
// share of each frame, and the client's picture scenes. A frame that skips a
// step the engine runs (the HUD's update was one) shows the module a world
// the engine never makes; one sequence leaves nowhere to skip it.
#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/hostmedia.h"
#include "host/leafscene.h"
#include "host/moduletimer.h"
#include "host/netlayer.h"

namespace host {

// Moves the engine's clocks on by one tick, as the engine does before a
// frame: frame and tick counts, current and real time, frame time, and the
// client's view of the time.
inline void StepOneTick(FakeEngine& engine) {
    const float tick = engine.globals.interval_per_tick;
    engine.globals.framecount += 1;
    engine.globals.tickcount += 1;
    engine.globals.curtime += tick;
    engine.globals.realtime = engine.globals.curtime;
    engine.globals.frametime = tick;
    engine.engineClient.SetTime(engine.globals.curtime);
}

// The clocks at frame `frame` of a level (from 1): counts equal to the
// frame, the time frame x tick. No pause in a level: real time runs with
// the client's.
inline void SetFrameClock(FakeEngine& engine, int32_t frame) {
    const float tick = engine.globals.interval_per_tick;
    engine.globals.framecount = frame;
    engine.globals.tickcount = frame;
    engine.globals.curtime = static_cast<float>(frame) * tick;
    engine.globals.realtime = engine.globals.curtime;
    engine.globals.frametime = tick;
    engine.engineClient.SetTime(engine.globals.curtime);
}

// A step a caller adds to the frame: a borrowed callable, nothing when
// empty. It lives no longer than the statement that runs the frame.
class FrameStep {
public:
    FrameStep() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FrameStep>>>
    FrameStep(F&& step)  // NOLINT: made from a lambda in place
        : m_step(const_cast<void*>(static_cast<const void*>(&step))),
          m_run([](void* s) { (*static_cast<std::remove_reference_t<F>*>(s))(); }) {}
    void operator()() const {
        if (m_run) m_run(m_step);
    }

private:
    void* m_step = nullptr;
    void (*m_run)(void*) = nullptr;
};

// What a frame runs over; all borrowed.
struct EngineFrameParts {
    IBaseClientDLL* client;
    FakeEngine& engine;
    // Null: no server here, so no snapshot arrives.
    ClientNetworkLayer* net = nullptr;
    // The view the frame draws; null where the frame draws none (the GUI
    // scenes paint the screen themselves, inside the host's 2-D view).
    ClientViewRect* rect = nullptr;
    // The level's movers, moved before the render; null: none.
    LeafScene* scene = nullptr;
    // When set, every call into the module is timed on it.
    ModuleTimer* timer = nullptr;
};

// Where a frame's clocks come from.
enum class FrameClock : uint8_t {
    kOneTickOn,   // one tick on from where they stand (StepOneTick)
    kLevelFrame,  // frame FrameSteps::frame of a level (SetFrameClock)
    kAsSet,       // as the caller set them: a session that jumps the time
};

// What one frame adds to the engine's own steps.
struct FrameSteps {
    FrameClock clock = FrameClock::kOneTickOn;
    int32_t frame = 0;  // from 1, for FrameClock::kLevelFrame
    // A network update arrives this frame.
    bool snapshot = false;
    FrameStep atStart{};       // after the clocks, before the frame's start
    FrameStep sendUpdates{};   // the server's updates and events, after the snapshot's first stage
    FrameStep beforeRender{};  // once the render's start ran and the movers moved
    FrameStep drawn{};         // after the render, before the frame's end
};

// One frame as the engine runs it: the clocks; the frame's start, the HUD's
// input and update and one user command; on a network frame the snapshot,
// with the server's updates between its first stage and the rest; the
// render's start and the level's movers; the view drawn into a mesh log
// cleared first, so it holds this frame's draws alone; the frame's end; the
// platform's messages.
inline void RunEngineFrame(const EngineFrameParts& parts, const FrameSteps& steps) {
    IBaseClientDLL* client = parts.client;
    FakeEngine& engine = parts.engine;
    if (steps.clock == FrameClock::kLevelFrame)
        SetFrameClock(engine, steps.frame);
    else if (steps.clock == FrameClock::kOneTickOn)
        StepOneTick(engine);
    const float tick = engine.globals.interval_per_tick;
    steps.atStart();

    TimeModuleCall(parts.timer, [&] {
        client->OnFrameStage(0);
        client->ProcessHudInput(true);
        client->UpdateHud(true);
        client->CreateUserCommand(engine.globals.framecount, tick, true);
    });
    if (steps.snapshot && parts.net) {
        parts.net->BeginSnapshot(engine.globals.tickcount, engine.globals.curtime);
        TimeModuleCall(parts.timer, [&] { client->OnFrameStage(1); });
        steps.sendUpdates();
        TimeModuleCall(parts.timer, [&] {
            client->OnFrameStage(2);
            client->OnFrameStage(3);
            client->OnFrameStage(4);
        });
    }
    TimeModuleCall(parts.timer, [&] { client->OnFrameStage(5); });
    // The movers report their moves; the render's pre-render refiles them
    // before the view asks for its list.
    if (parts.scene) TimeModuleCall(parts.timer, [&] { parts.scene->MoveMovers(engine.globals.framecount); });
    steps.beforeRender();
    if (parts.rect) {
        engine.materialSystem.Mesh().ClearDraws();
        TimeModuleCall(parts.timer, [&] { client->RenderFrame(parts.rect); });
    }
    steps.drawn();
    TimeModuleCall(parts.timer, [&] { client->OnFrameStage(6); });
    // Between frames the engine's message loop turns, by the frame's time:
    // window messages and timers of the module's hidden windows.
    PumpPlatformMessages(static_cast<uint32_t>(engine.globals.frametime * 1000.0f + 0.5f));
}

// A network update arrives every third frame of a level, the first with
// frame 1.
inline bool IsNetworkFrame(int32_t frame) { return frame % 3 == 1; }

}  // namespace host
