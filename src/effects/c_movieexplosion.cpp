/*
 * Simulates and draws a fireball made of moving emitters and the short-lived particles they shed.
 * Creation on the client leads to Start, which registers the effect and launches the emitters.
 * Update then moves them and spawns particles, StepParticles ages and moves those, and
 * DrawParticles draws them with the shared brightness. A non-null m_pParticleMgr marks the effect
 * as running, and Update does nothing without it.
 */
#include "effects/c_movieexplosion.h"

#include <cmath>

#include "effects/c_entityparticletrail.h"
#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "entities/networkedfactory.h"
#include "frame/clientutil.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_MovieExplosion)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_MovieExplosionClass("MovieExplosion", &C_MovieExplosion::CreateNetworked, nullptr,
                                    &DT_MovieExplosion::g_RecvTable);

constexpr float kBrightnessRate = 1.0471967f;  // pi / 3: one rise and fall over the three seconds
constexpr float kEmitterSpeed = 200.0f;
constexpr float kEmitterDrag = 0.9f;      // per update, whatever its length
constexpr float kParticleSpread = 20.0f;  // units/s either way
constexpr float kInheritedSpeed = 0.2f;   // of the emitter's velocity
constexpr float kParticleHalfSize = 10.0f;

}  // namespace

IClientNetworkable* C_MovieExplosion::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_MovieExplosion>(entityIndex, serial);
}

NetClassEntry* C_MovieExplosion::GetNetClassEntry() { return &g_MovieExplosionClass; }

C_MovieExplosion::C_MovieExplosion() {
    // The interval of -1 must not reach the spawn loop in Update, where it would add time instead
    // of using it up. The null manager keeps Update out until Start has set real intervals.
    for (Emitter& e : m_Emitters) {
        e.m_Lifetime = -1.0f;
        e.m_NextSpawnTime = 0.0f;
    }
}

C_MovieExplosion::~C_MovieExplosion() {
    // OnEffectRemoved clears the pointer when the manager lets go first, so removal is not asked
    // for twice.
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
    m_pParticleMgr = nullptr;
}

void C_MovieExplosion::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
}

void C_MovieExplosion::Start(CParticleMgr* particleMgr, IPrototypeArgAccess*) {
    // A missing manager or a refused effect leaves m_pParticleMgr as it was, so an effect not yet
    // started stays idle.
    if (!particleMgr || !particleMgr->AddEffect(&m_ParticleEffect, this)) return;
    const Vector& origin = GetWorldPosition();
    for (Emitter& e : m_Emitters) {
        Vector direction;
        direction.SetRandom(-1.0f, 1.0f);
        // Each component is random on its own, between -200 and 200, and the direction is not
        // normalised, so emitters differ in speed as well as heading.
        e.m_Velocity = direction * kEmitterSpeed;
        e.m_Pos = origin;
        e.m_Lifetime = kEmitInterval;
        e.m_NextSpawnTime = 0.0f;
    }
    m_EmitterTime = 0.0f;
    m_iFireballMaterial = particleMgr->FindParticleMaterial("particle/particle_sphere");
    m_pParticleMgr = particleMgr;
}

void C_MovieExplosion::Update(float dt) {
    if (!m_pParticleMgr) return;
    // A bad frame time would leave the timers unable to count down.
    if (!(dt >= 0.0f) || !std::isfinite(dt)) return;
    m_EmitterTime += dt;
    // Stops emitters and spawning after three seconds and keeps the last brightness. Particles
    // already alive are still aged by StepParticles.
    if (m_EmitterTime > kLifetime) return;
    m_flBrightness = std::sin(m_EmitterTime * kBrightnessRate);

    for (Emitter& e : m_Emitters) {
        e.m_Pos = e.m_Pos + e.m_Velocity * dt;
        e.m_Velocity = e.m_Velocity * kEmitterDrag;
        // Spends the frame's time on spawn intervals and carries the rest over. With dt = 0.1, an
        // interval of 0.0667 and a timer at 0, particles appear at once and after 0.0667, and the
        // 0.0333 left over shortens the next wait to 0.0333.
        float left = dt;
        while (left >= e.m_NextSpawnTime) {
            left -= e.m_NextSpawnTime;
            e.m_NextSpawnTime = e.m_Lifetime;
            auto* p = static_cast<MovieExplosionParticle*>(m_ParticleEffect.AddParticle(
                static_cast<int32_t>(sizeof(MovieExplosionParticle)), m_iFireballMaterial));
            if (!p) {
                // The budget is spent: the rest of this update's particles
                // are dropped rather than owed to the next one.
                left = 0.0f;
                break;
            }
            p->m_Pos = e.m_Pos;
            // Uses the velocity after this update's drag. An emitter x speed of 180 contributes
            // 36, so the particle gets between 16 and 56.
            p->m_vVelocity.x = (UnitRandom() * 2.0f * kParticleSpread - kParticleSpread) + kInheritedSpeed * e.m_Velocity.x;
            p->m_vVelocity.y = (UnitRandom() * 2.0f * kParticleSpread - kParticleSpread) + kInheritedSpeed * e.m_Velocity.y;
            p->m_vVelocity.z = (UnitRandom() * 2.0f * kParticleSpread - kParticleSpread) + kInheritedSpeed * e.m_Velocity.z;
            p->m_flAge = 0.0f;
        }
        e.m_NextSpawnTime -= left;
    }
}

void C_MovieExplosion::StepParticles(CParticleSimulateIterator* iterator) {
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<MovieExplosionParticle*>(it);
        p->m_flAge += dt;
        if (p->m_flAge > kParticleLifetime) {
            // The continue matters: a removed particle must not be moved below.
            iterator->RemoveParticle(p);
            continue;
        }
        p->m_Pos = p->m_Pos + p->m_vVelocity * dt;
    }
}

void C_MovieExplosion::DrawParticles(CParticleRenderIterator* iterator) {
    const Matrix4x4& modelView = iterator->GetModelView();
    for (Particle* it = iterator->GetFirst(); it;) {
        const auto* p = static_cast<const MovieExplosionParticle*>(it);
        // Half a sine wave over the one-second life: 0 at birth, 1 at half a second, near 0 at the
        // end. At age 0.25, s is about 0.71, giving an orange of (0.71, 0.35, 0). The quad's size
        // does not change.
        const float s = std::sin(p->m_flAge * particles::kPiFiveDecimals);
        const Vector view = TransformParticlePoint(modelView, p->m_Pos);
        DrawParticleQuadColorSize(*iterator->GetParticleDraw(), view, Vector(s, s * 0.5f, 0.0f), s * m_flBrightness,
                                  kParticleHalfSize);
        // Advancing also hands over the sort key of the particle just drawn, so it has to wait
        // until the view depth is known.
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
