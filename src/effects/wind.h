// The map's gusting wind: a wind entity sends its parameters and seed, and
// every client replays the same deterministic simulation from the start
// time, so all of them see the same gusts. The current wind is published as
// one global vector, the map wind, that drifting effects read.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "math/vector.h"
#include "trellis/trellis.h"

// Units per second; calm is (0, 0, 0).
extern Vector g_EnvWindVector;

// Sets the map wind to calm (level start).
void ResetEnvWind();
// The level-start reset by its other name.
void EnvWindShared_ResetAll();
// Copies the map wind to out. The wind is one value for the whole frame, so
// the time is not consulted.
void GetEnvWind(float time, Vector& out);

DECLARE_NET_RECV_TABLE(DT_EnvWindShared)
DECLARE_NET_RECV_TABLE(DT_EnvWind)

class CEnvWindShared {
public:
    // The wind rises ten times faster than it falls: units/s per second of
    // simulated time.
    static constexpr float kRiseRate = 150.0f;
    static constexpr float kFallRate = 15.0f;
    // Seconds between two jitters of direction and speed.
    static constexpr float kVariationInterval = 0.1f;
    // Catch-up work one step may do. A client that joins late replays every
    // jitter and switch since the start time; an hour of jitters is 36000,
    // so a join within the hour still matches in one think. Past the bound
    // the step stops and the next one resumes where it stopped, with the
    // same draws in the same order.
    static constexpr int32_t kMaxVariationsPerStep = 40000;
    static constexpr int32_t kMaxSwitchesPerStep = 40000;

    CEnvWindShared() = default;
    virtual ~CEnvWindShared() = default;
    virtual const char* GetClassname() const { return "CEnvWindShared"; }
    virtual void NetworkStateChanged(void*) {}
    virtual void NetworkStateChanged() {}

    void Init(int32_t entityIndex, int32_t seed, float startTime, int32_t initialDirection,
              float initialSpeed);
    // Runs the simulation up to `time` and publishes the map wind; answers
    // time + 0.01 - the client's current time.
    float StepWind(float time);
    void UpdateWindVariation(float time);

    // ---- Networked ----
    float m_flStartTime = 0.0f;  // client time the simulation starts at
    int32_t m_iWindSeed = 0;
    int32_t m_iMinWind = 0;  // calm speeds
    int32_t m_iMaxWind = 0;
    int32_t m_iMinGust = 0;  // gust speeds
    int32_t m_iMaxGust = 0;
    float m_flMinGustDelay = 0.0f;  // s of calm at least
    float m_flMaxGustDelay = 0.0f;  // s of random extra calm, 0 to this
    float m_flGustDuration = 0.0f;  // s
    int32_t m_iGustDirChange = 0;   // degrees either way a gust turns the wind
    // ---- Simulation ----
    int32_t m_iWindDir = 0;  // degrees, 0..359 once a gust turned it
    float m_flWindSpeed = 0.0f;
    int32_t m_iInitialWindDir = 0;  // networked
    float m_flInitialWindSpeed = 0.0f;  // networked
    float m_flVariationTime = 0.0f;   // time of the next jitter
    float m_flSimTime = 0.0f;         // time the simulation has run up to
    float m_flSwitchTime = 0.0f;      // next gust start or end
    float m_flAveWindSpeed = 0.0f;    // target speed
    bool m_bGusting = false;
    float m_flWindAngleVariation = 0.0f;  // degrees
    float m_flWindSpeedVariation = 1.0f;  // factor
    int32_t m_iEntIndex = 0;
    CUniformRandomStream m_Stream;           // gust timing, speeds and turns
    CUniformRandomStream m_WindVariationStream;  // jitter
    // Set when a switch failed to move the switch time forward (gust
    // durations and delays all 0, negative or not finite): from then on the
    // gusts stop and the wind keeps its last target, the same on every client.
    bool m_bSwitchesStalled = false;
};

// Direction + turn wrapped into whole degrees 0..359 through the 16-bit
// angle: the degrees become 1/65536 turns, the low 16 bits are kept and the
// result is truncated back to whole degrees.
int32_t EnvWind_WrapDirection(int32_t direction, int32_t turn);

class C_EnvWind : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CEnvWind"; }  // 13
    const char* GetTypeLabel() const override { return "C_EnvWind"; }     // 16

    bool WantsToDraw() override { return false; }
    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    CEnvWindShared m_EnvWindShared;
};
