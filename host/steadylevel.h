// A level of networked entities and nothing else: the client started, the
// session's map entered, N entities of server class "CBaseEntity" that move
// with every network update and now and then leave the view, and frames run
// the way the engine runs them. No scripted scenes, messages or effects, so
// that what a frame costs and allocates is the entities' and the frame's own.
// Each frame's time is split into the module's (summed around every call
// the host makes into it) and the host's own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/moduletimer.h"

class IBaseClientDLL;

namespace host {

class FakeEngine;
class HostModule;
struct SessionOptions;

class SteadyLevel {
public:
    // `client` must stay loaded for the level's life.
    explicit SteadyLevel(const HostModule& client);
    ~SteadyLevel();
    SteadyLevel(const SteadyLevel&) = delete;
    SteadyLevel& operator=(const SteadyLevel&) = delete;

    // Starts the client, enters the level and creates `entities` entities
    // (0 to kMaxSessionNetEntities) at the first frame's network update.
    // False, with the reason on `out` when given, when the client did not
    // start or has no class "CBaseEntity".
    bool Start(int32_t entities, std::FILE* out);
    // One frame: the stages, the HUD, a user command and the render, with
    // a network update every third frame (the first creates the entities).
    void RunFrame();
    // Releases the entities, ends the level and shuts the client down.
    void Stop();

    int32_t Frame() const { return m_frame; }
    // The frames of the level's first second may fill caches; the ones
    // after it (frame numbers from 1) are steady.
    bool IsSteadyFrame(int32_t frame) const;
    // The last frame's time, nanoseconds: in the module, and the whole frame.
    int64_t LastModuleNanos() const { return m_lastModule; }
    int64_t LastFrameNanos() const { return m_lastFrame; }
    // Allocations the module made under its tag "client" so far.
    int64_t ModuleAllocations() const;
    // Network updates the entities were sent, and the entity counts.
    int32_t Updates() const { return m_updates; }
    int32_t Refused() const;
    // The level's engine while it runs; null before Start and after Stop.
    FakeEngine* Engine();

private:
    struct World;
    const HostModule& m_client;
    IBaseClientDLL* m_pClientDll = nullptr;
    std::unique_ptr<World> m_world;
    ModuleTimer m_timer;
    int32_t m_frame = 0;
    int32_t m_updates = 0;
    int64_t m_lastModule = 0;
    int64_t m_lastFrame = 0;
    bool m_started = false;
};

// Per-frame times of the steady frames, summarised: mean and 99th
// percentile (the value at or below which 99 % of the frames lie).
struct FrameTimeSummary {
    double meanMs = 0.0;
    double p99Ms = 0.0;
};
FrameTimeSummary SummariseFrameTimes(std::vector<int64_t> nanos);

// qmhost --net-entities N --steady: the level above for options.frames
// frames (default kSessionFrames), with a report of the module's and the
// host's time per steady frame and the module's allocations in them.
int RunSteadySession(const SessionOptions& options, std::FILE* out);

}  // namespace host
