/*
 * Keeps snow falling around the local player inside registered volumes. RegisterSnowVolume creates
 * the one manager on first use and hands it each volume. Every client think, Update places an emit
 * origin ahead of the player, periodically picks the active volumes, and spends the frame's time
 * on spawn passes, spreading flakes over the volumes when the eye is outside them or around the
 * player when inside. CreateSnowFlake fills each particle, and SnowFallEffect then moves it until
 * it ages out or enters solid. The search results stand between tests, so spawning relies on the
 * mode, radius and active list left by the last one.
 */
#include "effects/snowfall.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "effects/wind.h"
#include "engine/enginetrace.h"
#include "entities/c_baseplayer.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"

// clang-format off
ConVar r_SnowEnable("r_SnowEnable", "1", 0, "Snow Enable");
// A cap on live flakes, checked before each spawn; 0 stops new flakes.
ConVar r_SnowParticles("r_SnowParticles", "500", 0x4000, "Snow.");
ConVar r_SnowInsideRadius("r_SnowInsideRadius", "256", 0x4000, "Snow.");
ConVar r_SnowOutsideRadius("r_SnowOutsideRadius", "1024", 0x4000, "Snow.");
ConVar r_SnowSpeedScale("r_SnowSpeedScale", "1", 0x4000, "Snow.");
ConVar r_SnowPosScale("r_SnowPosScale", "1", 0x4000, "Snow.");
ConVar r_SnowFallSpeed("r_SnowFallSpeed", "1.5", 0x4000, "Snow fall speed scale.");
ConVar r_SnowWindScale("r_SnowWindScale", "0.0035", 0x4000, "Snow.");
ConVar r_SnowDebugBox("r_SnowDebugBox", "0", 0x4000, "Snow Debug Boxes.");
ConVar r_SnowZoomOffset("r_SnowZoomOffset", "384.0f", 0x4000, "Snow.");
ConVar r_SnowZoomRadius("r_SnowZoomRadius", "512.0f", 0x4000, "Snow.");
// The alpha, colour, size and fall speed settings are copied into a flake when it is made, so a
// change shows only on later flakes.
ConVar r_SnowStartAlpha("r_SnowStartAlpha", "25", 0x4000, "Snow.");
ConVar r_SnowEndAlpha("r_SnowEndAlpha", "255", 0x4000, "Snow.");
ConVar r_SnowColorRed("r_SnowColorRed", "150", 0x4000, "Snow.");
ConVar r_SnowColorGreen("r_SnowColorGreen", "175", 0x4000, "Snow.");
ConVar r_SnowColorBlue("r_SnowColorBlue", "200", 0x4000, "Snow.");
ConVar r_SnowStartSize("r_SnowStartSize", "1", 0x4000, "Snow.");
ConVar r_SnowEndSize("r_SnowEndSize", "0", 0x4000, "Snow.");
ConVar r_SnowRayLength("r_SnowRayLength", "8192.0f", 0x4000, "Snow.");
ConVar r_SnowRayRadius("r_SnowRayRadius", "256", 0x4000, "Snow.");
ConVar r_SnowRayEnable("r_SnowRayEnable", "1", 0x4000, "Snow.");
// clang-format on

namespace {

constexpr const char* kSnowMaterial = "particle/snow";
constexpr uint32_t kMaskAll = 0xFFFFFFFFu;
// Spawn passes of one update, at most: a frame time far beyond the usual
// (a long hitch) cannot hold the frame in the 2 ms loop.
constexpr int32_t kMaxSpawnPasses = kMaxTotalParticles;

// Set once a manager has initialised and cleared by that manager's destructor; it holds no
// reference.
CSnowFallManager* g_pSnowFallManager = nullptr;

// A console value as a byte of a flake: out-of-range settings clamp.
uint8_t SettingByte(const ConVar& var) {
    // Clamping matters because a plain cast would wrap: 300 would become 44 instead of 255.
    const int32_t v = var.GetInt();
    if (v < 0) return 0;
    if (v > 255) return 255;
    return static_cast<uint8_t>(v);
}

bool BoxTouchesSphere(const Vector& mins, const Vector& maxs, const Vector& centre, float radius) {
    // Sums the squared distance from the centre to the nearest point of the box; an axis on which
    // the centre lies within the box adds nothing. For a box of 0..10 on each axis and a centre of
    // (13, 14, 5), the sum is 9 + 16 = 25, so a radius of 5 touches and 4 does not.
    float d2 = 0.0f;
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (centre[axis] < mins[axis]) {
            const float d = mins[axis] - centre[axis];
            d2 += d * d;
        } else if (centre[axis] > maxs[axis]) {
            const float d = centre[axis] - maxs[axis];
            d2 += d * d;
        }
    }
    return d2 <= radius * radius;
}

// The fraction along start + t x delta where the line enters the box grown by
// the tolerance; 0 when it starts inside, 1 or more when it misses.
float RayBoxFraction(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs,
                     float tolerance) {
    // Each axis narrows the stretch of the line that lies inside the box, and an empty stretch is
    // a miss. With start 0, delta 100 and a box from 50 to 60 on one axis, the stretch is 0.5 to
    // 0.6 and the result 0.5. Starting from 0..1 rules out boxes behind the start or past the end.
    float enter = 0.0f;
    float leave = 1.0f;
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float lo = mins[axis] - tolerance;
        const float hi = maxs[axis] + tolerance;
        // A line parallel to this pair of faces cannot be divided by its delta: it either misses
        // outright or the axis sets no limit.
        if (delta[axis] == 0.0f) {
            if (start[axis] < lo || start[axis] > hi) return 1.0f;
            continue;
        }
        float t0 = (lo - start[axis]) / delta[axis];
        float t1 = (hi - start[axis]) / delta[axis];
        // A negative delta meets the high face first, so the two fractions trade places.
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0;
        if (t1 < leave) leave = t1;
        if (enter > leave) return 1.0f;
    }
    return enter;
}

bool BoxContains(const Vector& mins, const Vector& maxs, const Vector& point) {
    return point.x >= mins.x && point.x <= maxs.x && point.y >= mins.y && point.y <= maxs.y && point.z >= mins.z &&
           point.z <= maxs.z;
}

C_BaseEntity* VolumeEntity(const CSnowFallManager::SnowVolume& volume) {
    // The handle is resolved at each use, and the searches skip a volume whose entity no longer
    // resolves.
    IHandleEntity* handle = volume.entity.Get();
    return handle ? static_cast<C_BaseEntity*>(handle) : nullptr;
}

}  // namespace

// ============================================================================
// The flakes
// ============================================================================

CSmartPtr<SnowFallEffect> SnowFallEffect::Create(const char* debugName) {
    SnowFallEffect* emitter = new SnowFallEffect(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<SnowFallEffect>(emitter);
}

// Wobbles the heading, slows the flake by 1 unit/s for each second, then adds the wind. It does
// not look at the windblown flag, so every flake of this emitter drifts.
void SnowFallEffect::RampVelocity(SimpleParticle* p, float dt) {
    Vector direction = p->m_vecVelocity;
    const float speed = Vector_NormalizeInline(direction);
    direction.x += EngineRandomFloat(-0.025f, 0.025f);
    direction.y += EngineRandomFloat(-0.025f, 0.025f);
    // Normalised again so that the sideways jitter changes only the heading and not the speed set
    // on the next line.
    Vector_NormalizeInline(direction);
    p->m_vecVelocity = direction * (speed - dt);
    // The wind is added whole every step: a push, not an acceleration.
    Vector wind;
    GetEnvWind(g_pGlobals ? g_pGlobals->curtime : 0.0f, wind);
    // At the default scale of 0.0035, a wind component of 200 adds 0.7 units/s in each step.
    p->m_vecVelocity = p->m_vecVelocity + wind * r_SnowWindScale.GetFloat();
}

void SnowFallEffect::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        SimpleParticle* p = static_cast<SimpleParticle*>(it);
        // Velocity is updated before the move, so the position already uses this step's drift and
        // wind.
        RampVelocity(p, dt);
        p->m_Pos = p->m_Pos + p->m_vecVelocity * dt;
        p->m_flLifetime += dt;
        RampRoll(p, dt);
        if (p->m_flLifetime >= p->m_flDieTime) {
            iterator->RemoveParticle(p);
            // Skips the solid test, which could otherwise remove the same particle a second time.
            continue;
        }
        // Flakes that reach solid ground or a roof go early; without the engine trace only age
        // removes them.
        if (g_pEngineTrace && (g_pEngineTrace->GetPointContents(p->m_Pos, nullptr) & kContentsSolid) != 0)
            iterator->RemoveParticle(p);
    }
}

// ============================================================================
// The manager
// ============================================================================

CSnowFallManager::CSnowFallManager()
    : m_vecMin(FLT_MAX, FLT_MAX, FLT_MAX), m_vecMax(-FLT_MAX, -FLT_MAX, -FLT_MAX) {}

CSnowFallManager::~CSnowFallManager() {
    // Drops only the manager's reference: flakes still in the air keep the emitter alive until the
    // last of them is gone.
    m_pEmitter = nullptr;
    m_Volumes.ClearAndFree();
    // A manager that failed to initialise was never stored here, so it must not clear a pointer it
    // does not own.
    if (g_pSnowFallManager == this) g_pSnowFallManager = nullptr;
}

void CSnowFallManager::SpawnLocal() {
    m_flSpawnInterval = kSpawnInterval;
    m_flTestInterval = kTestInterval;
    // Timers at 0 make the first update test the volumes and start spawning without waiting.
    m_flSpawnTimer = 0.0f;
    m_flTestTimer = 0.0f;
    m_nMode = kModeNone;
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

bool CSnowFallManager::CreateEmitter() {
    // ClientThink calls this every time, so an existing emitter is kept and only a missing one is
    // made.
    if (!m_pEmitter) {
        m_pEmitter = SnowFallEffect::Create("snowfall");
        // The bounds start inverted (FLT_MAX to -FLT_MAX), so min at or below max means at least
        // one volume has been added. Before that there is no box to set, and AddSnowFallVolume
        // sets it later.
        if (m_pEmitter && m_vecMin.x <= m_vecMax.x)
            m_pEmitter->GetBinding().SetFixedBounds(m_vecMin, m_vecMax, true);
    }
    return static_cast<bool>(m_pEmitter);
}

void CSnowFallManager::ClientThink() {
    // Switching snow off stops new flakes only; those already falling are still stepped by their
    // emitter.
    if (!r_SnowEnable.GetBool()) return;
    if (!CreateEmitter()) return;
    Update(g_pGlobals ? g_pGlobals->frametime : 0.0f);
}

void CSnowFallManager::AddSnowFallVolume(C_BaseEntity* entity) {
    if (!entity) return;
    const EHandle handle = entity->GetOwnHandle();
    // Registering an entity twice keeps its first entry. An entry whose entity is gone resolves to
    // null and so cannot match.
    for (int32_t i = 0; i < m_Volumes.Count(); ++i)
        if (VolumeEntity(m_Volumes[i]) == entity) return;
    SnowVolume volume;
    volume.material = ParticleMgr()->FindParticleMaterial(kSnowMaterial);
    volume.entity = handle;
    // The spawn and search tests use this copy of the box, while IsInSnowVolume traces against the
    // entity itself.
    volume.mins = entity->CollisionProp()->GetBoxMins();
    volume.maxs = entity->CollisionProp()->GetBoxMaxs();
    m_Volumes.Append(volume);
    // The emitter's bounds are the union of every volume added and never shrink.
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (volume.mins[axis] < m_vecMin[axis]) m_vecMin[axis] = volume.mins[axis];
        if (volume.maxs[axis] > m_vecMax[axis]) m_vecMax[axis] = volume.maxs[axis];
    }
    if (m_pEmitter) m_pEmitter->GetBinding().SetFixedBounds(m_vecMin, m_vecMax, true);
}

bool CSnowFallManager::BelowFlakeLimit() const {
    // Also false without an emitter, so the spawn loops need no check of their own for it.
    return m_pEmitter && m_pEmitter->GetBinding().GetLiveParticleCount() < r_SnowParticles.GetInt();
}

void CSnowFallManager::Update(float frameTime) {
    CProfileScope profile("SnowFall", "Particle/Effect Rendering");
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;

    const Vector eye = player->GetViewPoint();
    Vector forward;
    player->GetAxisVectors(&forward, nullptr, nullptr);
    // Flattened without being normalised again, so looking steeply up or down shortens it, and
    // with it the forward offset and the view ray.
    forward.z = 0.0f;
    Vector velocity = player->GetWorldVelocity();
    // Leaves velocity as a bare direction and keeps its length in speed.
    const float speed = Vector_NormalizeInline(velocity);

    m_vecEmitOrigin = eye;
    // Flakes take time to fall into view, so they are made where the player is heading. At a speed
    // of 100 and default scales, the origin moves 100 x 0.4 + 64 = 104 units along a level view
    // and 100 x 1.25 = 125 along the movement.
    m_vecEmitOrigin = m_vecEmitOrigin + forward * (speed * r_SnowPosScale.GetFloat() * 0.4f + 64.0f);
    m_vecEmitOrigin = m_vecEmitOrigin + velocity * (speed * r_SnowSpeedScale.GetFloat() * 1.25f);

    const float fov = player->CurrentFOV();
    const float defaultFov = static_cast<float>(player->GetDefaultFOV());
    // Without both fields of view (0 before the server sends them) there is
    // no zoom to speak of: a scale of 0 or infinity would shrink the search
    // to nothing or grow it without end.
    const bool zoomed = fov > 0.0f && defaultFov > 0.0f && fov != defaultFov;
    // A default of 90 gives 1.5 at a field of view of 30, but 0.75 at 60. SpawnInside treats only
    // a scale above 1 as zoomed.
    const float zoomScale = zoomed ? defaultFov / fov * 0.5f : 1.0f;

    // The volume search runs at most once a frame, and only when the test timer has run out. In
    // the frames between, the mode, radius and active list stay as they were.
    if (frameTime >= m_flTestTimer) {
        frameTime -= m_flTestTimer;
        m_flTestTimer = m_flTestInterval;
        m_nMode = kModeNone;
        float radius;
        if (IsInSnowVolume(eye) != -1) {
            m_nMode = kModeInside;
            // Faster players get a wider area: at speed 300 the default is 150 + 256 = 406 units.
            radius = speed * 0.5f + r_SnowInsideRadius.GetFloat();
        } else {
            radius = r_SnowOutsideRadius.GetFloat();
        }
        m_flEmitRadius = radius;
        float search = radius;
        // A zoomed view from inside searches by the outside radius, for example 1.5 x 1024 = 1536,
        // because distant volumes come into sight. The emit radius stays unscaled; the spawners
        // apply the zoom themselves.
        if (zoomed) search = m_nMode == kModeInside ? zoomScale * r_SnowOutsideRadius.GetFloat() : zoomScale * radius;
        FindSnowVolumes(m_vecEmitOrigin, search, eye, forward);
        // Inside takes precedence over near, even when other volumes are active.
        if (m_nActiveVolumes > 0 && m_nMode != kModeInside) m_nMode = kModeNear;
    } else {
        m_flTestTimer -= frameTime;
    }

    if (m_nMode == kModeNone || !m_pEmitter) return;
    m_pEmitter->SetSortOrigin(m_vecEmitOrigin);
    if (m_nMode == kModeNear)
        SpawnOutside(frameTime, m_flEmitRadius, zoomScale);
    else
        SpawnInside(frameTime, m_flEmitRadius, eye, forward, zoomScale);
}

int32_t CSnowFallManager::IsInSnowVolume(const Vector& point) {
    if (!g_pEngineTrace) return -1;
    RaySweep ray;
    // A sweep of no length, clipped to one entity at a time: starting solid means the point lies
    // within that entity. The first match ends the search.
    ray.Init(point, point);
    for (int32_t i = 0; i < m_Volumes.Count(); ++i) {
        C_BaseEntity* entity = VolumeEntity(m_Volumes[i]);
        if (!entity) continue;
        TraceResult trace;
        g_pEngineTrace->ClipRayToEntity(ray, kMaskAll, entity, &trace);
        if (trace.startsolid) return i;
    }
    return -1;
}

void CSnowFallManager::FindSnowVolumes(const Vector& emitOrigin, float radius, const Vector& eye,
                                       const Vector& forward) {
    m_nActiveVolumes = 0;
    m_bRayParticles = false;
    // The ray is level because forward was flattened; it finds volumes that are in view but beyond
    // the search radius.
    const Vector rayDelta = Vector(forward.x, forward.y, 0.0f) * r_SnowRayLength.GetFloat();
    for (int32_t i = 0; i < m_Volumes.Count(); ++i) {
        C_BaseEntity* entity = VolumeEntity(m_Volumes[i]);
        if (!entity || !ClientLeafSystem()->IsInVisibleLeaf(entity)) continue;
        const SnowVolume& volume = m_Volumes[i];
        if (BoxTouchesSphere(volume.mins, volume.maxs, emitOrigin, radius)) {
            // Indices into m_Volumes are kept rather than pointers. AddSnowFallVolume only
            // appends, so they stay valid until the next search.
            m_ActiveVolumes[m_nActiveVolumes++] = i;
        } else if (RayBoxFraction(eye, rayDelta, volume.mins, volume.maxs, kRayTolerance) < 1.0f) {
            m_ActiveVolumes[m_nActiveVolumes++] = i;
            // Set when a volume is reached by the ray but not by the sphere, which lets SpawnOnRay
            // place distant flakes.
            m_bRayParticles = true;
        } else {
            continue;
        }
        // Checked after each append, so the list stops when full and later volumes are left out
        // until the next search.
        if (m_nActiveVolumes == kMaxActiveVolumes) {
            DevWarning(1, "Max Active Snow Volume Count!\n");
            break;
        }
    }
}

void CSnowFallManager::SpawnOutside(float time, float radius, float zoomScale) {
    // The same reach as the zoomed search from outside: 1024 x 1.5 = 1536.
    const float reach = radius * zoomScale;
    const float r2 = reach * reach;
    int32_t i = 0;
    int32_t passes = 0;
    // One pass for each interval of elapsed time, with the remainder carried over. With a 2 ms
    // interval, 1 ms on the timer and a frame of 16.5 ms, there are 8 passes; 1.5 ms is left and
    // the timer ends at 0.5 ms.
    while (time >= m_flSpawnTimer) {
        time -= m_flSpawnTimer;
        // Reset before any continue, so a pass that makes nothing still uses up its time.
        m_flSpawnTimer = m_flSpawnInterval;
        if (++passes > kMaxSpawnPasses || m_nActiveVolumes <= 0) break;
        if (!BelowFlakeLimit()) continue;
        const SnowVolume& volume = m_Volumes[m_ActiveVolumes[i]];
        Vector point;
        point.x = EngineRandomFloat(volume.mins.x, volume.maxs.x);
        point.y = EngineRandomFloat(volume.mins.y, volume.maxs.y);
        point.z = EngineRandomFloat(volume.mins.z, volume.maxs.z);
        const Vector d = point - m_vecEmitOrigin;
        // A point out of reach only wastes its pass, whereas a refused particle ends spawning for
        // this frame.
        if (d.x * d.x + d.y * d.y + d.z * d.z < r2 && !CreateSnowFlake(point, volume)) break;
        // Volumes take turns whatever their size. The check for no active volumes above keeps this
        // from dividing by zero.
        i = (i + 1) % m_nActiveVolumes;
    }
    // After an early break the time left may exceed the timer; it is then dropped, so the timer
    // cannot go negative.
    if (time < m_flSpawnTimer) m_flSpawnTimer -= time;
}

void CSnowFallManager::SpawnInside(float time, float radius, const Vector& eye, const Vector& forward,
                                   float zoomScale) {
    const bool zoomed = zoomScale > 1.0f;
    const float zoomRadius = zoomed ? zoomScale * radius : 0.0f;
    int32_t i = 0;
    int32_t passes = 0;
    while (time >= m_flSpawnTimer) {
        time -= m_flSpawnTimer;
        m_flSpawnTimer = m_flSpawnInterval;
        if (++passes > kMaxSpawnPasses) break;
        if (BelowFlakeLimit()) {
            // When zoomed, passes go in threes, one near and two wide: a radius of 256 at scale
            // 1.5 gives 256, 384, 384. Unzoomed, i stays 0 and the zero zoom radius is never used.
            const float r = i == 0 ? radius : zoomRadius;
            SpawnInSphere(r);
            SpawnOnRay(r, eye, forward);
        }
        if (zoomed) i = (i + 1) % 3;
    }
    if (time < m_flSpawnTimer) m_flSpawnTimer -= time;
}

void CSnowFallManager::SpawnInSphere(float r) {
    Vector point = m_vecEmitOrigin;
    // The point comes from a cube of half-side r, so with r at 256 a corner lies about 443 units
    // away.
    point.x += EngineRandomFloat(-r, r);
    point.y += EngineRandomFloat(-r, r);
    point.z += EngineRandomFloat(-r, r);
    for (int32_t a = 0; a < m_nActiveVolumes; ++a) {
        const SnowVolume& volume = m_Volumes[m_ActiveVolumes[a]];
        // The first volume holding the point takes it, so overlapping volumes do not double the
        // snow; a point in none makes no flake.
        if (BoxContains(volume.mins, volume.maxs, point)) {
            CreateSnowFlake(point, volume);
            return;
        }
    }
}

void CSnowFallManager::SpawnOnRay(float r, const Vector& eye, const Vector& forward) {
    if (!m_bRayParticles && r_SnowRayEnable.GetInt() != 0) return;
    const float rayRadius = r_SnowRayRadius.GetFloat();
    // Starts at r, where the flakes around the player leave off, and runs to the end of the view
    // ray.
    const float distance = EngineRandomFloat(r, r_SnowRayLength.GetFloat());
    Vector point = eye + forward * distance;
    // Height is set from the eye, 72 to 256 units above it by default, so flakes fall down through
    // the line of sight.
    point.z = eye.z + EngineRandomFloat(72.0f, rayRadius);
    point.x += EngineRandomFloat(-rayRadius, rayRadius);
    point.y += EngineRandomFloat(-rayRadius, rayRadius);
    for (int32_t a = 0; a < m_nActiveVolumes; ++a) {
        const SnowVolume& volume = m_Volumes[m_ActiveVolumes[a]];
        if (BoxContains(volume.mins, volume.maxs, point)) {
            CreateSnowFlake(point, volume);
            return;
        }
    }
}

bool CSnowFallManager::CreateSnowFlake(const Vector& point, const SnowVolume& volume) {
    if (!m_pEmitter) return false;
    SimpleParticle* p = m_pEmitter->AddBasicParticle(volume.material, point);
    // Null means the particle budget refused, which SpawnOutside takes as its sign to stop.
    if (!p) return false;
    p->m_flLifetime = 0.0f;
    p->m_vecVelocity.x = EngineRandomFloat(-5.0f, 5.0f);
    p->m_vecVelocity.y = EngineRandomFloat(-5.0f, 5.0f);
    // The default scale of 1.5 gives 37.5 to 52.5 units/s downward. At -39.9, a flake 300 units
    // above the floor lives 300 / 40 = 7.5 seconds. The extra 0.1 in the divisor keeps a scale of
    // 0 from dividing by zero.
    p->m_vecVelocity.z = EngineRandomFloat(-25.0f, -35.0f) * r_SnowFallSpeed.GetFloat();
    // Until it would reach the volume's floor at its starting fall speed.
    p->m_flDieTime = std::fabs((point.z - volume.mins.z) / (p->m_vecVelocity.z - 0.1f));
    p->m_uchColor[0] = SettingByte(r_SnowColorRed);
    p->m_uchColor[1] = SettingByte(r_SnowColorGreen);
    p->m_uchColor[2] = SettingByte(r_SnowColorBlue);
    p->m_uchStartSize = SettingByte(r_SnowStartSize);
    p->m_uchEndSize = SettingByte(r_SnowEndSize);
    p->m_uchStartAlpha = SettingByte(r_SnowStartAlpha);
    p->m_uchEndAlpha = SettingByte(r_SnowEndAlpha);
    p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    p->m_flRollDelta = EngineRandomFloat(-0.15f, 0.15f);
    p->m_iFlags = SIMPLE_PARTICLE_FLAG_WINDBLOWN;
    return true;
}

// ============================================================================
// Registration
// ============================================================================

CSnowFallManager* SnowFallManager() { return g_pSnowFallManager; }

void RegisterSnowVolume(C_BaseEntity* entity) {
    if (!g_pSnowFallManager) {
        auto* manager = new CSnowFallManager;
        // No volume is known yet, so the emitter gets its bounds from the AddSnowFallVolume call
        // below.
        manager->CreateEmitter();
        if (!manager->InitClientOnly(nullptr, RENDER_GROUP_TRANSLUCENT_RENDER_MODE)) {
            // The global pointer stays null, so this volume goes unrecorded and the next
            // registration tries again with a new manager.
            manager->NetworkRelease();
            return;
        }
        g_pSnowFallManager = manager;
    }
    g_pSnowFallManager->AddSnowFallVolume(entity);
}

void SnowFall_DestroyManager() {
    // The pointer is not cleared here; the manager's destructor does that.
    if (g_pSnowFallManager) g_pSnowFallManager->NetworkRelease();
}
