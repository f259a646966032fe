/*
 * Grows a networked fire over nearby surfaces and draws its flames. On creation, OnDataChanged
 * hands the particle manager to Start, which lists the effect and resets the growth state; without
 * a manager Update does nothing. Update then runs Spread at a fixed interval to add fire points,
 * and keeps a separate timer per point for sending up flames. StepParticles ages and moves those
 * flames, and DrawParticles works out their colour and opacity from the same age.
 */
#include "effects/c_particlefire.h"

#include <cmath>
#include <cstddef>

#include "effects/c_entityparticletrail.h"
#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "engine/enginetrace.h"
#include "entities/bullets.h"
#include "entities/networkedfactory.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FIRE_FIELD(field) static_cast<int32_t>(offsetof(C_ParticleFire, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_ParticleFire)
    NetProp_Vector("m_vOrigin", FIRE_FIELD(m_vOrigin)),
    NetProp_Vector("m_vDirection", FIRE_FIELD(m_vDirection)),
END_NET_RECV_TABLE()
// clang-format on

#undef FIRE_FIELD
#pragma GCC diagnostic pop

namespace firetables {
// The order matters: bits 0, 1 and 2 of the index choose the sign of x, y and z, so 7 - n flips
// all three. Spread relies on this to find the way back to a parent point.
const Vector kDirections[kNumDirections] = {
    Vector(-1, -1, -1), Vector(1, -1, -1), Vector(-1, 1, -1), Vector(1, 1, -1),
    Vector(-1, -1, 1),  Vector(1, -1, 1),  Vector(-1, 1, 1),  Vector(1, 1, 1),
};
const Vector kRamps[kNumRamps][2] = {
    {Vector(1.0f, 0.0f, 0.0f), Vector(1.0f, 1.0f, 0.0f)},
    {Vector(0.5f, 0.5f, 0.0f), Vector(0.0f, 0.0f, 0.0f)},
};
}  // namespace firetables

namespace {

NetClassEntry g_ParticleFireClass("CParticleFire", &C_ParticleFire::CreateNetworked, nullptr,
                                  &DT_ParticleFire::g_RecvTable);

constexpr float kHalfPiFiveDecimals = 1.570795f;
constexpr float kRiseSpread = 7.5f;  // units of random rise on each axis

}  // namespace

IClientNetworkable* C_ParticleFire::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_ParticleFire>(entityIndex, serial);
}

NetClassEntry* C_ParticleFire::GetNetClassEntry() { return &g_ParticleFireClass; }

C_ParticleFire::C_ParticleFire() {
    for (FirePoint& point : m_FirePoints) {
        point = FirePoint{};
        // Update reads entries below m_nFirePoints, and AddPoint gives an entry a positive
        // interval before it counts. The emission loop needs that to end.
        point.m_Lifetime = -1.0f;
        point.m_NextSpawnTime = 0.0f;
    }
}

C_ParticleFire::~C_ParticleFire() {
    // OnEffectRemoved clears the pointer, so an effect the manager has already dropped is not
    // removed a second time.
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
    m_pParticleMgr = nullptr;
}

void C_ParticleFire::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
}

void C_ParticleFire::Start(CParticleMgr* particleMgr, IPrototypeArgAccess*) {
    if (!particleMgr) return;
    m_pParticleMgr = particleMgr;
    particleMgr->AddEffect(&m_ParticleEffect, this);
    m_MaterialHandle = particleMgr->FindParticleMaterial("particle/particle_fire");
    m_nFirePoints = 0;
    m_SpreadInterval = kSpreadInterval;
    // Zero makes the first spread step due on the next Update.
    m_SpreadTimer = 0.0f;
}

// Without the trace interface the count is 0, which Spread takes for open space, so no point is
// added.
int32_t C_ParticleFire::SolidCorners(const Vector& p) {
    if (!g_pEngineTrace) return 0;
    int32_t solid = 0;
    for (const Vector& d : firetables::kDirections)
        if (g_pEngineTrace->GetPointContents(p + d * firetables::kSpreadDistance, nullptr) & kContentsSolid)
            ++solid;
    return solid;
}

bool C_ParticleFire::AddPoint(const Vector& position, uint8_t testedMask) {
    if (m_nFirePoints >= kMaxFirePoints) return false;
    FirePoint& point = m_FirePoints[m_nFirePoints++];
    point.m_Pos = position;
    point.m_Lifetime = kEmitInterval;
    point.m_NextSpawnTime = 0.0f;
    point.m_DirectionsTested = testedMask;
    return true;
}

void C_ParticleFire::Spread() {
    if (m_nFirePoints == 0) {
        TraceResult tr;
        Trace_Line(m_vOrigin, m_vOrigin + m_vDirection * kFirstRayLength, kFirstRayMask, nullptr, 0, &tr);
        // A miss adds nothing, so the count stays 0 and the next spread step casts the ray again.
        if (tr.fraction < 1.0f) AddPoint(tr.endpos + tr.planeNormal * firetables::kPointOffset, 0);
        return;
    }

    bool found = false;
    Vector candidate;
    uint8_t candidateMask = 0;
    // The loop runs through all its attempts instead of stopping at a hit, so the last candidate
    // found is the one added. Each direction tested is marked on its source point and is not
    // tested from there again.
    for (int32_t attempt = 0; attempt < firetables::kSpreadAttempts; ++attempt) {
        FirePoint& from = m_FirePoints[Random_Int0To32767() % m_nFirePoints];
        const int32_t n = Random_Int0To32767() % firetables::kNumDirections;
        const uint8_t bit = static_cast<uint8_t>(1u << n);
        if (from.m_DirectionsTested & bit) continue;
        const Vector p = from.m_Pos + firetables::kDirections[n] * firetables::kSpreadDistance;
        const int32_t solid = SolidCorners(p);
        from.m_DirectionsTested |= bit;
        // All corners solid: buried; none: in the open. Either way no surface.
        if (solid == 0 || solid == firetables::kNumDirections) continue;
        found = true;
        candidate = p;
        // The new point starts with the direction back to its parent marked as tried. For n = 1,
        // (1, -1, -1), that is bit 6, (-1, 1, 1).
        candidateMask = static_cast<uint8_t>(1u << (firetables::kNumDirections - 1 - n));
    }
    if (found) AddPoint(candidate, candidateMask);
}

void C_ParticleFire::Update(float dt) {
    if (!m_pParticleMgr) return;
    if (!(dt >= 0.0f) || !std::isfinite(dt)) return;

    // Each step adds at most one point, so the count is checked per step.
    float left = dt;
    // With a timer of 0 and dt = 0.1, steps run at 0 and 0.067 seconds; the 0.033 left over then
    // shortens the next wait.
    while (m_nFirePoints < kMaxFirePoints && left >= m_SpreadTimer) {
        left -= m_SpreadTimer;
        m_SpreadTimer = m_SpreadInterval;
        Spread();
    }
    // Once the points are full the loop can stop with more time left than the timer holds, so the
    // timer is left alone.
    if (m_nFirePoints < kMaxFirePoints) m_SpreadTimer -= left;

    for (int32_t i = 0; i < m_nFirePoints; ++i) {
        FirePoint& point = m_FirePoints[i];
        float remaining = dt;
        while (remaining >= point.m_NextSpawnTime) {
            remaining -= point.m_NextSpawnTime;
            point.m_NextSpawnTime = point.m_Lifetime;
            auto* p = static_cast<FireParticle*>(
                m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(FireParticle)), m_MaterialHandle));
            // The timer was already reset, so after a failed allocation this point waits a full
            // interval before trying again.
            if (!p) {
                remaining = 0.0f;
                break;
            }
            p->m_StartPos = point.m_Pos;
            p->m_Pos = point.m_Pos;
            p->m_Direction.x = UnitRandom() * kRiseSpread;
            p->m_Direction.y = UnitRandom() * kRiseSpread;
            p->m_Direction.z = UnitRandom() * kRiseSpread + firetables::kRiseSpeed;
            p->m_iRamp = static_cast<uint8_t>(Random_Int0To32767() & 1);
            p->m_Lifetime = 0.0f;
        }
        point.m_NextSpawnTime -= remaining;
    }
}

void C_ParticleFire::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<FireParticle*>(it);
        p->m_Lifetime += dt;
        if (p->m_Lifetime > kParticleLifetime) {
            iterator->RemoveParticle(p);
            continue;
        }
        // Eases the rise from 0 to 1 over the two-second life: 0 at birth, 0.5 at one second, 1 at
        // two. The position is worked out from the start point each time, so no error builds up.
        const float f = 1.0f - (std::cos(p->m_Lifetime * kHalfPiFiveDecimals) + 1.0f) * 0.5f;
        p->m_Pos = p->m_StartPos + p->m_Direction * f;
    }
}

void C_ParticleFire::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const FireParticle*>(it);
        const float f = 1.0f - (std::cos(p->m_Lifetime * kHalfPiFiveDecimals) + 1.0f) * 0.5f;
        const Vector* ramp = firetables::kRamps[p->m_iRamp & 1];
        const Vector colour = ramp[0] + (ramp[1] - ramp[0]) * f;
        // Runs at twice the rate of f, so opacity climbs from 0 to 1 at one second and is back to
        // 0 at two, when the flame is removed.
        const float alpha = 1.0f - (std::cos(p->m_Lifetime * particles::kPiFiveDecimals) + 1.0f) * 0.5f;
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        DrawParticleQuadColorSize(*iterator->GetParticleDraw(), view, colour, alpha,
                                  firetables::kParticleHalfSize);
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
