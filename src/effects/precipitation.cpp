// Sections:
//   Settings and globals
//   The entity: creation, updates, destruction
//   Simulation: emission, rain and snow steps
//   Drawing
//   Ash
//   The test volume (CPrecipHack)
#include "effects/precipitation.h"
#include "effects/clientsideeffects.h"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <new>

#include "effects/fx_water.h"
#include "effects/snowfall.h"
#include "engine/engineclient.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/clientinterfaces.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "entities/c_baseplayer.h"
#include "entities/c_world.h"
#include "entities/collisionproperty.h"
#include "entities/networkedfactory.h"
#include "frame/clienteffectprecache.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/tracefilters.h"
#include "lattice/libconnect.h"
#include "hud/debugoverlayline.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/meshwriter.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"
#include "effects/linequad.h"
#include "trellis/trellis.h"

// ============================================================================
// Settings and globals
// ============================================================================

ConVar cl_winddir("cl_winddir", "0", 0, "Weather effects wind direction angle");
ConVar cl_windspeed("cl_windspeed", "0", 0, "Weather effects wind speed scalar");
// Compared with a roll from 0 to 100 when a drop ends in solid; at 0 no drop leaves a ripple.
ConVar r_RainSplashPercentage("r_RainSplashPercentage", "20", 0);
// Nonzero stretches the bounds of rain and snow volumes to the whole world and makes CPrecipHack
// keep a test volume of its own. Ash reads its collision box directly and is not affected.
ConVar r_RainHack("r_RainHack", "0", 0);
// Used as the full edge of the emission square, not as a radius: 1500 reaches 750 units to each
// side of its centre.
ConVar r_RainRadius("r_RainRadius", "1500", 0);
ConVar r_RainSideVel("r_RainSideVel", "130", 0, "How much sideways velocity rain gets.");
ConVar r_RainSimulate("r_RainSimulate", "1", 0, "Enable/disable rain simulation.");
ConVar r_DrawRain("r_DrawRain", "1", 0x4000, "Enable/disable rain rendering.");
ConVar r_RainProfile("r_RainProfile", "0", 0, "Enable/disable rain profiling.");
ConVar r_raindensity("r_raindensity", "0.001", 0);
ConVar r_rainwidth("r_rainwidth", "0.5", 0);
// Seconds of travel that a rain streak spans: at 600 units/s, 0.1 gives a streak of 60 units. Snow
// uses kSnowStreakDrawScale instead.
ConVar r_rainlength("r_rainlength", "0.1f", 0);
// The downward speed given to new particles, snow included. ComputeEmissionArea also divides by it
// to find how long the wind can carry a drop.
ConVar r_rainspeed("r_rainspeed", "600.0f", 0);
ConVar r_rainalpha("r_rainalpha", "0.4", 0);
// Exponent applied to the streak's alpha. With the defaults a streak at least a pixel wide gets
// 0.4 to the power 0.8, about 0.48.
ConVar r_rainalphapow("r_rainalphapow", "0.8", 0);

// The live volumes, as plain pointers that own nothing: the constructor adds an entry and the
// destructor takes it out, so DrawWeather never meets a deleted volume.
CUtlVector<CClient_Precipitation*> g_Precipitations;
// Shared by all volumes. Simulate rolls it again for each volume that runs with a nonzero frame
// time, so the value can differ between two volumes in one frame.
Vector g_WeatherWind(0.0f, 0.0f, 0.0f);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_Precipitation)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_nPrecipType", static_cast<int32_t>(offsetof(CClient_Precipitation, m_nPrecipType)), 4),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

CLIENTEFFECT_REGISTER_BEGIN(PrecachePrecipitation)
CLIENTEFFECT_MATERIAL("particle/rain")
CLIENTEFFECT_MATERIAL("particle/snow")
CLIENTEFFECT_REGISTER_END()

namespace {

NetClassEntry g_PrecipitationClass("CPrecipitation", &CClient_Precipitation::CreateNetworked, nullptr,
                                   &DT_Precipitation::g_RecvTable);

// Feeds the particle lifetime, which is the volume's height divided by this speed: 1700 units of
// rain give 4 seconds. The velocity of a new particle comes from r_rainspeed.
constexpr float kRainFallSpeed = 425.0f;  // units/s
constexpr float kSnowFallSpeed = 80.0f;
constexpr float kRainStreakScale = 1.0f;
constexpr float kSnowStreakScale = 0.6f;

constexpr uint16_t kSurfaceSky = 0x4;
// What a new drop's downward trace stops at, and what a splash trace finds
// (water, slime and the moveable bit).
constexpr uint32_t kEmitTraceMask = 0x400B;
constexpr uint32_t kSplashTraceMask = 0x4030;

// The sideways pull toward the weather wind each step, divided by the
// particle's mass. Not scaled by the frame time.
constexpr float kWindPull = 5.0f;
// A snow particle that the wind turned draws a shorter streak.
constexpr float kSnowTurnedRamp = 0.5f;
// Every snow streak is drawn this long, whatever its age.
constexpr float kSnowStreakDrawScale = 0.3f;
// Radius and speed of the spiral of heavy snow flakes.
constexpr float kSnowSpiralRadius = 28.0f;

// Splash ripples.
constexpr float kSplashScale = 0.15f;
constexpr float kSplashLife = 0.5f;
constexpr float kSplashAlpha = 0.3f;

// Ash.
constexpr float kAshSpawnInterval = 1.0f / 192.0f;  // s
// Paces the test of whether the player looks toward the volume: 15 a second, so about every fourth
// frame at 60 frames a second.
constexpr float kAshTestInterval = 1.0f / 15.0f;    // s
constexpr float kAshTraceLength = 56755.84f;        // across any map
constexpr uint32_t kAshTraceMask = 0x6004003;
constexpr float kAshSpawnAhead = 256.0f;  // units in front of the hit point
// Counts particles whose random position fell inside the volume. At 192 attempts a second an ember
// comes at the soonest about every 1.3 seconds.
constexpr int32_t kAshEmberEvery = 250;
// A long hitch would replay its whole frame time as ash particles and
// view tests in one go; past this much the rest of the time is let go.
constexpr float kMaxAshFrameTime = 1.0f;  // s

// The fixed-rate timer of the emitters: true, with the timer reset to the
// interval, while the remaining frame time reaches it; the timer keeps the
// leftover. An interval at or below 0 or not finite never fires.
bool NextTimedEvent(float& remaining, float& timer, float interval) {
    // An interval of 0 would leave the timer at 0 and keep the callers' while loops firing
    // forever. The negated comparison also turns away NaN.
    if (!(interval > 0.0f) || !std::isfinite(interval)) return false;
    // With an interval of 0.0052, a timer of 0.002 and 0.016 s of frame time, this fires three
    // times, leaving 0.014, 0.0088 and 0.0036. The fourth call finds too little time and sets the
    // timer to 0.0016 for the next frame.
    if (remaining >= timer) {
        remaining -= timer;
        timer = interval;
        return true;
    }
    timer -= remaining;
    remaining = 0.0f;
    return false;
}

// Moves the velocity component toward the wind's by `pull`, never past it.
// True when the component changed.
inline bool PullToward(float& v, float target, float pull) {
    // With a pull of 10, a component of 25 and a target of 0 goes 15, 5, 0. Without the clamp it
    // would swing around the target and report a change at each step.
    if (v < target) {
        v += pull;
        if (v > target) v = target;
        return true;
    }
    if (v > target) {
        v -= pull;
        if (v < target) v = target;
        return true;
    }
    return false;
}

// For positions: the fourth column adds the translation. The bottom row is ignored, so the matrix
// must be affine.
inline Vector TransformPoint(const Matrix4x4& m, const Vector& p) {
    return Vector(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                  m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                  m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
}

// For directions and velocities: the same rotation without the translation, which would otherwise
// add the camera's position to a velocity.
inline Vector RotateVector(const Matrix4x4& m, const Vector& v) {
    return Vector(m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                  m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                  m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z);
}

// Points on a face count as inside; a NaN coordinate fails its comparisons and counts as outside.
bool InsideBox(const Vector& p, const Vector& mins, const Vector& maxs) {
    return p.x >= mins.x && p.x <= maxs.x && p.y >= mins.y && p.y <= maxs.y && p.z >= mins.z && p.z <= maxs.z;
}

// Serves the profiling printouts. The steady clock cannot jump back when the system time is
// changed.
int64_t MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Draws a fresh gust at each call, up to 10 degrees and 20 percent off the settings. A direction
// of 90 and a speed of 100 give 80 to 100 degrees and 80 to 120 units/s. The wind has no vertical
// part.
void UpdateWeatherWind() {
    const float yaw = (RandomFloat(-10.0f, 10.0f) + cl_winddir.GetFloat()) * (MATH_PI / 180.0f);
    const float scale = (1.0f + RandomFloat(-0.2f, 0.2f)) * cl_windspeed.GetFloat();
    g_WeatherWind = Vector(std::cos(yaw) * scale, std::sin(yaw) * scale, 0.0f);
}

// Visits volumes of every kind; Render itself turns away those that are neither rain nor snow.
void DrawWeather() {
    CProfileScope profile("DrawWeather", kParticleEffectBudgetGroup);
    for (int32_t i = 0; i < g_Precipitations.Count(); ++i) g_Precipitations[i]->Render();
}

// ============================================================================
// The entity: creation, updates, destruction
// ============================================================================

CClient_Precipitation::CClient_Precipitation() { g_Precipitations.Append(this); }

CClient_Precipitation::~CClient_Precipitation() {
    g_Precipitations.RemoveFirstEqual(this);
    // The list's storage goes with its last volume rather than living on
    // until the module unloads.
    if (g_Precipitations.IsEmpty()) g_Precipitations.ClearAndFree();
    // The snowfall manager serves every snowfall volume; any weather volume
    // going away takes it down.
    SnowFall_DestroyManager();
    // Gives up this volume's reference. Create told the emitter to delete itself once
    // unreferenced, so it can outlive the volume while something else still holds it.
    m_pAshEmitter = nullptr;
}

IClientNetworkable* CClient_Precipitation::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<CClient_Precipitation>(entityIndex, serial);
}

NetClassEntry* CClient_Precipitation::GetNetClassEntry() { return &g_PrecipitationClass; }

void CClient_Precipitation::OnDataChanged(int32_t updateType) {
    if (updateType == DATA_UPDATE_CREATED) {
        // Keeps ClientThink running, which is what drives Simulate. It is needed once, so it hangs
        // on the creation update.
        ScheduleClientThink(CLIENT_THINK_ALWAYS);
        if (m_nPrecipType == PRECIPITATION_TYPE_SNOWFALL) RegisterSnowVolume(this);
    }
    // The render colour's alpha carries the density, in drops per square unit per second: 255
    // gives 0.001, or 2250 drops a second over a full 1500 by 1500 square. It is worked out at
    // each update, so the server can change the rain while it falls.
    m_flDensity = static_cast<float>(m_clrRender[3]) / 255.0f * 0.001f;
    C_BaseEntity::OnDataChanged(updateType);
}

// Without globals the frame time is 0, which emits no drops and leaves the wind as it was.
void CClient_Precipitation::ClientThink() { Simulate(g_pGlobals ? g_pGlobals->frametime : 0.0f); }

void CClient_Precipitation::Precache() {
    // The material doubles as the mark that the setup is done. Simulate calls this each time, so a
    // lookup that gave nothing is tried again, while a type that changes after a success no longer
    // alters the speed, ramp or material.
    if (m_MatHandle) return;
    const char* name = nullptr;
    if (m_nPrecipType == PRECIPITATION_TYPE_RAIN) {
        m_Speed = kRainFallSpeed;
        m_InitialRamp = kRainStreakScale;
        name = "particle/rain";
    } else if (m_nPrecipType == PRECIPITATION_TYPE_SNOW) {
        m_Speed = kSnowFallSpeed;
        m_InitialRamp = kSnowStreakScale;
        name = "particle/snow";
    }
    if (name && materials) m_MatHandle = materials->FindMaterial(name, kClientEffectTextureGroup, true);
}

void CClient_Precipitation::GetPrecipitationBounds(Vector& mins, Vector& maxs) {
    if (r_RainHack.GetInt() != 0) {
        // Without a world entity the code falls through to the volume's own box.
        if (C_World* world = GetClientWorldEntity()) {
            mins = world->m_WorldMins;
            maxs = world->m_WorldMaxs;
            return;
        }
    }
    // Turns the entity's local collision box into a world-space box, which the emission code can
    // clip axis by axis.
    CollisionProp()->CollisionBoxToWorldBox(CollisionProp()->GetBoxMins(), CollisionProp()->GetBoxMaxs(), &mins,
                                            &maxs);
}

// ============================================================================
// Simulation: emission, rain and snow steps
// ============================================================================

void CClient_Precipitation::Simulate(float dt) {
    // Must come before the lifetime is computed below, because it sets the m_Speed that the height
    // is divided by.
    Precache();
    if (g_pEngineClient) {
        int32_t wide = 0, tall = 0;
        g_pEngineClient->GetScreenSize(wide, tall);
        // RenderParticle needs this to convert a streak's width to pixels. Without an engine
        // client the last value stays.
        m_HalfScreenWidth = static_cast<float>(wide) * 0.5f;
    }
    // A frame time of 0 means that no time passes, so the gust is held too.
    if (dt != 0.0f) UpdateWeatherWind();

    if (m_nPrecipType == PRECIPITATION_TYPE_ASH) {
        CreateAshParticles(dt);
        return;
    }
    // Snowfall volumes are the snowfall manager's; other kinds the server
    // never sends.
    if (m_nPrecipType != PRECIPITATION_TYPE_RAIN && m_nPrecipType != PRECIPITATION_TYPE_SNOW) return;

    Vector mins, maxs;
    GetPrecipitationBounds(mins, maxs);
    // Recomputed each time and compared with each drop's age, so a change of the volume's height
    // also applies to drops already falling.
    m_Lifetime = (maxs.z - mins.z) / m_Speed;

    // With simulation off nothing is emitted, moved or removed, but the lifetime above is still
    // refreshed because drawing reads it.
    if (r_RainSimulate.GetInt() == 0) return;

    const auto start = std::chrono::steady_clock::now();
    // Emission comes before the steps, so new drops already move in the frame that made them.
    EmitParticles(dt);

    const bool rain = m_nPrecipType == PRECIPITATION_TYPE_RAIN;
    uint16_t i = m_Particles.Head();
    while (i != m_Particles.InvalidIndex()) {
        // Read before the step, because releasing the node gives up its link to the next one.
        const uint16_t next = m_Particles.Next(i);
        PrecipitationParticle& p = m_Particles[i];
        const bool lives = rain ? StepRain(p, dt) : StepSnow(p, dt);
        if (!lives) m_Particles.ReleaseNode(i);
        i = next;
    }

    if (r_RainProfile.GetInt() != 0 && g_pEngineClient)
        g_pEngineClient->Con_NPrintf(15, "Rain simulation: %du (%d tracers)",
                                     static_cast<int32_t>(MicrosecondsSince(start)),
                                     static_cast<int32_t>(m_Particles.Count()));
}

// Gives the flat, level patch where new drops appear: the square around the player's upwind point,
// clipped to the volume. The patch lies at mins.z and size.z is 0. False means nothing to emit: no
// local player, or no overlap.
bool CClient_Precipitation::ComputeEmissionArea(Vector& mins, Vector& size) {
    Vector boxMins, boxMaxs;
    GetPrecipitationBounds(boxMins, boxMaxs);
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return false;
    const Vector& playerPos = player->GetWorldPosition();

    float top = boxMaxs.z;
    // In a tall volume drops start a limited height above the player instead of at the distant
    // top, which shortens both their fall and their drift.
    if (playerPos.z + kMaxEmitHeightAbovePlayer < top) top = playerPos.z + kMaxEmitHeightAbovePlayer;

    // Drops fall for t seconds, drifting with the wind: the square starts
    // upwind of the player by that drift.
    const float t = (top - playerPos.z) / r_rainspeed.GetFloat();
    const float side = r_RainRadius.GetFloat();
    // Starting 300 units up at 600 units/s, a drop falls for 0.5 s; a wind of 100 along x then
    // carries it 50 units, so the square's centre lies 50 units upwind of the player.
    const float x0 = playerPos.x - g_WeatherWind.x * t - side * 0.5f;
    const float y0 = playerPos.y - g_WeatherWind.y * t - side * 0.5f;

    // Without this test the clipping below would give negative sizes, and two negative sizes
    // multiply to a positive area that would emit drops outside the volume.
    if (boxMaxs.x < x0 || boxMaxs.y < y0 || boxMins.x > x0 + side || boxMins.y > y0 + side) return false;

    mins = Vector(std::fmax(x0, boxMins.x), std::fmax(y0, boxMins.y), top);
    size = Vector(std::fmin(boxMaxs.x, x0 + side) - mins.x, std::fmin(boxMaxs.y, y0 + side) - mins.y, 0.0f);
    return true;
}

void CClient_Precipitation::EmitParticles(float dt) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    Vector mins, size;
    if (!ComputeEmissionArea(mins, size)) return;

    // After a long hitch this keeps the missed time from coming down as one burst of drops.
    if (dt > kMaxEmitFrameTime) dt = kMaxEmitFrameTime;
    float density = m_flDensity;
    if (density > kMaxDensity) density = kMaxDensity;
    // A rate at or below 0, or one that is not a number, makes nothing (and
    // a stale carry-over must not make one drop either).
    if (!(density > 0.0f) || !(dt > 0.0f)) return;

    // Counted wide: a huge area times the rate must not wrap an integer.
    const double wanted = static_cast<double>(size.x) * size.y * density * dt + m_Remainder;
    // Also clears the carried fraction, since a NaN or infinity kept there would spoil the count
    // of each later frame.
    if (!std::isfinite(wanted) || !(wanted >= 0.0)) {
        m_Remainder = 0.0f;
        return;
    }
    // The fraction is carried over so that low rates and short frames still add up: 37.5 drops a
    // frame come out as 37 and 38 in turn.
    const double whole = std::floor(wanted);
    m_Remainder = static_cast<float>(wanted - whole);
    // The list holds at most kMaxLiveDrops; what does not fit is skipped.
    const int32_t room = kMaxLiveDrops - static_cast<int32_t>(m_Particles.Count());
    // The comparison is made in double before the cast, as converting a value too large for
    // int32_t is undefined. Whole drops that find no room are not carried over and so cannot pile
    // up into a later burst.
    const int32_t count = whole >= room ? room : static_cast<int32_t>(whole);
    if (count <= 0) return;

    // Drops start at the wind's full speed, which matches the drift assumed when the square was
    // placed upwind.
    const Vector velocity(g_WeatherWind.x, g_WeatherWind.y, g_WeatherWind.z - r_rainspeed.GetFloat());
    // The trace for a roof stops at the height of the player's centre, so ground below that level
    // does not count as cover.
    const float floorZ = player->GetWorldCenter().z;
    CTraceFilterSimple filter(nullptr, 0);
    for (int32_t n = 0; n < count; ++n) {
        // Each drop gets an even spread over the patch. Without a trace interface it is created
        // there with no test for a roof.
        const float fractionX = RandomFloat(0.0f, 1.0f);
        const float fractionY = RandomFloat(0.0f, 1.0f);
        Vector pos(mins.x + fractionX * size.x, mins.y + fractionY * size.y, mins.z);
        if (g_pEngineTrace) {
            RaySweep ray;
            ray.Init(pos, Vector(pos.x, pos.y, floorZ));
            TraceResult tr;
            g_pEngineTrace->TraceRay(ray, kEmitTraceMask, &filter, &tr);
            if (tr.DidHit()) {
                // Under a roof: only an opening to the sky lets drops in,
                // and they start where the sky is.
                if (!(tr.surfaceFlags & kSurfaceSky)) continue;
                pos = tr.endpos;
            }
        }
        CreateParticle(pos, velocity);
    }
}

void CClient_Precipitation::CreateParticle(const Vector& position, const Vector& velocity) {
    PrecipitationParticle p;
    p.m_Pos = position;
    p.m_SpawnTime = engineglobals::Now();
    p.m_Ramp = m_InitialRamp;
    // Read as an integer, so a fraction in the setting is dropped.
    const float side = static_cast<float>(r_RainSideVel.GetInt());
    p.m_Velocity = velocity;
    // A random sideways push on top of the wind; the steps then pull the horizontal velocity back
    // toward the wind.
    p.m_Velocity.x += RandomFloat(-side, side);
    p.m_Velocity.y += RandomFloat(-side, side);
    // Must stay above 0 because the steps divide by it: 0.5 gives a pull of 10 per step, 1.5 about
    // 3.3. For snow it also decides whether a flake spirals, which starts above 1.
    p.m_Mass = RandomFloat(0.5f, 1.5f);
    m_Particles.Append(p);
}

bool CClient_Precipitation::StepRain(PrecipitationParticle& p, float dt) {
    // With a lifetime of 4, a drop spawned at time 10 is removed once the clock passes 14.
    if (m_Lifetime - (engineglobals::Now() - p.m_SpawnTime) < 0.0f) return false;

    // The splash trace needs the start of this step, since the drop may cross a water surface and
    // end in solid within the same step.
    const Vector old = p.m_Pos;
    p.m_Pos = p.m_Pos + p.m_Velocity * dt;
    const float pull = kWindPull / p.m_Mass;
    // Pulls the horizontal components alone; the fall speed stays as it was at creation.
    PullToward(p.m_Velocity.x, g_WeatherWind.x, pull);
    PullToward(p.m_Velocity.y, g_WeatherWind.y, pull);

    // Without a trace interface a drop falls until its lifetime ends.
    if (!g_pEngineTrace || !(g_pEngineTrace->GetPointContents(p.m_Pos, nullptr) & kContentsSolid)) return true;

    // Into solid: the drop ends, perhaps leaving a ripple where it crossed
    // water on the way.
    if (m_Splashes.Count() >= kMaxSplashes) return false;
    if (RandomInt(0, 100) < r_RainSplashPercentage.GetInt()) {
        RaySweep ray;
        ray.Init(old, p.m_Pos);
        CTraceFilterSimple filter(nullptr, 0);
        TraceResult tr;
        g_pEngineTrace->TraceRay(ray, kSplashTraceMask, &filter, &tr);
        // A fraction below 1 means the step met something in the splash mask; the point is stored
        // until DrawSplashes makes the ripple.
        if (tr.fraction < 1.0f) m_Splashes.Append(tr.endpos);
    }
    return false;
}

bool CClient_Precipitation::StepSnow(PrecipitationParticle& p, float dt) {
    // Tested before the move, so a flake that enters solid is still drawn there once and goes at
    // the next step. Age is not checked, unlike for rain.
    if (g_pEngineTrace && (g_pEngineTrace->GetPointContents(p.m_Pos, nullptr) & kContentsSolid)) return false;
    p.m_Pos = p.m_Pos + p.m_Velocity * dt;
    const float pull = kWindPull / p.m_Mass;
    if (PullToward(p.m_Velocity.x, g_WeatherWind.x, pull)) p.m_Ramp = kSnowTurnedRamp;
    if (PullToward(p.m_Velocity.y, g_WeatherWind.y, pull)) p.m_Ramp = kSnowTurnedRamp;
    return true;
}

// ============================================================================
// Drawing
// ============================================================================

void CClient_Precipitation::DrawSplashes() {
    const Vector& origin = View_CurrentOrigin();
    const Vector& forward = View_CurrentForward();
    const Vector grey(0.5f, 0.5f, 0.5f);
    for (int32_t i = 0; i < m_Splashes.Count(); ++i) {
        const Vector& at = m_Splashes[i];
        // The dot product is the depth along the view direction: a splash must lie more than one
        // unit in front of the eye. The others are dropped without a ripple.
        if (DotProduct(at - origin, forward) > 1.0f) FX_WaterRipple(at, kSplashScale, &grey, kSplashLife, kSplashAlpha);
    }
    // Each splash is handed over once; kept here, it would start a new ripple at each draw. When
    // Render returns early this is not reached, and kMaxSplashes bounds what gathers.
    m_Splashes.RemoveAll();
}

void CClient_Precipitation::Render() {
    if (r_DrawRain.GetInt() == 0) return;
    // Returns before DrawSplashes, so a view skipped here does not use up the stored splashes.
    if (view && (view->GetCurrentDrawFlags() & 0x10003)) return;
    if (m_nPrecipType != PRECIPITATION_TYPE_RAIN && m_nPrecipType != PRECIPITATION_TYPE_SNOW) return;

    const auto start = std::chrono::steady_clock::now();
    // Runs ahead of the material check, so ripples appear even when no drop is left to draw.
    DrawSplashes();

    if (materials && m_MatHandle && m_Particles.Count() > 0) {
        // The settings are read once per draw, so that all streaks share the same values and the
        // loop does not read the variables again for each particle.
        m_Streak.now = engineglobals::Now();
        m_Streak.maxLength = r_rainlength.GetFloat();
        m_Streak.width = r_rainwidth.GetFloat();
        m_Streak.alpha = r_rainalpha.GetFloat();
        m_Streak.alphaPow = r_rainalphapow.GetFloat();
        // The alpha for streaks at least a pixel wide, computed here to spare a power per streak.
        m_Streak.fullAlpha = std::pow(m_Streak.alpha, m_Streak.alphaPow);
        // Points at the current view's matrix and is set anew at each draw, because another view
        // brings another matrix.
        m_Streak.worldToView = &View_CurrentWorldToView();

        // The streaks are computed in view space: the view matrix becomes
        // the identity while user clip planes stay in the world's frame.
        Matrix4x4 savedView;
        // Taken before the identity is loaded; both the clip override and the restore at the end
        // need the world's view matrix.
        materials->GetMatrix(MATERIAL_VIEW, savedView);
        materials->MatrixMode(MATERIAL_VIEW);
        materials->LoadIdentity();
        materials->SetClipTransformOverride(true, &savedView);
        materials->Bind(m_MatHandle);

        if (IMaterialMesh* mesh = materials->GetDynamicMesh(true, nullptr)) {
            // One mesh holds every streak unless there are more than a
            // dynamic mesh can take; then each full batch is drawn in turn.
            int32_t perBatch = mesh->MaxVertices() / 4;
            // A quad takes 4 vertices and 6 indexes, so the scarcer one decides. With 32768 of
            // each the limits are 8192 and 5461 quads, and a batch holds 5461.
            if (mesh->MaxIndexes() / 6 < perBatch) perBatch = mesh->MaxIndexes() / 6;
            // With a batch size of 0 the loop below would never move on to the next particle.
            if (perBatch < 1) perBatch = 1;
            CMeshWriter writer;
            uint16_t i = m_Particles.Head();
            int32_t left = m_Particles.Count();
            while (i != m_Particles.InvalidIndex()) {
                const int32_t batch = left < perBatch ? left : perBatch;
                writer.Begin(mesh, MATERIAL_QUADS, batch);
                // The batch size is an upper bound, since RenderParticle writes no quad for a
                // particle it skips.
                for (int32_t n = 0; n < batch && i != m_Particles.InvalidIndex(); ++n) {
                    RenderParticle(m_Particles[i], writer);
                    i = m_Particles.Next(i);
                }
                writer.End();
                left -= batch;
            }
        }

        // Undoes the override and the identity matrix, so that whatever is drawn next finds the
        // world's view matrix again.
        materials->SetClipTransformOverride(false, nullptr);
        materials->MatrixMode(MATERIAL_VIEW);
        materials->LoadMatrix(savedView);
    }

    if (r_RainProfile.GetInt() != 0 && g_pEngineClient)
        g_pEngineClient->Con_NPrintf(16, "Rain render    : %du", static_cast<int32_t>(MicrosecondsSince(start)));
}

void CClient_Precipitation::RenderParticle(const PrecipitationParticle& p, CMeshWriter& writer) {
    if (m_nPrecipType != PRECIPITATION_TYPE_RAIN && m_nPrecipType != PRECIPITATION_TYPE_SNOW) return;
    if (!m_Streak.worldToView) return;
    const Matrix4x4& toView = *m_Streak.worldToView;

    const float remaining = m_Lifetime - (m_Streak.now - p.m_SpawnTime);
    // Seconds of travel to draw. In its last moments the streak shrinks with the remaining life:
    // with 0.05 s left at 600 units/s it is 30 units long instead of 60.
    float scale = (remaining < m_Streak.maxLength ? remaining : m_Streak.maxLength) * p.m_Ramp;

    Vector start = TransformPoint(toView, p.m_Pos);
    // View space looks down the negative z axis, so a point 10 units ahead has z = -10. Points
    // nearer than one unit go as well, and the negated test also drops a NaN.
    if (!(start.z <= -1.0f)) return;  // at or behind the eye
    Vector delta = RotateVector(toView, p.m_Velocity);

    if (m_nPrecipType == PRECIPITATION_TYPE_SNOW) {
        if (p.m_Mass > 1.0f) {
            // The mass sets both the pace and the starting angle, so flakes do not turn in step. A
            // mass of 1.2 turns at 1.12 pi radians a second, about 1.8 s a turn, starting from 6
            // radians.
            const float angle = (p.m_Mass * 0.1f + 1.0f) * m_Streak.now * MATH_PI + p.m_Mass * 5.0f;
            const Vector offset = RotateVector(
                toView, Vector(std::cos(angle) * kSnowSpiralRadius, std::sin(angle) * kSnowSpiralRadius, 0.0f));
            // The circle is level in the world and is turned into view space here. It affects the
            // drawing alone: m_Pos keeps its straight path, and the solid test uses that.
            start = start + offset;
            delta = delta + offset;
        }
        // Takes the place of the length computed above. At a fall speed of 600 units/s, 0.3 makes
        // the streak about 180 units long.
        scale = kSnowStreakDrawScale;
    }
    delta = delta * scale;

    // Screen width of the streak in pixels; a streak thinner than one is
    // drawn one pixel wide and fainter by as much.
    const float pixels = -(m_HalfScreenWidth / start.z * m_Streak.width);
    float width = m_Streak.width;
    float alpha = m_Streak.fullAlpha;
    // With a half width of 960, a depth of 1920 and a streak 0.5 wide, pixels is 0.25. The width
    // becomes 2 units, exactly one pixel, and the alpha 0.1 to the power 0.8, about 0.16 instead
    // of 0.48. At exactly one pixel both branches agree, so there is no visible jump.
    if (pixels < 1.0f) {
        width = -(start.z / m_HalfScreenWidth);
        alpha = std::pow(m_Streak.alpha * pixels, m_Streak.alphaPow);
    }
    const float color[4] = {1.0f, 1.0f, 1.0f, alpha};
    DrawLineQuad(writer, start, delta, width, color, 1.0f, 1.0f);
}

// ============================================================================
// Ash
// ============================================================================

CSmartPtr<AshDebrisEffect> AshDebrisEffect::Create(const char* debugName) {
    // The non-throwing new gives null when memory runs out; the caller then receives an empty
    // pointer and has to test it.
    AshDebrisEffect* emitter = new (std::nothrow) AshDebrisEffect(debugName);
    if (!emitter) return CSmartPtr<AshDebrisEffect>();
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<AshDebrisEffect>(emitter);
}

// Half a sine wave over the particle's life: invisible at birth, strongest halfway, gone at the
// end. A quarter of the way through it has about 71 percent of its start alpha.
float AshDebrisEffect::RampAlpha(const SimpleParticle* p) {
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    return std::sin(t * MATH_PI) * (static_cast<float>(p->m_uchStartAlpha) / 255.0f);
}

// Besides the roll, this moves the particles that carry the sway flag, so it must run once per
// simulation step.
float AshDebrisEffect::RampRoll(SimpleParticle* p, float dt) {
    const float roll = CSimpleEmitter::RampRoll(p, dt);
    if (p->m_iFlags & kFlagSway) {
        // Driven by the global clock, so all swaying particles swing together, one cycle in about
        // 4.2 s. The extra speed runs between plus and minus the particle's own horizontal
        // velocity.
        const float s = std::sin(1.5f * engineglobals::Now());
        p->m_Pos.x += p->m_vecVelocity.x * s * dt;
        p->m_Pos.y += p->m_vecVelocity.y * s * dt;
    }
    return roll;
}

void CClient_Precipitation::CreateAshParticles(float dt) {
    // The emitter is made on first use, and all the timing state starts with it.
    if (!m_pAshEmitter) {
        m_pAshEmitter = AshDebrisEffect::Create("ashtray");
        m_tAshParticleTimer = kAshSpawnInterval;
        m_tAshParticleTraceTimer = kAshTestInterval;
        // A timer at 0 fires at the first call, so the first view test does not wait for a full
        // interval.
        m_flAshNextParticle = 0.0f;
        m_flAshNextTrace = 0.0f;
        m_bActiveAshEmitter = false;
        m_iAshCount = 0;
        // The pointer is still null here, so the next frame tries again.
        if (!m_pAshEmitter) return;
    }
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    // Written as a negation so that NaN is rejected along with negative times.
    if (!(dt >= 0.0f)) return;
    if (dt > kMaxAshFrameTime) dt = kMaxAshFrameTime;

    // The player's facing, flattened but not normalised again.
    Vector forward;
    player->GetAxisVectors(&forward, nullptr, nullptr);
    // Looking 60 degrees up or down leaves a length of 0.5, so the 256 units used as a distance
    // ahead become 128.
    forward.z = 0.0f;
    const Vector eye = player->GetViewPoint();

    float remaining = dt;
    while (NextTimedEvent(remaining, m_flAshNextTrace, m_tAshParticleTraceTimer)) {
        if (!g_pEngineTrace) break;
        const Vector end = eye + forward * kAshTraceLength;
        RaySweep ray;
        ray.Init(eye, end);
        CTraceFilterSimple filter(player, 0);
        TraceResult tr;
        g_pEngineTrace->TraceRay(ray, kAshTraceMask, &filter, &tr);
        if (r_visualizetraces.GetInt() != 0) Draw_DebugOverlayLine(tr.startpos, tr.endpos, 255, 0, 0, true, -1.0f);
        // The sight line met nothing, so the last answer and spawn origin stay in force.
        if (tr.fraction == 1.0f) continue;

        RaySweep box;
        box.InitBox(eye, end, Vector(-1.0f, -1.0f, -1.0f), Vector(1.0f, 1.0f, 1.0f));
        TraceResult mine;
        // Tests the sweep against this volume alone, so whatever stands between the eye and the
        // volume does not matter.
        g_pEngineTrace->ClipRayToEntity(box, kAshTraceMask, this, &mine);
        if (!mine.DidHit()) {
            m_bActiveAshEmitter = false;
        } else {
            m_bActiveAshEmitter = true;
            // With the eye inside the volume the ash centres on the eye. From outside it centres
            // up to 256 units beyond the point where the view enters, so that the random spread
            // falls within the volume.
            m_vAshSpawnOrigin = mine.startsolid ? eye : mine.endpos + forward * kAshSpawnAhead;
        }
    }

    // Returns before the particle timer is served, so time spent looking elsewhere does not build
    // up a backlog of ash.
    if (!m_bActiveAshEmitter) return;
    AshDebrisEffect* emitter = m_pAshEmitter.Get();
    emitter->SetSortOrigin(m_vAshSpawnOrigin);
    // The materials are looked up once per call instead of once per particle.
    PMaterialHandle flecks[3] = {emitter->FindParticleMaterial("effects/fleck_ash1"),
                                 emitter->FindParticleMaterial("effects/fleck_ash2"),
                                 emitter->FindParticleMaterial("effects/fleck_ash3")};
    PMaterialHandle ember = emitter->FindParticleMaterial("effects/ember_swirling001");

    Vector offset(0.0f, 0.0f, 0.0f);
    const Vector& velocity = player->GetWorldVelocity();
    // For a moving player the ash is placed ahead by two seconds of travel plus the spawn
    // distance: at 300 units/s that is 600 units along the path and up to 256 along the view.
    if (Vector_Length(velocity) > 0.0f) offset = forward * kAshSpawnAhead + velocity * 2.0f;

    Vector boxMins, boxMaxs;
    // Always the volume's own box: the whole-world bounds of r_RainHack do not apply to ash.
    CollisionProp()->CollisionBoxToWorldBox(CollisionProp()->GetBoxMins(), CollisionProp()->GetBoxMaxs(), &boxMins,
                                            &boxMaxs);

    remaining = dt;
    while (NextTimedEvent(remaining, m_flAshNextParticle, m_tAshParticleTimer)) {
        // One roll sets both the height and the life, so higher flecks last longer: 64 means 64
        // units up and 6 seconds.
        const int32_t h = RandomInt(0, 128);
        Vector pos = m_vAshSpawnOrigin + offset;
        pos.x += RandomFloat(-256.0f, 256.0f);
        pos.y += RandomFloat(-256.0f, 256.0f);
        // Replaces the height from the sum above, so a jumping or falling player does not shift
        // the ash up or down.
        pos.z = m_vAshSpawnOrigin.z + static_cast<float>(h);
        // A rejected position uses up its time slot without a new try, so ash thins out near the
        // volume's edges. It does not count toward the next ember.
        if (!InsideBox(pos, boxMins, boxMaxs)) continue;

        bool isEmber = false;
        if (++m_iAshCount >= kAshEmberEvery) {
            m_iAshCount = 0;
            isEmber = true;
        }
        PMaterialHandle material;
        if (isEmber) {
            pos = m_vAshSpawnOrigin + forward * kAshSpawnAhead + PlatformRandomVector(-128.0f, 128.0f);
            pos.z = eye.z + RandomFloat(-16.0f, 64.0f);
            material = ember;
        } else {
            material = flecks[RandomInt(0, 2)];
        }

        SimpleParticle* p = emitter->AddBasicParticle(material, pos);
        if (!p) continue;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = 4.0f + static_cast<float>(h) / 32.0f;
        if (isEmber) {
            const Vector target = eye + PlatformRandomVector(-64.0f, 64.0f);
            // An ember heads for a random point near the eye at 75 units/s and covers about 188
            // units in its 2.5 seconds.
            p->m_vecVelocity = Vector_NormalizedByReciprocal(target - pos) * 75.0f;
            // Replaces the life derived from the height roll, which suits slowly sinking flecks.
            p->m_flDieTime = 2.5f;
        } else {
            p->m_vecVelocity = PlatformRandomVector(Vector(-20.0f, -20.0f, -10.0f), Vector(20.0f, 20.0f, -15.0f));
        }
        const uint8_t grey = static_cast<uint8_t>(RandomInt(125, 225));
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = grey;
        p->m_uchStartSize = 1;
        p->m_uchEndSize = 1;
        p->m_uchStartAlpha = 255;
        p->m_flRoll = static_cast<float>(RandomInt(0, 360));
        p->m_flRollDelta = RandomFloat(-0.15f, 0.15f);
        p->m_iFlags = SIMPLE_PARTICLE_FLAG_WINDBLOWN;
        // About a fifth of the particles get the sway that RampRoll applies.
        if (RandomInt(0, 10) <= 1) p->m_iFlags |= AshDebrisEffect::kFlagSway;
    }
}

// ============================================================================
// The test volume (CPrecipHack)
// ============================================================================

namespace {
CPrecipHack g_PrecipHack;
}  // namespace

CPrecipHack& PrecipHack() { return g_PrecipHack; }

void CPrecipHack::LevelInitAfterEntities() {
    if (r_RainHack.GetInt() != 0) {
        // The constructor alone: rain of density 0 with no think of its own.
        auto* rain = new (std::nothrow) CClient_Precipitation;
        if (rain) {
            if (rain->InitClientOnly(nullptr, RENDER_GROUP_TRANSLUCENT_ENTITY)) {
                // Kept as a handle, not a pointer, so that a volume destroyed elsewhere is noticed
                // instead of being used after its end.
                m_Precipitation = rain->GetOwnHandle();
            } else {
                // A volume that failed to initialise is given up at once, and the empty handle
                // records that there is none.
                rain->NetworkRelease();
                m_Precipitation = EHandle();
            }
        }
    }
    // Set whether or not a volume was made, so that Update can create one when the setting is
    // switched on later in the level.
    m_bLevelInitialized = true;
}

void CPrecipHack::LevelShutdownBeforeEntities() {
    if (r_RainHack.GetInt() != 0) ReleaseTestVolume();
    // Keeps Update from creating a volume between levels.
    m_bLevelInitialized = false;
}

void CPrecipHack::Update(float) {
    if (!m_bLevelInitialized) return;
    const bool wanted = r_RainHack.GetInt() != 0;
    const bool present = !m_Precipitation.IsUnresolved();
    if (wanted && !present) {
        LevelInitAfterEntities();
    } else if (!wanted && present) {
        // Switched off during the level: the volume goes now, and switching
        // on again brings it back.
        ReleaseTestVolume();
    }
}

void CPrecipHack::ReleaseTestVolume() {
    if (IHandleEntity* handle = m_Precipitation.Get()) {
        // The handle yields the general interface; the cast reaches the entity class that can
        // release itself and gives null for anything else.
        if (auto* entity = dynamic_cast<C_BaseEntity*>(handle)) entity->NetworkRelease();
    }
    // Cleared even if the entity was already gone, so that Update can make a new volume later.
    m_Precipitation = EHandle();
}
