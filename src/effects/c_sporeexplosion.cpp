/*
 * Runs two networked spore effects. The explosion lists its binding with the particle manager,
 * makes a SporeEffect emitter and lets a spawn timer decide how many bursts an update adds; the
 * emitter shapes their motion and glow through its ramp methods. Entity and emitter hold raw
 * pointers to each other, and whichever is destroyed first clears the other's. The trail has no
 * emitter: it adds particles to its own binding, steps and draws them itself, and places them
 * relative to an attachment transform that its update refreshes.
 */
#include "effects/c_sporeexplosion.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "effects/c_entityparticletrail.h"
#include "effects/clientsideeffects.h"
#include "effects/particlemgr.h"
#include "entities/networkedfactory.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/viewvectors.h"

// Default 512 units. The comparison in the explosion's Update is inclusive, so a camera exactly at
// this distance already gets the half rate.
ConVar cl_sporeclipdistance("cl_sporeclipdistance", "512", 0x4008);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The receive tables write straight into the object at these byte offsets. The classes have
// virtual methods and so are not standard layout, which is why the offsetof warning is silenced
// around them.
#define EXPLOSION_FIELD(field) static_cast<int32_t>(offsetof(C_SporeExplosion, field))
#define TRAIL_FIELD(field) static_cast<int32_t>(offsetof(C_SporeTrail, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_SporeExplosion)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_flSpawnRate", EXPLOSION_FIELD(m_flSpawnRate)),
    NetProp_Float("m_flParticleLifetime", EXPLOSION_FIELD(m_flParticleLifetime)),
    NetProp_Float("m_flStartSize", EXPLOSION_FIELD(m_flStartSize)),
    NetProp_Float("m_flEndSize", EXPLOSION_FIELD(m_flEndSize)),
    NetProp_Float("m_flSpawnRadius", EXPLOSION_FIELD(m_flSpawnRadius)),
    NetProp_Int("m_bEmit", EXPLOSION_FIELD(m_bEmit), 1),
    NetProp_Int("m_bDontRemove", EXPLOSION_FIELD(m_bDontRemove), 1),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_SporeTrail)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_flSpawnRate", TRAIL_FIELD(m_flSpawnRate)),
    NetProp_Vector("m_vecEndColor", TRAIL_FIELD(m_vecEndColor)),
    NetProp_Float("m_flParticleLifetime", TRAIL_FIELD(m_flParticleLifetime)),
    NetProp_Float("m_flStartSize", TRAIL_FIELD(m_flStartSize)),
    NetProp_Float("m_flEndSize", TRAIL_FIELD(m_flEndSize)),
    NetProp_Float("m_flSpawnRadius", TRAIL_FIELD(m_flSpawnRadius)),
    NetProp_Int("m_bEmit", TRAIL_FIELD(m_bEmit), 1),
END_NET_RECV_TABLE()
// clang-format on

#undef EXPLOSION_FIELD
#undef TRAIL_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_SporeExplosionClass("SporeExplosion", &C_SporeExplosion::CreateNetworked, nullptr,
                                    &DT_SporeExplosion::g_RecvTable);
NetClassEntry g_SporeTrailClass("SporeTrail", &C_SporeTrail::CreateNetworked, nullptr, &DT_SporeTrail::g_RecvTable);

constexpr uint8_t kSporeColour[3] = {225, 140, 64};

void SetSporeColour(SimpleParticle* p) {
    for (int32_t i = 0; i < 3; ++i) p->m_uchColor[i] = kSporeColour[i];
}

}  // namespace

// ============================================================================
// The explosion's emitter
// ============================================================================

SporeEffect* SporeEffect::Create(const char* debugName, C_SporeExplosion* owner) {
    SporeEffect* effect = new SporeEffect(debugName, owner);
    // Nobody holds a counted reference, so the returned pointer is only good until the emitter is
    // deleted; the destructor below is what tells the owner.
    effect->SetDeleteWhenUnreferenced(true);
    return effect;
}

SporeEffect::~SporeEffect() {
    // The owner may already point at a newer emitter, so its pointer is cleared only when it still
    // names this one.
    if (m_pOwner && m_pOwner->m_pSporeEffect == this) m_pOwner->m_pSporeEffect = nullptr;
}

// Half a sine wave over the life: zero at birth and death, full at the middle. A start alpha of
// 128 peaks at 128 / 255, about 0.5.
float SporeEffect::RampAlpha(const SimpleParticle* p) {
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    return std::sin(MATH_PI * t) * static_cast<float>(p->m_uchStartAlpha) / 255.0f;
}

void SporeEffect::RampVelocity(SimpleParticle* p, float dt) {
    Vector direction = p->m_vecVelocity;
    // Normalizing yields the speed and leaves a unit direction, so the swirl bends the path
    // without changing how fast the particle goes.
    const float speed = Vector_NormalizeInline(direction);
    Vector swirl;
    swirl.SetRandom(-0.5f, 0.5f);
    direction = direction + swirl;
    Vector_NormalizeInline(direction);
    // The speed is not clamped at zero. The launch speeds in AddParticles fit this: the slowest
    // spore starts at 128 and lives 2 s, the slowest puff at 64 and lives 1 s, so each only just
    // comes to rest as it dies.
    p->m_vecVelocity = direction * (speed - 64.0f * dt);
}

const Vector& SporeEffect::RampColour(const SimpleParticle* p) {
    // One shared result: the returned reference is overwritten by the next call, so a caller must
    // use or copy it before asking again.
    static Vector s_Colour;
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    // The first division scales the alpha to 0..1, the second the colour bytes. At mid-life with a
    // start alpha of 255, a red of 225 gives about 0.88.
    const float glow = std::sin(MATH_PI * t) * static_cast<float>(p->m_uchStartAlpha) / 255.0f / 255.0f;
    s_Colour = Vector(p->m_uchColor[0] * glow, p->m_uchColor[1] * glow, p->m_uchColor[2] * glow);
    return s_Colour;
}

// ============================================================================
// Spore explosion
// ============================================================================

IClientNetworkable* C_SporeExplosion::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SporeExplosion>(entityIndex, serial);
}

NetClassEntry* C_SporeExplosion::GetNetClassEntry() { return &g_SporeExplosionClass; }

C_SporeExplosion::~C_SporeExplosion() {
    // The emitter is the manager's: it lives on with its particles.
    if (m_pSporeEffect) m_pSporeEffect->ForgetOwner();
    m_pSporeEffect = nullptr;
    // The flag is set by a successful Start and cleared by OnEffectRemoved, so a binding that was
    // never listed, or is no longer listed, is not removed here.
    if (m_bListed) ParticleMgr()->RemoveEffectBits(&m_ParticleEffect);
}

// Puts the full rate in force and restarts the timer. If the camera is far away, the next Update
// sees the two rates equal and halves it again.
void C_SporeExplosion::ResetRate() {
    m_flPreviousSpawnRate = m_flSpawnRate;
    m_SpawnTimer.Init(CParticleSpawnTimer::IntervalForRate(m_flSpawnRate), 0.0f);
}

void C_SporeExplosion::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) {
        ResetRate();
        Start(ParticleMgr(), nullptr);
    } else if (m_bEmit) {
        ResetRate();
    }
    // The flag can change with any update, and the emitter may be gone by then. A replacement
    // picks the flag up in CreateSporeEffect instead.
    if (m_pSporeEffect) m_pSporeEffect->SetKeepWhenEmpty(m_bDontRemove != 0);
}

void C_SporeExplosion::Start(CParticleMgr* particleMgr, IPrototypeArgAccess*) {
    // When listing fails, m_bListed stays false, and that keeps AddParticles from making an
    // emitter later on.
    if (!particleMgr || !particleMgr->AddEffect(&m_ParticleEffect, this)) return;
    m_bListed = true;
    CreateSporeEffect();
}

bool C_SporeExplosion::CreateSporeEffect() {
    if (!m_bListed) return false;
    m_pSporeEffect = SporeEffect::Create("C_SporeExplosion", this);
    if (!m_pSporeEffect) return false;
    m_hMaterial = m_pSporeEffect->FindParticleMaterial("particle/fire");
    m_pSporeEffect->SetSortOrigin(GetWorldPosition());
    m_pSporeEffect->SetNearFadeRange(64.0f, 128.0f);
    m_pSporeEffect->SetKeepWhenEmpty(m_bDontRemove != 0);
    return true;
}

void C_SporeExplosion::Update(float dt) {
    if (!m_bEmit) return;
    PROFILE_SCOPE("C_SporeExplosion::Update", kParticleEffectBudgetGroup);
    const float distance = View_MainOrigin().DistanceFrom(GetWorldPosition());
    if (distance >= cl_sporeclipdistance.GetFloat()) {
        // Equal rates mean the full rate is in force, so the timer is changed once on crossing the
        // distance and not on each far update. With 32 bursts a second, the first far update sets
        // 16; the next finds 16 against 32 and leaves it.
        if (m_flPreviousSpawnRate == m_flSpawnRate) {
            m_flPreviousSpawnRate = m_flSpawnRate * 0.5f;
            m_SpawnTimer.SetRate(m_flPreviousSpawnRate);
        }
    } else if (m_flPreviousSpawnRate != m_flSpawnRate) {
        m_flPreviousSpawnRate = m_flSpawnRate;
        m_SpawnTimer.SetRate(m_flPreviousSpawnRate);
    }
    m_SpawnTimer.BeginUpdate(dt);
    while (m_SpawnTimer.NextEvent()) AddParticles();
}

void C_SporeExplosion::AddParticles() {
    // The manager deletes an emptied emitter that is not kept: emission
    // that resumes afterwards gets a new one.
    if (!m_pSporeEffect && !CreateSporeEffect()) return;
    const Vector origin = GetWorldPosition();
    Vector forward;
    QAngle_ToBasis(GetWorldRotation(), &forward, nullptr, nullptr);

    for (int32_t i = 0; i < 4; ++i) {
        SimpleParticle* p = m_pSporeEffect->AddBasicParticle(m_hMaterial, origin + RandomVectorInRange(-m_flSpawnRadius, m_flSpawnRadius));
        // A refused particle ends the whole burst, puff included.
        if (!p) return;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = 2.0f;
        p->m_flRoll = 0.0f;
        p->m_flRollDelta = 0.0f;
        SetSporeColour(p);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(128, 255));
        p->m_uchEndAlpha = 0;
        p->m_uchStartSize = static_cast<uint8_t>(EngineRandomInt(1, 2));
        p->m_uchEndSize = 1;
        p->m_vecVelocity = forward * EngineRandomFloat(128.0f, 256.0f);
    }

    const PMaterialHandle puffMaterial = m_pSporeEffect->FindParticleMaterial("particle/particle_noisesphere");
    // The puff starts within half the spores' radius: with the default 32, up to 16 units from the
    // origin on each axis.
    SimpleParticle* p =
        m_pSporeEffect->AddBasicParticle(puffMaterial, origin + RandomVectorInRange(-m_flSpawnRadius * 0.5f, m_flSpawnRadius * 0.5f));
    if (!p) return;
    p->m_flLifetime = 0.0f;
    p->m_flDieTime = 1.0f;
    p->m_flRoll = EngineRandomFloat(0.0f, 360.0f);
    p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    SetSporeColour(p);
    p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(32, 64));
    p->m_uchEndAlpha = 0;
    // The networked sizes are floats while a particle stores bytes, hence the conversion.
    p->m_uchStartSize = ByteTruncNaNToZero(m_flStartSize);
    p->m_uchEndSize = ByteTruncNaNToZero(m_flEndSize);
    p->m_vecVelocity = forward * EngineRandomFloat(64.0f, 128.0f);
}

// ============================================================================
// Spore trail
// ============================================================================

IClientNetworkable* C_SporeTrail::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SporeTrail>(entityIndex, serial);
}

NetClassEntry* C_SporeTrail::GetNetClassEntry() { return &g_SporeTrailClass; }

C_SporeTrail::C_SporeTrail() {
    m_SpawnTimer.Init(0.2f, 0.0f);
    // Until an attachment has been found, the swarm is drawn through this transform, so it has to
    // be valid from the start.
    Matrix4x4_SetIdentity(m_mAttachmentTransform);
}

C_SporeTrail::~C_SporeTrail() {
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
}

void C_SporeTrail::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr());
}

// The manager pointer is stored only after listing succeeds, so it also serves as the listed flag:
// Update adds nothing and the destructor removes nothing while it is null. The constructor's 0.2 s
// interval is replaced here by 1/64 s.
void C_SporeTrail::Start(CParticleMgr* particleMgr) {
    if (!particleMgr || !particleMgr->AddEffect(&m_ParticleEffect, this)) return;
    m_hMaterial = particleMgr->FindParticleMaterial("particle/particle_noisesphere");
    m_pParticleMgr = particleMgr;
    m_SpawnTimer.Init(kSpawnInterval, 0.0f);
}

void C_SporeTrail::GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) {
    // Without a parent or its attachment, the base class answers and the stored transform stays as
    // it was, so the swarm keeps its last space.
    if (!parent || !parent->GetAttachmentPose(1, origin, angles)) {
        C_BaseParticleEntity::GetAttachedOriginAndAngles(parent, origin, angles);
        return;
    }
    m_mAttachmentTransform.SetFromAnglesAndOrigin(origin, angles);
}

void C_SporeTrail::Update(float dt) {
    if (!m_pParticleMgr || !m_bEmit) return;
    // The swarm follows the attachment as it is now.
    if (C_BaseEntity* parent = GetHierarchyParent()) {
        Vector origin;
        QAngle angles;
        // Called for its side effect on m_mAttachmentTransform; the origin and angles themselves
        // are not used.
        GetAttachedOriginAndAngles(parent, origin, angles);
    }
    m_SpawnTimer.BeginUpdate(dt);
    while (m_SpawnTimer.NextEvent()) {
        Vector at;
        // Local to the attachment, not world space. With speeds up to 8 units/s and a life of 0.5
        // s, a spore drifts at most 4 more units, so it stays within about 8 per axis.
        at.SetRandom(-4.0f, 4.0f);
        auto* p = static_cast<SimpleParticle*>(
            m_ParticleEffect.AddParticle(static_cast<int32_t>(sizeof(SimpleParticle)), m_hMaterial));
        // Goes on rather than stopping, so the events due in this update are still taken from the
        // timer.
        if (!p) continue;
        // Clears only the fields that SimpleParticle adds; the Particle base stays as AddParticle
        // returned it.
        std::memset(reinterpret_cast<uint8_t*>(p) + sizeof(Particle), 0, sizeof(SimpleParticle) - sizeof(Particle));
        p->m_Pos = at;
        p->m_flLifetime = 0.0f;
        // At 64 spores a second, this life keeps about 32 of them alive at once.
        p->m_flDieTime = 0.5f;
        p->m_vecVelocity.SetRandom(-8.0f, 8.0f);
        SetSporeColour(p);
        p->m_uchStartAlpha = static_cast<uint8_t>(EngineRandomInt(64, 128));
        p->m_uchEndAlpha = 0;
        p->m_uchStartSize = 1;
        p->m_uchEndSize = 1;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-2.0f, 2.0f);
    }
}

// Combines the camera's matrix with the attachment's, so that one transform takes a spore from
// attachment space to view space.
void C_SporeTrail::PrepareDrawPass(const Matrix4x4& modelView) {
    // Particle positions are in the attachment's space.
    if (m_pParticleMgr) Matrix4x4_Multiply(modelView, m_mAttachmentTransform, m_pParticleMgr->ModelView());
}

void C_SporeTrail::StepParticles(CParticleSimulateIterator* iterator) {
    // A hidden swarm is frozen: its particles keep place and age.
    if (!m_bEmit) return;
    const float dt = iterator->GetTimeDelta();
    for (Particle* it = iterator->GetFirst(); it; it = iterator->GetNext()) {
        auto* p = static_cast<SimpleParticle*>(it);
        p->m_Pos = p->m_Pos + p->m_vecVelocity * dt;
        p->m_flLifetime += dt;
        // Removal goes through the iterator that is walking the list, and the particle is not
        // touched afterwards.
        if (p->m_flLifetime >= p->m_flDieTime) iterator->RemoveParticle(p);
    }
}

void C_SporeTrail::DrawParticles(CParticleRenderIterator* iterator) {
    if (!m_bEmit) return;
    const Matrix4x4& modelView = iterator->GetModelView();
    const Vector white(1.0f, 1.0f, 1.0f);
    for (Particle* it = iterator->GetFirst(); it;) {
        const Vector view = TransformParticlePoint(modelView, it->m_Pos);
        DrawParticleQuadColorSize(*iterator->GetParticleDraw(), view, white, 1.0f, 4.0f);
        // The step sits here and not in the loop header because the iterator wants the sort key of
        // the particle just drawn, and that depth is known only after the transform.
        it = iterator->GetNext(ParticleSortKey(view.z));
    }
}
