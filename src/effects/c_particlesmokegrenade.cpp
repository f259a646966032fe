/*
 * Shows a smoke grenade: a trail while it flies, then a grid of particles that swells into a
 * cloud, drifts and fades. The networked stage reaches ReceiveStage, which fills the grid at once
 * or leaves the job to Start if the effect is not running yet. Update drives the fade, nearby
 * lights, expansion and the swapping of particles between cells; DrawParticles combines these for
 * each particle. Particle positions are stored relative to m_SmokeCenter, so the cloud follows the
 * entity. RunClientThink adds screen smoke when the player's eye is inside, and FinishToolRecord
 * describes the cloud to the recording tools.
 */
#include "effects/c_particlesmokegrenade.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "effects/smokefog.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "entities/c_baseplayer.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/clienttools.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/recvprops.h"
#include "frame/toolframework.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define GRENADE_FIELD(field) static_cast<int32_t>(offsetof(C_ParticleSmokeGrenade, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_ParticleSmokeGrenade)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_flSpawnTime", GRENADE_FIELD(m_flSpawnTime)),
    NetProp_Float("m_FadeStartTime", GRENADE_FIELD(m_FadeStartTime)),
    NetProp_Float("m_FadeEndTime", GRENADE_FIELD(m_FadeEndTime)),
    // The proxy reads the value itself; nothing is written at the offset.
    NetProp_Int("m_CurrentStage", 0, 1, 0, RecvProxy_SmokeGrenadeStage),
END_NET_RECV_TABLE()
// clang-format on

#undef GRENADE_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_ParticleSmokeGrenadeClass("ParticleSmokeGrenade", &C_ParticleSmokeGrenade::CreateNetworked, nullptr,
                                          &DT_ParticleSmokeGrenade::g_RecvTable);

// sin(t x this) reaches 1 at the full expansion time: (pi / 2) / 5.5.
constexpr float kExpandRate = 0.28559933f;
// Slightly over 255, so that values just below 1, from about 0.9965, still truncate to 255.
constexpr float kLightByteScale = 255.9f;
// How much a dynamic light at its centre brightens a particle.
constexpr float kDynamicLightScale = 0.1f;
// Depth fade: nothing nearer than kGrenadeFadeNear, full beyond kGrenadeFadeFar.
constexpr float kGrenadeFadeNear = 100.0f;
// DrawParticles multiplies by 0.01 for the ramp between these two distances, which is 1 / (200 -
// 100), so that factor must change with them.
constexpr float kGrenadeFadeFar = 200.0f;
// Inside this fraction of the radius the screen smoke is at its full alpha.
constexpr float kScreenSmokeCore = 0.15f;
constexpr float kTrailLightScale = 0.5f;

// The engine's unclamped light as a byte: bright spots saturate at 255
// instead of wrapping, and a NaN gives 0.
uint8_t LightByte(float value) {
    const float scaled = value * kLightByteScale;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled);
}

// Truncates to 0..255: 0.5 gives 127. Values above 1 saturate, and negative or NaN input gives 0.
int32_t UnitToColourInt(float channel) {
    const float v = channel * 255.0f;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<int32_t>(v);
}

}  // namespace

// The table entry has offset 0, and the cast relies on `object` being the grenade itself.
void RecvProxy_SmokeGrenadeStage(const NetReceiveProxyData* data, void* object, void*) {
    static_cast<C_ParticleSmokeGrenade*>(object)->ReceiveStage(data->m_Value.m_Int);
}

IClientNetworkable* C_ParticleSmokeGrenade::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_ParticleSmokeGrenade>(entityIndex, serial);
}

NetClassEntry* C_ParticleSmokeGrenade::GetNetClassEntry() { return &g_ParticleSmokeGrenadeClass; }

C_ParticleSmokeGrenade::C_ParticleSmokeGrenade() {
    for (CachedLight& light : m_DynamicLights) light = CachedLight{Vector(), Vector(), 0.0f};
    std::memset(m_Cells, 0, sizeof m_Cells);
    // 0 is a valid cell index, so the zeroing above is not enough to mark a cell as having no
    // partner.
    for (SmokeVolumeCell& cell : m_Cells) cell.m_SwapPartner = -1;
}

C_ParticleSmokeGrenade::~C_ParticleSmokeGrenade() {
    // m_bListed is set once AddEffect succeeds and cleared by OnEffectRemoved, so an effect that
    // was refused or already dropped is not removed here.
    if (m_bListed && m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
    m_bListed = false;
    // The trail, a member, lets its own effect go as it is destroyed.
}

void C_ParticleSmokeGrenade::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
}

// Acts on the change from flying to filled and ignores everything else, so a repeated stage update
// does not fill the volume again. The value can arrive before Start has found the manager and
// material that FillVolume needs; kStageFillAtStart remembers the request until then.
void C_ParticleSmokeGrenade::ReceiveStage(int32_t stage) {
    if (m_CurrentStage != kStageFlying || stage != kStageFilled) return;
    if (m_bStarted) {
        FillVolume();
        m_CurrentStage = kStageFilled;
    } else {
        m_CurrentStage = kStageFillAtStart;
    }
}

void C_ParticleSmokeGrenade::Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) {
    if (!particleMgr || !particleMgr->AddEffect(&m_ParticleEffect, this)) return;
    m_pParticleMgr = particleMgr;
    m_bListed = true;

    // The trail's rate is set before it starts so its spawn timer runs at it.
    m_SmokeTrail.m_SpawnRate = 40.0f;
    m_SmokeTrail.m_ParticleLifetime = 0.5f;
    m_SmokeTrail.m_MinSpeed = m_SmokeTrail.m_MaxSpeed = 0.0f;
    m_SmokeTrail.m_SpawnRadius = 0.0f;
    m_SmokeTrail.m_StartSize = 3.0f;
    m_SmokeTrail.m_EndSize = 10.0f;
    m_SmokeTrail.SetWorldPosition(GetWorldPosition());
    m_SmokeTrail.Start(particleMgr, args);

    char name[64];
    // Gives "particle/particle_smokegrenade1", the same name FinishToolRecord sends to the tools,
    // so the two have to change together.
    std::snprintf(name, sizeof name, "particle/particle_smokegrenade%d", 1);
    m_MaterialHandle = particleMgr->FindParticleMaterial(name);

    // Filling has to wait until here because it adds particles with the material handle found just
    // above.
    if (m_CurrentStage == kStageFillAtStart) FillVolume();
    if (args && args->FindArg("-FillVolume")) FillVolume();
    m_bStarted = true;
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

// Maps index 0 to -m_SpacingRadius and the last index to +m_SpacingRadius on each axis, around the
// smoke centre. All three axes divide by the x count, so the grid must be a cube, as FillVolume
// makes it. When the count is 0 or 1 the fixed grid size stands in, which avoids a zero or
// negative divisor.
Vector C_ParticleSmokeGrenade::GetCellPosition(int32_t x, int32_t y, int32_t z) const {
    // Floating-point steps: whole-number division would put every cell on
    // a corner of the grid.
    const float last = static_cast<float>((m_xCount > 1 ? m_xCount : kGridSize) - 1);
    const float span = 2.0f * m_SpacingRadius;
    return m_SmokeCenter + Vector(static_cast<float>(x) / last * span - m_SpacingRadius,
                                  static_cast<float>(y) / last * span - m_SpacingRadius,
                                  static_cast<float>(z) / last * span - m_SpacingRadius);
}

void C_ParticleSmokeGrenade::FillVolume() {
    m_CurrentStage = kStageFilled;
    // Set before the loop because GetCellPosition builds on the centre, the spacing radius and the
    // counts.
    m_SmokeCenter = GetWorldPosition();
    // The trail stops emitting once the cloud takes over.
    m_SmokeTrail.m_bEmit = 0;
    m_ExpandTimeCounter = 0.0f;
    m_ExpandRadius = 0.0f;
    // Tells FinishToolRecord that there is a new cloud to describe.
    m_bVolumeFilled = true;
    m_SpacingRadius = kHalfExtent;
    m_xCount = m_yCount = m_zCount = kGridSize;

    for (int32_t x = 0; x < m_xCount; ++x) {
        for (int32_t y = 0; y < m_yCount; ++y) {
            for (int32_t z = 0; z < m_zCount; ++z) {
                const Vector point = GetCellPosition(x, y, z);
                SmokeVolumeCell& cell = m_Cells[GetCellIndex(x, y, z)];
                // A cell in solid stays empty; on a second fill it must not
                // keep a particle (or a partner) from the first.
                cell.m_SwapPartner = -1;
                if (g_pEngineTrace && (g_pEngineTrace->GetPointContents(point, nullptr) & kContentsSolid)) {
                    cell.m_pParticle = nullptr;
                    continue;
                }

                auto* p = static_cast<SmokeVolumeParticle*>(
                    m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(SmokeVolumeParticle)), m_MaterialHandle));
                if (p) {
                    // Stored relative to the centre; DrawParticles and GetParticlePoint add the
                    // centre back.
                    p->m_Pos = point - m_SmokeCenter;
                    // Picks a random place between m_MinColor and m_MaxColor. The product is at
                    // most 32767 * 255, which fits an int32_t, and the largest draw gives exactly
                    // 255.
                    p->m_ColorInterp = static_cast<uint8_t>((Random_Int0To32767() * 255) / 32767);
                    p->m_RotationSpeedFactor = UnitRandom() * 1.2f - 0.6f;
                    p->m_CurRotation = UnitRandom() * 12.0f - 6.0f;
                    p->m_FadeAlpha = 1.0f;
                }
                // May be null when the manager has no particle to give; AdvanceSwaps passes over
                // such a cell.
                cell.m_pParticle = p;
                // White is the fallback when there is no engine client to ask for the light.
                Vector light(1.0f, 1.0f, 1.0f);
                if (g_pEngineClient) g_pEngineClient->GetLightForPoint(point, false, light);
                cell.m_Color[0] = LightByte(light.x);
                cell.m_Color[1] = LightByte(light.y);
                cell.m_Color[2] = LightByte(light.z);
                if (p)
                    for (int32_t c = 0; c < 3; ++c) p->m_Color[c] = cell.m_Color[c];
                cell.m_Opacity = 1.0f;
                cell.m_SwapPartner = -1;
            }
        }
    }
}

// Takes the age since m_flSpawnTime and falls from 1 to 0 along half a cosine. With a fade from 10
// to 14 seconds, age 11 gives about 0.85 and age 12 gives 0.5.
float C_ParticleSmokeGrenade::ComputeFade(float t) const {
    // Written so that equal times give 1 before them and 0 from them on,
    // with no division by their zero difference.
    if (t < m_FadeStartTime) return 1.0f;
    if (t < m_FadeEndTime)
        return (std::cos((t - m_FadeStartTime) / (m_FadeEndTime - m_FadeStartTime) *
                         particles::kPiFiveDecimals) +
                1.0f) *
               0.5f;
    return 0.0f;
}

void C_ParticleSmokeGrenade::Update(float dt) {
    // A bad dt counts as no time passing, so the fade, bounds and lights are still refreshed this
    // frame.
    if (!(dt >= 0.0f) || !std::isfinite(dt)) dt = 0.0f;
    const float t = engineglobals::Now() - m_flSpawnTime;

    if (IsAttachedToEntity()) {
        if (m_CurrentStage == kStageFlying && g_pEngineClient) {
            Vector light;
            g_pEngineClient->GetLightForPoint(GetWorldPosition(), false, light);
            m_SmokeTrail.m_StartColor = m_SmokeTrail.m_EndColor = light * kTrailLightScale;
        }
        m_SmokeTrail.SetWorldPosition(GetWorldPosition());
        m_SmokeTrail.Update(dt);
    }

    // The radius peaks at 2 * kHalfExtent, so the ratio runs from 0 to 1 and the cloud thickens as
    // it spreads. The radius used is the one left by the previous Update.
    m_FadeAlpha = ComputeFade(t) * (m_ExpandRadius / (2.0f * kHalfExtent));

    const Vector extent(kHalfExtent, kHalfExtent, kHalfExtent);
    // Must come before UpdateDynamicLights, which tests each light against these bounds.
    m_ParticleEffect.SetFixedBounds(m_SmokeCenter - extent, m_SmokeCenter + extent, true);
    UpdateDynamicLights();

    if (m_CurrentStage == kStageFilled) {
        m_ExpandTimeCounter += dt;
        if (m_ExpandTimeCounter > kExpandTime) m_ExpandTimeCounter = kExpandTime;
        // A quarter sine wave: quick at first, then levelling off. Half way through the 5.5
        // seconds the radius is already about 0.71 of its maximum. The clamp above keeps the sine
        // from turning back down.
        m_ExpandRadius = std::sin(m_ExpandTimeCounter * kExpandRate) * 2.0f * kHalfExtent;
        AdvanceSwaps(dt);
    }

    // Moving the centre carries the whole cloud along, since particles hold offsets from it.
    m_SmokeCenter = GetWorldPosition();
}

// Rebuilds the list of lights that can reach the cloud. The count is cleared first, so lights from
// an earlier frame are not reused when the effects interface is absent. Position and colour are
// copied, so DrawParticles does not depend on the engine's light objects.
void C_ParticleSmokeGrenade::UpdateDynamicLights() {
    m_nDynamicLights = 0;
    if (!g_pEngineEffects) return;
    dlight_t* lights[IVEngineEffects::kMaxActiveDynamicLights];
    int32_t count = g_pEngineEffects->CL_GetActiveDLights(lights);
    if (count > IVEngineEffects::kMaxActiveDynamicLights) count = IVEngineEffects::kMaxActiveDynamicLights;
    const Vector mins = m_ParticleEffect.BoundsMin();
    const Vector maxs = m_ParticleEffect.BoundsMax();
    for (int32_t i = 0; i < count && m_nDynamicLights < kMaxDynamicLights; ++i) {
        const dlight_t* light = lights[i];
        if (!light) continue;
        const float r = light->radius;
        const Vector& o = light->origin;
        // Written so that a NaN origin or radius overlaps nothing.
        const bool overlaps = o.x + r >= mins.x && o.x - r <= maxs.x && o.y + r >= mins.y && o.y - r <= maxs.y &&
                              o.z + r >= mins.z && o.z - r <= maxs.z;
        if (!overlaps) continue;
        if ((light->r == 0 && light->g == 0 && light->b == 0) || light->exponent == 0) continue;
        CachedLight& cached = m_DynamicLights[m_nDynamicLights++];
        ColorRGBExp32 packed{light->r, light->g, light->b, light->exponent};
        Vector linear;
        ColorRGBExp_ToVector(packed, linear);
        cached.m_Color = linear * (1.0f / 255.0f);
        cached.m_Pos = o;
        // DrawParticles measures to a particle's centre, so the reach is widened by half a
        // particle to count a light that just touches its edge.
        const float reach = r + kParticleHalfSize;
        cached.m_flRadiusSqr = reach * reach;
    }
}

// Walks the grid once per frame. A cell without a partner looks for one, and a cell with one
// advances the exchange. Both cells of a pair hold each other's index and the same time and
// duration, and these must stay in step.
void C_ParticleSmokeGrenade::AdvanceSwaps(float dt) {
    const int32_t count = CellCount();
    const int32_t plane = m_xCount * m_yCount;
    // OnEffectRemoved zeroes the counts, and split would then divide by zero.
    if (count <= 0) return;
    // Index a = ((z x nx) + y) x ny + x, taken apart again.
    auto split = [&](int32_t a, int32_t& x, int32_t& y, int32_t& z) {
        // Works because the x and y counts are equal. In a grid of 4 per axis, index 27 gives z =
        // 1, y = 2, x = 3, and (1 * 4 + 2) * 4 + 3 is 27 again.
        z = a / plane;
        y = (a - z * plane) / m_yCount;
        x = a - z * plane - y * m_yCount;
    };
    for (int32_t a = 0; a < count; ++a) {
        SmokeVolumeCell& cellA = m_Cells[a];
        if (!cellA.m_pParticle) continue;

        if (cellA.m_SwapPartner == -1) {
            // An idle cell puts its own opacity and light on whichever particle it now holds.
            cellA.m_pParticle->m_FadeAlpha = cellA.m_Opacity;
            for (int32_t c = 0; c < 3; ++c) cellA.m_pParticle->m_Color[c] = cellA.m_Color[c];
            int32_t x, y, z;
            split(a, x, y, z);
            const int32_t b =
                SmokeVolume_FindSwapPartner(m_Cells, x, y, z, m_xCount, m_yCount, m_zCount, m_yCount, plane);
            if (b >= 0) {
                SmokeVolumeCell& cellB = m_Cells[b];
                cellA.m_SwapPartner = b;
                cellB.m_SwapPartner = a;
                cellA.m_SwapTime = cellB.m_SwapTime = 0.0f;
                // One draw serves both cells so that they finish together; a draw of 0.5 gives 7.5
                // seconds.
                const float duration = (UnitRandom() + 1.0f) * 5.0f;
                cellA.m_SwapDuration = cellB.m_SwapDuration = duration;
            }
            // A new pair takes its first step on the next call. If the partner comes later in this
            // loop, the b < a test below skips it.
            continue;
        }

        // The pair moves once a frame, from its lower cell.
        const int32_t b = cellA.m_SwapPartner;
        if (b < a) continue;
        int32_t ax, ay, az, bx, by, bz;
        split(a, ax, ay, az);
        split(b, bx, by, bz);
        // Both positions have the centre taken off, to match the offsets stored in the particles.
        SmokeVolume_StepSwap(cellA, m_Cells[b], GetCellPosition(ax, ay, az) - m_SmokeCenter,
                             GetCellPosition(bx, by, bz) - m_SmokeCenter, dt, particles::kPiFiveDecimals);
    }
}

// Turns the particles and nothing more. Their offsets are handled by AdvanceSwaps, and no particle
// is removed by age; the cloud disappears through m_FadeAlpha.
void C_ParticleSmokeGrenade::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<SmokeVolumeParticle*>(it);
        p->m_CurRotation += p->m_RotationSpeedFactor * dt;
    }
}

void C_ParticleSmokeGrenade::DrawParticles(CParticleRenderIterator* iterator) {
    const float radius = m_ExpandRadius;
    // Before the smoke has spread at all nothing is inside its radius.
    if (!(radius > 0.0f)) return;
    const Matrix4x4& modelView = iterator->GetModelView();
    ParticleDrawContext* draw = iterator->GetParticleDraw();
    const float halfRadius = radius * 0.5f;
    const Vector colourRange = m_MaxColor - m_MinColor;
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const SmokeVolumeParticle*>(it);
        Vector offset = p->m_Pos;
        const float d = Vector_Length(offset);
        // The expanding sphere has not reached this particle yet. The negated test also drops a
        // NaN distance.
        if (!(d <= radius)) {
            it = iterator->GetNext(0.0f);
            continue;
        }
        // Particles beyond half the radius are drawn on the half-radius sphere, so they appear to
        // be pushed outwards as it grows. With radius 100, one stored at distance 80 is drawn at
        // 50.
        if (d > halfRadius) offset = offset * (halfRadius / d);
        const Vector world = m_SmokeCenter + offset;

        // Uses the stored distance, not the pulled-in one: at 80 of 100, inner is 0.2. Opacity
        // then falls linearly to 0 over the outer kCutoffFraction of the radius.
        const float inner = 1.0f - d / radius;
        const float edge = inner > kCutoffFraction ? 1.0f : inner / kCutoffFraction;
        const float alpha = m_FadeAlpha * p->m_FadeAlpha * edge;

        const Vector base = m_MinColor + colourRange * (static_cast<float>(p->m_ColorInterp) * kSmokeColourBlendScale);
        Vector colour(base.x * p->m_Color[0] / 255.0f, base.y * p->m_Color[1] / 255.0f,
                      base.z * p->m_Color[2] / 255.0f);
        for (int32_t i = 0; i < m_nDynamicLights; ++i) {
            const CachedLight& light = m_DynamicLights[i];
            const Vector delta = world - light.m_Pos;
            const float q = DotProduct(delta, delta);
            // The light weakens with squared distance and reaches 0 at the edge. Half way out, q
            // is a quarter of the squared reach, so 0.75 * 0.1 of the light's colour is added.
            if (q < light.m_flRadiusSqr) colour = colour + light.m_Color * ((1.0f - q / light.m_flRadiusSqr) * kDynamicLightScale);
        }
        const float largest = std::fmax(colour.x, std::fmax(colour.y, colour.z));
        // Scales all channels together to keep the hue: (2, 1, 0.5) becomes (1, 0.5, 0.25).
        if (largest > 1.0f) colour = colour * (1.0f / largest);

        const Vector view = TransformParticlePoint(modelView, world);
        // The view looks down negative z, so the sign is flipped to get a distance in front of the
        // eye. A particle at depth 150 is drawn at half strength, which keeps near quads from
        // covering the screen.
        const float depth = -view.z;
        float fade = 0.0f;
        if (depth > kGrenadeFadeFar)
            fade = 1.0f;
        else if (depth > kGrenadeFadeNear)
            fade = (depth - kGrenadeFadeNear) * 0.01f;
        DrawParticleQuadColorSizeRoll(*draw, view, colour, alpha * fade, kParticleHalfSize, p->m_CurRotation);
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}

void C_ParticleSmokeGrenade::OnEffectRemoved() {
    // The binding frees the particles the cells point at.
    m_xCount = m_yCount = m_zCount = 0;
    for (SmokeVolumeCell& cell : m_Cells) {
        cell.m_pParticle = nullptr;
        cell.m_SwapPartner = -1;
    }
    m_bListed = false;
}

// The result points to a member that the next call overwrites, so it has to be used or copied
// before then.
const Vector* C_ParticleSmokeGrenade::GetParticlePoint(Particle* particle) {
    m_ParticlePoint = particle->m_Pos + m_SmokeCenter;
    return &m_ParticlePoint;
}

// Full strength within the core, then a linear fall to 0 at the radius. With radius 100 the core
// is 15, and an eye at 57.5 gets half of m_FadeAlpha. A zero radius returns early, so the division
// below has a positive divisor.
float C_ParticleSmokeGrenade::ScreenSmokeAt(const Vector& eye) const {
    const float radius = m_ExpandRadius;
    const Vector delta = eye - m_SmokeCenter;
    const float d = Vector_Length(delta);
    if (!(radius > d)) return 0.0f;
    const float core = kScreenSmokeCore * radius;
    if (d < core) return m_FadeAlpha;
    return m_FadeAlpha * (1.0f - (d - core) / (radius - core));
}

void C_ParticleSmokeGrenade::RunClientThink() {
    if (m_CurrentStage != kStageFilled) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    const float add = ScreenSmokeAt(player->ComputeEyeOrigin());
    // Adds to the current strength instead of replacing it, so overlapping clouds build up.
    if (add != 0.0f) SmokeOverlay_SetStrength(SmokeOverlay_GetStrength() + add);
}

void C_ParticleSmokeGrenade::FinishToolRecord(KeyValues* record) {
    C_BaseParticleEntity::FinishToolRecord(record);
    m_SmokeTrail.FinishToolRecord(record);
    if (!ClientTools()->IsInRecordingMode()) return;
    // One message per cloud: the flag is cleared and the id kept once it is sent. While the tools
    // are not recording, the flag stays set, so a recording begun later still gets the cloud.
    if (!m_bVolumeFilled || m_nToolParticleEffectId != -1) return;
    m_bVolumeFilled = false;
    CParticleMgr* mgr = m_pParticleMgr ? m_pParticleMgr : ParticleMgr();
    m_nToolParticleEffectId = mgr->m_nCurrentParticleSystemId++;

    const float perDimension = static_cast<float>(m_xCount);
    // Shared by the position initializer and the smoke updater, so both describe the same grid.
    auto placeGrid = [&](KeyValues* key) {
        key->SetFloat("centerx", m_SmokeCenter.x);
        key->SetFloat("centery", m_SmokeCenter.y);
        key->SetFloat("centerz", m_SmokeCenter.z);
        key->SetFloat("particlesPerDimension", perDimension);
        key->SetFloat("particleSpacing", m_SpacingRadius);
    };
    auto colour = [](const Vector& c) {
        return Color(UnitToColourInt(c.x), UnitToColourInt(c.y), UnitToColourInt(c.z), 255);
    };

    KeyValues* message = new KeyValues("ParticleSystem_Create");
    message->SetString("name", "C_ParticleSmokeGrenade");
    message->SetInt("id", m_nToolParticleEffectId);
    message->SetFloat("time", engineglobals::Now());

    KeyValues* emitter = message->FindKey("DmeSpriteEmitter", true);
    // Counts every cell, including those in solid that FillVolume left empty.
    emitter->SetInt("count", kNumCells);
    emitter->SetFloat("duration", 0.0f);
    emitter->SetString("material", "particle/particle_smokegrenade1");
    emitter->SetInt("active", 1);

    KeyValues* initializers = emitter->FindKey("initializers", true);
    placeGrid(initializers->FindKey("DmeVoxelPositionInitializer", true));
    KeyValues* lifetime = initializers->FindKey("DmeRandomLifetimeInitializer", true);
    lifetime->SetFloat("minLifetime", m_FadeEndTime);
    lifetime->SetFloat("maxLifetime", m_FadeEndTime);
    KeyValues* velocity = initializers->FindKey("DmeAttachmentVelocityInitializer", true);
    velocity->SetInt("entindex", GetEntityIndex());
    velocity->SetFloat("minRandomSpeed", 10.0f);
    velocity->SetFloat("maxRandomSpeed", 20.0f);
    KeyValues* roll = initializers->FindKey("DmeRandomRollInitializer", true);
    // The roll and roll speed limits repeat the random ranges used in FillVolume, and have to be
    // changed along with them.
    roll->SetFloat("minRoll", -6.0f);
    roll->SetFloat("maxRoll", 6.0f);
    KeyValues* rollSpeed = initializers->FindKey("DmeRandomRollSpeedInitializer", true);
    rollSpeed->SetFloat("minRollSpeed", -0.6f);
    rollSpeed->SetFloat("maxRollSpeed", 0.6f);
    KeyValues* colours = initializers->FindKey("DmeRandomInterpolatedColorInitializer", true);
    colours->SetColor("color1", colour(m_MinColor));
    colours->SetColor("color2", colour(m_MaxColor));
    KeyValues* alpha = initializers->FindKey("DmeRandomAlphaInitializer", true);
    alpha->SetInt("minStartAlpha", 255);
    alpha->SetInt("maxStartAlpha", 255);
    alpha->SetInt("minEndAlpha", 0);
    alpha->SetInt("maxEndAlpha", 0);
    KeyValues* size = initializers->FindKey("DmeRandomSizeInitializer", true);
    size->SetFloat("minStartSize", kParticleHalfSize);
    size->SetFloat("maxStartSize", kParticleHalfSize);
    size->SetFloat("minEndSize", kParticleHalfSize);
    size->SetFloat("maxEndSize", kParticleHalfSize);
    initializers->FindKey("DmeSolidKillInitializer", true);

    KeyValues* updaters = emitter->FindKey("updaters", true);
    updaters->FindKey("DmeRollUpdater", true);
    updaters->FindKey("DmeColorUpdater", true);
    KeyValues* cosine = updaters->FindKey("DmeAlphaCosineUpdater", true);
    // The same length as the cosine fade in ComputeFade.
    cosine->SetFloat("duration", m_FadeEndTime - m_FadeStartTime);
    updaters->FindKey("DmeColorDynamicLightUpdater", true);
    KeyValues* smoke = updaters->FindKey("DmeSmokeGrenadeUpdater", true);
    placeGrid(smoke);
    smoke->SetFloat("radiusExpandTime", kExpandTime);
    smoke->SetFloat("cutoffFraction", kCutoffFraction);

    ToolFramework_PostMessage(0, message);
    // The message was allocated here and is released here once it has been posted.
    message->Destroy();
}
