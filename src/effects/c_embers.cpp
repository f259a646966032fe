/*
 * Emits glowing embers from random points inside an entity's model bounds while the emit flag is
 * set. Creation turns the networked density into a spawn interval; after that StepFrame spends
 * each frame's time against the interval and asks EmitEmber for one particle per interval that has
 * come due. EmitEmber sets each particle's colour, life and starting velocity, and the emitter's
 * two ramp overrides hold the rules for how it slows, wanders and darkens afterwards.
 */
#include "effects/c_embers.h"

#include <cmath>
#include <cstddef>

#include "engine/enginerender.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/recvprops.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The receive table stores byte offsets into the object. offsetof on a class with virtual
// functions is only conditionally supported, hence the muted warning around it.
#define EMBERS_FIELD(field) static_cast<int32_t>(offsetof(C_Embers, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Embers)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_nDensity", EMBERS_FIELD(m_nDensity), 4),
    NetProp_Int("m_nLifetime", EMBERS_FIELD(m_nLifetime), 4),
    NetProp_Int("m_nSpeed", EMBERS_FIELD(m_nSpeed), 4),
    NetProp_Int("m_bEmit", EMBERS_FIELD(m_bEmit), 1),
END_NET_RECV_TABLE()
// clang-format on

#undef EMBERS_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_EmbersClass("CEmbers", &C_Embers::CreateNetworked, nullptr, &DT_Embers::g_RecvTable);

}  // namespace

// ============================================================================
// The emitter
// ============================================================================

CSmartPtr<CEmberEmitter> CEmberEmitter::Create(const char* debugName) {
    CEmberEmitter* emitter = new CEmberEmitter(debugName);
    // From here the emitter's life hangs on its references, so it must be held by a smart pointer
    // and never deleted by hand.
    emitter->SetDeleteWhenUnreferenced(true);
    return CSmartPtr<CEmberEmitter>(emitter);
}

// Splits the velocity into direction and speed so each can change alone. The second normalise
// undoes the length the jitter added; without it the wander would also alter the speed. At speed
// 100 and a step of 0.02 s the result is 99.98.
void CEmberEmitter::RampVelocity(SimpleParticle* p, float dt) {
    Vector direction = p->m_vecVelocity;
    const float speed = Vector_NormalizeInline(direction);
    direction.x += EngineRandomFloat(-0.025f, 0.025f);
    direction.y += EngineRandomFloat(-0.025f, 0.025f);
    Vector_NormalizeInline(direction);
    p->m_vecVelocity = direction * (speed - dt);
}

// Returns a reference to one static vector, so the value must be used before the next call
// overwrites it. The division by 255 brings byte colours to the 0 to 1 range: a channel of 200 at
// half its life gives 200 * 0.5 / 255, about 0.39.
const Vector& CEmberEmitter::RampColour(const SimpleParticle* p) {
    static Vector s_Colour;
    const float remaining = (1.0f - ParticleLifeFraction(p->m_flLifetime, p->m_flDieTime)) / 255.0f;
    s_Colour = Vector(p->m_uchColor[0] * remaining, p->m_uchColor[1] * remaining, p->m_uchColor[2] * remaining);
    return s_Colour;
}

// ============================================================================
// The volume
// ============================================================================

IClientNetworkable* C_Embers::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Embers>(entityIndex, serial);
}

NetClassEntry* C_Embers::GetNetClassEntry() { return &g_EmbersClass; }

C_Embers::C_Embers() : m_pEmitter(CEmberEmitter::Create("C_Embers")) {}

C_Embers::~C_Embers() { m_pEmitter = nullptr; }

// The interval is worked out at creation only, so a density that changes later has no effect on
// it. A density of 20 gives 0.05 s.
void C_Embers::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;
    if (m_pEmitter) {
        m_pEmitter->SetSortOrigin(GetWorldPosition());
        m_hMaterial = m_pEmitter->FindParticleMaterial("particle/fire");
    }
    m_tParticleSpawn = 0.0f;
    // A density of 0 or less never comes due: the interval stays infinite
    // rather than zero or negative, which would emit on every pass.
    m_flSpawnRate = m_nDensity > 0 ? 1.0f / static_cast<float>(m_nDensity) : INFINITY;
}

void C_Embers::StepFrame() {
    C_BaseEntity::StepFrame();
    if (!m_bEmit) return;
    // Before the creation update the interval is still -1, and subtracting that in the loop would
    // add time instead of using it up.
    if (!(m_flSpawnRate > 0.0f) || !std::isfinite(m_flSpawnRate)) return;
    float time = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    int32_t emitted = 0;
    // With an interval of 0.05 s, a wait of 0 and a frame of 0.12 s, embers go out with 0.12, 0.07
    // and 0.02 s left over; the wait then becomes 0.03 s.
    while (time >= m_tParticleSpawn) {
        time -= m_tParticleSpawn;
        m_tParticleSpawn = m_flSpawnRate;
        if (emitted++ >= kMaxEmitsPerFrame || !EmitEmber()) break;
    }
    // After an early break the leftover time can still exceed the interval. It is then dropped, so
    // the wait never goes negative and no backlog builds up.
    if (time < m_tParticleSpawn) m_tParticleSpawn -= time;
}

bool C_Embers::EmitEmber() {
    if (!m_pEmitter) return false;
    Vector mins(0.0f, 0.0f, 0.0f), maxs(0.0f, 0.0f, 0.0f);
    if (g_pModelInfo && GetModel()) g_pModelInfo->GetModelBounds(GetModel(), mins, maxs);
    Vector at;
    at.x = EngineRandomFloat(mins.x, maxs.x);
    at.y = EngineRandomFloat(mins.y, maxs.y);
    at.z = EngineRandomFloat(mins.z, maxs.z);
    SimpleParticle* p = m_pEmitter->AddBasicParticle(m_hMaterial, at);
    if (!p) return false;

    // One factor for all three channels, so embers differ in brightness but keep the entity's hue.
    const float brightness = EngineRandomFloat(0.75f, 1.0f);
    p->m_flLifetime = 0.0f;
    p->m_flDieTime = static_cast<float>(m_nLifetime);
    for (int32_t i = 0; i < 3; ++i)
        p->m_uchColor[i] = static_cast<uint8_t>(static_cast<float>(m_clrRender[i]) * brightness);
    p->m_uchStartAlpha = 255;
    p->m_uchEndAlpha = 0;
    p->m_uchStartSize = 1;
    p->m_uchEndSize = 0;
    p->m_flRoll = 0.0f;
    p->m_flRollDelta = 0.0f;

    Vector forward;
    QAngle_ToBasis(GetWorldRotation(), &forward, nullptr, nullptr);
    const float speed = static_cast<float>(m_nSpeed);
    // Integer division: a speed of 100 spreads by 12 on each axis, and a speed below 8 does not
    // spread at all.
    const float spread = static_cast<float>(m_nSpeed / 8);
    p->m_vecVelocity = forward * speed;
    p->m_vecVelocity.x += EngineRandomFloat(-spread, spread);
    p->m_vecVelocity.y += EngineRandomFloat(-spread, spread);
    p->m_vecVelocity.z += EngineRandomFloat(-spread, spread);
    RefreshVisibility();
    return true;
}
