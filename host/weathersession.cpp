/*
 * Runs a scripted wind and a rain volume through whole engine frames and checks what the client
 * module makes of them. Two helpers build the property lists the server side sends. The session
 * creates a player, the wind and the rain inside one snapshot frame, then runs three rounds of
 * about a second each and reads the wind, the live drops and the drawn streaks after each round. A
 * failure once creation has begun still reaches the end, where the entities are released and the
 * local player index is put back.
 */
#include "host/weathersession.h"

#include <cmath>
#include <cstdint>

#include "effects/precipitation.h"
#include "effects/wind.h"
#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"

namespace host {

namespace {

// Indexes no other part of the session uses.
constexpr int32_t kWindIndex = 2030;
constexpr int32_t kRainIndex = 2031;
constexpr int32_t kRainSeconds = 3;

// Calm between 40 and 60, gusts of 200 to 300 every 1 to 3 s lasting 0.5 s,
// turning up to 30 degrees; started 20 s before the session joins.
ServerPropList WindProps(float now) {
    // The limits 40 and 300 reappear as plain numbers in the speed test of RunWeatherSession, so
    // both places have to change together. The start time is relative to the clock passed in: at a
    // curtime of 25 the wind is sent as started at 5.
    return {ServerProp::Table(
        "m_EnvWindShared",
        {ServerProp::Int("m_iMinWind", 40), ServerProp::Int("m_iMaxWind", 60), ServerProp::Int("m_iMinGust", 200),
         ServerProp::Int("m_iMaxGust", 300), ServerProp::Float("m_flMinGustDelay", 1.0f),
         ServerProp::Float("m_flMaxGustDelay", 2.0f), ServerProp::Int("m_iGustDirChange", 30),
         ServerProp::Int("m_iWindSeed", 58), ServerProp::Int("m_iInitialWindDir", 45),
         ServerProp::Float("m_flInitialWindSpeed", 50.0f), ServerProp::Float("m_flStartTime", now - 20.0f),
         ServerProp::Float("m_flGustDuration", 0.5f)})};
}

// A rain volume of full density, 4096 wide and 1536 high around the origin.
ServerPropList RainProps() {
    // The colour has every bit set; the cast keeps the bits and gives -1, because the property
    // takes a signed integer.
    return {ServerProp::Table(
                "baseclass",
                {ServerProp::Int("m_clrRender", static_cast<int32_t>(0xFFFFFFFFu)),
                 ServerProp::Table("m_Collision", {ServerProp::Vec("m_vecMins", -2048.0f, -2048.0f, -512.0f),
                                                   ServerProp::Vec("m_vecMaxs", 2048.0f, 2048.0f, 1024.0f)})}),
            ServerProp::Int("m_nPrecipType", 0)};
}

}  // namespace

bool RunWeatherSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    if (!net.FindClass("CEnvWind") || !net.FindClass("CPrecipitation")) {
        std::fprintf(out, "client: weather: no \"CEnvWind\" or \"CPrecipitation\" class: FAIL\n");
        return false;
    }
    // Both slots must be free, since the releases at the end would otherwise remove an entity that
    // belongs to someone else.
    if (entities->GetClientNetworkable(kWindIndex) || entities->GetClientNetworkable(kRainIndex)) {
        std::fprintf(out, "client: weather: entity slots %d and %d are taken: FAIL\n", kWindIndex, kRainIndex);
        return false;
    }
    const IMaterial* rainMaterial = engine.materialSystem.AddMaterial("particle/rain");
    const int32_t localBefore = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);

    ClientViewRect rect{0, 0, 1024, 768};
    const EngineFrameParts parts{client, engine, &net, &rect};
    bool sent = false;
    // The chain stops at the first entity that cannot be created, which leaves `sent` false and
    // skips the rounds below. The wind's properties are built inside the callback, so they use the
    // clock of the frame that sends them.
    RunEngineFrame(parts, {.snapshot = true, .sendUpdates = [&] {
                               sent = net.CreateEntity("CBasePlayer", kLocalPlayerIndex, 1, {}) != nullptr &&
                                      net.CreateEntity("CEnvWind", kWindIndex, 1,
                                                       WindProps(engine.globals.curtime)) != nullptr &&
                                      net.CreateEntity("CPrecipitation", kRainIndex, 1, RainProps()) != nullptr;
                           }});

    bool ok = sent;
    // Rounded to the nearest whole frame: an interval of 0.015 s gives 66.67, so 67 frames make a
    // round.
    const int framesPerSecond = static_cast<int>(std::lround(1.0f / engine.globals.interval_per_tick));
    for (int second = 1; second <= kRainSeconds && ok; ++second) {
        int streaks = 0;
        for (int f = 0; f < framesPerSecond; ++f) {
            RunEngineFrame(parts, {});
            FakeMesh& mesh = engine.materialSystem.Mesh();
            // The count restarts each frame, so the value left after the loop belongs to the
            // round's last frame.
            streaks = 0;
            // A streak is counted as four vertices, so a rain draw of 240 vertices adds 60. Draws
            // are told apart by material pointer, not by name.
            for (int32_t i = 0; i < mesh.DrawCount(); ++i)
                if (mesh.DrawAt(i).material == rainMaterial)
                    streaks += static_cast<int>(mesh.DrawAt(i).vertices.size()) / 4;
        }
        auto* wind = EntityLabelled<C_EnvWind>(entities, kWindIndex, "C_EnvWind");
        auto* rain = EntityLabelled<CClient_Precipitation>(entities, kRainIndex, "CClient_Precipitation");
        if (!wind || !rain) {
            ok = false;
            break;
        }
        // The published wind: the direction with its jitter, the speed with its own.
        const CEnvWindShared& w = wind->m_EnvWindShared;
        const float yaw = static_cast<float>(w.m_iWindDir) + w.m_flWindAngleVariation;
        const float speed = w.m_flWindSpeed * w.m_flWindSpeedVariation;
        const int drops = rain->LiveDrops();
        // The jitter may scale the speed by a fifth either way. The lowest calm gives 40 * 0.8 =
        // 32 and the strongest gust 300 * 1.2 = 360, with 0.01 of slack for rounding.
        const bool blowing = speed >= 40.0f * 0.8f - 0.01f && speed <= 300.0f * 1.2f + 0.01f;
        ok = ok && blowing && drops > 0 && streaks > 0;
        std::fprintf(out,
                     "client: weather at %d s: map wind toward %.1f degrees at %.1f units/s (%s), %d live "
                     "drops, %d streaks drawn in the last frame\n",
                     second, static_cast<double>(yaw), static_cast<double>(speed), w.m_bGusting ? "gust" : "calm",
                     drops, streaks);
    }
    std::fprintf(out, "client: weather: wind and rain: %s\n", ok ? "ok" : "FAIL");

    net.ReleaseEntity(kRainIndex);
    net.ReleaseEntity(kWindIndex);
    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return ok;
}

}  // namespace host
