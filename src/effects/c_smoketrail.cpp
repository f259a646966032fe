/*
 * Turns networked trail entities into client particles: drifting smoke, a rocket's flare, smoke
 * and embers, and a fire trail. Receive tables name the fields that server values go into. The
 * creation update then calls Start, which registers with the particle manager, creates emitters
 * and looks up materials, and Update adds particles from then on. Smoke is paced by a spawn timer,
 * rocket smoke and flames by the distance moved since m_vecLastPosition, so Start has to set that
 * before the first Update. The ramp functions later fade and turn the smoke particles. While tools
 * record, the smoke trail also describes itself to them.
 */
#include "effects/c_smoketrail.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "animation/c_baseanimating.h"
#include "effects/clientsideeffects.h"
#include "effects/particleemitters.h"
#include "effects/particlemgr.h"
#include "entities/networkedfactory.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "frame/toolframework.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "math/mathlib.h"
#include "plinth/profile.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Byte offsets tell a receive table where in the entity a value belongs, so a table must use the
// macro of its own class. These classes have virtual functions, for which offsetof is only
// conditionally supported; that is why the warning is switched off around the tables.
#define SMOKE_FIELD(field) static_cast<int32_t>(offsetof(C_SmokeTrail, field))
#define ROCKET_FIELD(field) static_cast<int32_t>(offsetof(C_RocketTrail, field))
#define FIRE_FIELD(field) static_cast<int32_t>(offsetof(C_FireTrail, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_SmokeTrail)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_SpawnRate", SMOKE_FIELD(m_SpawnRate)),
    NetProp_Vector("m_StartColor", SMOKE_FIELD(m_StartColor)),
    NetProp_Vector("m_EndColor", SMOKE_FIELD(m_EndColor)),
    NetProp_Float("m_ParticleLifetime", SMOKE_FIELD(m_ParticleLifetime)),
    NetProp_Float("m_StopEmitTime", SMOKE_FIELD(m_StopEmitTime)),
    NetProp_Float("m_MinSpeed", SMOKE_FIELD(m_MinSpeed)),
    NetProp_Float("m_MaxSpeed", SMOKE_FIELD(m_MaxSpeed)),
    NetProp_Float("m_MinDirectedSpeed", SMOKE_FIELD(m_MinDirectedSpeed)),
    NetProp_Float("m_MaxDirectedSpeed", SMOKE_FIELD(m_MaxDirectedSpeed)),
    NetProp_Float("m_StartSize", SMOKE_FIELD(m_StartSize)),
    NetProp_Float("m_EndSize", SMOKE_FIELD(m_EndSize)),
    NetProp_Float("m_SpawnRadius", SMOKE_FIELD(m_SpawnRadius)),
    NetProp_Int("m_bEmit", SMOKE_FIELD(m_bEmit), 1),
    NetProp_Int("m_nAttachment", SMOKE_FIELD(m_nAttachment), 4),
    NetProp_Float("m_Opacity", SMOKE_FIELD(m_Opacity)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_RocketTrail)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Float("m_SpawnRate", ROCKET_FIELD(m_SpawnRate)),
    NetProp_Vector("m_StartColor", ROCKET_FIELD(m_StartColor)),
    NetProp_Vector("m_EndColor", ROCKET_FIELD(m_EndColor)),
    NetProp_Float("m_ParticleLifetime", ROCKET_FIELD(m_ParticleLifetime)),
    NetProp_Float("m_StopEmitTime", ROCKET_FIELD(m_StopEmitTime)),
    NetProp_Float("m_MinSpeed", ROCKET_FIELD(m_MinSpeed)),
    NetProp_Float("m_MaxSpeed", ROCKET_FIELD(m_MaxSpeed)),
    NetProp_Float("m_StartSize", ROCKET_FIELD(m_StartSize)),
    NetProp_Float("m_EndSize", ROCKET_FIELD(m_EndSize)),
    NetProp_Float("m_SpawnRadius", ROCKET_FIELD(m_SpawnRadius)),
    NetProp_Int("m_bEmit", ROCKET_FIELD(m_bEmit), 1),
    NetProp_Int("m_nAttachment", ROCKET_FIELD(m_nAttachment), 4),
    NetProp_Float("m_Opacity", ROCKET_FIELD(m_Opacity)),
    NetProp_Int("m_bDamaged", ROCKET_FIELD(m_bDamaged), 1),
    NetProp_Float("m_flFlareScale", ROCKET_FIELD(m_flFlareScale)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_FireTrail)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
    NetProp_Int("m_nAttachment", FIRE_FIELD(m_nAttachment), 4),
    NetProp_Float("m_flLifetime", FIRE_FIELD(m_flLifetime)),
END_NET_RECV_TABLE()
// clang-format on

#undef SMOKE_FIELD
#undef ROCKET_FIELD
#undef FIRE_FIELD
#pragma GCC diagnostic pop

namespace {

// Ties a network class name to the function that creates the entity and the table that fills it.
// GetNetClassEntry returns this same entry, so the two must stay paired per class.
NetClassEntry g_SmokeTrailClass("SmokeTrail", &C_SmokeTrail::CreateNetworked, nullptr, &DT_SmokeTrail::g_RecvTable);
NetClassEntry g_RocketTrailClass("RocketTrail", &C_RocketTrail::CreateNetworked, nullptr,
                                 &DT_RocketTrail::g_RecvTable);
NetClassEntry g_FireTrailClass("CFireTrail", &C_FireTrail::CreateNetworked, nullptr, &DT_FireTrail::g_RecvTable);

// Order matters: m_MaterialHandle[i] is looked up from entry i, and the tool recording uses entry
// 0 for its first emitter and entry 1 for its second.
constexpr const char* kSmokeMaterials[2] = {"particle/particle_smokegrenade",
                                            "particle/particle_noisesphere"};
// Roll speeds decay toward this magnitude and never below it.
constexpr float kMinRollSpeed = 0.5f;

}  // namespace

// ============================================================================
// Emitters
// ============================================================================

float SmokeRampAlpha(const SimpleParticle* p) {
    // A half sine over the particle's life: 0 at birth, the full start alpha at mid-life, 0 again
    // at death. With a start alpha of 128 the peak is 128 / 255, about 0.5. The end alpha plays no
    // part.
    const float t = ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime);
    return std::sin(MATH_PI * t) * static_cast<float>(p->m_uchStartAlpha) / 255.0f;
}

float SmokeRampRoll(SimpleParticle* p, float dt) {
    // The roll advances with the old speed before that speed decays, so the first step uses the
    // speed given at spawn.
    p->m_flRoll += dt * p->m_flRollDelta;
    // The speed loses 8 * dt of itself per call: at dt = 0.05 a speed of 5 becomes 3. Once its
    // magnitude falls under kMinRollSpeed it is set to that magnitude with its sign kept; exactly
    // 0 counts as negative and becomes -0.5.
    p->m_flRollDelta *= 1.0f - 8.0f * dt;
    // Smoke keeps turning slowly rather than stopping dead.
    if (std::fabs(p->m_flRollDelta) < kMinRollSpeed) p->m_flRollDelta = p->m_flRollDelta > 0.0f ? kMinRollSpeed : -kMinRollSpeed;
    return p->m_flRoll;
}

CSmartPtr<CSmokeParticle> CSmokeParticle::Create(const char* debugName) {
    CSmokeParticle* emitter = new CSmokeParticle(debugName);
    // Ownership passes to the references: with this flag set the emitter is deleted once nobody
    // refers to it, so callers hold the returned smart pointer and never delete the emitter
    // themselves.
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CSmokeParticle>(emitter);
}

float CSmokeParticle::RampAlpha(const SimpleParticle* p) { return SmokeRampAlpha(p); }
float CSmokeParticle::RampRoll(SimpleParticle* p, float dt) { return SmokeRampRoll(p, dt); }

const Vector& CSmokeParticle::RampColour(const SimpleParticle* p) {
    // The result is a reference to one object shared by all calls, and the next call overwrites
    // it. A caller that needs two colours at once must copy the first.
    static Vector s_Colour;
    // Fades the byte colour linearly to black and scales it to 0..1 in the same step. A channel of
    // 200 a quarter of the way through life gives 200 * 0.75 / 255, about 0.59.
    const float remaining = (1.0f - ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime)) / 255.0f;
    s_Colour = Vector(p->m_uchColor[0] * remaining, p->m_uchColor[1] * remaining, p->m_uchColor[2] * remaining);
    return s_Colour;
}

CSmartPtr<CRocketTrailParticle> CRocketTrailParticle::Create(const char* debugName) {
    CRocketTrailParticle* emitter = new CRocketTrailParticle(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CRocketTrailParticle>(emitter);
}

float CRocketTrailParticle::RampAlpha(const SimpleParticle* p) { return SmokeRampAlpha(p); }
float CRocketTrailParticle::RampRoll(SimpleParticle* p, float dt) { return SmokeRampRoll(p, dt); }

// ============================================================================
// The trail base
// ============================================================================

void C_ParticleTrail::GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) {
    // The attachment pose is used only when the parent is an animating entity, the index is above
    // 0 and the lookup succeeds. Every other case, a null parent included, falls through to the
    // base class placement.
    C_BaseAnimating* animating = parent ? parent->AsAnimating() : nullptr;
    if (animating && m_nAttachment > 0 && animating->GetAttachmentPose(m_nAttachment, origin, angles)) return;
    C_BaseParticleEntity::GetAttachedOriginAndAngles(parent, origin, angles);
}

void C_ParticleTrail::Start(CParticleMgr* particleMgr, IPrototypeArgAccess*) {
    // m_pParticleMgr is set only after the effect was added, so the destructors can take a
    // non-null pointer to mean there is a registration to undo. The derived Start methods carry on
    // with their own setup even when this returns early.
    if (!particleMgr || !particleMgr->AddEffect(&m_ParticleEffect, this)) return;
    m_pParticleMgr = particleMgr;
}

// ============================================================================
// Smoke trail
// ============================================================================

IClientNetworkable* C_SmokeTrail::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SmokeTrail>(entityIndex, serial);
}

NetClassEntry* C_SmokeTrail::GetNetClassEntry() { return &g_SmokeTrailClass; }

C_SmokeTrail::C_SmokeTrail() = default;

C_SmokeTrail::~C_SmokeTrail() {
    // An id of -1 means the tools were never told about this emitter. Otherwise they get a last
    // message that switches it off, and this has to happen while m_pSmokeEmitter still holds the
    // id.
    if (m_pSmokeEmitter && m_pSmokeEmitter->m_nToolParticleEffectId != -1 && ClientTools()->IsInRecordingMode()) {
        KeyValues* message = new KeyValues("ParticleSystem_ActivateEmitter");
        message->SetInt("id", m_pSmokeEmitter->m_nToolParticleEffectId);
        message->SetInt("emitter", 0);
        message->SetInt("active", 0);
        message->SetFloat("time", engineglobals::Now());
        ToolFramework_PostMessage(0, message);
        // The message still belongs to this code after posting, so it is destroyed here.
        message->Destroy();
    }
    // Undoes the AddEffect from Start, and is skipped when that never succeeded.
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
    m_pSmokeEmitter = nullptr;
}

void C_SmokeTrail::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    // Start runs for the creation update alone. Later updates change the networked fields that
    // Update reads but do not rebuild the emitter, its materials or the spawn timer.
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
}

void C_SmokeTrail::Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) {
    C_ParticleTrail::Start(particleMgr, args);
    m_pSmokeEmitter = CSmokeParticle::Create("smokeTrail");
    if (!m_pSmokeEmitter) return;
    m_pSmokeEmitter->SetSortOrigin(GetWorldPosition());
    m_pSmokeEmitter->SetNearFadeRange(64.0f, 128.0f);
    for (int32_t i = 0; i < 2; ++i) m_MaterialHandle[i] = m_pSmokeEmitter->FindParticleMaterial(kSmokeMaterials[i]);
    // The spawn interval is worked out from m_SpawnRate here, once; the rate must therefore have
    // arrived before Start runs.
    m_SpawnTimer.Init(CParticleSpawnTimer::IntervalForRate(m_SpawnRate), 0.0f);
}

bool C_SmokeTrail::IsEmittingNow() const {
    // A stop time of 0 means no end. Any other value is a point on the engine clock, not a
    // duration, and emission ends as soon as the clock reaches it.
    return m_bEmit && (m_StopEmitTime == 0.0f || m_StopEmitTime > engineglobals::Now());
}

void C_SmokeTrail::Update(float dt) {
    // Both early returns come before BeginUpdate, so time spent not emitting is never fed to the
    // spawn timer and causes no burst when emission resumes.
    if (!m_pSmokeEmitter || !m_bEmit) return;
    if (m_StopEmitTime != 0.0f && m_StopEmitTime <= engineglobals::Now()) return;
    PROFILE_SCOPE("C_SmokeTrail::Update", kParticleEffectBudgetGroup);

    const Vector velocity = GetWorldVelocity();
    // Steps back to where the entity was at the start of this update, assuming a constant
    // velocity, so that particles can be spread along the path instead of bunching at the current
    // position.
    const Vector start = GetWorldPosition() - velocity * dt;
    const Vector forward = QAngle_Forward(GetWorldRotation());
    // Each particle's start alpha is drawn from 75% to 125% of the opacity and then clamped to
    // 0..1. An opacity of 0.5 gives 0.375 to 0.625; one of 0.9 would reach 1.125 and is held at 1.
    const float startAlpha = 0.75f * m_Opacity;
    const float endAlpha = 1.25f * m_Opacity;
    const float largest = std::fmax(m_StartColor.x, std::fmax(m_StartColor.y, m_StartColor.z));

    m_SpawnTimer.BeginUpdate(dt);
    // One pass per particle that falls due within dt, so a single update may add none or several.
    while (m_SpawnTimer.NextEvent()) {
        const float remaining = m_SpawnTimer.Remaining();
        Vector offset = start + RandomVectorInRange(-m_SpawnRadius, m_SpawnRadius);
        // Moves the particle to where the entity was when it fell due. With dt = 0.1 and 0.04 s
        // remaining it lies 0.06 s along the path, which is 0.04 s behind the current position.
        offset = offset + velocity * (dt - remaining);
        SimpleParticle* p =
            m_pSmokeEmitter->AddBasicParticle(m_MaterialHandle[EngineRandomInt(0, 1)], offset);
        // A refused particle is skipped, not retried; its timer event is already used up.
        if (!p) continue;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = m_ParticleLifetime;
        // The components are drawn separately from a cube, so the speed can exceed m_MaxSpeed, by
        // up to a factor of about 1.73 in a corner.
        p->m_vecVelocity = RandomVectorInRange(-1.0f, 1.0f) * EngineRandomFloat(m_MinSpeed, m_MaxSpeed);
        p->m_vecVelocity =
            p->m_vecVelocity + forward * EngineRandomFloat(m_MinDirectedSpeed, m_MaxDirectedSpeed);

        // A black start colour has no largest component to scale by: it
        // stays black rather than turning into 0/0.
        const float e = EngineRandomFloat(-0.2f, 0.2f);
        // One random e serves all three channels, scaled by each channel's share of the largest,
        // so brightness varies while the hue holds until a channel clamps. For (0.5, 0.25, 0) and
        // e = 0.2 the shifts are 0.2, 0.1 and 0, giving (0.7, 0.35, 0).
        const float colour[3] = {m_StartColor.x, m_StartColor.y, m_StartColor.z};
        for (int32_t i = 0; i < 3; ++i) {
            const float shift = largest > 0.0f ? e * colour[i] / largest : 0.0f;
            p->m_uchColor[i] = UnitToByteTruncNaNToZero(Clamp01NaNToZero(colour[i] + shift));
        }
        // Sizes are stored as whole bytes, so a fraction is lost: 10.9 becomes 10.
        p->m_uchStartSize = ByteTruncNaNToZero(m_StartSize);
        p->m_uchEndSize = ByteTruncNaNToZero(m_EndSize);
        p->m_uchStartAlpha = UnitToByteTruncNaNToZero(Clamp01NaNToZero(EngineRandomFloat(startAlpha, endAlpha)));
        p->m_uchEndAlpha = 0;
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = EngineRandomFloat(-1.0f, 1.0f);
    }
}

void C_SmokeTrail::FinishToolRecord(KeyValues* record) {
    C_ParticleTrail::FinishToolRecord(record);
    if (!ClientTools()->IsInRecordingMode() || !m_pSmokeEmitter) return;
    // RecordCreateForTools reads the parent's index and position without a check of its own, so a
    // trail without a parent has to stop here.
    if (!GetHierarchyParent()) return;
    const bool active = IsEmittingNow();
    // The first recorded frame creates the effect for the tools and gives the emitter its id.
    // Later frames only report whether that emitter is active.
    if (m_pSmokeEmitter->m_nToolParticleEffectId == -1) {
        RecordCreateForTools(active);
        return;
    }
    KeyValues* message = new KeyValues("ParticleSystem_ActivateEmitter");
    message->SetInt("id", m_pSmokeEmitter->m_nToolParticleEffectId);
    message->SetInt("emitter", 0);
    message->SetInt("active", active ? 1 : 0);
    message->SetFloat("time", engineglobals::Now());
    ToolFramework_PostMessage(0, message);
    message->Destroy();
}

// Builds a description of the trail that mirrors what Update and the ramp functions do, so a
// change to their constants needs the same change here. The caller has already checked that the
// emitter and the parent exist.
void C_SmokeTrail::RecordCreateForTools(bool active) {
    C_BaseEntity* parent = GetHierarchyParent();
    // m_pParticleMgr is null when registering the effect failed; the global manager then supplies
    // the id.
    CParticleMgr* mgr = m_pParticleMgr ? m_pParticleMgr : ParticleMgr();
    // The counter lives in the manager, so effects that draw from it get different ids. Storing
    // the id also keeps FinishToolRecord from creating this effect twice.
    m_pSmokeEmitter->m_nToolParticleEffectId = mgr->m_nCurrentParticleSystemId++;

    KeyValues* message = new KeyValues("ParticleSystem_Create");
    message->SetString("name", "C_SmokeTrail");
    message->SetInt("id", m_pSmokeEmitter->m_nToolParticleEffectId);
    message->SetFloat("time", engineglobals::Now());

    KeyValues* emitter = message->FindKey("DmeRandomEmitter", true);
    emitter->SetInt("count", static_cast<int32_t>(m_SpawnRate));
    emitter->SetFloat("duration", -1.0f);
    emitter->SetInt("active", active ? 1 : 0);

    KeyValues* first = emitter->FindKey("emitter1", true);
    // Half for each of the two emitters matches Update, which picks either material with equal
    // chance.
    first->SetFloat("randomamount", 0.5f);
    KeyValues* sprites = first->FindKey("DmeSpriteEmitter", true);
    sprites->SetString("material", kSmokeMaterials[0]);

    KeyValues* initializers = sprites->FindKey("initializers", true);
    KeyValues* position = initializers->FindKey("DmePositionPointToEntityInitializer", true);
    // An index, never the entity's address.
    const intptr_t parentIndex = parent->GetEntityIndex();
    position->SetPtr("entindex", reinterpret_cast<void*>(parentIndex));
    position->SetInt("attachmentIndex", m_nAttachment);
    position->SetFloat("randomDist", m_SpawnRadius);
    const Vector& parentOrigin = parent->GetWorldPosition();
    position->SetFloat("startx", parentOrigin.x);
    position->SetFloat("starty", parentOrigin.y);
    position->SetFloat("startz", parentOrigin.z);

    KeyValues* lifetime = initializers->FindKey("DmeRandomLifetimeInitializer", true);
    lifetime->SetFloat("minLifetime", m_ParticleLifetime);
    lifetime->SetFloat("maxLifetime", m_ParticleLifetime);

    KeyValues* velocity = initializers->FindKey("DmeAttachmentVelocityInitializer", true);
    const intptr_t ownIndex = GetEntityIndex();
    // The velocity refers to the trail's own entity, while the position above refers to the
    // parent.
    velocity->SetPtr("entindex", reinterpret_cast<void*>(ownIndex));
    velocity->SetFloat("minAttachmentSpeed", m_MinDirectedSpeed);
    velocity->SetFloat("maxAttachmentSpeed", m_MaxDirectedSpeed);
    velocity->SetFloat("minRandomSpeed", m_MinSpeed);
    velocity->SetFloat("maxRandomSpeed", m_MaxSpeed);

    KeyValues* roll = initializers->FindKey("DmeRandomRollInitializer", true);
    roll->SetFloat("minRoll", 0.0f);
    roll->SetFloat("maxRoll", 360.0f);

    KeyValues* rollSpeed = initializers->FindKey("DmeRandomRollSpeedInitializer", true);
    rollSpeed->SetFloat("minRollSpeed", -1.0f);
    rollSpeed->SetFloat("maxRollSpeed", 1.0f);

    KeyValues* colour = initializers->FindKey("DmeRandomValueColorInitializer", true);
    const Color startColour(ByteTruncNaNToZero(m_StartColor.x * 255.0f), ByteTruncNaNToZero(m_StartColor.y * 255.0f),
                            ByteTruncNaNToZero(m_StartColor.z * 255.0f), 255);
    colour->SetColor("startColor", startColour);
    // The same -0.2 to 0.2 colour shift that Update draws.
    colour->SetFloat("minStartValueDelta", -0.2f);
    colour->SetFloat("maxStartValueDelta", 0.2f);
    // Black, because CSmokeParticle::RampColour fades the colour to nothing by the end of life.
    colour->SetColor("endColor", Color(0, 0, 0, 255));

    KeyValues* alpha = initializers->FindKey("DmeRandomAlphaInitializer", true);
    alpha->SetInt("minStartAlpha", 0);
    alpha->SetInt("maxStartAlpha", 0);
    // 191.25 and 318.75 are 0.75 * 255 and 1.25 * 255, the alpha range from Update on a byte
    // scale. An opacity of 0.5 gives 95 and 159.
    alpha->SetInt("minEndAlpha", ByteTruncNaNToZero(m_Opacity * 191.25f));
    alpha->SetInt("maxEndAlpha", ByteTruncNaNToZero(m_Opacity * 318.75f));

    KeyValues* size = initializers->FindKey("DmeRandomSizeInitializer", true);
    size->SetFloat("minStartSize", m_StartSize);
    size->SetFloat("maxStartSize", m_StartSize);
    size->SetFloat("minEndSize", m_EndSize);
    size->SetFloat("maxEndSize", m_EndSize);

    KeyValues* updaters = sprites->FindKey("updaters", true);
    updaters->FindKey("DmePositionVelocityUpdater", true);
    updaters->FindKey("DmeRollUpdater", true);
    KeyValues* attenuate = updaters->FindKey("DmeRollSpeedAttenuateUpdater", true);
    // The decay of SmokeRampRoll for a step of 1/30 s: 1 - 8/30 keeps about 73% of the roll speed
    // per step.
    attenuate->SetFloat("attenuation", 1.0f - 8.0f / 30.0f);
    attenuate->SetFloat("attenuationTme", 1.0f / 30.0f);
    attenuate->SetFloat("minRollSpeed", kMinRollSpeed);
    updaters->FindKey("DmeAlphaSineUpdater", true);
    updaters->FindKey("DmeColorUpdater", true);
    updaters->FindKey("DmeSizeUpdater", true);

    // The second emitter is the first with the other smoke material.
    KeyValues* second = emitter->FindKey("emitter2", true);
    second->SetFloat("randomamount", 0.5f);
    // The clone copies the whole subtree, so it must come after the last initializer and updater
    // has been added to sprites; anything added later would be missing from the second emitter.
    KeyValues* copy = sprites->Clone();
    copy->SetString("material", kSmokeMaterials[1]);
    // The copy now belongs to the message's tree and goes away with the Destroy below.
    second->AppendChild(copy);

    ToolFramework_PostMessage(0, message);
    message->Destroy();
}

// ============================================================================
// Rocket trail
// ============================================================================

IClientNetworkable* C_RocketTrail::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_RocketTrail>(entityIndex, serial);
}

NetClassEntry* C_RocketTrail::GetNetClassEntry() { return &g_RocketTrailClass; }

C_RocketTrail::C_RocketTrail() = default;

C_RocketTrail::~C_RocketTrail() {
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
    m_pRocketEmitter = nullptr;
}

void C_RocketTrail::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
}

void C_RocketTrail::Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) {
    C_ParticleTrail::Start(particleMgr, args);
    m_pRocketEmitter = CRocketTrailParticle::Create("smokeTrail");
    if (!m_pRocketEmitter) return;
    m_pRocketEmitter->SetSortOrigin(GetWorldPosition());
    m_pRocketEmitter->SetNearFadeRange(64.0f, 128.0f);
    for (int32_t i = 0; i < 2; ++i) m_MaterialHandle[i] = m_pRocketEmitter->FindParticleMaterial(kSmokeMaterials[i]);
    m_SpawnTimer.Init(CParticleSpawnTimer::IntervalForRate(m_SpawnRate), 0.0f);
    // Without this the first Update would measure its distance from a stale position and lay smoke
    // along that false path.
    m_vecLastPosition = GetWorldPosition();
}

// One puff for every half start size travelled, rounded down: 100 units at a start size of 8 is
// 100 / 4 = 25 puffs, if the cap allows. A negative size makes none. Both range checks come before
// the cast because converting NaN or an out-of-range float to an integer is undefined.
int32_t C_RocketTrail::SmokeCountForDistance(float distance, float startSize) {
    const float count = distance / (startSize * 0.5f);
    // NaN (no move with a start size of 0) makes none; +inf the most.
    if (!(count >= 1.0f)) return 0;
    if (count >= static_cast<float>(kMaxSmokePerUpdate)) return kMaxSmokePerUpdate;
    return static_cast<int32_t>(count);
}

void C_RocketTrail::Update(float) {
    // When no frame time has passed nothing is added and m_vecLastPosition stays, so any movement
    // is counted by the next update that runs.
    if (!m_pRocketEmitter || GetGlobalFrameTime() == 0.0f) return;
    PROFILE_SCOPE("C_RocketTrail::Update", kParticleEffectBudgetGroup);
    const Vector origin = GetWorldPosition();
    const Vector back = QAngle_Forward(GetWorldRotation()) * -1.0f;

    // The flare at the tail: eight sprites shrinking away from the rocket.
    CSmartPtr<CSimpleEmitter> flare = CSimpleEmitter::Create("MuzzleFlash");
    // Returning here, or from the sprite loop below, also skips the smoke and embers and leaves
    // m_vecLastPosition alone. The next complete update then lays smoke over the whole distance.
    if (!flare) return;
    flare->SetSortOrigin(origin);
    // Drawn once per update, so all eight sprites grow or shrink together and the flare flickers
    // as a whole.
    const float flareSize = EngineRandomFloat(m_flFlareScale - 0.5f, m_flFlareScale + 0.5f);
    for (int32_t i = 1; i <= 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "effects/muzzleflash%d", EngineRandomInt(1, 4));
        // The sprites sit at even steps behind the origin: at a flare scale of 1 they run from 2
        // to 16 units back.
        const Vector at = origin + back * (2.0f * static_cast<float>(i) * m_flFlareScale);
        SimpleParticle* p = flare->AddBasicParticle(flare->FindParticleMaterial(name), at);
        if (!p) return;
        p->m_flLifetime = 0.0f;
        // The flare is built anew by each update, so its sprites need to last only an instant; a
        // longer life would pile up flares along the path.
        p->m_flDieTime = 0.01f;
        p->m_vecVelocity = Vector(0.0f, 0.0f, 0.0f);
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 128;
        // Falls from 11 for the first sprite to 4 for the last. With a flareSize of 1 the first
        // comes out at 6.1 to 7.3 and the last at 2.2 to 2.7 before truncation.
        const float k = static_cast<float>(12 - i);
        p->m_uchStartSize = p->m_uchEndSize =
            ByteTruncNaNToZero(EngineRandomFloat(5.0f, 6.0f) * k / 9.0f * flareSize);
        p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        p->m_flRollDelta = 0.0f;
    }

    if (m_bEmit) {
        const Vector moved = origin - m_vecLastPosition;
        const float distance = moved.DistanceFrom(Vector(0.0f, 0.0f, 0.0f));
        const int32_t count = SmokeCountForDistance(distance, m_StartSize);
        // A count above 0 implies a distance above 0, so testing the count also guards this
        // division and the one below.
        const Vector direction = count > 0 ? moved * (1.0f / distance) : Vector(0.0f, 0.0f, 0.0f);
        // The distance is divided evenly among the whole puffs, so the last one lands on the
        // current origin. Moving 10 units at a start size of 8 gives 2 puffs 5 units apart.
        const float step = count > 0 ? distance / static_cast<float>(count) : 0.0f;
        for (int32_t j = 1; j <= count; ++j) {
            const Vector at = m_vecLastPosition + direction * (step * static_cast<float>(j));
            SimpleParticle* p =
                m_pRocketEmitter->AddBasicParticle(m_MaterialHandle[EngineRandomInt(0, 1)], at);
            if (!p) continue;
            p->m_flLifetime = 0.0f;
            // The random part is added to the full lifetime, so a puff lives 1.9 to 2.1 times
            // m_ParticleLifetime.
            p->m_flDieTime = m_ParticleLifetime +
                             EngineRandomFloat(0.9f * m_ParticleLifetime, 1.1f * m_ParticleLifetime);
            p->m_vecVelocity =
                RandomVectorInRange(-1.0f, 1.0f) * EngineRandomFloat(m_MinSpeed, m_MaxSpeed);
            // One factor for all three channels varies the brightness and keeps the hue, unless a
            // channel clamps at 1.
            const float shade = EngineRandomFloat(0.75f, 1.25f);
            p->m_uchColor[0] = UnitToByteTruncNaNToZero(Clamp01NaNToZero(m_StartColor.x * shade));
            p->m_uchColor[1] = UnitToByteTruncNaNToZero(Clamp01NaNToZero(m_StartColor.y * shade));
            p->m_uchColor[2] = UnitToByteTruncNaNToZero(Clamp01NaNToZero(m_StartColor.z * shade));
            p->m_uchStartSize = ByteTruncNaNToZero(EngineRandomFloat(0.75f, 1.25f) * m_StartSize);
            p->m_uchEndSize = ByteTruncNaNToZero(EngineRandomFloat(1.0f, 1.25f) * m_EndSize);
            p->m_uchStartAlpha =
                UnitToByteTruncNaNToZero(Clamp01NaNToZero(EngineRandomFloat(0.75f * m_Opacity, 1.25f * m_Opacity)));
            p->m_uchEndAlpha = 0;
            p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
            // A fast start that SmokeRampRoll quickly slows toward its minimum speed.
            p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
        }
    }

    // Embers depend on m_bDamaged alone, so they appear even while m_bEmit is off.
    if (m_bDamaged) {
        // The creation reference is dropped at the end of the block: the
        // emitter lives while its particles do.
        CSmartPtr<CEmberEffect> fire = CEmberEffect::Create("C_RocketTrail::damaged");
        if (fire) {
            fire->SetSortOrigin(origin);
            char name[32];
            std::snprintf(name, sizeof(name), "sprites/flamelet%d", EngineRandomInt(1, 4));
            // Picked once, so the eight embers of one burst share a frame, whereas the flare picks
            // a frame for each sprite.
            const PMaterialHandle material = fire->FindParticleMaterial(name);
            for (int32_t i = 0; i < 8; ++i) {
                SimpleParticle* p =
                    fire->AddBasicParticle(material, origin + RandomVectorInRange(-8.0f, 8.0f));
                // Leaves only this loop, so m_vecLastPosition is still brought up to date below.
                if (!p) break;
                p->m_flLifetime = 0.0f;
                p->m_flDieTime = 0.25f;
                p->m_vecVelocity = RandomVectorInRange(-1.0f, 1.0f) * EngineRandomFloat(32.0f, 128.0f);
                const float shade = EngineRandomFloat(0.75f, 1.25f);
                p->m_uchColor[0] = UnitToByteTruncNaNToZero(Clamp01NaNToZero(m_StartColor.x * shade));
                p->m_uchColor[1] = UnitToByteTruncNaNToZero(Clamp01NaNToZero(m_StartColor.y * shade));
                p->m_uchColor[2] = UnitToByteTruncNaNToZero(Clamp01NaNToZero(m_StartColor.z * shade));
                p->m_uchStartSize = 8;
                p->m_uchEndSize = 32;
                p->m_uchStartAlpha = 255;
                p->m_uchEndAlpha = 0;
                p->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
                p->m_flRollDelta = EngineRandomFloat(-8.0f, 8.0f);
            }
        }
    }
    // Updated even when no smoke was laid. Turning m_bEmit on later therefore does not fill in the
    // path covered meanwhile, and a move too short for one puff is not carried over.
    m_vecLastPosition = origin;
}

// ============================================================================
// Fire trail
// ============================================================================

IClientNetworkable* C_FireTrail::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FireTrail>(entityIndex, serial);
}

NetClassEntry* C_FireTrail::GetNetClassEntry() { return &g_FireTrailClass; }

C_FireTrail::C_FireTrail() = default;

C_FireTrail::~C_FireTrail() {
    if (m_pParticleMgr) m_pParticleMgr->RemoveEffectBits(&m_ParticleEffect);
    m_pSmokeEmitter = nullptr;
    m_pTrailEmitter = nullptr;
}

void C_FireTrail::OnDataChanged(int32_t updateType) {
    C_BaseParticleEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) Start(ParticleMgr(), nullptr);
}

void C_FireTrail::Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) {
    C_ParticleTrail::Start(particleMgr, args);
    m_pTrailEmitter = CSimpleEmitter::Create("FireTrail");
    // Leaves m_pSmokeEmitter null as well; Update needs both emitters and does nothing without
    // them.
    if (!m_pTrailEmitter) return;
    m_pTrailEmitter->SetSortOrigin(GetWorldPosition());
    // Update picks from this list by position: 0 and 1 are smoke, 5 to 9 are flames. Reordering or
    // inserting names means changing those ranges and kMaterials too.
    static const char* const kNames[kMaterials] = {
        "particle/particle_smokegrenade", "particle/particle_noisesphere", "effects/fire_embers1",
        "effects/fire_embers2",           "effects/fire_embers3",         "sprites/flamelet1",
        "sprites/flamelet2",              "sprites/flamelet3",            "sprites/flamelet4",
        "sprites/flamelet5"};
    for (int32_t i = 0; i < kMaterials; ++i) m_hMaterial[i] = m_pTrailEmitter->FindParticleMaterial(kNames[i]);
    m_pSmokeEmitter = CSmokeParticle::Create("FireTrail_Smoke");
    m_vecLastPosition = GetWorldPosition();
}

void C_FireTrail::Update(float) {
    if (!m_pTrailEmitter || !m_pSmokeEmitter) return;
    // Despite its name m_flLifetime is compared with the clock, so it is the moment the trail
    // ends; 0 means it has no end.
    if (m_flLifetime != 0.0f && m_flLifetime <= engineglobals::Now()) return;
    PROFILE_SCOPE("C_FireTrail::Update", kParticleEffectBudgetGroup);
    const Vector origin = GetWorldPosition();
    const Vector moved = origin - m_vecLastPosition;
    // One flame for every 4 units moved: 20 units give 5.
    const float span = moved.DistanceFrom(Vector(0.0f, 0.0f, 0.0f)) * 0.25f;
    // A trail that stands still, or moves less than 8 units, still gets one flame per update. The
    // cap is tested before the cast, so a huge jump can neither overflow the integer nor flood the
    // emitter.
    int32_t flames = 1;
    if (span >= static_cast<float>(kMaxFlamesPerUpdate))
        flames = kMaxFlamesPerUpdate;
    else if (span >= 1.0f)
        flames = static_cast<int32_t>(span);

    for (int32_t i = 1; i <= flames; ++i) {
        // Spreads the flames evenly from just past the last position up to the current one, each
        // shifted by up to 4 units per axis so they do not form a neat line.
        const Vector at = m_vecLastPosition + moved * (static_cast<float>(i) / static_cast<float>(flames)) +
                          RandomVectorInRange(-4.0f, 4.0f);
        SimpleParticle* p = m_pSmokeEmitter->AddBasicParticle(m_hMaterial[EngineRandomInt(5, 9)], at);
        if (!p) continue;
        p->m_flLifetime = 0.0f;
        p->m_flDieTime = 0.5f;
        p->m_vecVelocity = RandomVectorInRange(0.0f, 1.0f) * EngineRandomFloat(32.0f, 64.0f);
        // Added on top of a random part of 0 to 64, so flames always rise, at 50 to 114 units/s.
        p->m_vecVelocity.z += 50.0f;
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
        p->m_uchStartSize = 16;
        p->m_uchEndSize = 4;
        p->m_uchStartAlpha = 255;
        p->m_uchEndAlpha = 0;
        p->m_flRoll = 0.0f;
        p->m_flRollDelta = EngineRandomFloat(-16.0f, 16.0f);
    }

    // One puff per update however far the trail moved, placed at the current origin rather than
    // along the path.
    SimpleParticle* smoke = m_pSmokeEmitter->AddBasicParticle(m_hMaterial[EngineRandomInt(0, 1)],
                                                              origin + RandomVectorInRange(-4.0f, 4.0f));
    if (smoke) {
        smoke->m_flLifetime = 0.0f;
        // Works out at about 0.81 to 0.84 s, longer than the 0.5 s of a flame, so smoke outlasts
        // the fire it was born with.
        smoke->m_flDieTime = 0.75f + EngineRandomFloat(0.05625f, 0.09375f);
        smoke->m_vecVelocity = RandomVectorInRange(0.0f, 1.0f) * EngineRandomFloat(32.0f, 64.0f);
        smoke->m_vecVelocity.z += EngineRandomFloat(50.0f, 100.0f);
        smoke->m_uchColor[0] = 127;
        smoke->m_uchColor[1] = 122;
        smoke->m_uchColor[2] = 102;
        // Between 12 and 20. The end size is taken from this truncated value, so a puff that
        // starts at 15 ends at 37.
        const uint8_t size = ByteTruncNaNToZero(EngineRandomFloat(0.75f, 1.25f) * 16.0f);
        smoke->m_uchStartSize = size;
        smoke->m_uchEndSize = ByteTruncNaNToZero(static_cast<float>(size) * 2.5f);
        smoke->m_uchStartAlpha = 64;
        smoke->m_uchEndAlpha = 0;
        smoke->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
        smoke->m_flRollDelta = EngineRandomFloat(-16.0f, 16.0f);
    }
    // The next update's flames begin where these ended.
    m_vecLastPosition = origin;
}
